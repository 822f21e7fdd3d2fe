// A caller that waits for batches and closes sensors as another program does,
// through the exported functions, against the simulator: which batch a wait
// after a start waits for, what a close or a finalize does to the batch under
// way, and what a close from inside a batch handler leaves behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sensor_interface/data_channel/batch_buffers.h"
#include "sensor_interface/registry/batch_handlers_api.h"
#include "sensor_interface/registry/hvq5_api.h"
#include "sensor_interface/registry/tandrel_zp_manager.h"
#include "tests/acceptance/batch_taker.h"
#include "tests/acceptance/scene_sensor.h"
#include "tests/acceptance/thread_count.h"
#include "tests/acceptance/watchdog.h"
#include "tests/support/run_log_lines.h"
#include "tools/sensor_sim/data_messages.h"

namespace acceptance {
namespace {

constexpr int kArea = 203;
constexpr int kId = 0;
constexpr int kWidth = 400;
constexpr uint32_t kStartModeRegister = 336;
constexpr uint32_t kBatchModeRegister = 149;

class WaitsAndCloses : public InterfaceTest {
protected:
    void startSensor(int batchLength, int area = kArea) {
        batchLength_ = batchLength;
        sensors_ = std::make_unique<SceneSensors>(testAddress(area), "ZP5160", batchLength);
        ASSERT_TRUE(sensors_->start());
        // Batch mode, which the software start asks for.
        sensors_->head(0).setReg(kBatchModeRegister, 1);
    }
    void open() {
        ASSERT_EQ(HVQ5_2_EthernetOpen(kId, netAddress(sensors_->address(0)).ip), HVQ5_RC_OK);
        ASSERT_TRUE(sensors_->dataChannel(0).waitForConnection(1, 10000));
    }
    // The batch as a caller takes it after its wait.
    TakenBatch take() { return acceptance::takeWholeBatch(kId, kWidth, batchLength_); }
    void expectWholeScene(const TakenBatch& batch, int batchNumber) {
        EXPECT_EQ(batch.batchNumber, batchNumber);
        ASSERT_EQ(static_cast<int>(batch.frameNumbers.size()), batchLength_) << "batch " << batch.batchNumber;
        const std::vector<int32_t> expected = sceneRow();
        for (int f = 0; f < batchLength_; ++f) {
            const std::vector<int32_t> row(batch.profiles.begin() + f * kWidth, batch.profiles.begin() + (f + 1) * kWidth);
            ASSERT_EQ(row, expected) << "frame " << f;
        }
    }
    // A whole batch streamed and waited for: the head's `number`-th batch
    // since it started, as the head numbers it.
    void receiveBatch(int number) {
        sensors_->streamer(0).setPlan(scenePlan(batchLength_));
        ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
        ASSERT_EQ(withinWatchdog<int>("a batch", [] { return HVQ5_2_ReceiveData(kId); }), HVQ5_RC_OK);
        expectWholeScene(take(), number);
    }

    std::unique_ptr<SceneSensors> sensors_;
    int batchLength_ = 0;
};

// The sensor sends a batch's info message a moment before its start: a wait
// that begins in between waits for the batch, not for the info.
TEST_F(WaitsAndCloses, AWaitBetweenTheInfoAndTheStartWaitsForTheBatch) {
    constexpr int kFrames = 30;
    startSensor(kFrames);
    open();
    const std::shared_ptr<tandrel_zp_clients> device = sdkManager().find(kId);
    ASSERT_TRUE(device);
    int number = 0;  // the head's count: one batch per start
    for (int startDelayMs : {50, 300}) {
        SCOPED_TRACE("start " + std::to_string(startDelayMs) + " ms after the info");
        ++number;
        sensor_sim::BatchPlan plan = scenePlan(kFrames);
        plan.startDelayMs = startDelayMs;
        sensors_->streamer(0).setPlan(plan);
        ASSERT_EQ(HVQ5_StartMeasure(kId), HVQ5_RC_OK);
        // The caller's wait begins once the info is in, before the start.
        ASSERT_TRUE(eventually([&] { return device->receiver.announcedFrames() == kFrames; }, 10000));
        EXPECT_EQ(withinWatchdog<int>("the wait", [] { return HVQ5_2_ReceiveData(kId); }), HVQ5_RC_OK);
        expectWholeScene(take(), number);
        ASSERT_TRUE(sensors_->streamer(0).waitIdle(10000));
    }
}

// A start that failed asked the sensor for nothing that came: a wait after it
// does not report the batch before the start, but waits for the next batch
// that begins.
TEST_F(WaitsAndCloses, AWaitAfterAFailedStartWaitsForTheNextBatch) {
    constexpr int kFrames = 30;
    startSensor(kFrames);
    open();
    receiveBatch(1);

    sensors_->head(0).injectRegisterFault(kStartModeRegister,
                                          sensor_sim::Fault{sensor_sim::FaultKind::WrongAddressEcho, 0, 3, 6, 1});
    ASSERT_EQ(HVQ5_StartMeasure(kId), HVQ5_RC_COMMAND_FAILED);
    std::promise<int> waited;
    std::future<int> result = waited.get_future();
    std::thread waiter([&waited] { waited.set_value(HVQ5_2_ReceiveData(kId)); });
    const bool stillWaiting = result.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout;
    EXPECT_TRUE(stillWaiting) << "the wait reported the batch before the start";

    sensors_->streamer(0).setPlan(scenePlan(kFrames));
    EXPECT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "hang: the wait outlived the next batch\n");
        std::_Exit(2);
    }
    waiter.join();
    EXPECT_EQ(result.get(), HVQ5_RC_OK);
    // The head's second batch: the failed start began none.
    expectWholeScene(take(), 2);
}

// The answer of a wait for the batch end, when it comes within limitMs; none
// (the wait then ended by closing the id) when it does not.
std::optional<int> receiveDataWithin(int limitMs) {
    std::future<int> waited = std::async(std::launch::async, [] { return HVQ5_2_ReceiveData(kId); });
    if (waited.wait_for(std::chrono::milliseconds(limitMs)) == std::future_status::ready) return waited.get();
    HVQ5_CommunicationClose(kId);
    waited.get();
    return std::nullopt;
}

// Batches the counting handler saw.
std::atomic<int> handledBatches{0};
void countingHandler(const HVQ5_2_STR_CALLBACK_INFO*, _HVQ5_2_Data*) { ++handledBatches; }

using mirevo::test::runLogLinesStarting;

// A batch that ends short (500 of its 1000 frames, then its stop) is a batch
// that ended: the wait says so, whatever the time-outs and handlers. That it
// is short is for the handler, the plain callback and the rows to tell.
TEST_F(WaitsAndCloses, AShortBatchThatEndedEndsTheWaitAsEnded) {
    constexpr int kFrames = 1000;
    startSensor(kFrames);
    open();
    for (const int continuousTimeoutMs : {0, 5000}) {
        for (const bool handler : {false, true}) {
            SCOPED_TRACE("continuous time-out " + std::to_string(continuousTimeoutMs) + " ms, " +
                         (handler ? "a handler" : "no handler"));
            // With a time-out the short batch is padded to its length (amount 0).
            ASSERT_EQ(HVQ5_2_SET_EXTEND_CALLBACK_CONTI_FRAME_TIMEOUT(kId, continuousTimeoutMs), HVQ5_RC_OK);
            ASSERT_EQ(HVQ5_2_SET_EXTEND_TIMEOUT_CALLBACK_AMOUNT(kId, 0), HVQ5_RC_OK);
            ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler(kId, handler ? &countingHandler : nullptr), HVQ5_RC_OK);
            sensor_sim::BatchPlan shortOne = scenePlan(kFrames);
            shortOne.frames = 500;
            sensors_->streamer(0).setPlan(shortOne);
            ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
            EXPECT_EQ(withinWatchdog<int>("the wait", [] { return HVQ5_2_ReceiveData(kId); }), HVQ5_RC_OK);
            ASSERT_TRUE(sensors_->streamer(0).waitIdle(10000));
        }
    }
}

// Two batches back to back, the second's start in the same segment as the
// first's stop, the first with a spoilt frame: a wait after the first's
// start that looks only once the second is under way (a waiter the system
// lets run late) answers for the first, the batch it asked for.
TEST_F(WaitsAndCloses, AWaitThatLooksLateAnswersForTheBatchItAskedFor) {
    constexpr int kFrames = 1000;
    startSensor(kFrames);
    open();
    ProfileReceiver& receiver = sdkManager().find(kId)->receiver;
    sensor_sim::BatchPlan backToBack = scenePlan(kFrames);
    backToBack.batches = 2;
    backToBack.spoiltFrame = 500;
    backToBack.holdAfterFrame = 600;  // in each batch: the second holds until the test ends
    sensors_->streamer(0).setPlan(backToBack);
    const auto secondUnderWay = [&receiver] {
        return receiver.batchStartsSeen() >= 2 && !receiver.batchFinished() && HVQ5_2_ProfilePointCount(kId) > 0;
    };
    receiver.setAfterWakeForTesting([&] { eventually(secondUnderWay, 20000); });

    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    std::future<int> waited = std::async(std::launch::async, [] { return HVQ5_2_ReceiveData(kId); });
    ASSERT_TRUE(sensors_->streamer(0).waitHeld(20000));
    sensors_->streamer(0).resumeHeld();
    ASSERT_TRUE(eventually(secondUnderWay, 20000));
    const bool answered = waited.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "the wait went on for the second batch";
    sensors_->streamer(0).resumeHeld();
    ASSERT_TRUE(sensors_->streamer(0).waitIdle(20000));
    EXPECT_EQ(waited.get(), HVQ5_RC_OK);
    receiver.setAfterWakeForTesting(nullptr);
}

// A batch whose start message was lost on the way: no batch is being
// assembled, so its frames are dropped and no handler hears of them, but not
// silently. The stop that ends them logs how many came, a caller waiting for
// the batch learns that it will not come, and the stop's summary is of no
// batch, never a repetition of the batch before.
TEST_F(WaitsAndCloses, ABatchWhoseStartWasLostEndsTheWaitAndIsLogged) {
    constexpr int kFrames = 30;
    startSensor(kFrames);
    open();
    ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler(kId, &countingHandler), HVQ5_RC_OK);
    using StartSpoil = sensor_sim::BatchPlan::StartSpoil;
    int number = 0;  // the head's count: it counts the batch whose start was lost too
    for (const StartSpoil spoil : {StartSpoil::GarbledTag, StartSpoil::GluedToInfo, StartSpoil::InsideFirstFrame}) {
        SCOPED_TRACE("start spoilt " + std::to_string(static_cast<int>(spoil)));
        receiveBatch(++number);  // a whole batch before
        const int handled = handledBatches.load();
        ++number;
        sensor_sim::BatchPlan lost = scenePlan(kFrames);
        lost.startSpoil = spoil;
        sensors_->streamer(0).setPlan(lost);
        ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
        // Its stop ends the wait at once: a wait that ran out its 20 s slice
        // with frames received would answer the same, so the bound lies well
        // below the slice.
        ASSERT_EQ(receiveDataWithin(8000), std::optional<int>(HVQ5_RC_TIMEOUT)) << "the stop did not end the wait";
        ASSERT_TRUE(sensors_->streamer(0).waitIdle(10000));
        EXPECT_EQ(handledBatches.load(), handled) << "no handler hears of a batch without its start";
        const std::vector<std::string> lostLines = runLogLinesStarting("frames without a batch start[0]: ");
        ASSERT_FALSE(lostLines.empty());
        EXPECT_EQ(lostLines.back(), "frames without a batch start[0]: " + std::to_string(kFrames));
        const std::vector<std::string> stops = runLogLinesStarting("received stop[0]: ");
        ASSERT_FALSE(stops.empty());
        EXPECT_EQ(stops.back().rfind("received stop[0]: frames 0, batchpoints 30, batchtimes 0, startencoder 0, ", 0), 0u)
            << stops.back();
    }
}

// A batch that the continuous time-out ended while the sensor held it, padded
// and delivered; then the sensor sends the rest of it and its stop. Those
// late frames had their start: they are counted apart from frames without
// one, and begin nothing for the waits. A wait asked for the next batch
// meanwhile waits for that batch, not for the old batch's stop.
TEST_F(WaitsAndCloses, LateFramesAfterATimeOutAreNoBatchForAWaitAskedForTheNext) {
    constexpr int kFrames = 40;
    constexpr int kHeldAfter = 20;
    startSensor(kFrames);
    open();
    ASSERT_EQ(HVQ5_2_SET_EXTEND_CALLBACK_CONTI_FRAME_TIMEOUT(kId, 500), HVQ5_RC_OK);
    ASSERT_EQ(HVQ5_2_SET_EXTEND_TIMEOUT_CALLBACK_AMOUNT(kId, 0), HVQ5_RC_OK);
    std::mutex mutex;
    std::vector<HVQ5_2_STR_CALLBACK_INFO> delivered;
    ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler_V2(kId,
                                                   [&](const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data*) {
                                                       std::lock_guard<std::mutex> lock(mutex);
                                                       delivered.push_back(*info);
                                                   }),
              HVQ5_RC_OK);
    const auto deliveries = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return delivered.size();
    };

    sensor_sim::BatchPlan halted = scenePlan(kFrames);
    halted.holdAfterFrame = kHeldAfter;
    // The sensor finishes the batch under way whatever start it is sent meanwhile.
    halted.restartOnRegister141 = false;
    sensors_->streamer(0).setPlan(halted);
    const size_t connections = sensors_->dataChannel(0).acceptedConnections();
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    ASSERT_TRUE(sensors_->streamer(0).waitHeld(20000));
    ASSERT_TRUE(eventually([&] { return deliveries() == 1; }, 20000)) << "the time-out delivered nothing";
    // The rest goes on the connection the time-out's reconnection opened:
    // sent before the sensor took it, it would go on the old one, which the
    // receiver no longer reads.
    ASSERT_TRUE(sensors_->dataChannel(0).waitForConnection(connections + 1, 10000)) << "no reconnection";
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(delivered[0].frames, kFrames) << "padded";
    }

    // The caller asks for the next batch and waits for it; the old batch's rest comes.
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    std::future<int> waited = std::async(std::launch::async, [] { return HVQ5_2_ReceiveData(kId); });
    sensors_->streamer(0).resumeHeld();
    ASSERT_TRUE(sensors_->streamer(0).waitIdle(20000));
    const std::string late = "frames after the time-out[0]: " + std::to_string(kFrames - kHeldAfter - 1);
    ASSERT_TRUE(eventually([&] { return runLogLinesStarting("frames after the time-out[0]: ").size() == 1; }, 10000));
    EXPECT_EQ(runLogLinesStarting("frames after the time-out[0]: "), std::vector<std::string>{late});
    EXPECT_TRUE(runLogLinesStarting("frames without a batch start").empty());
    EXPECT_EQ(deliveries(), 1u) << "the late frames are no batch";
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the old batch's stop answered the wait for the next batch";

    sensors_->streamer(0).setPlan(scenePlan(kFrames));
    sensors_->streamer(0).startStream();
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(15)), std::future_status::ready) << "the next batch did not end the wait";
    EXPECT_EQ(waited.get(), HVQ5_RC_OK);
    // The head's second batch: the start it ignored while it finished the first began none.
    expectWholeScene(take(), 2);
}

// What a handler learned of the batch that a close or a finalize ended.
struct EndedBatch {
    int calls = 0;
    HVQ5_2_STR_CALLBACK_INFO info{};
    bool profilesReadable = false;
    std::vector<int32_t> firstRow;
};

// A close and a finalize in the middle of a batch end it alike: the handler
// gets the frames that came, marked incomplete, and can read them; whether
// the receiver was waiting for the next frame or still had frames to go
// through.
TEST_F(WaitsAndCloses, ACloseAndAFinalizeDeliverTheBatchUnderWayAlike) {
    constexpr int kFrames = 200;
    // Frames queued in a burst right before the close, as a sensor's backlog
    // arrives: the receiver is busy with them when it is stopped.
    constexpr int kBurst = 100;
    const struct {
        bool finalize;
        bool busy;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.finalize ? "HVQ5_Finalize" : "HVQ5_CommunicationClose") +
                     (c.busy ? ", frames still queued" : ", waiting for frames"));
        startSensor(kFrames);
        open();
        std::mutex mutex;
        EndedBatch ended;
        ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler_V2(
                      kId,
                      [&](const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data* data) {
                          std::lock_guard<std::mutex> lock(mutex);
                          ++ended.calls;
                          ended.info = *info;
                          const int32_t* profiles = HVQ5_2_GetBatchProfilePoint(data);
                          ended.profilesReadable = profiles != nullptr;
                          if (profiles && info->frames > 0) ended.firstRow.assign(profiles, profiles + info->width);
                      }),
                  HVQ5_RC_OK);
        sensor_sim::BatchPlan slow = scenePlan(kFrames);
        slow.frameRateHz = 100;
        sensors_->streamer(0).setPlan(slow);
        ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
        ASSERT_TRUE(eventually([] { return HVQ5_2_ProfilePointCount(kId) >= 20; }, 20000));
        if (c.busy) {
            const std::shared_ptr<tandrel_zp_clients> device = sdkManager().find(kId);
            ASSERT_TRUE(device);
            // Frames of the batch under way: the fresh head's first.
            const sensor_sim::Bytes frame = sensor_sim::encodeFrame(sensor_sim::sceneFrame(slow.info, 1, 0));
            for (int i = 0; i < kBurst; ++i) device->receiver.messages().push(frame);
        }

        if (c.finalize)
            EXPECT_EQ(withinWatchdog<int>("finalize", [] { return HVQ5_Finalize(); }), HVQ5_RC_OK);
        else
            EXPECT_EQ(withinWatchdog<int>("close", [] { return HVQ5_CommunicationClose(kId); }), HVQ5_RC_OK);
        EXPECT_EQ(HVQ5_2_ProfilePointCount(kId), -1) << "the id is closed";
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_EQ(ended.calls, 1) << "the batch under way reaches the handler once";
            EXPECT_GE(ended.info.frames, 20);
            EXPECT_LT(ended.info.frames, kFrames);
            EXPECT_EQ(ended.info.incomplete, -1);
            EXPECT_TRUE(ended.profilesReadable) << "the handler reads the batch while the id is still open";
            EXPECT_EQ(ended.firstRow, sceneRow());
        }
        sensors_.reset();
    }
}

// A batch handler that closes its own sensor (or finalizes the interface):
// once it returns, the sensor's threads are gone and so is its batch memory,
// without any further call into the interface.
TEST_F(WaitsAndCloses, AHandlerThatClosesItsSensorLeavesNoThreadsNorBatchMemory) {
    constexpr int kFrames = 2000;
    for (const bool finalize : {false, true}) {
        SCOPED_TRACE(finalize ? "HVQ5_Finalize" : "HVQ5_CommunicationClose");
        const int threadsBefore = threadCountBaseline();
        startSensor(kFrames);
        open();
        const std::shared_ptr<tandrel_zp_clients> device = sdkManager().find(kId);
        ASSERT_TRUE(device);
        std::promise<int> closed;
        std::future<int> closeStatus = closed.get_future();
        std::atomic<int> calls{0};
        ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler_V2(kId,
                                                       [&](const HVQ5_2_STR_CALLBACK_INFO*, _HVQ5_2_Data*) {
                                                           if (calls++ != 0) return;
                                                           closed.set_value(finalize ? HVQ5_Finalize()
                                                                                     : HVQ5_CommunicationClose(kId));
                                                       }),
                  HVQ5_RC_OK);
        sensors_->streamer(0).setPlan(scenePlan(kFrames));
        ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
        ASSERT_EQ(closeStatus.wait_for(std::chrono::seconds(30)), std::future_status::ready)
            << "no batch reached the handler";
        EXPECT_EQ(closeStatus.get(), HVQ5_RC_OK);
        EXPECT_EQ(HVQ5_2_ProfilePointCount(kId), -1) << "the id is closed";

        data_channel::BatchBuffers& buffers = device->receiver.batchBuffers();
        EXPECT_TRUE(eventually([&] { return buffers.storageBytes() == 0; }, 10000))
            << "batch memory kept: " << buffers.storageBytes() << " bytes";
        sensors_.reset();
        EXPECT_LE(waitForThreadCount(threadsBefore, 10000), threadsBefore)
            << "threads left behind: " << processThreadNames();
        EXPECT_EQ(calls.load(), 1);
        HVQ5_Finalize();  // the next round counts from no device at all
    }
}

// An open that fails lets go of the id only while it holds the device that
// open made: a finalize meanwhile, and an open of the same id on another
// sensor, leave that other sensor open.
TEST_F(WaitsAndCloses, AFailingOpenClosesOnlyTheDeviceItOpened) {
    constexpr int kFrames = 20;
    SceneSensors failing(testAddress(kArea + 1), "ZP5160", kFrames);
    ASSERT_TRUE(failing.start());
    // A write of the open sequence that the sensor never answers: the open
    // fails seconds later.
    failing.head(0).injectRegisterFault(402, sensor_sim::Fault{sensor_sim::FaultKind::Silence, 0, 3, 6, 1});
    startSensor(kFrames);

    std::promise<int> opened;
    std::future<int> openStatus = opened.get_future();
    std::thread opener([&] { opened.set_value(HVQ5_2_EthernetOpen(kId, netAddress(failing.address(0)).ip)); });
    ASSERT_TRUE(eventually([] { return HVQ5_2_ProfilePointCount(kId) != -1; }, 10000)) << "the open began";
    EXPECT_EQ(HVQ5_Finalize(), HVQ5_RC_OK);
    ASSERT_EQ(HVQ5_2_EthernetOpen(kId, netAddress(sensors_->address(0)).ip), HVQ5_RC_OK);
    ASSERT_TRUE(sensors_->dataChannel(0).waitForConnection(1, 10000));
    if (openStatus.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr, "hang: the failing open did not return\n");
        std::_Exit(2);
    }
    opener.join();
    EXPECT_NE(openStatus.get(), HVQ5_RC_OK);

    EXPECT_NE(HVQ5_2_ProfilePointCount(kId), -1) << "the sensor opened meanwhile is still open";
    receiveBatch(1);
}

// A close while another thread's live profile waits for its stream: the wait
// ends with the close, the closed id never connects to the sensor again, and
// the socket the close frees is never read by that wait once a new open has
// it (the id opened again at once answers as it should).
TEST_F(WaitsAndCloses, ACloseEndsALiveProfileWaitingForItsStreamBeforeTheIdOpensAgain) {
    constexpr uint32_t kDebugStreamRegister = 319;
    startSensor(20);
    sensor_sim::SimSensor& head = sensors_->head(0);
    head.setReg(kBatchModeRegister, 0);  // the live profile is refused in batch mode
    open();
    uint32_t pitchBefore = 0;
    ASSERT_EQ(HVQ5_GetXpitch(kId, &pitchBefore), HVQ5_RC_OK);
    const int pointsBefore = HVQ5_2_ProfilePointCount(kId);
    const size_t connectionsBefore = head.acceptedConnections();

    // The stream comes in four writes 600 ms apart: the wait outlasts the close.
    head.injectCommandFault(161, kDebugStreamRegister,
                            sensor_sim::Fault{sensor_sim::FaultKind::SplitReply, 600, 4, 6, 1});
    const auto streamsAsked = [&head] {
        size_t asked = 0;
        for (const auto& packet : head.packetLog())
            if (packet.opcode == 161 && (packet.address & 0xFFFF) == kDebugStreamRegister) ++asked;
        return asked;
    };
    const size_t askedBefore = streamsAsked();
    std::vector<int32_t> profile(4096);
    uint32_t encoder = 0;
    std::future<int> live = std::async(std::launch::async, [&] { return HVQ5_2_GetSingleProfile(kId, profile.data(), &encoder); });
    ASSERT_TRUE(eventually([&] { return streamsAsked() > askedBefore; }, 10000)) << "the stream was asked for";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    EXPECT_EQ(HVQ5_CommunicationClose(kId), HVQ5_RC_OK);
    // What the close leaves must not be read by the wait: the open takes the
    // lowest free descriptor, the one the close gave back.
    ASSERT_EQ(HVQ5_2_EthernetOpen(kId, netAddress(sensors_->address(0)).ip), HVQ5_RC_OK);
    if (live.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr, "hang: the live profile did not return after its close\n");
        std::_Exit(2);
    }
    EXPECT_NE(live.get(), HVQ5_RC_OK) << "its sensor was closed under it";
    uint32_t pitchAfter = 0;
    EXPECT_EQ(HVQ5_GetXpitch(kId, &pitchAfter), HVQ5_RC_OK);
    EXPECT_EQ(pitchAfter, pitchBefore);
    EXPECT_EQ(HVQ5_2_ProfilePointCount(kId), pointsBefore);
    // Wait past the closed wait's time-out and reconnect pauses: nothing
    // connects for the closed id.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_EQ(head.acceptedConnections(), connectionsBefore + 1) << "only the new open connected";
    uint32_t pitchLater = 0;
    EXPECT_EQ(HVQ5_GetXpitch(kId, &pitchLater), HVQ5_RC_OK);
    EXPECT_EQ(pitchLater, pitchBefore);
}

}  // namespace
}  // namespace acceptance
