// The handler exports on a sensor opened in the process's registry, against
// a simulated sensor streaming batches of the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>

#include "sensor_interface/registry/batch_handlers_api.h"
#include "sensor_interface/registry/hvq5_api.h"
#include "tests/handlers/handlers_fixture.h"
#include "tests/support/simulated_sensor.h"
#include "tools/sensor_sim/data_channel.h"
#include "tools/sensor_sim/sim_sensor.h"

namespace handlers_test {
namespace {

// Every test opens its head under this id; ids 5 and 9 are never opened, so the exports answer
// HVQ5_RC_NOT_OPEN for them.
constexpr int kId = 0;
constexpr int kWidth = processor_test::kColumns;  // no extended width: as wide as the X region

// Plain-function receivers record here.
DeliveryLog g_callbacks;     // high-speed callback: profile rows, width, frames, user value
// Counts calls to otherCallback, which a test expects to stay at zero.
DeliveryLog g_otherCallback;
DeliveryLog g_oneTime;

// Records each high-speed delivery. Notify goes into info.incomplete and the user value into
// data.reserved, so tests can check the integer passed at init (7) came back unchanged.
void highSpeedCallback(int32_t* profiles, uint32_t width, uint32_t frames, uint32_t notify, int user) {
    Delivery d;
    d.info.width = static_cast<int32_t>(width);
    d.info.frames = static_cast<int32_t>(frames);
    d.info.incomplete = static_cast<int32_t>(notify);
    d.data.reserved = user;
    // Copies width * frames values. For example, 5 frames of kWidth columns gives 5 * kWidth
    // entries. A null pointer leaves the profile empty.
    if (profiles) d.profile.assign(profiles, profiles + static_cast<size_t>(width) * frames);
    g_callbacks.add(std::move(d));
}

// Adds an empty entry, so only the number of calls can be checked.
void otherCallback(int32_t*, uint32_t, uint32_t, uint32_t, int) { g_otherCallback.add({}); }

// Copies both structs during the call, because the pointers are only used inside the handler.
void oneTimeHandler(const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data* data) {
    Delivery d;
    d.info = *info;
    d.data = *data;
    g_oneTime.add(std::move(d));
}

// The rows a handler sees, from the device's profile getter.
std::vector<int32_t> currentRows(const HVQ5_2_STR_CALLBACK_INFO* info) {
    // Looks the device up in the registry on every call, so a handler sees the rows held at the
    // moment it runs.
    const std::shared_ptr<tandrel_zp_clients> device = sdkManager().find(kId);
    int count = 0;
    const int32_t* rows = device ? device->receiver.profilePointer(&count) : nullptr;
    // Copies no more than the getter reports and no more than the batch holds. With 8 frames, at
    // most 8 * kWidth values.
    const size_t n = std::min<size_t>(static_cast<size_t>(count), static_cast<size_t>(info->width) * info->frames);
    return rows ? std::vector<int32_t>(rows, rows + n) : std::vector<int32_t>{};
}

// Counts the entries that differ from kInvalidRow. Tests compare these counts before and after a
// filter.
size_t validCount(const std::vector<int32_t>& rows) {
    return static_cast<size_t>(std::count_if(rows.begin(), rows.end(), [](int32_t v) { return v != kInvalidRow; }));
}

class HandlerExports : public HandlersTest {
protected:
    void SetUp() override {
        // Clears the registry left by any earlier test before a new sensor is opened under kId.
        HVQ5_Finalize();
        // The plain-function receivers write to globals, so the logs must be emptied before each
        // test.
        for (DeliveryLog* log : {&g_callbacks, &g_otherCallback, &g_oneTime}) log->clear();
        sensor_ = mirevo::test::simulatorForTest(117);
        const sensor_sim::SimOptions& options = sensor_->options();
        channel_ = std::make_shared<sensor_sim::DataChannelService>();
        streamer_ = std::make_shared<sensor_sim::BatchStreamer>(channel_);
        sensor_->addService(channel_);
        sensor_->addService(streamer_);
        ASSERT_TRUE(sensor_->start());
        // Opens kId on the simulator's command port. The tests below rely on this connection
        // existing.
        ASSERT_TRUE(sdkManager().connect(kId, options.address.c_str(), options.commandPort));
        device_ = sdkManager().find(kId);
        // Prepares a single-id model. The two-head test changes the model string later.
        prepareHead(*device_, "ZP5160");
        // A head that keeps its feature word in a register (772), as newer heads do.
        device_->controller.settings().set_regvals(166, 900);
        // Stores the address as four bytes, the form the high-speed init export takes.
        ip_ = mirevo::test::ipv4Bytes(options.address);
    }
    void TearDown() override {
        // Drops the test's device reference first. Finalize runs through withinWatchdog before the
        // simulator is destroyed.
        device_.reset();
        withinWatchdog("finalize", [] { HVQ5_Finalize(); });
        sensor_.reset();
    }

    // connection is the total number of data-channel connections the simulator should have seen. A
    // later start in the same test passes 2.
    void startDataChannel(size_t connection = 1) {
        // The final argument, 7, is the user value that highSpeedCallback stores in data.reserved.
        ASSERT_EQ(HVQ5_2_HighSpeedDataEthernetCommunicationInitalize(kId, ip_.data(), 9, highSpeedCallback, nullptr, 7),
                  HVQ5_RC_OK);
        ASSERT_TRUE(channel_->waitForConnection(connection, 5000));
    }
    // Sets a scene plan of frames per batch and batches per stream, then blocks until the streamer
    // is idle, failing on timeout.
    void stream(int frames, int batches = 1) {
        sensor_sim::BatchPlan plan = scenePlan(frames);
        plan.batches = batches;
        streamer_->setPlan(plan);
        streamer_->startStream();
        ASSERT_TRUE(streamer_->waitIdle(20000));
    }

    std::unique_ptr<sensor_sim::SimSensor> sensor_;
    std::shared_ptr<sensor_sim::DataChannelService> channel_;
    std::shared_ptr<sensor_sim::BatchStreamer> streamer_;
    std::shared_ptr<tandrel_zp_clients> device_;
    std::array<uint8_t, 4> ip_{};
};

TEST_F(HandlerExports, HighSpeedStartKeepsItsCallbackWhenALaterStartFails) {
    startDataChannel();
    stream(5);
    ASSERT_TRUE(g_callbacks.waitFor(1));
    Delivery d = g_callbacks.items().front();
    EXPECT_EQ(d.info.width, kWidth);
    EXPECT_EQ(d.info.frames, 5);
    EXPECT_EQ(d.data.reserved, 7) << "the user value";

    // None of these calls is expected to succeed. Each one's return code is checked.
    const uint8_t nobody[4] = {127, 117, 255, 254};
    EXPECT_EQ(HVQ5_2_HighSpeedDataEthernetCommunicationInitalize(kId, nobody, 9, otherCallback, nullptr, 1),
              HVQ5_RC_OPEN_FAILED);
    EXPECT_EQ(HVQ5_2_HighSpeedDataEthernetCommunicationInitalize(kId, nullptr, 9, otherCallback, nullptr, 1),
              HVQ5_RC_BAD_ARGUMENT);
    EXPECT_EQ(HVQ5_2_HighSpeedDataEthernetCommunicationInitalize(5, ip_.data(), 9, otherCallback, nullptr, 1),
              HVQ5_RC_NOT_OPEN);

    // Restarts the receiver directly, with the same user value. If the refused inits above had
    // replaced the callback, this second batch would reach otherCallback.
    ASSERT_EQ(device_->receiver.start(kId, sensor_->options().address, 9, 7, &device_->controller), 0);
    ASSERT_TRUE(channel_->waitForConnection(2, 5000));
    stream(5);
    ASSERT_TRUE(g_callbacks.waitFor(2));
    // Each delivery went to highSpeedCallback, none to otherCallback.
    EXPECT_EQ(g_otherCallback.size(), 0u);
}

TEST_F(HandlerExports, CloudFilterKeepsTheExactInvalidMarkerAndWeldsWithValue8) {
    DeliveryLog seen;
    ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler_V2(kId, [&seen](const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data* data) {
                  Delivery d;
                  d.info = *info;
                  d.data = *data;
                  d.profile = currentRows(info);
                  seen.add(std::move(d));
              }),
              HVQ5_RC_OK);
    startDataChannel();
    stream(8);
    ASSERT_TRUE(seen.waitFor(1));
    const std::vector<int32_t> plain = seen.items()[0].profile;
    // Eight frames of kWidth columns.
    ASSERT_EQ(plain.size(), 8u * kWidth);
    // The scene must hold both valid and invalid rows, otherwise a change made by the filter could
    // not be seen.
    ASSERT_GT(validCount(plain), 0u);
    ASSERT_LT(validCount(plain), plain.size());

    // Value 4: the round trip alone, which leaves these rows as they were.
    bool on = false;
    // After value 4 is enabled, feature 8 reads back as on, and the rows below must equal the
    // plain ones.
    ASSERT_EQ(HVQ5_2_ENABLE_CLOUD_FILTER(kId, 4, true), HVQ5_RC_OK);
    ASSERT_EQ(HVQ5_2_GET_EXTEND_FEATURE_EN(kId, 8, &on), HVQ5_RC_OK);
    EXPECT_TRUE(on);
    stream(8);
    ASSERT_TRUE(seen.waitFor(2));
    EXPECT_EQ(seen.items()[1].profile, plain);

    // Value 8 welds: no row is full width and every height stands above the
    // surface by more than -1 um, so the seam's ends lose their points.
    device_->controller.settings().set_regvals(777, kWidth + 1);
    device_->controller.settings().set_regvals(779, 2);
    device_->controller.settings().set_regvals(785, static_cast<uint32_t>(-1));
    ASSERT_EQ(HVQ5_2_ENABLE_CLOUD_FILTER(kId, 8, true), HVQ5_RC_OK);
    stream(8);
    ASSERT_TRUE(seen.waitFor(3));
    const std::vector<int32_t> welded = seen.items()[2].profile;
    ASSERT_EQ(welded.size(), plain.size());
    // The weld only removes points. Every row either keeps its plain value or becomes exactly
    // kInvalidRow.
    EXPECT_LT(validCount(welded), validCount(plain));
    for (size_t i = 0; i < welded.size(); ++i)
        ASSERT_TRUE(welded[i] == plain[i] || welded[i] == kInvalidRow) << i << ": " << welded[i];

    // Disabling value 8 brings back the plain rows. The feature then reads back as off.
    ASSERT_EQ(HVQ5_2_ENABLE_CLOUD_FILTER(kId, 8, false), HVQ5_RC_OK);
    ASSERT_EQ(HVQ5_2_GET_EXTEND_FEATURE_EN(kId, 8, &on), HVQ5_RC_OK);
    EXPECT_FALSE(on);
    stream(8);
    ASSERT_TRUE(seen.waitFor(4));
    EXPECT_EQ(seen.items()[3].profile, plain);
    EXPECT_EQ(HVQ5_2_ENABLE_CLOUD_FILTER(9, 8, true), HVQ5_RC_NOT_OPEN);
}

TEST_F(HandlerExports, OneTimeHandlerOfASingleHeadIsStoredDirectly) {
    EXPECT_EQ(HVQ5_2_SetBatchOneTimeDataHandler(9, oneTimeHandler), HVQ5_RC_NOT_OPEN);
    EXPECT_EQ(HVQ5_2_SetBatchOneTimeDataHandler_V2(9, [](const HVQ5_2_STR_CALLBACK_INFO*, _HVQ5_2_Data*) {}),
              HVQ5_RC_NOT_OPEN);
    ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler(kId, oneTimeHandler), HVQ5_RC_OK);
    // With a single head, the handler is installed without the merge thread starting.
    EXPECT_FALSE(sdkManager().merge().hasThread());
    startDataChannel();
    stream(6);
    ASSERT_TRUE(g_oneTime.waitFor(1));
    EXPECT_EQ(g_oneTime.items().front().info.frames, 6);
    // The batch data names the id the batch arrived on.
    EXPECT_EQ(g_oneTime.items().front().data.device_id, kId);
}

TEST_F(HandlerExports, TwoHeadModelGetsTheMergeUnlessItIsTheProgramsOwnConnection) {
    // Copies the seven characters plus the terminator into the model field.
    std::memcpy(device_->controller.laserParams.model, "ZP5160D", 8);
    // Only one of its two ids is open: the merge cannot be installed.
    EXPECT_EQ(HVQ5_2_SetBatchOneTimeDataHandler(kId, oneTimeHandler), HVQ5_RC_NOT_OPEN);
    EXPECT_FALSE(sdkManager().merge().hasThread());

    // With ownConnection set, the same call succeeds and the handler is stored without starting a
    // merge thread, even after a batch.
    device_->controller.ownConnection = true;
    EXPECT_EQ(HVQ5_2_SetBatchOneTimeDataHandler(kId, oneTimeHandler), HVQ5_RC_OK);
    startDataChannel();
    stream(4);
    ASSERT_TRUE(g_oneTime.waitFor(1));
    EXPECT_FALSE(sdkManager().merge().hasThread());
}

TEST_F(HandlerExports, HandlersReplacedWhileBatchesAreDeliveredEachBatchReachesOne) {
    // Forty batches give the replacer thread many chances to swap handlers while batches are being
    // delivered.
    constexpr int kBatches = 40;
    std::atomic<int> first{0}, second{0};
    auto countFirst = [&first](const HVQ5_2_STR_CALLBACK_INFO*, _HVQ5_2_Data*) { ++first; };
    auto countSecond = [&second](const HVQ5_2_STR_CALLBACK_INFO*, _HVQ5_2_Data*) { ++second; };
    ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler_V2(kId, countFirst), HVQ5_RC_OK);
    startDataChannel();

    std::atomic<bool> replacing{true};
    std::thread replacer([&] {
        // Alternates countFirst and countSecond on successive rounds. Rounds 0, 3, 6 and so on
        // clear the plain handler, and the other rounds install oneTimeHandler. The cloud filter
        // toggles every round.
        for (int round = 0; replacing; ++round) {
            HVQ5_2_SetBatchOneTimeDataHandler_V2(kId, round % 2 ? HVQ5_2_BatchHandlerObject(countFirst)
                                                                : HVQ5_2_BatchHandlerObject(countSecond));
            HVQ5_2_SetBatchOneTimeDataHandler(kId, round % 3 ? oneTimeHandler : nullptr);
            HVQ5_2_ENABLE_CLOUD_FILTER(kId, 4, round % 2 == 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    stream(5, kBatches);
    EXPECT_TRUE(device_->receiver.waitBatchState([&] { return first + second >= kBatches; }, 10000));
    replacing = false;
    replacer.join();
    // Equality shows that no batch was lost and none reached both counters during a swap.
    EXPECT_EQ(first + second, kBatches) << "every batch reached exactly one installed function object";
}

// A take copies its frames in pieces; the weld filter rewrites the rows in
// place when the batch is delivered. A take that the rewrite overlaps returns
// the rows as they were before it or as they are after it, never some of
// each. The scene's frames are all alike, and the filter changes every row
// alike, so one take's rows must all be equal.
TEST_F(HandlerExports, ATakeOverlappingTheFiltersRewriteReturnsOneVersionOfTheBatch) {
    // Large enough that a single take needs several pieces, so the rewrite has room to overlap it.
    constexpr int kFrames = 3000;  // about a dozen pieces per take
    constexpr int kBatches = 4;
    // Uses the same register values as the weld test, so value 8 rewrites the rows of each
    // delivered batch.
    device_->controller.settings().set_regvals(777, kWidth + 1);
    device_->controller.settings().set_regvals(779, 2);
    device_->controller.settings().set_regvals(785, static_cast<uint32_t>(-1));
    ASSERT_EQ(HVQ5_2_ENABLE_CLOUD_FILTER(kId, 8, true), HVQ5_RC_OK);
    std::atomic<int> delivered{0};
    ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler_V2(
                  kId, [&delivered](const HVQ5_2_STR_CALLBACK_INFO*, _HVQ5_2_Data*) { ++delivered; }),
              HVQ5_RC_OK);
    startDataChannel();

    // Records a take's frame count and the first row that differs from row 0.
    struct Mixed {
        int frames = 0, firstOther = 0;
    };
    std::vector<Mixed> mixed;
    int takes = 0;
    std::atomic<bool> taking{true};
    std::thread taker([&] {
        // Buffers sized for kFrames frames, the capacity passed to the take.
        std::vector<int32_t> rows(static_cast<size_t>(kFrames) * kWidth);
        std::vector<uint8_t> intensity(rows.size());
        std::vector<uint32_t> encoders(kFrames), aux(kFrames), third(kFrames);
        const auto row = [&rows](int k) { return rows.begin() + static_cast<std::ptrdiff_t>(k) * kWidth; };
        while (taking) {
            int number = 0;
            const int got = HVQ5_2_TakeBatchData(kId, nullptr, 0, number, rows.data(), intensity.data(),
                                                 encoders.data(), aux.data(), third.data(), nullptr, kFrames);
            // Skips takes that returned nothing, or more frames than the buffers hold.
            if (got <= 0 || got > kFrames) continue;
            ++takes;
            // Compares each row k with row 0. For example, a 3000-frame take whose row 1500
            // differs records {3000, 1500} and stops checking.
            for (int k = 1; k < got; ++k)
                if (!std::equal(row(k), row(k + 1), row(0))) {
                    mixed.push_back({got, k});
                    break;
                }
        }
    });
    // Streams one batch at a time and waits for its delivery, so the taker keeps running across
    // each rewrite.
    for (int batch = 1; batch <= kBatches; ++batch) {
        sensor_sim::BatchPlan plan = scenePlan(kFrames);
        streamer_->setPlan(plan);
        streamer_->startStream();
        EXPECT_TRUE(device_->receiver.waitBatchState([&] { return delivered >= batch; }, 30000)) << batch;
    }
    taking = false;
    taker.join();
    // More takes than batches shows that the taker ran during streaming, not just once per batch.
    EXPECT_GT(takes, kBatches);
    EXPECT_TRUE(mixed.empty()) << mixed.size() << " takes mixed two versions; the first: " << mixed[0].frames
                               << " frames, row " << mixed[0].firstOther << " differs from row 0";
}

}  // namespace
}  // namespace handlers_test
