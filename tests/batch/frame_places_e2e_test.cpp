// Every frame the sensor sends in a batch keeps its place, whatever happens
// to it on the way, and the batch says so: driven through the exported
// functions as another program drives them, against the simulator, for one
// head and for the merged pair of a two-head sensor, with one frame worker
// and with the default pool, with the frame time-outs off and with a
// continuous-frame time-out and the time-out callback amount 0 (a short
// batch is then padded to its announced length before the handler sees it). Frame i carries the height i + 1 at every
// point, so row i shows which frame it holds: frame i, or an invalid row
// (the padding value, gray 0, encoder, frame number and time stamp 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <limits>
#include <ostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "sensor_interface/data_channel/frame_fault.h"
#include "sensor_interface/registry/batch_handlers_api.h"
#include "sensor_interface/registry/device_functions.h"
#include "sensor_interface/registry/hvq5_api.h"
#include "sensor_interface/registry/tandrel_zp_manager.h"
#include "tests/acceptance/scene_sensor.h"
#include "tests/acceptance/watchdog.h"
#include "tests/support/loopback_address.h"
#include "tests/support/run_log_lines.h"
#include "tests/support/handler_record.h"

namespace frame_places_test {
namespace {

using acceptance::kInvalidRow;
using data_channel::FrameStep;

constexpr int kId = 0;
constexpr int kWidth = 400;       // 200 points from the scene window, two grid points each
constexpr int kNoFrame = -1;      // an invalid row
constexpr int kForeignRow = -2;   // a row of neither
constexpr int kFullBatchCode = 0x10000;
constexpr int kShortBatchCode = 8;
constexpr int kRepairLimit = 3;   // registers 190 and 191 with the temporal repair on
constexpr int kPairLineRateHz = 1000;

// What happens to the batch, on the first head.
enum class Spoil {
    GarbledTag, Short, Long, GluedTerminator,  // frames spoilt on the wire
    GluedToHeartbeat,                           // a heartbeat's tail ends a frame whose terminator was spoilt
    StartGluedToFirstFrame,                     // the start's terminator spoilt: frame 0 comes inside it
    CutMidFrame,                                // the connection ends half-way through a frame, the batch goes on
    LostInFlight,                               // the connection ends after a frame, the next five lost in flight
    CutInTag,                                   // the connection ends after a frame's first four bytes ("algd")
    SentTwice,                                  // the connection ends after a frame, which the sensor sends again on the next
    BreakBeforeFirstFrame,                      // the connection ends after the start; the first frame comes on the next
    AllRefused,                                 // the info message announces another point count
    FailPrepare, FailOrder, FailFinish, FailComplete,  // a processing step throws (memory)
    RepairSwitchedOff,                          // the temporal repair switched off mid-batch
    LiveProfileRead,                            // a live profile read mid-batch
    RestartWithoutStop,                         // a second start after the frame, no stop before it
};

struct SpoilCase {
    const char* name;
    Spoil spoil;
    int frames;
    int at;       // the frame spoilt, or the frame after which it happens
    bool repair;  // the temporal repair on (rows come 510 frames late)
    std::set<int> invalid;  // places holding no frame of their own
    bool vouched = true;    // whole when no place lacks its frame
};

void PrintTo(const SpoilCase& c, std::ostream* os) { *os << c.name; }

enum class Heads { One, MergedPair };
enum class Workers { One, DefaultPool };
enum class Timeouts { Off, Continuous };
using Case = std::tuple<SpoilCase, Heads, Workers, Timeouts>;

void PrintTo(Heads heads, std::ostream* os) { *os << (heads == Heads::One ? "one head" : "merged pair"); }
void PrintTo(Workers workers, std::ostream* os) { *os << (workers == Workers::One ? "one worker" : "default pool"); }
void PrintTo(Timeouts timeouts, std::ostream* os) { *os << (timeouts == Timeouts::Off ? "time-outs off" : "continuous time-out"); }

// Long enough that no case's own pauses (a reconnection, a held stream) reach it.
constexpr int kContinuousTimeoutMs = 5000;

std::set<int> allOf(int frames) {
    std::set<int> places;
    for (int i = 0; i < frames; ++i) places.insert(i);
    return places;
}

// The frames that fail at their processing step, and with the repair on the
// frame released with it 510 frames earlier.
const SpoilCase kCases[] = {
    {"GarbledTag", Spoil::GarbledTag, 40, 17, false, {17}},
    {"ShortFirst", Spoil::Short, 40, 0, false, {0}},
    {"LongLast", Spoil::Long, 40, 39, false, {39}},
    {"GluedTerminator", Spoil::GluedTerminator, 40, 17, false, {17, 18}},
    {"GluedToHeartbeat", Spoil::GluedToHeartbeat, 40, 17, false, {17}},
    {"StartGluedToFirstFrame", Spoil::StartGluedToFirstFrame, 40, -1, false, {0}},
    {"CutMidFrame", Spoil::CutMidFrame, 40, 17, false, {17}},
    {"LostInFlight", Spoil::LostInFlight, 40, 17, false, {17, 18, 19, 20, 21}},
    {"CutInTag", Spoil::CutInTag, 40, 17, false, {17}},
    // Before the batch's first frame: only the numbering batches begin with
    // tells what went, and the batch cannot vouch for its places (never whole).
    {"LostInFlightFromFirst", Spoil::LostInFlight, 40, 0, false, {0, 1, 2, 3, 4}},
    {"CutInFirstTag", Spoil::CutInTag, 40, 0, false, {0}},
    {"BreakBeforeFirstFrame", Spoil::BreakBeforeFirstFrame, 40, 0, false, {}, false},
    // A frame that came twice takes one place: the batch is whole.
    {"SentTwiceFirst", Spoil::SentTwice, 40, 0, false, {}},
    {"SentTwiceMid", Spoil::SentTwice, 40, 17, false, {}},
    {"SentTwiceLast", Spoil::SentTwice, 40, 39, false, {}},
    {"AllRefused", Spoil::AllRefused, 40, -1, false, allOf(40)},
    {"FailPrepare", Spoil::FailPrepare, 40, 17, false, {17}},
    {"FailOrder", Spoil::FailOrder, 40, 17, false, {17}},
    {"FailFinishRepair", Spoil::FailFinish, 600, 550, true, {40, 550}},
    {"LostInFlightRepair", Spoil::LostInFlight, 600, 550, true, {550, 551, 552, 553, 554}},
    {"FailComplete", Spoil::FailComplete, 40, 17, false, {17}},
    {"RepairSwitchedOff", Spoil::RepairSwitchedOff, 600, 300, true, {}},
    {"LiveProfileRead", Spoil::LiveProfileRead, 600, 300, true, {}},
};

// What the batch handler and the plain callback saw, copied during the call.
struct Delivered {
    HVQ5_2_STR_CALLBACK_INFO info{};
    std::vector<int32_t> profiles;  // through the pointer getters
    std::vector<uint8_t> intensity;
    std::vector<uint32_t> encoders;
};
struct PlainCall {
    uint32_t width = 0, frames = 0, code = 0;
};

// What the handler and the callback were handed in the running test.
struct Record {
    mirevo::test::HandlerRecord<Delivered> batches;
    mirevo::test::HandlerRecord<PlainCall> plain;

    void makeCurrent(bool current) {
        mirevo::test::HandlerRecord<Delivered>::current() = current ? &batches : nullptr;
        mirevo::test::HandlerRecord<PlainCall>::current() = current ? &plain : nullptr;
    }
    static void onBatch(const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data* data) {
        Delivered d;
        d.info = *info;
        const size_t values = static_cast<size_t>(std::max(info->frames, 0)) * std::max(info->width, 0);
        if (const int32_t* profiles = HVQ5_2_GetBatchProfilePoint(data)) d.profiles.assign(profiles, profiles + values);
        if (const uint8_t* gray = HVQ5_2_GetBatchIntensityPoint(data)) d.intensity.assign(gray, gray + values);
        if (const uint32_t* encoders = HVQ5_2_GetBatchEncoderPoint(data))
            d.encoders.assign(encoders, encoders + std::max(info->frames, 0));
        mirevo::test::HandlerRecord<Delivered>::current()->add(std::move(d));
    }
    static void onPlain(int32_t*, uint32_t width, uint32_t frames, uint32_t code, int) {
        mirevo::test::HandlerRecord<PlainCall>::current()->add({width, frames, code});
    }
    bool waitForBatch(int timeoutMs, size_t count = 1) { return batches.waitFor(count, timeoutMs); }
};

// Which frame a row holds: the one whose height every valid value carries,
// kNoFrame for an invalid row, kForeignRow for anything else.
int frameOfRow(const int32_t* row, const uint8_t* gray) {
    int valid = 0;
    int32_t value = 0;
    bool oneValue = true;
    for (int p = 0; p < kWidth; ++p) {
        if (row[p] == kInvalidRow) continue;
        if (valid++ == 0) value = row[p];
        oneValue = oneValue && row[p] == value;
    }
    if (valid == 0) return std::all_of(gray, gray + kWidth, [](uint8_t g) { return g == 0; }) ? kNoFrame : kForeignRow;
    if (!oneValue || valid < kWidth / 2 || value % 100 != 0) return kForeignRow;
    return value / 100 - 1;
}

using acceptance::eventually;

// HVQ5_2_ReceiveData on another thread. A wait that does not end when the
// test asks for its answer, or when the test ends, is ended by closing the
// sensor (it then answers 4097), so that a failing test does not hang.
class PendingWait {
public:
    explicit PendingWait(std::future<int> wait) : wait_(std::move(wait)) {}
    PendingWait(PendingWait&&) = default;
    ~PendingWait() {
        if (wait_.valid() && !ready()) HVQ5_Finalize();
    }
    bool ready() const { return wait_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    int get(int timeoutMs = 30000) {
        if (wait_.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) HVQ5_Finalize();
        return wait_.get();
    }

private:
    std::future<int> wait_;
};

class FramePlacesTest : public acceptance::InterfaceTest {
protected:
    void SetUp() override {
        acceptance::InterfaceTest::SetUp();
        record_.makeCurrent(true);
    }
    void TearDown() override {
        for (int head = 0; sensors_ && head < sensors_->heads().headCount(); ++head)
            sensors_->streamer(head).resumeHeld();
        acceptance::InterfaceTest::TearDown();
        sensors_.reset();
        record_.makeCurrent(false);
    }

    ProfileReceiver& receiver(int id) { return sdkManager().find(id)->receiver; }

    // A wait for the batch end, begun (the batch it waits for chosen) by the
    // time this returns.
    PendingWait beginWait() {
        if (!countingWaits_) {
            receiver(kId).setAfterTicketForTesting([this] { ++waitsBegun_; });
            countingWaits_ = true;
        }
        const int before = waitsBegun_.load();
        std::future<int> wait = std::async(std::launch::async, [] { return HVQ5_2_ReceiveData(kId); });
        EXPECT_TRUE(eventually([&] { return waitsBegun_.load() > before; }, 20000)) << "the wait did not begin";
        return PendingWait(std::move(wait));
    }

    // Opens the sensor with the handlers installed, each data channel
    // restarted with the case's frame workers.
    void open(bool pair, Workers workers, int frames) {
        heads_ = pair ? 2 : 1;
        sensors_ = std::make_unique<acceptance::SceneSensors>(mirevo::test::loopbackAddressForTest(213),
                                                             pair ? "ZP5160D" : "ZP5160", frames);
        ASSERT_TRUE(sensors_->start());
        const HVQ5_NET_ADDRESS address = acceptance::netAddress(sensors_->address(0));
        ASSERT_EQ(HVQ5_2_EthernetOpen(kId, address.ip), HVQ5_RC_OK);
        for (int head = 0; head < heads_; ++head) {
            ASSERT_TRUE(sensors_->dataChannel(head).waitForConnection(1, 10000));
            if (workers == Workers::One) receiver(kId + head).setFrameWorkers(1);
        }
        if (!pair) {
            ASSERT_EQ(HVQ5_2_HighSpeedDataEthernetCommunicationInitalize(kId, address.ip, 9, &Record::onPlain, nullptr, 0),
                      HVQ5_RC_OK);
        }
        // On the pair: the merge, which restarts both data channels.
        ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler(kId, &Record::onBatch), HVQ5_RC_OK);
        for (int head = 0; head < heads_; ++head) ASSERT_TRUE(sensors_->dataChannel(head).waitForConnection(2, 10000));
    }

    // A continuous-frame time-out with the time-out callback amount 0: a
    // short batch is padded to its announced length before its handler sees it.
    void padShortBatches(int id) {
        ASSERT_EQ(HVQ5_2_SET_EXTEND_CALLBACK_CONTI_FRAME_TIMEOUT(id, kContinuousTimeoutMs), HVQ5_RC_OK);
        ASSERT_EQ(HVQ5_2_SET_EXTEND_TIMEOUT_CALLBACK_AMOUNT(id, 0), HVQ5_RC_OK);
    }

    void setRepair(int id, int limit) {
        uint32_t limits = static_cast<uint32_t>(limit) | static_cast<uint32_t>(limit) << 8;
        ASSERT_EQ(HVQ5_2_SetSetting(id, 1, 16, 2, 14, 0, &limits, 4), HVQ5_RC_OK);
    }

    // The rows of a delivered batch that do not hold their own frame (at most
    // five reported); `noFrame` lists the places that hold none.
    int misplacedRows(const Delivered& d, int frames, const std::set<int>& noFrame, bool pair) {
        int misplaced = 0;
        for (int i = 0; i < frames; ++i) {
            const size_t at = static_cast<size_t>(i) * kWidth;
            const int frame = frameOfRow(&d.profiles[at], &d.intensity[at]);
            const bool none = noFrame.count(i) != 0;
            const bool right = none ? frame == kNoFrame || (pair && frame == i) : frame == i;
            if (!right && ++misplaced <= 5) ADD_FAILURE() << "row " << i << " holds frame " << frame;
        }
        return misplaced;
    }

    // The case's batch: spoilt on the wire, or a processing step of the first
    // head set to fail, or held after the frame for something to happen then.
    sensor_sim::BatchPlan spoiltPlan(const SpoilCase& c) {
        sensor_sim::BatchPlan spoilt = plan(c.frames);
        using SimSpoil = sensor_sim::BatchPlan::Spoil;
        const auto onWire = [&](SimSpoil how) {
            spoilt.spoiltFrame = c.at;
            spoilt.spoil = how;
        };
        switch (c.spoil) {
            case Spoil::GarbledTag: onWire(SimSpoil::GarbledTag); break;
            case Spoil::Short: onWire(SimSpoil::Short); break;
            case Spoil::Long: onWire(SimSpoil::Long); break;
            case Spoil::GluedTerminator: onWire(SimSpoil::GluedTerminator); break;
            case Spoil::GluedToHeartbeat: onWire(SimSpoil::GluedToHeartbeat); break;
            case Spoil::StartGluedToFirstFrame:
                spoilt.startSpoil = sensor_sim::BatchPlan::StartSpoil::GluedToFirstFrame;
                break;
            case Spoil::CutMidFrame: spoilt.breakInFrame = c.at; break;
            case Spoil::LostInFlight:
                spoilt.breakInFrame = c.at;
                spoilt.breakSentBytes = 0;
                spoilt.framesLostAtBreak = 4;
                break;
            case Spoil::CutInTag:
                spoilt.breakInFrame = c.at;
                spoilt.breakSentBytes = 4;
                break;
            case Spoil::SentTwice:
                spoilt.breakInFrame = c.at;
                spoilt.breakSentBytes = std::numeric_limits<int>::max();  // the whole frame
                spoilt.resendFrameAfterBreak = true;
                break;
            case Spoil::BreakBeforeFirstFrame:
                spoilt.breakInFrame = 0;
                spoilt.breakSentBytes = 0;
                spoilt.resendFrameAfterBreak = true;
                break;
            case Spoil::AllRefused: spoilt.announcedPoints = spoilt.info.points - 10; break;
            case Spoil::FailPrepare: receiver(kId).frameFault().set(FrameStep::Prepare, c.at); break;
            case Spoil::FailOrder: receiver(kId).frameFault().set(FrameStep::Order, c.at); break;
            case Spoil::FailFinish: receiver(kId).frameFault().set(FrameStep::Finish, c.at); break;
            case Spoil::FailComplete: receiver(kId).frameFault().set(FrameStep::Complete, c.at); break;
            case Spoil::RepairSwitchedOff:
            case Spoil::LiveProfileRead: spoilt.holdAfterFrame = c.at; break;
            case Spoil::RestartWithoutStop: spoilt.restartAfterFrame = c.at; break;
        }
        return spoilt;
    }

    sensor_sim::BatchPlan plan(int frames) const {
        sensor_sim::BatchPlan p = acceptance::scenePlan(frames);
        // Two heads measure at a line rate, as sensors do: a pair's first
        // batch is told by its starts' moments, which say nothing of frames
        // that all reach the host within microseconds of each other.
        if (heads_ == 2) p.frameRateHz = kPairLineRateHz;
        p.frameSource = [](const sensor_sim::DataInfo& info, uint32_t, uint32_t frame) {
            sensor_sim::DataFrame out;
            out.values.assign(info.points, 32768u + frame + 1u);  // the height frame + 1
            out.intensity.assign(info.points, static_cast<uint8_t>(1 + frame % 200));
            return out;
        };
        return p;
    }

    std::unique_ptr<acceptance::SceneSensors> sensors_;
    bool countingWaits_ = false;
    std::atomic<int> waitsBegun_{0};
    int heads_ = 1;
    Record record_;
};

class FramePlaces : public FramePlacesTest, public ::testing::WithParamInterface<Case> {};

TEST_P(FramePlaces, EveryFrameHoldsItsPlaceAndTheBatchSaysWhetherItIsWhole) {
    const SpoilCase& c = std::get<0>(GetParam());
    const bool pair = std::get<1>(GetParam()) == Heads::MergedPair;
    open(pair, std::get<2>(GetParam()), c.frames);
    if (HasFatalFailure()) return;
    for (int head = 0; head < heads_ && c.repair; ++head) setRepair(kId + head, kRepairLimit);
    for (int head = 0; head < heads_ && std::get<3>(GetParam()) == Timeouts::Continuous; ++head) padShortBatches(kId + head);

    const sensor_sim::BatchPlan spoilt = spoiltPlan(c);
    // The sensor's own trigger starts the batch: nothing the interface started.
    sensors_->streamer(0).setPlan(spoilt);
    if (pair) sensors_->streamer(1).setPlan(plan(c.frames));
    sensors_->trigger(pair ? std::vector<int>{0, 1} : std::vector<int>{0});

    if (spoilt.holdAfterFrame >= 0) {
        ASSERT_TRUE(sensors_->streamer(0).waitHeld(20000));
        ASSERT_TRUE(eventually([&] { return HVQ5_2_ProfilePointCount(kId) > c.at; }, 20000));
        if (c.spoil == Spoil::RepairSwitchedOff) {
            setRepair(kId, 0);
        } else {
            std::vector<int32_t> live(4096);
            for (int read = 0; read < 3; ++read) ASSERT_EQ(hvq5_get_outline(kId, live.data(), 4096), HVQ5_RC_OK);
        }
        sensors_->streamer(0).resumeHeld();
    }
    ASSERT_TRUE(record_.waitForBatch(30000)) << "no batch reached the handler";

    const bool whole = c.invalid.empty() && c.vouched;
    const Delivered d = record_.batches.items().front();
    EXPECT_EQ(d.info.frames, c.frames);
    EXPECT_EQ(d.info.incomplete, whole ? 0 : -1);
    ASSERT_EQ(d.info.width, kWidth);
    ASSERT_EQ(d.profiles.size(), static_cast<size_t>(c.frames) * kWidth);
    ASSERT_EQ(d.intensity.size(), d.profiles.size());
    ASSERT_EQ(d.encoders.size(), static_cast<size_t>(c.frames));

    // The places: one head's rows hold exactly the invalid rows expected; a
    // merged row of such a place may hold the other head's frame.
    int misplaced = 0;
    for (int i = 0; i < c.frames; ++i) {
        const int frame = frameOfRow(&d.profiles[static_cast<size_t>(i) * kWidth], &d.intensity[static_cast<size_t>(i) * kWidth]);
        const bool noFrame = c.invalid.count(i) != 0;
        const bool right = noFrame ? frame == kNoFrame || (pair && frame == i) : frame == i;
        // A merged row holds its own encoder: that of the frame it holds
        // (the second head's where the first head's place holds none).
        const uint32_t encoder = frame == i ? static_cast<uint32_t>(i) * 10u : 0u;
        if ((!right || d.encoders[i] != encoder) && ++misplaced <= 5)
            ADD_FAILURE() << "row " << i << " holds frame " << frame << ", encoder " << d.encoders[i];
    }
    EXPECT_EQ(misplaced, 0);

    // A take returns the rows the head holds: all of them, or none when the
    // merge takes them (but the invalid rows of its padding when short
    // batches are padded).
    std::vector<int32_t> taken(static_cast<size_t>(c.frames) * kWidth);
    std::vector<uint8_t> takenGray(taken.size());
    std::vector<uint32_t> encoders(c.frames), numbers(c.frames);
    int batchNumber = 0;
    const int took = HVQ5_2_TakeBatchData(kId, nullptr, 0, batchNumber, taken.data(), takenGray.data(), encoders.data(),
                                          numbers.data(), nullptr, nullptr, static_cast<uint32_t>(c.frames));
    if (pair && std::get<3>(GetParam()) == Timeouts::Continuous) {
        EXPECT_EQ(took, c.frames);
        for (int i = 0; i < took; ++i)
            EXPECT_EQ(frameOfRow(&taken[static_cast<size_t>(i) * kWidth], &takenGray[static_cast<size_t>(i) * kWidth]),
                      kNoFrame)
                << "padding row " << i;
    } else if (pair) {
        EXPECT_EQ(took, 0);
    } else {
        EXPECT_EQ(took, c.frames);
        EXPECT_EQ(taken, d.profiles);
        EXPECT_EQ(encoders, d.encoders);
        const std::vector<PlainCall> plain = record_.plain.items();
        ASSERT_EQ(plain.size(), 1u);
        EXPECT_EQ(plain[0].width, static_cast<uint32_t>(kWidth)) << "values per frame";
        EXPECT_EQ(plain[0].frames, static_cast<uint32_t>(c.frames));
        EXPECT_EQ(plain[0].code, static_cast<uint32_t>(whole ? kFullBatchCode : kShortBatchCode));
    }
    // The batch ended: whether it is whole is for the handler and the rows to tell.
    for (int head = 0; head < heads_; ++head) EXPECT_EQ(HVQ5_2_ReceiveData(kId + head), HVQ5_RC_OK);
    // The processor kept to the order the places assume of it.
    for (int head = 0; head < heads_; ++head) EXPECT_EQ(receiver(kId + head).strayOutputs(), 0);
}

using mirevo::test::runLogLinesStarting;

// A rolling batch, taken by a caller as its rows come: every row holds its
// frame or an invalid row, with the encoder of that frame (0 for an invalid
// one). A start without the stop before it first gives the rows the
// temporal repair still holds for the batch before.
const SpoilCase kRollingCases[] = {
    {"GarbledTag", Spoil::GarbledTag, 40, 17, false, {17}},
    {"GluedToHeartbeat", Spoil::GluedToHeartbeat, 40, 17, false, {17}},
    {"CutMidFrame", Spoil::CutMidFrame, 40, 17, false, {17}},
    {"LostInFlight", Spoil::LostInFlight, 40, 17, false, {17, 18, 19, 20, 21}},
    {"CutInTag", Spoil::CutInTag, 40, 17, false, {17}},
    {"FailFinishRepair", Spoil::FailFinish, 600, 550, true, {40, 550}},
    {"LostInFlightRepair", Spoil::LostInFlight, 600, 550, true, {550, 551, 552, 553, 554}},
    {"RestartWithoutStopRepair", Spoil::RestartWithoutStop, 1200, 599, true, {}},
};

using RollingCase = std::tuple<SpoilCase, Workers>;

class RollingFramePlaces : public FramePlacesTest, public ::testing::WithParamInterface<RollingCase> {
protected:
    // The rows of a rolling batch, taken as they come until it has ended.
    Delivered takeRolling() {
        Delivered taken;
        constexpr int kAtOnce = 100;
        std::vector<int32_t> profiles(static_cast<size_t>(kAtOnce) * kWidth);
        std::vector<uint8_t> gray(profiles.size());
        std::vector<uint32_t> encoders(kAtOnce);
        std::vector<uint64_t> aux(kAtOnce), stamps(kAtOnce);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            int batchNumber = 0;
            const int got = HVQ5_2_GetBatchRollData_Ex(kId, nullptr, &batchNumber, profiles.data(), gray.data(),
                                                       encoders.data(), aux.data(), stamps.data(), nullptr, kAtOnce);
            if (got < 0) break;  // -100: the batch has ended and every row is taken
            taken.profiles.insert(taken.profiles.end(), profiles.begin(), profiles.begin() + got * kWidth);
            taken.intensity.insert(taken.intensity.end(), gray.begin(), gray.begin() + got * kWidth);
            taken.encoders.insert(taken.encoders.end(), encoders.begin(), encoders.begin() + got);
            if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return taken;
    }
};

TEST_P(RollingFramePlaces, EveryRowKeepsItsFrameAndItsEncoder) {
    const SpoilCase& c = std::get<0>(GetParam());
    open(false, std::get<1>(GetParam()), c.frames);
    if (HasFatalFailure()) return;
    sensors_->head(0).setReg(149, 1);  // batch mode
    if (c.repair) setRepair(kId, kRepairLimit);
    sensors_->streamer(0).setPlan(spoiltPlan(c));
    ASSERT_EQ(HVQ5_2_StartBatchRollData(kId), HVQ5_RC_OK);

    const Delivered taken = takeRolling();
    ASSERT_EQ(taken.encoders.size(), static_cast<size_t>(c.frames)) << "rows taken";
    EXPECT_EQ(misplacedRows(taken, c.frames, c.invalid, false), 0);
    int unpaired = 0;
    for (int i = 0; i < c.frames; ++i) {
        const uint32_t encoder = c.invalid.count(i) != 0 ? 0u : static_cast<uint32_t>(i) * 10u;
        if (taken.encoders[i] != encoder && ++unpaired <= 5)
            ADD_FAILURE() << "row " << i << " carries the encoder " << taken.encoders[i];
    }
    EXPECT_EQ(unpaired, 0);
    EXPECT_EQ(receiver(kId).strayOutputs(), 0);
}

INSTANTIATE_TEST_SUITE_P(Spoils, RollingFramePlaces,
                         ::testing::Combine(::testing::ValuesIn(kRollingCases),
                                            ::testing::Values(Workers::One, Workers::DefaultPool)),
                         [](const ::testing::TestParamInfo<RollingCase>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Workers::One ? "OneWorker" : "Pool");
                         });

class FramePlacesOfThePair : public FramePlacesTest {};

// Heads that sent 100 and 98 of the 100 frames announced, with short batches
// padded: each head's batch is padded to its length, but only 98 pairs are
// merged, and the merged batch says it is not whole.
TEST_F(FramePlacesOfThePair, HeadsPaddedToTheirLengthGiveAMergedBatchThatIsNotWhole) {
    open(true, Workers::DefaultPool, 100);
    if (HasFatalFailure()) return;
    for (int head = 0; head < 2; ++head) padShortBatches(kId + head);
    sensor_sim::BatchPlan shortOne = plan(100);
    shortOne.frames = 98;
    sensors_->streamer(0).setPlan(plan(100));
    sensors_->streamer(1).setPlan(shortOne);
    sensors_->trigger({0, 1});

    ASSERT_TRUE(record_.waitForBatch(30000)) << "no merged batch";
    const Delivered d = record_.batches.items().front();
    EXPECT_EQ(d.info.frames, 98);
    EXPECT_EQ(d.info.incomplete, -1);
    ASSERT_EQ(d.profiles.size(), 98u * kWidth);
    EXPECT_EQ(misplacedRows(d, 98, {}, true), 0);
}

// One head's link ends in the middle of frame 400 and its batch never ends
// (time-outs off); the next batch of both heads begins. That head's start
// hands its batch on as broken off (the run log names it), and so the merge
// learns of the break: the pairs merged so far reach the merged handler as a
// batch that is not whole. The batches after it come right: whole, or (where
// a loaded host also took in the broken batch at once, so that nothing could
// make the pair certain) not whole; the third after it whole.
TEST_F(FramePlacesOfThePair, ABatchOneHeadBrokeOffReachesTheHandlerAsNotWhole) {
    constexpr int kFrames = 500;
    open(true, Workers::DefaultPool, kFrames);
    if (HasFatalFailure()) return;
    sensor_sim::BatchPlan broken = plan(kFrames);
    broken.breakInFrame = 400;
    broken.resumeAfterBreak = false;
    sensors_->streamer(0).setPlan(plan(kFrames));
    sensors_->streamer(1).setPlan(broken);
    sensors_->trigger({0, 1});
    for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->streamer(head).waitIdle(20000));
    ASSERT_TRUE(sensors_->dataChannel(1).waitForConnection(3, 10000)) << "the broken link was not renewed";
    // The next batch holds after its first frame until the run log is read
    // (its frames' lines would push the line out of the recent records).
    sensor_sim::BatchPlan next = plan(kFrames);
    next.holdAfterFrame = 0;
    for (int head = 0; head < 2; ++head) sensors_->streamer(head).setPlan(next);
    sensors_->trigger({0, 1});
    ASSERT_TRUE(record_.waitForBatch(30000)) << "the broken batch was not delivered";
    // The head names its batch at its next start, and the merge the merged
    // one as it hands it on. Only the merge's line is sure to be among the
    // recent ones: the other head may still be writing its batch's lines.
    EXPECT_EQ(runLogLinesStarting("merged batch"),
              std::vector<std::string>{"merged batch 1 broke off on head 1: pairs 401"});
    for (int head = 0; head < 2; ++head) sensors_->streamer(head).resumeHeld();

    ASSERT_TRUE(record_.waitForBatch(30000, 2)) << "batches delivered: " << record_.batches.items().size();
    constexpr size_t kAfter = 3;
    for (size_t more = 1; more < kAfter; ++more) {
        for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->streamer(head).waitIdle(20000));
        for (int head = 0; head < 2; ++head) sensors_->streamer(head).setPlan(plan(kFrames));
        sensors_->trigger({0, 1});
        ASSERT_TRUE(record_.waitForBatch(30000, 2 + more)) << "batches delivered: " << record_.batches.items().size();
    }
    const std::vector<Delivered> batches = record_.batches.items();
    ASSERT_EQ(batches.size(), 1 + kAfter);
    const Delivered& first = batches[0];
    EXPECT_EQ(first.info.frames, 401) << "frames 0 to 399 and the place of the frame cut";
    EXPECT_EQ(first.info.incomplete, -1);
    ASSERT_EQ(first.profiles.size(), 401u * kWidth);
    EXPECT_EQ(misplacedRows(first, 401, {400}, true), 0);
    for (size_t i = 1; i <= kAfter; ++i) {
        const Delivered& after = batches[i];
        SCOPED_TRACE("batch " + std::to_string(i) + " after the broken one");
        EXPECT_EQ(after.info.frames, kFrames);
        if (i == kAfter) {
            EXPECT_EQ(after.info.incomplete, 0);
        }
        ASSERT_EQ(after.profiles.size(), static_cast<size_t>(kFrames) * kWidth);
        if (after.info.incomplete == 0) {
            EXPECT_EQ(misplacedRows(after, kFrames, {}, true), 0);
        }
    }
}

// What a lone head's batch loses without a trace: its info message (left
// out, its tag garbled, or cut by the connection's end), so that no count is
// announced for it, or its stop (the sensor gave up on the rest of it, or the
// rest went with a connection that broke), so that the next start finds it
// still being assembled. The batch comes after a whole one (which set the
// frames' layout and a count) and a start through the exports, which
// forgets that count. Either way every frame that came reaches the handler
// in its place, and the batch says that it is not whole. (With the time-outs
// off a batch without its info message already comes so.) A batch whose stop
// was lost ends at the next start, whoever gives it: the sensor by itself,
// or a start through the exports, HVQ5_StartMeasure (which clears the batch
// before the sensor starts) or HVQ5_2_TriggerOneBatch; it reaches the handler
// before the next batch.
enum class Loss { InfoLeftOut, InfoGarbled, InfoCutByBreak, StopNeverCame, StopLostAtBreak };
// How a short batch is completed: not at all (time-outs off), padded, or
// from the saved full batch (start 3000 ms, continuous 500 ms, amount 2).
enum class Completion { Off, Padded, SavedBatch };
// Who starts the batch after a batch whose stop was lost.
enum class NextStart { Sensor, StartMeasure, TriggerOneBatch };

struct LossCase {
    const char* name;
    Loss loss;
    Completion completion;
    int delivered;          // frames the lossy batch reaches the handler with
    std::set<int> invalid;  // its places holding no frame of their own
    NextStart next = NextStart::Sensor;
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

constexpr int kLossyFrames = 40;

const LossCase kLossCases[] = {
    {"InfoLeftOutPadded", Loss::InfoLeftOut, Completion::Padded, kLossyFrames, {}},
    {"InfoLeftOutSavedBatch", Loss::InfoLeftOut, Completion::SavedBatch, kLossyFrames, {}},
    {"InfoGarbledPadded", Loss::InfoGarbled, Completion::Padded, kLossyFrames, {}},
    {"InfoGarbledSavedBatch", Loss::InfoGarbled, Completion::SavedBatch, kLossyFrames, {}},
    {"InfoCutByBreakPadded", Loss::InfoCutByBreak, Completion::Padded, kLossyFrames, {}},
    {"InfoCutByBreakSavedBatch", Loss::InfoCutByBreak, Completion::SavedBatch, kLossyFrames, {}},
    // Time-outs off: the batch stays open until the next start.
    {"StopNeverCame", Loss::StopNeverCame, Completion::Off, 21, {}},
    {"StopLostAtBreak", Loss::StopLostAtBreak, Completion::Off, 22, {21}},
    {"StopNeverCameThenStartMeasure", Loss::StopNeverCame, Completion::Off, 21, {}, NextStart::StartMeasure},
    {"StopLostAtBreakThenStartMeasure", Loss::StopLostAtBreak, Completion::Off, 22, {21}, NextStart::StartMeasure},
    {"StopNeverCameThenTriggerOneBatch", Loss::StopNeverCame, Completion::Off, 21, {}, NextStart::TriggerOneBatch},
    {"StopLostAtBreakThenTriggerOneBatch", Loss::StopLostAtBreak, Completion::Off, 22, {21},
     NextStart::TriggerOneBatch},
};

using LossParam = std::tuple<LossCase, Workers>;

class LoneHeadLosses : public FramePlacesTest, public ::testing::WithParamInterface<LossParam> {
protected:
    void complete(Completion completion) {
        if (completion == Completion::Padded) padShortBatches(kId);
        if (completion != Completion::SavedBatch) return;
        ASSERT_EQ(HVQ5_2_SET_EXTEND_CALLBACK_START_FRAME_TIMEOUT(kId, 3000), HVQ5_RC_OK);
        ASSERT_EQ(HVQ5_2_SET_EXTEND_CALLBACK_CONTI_FRAME_TIMEOUT(kId, 500), HVQ5_RC_OK);
        ASSERT_EQ(HVQ5_2_SET_EXTEND_TIMEOUT_CALLBACK_AMOUNT(kId, 2), HVQ5_RC_OK);
    }

    sensor_sim::BatchPlan lossyPlan(Loss loss) const {
        sensor_sim::BatchPlan lossy = plan(kLossyFrames);
        using InfoSpoil = sensor_sim::BatchPlan::InfoSpoil;
        switch (loss) {
            case Loss::InfoLeftOut: lossy.infoSpoil = InfoSpoil::LeftOut; break;
            case Loss::InfoGarbled: lossy.infoSpoil = InfoSpoil::GarbledTag; break;
            case Loss::InfoCutByBreak: lossy.infoSpoil = InfoSpoil::CutByBreak; break;
            case Loss::StopNeverCame:
                lossy.frames = 21;
                lossy.sendStop = false;
                break;
            case Loss::StopLostAtBreak:
                lossy.breakInFrame = 21;
                lossy.resumeAfterBreak = false;
                break;
        }
        return lossy;
    }
};

TEST_P(LoneHeadLosses, EveryFrameThatCameReachesTheHandlerInItsPlaceNotWhole) {
    const LossCase& c = std::get<0>(GetParam());
    const bool stopLost = c.loss == Loss::StopNeverCame || c.loss == Loss::StopLostAtBreak;
    open(false, std::get<1>(GetParam()), kLossyFrames);
    if (HasFatalFailure()) return;
    complete(c.completion);
    if (HasFatalFailure()) return;
    sensors_->head(0).setReg(149, 1);  // batch mode, which the start asks for

    sensors_->streamer(0).setPlan(plan(kLossyFrames));
    sensors_->streamer(0).startStream();
    ASSERT_TRUE(record_.waitForBatch(30000)) << "the whole batch before";
    ASSERT_TRUE(sensors_->streamer(0).waitIdle(10000));
    const size_t connections = sensors_->dataChannel(0).acceptedConnections();

    sensors_->streamer(0).setPlan(lossyPlan(c.loss));
    ASSERT_EQ(HVQ5_StartMeasure(kId), HVQ5_RC_OK);
    if (stopLost) {
        ASSERT_TRUE(sensors_->streamer(0).waitIdle(20000));
        if (c.loss == Loss::StopLostAtBreak) {
            ASSERT_TRUE(sensors_->dataChannel(0).waitForConnection(connections + 1, 10000)) << "no reconnection";
        }
        // Every frame sent has come before the next start: a start through
        // the exports breaks the batch off where the frames received end.
        ASSERT_TRUE(eventually([&] { return HVQ5_2_ProfilePointCount(kId) == c.delivered; }, 20000));
        // The next batch's start, the only end the lossy batch gets. It holds
        // after its first frame until the run log is read (its frames' lines
        // would push the line out of the recent records).
        sensor_sim::BatchPlan next = plan(kLossyFrames);
        next.holdAfterFrame = 0;
        sensors_->streamer(0).setPlan(next);
        switch (c.next) {
            case NextStart::Sensor: sensors_->streamer(0).startStream(); break;
            case NextStart::StartMeasure: ASSERT_EQ(HVQ5_StartMeasure(kId), HVQ5_RC_OK); break;
            case NextStart::TriggerOneBatch: ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK); break;
        }
    }
    ASSERT_TRUE(record_.waitForBatch(30000, 2)) << "the lossy batch did not reach the handler";
    const Delivered d = record_.batches.items()[1];
    if (stopLost) {
        EXPECT_EQ(runLogLinesStarting("batch 2 broke off"),
                  std::vector<std::string>{"batch 2 broke off: frames " + std::to_string(c.delivered)});
        sensors_->streamer(0).resumeHeld();
    }

    EXPECT_EQ(d.info.frames, c.delivered);
    EXPECT_EQ(d.info.incomplete, -1);
    EXPECT_EQ(d.info.batch_number, 2);
    ASSERT_EQ(d.info.width, kWidth);
    ASSERT_EQ(d.profiles.size(), static_cast<size_t>(c.delivered) * kWidth);
    ASSERT_EQ(d.intensity.size(), d.profiles.size());
    ASSERT_EQ(d.encoders.size(), static_cast<size_t>(c.delivered));
    EXPECT_EQ(misplacedRows(d, c.delivered, c.invalid, false), 0);
    int unpaired = 0;
    for (int i = 0; i < c.delivered; ++i) {
        const uint32_t encoder = c.invalid.count(i) != 0 ? 0u : static_cast<uint32_t>(i) * 10u;
        if (d.encoders[i] != encoder && ++unpaired <= 5)
            ADD_FAILURE() << "row " << i << " carries the encoder " << d.encoders[i];
    }
    EXPECT_EQ(unpaired, 0);
    const std::vector<PlainCall> plain = record_.plain.items();
    ASSERT_GE(plain.size(), 2u);
    EXPECT_EQ(plain[1].frames, static_cast<uint32_t>(c.delivered));
    EXPECT_EQ(plain[1].code, static_cast<uint32_t>(kShortBatchCode));

    if (stopLost) {
        // The next batch begins afresh, none of the lossy batch's frames in it.
        ASSERT_TRUE(record_.waitForBatch(30000, 3)) << "the next batch";
        const Delivered next = record_.batches.items()[2];
        EXPECT_EQ(next.info.frames, kLossyFrames);
        EXPECT_EQ(next.info.incomplete, 0);
        EXPECT_EQ(next.info.batch_number, 3);
        ASSERT_EQ(next.profiles.size(), static_cast<size_t>(kLossyFrames) * kWidth);
        EXPECT_EQ(misplacedRows(next, kLossyFrames, {}, false), 0);
    }
    EXPECT_EQ(receiver(kId).strayOutputs(), 0);
}

INSTANTIATE_TEST_SUITE_P(Losses, LoneHeadLosses,
                         ::testing::Combine(::testing::ValuesIn(kLossCases),
                                            ::testing::Values(Workers::One, Workers::DefaultPool)),
                         [](const ::testing::TestParamInfo<LossParam>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Workers::One ? "OneWorker" : "Pool");
                         });

// A padded batch whose info message was left out: a wait for it ends within
// its slice, with frames received and no count to end on (as a batch that
// reached its slice without its end), instead of waiting for the next
// batch's info message.
TEST_F(FramePlacesTest, AWaitForABatchWhoseInfoWasLostEndsWithinItsSlice) {
    open(false, Workers::DefaultPool, kLossyFrames);
    if (HasFatalFailure()) return;
    padShortBatches(kId);
    sensors_->head(0).setReg(149, 1);
    sensors_->streamer(0).setPlan(plan(kLossyFrames));
    sensors_->streamer(0).startStream();
    ASSERT_TRUE(record_.waitForBatch(30000)) << "the whole batch before";
    ASSERT_TRUE(sensors_->streamer(0).waitIdle(10000));

    sensor_sim::BatchPlan lossy = plan(kLossyFrames);
    lossy.infoSpoil = sensor_sim::BatchPlan::InfoSpoil::LeftOut;
    sensors_->streamer(0).setPlan(lossy);
    ASSERT_EQ(HVQ5_StartMeasure(kId), HVQ5_RC_OK);
    // The slice is 20 s; without its end the wait would hang until the next info message.
    EXPECT_EQ(acceptance::withinWatchdog<int>("the wait", [] { return HVQ5_2_ReceiveData(kId); }, 40000),
              HVQ5_RC_TIMEOUT);
    ASSERT_TRUE(record_.waitForBatch(10000, 2));
    EXPECT_EQ(record_.batches.items()[1].info.frames, kLossyFrames);
    EXPECT_EQ(HVQ5_2_ProfilePointCount(kId), kLossyFrames);
}

// A batch whose stop came garbled, the next batch right behind it: the
// next batch's start breaks it off. A wait asked for it ends there, with
// 4100 (it did not end), while the next batch is still being sent; it never
// answers 0 at the next batch's end. A wait asked for meanwhile waits for the
// next batch and answers 0 for it.
TEST_F(FramePlacesTest, AWaitForABatchThatBrokeOffEndsAtTheBreakNotWithTheNextBatch) {
    open(false, Workers::DefaultPool, kLossyFrames);
    if (HasFatalFailure()) return;
    sensors_->head(0).setReg(149, 1);
    sensor_sim::BatchPlan twoBatches = plan(kLossyFrames);
    twoBatches.batches = 2;
    twoBatches.garbledStopBatch = 0;
    // Each batch holds after its first frame until the test lets it go on.
    twoBatches.holdAfterFrame = 0;
    sensors_->streamer(0).setPlan(twoBatches);
    ASSERT_EQ(HVQ5_StartMeasure(kId), HVQ5_RC_OK);
    PendingWait first = beginWait();
    ASSERT_TRUE(sensors_->streamer(0).waitHeld(20000));
    sensors_->streamer(0).resumeHeld();

    // The second batch's start breaks the first off: it reaches the handler
    // with its frames in their places, not whole, and the wait for it ends.
    ASSERT_TRUE(record_.waitForBatch(30000)) << "the broken batch did not reach the handler";
    EXPECT_TRUE(eventually([&] { return first.ready(); }, 10000))
        << "the wait for the broken batch did not end at the break";
    EXPECT_EQ(record_.batches.items().size(), 1u) << "the next batch ended before the wait";
    PendingWait second = beginWait();
    sensors_->streamer(0).resumeHeld();
    EXPECT_EQ(first.get(), HVQ5_RC_TIMEOUT);
    EXPECT_EQ(second.get(), HVQ5_RC_OK);

    ASSERT_TRUE(record_.waitForBatch(30000, 2));
    const std::vector<Delivered> batches = record_.batches.items();
    EXPECT_EQ(batches[0].info.frames, kLossyFrames);
    EXPECT_EQ(batches[0].info.incomplete, -1);
    ASSERT_EQ(batches[0].profiles.size(), static_cast<size_t>(kLossyFrames) * kWidth);
    EXPECT_EQ(misplacedRows(batches[0], kLossyFrames, {}, false), 0);
    EXPECT_EQ(batches[1].info.frames, kLossyFrames);
    EXPECT_EQ(batches[1].info.incomplete, 0);
    ASSERT_EQ(batches[1].profiles.size(), static_cast<size_t>(kLossyFrames) * kWidth);
    EXPECT_EQ(misplacedRows(batches[1], kLossyFrames, {}, false), 0);
}

// The caller's own clear of a batch still being assembled (its stop never
// came) drops it: no handler hears of it, the run log says how many frames
// went, and a wait asked for it ends there, not with a later batch.
TEST_F(FramePlacesTest, ClearDataDropsABatchBeingAssembledAndSaysHowManyFrames) {
    open(false, Workers::DefaultPool, kLossyFrames);
    if (HasFatalFailure()) return;
    sensors_->head(0).setReg(149, 1);
    sensor_sim::BatchPlan noStop = plan(kLossyFrames);
    noStop.frames = 21;
    noStop.sendStop = false;
    sensors_->streamer(0).setPlan(noStop);
    ASSERT_EQ(HVQ5_StartMeasure(kId), HVQ5_RC_OK);
    PendingWait wait = beginWait();
    ASSERT_TRUE(sensors_->streamer(0).waitIdle(20000));
    ASSERT_TRUE(eventually([] { return HVQ5_2_ProfilePointCount(kId) == 21; }, 20000));

    ASSERT_EQ(HVQ5_2_ClearData(kId), HVQ5_RC_OK);
    EXPECT_EQ(runLogLinesStarting("cleared data"), std::vector<std::string>{"cleared data[0]: frames 21 dropped"});
    EXPECT_EQ(HVQ5_2_ProfilePointCount(kId), 0);
    EXPECT_TRUE(eventually([&] { return wait.ready(); }, 10000)) << "the wait for the cleared batch did not end";
    EXPECT_EQ(HVQ5_2_ClearData(kId), HVQ5_RC_OK);
    const std::vector<std::string> cleared = runLogLinesStarting("cleared data");
    ASSERT_FALSE(cleared.empty()) << "the second clear said nothing";
    EXPECT_EQ(cleared.back(), "cleared data[0]: frames 0 dropped");
    EXPECT_TRUE(record_.batches.items().empty());
    EXPECT_EQ(wait.get(0), HVQ5_RC_TIMEOUT);
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) == Heads::One ? "OneHead" : "MergedPair") +
           (std::get<2>(info.param) == Workers::One ? "OneWorker" : "Pool") +
           (std::get<3>(info.param) == Timeouts::Off ? "" : "ContinuousTimeout");
}

INSTANTIATE_TEST_SUITE_P(Spoils, FramePlaces,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Heads::One, Heads::MergedPair),
                                            ::testing::Values(Workers::One, Workers::DefaultPool),
                                            ::testing::Values(Timeouts::Off, Timeouts::Continuous)),
                         caseName);

}  // namespace
}  // namespace frame_places_test
