// Sessions that meet the sensor's troubles through the exported functions: a
// two-head sensor whose batches are merged, a sensor that reboots in the
// middle of a batch, and a sensor that goes silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <future>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sensor_interface/log/log_manager.h"
#include "sensor_interface/registry/batch_handlers_api.h"
#include "sensor_interface/registry/hvq5_api.h"
#include "sensor_interface/registry/tandrel_zp_manager.h"
#include "tests/acceptance/batch_taker.h"
#include "tests/acceptance/scene_sensor.h"
#include "tests/acceptance/thread_count.h"
#include "tests/acceptance/watchdog.h"

namespace acceptance {
namespace {

constexpr int kArea = 202;
constexpr int kId = 0;
constexpr int kWidth = 400;

// What the one-time handler saw, copied during the call: it is a plain
// function, so it reaches its log through the one it was given last.
struct MergedBatch {
    HVQ5_2_STR_CALLBACK_INFO info{};
    int deviceId = -1;
    std::vector<int32_t> profiles;
};

class MergedBatches {
public:
    static MergedBatches*& current() {
        static MergedBatches* log = nullptr;
        return log;
    }
    static void handler(const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data* data) {
        MergedBatch batch;
        batch.info = *info;
        batch.deviceId = data->device_id;
        const int32_t* profiles = HVQ5_2_GetBatchProfilePoint(data);
        if (profiles) batch.profiles.assign(profiles, profiles + static_cast<size_t>(info->frames) * info->width);
        MergedBatches* log = current();
        std::lock_guard<std::mutex> lock(log->mutex_);
        log->batches_.push_back(std::move(batch));
        log->changed_.notify_all();
    }
    bool waitFor(size_t count, int timeoutMs) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return batches_.size() >= count; });
    }
    std::vector<MergedBatch> batches() {
        std::lock_guard<std::mutex> lock(mutex_);
        return batches_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<MergedBatch> batches_;
};

class SensorTrouble : public InterfaceTest {
protected:
    void startSensor(const std::string& model, int batchLength) {
        batchLength_ = batchLength;
        sensors_ = std::make_unique<SceneSensors>(testAddress(kArea), model, batchLength);
        ASSERT_TRUE(sensors_->start());
    }
    void open() {
        ASSERT_EQ(HVQ5_2_EthernetOpen(kId, netAddress(sensors_->address(0)).ip), HVQ5_RC_OK);
        for (int head = 0; head < sensors_->heads().headCount(); ++head)
            ASSERT_TRUE(sensors_->dataChannel(head).waitForConnection(1, 10000));
    }
    // The batch that ended, taken whole in one call after the caller's wait.
    TakenBatch takeWholeBatch() { return acceptance::takeWholeBatch(kId, kWidth, batchLength_); }
    // Every frame of a taken batch is the scene, in order.
    void expectWholeScene(const TakenBatch& batch) {
        ASSERT_EQ(static_cast<int>(batch.frameNumbers.size()), batchLength_);
        const std::vector<int32_t> expected = sceneRow();
        for (int f = 0; f < batchLength_; ++f) {
            EXPECT_EQ(batch.frameNumbers[f], static_cast<uint32_t>(f));
            const std::vector<int32_t> row(batch.profiles.begin() + f * kWidth,
                                           batch.profiles.begin() + (f + 1) * kWidth);
            ASSERT_EQ(row, expected) << "batch " << batch.batchNumber << " frame " << f;
        }
    }

    std::unique_ptr<SceneSensors> sensors_;
    int batchLength_ = 0;
};

TEST_F(SensorTrouble, TwoHeadsDeliverOneMergedBatchOfTheScene) {
    constexpr int kFrames = 20;
    startSensor("ZP5160D", kFrames);
    open();
    MergedBatches merged;
    MergedBatches::current() = &merged;
    ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler(kId, &MergedBatches::handler), HVQ5_RC_OK);
    // Installing the merge restarts both heads' data channels.
    for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->dataChannel(head).waitForConnection(2, 10000));

    // Both heads measure at a line rate: the pair's first batch is told by
    // its starts' moments, which say nothing of frames that all reach the
    // host within microseconds of each other.
    sensor_sim::BatchPlan paced = scenePlan(kFrames);
    paced.frameRateHz = 1000;
    for (int head = 0; head < 2; ++head) sensors_->streamer(head).setPlan(paced);
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId + 1), HVQ5_RC_OK);
    ASSERT_TRUE(merged.waitFor(1, 20000));

    const std::vector<MergedBatch> batches = merged.batches();
    ASSERT_EQ(batches.size(), 1u);
    const MergedBatch& batch = batches[0];
    EXPECT_EQ(batch.deviceId, kId);
    EXPECT_EQ(batch.info.width, kWidth);
    EXPECT_EQ(batch.info.frames, kFrames);
    EXPECT_EQ(batch.info.batch_number, 1) << "the heads' first batch";
    EXPECT_EQ(batch.info.incomplete, 0);
    ASSERT_EQ(batch.profiles.size(), static_cast<size_t>(kFrames) * kWidth);
    // Both heads see the same scene: the merged profile is that scene.
    const std::vector<int32_t> expected = sceneRow();
    for (int f = 0; f < kFrames; ++f) {
        const std::vector<int32_t> row(batch.profiles.begin() + f * kWidth, batch.profiles.begin() + (f + 1) * kWidth);
        ASSERT_EQ(row, expected) << "frame " << f;
    }
    withinWatchdog<int>("finalize with the merge running", [] { return HVQ5_Finalize(); });
    MergedBatches::current() = nullptr;
}

TEST_F(SensorTrouble, AfterARebootInTheMiddleOfABatchTheNextBatchArrivesWhole) {
    constexpr int kFrames = 100;
    startSensor("ZP5160", kFrames);
    open();
    BatchTaker taker(kId, kWidth, kFrames);
    taker.start();

    sensor_sim::BatchPlan slow = scenePlan(kFrames);
    slow.frameRateHz = 100;
    sensors_->streamer(0).setPlan(slow);
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    ASSERT_TRUE(eventually([] { return HVQ5_2_ProfilePointCount(kId) >= 10; }, 20000));

    // The sensor reboots: both channels close, and it listens again.
    sensors_->streamer(0).stopStream();
    ASSERT_TRUE(sensors_->streamer(0).waitIdle(10000));
    sensor_sim::SimSensor& head = sensors_->head(0);
    head.stop();
    ASSERT_TRUE(head.start());
    ASSERT_TRUE(sensors_->dataChannel(0).waitForConnection(1, 20000)) << "the data channel reconnects";
    // The rebooted head numbers its next batch 1 again, as the interrupted
    // one: a caller following the number alone cannot tell them apart, so the
    // caller's batch thread ends here and the next batch is taken anew.
    taker.stop();
    EXPECT_TRUE(taker.batches().empty()) << "the interrupted batch is never complete";
    EXPECT_EQ(taker.error(), "");

    // The next batch's rows say that they are its own: the scene's heights,
    // every gray byte kAfterReboot (the scene's are 100 and more).
    constexpr uint8_t kAfterReboot = 42;
    sensor_sim::BatchPlan next = scenePlan(kFrames);
    next.frameSource = [](const sensor_sim::DataInfo& info, uint32_t batch, uint32_t frame) {
        sensor_sim::DataFrame out = sensor_sim::sceneFrame(info, batch, frame);
        for (uint8_t& gray : out.intensity) gray = kAfterReboot;
        return out;
    };
    sensors_->streamer(0).setPlan(next);
    // The first command after the reboot may meet the dead connection; it
    // reports that and reconnects, so a retry reaches the sensor.
    int triggered = -1;
    for (int attempt = 0; attempt < 3 && triggered != HVQ5_RC_OK; ++attempt)
        triggered = withinWatchdog<int>("trigger after the reboot", [] { return HVQ5_2_TriggerOneBatch(kId); });
    ASSERT_EQ(triggered, HVQ5_RC_OK);
    ASSERT_EQ(withinWatchdog<int>("waiting for the next batch", [] { return HVQ5_2_ReceiveData(kId); }), HVQ5_RC_OK);

    const TakenBatch batch = takeWholeBatch();
    EXPECT_EQ(batch.batchNumber, 1) << "the rebooted head counts from 1 again";
    expectWholeScene(batch);
    for (int f = 0; f < kFrames; ++f)
        for (int j : {40, 300})  // points 20 and 150 of the window, both measured
            ASSERT_EQ(batch.intensity[static_cast<size_t>(f * kWidth + j)], kAfterReboot)
                << "frame " << f << " is not the next batch's";
}

TEST_F(SensorTrouble, ASilentSensorGivesStatusCodesInsteadOfHanging) {
    constexpr int kFrames = 30;
    startSensor("ZP5160", kFrames);
    open();
    sensor_sim::SimSensor& head = sensors_->head(0);

    // The command channel: a read that is never answered, then an echo of the wrong register.
    head.injectOpcodeFault(161, sensor_sim::Fault{sensor_sim::FaultKind::Silence, 0, 3, 6, 1});
    uint32_t value = 0;
    EXPECT_EQ(withinWatchdog<int>("a read from a silent sensor",
                                  [&] { return HVQ5_2_GetSetting(kId, 16, 0, 10, 0, &value, 4); }),
              HVQ5_RC_TIMEOUT);
    head.injectOpcodeFault(161, sensor_sim::Fault{sensor_sim::FaultKind::WrongAddressEcho, 0, 3, 6, 1});
    uint32_t pitch = 0;
    EXPECT_EQ(withinWatchdog<int>("a read answered wrongly", [&] { return HVQ5_GetXpitch(kId, &pitch); }),
              HVQ5_RC_COMMAND_FAILED);
    ASSERT_EQ(HVQ5_2_GetSetting(kId, 16, 0, 10, 0, &value, 4), HVQ5_RC_OK) << "the channel recovered";
    EXPECT_EQ(value, static_cast<uint32_t>(kFrames));

    // The data channel: the sensor stops sending after 10 frames of a batch.
    // The frame time-out ends the batch short; nobody waits for ever. The
    // wait says that the batch ended: that it is short is for its handler
    // and its rows to tell.
    ASSERT_EQ(HVQ5_2_SET_EXTEND_CALLBACK_CONTI_FRAME_TIMEOUT(kId, 300), HVQ5_RC_OK);
    BatchTaker taker(kId, kWidth, kFrames);
    taker.start();
    sensor_sim::BatchPlan stalled = scenePlan(kFrames);
    stalled.frames = 10;
    stalled.sendStop = false;
    sensors_->streamer(0).setPlan(stalled);
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    ASSERT_TRUE(eventually([] { return HVQ5_2_ProfilePointCount(kId) == 10; }, 20000));
    EXPECT_EQ(withinWatchdog<int>("waiting for a stalled batch", [] { return HVQ5_2_ReceiveData(kId); }),
              HVQ5_RC_OK);
    EXPECT_EQ(HVQ5_2_ProfilePointCount(kId), 10);

    // The next batch arrives whole once the reader has reconnected.
    ASSERT_TRUE(sensors_->dataChannel(0).waitForConnection(2, 20000));
    sensors_->streamer(0).setPlan(scenePlan(kFrames));
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    ASSERT_TRUE(taker.waitForBatches(1, 20000)) << taker.error();
    taker.stop();
    const std::vector<TakenBatch> batches = taker.batches();
    ASSERT_EQ(batches.size(), 1u) << "the stalled batch is never complete";
    EXPECT_EQ(batches[0].batchNumber, 2) << "the head's second batch";
    expectWholeScene(batches[0]);
}

TEST_F(SensorTrouble, ClosingWhileTheSensorIsGoneReturns) {
    constexpr int kFrames = 30;
    startSensor("ZP5160", kFrames);
    open();
    ASSERT_EQ(HVQ5_2_SET_EXTEND_CALLBACK_CONTI_FRAME_TIMEOUT(kId, 200), HVQ5_RC_OK);
    sensor_sim::BatchPlan stalled = scenePlan(kFrames);
    stalled.frames = 10;
    stalled.sendStop = false;
    sensors_->streamer(0).setPlan(stalled);
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    ASSERT_TRUE(eventually([] { return HVQ5_2_ProfilePointCount(kId) == 10; }, 20000));

    // The sensor is switched off in the middle of the batch: the batch times
    // out and waits for a reconnection that cannot come.
    ASSERT_TRUE(sensors_->streamer(0).waitIdle(10000));
    sensors_->head(0).stop();
    EXPECT_EQ(withinWatchdog<int>("close while reconnecting", [] { return HVQ5_CommunicationClose(kId); }),
              HVQ5_RC_OK);
    EXPECT_EQ(withinWatchdog<int>("finalize", [] { return HVQ5_Finalize(); }), HVQ5_RC_OK);
}

// A batch that started but never sends a frame keeps a caller waiting for
// its end; closing the id must set that caller free, and tell it that the id
// is closed: the close also ends the batch, which is no batch for the caller.
TEST_F(SensorTrouble, AWaitForTheBatchEndIsEndedByClosing) {
    constexpr int kFrames = 30;
    startSensor("ZP5160", kFrames);
    open();
    sensor_sim::BatchPlan stalled = scenePlan(kFrames);
    stalled.frames = 0;
    stalled.sendStop = false;
    sensors_->streamer(0).setPlan(stalled);
    // The waiter looks at what woke it only once the close has ended the
    // batch, as a waiter the system lets run late would.
    const std::shared_ptr<tandrel_zp_clients> device = sdkManager().find(kId);
    ASSERT_TRUE(device);
    ProfileReceiver& receiver = device->receiver;
    receiver.setAfterWakeForTesting([&receiver] {
        if (!receiver.running()) eventually([&receiver] { return receiver.batchFinished(); }, 10000);
    });

    std::promise<int> waited;
    std::future<int> result = waited.get_future();
    std::thread waiter([&waited] { waited.set_value(HVQ5_2_ReceiveData(kId)); });
    // Expectations only from here: the close below must free the waiter.
    EXPECT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    EXPECT_TRUE(sensors_->streamer(0).waitIdle(10000));
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the batch has not ended";
    EXPECT_EQ(HVQ5_CommunicationClose(kId), HVQ5_RC_OK);
    const bool ended = result.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
    if (!ended) {
        std::fprintf(stderr, "hang: the wait for the batch end outlived the close\n");
        std::_Exit(2);
    }
    waiter.join();
    EXPECT_EQ(result.get(), HVQ5_RC_NOT_OPEN);
    EXPECT_TRUE(receiver.batchFinished()) << "the close ended the batch";
}

// A batch handler runs on the thread that receives the sensor's batches; when
// it closes its own sensor the close completes, and the id opens again and
// receives the next batch.
TEST_F(SensorTrouble, AHandlerThatClosesItsSensorLeavesTheIdFreeToOpenAgain) {
    constexpr int kFrames = 20;
    startSensor("ZP5160", kFrames);
    open();
    std::promise<int> closed;
    std::future<int> closeStatus = closed.get_future();
    std::atomic<int> calls{0};
    ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler_V2(kId,
                                                   [&](const HVQ5_2_STR_CALLBACK_INFO*, _HVQ5_2_Data*) {
                                                       if (calls++ == 0) closed.set_value(HVQ5_CommunicationClose(kId));
                                                   }),
              HVQ5_RC_OK);
    sensors_->streamer(0).setPlan(scenePlan(kFrames));
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    ASSERT_EQ(closeStatus.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "no batch reached the handler";
    EXPECT_EQ(closeStatus.get(), HVQ5_RC_OK);
    EXPECT_EQ(HVQ5_2_ProfilePointCount(kId), -1) << "the id is closed";
    ASSERT_TRUE(sensors_->dataChannel(0).waitForDisconnect(10000)) << "the data connection was closed";

    ASSERT_EQ(withinWatchdog<int>("opening again", [] { return HVQ5_2_EthernetOpen(kId, netAddress(testAddress(kArea)).ip); }),
              HVQ5_RC_OK);
    ASSERT_TRUE(sensors_->dataChannel(0).waitForConnection(2, 10000));
    sensors_->streamer(0).setPlan(scenePlan(kFrames));
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    ASSERT_EQ(withinWatchdog<int>("waiting for the next batch", [] { return HVQ5_2_ReceiveData(kId); }), HVQ5_RC_OK);
    const TakenBatch batch = takeWholeBatch();
    EXPECT_EQ(batch.batchNumber, 2) << "the head, open all along, counts on";
    expectWholeScene(batch);
    EXPECT_EQ(calls.load(), 1) << "the handler went with the closed id";
}

// The sensor stops sending in the middle of a batch but keeps its data
// connection open, with the frame time-outs off: the interface renews the
// silent channel as a closed one, and the next batch arrives whole.
// HVQ5_Finalize on another thread while a batch handler is inside an export
// of its own id (a wait for the next batch end): the wait ends at once, the
// handler returns, every thread of the sensor ends, and the process goes on.
TEST_F(SensorTrouble, FinalizeWhileAHandlerIsInsideAnExportOfItsId) {
    constexpr int kFrames = 20;
    const int threadsBefore = threadCountBaseline();
    startSensor("ZP5160", kFrames);
    open();
    std::promise<void> entered;
    std::future<void> inHandler = entered.get_future();
    std::promise<int> waited;
    std::future<int> waitStatus = waited.get_future();
    std::atomic<int> calls{0};
    ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler_V2(kId,
                                                   [&](const HVQ5_2_STR_CALLBACK_INFO*, _HVQ5_2_Data*) {
                                                       if (calls++ != 0) return;
                                                       entered.set_value();
                                                       waited.set_value(HVQ5_2_ReceiveData(kId));
                                                   }),
              HVQ5_RC_OK);
    sensors_->streamer(0).setPlan(scenePlan(kFrames));
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    ASSERT_EQ(inHandler.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "no batch reached the handler";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the handler is in its wait by now

    EXPECT_EQ(withinWatchdog<int>("finalize while the handler waits", [] { return HVQ5_Finalize(); }), HVQ5_RC_OK);
    ASSERT_EQ(waitStatus.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the handler's wait outlived the finalize";
    EXPECT_EQ(waitStatus.get(), HVQ5_RC_NOT_OPEN);
    sensors_.reset();
    EXPECT_LE(waitForThreadCount(threadsBefore, 10000), threadsBefore) << "threads left behind: " << processThreadNames();
}

TEST_F(SensorTrouble, ASensorThatFallsSilentWithItsConnectionOpenIsReconnected) {
    constexpr int kFrames = 30;
    std::filesystem::create_directories(work_.path() / "zpsdk");  // where the reconnection file goes
    startSensor("ZP5160", kFrames);
    open();
    sensor_sim::BatchPlan stalled = scenePlan(kFrames);
    stalled.stallAfterFrame = 9;
    sensors_->streamer(0).setPlan(stalled);
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    ASSERT_TRUE(eventually([] { return HVQ5_2_ProfilePointCount(kId) == 10; }, 20000));
    ASSERT_TRUE(sensors_->streamer(0).waitIdle(10000));
    ASSERT_TRUE(sensors_->dataChannel(0).stalled());

    ASSERT_TRUE(sensors_->dataChannel(0).waitForConnection(2, 30000)) << "the silent channel was never renewed";
    bool silenceLogged = false;
    LogManager::instance().recentRecords().forEach([&](const LogRecord& record) {
        silenceLogged |= record.message.rfind("receive silence[0]: no data for ", 0) == 0;
    });
    EXPECT_TRUE(silenceLogged);
    ASSERT_TRUE(eventually(
        [&] {
            std::ifstream file(work_.path() / "zpsdk" / "reconnection_info.txt");
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            return text.find("]reconnecting[0]...") != std::string::npos;
        },
        10000));

    sensors_->streamer(0).setPlan(scenePlan(kFrames));
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    ASSERT_EQ(withinWatchdog<int>("waiting for the next batch", [] { return HVQ5_2_ReceiveData(kId); }), HVQ5_RC_OK);
    const TakenBatch batch = takeWholeBatch();
    EXPECT_EQ(batch.batchNumber, 2) << "the head counted the batch it sent into the silent link";
    expectWholeScene(batch);
}

// With no batch under way a caller waits for the next one without limit; the
// close sets it free at once, not when its 20 s round of waiting runs out.
TEST_F(SensorTrouble, AWaitWhileNoBatchIsUnderWayEndsWithTheClose) {
    startSensor("ZP5160", 30);
    open();
    std::promise<int> waited;
    std::future<int> result = waited.get_future();
    std::thread waiter([&waited] { waited.set_value(HVQ5_2_ReceiveData(kId)); });
    // The waiter has (almost always) begun its wait by now; one that has not
    // finds the id closed and returns as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(HVQ5_CommunicationClose(kId), HVQ5_RC_OK);
    EXPECT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the wait outlived the close";
    waiter.join();
    EXPECT_EQ(result.get(), HVQ5_RC_NOT_OPEN);
}

// The data channel set up anew on an open id (the high-speed channel) stops
// and starts its receiver: a caller waiting for the batch end meanwhile keeps
// waiting and gets the next batch, not "not open".
TEST_F(SensorTrouble, AWaitGoesOnWhileTheDataChannelIsSetUpAnew) {
    constexpr int kFrames = 30;
    startSensor("ZP5160", kFrames);
    open();
    std::promise<int> waited;
    std::future<int> result = waited.get_future();
    std::thread waiter([&waited] { waited.set_value(HVQ5_2_ReceiveData(kId)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const HVQ5_NET_ADDRESS address = netAddress(sensors_->address(0));
    ASSERT_EQ(HVQ5_2_HighSpeedDataEthernetCommunicationInitalize(kId, address.ip, 9, nullptr, nullptr, 0), HVQ5_RC_OK);
    ASSERT_TRUE(sensors_->dataChannel(0).waitForConnection(2, 10000));
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the wait ended as the channel restarted: " << result.get();
    sensors_->streamer(0).setPlan(scenePlan(kFrames));
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the batch never ended the wait";
    waiter.join();
    EXPECT_EQ(result.get(), HVQ5_RC_OK);
}

// When each start call was made and each simulated head began the batch it
// started. A host too loaded to play two sensors begins one head's batch well
// after its call: that the merge cannot tell from a link late that once. The
// listeners it gives share its store, so a head still streaming after a
// failed check touches nothing gone.
class BatchBeginnings {
public:
    sensor_sim::FrameSentListener listener(int head) const {
        return [store = store_, head](const sensor_sim::SentFrame& frame) {
            if (frame.frameNumber != 0) return;
            std::lock_guard<std::mutex> lock(store->mutex);
            store->began[head][frame.batchNumber] = std::chrono::steady_clock::now();
        };
    }
    // The start call for the head's batch `batch` is about to be made.
    void calling(int head, uint32_t batch) {
        std::lock_guard<std::mutex> lock(store_->mutex);
        store_->called[head][batch] = std::chrono::steady_clock::now();
    }
    // How much further apart the two heads began their batch `batch` than
    // their calls lay (zero where either is not known).
    std::chrono::milliseconds beyondCalls(uint32_t batch) const {
        const Store& s = *store_;
        std::lock_guard<std::mutex> lock(s.mutex);
        for (int head = 0; head < 2; ++head)
            if (!s.began[head].count(batch) || !s.called[head].count(batch)) return {};
        const auto began = s.began[1].at(batch) - s.began[0].at(batch);
        const auto called = s.called[1].at(batch) - s.called[0].at(batch);
        return std::chrono::duration_cast<std::chrono::milliseconds>(began > called ? began - called : called - began);
    }

private:
    struct Store {
        mutable std::mutex mutex;
        std::map<uint32_t, std::chrono::steady_clock::time_point> began[2], called[2];
    };
    std::shared_ptr<Store> store_ = std::make_shared<Store>();
};

TEST_F(SensorTrouble, MergedBatchesGoOnAfterAHeadLostItsDataConnection) {
    constexpr int kFrames = 20;
    startSensor("ZP5160D", kFrames);
    open();
    MergedBatches merged;
    MergedBatches::current() = &merged;
    ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler(kId, &MergedBatches::handler), HVQ5_RC_OK);
    for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->dataChannel(head).waitForConnection(2, 10000));
    BatchBeginnings beginnings;
    auto startBoth = [&](uint32_t batch) {
        for (int head = 0; head < 2; ++head) {
            beginnings.calling(head, batch);
            ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId + head), HVQ5_RC_OK) << head;
        }
    };

    // The second head loses its data connection half-way through the heads'
    // first batch. Both measure at a line rate, as heads do (the first one
    // fast), so that their own clocks tell their batches apart.
    sensor_sim::BatchPlan fast = scenePlan(kFrames);
    fast.frameRateHz = 1000;
    fast.onFrameSent = beginnings.listener(0);
    sensor_sim::BatchPlan slow = scenePlan(kFrames);
    slow.frameRateHz = 100;
    slow.onFrameSent = beginnings.listener(1);
    sensors_->streamer(0).setPlan(fast);
    sensors_->streamer(1).setPlan(slow);
    ASSERT_NO_FATAL_FAILURE(startBoth(1));
    ASSERT_TRUE(eventually([&] { return sensors_->streamer(1).framesSent() >= 10; }, 20000));
    sensors_->streamer(1).stopStream();
    ASSERT_TRUE(sensors_->streamer(1).waitIdle(10000));
    sensors_->dataChannel(1).closeConnection();
    ASSERT_TRUE(sensors_->dataChannel(1).waitForConnection(3, 20000)) << "the head's data channel reconnects";

    // Batch 2 of both heads begins: batch 1, which the second head broke
    // off, reaches the handler as not whole with the pairs merged so far,
    // and batch 2 is merged whole. It lasts 200 ms, so that a slow host (a
    // sanitizer's) still takes its frames in as they come: the heads' clocks
    // then confirm the pair however far apart the two start calls went.
    for (int head = 0; head < 2; ++head) {
        sensor_sim::BatchPlan plan = slow;
        plan.onFrameSent = beginnings.listener(head);
        sensors_->streamer(head).setPlan(plan);
    }
    ASSERT_NO_FATAL_FAILURE(startBoth(2));
    ASSERT_TRUE(merged.waitFor(2, 20000));
    const std::vector<MergedBatch> batches = merged.batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].info.batch_number, 1);
    EXPECT_EQ(batches[0].info.incomplete, -1);
    EXPECT_GE(batches[0].info.frames, 10);
    EXPECT_LT(batches[0].info.frames, kFrames);
    EXPECT_EQ(batches[1].info.batch_number, 2);
    EXPECT_EQ(batches[1].info.frames, kFrames);
    ASSERT_EQ(batches[1].profiles.size(), static_cast<size_t>(kFrames) * kWidth);
    const std::vector<int32_t> expected = sceneRow();
    for (int f = 0; f < kFrames; ++f) {
        const std::vector<int32_t> row(batches[1].profiles.begin() + f * kWidth,
                                       batches[1].profiles.begin() + (f + 1) * kWidth);
        ASSERT_EQ(row, expected) << "frame " << f;
    }
    withinWatchdog<int>("finalize with the merge running", [] { return HVQ5_Finalize(); });
    MergedBatches::current() = nullptr;
    // Whole, unless the simulated heads began a batch well apart from how
    // their calls lay: nothing then tells the merge that batch 2 is whole
    // (no certain pair before it taught the counts or the clocks).
    const std::chrono::milliseconds beyond = std::max(beginnings.beyondCalls(1), beginnings.beyondCalls(2));
    if (batches[1].info.incomplete != 0 && beyond > std::chrono::milliseconds(25))
        GTEST_SKIP() << "the simulated heads began a batch " << beyond.count()
                     << " ms further apart than their start calls lay: the host was too loaded to play two sensors";
    EXPECT_EQ(batches[1].info.incomplete, 0) << "the heads began their batches " << beginnings.beyondCalls(1).count()
                                             << " and " << beginnings.beyondCalls(2).count()
                                             << " ms further apart than their calls lay";
}

TEST_F(SensorTrouble, FinalizeWhileABatchStreamsAndACallerTakesIt) {
    constexpr int kFrames = 200;
    const int threadsBefore = threadCountBaseline();
    startSensor("ZP5160", kFrames);
    open();
    BatchTaker taker(kId, kWidth, kFrames);
    taker.start();
    sensor_sim::BatchPlan slow = scenePlan(kFrames);
    slow.frameRateHz = 200;
    sensors_->streamer(0).setPlan(slow);
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    ASSERT_TRUE(eventually([] { return HVQ5_2_ProfilePointCount(kId) >= 20; }, 20000));

    EXPECT_EQ(withinWatchdog<int>("finalize while frames arrive", [] { return HVQ5_Finalize(); }), HVQ5_RC_OK);
    ASSERT_TRUE(taker.waitForBatches(1, 10000)) << "the caller learns that the id is gone";
    EXPECT_EQ(taker.error(), "take answered 4097");
    EXPECT_TRUE(taker.batches().empty());
    taker.stop();
    sensors_.reset();
    EXPECT_LE(waitForThreadCount(threadsBefore, 10000), threadsBefore) << "threads left behind: " << processThreadNames();
}

// A setting written while a batch streams ends the measurement first; the
// broken-off batch is never complete, and the next one arrives whole.
TEST_F(SensorTrouble, ASettingWrittenDuringABatchStopsItAndTheNextBatchIsWhole) {
    constexpr int kFrames = 100;
    startSensor("ZP5160", kFrames);
    open();
    BatchTaker taker(kId, kWidth, kFrames);
    taker.start();
    sensor_sim::BatchPlan slow = scenePlan(kFrames);
    slow.frameRateHz = 100;
    sensors_->streamer(0).setPlan(slow);
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    ASSERT_TRUE(eventually([] { return HVQ5_2_ProfilePointCount(kId) >= 10; }, 20000));

    uint32_t length = kFrames;
    ASSERT_EQ(HVQ5_2_SetSetting(kId, 1, 16, 0, 10, 0, &length, 4), HVQ5_RC_OK);
    ASSERT_TRUE(sensors_->streamer(0).waitIdle(10000)) << "the measurement was stopped";
    EXPECT_LT(sensors_->streamer(0).framesSent(), static_cast<uint64_t>(kFrames));

    sensors_->streamer(0).setPlan(scenePlan(kFrames));
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    ASSERT_TRUE(taker.waitForBatches(1, 20000)) << taker.error();
    taker.stop();
    const std::vector<TakenBatch> batches = taker.batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].batchNumber, 2) << "the head's second batch";
    expectWholeScene(batches[0]);
}

}  // namespace
}  // namespace acceptance
