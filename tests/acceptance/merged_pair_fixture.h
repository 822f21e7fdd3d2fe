#pragma once
// The merged pair of a two-head sensor driven through the exported functions
// as another program drives them, for the merged pair's end-to-end tables.
// The simulated heads count their batches as a sensor does (each only the
// batches it ran, from 1 again when restarted), so their counts part with the
// first fault; what a test knows goes into the rows instead: each head's rows
// name the trigger that made them (head 0 measures the first half of the
// points, head 1 the second, every gray byte the head's stamp of the trigger;
// frame f at the height f + 1), and every frame's encoder counts on from
// batch to batch, so that a merged row shows which trigger's batch of each
// head went into it. Each head stamps its frames with its own clock; what
// each head put into every frame's header is recorded by trigger as it was
// sent, so that a merged row's encoder and time stamp are checked against the
// first head's frame of that trigger, a witness the merge cannot reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sensor_interface/registry/batch_handlers_api.h"
#include "sensor_interface/registry/hvq5_api.h"
#include "sensor_interface/registry/tandrel_zp_manager.h"
#include "tests/acceptance/scene_sensor.h"
#include "tests/acceptance/watchdog.h"
#include "tests/support/handler_record.h"
#include "tests/support/run_log_lines.h"
#include "tools/sensor_sim/sent_frames.h"
#include "tools/sensor_sim/sim_two_head.h"

namespace merged_pair_test {

using acceptance::eventually;
using acceptance::kInvalidRow;
using mirevo::test::runLogLinesStarting;

constexpr int kId = 0;
constexpr int kWidth = 400;     // 200 points from the scene window, two grid points each
constexpr int kFrames = 200;    // frames per batch
constexpr uint32_t kCountStride = 100000;  // encoders count on by this per batch
// A batch takes 400 ms, well more than the time between the starts of both
// heads (two export calls) on a loaded machine, or its readers' delays.
constexpr int kFrameRateHz = 500;
constexpr uint32_t kCodeOffsetARegister = 357;
constexpr uint32_t kCodeOffsetBRegister = 350;

enum class Workers { One, DefaultPool };

inline const char* nameOf(Workers workers) { return workers == Workers::One ? "OneWorker" : "Pool"; }

// What the merged handler saw through every pointer getter, copied during the call.
struct Delivered {
    HVQ5_2_STR_CALLBACK_INFO info{};
    std::vector<int32_t> profiles;
    std::vector<uint8_t> gray;
    std::vector<int16_t> codes;
    std::vector<uint32_t> encoders;
    std::vector<uint64_t> timestamps;
    // Not whole: the run log's recent lines then, but those of every frame.
    std::vector<std::string> saidWhenNotWhole;
};

// The run log's recent lines but those that every frame and batch writes.
inline std::vector<std::string> runLogLinesOfTheMerge() {
    std::vector<std::string> said;
    for (const std::string& line : runLogLinesStarting(""))
        if (line.rfind("process", 0) != 0 && line.rfind("postprocess", 0) != 0 &&
            line.rfind("received data", 0) != 0)
            said.push_back(line);
    return said;
}

using Record = mirevo::test::HandlerRecord<Delivered>;

// The next merged handler call takes this long, as a caller's slow handler.
inline std::atomic<int> nextHandlerMs{0};

// The merged handler: copies what every pointer getter gives during the call.
inline void onMergedBatch(const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data* data) {
    if (const int ms = nextHandlerMs.exchange(0)) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    Delivered d;
    d.info = *info;
    const size_t frames = static_cast<size_t>(std::max(info->frames, 0));
    const size_t values = frames * static_cast<size_t>(std::max(info->width, 0));
    if (const int32_t* p = HVQ5_2_GetBatchProfilePoint(data)) d.profiles.assign(p, p + values);
    if (const uint8_t* p = HVQ5_2_GetBatchIntensityPoint(data)) d.gray.assign(p, p + values);
    if (const int16_t* p = HVQ5_2_GetBatchProfilePoint16(data, 0, nullptr)) d.codes.assign(p, p + values);
    if (const uint32_t* p = HVQ5_2_GetBatchEncoderPoint(data)) d.encoders.assign(p, p + frames);
    if (const uint64_t* p = HVQ5_2_GetBatchTimestamps(data)) d.timestamps.assign(p, p + frames);
    if (info->incomplete != 0) d.saidWhenNotWhole = runLogLinesOfTheMerge();
    Record::current()->add(std::move(d));
}

// The number each head gave the batch of each trigger, as the simulated heads'
// frames told it: what the heads counted, learnt from them, never set; and
// the header of every frame of that batch as the head sent it.
class HeadCounts {
public:
    void heard(int head, uint32_t trigger, uint32_t batchNumber) {
        std::lock_guard<std::mutex> lock(mutex_);
        counts_[head][trigger] = batchNumber;
        began_[head][trigger] = std::chrono::steady_clock::now();
        sent_[head][trigger].clear();
        current_[head] = trigger;
    }
    // A frame sent, of the trigger the head's latest batch belongs to.
    void sent(int head, const sensor_sim::SentFrame& frame) {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_[head][current_[head]].push_back(frame);
    }
    // Frame `frame` of the head's batch of that trigger as the head sent it;
    // none when it sent no such frame.
    std::optional<sensor_sim::SentFrame> sentFrame(int head, uint32_t trigger, uint32_t frame) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto batch = sent_[head].find(trigger);
        if (batch == sent_[head].end()) return std::nullopt;
        for (const sensor_sim::SentFrame& sent : batch->second)
            if (sent.frameNumber == frame) return sent;
        return std::nullopt;
    }
    // 0 when the head made no batch of that trigger.
    uint32_t of(int head, uint32_t trigger) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = counts_[head].find(trigger);
        return it == counts_[head].end() ? 0 : it->second;
    }
    // The most the two heads' batches of one trigger began apart, over the
    // triggers both heads measured (when the simulated heads began them: a
    // loaded host can start a simulated head's batch late).
    std::chrono::steady_clock::duration mostApart() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::chrono::steady_clock::duration most{};
        for (const auto& [trigger, at] : began_[0]) {
            const auto other = began_[1].find(trigger);
            if (other != began_[1].end()) most = std::max(most, at > other->second ? at - other->second : other->second - at);
        }
        return most;
    }

private:
    mutable std::mutex mutex_;
    std::map<uint32_t, uint32_t> counts_[2];
    std::map<uint32_t, std::chrono::steady_clock::time_point> began_[2];
    std::map<uint32_t, std::vector<sensor_sim::SentFrame>> sent_[2];
    uint32_t current_[2] = {0, 0};
};

// How a merged row stands: the frame whose height its valid points carry
// (-1: none, -2: more than one), and the trigger each head's half names
// (0: that half holds nothing).
struct RowReading {
    int frame = -1;
    uint32_t firstHeadTrigger = 0, secondHeadTrigger = 0;
    bool mixed = false;  // a half holding two stamps, or a stamp of the wrong head
};

inline uint32_t triggerOfStamp(int head, uint8_t stamp) {
    const int trigger = stamp - 1 - 100 * head;
    return trigger >= 0 && trigger < 100 ? static_cast<uint32_t>(trigger) : 0xFFFFFFFFu;
}

// Grid points this close to the middle may show either head's column.
constexpr int kMiddleMargin = 4;

inline RowReading readRow(const int32_t* row, const uint8_t* gray) {
    RowReading reading;
    for (int half = 0; half < 2; ++half) {
        uint32_t& trigger = half == 0 ? reading.firstHeadTrigger : reading.secondHeadTrigger;
        const int begin = half == 0 ? 0 : kWidth / 2 + kMiddleMargin;
        const int end = half == 0 ? kWidth / 2 - kMiddleMargin : kWidth;
        for (int p = begin; p < end; ++p) {
            if (row[p] == kInvalidRow) continue;
            const int frame = row[p] / 100 - 1;
            if (row[p] % 100 != 0 || (reading.frame != -1 && reading.frame != frame))
                reading.frame = -2;
            else if (reading.frame != -2)
                reading.frame = frame;
            const uint32_t named = triggerOfStamp(half, gray[p]);
            if (named == 0xFFFFFFFFu || (trigger != 0 && trigger != named)) reading.mixed = true;
            trigger = named;
        }
    }
    return reading;
}

class MergedPair : public acceptance::InterfaceTest {
protected:
    void SetUp() override {
        acceptance::InterfaceTest::SetUp();
        Record::current() = &record_;
    }
    void TearDown() override {
        nextHandlerMs = 0;
        for (int head = 0; sensors_ && head < 2; ++head) sensors_->streamer(head).resumeHeld();
        if (heldConsumer_) heldConsumer_->receiver.holdConsumerForTesting(false);
        heldConsumer_.reset();
        acceptance::InterfaceTest::TearDown();
        sensors_.reset();
        Record::current() = nullptr;
    }

    // area: the test program's own block of loopback addresses.
    void startSensors(int area) {
        sensors_ = std::make_unique<acceptance::SceneSensors>(acceptance::testAddress(area), "ZP5160D", kFrames);
        ASSERT_TRUE(sensors_->start());
        // The 16-bit codes' offsets cancel out: a height h gives the code 32768 + h.
        for (int head = 0; head < 2; ++head)
            sensors_->head(head).setReg(kCodeOffsetARegister, sensors_->head(head).reg(kCodeOffsetBRegister));
    }

    // The head measures `batches` batches on its own, before the pair is
    // opened (their frames reach no host: they go nowhere).
    void useAlone(int head, int batches) {
        sensor_sim::BatchPlan alone = acceptance::scenePlan(1);
        sensors_->streamer(head).setPlan(alone);
        for (int b = 0; b < batches; ++b) {
            sensors_->streamer(head).startStream();
            ASSERT_TRUE(sensors_->streamer(head).waitIdle(20000));
        }
    }

    void openPair(Workers workers) {
        workers_ = workers;
        ASSERT_EQ(HVQ5_2_EthernetOpen(kId, acceptance::netAddress(sensors_->address(0)).ip), HVQ5_RC_OK);
        for (int head = 0; head < 2; ++head) {
            ASSERT_TRUE(sensors_->dataChannel(head).waitForConnection(1, 10000));
            if (workers == Workers::One) sdkManager().find(kId + head)->receiver.setFrameWorkers(1);
        }
        installMerge();
    }

    // The merge, which restarts both data channels.
    void installMerge() {
        size_t connections[2];
        for (int head = 0; head < 2; ++head) connections[head] = sensors_->dataChannel(head).acceptedConnections();
        ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler(kId, &onMergedBatch), HVQ5_RC_OK);
        for (int head = 0; head < 2; ++head)
            ASSERT_TRUE(sensors_->dataChannel(head).waitForConnection(connections[head] + 1, 10000)) << head;
    }

    // `batches` batches of `frames` frames, the first of them made by `trigger`.
    sensor_sim::BatchPlan plan(int head, uint32_t trigger, int batches = 1, int frames = kFrames) {
        sensor_sim::BatchPlan p = acceptance::scenePlan(frames);
        p.batches = batches;
        p.frameRateHz = kFrameRateHz;
        p.countStride = kCountStride;
        HeadCounts* counts = &counts_;
        p.frameSource = sensor_sim::triggerStampedFrames(
            head, trigger, [counts, head](uint32_t t, uint32_t number) { counts->heard(head, t, number); });
        // Made by the frame source just before: of the trigger it heard last.
        p.onFrameSent = [counts, head](const sensor_sim::SentFrame& frame) { counts->sent(head, frame); };
        return p;
    }

    // One start through the exports on each head, for batches back to back.
    // A start write answered half a batch late may have begun its head that
    // late, and the merge then calls no pair of the run whole: on a host
    // too loaded to answer in time the caller skips (a sensor on a sound
    // network answers within milliseconds).
    void startBothForRun() {
        for (int head = 0; head < 2; ++head) {
            const auto began = std::chrono::steady_clock::now();
            ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId + head), HVQ5_RC_OK);
            slowestStartCall_ = std::max(slowestStartCall_, std::chrono::steady_clock::now() - began);
        }
    }
    bool startCallsTookHalfOf(std::chrono::milliseconds pace) const { return slowestStartCall_ * 2 >= pace; }
    std::chrono::steady_clock::duration slowestStartCall_{};

    void waitStreamsIdle() {
        for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->streamer(head).waitIdle(20000)) << head;
    }

    // One batch on both heads, each started through the exports; a fault meets it when it is one of its triggers.
    void holdConsumer(int head) {
        heldConsumer_ = sdkManager().find(kId + head);
        ASSERT_TRUE(heldConsumer_);
        heldConsumer_->receiver.holdConsumerForTesting(true);
    }

    // The merge installed again as a caller does right after a batch ended on
    // the sensor: every byte of it reached the head's reader, but its
    // consumer, held until now, has handed over none of it yet.
    void expectOfOneTrigger(const Delivered& d, uint32_t trigger, int pairs, bool whole) {
        SCOPED_TRACE("merged batch of trigger " + std::to_string(trigger));
        EXPECT_EQ(d.info.incomplete, whole ? 0 : -1);
        ASSERT_EQ(d.info.frames, pairs);
        ASSERT_EQ(d.info.width, kWidth);
        const uint32_t firstHeadBatch = counts_.of(0, trigger);
        EXPECT_EQ(d.info.batch_number, static_cast<int32_t>(firstHeadBatch)) << "the first head's own number";
        const size_t values = static_cast<size_t>(pairs) * kWidth;
        ASSERT_EQ(d.profiles.size(), values);
        ASSERT_EQ(d.gray.size(), values);
        ASSERT_EQ(d.codes.size(), values);
        ASSERT_EQ(d.encoders.size(), static_cast<size_t>(pairs));
        ASSERT_EQ(d.timestamps.size(), static_cast<size_t>(pairs));
        int wrong = 0;
        for (int r = 0; r < pairs; ++r) {
            const size_t at = static_cast<size_t>(r) * kWidth;
            const RowReading row = readRow(&d.profiles[at], &d.gray[at]);
            const bool rowRight = row.frame == r && !row.mixed && row.firstHeadTrigger == trigger &&
                                  row.secondHeadTrigger == trigger;
            // The first head's frame r of that trigger, as the head sent it.
            const std::optional<sensor_sim::SentFrame> sent = counts_.sentFrame(0, trigger, static_cast<uint32_t>(r));
            const bool frameRight = sent && d.encoders[static_cast<size_t>(r)] == sent->encoder &&
                                    d.timestamps[static_cast<size_t>(r)] == sent->timestamp;
            // The codes of a row of one height: the same across both halves,
            // one step higher each frame.
            const int16_t code = d.codes[at + kWidth / 4];
            const bool codesRight = code != 0 && d.codes[at + 3 * kWidth / 4] == code &&
                                    (r == 0 || static_cast<uint16_t>(code) >
                                                   static_cast<uint16_t>(d.codes[at - kWidth + kWidth / 4]));
            if ((!rowRight || !frameRight || !codesRight) && ++wrong <= 5)
                ADD_FAILURE() << "row " << r << ": frame " << row.frame << ", triggers " << row.firstHeadTrigger
                              << "/" << row.secondHeadTrigger << (row.mixed ? " mixed" : "") << ", encoder "
                              << d.encoders[static_cast<size_t>(r)] << ", time stamp "
                              << d.timestamps[static_cast<size_t>(r)] << " (the head's "
                              << (sent ? sent->encoder : 0u) << ", " << (sent ? sent->timestamp : 0u) << "), code "
                              << code;
        }
        EXPECT_EQ(wrong, 0);
        if (pairs > 0) {
            EXPECT_EQ(d.info.first_encoder, static_cast<int32_t>(d.encoders.front()));
        }
    }

    // The trigger a merged batch's first row names on the first head (0: none).
    static uint32_t triggerOf(const Delivered& d) {
        if (d.info.frames <= 0 || d.profiles.size() < static_cast<size_t>(kWidth)) return 0;
        return readRow(d.profiles.data(), d.gray.data()).firstHeadTrigger;
    }

    // A sanitizer's host is slow and makes the start calls tens of
    // milliseconds apart, at random, and takes starts in as late. Until
    // certain pairs taught the clocks, nothing then tells a lone triggered
    // batch from the next trigger's, so the first pair of a run may come
    // flagged (the rule allows it), and a run whose first merged batch came
    // so says nothing of the fault played after it.
    bool firstPairFlaggedOnASlowHost() {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
        return record_.waitFor(1, 20000) && record_.items().front().info.incomplete != 0;
#else
        return false;
#endif
    }

    // What a row still checks where this host cannot play its fault as it
    // says (too loaded, or a sanitizer's): whatever came whole, of up to
    // `count` merged batches, is of one trigger.
    void expectWholeOnesOfOneTrigger(size_t count, int pairs) {
        record_.waitFor(count, 20000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const Delivered& d : record_.items())
            if (d.info.incomplete == 0) expectOfOneTrigger(d, triggerOf(d), pairs, true);
    }

    std::unique_ptr<acceptance::SceneSensors> sensors_;
    std::shared_ptr<tandrel_zp_clients> heldConsumer_;
    HeadCounts counts_;
    Record record_;
    Workers workers_ = Workers::DefaultPool;
};

// The triggers of the merged batches in the order they came, and each one
// checked: whole, every pair of its trigger on both heads, or (when allowed)
// not whole.
class MergedPairStallsBase : public MergedPair {
protected:
    // Waits for `count` merged batches and nothing more; the triggers their first rows name.
    std::vector<Delivered> collect(size_t count) {
        EXPECT_TRUE(record_.waitFor(count, 60000)) << record_.items().size() << " merged batches";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return record_.items();
    }

    // What the run log said when a merged batch came not whole.
    static void tellWhyNotWhole(const std::vector<Delivered>& batches) {
        for (const Delivered& d : batches) {
            if (d.info.incomplete == 0) continue;
            std::vector<std::string> said;
            for (const std::string& line : d.saidWhenNotWhole)
                if (line.rfind("merged batch", 0) == 0 || line.rfind("unpaired batch", 0) == 0) said.push_back(line);
            ADD_FAILURE() << "merged batch of trigger " << triggerOf(d) << " not whole; the merge said "
                          << ::testing::PrintToString(said);
        }
    }

    static std::vector<uint32_t> triggersOf(const std::vector<Delivered>& batches) {
        std::vector<uint32_t> triggers;
        for (const Delivered& d : batches) triggers.push_back(triggerOf(d));
        return triggers;
    }

    // Every merged batch as its first row names it (head 0's trigger / head
    // 1's, frames, whole or not) and what the merge logged: for a failure.
    static std::string describe(const std::vector<Delivered>& batches) {
        std::string text;
        for (const Delivered& d : batches) {
            RowReading first;
            if (d.info.frames > 0 && d.profiles.size() >= static_cast<size_t>(kWidth))
                first = readRow(d.profiles.data(), d.gray.data());
            text += std::to_string(first.firstHeadTrigger) + "/" + std::to_string(first.secondHeadTrigger) + " x" +
                    std::to_string(d.info.frames) + (d.info.incomplete != 0 ? " not whole" : "") + "; ";
        }
        return text + "the merge said " + ::testing::PrintToString(runLogLinesOfTheMerge());
    }

    static std::vector<uint32_t> range(uint32_t first, uint32_t last) {
        std::vector<uint32_t> triggers;
        for (uint32_t t = first; t <= last; ++t) triggers.push_back(t);
        return triggers;
    }
};


}  // namespace merged_pair_test
