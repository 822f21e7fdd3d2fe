// A data link that dies with its connection open, through the exported
// functions: noticed whether or not a batch was under way or started by the
// interface, and a live link is left alone however long a batch pauses.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sensor_interface/log/log_manager.h"
#include "sensor_interface/registry/hvq5_api.h"
#include "tests/acceptance/batch_taker.h"
#include "tests/acceptance/scene_sensor.h"
#include "tests/acceptance/watchdog.h"

namespace acceptance {
namespace {

constexpr int kArea = 209;
constexpr int kId = 0;
constexpr int kWidth = 400;
constexpr int kFrames = 30;
constexpr uint32_t kTriggerCounter = 294;
// Short, so that a link that stops beating is noticed at the floor of the
// interface's rule: the limit of data owed, 10 s.
constexpr int kFastHeartbeatMs = 50;

bool silenceLogged() {
    bool logged = false;
    LogManager::instance().recentRecords().forEach([&](const LogRecord& record) {
        logged |= record.message.rfind("receive silence[0]: no data for ", 0) == 0;
    });
    return logged;
}

size_t triggerCounterReads(sensor_sim::SimSensor& head) {
    size_t reads = 0;
    for (const auto& packet : head.packetLog())
        if (packet.opcode == 161 && packet.address == kTriggerCounter) ++reads;
    return reads;
}

class DeadDataLink : public InterfaceTest {
protected:
    void startSensor(int heartbeatMs) {
        sensors_ = std::make_unique<SceneSensors>(testAddress(kArea), "ZP5160", kFrames);
        ASSERT_TRUE(sensors_->start());
        channel().setHeartbeatInterval(heartbeatMs);
        ASSERT_EQ(HVQ5_2_EthernetOpen(kId, netAddress(sensors_->address(0)).ip), HVQ5_RC_OK);
        ASSERT_TRUE(channel().waitForConnection(1, 10000));
    }
    sensor_sim::SimSensor& head() { return sensors_->head(0); }
    sensor_sim::DataChannelService& channel() { return sensors_->dataChannel(0); }

    // The sensor takes a trigger on its input: its trigger counter moves and
    // it streams a batch.
    void sensorTrigger() {
        sensors_->streamer(0).setPlan(scenePlan(kFrames));
        head().setReg(kTriggerCounter, head().reg(kTriggerCounter) + 1);
        sensors_->streamer(0).startStream();
    }
    // HVQ5_StartIOMeasure, with the sensor's trigger coming while it waits.
    int ioStartTriggered() {
        head().clearPacketLog();
        std::future<int> started = std::async(std::launch::async, [] { return HVQ5_StartIOMeasure(kId, 20000); });
        // Two reads of the counter: the wait has seen it stand.
        if (!eventually([&] { return triggerCounterReads(head()) >= 2; }, 20000)) ADD_FAILURE() << "no trigger wait";
        sensorTrigger();
        return started.get();
    }
    // The batch the caller gets: whole, the scene in every row, numbered by
    // the head's count of the batches it ran.
    void expectWholeBatch(int batchNumber) {
        ASSERT_EQ(withinWatchdog<int>("waiting for the batch", [] { return HVQ5_2_ReceiveData(kId); }), HVQ5_RC_OK);
        TakenBatch batch;
        batch.profiles.resize(static_cast<size_t>(kFrames) * kWidth);
        batch.intensity.resize(batch.profiles.size());
        batch.encoders.resize(kFrames);
        batch.frameNumbers.resize(kFrames);
        ASSERT_EQ(HVQ5_2_TakeBatchData(kId, nullptr, 0, batch.batchNumber, batch.profiles.data(),
                                       batch.intensity.data(), batch.encoders.data(), batch.frameNumbers.data(),
                                       nullptr, nullptr, kFrames),
                  kFrames);
        EXPECT_EQ(batch.batchNumber, batchNumber);
        const std::vector<int32_t> expected = sceneRow();
        for (int f = 0; f < kFrames; ++f) {
            EXPECT_EQ(batch.frameNumbers[f], static_cast<uint32_t>(f));
            const std::vector<int32_t> row(batch.profiles.begin() + f * kWidth,
                                           batch.profiles.begin() + (f + 1) * kWidth);
            ASSERT_EQ(row, expected) << "frame " << f;
        }
    }

    std::unique_ptr<SceneSensors> sensors_;
};

// How the batch after the link died is started: the interface never writes
// the start register.
enum class Start { IoStart, SensorTriggerAfterArming };

class DeadDataLinkWhileIdle : public DeadDataLink, public ::testing::WithParamInterface<Start> {};

// The link dies between batches, with nothing owed: its heartbeats stop, so
// the interface renews it, and the next batch arrives whole.
TEST_P(DeadDataLinkWhileIdle, TheNextBatchArrives) {
    startSensor(kFastHeartbeatMs);
    ASSERT_TRUE(channel().waitForHeartbeats(6, 10000));
    channel().stallConnection();

    ASSERT_TRUE(channel().waitForConnection(2, 20000)) << "the dead link was never renewed";
    EXPECT_TRUE(silenceLogged());
    if (GetParam() == Start::IoStart) {
        EXPECT_EQ(ioStartTriggered(), HVQ5_RC_OK);
    } else {
        // The program's own arming in batch mode: the trigger does not come
        // within its 20 ms, the sensor's input starts the batch later.
        EXPECT_EQ(hvq5_pri_startiomeasure(kId, 20, 1), HVQ5_RC_TIMEOUT);
        sensorTrigger();
    }
    expectWholeBatch(1);
}

INSTANTIATE_TEST_SUITE_P(Starts, DeadDataLinkWhileIdle,
                         ::testing::Values(Start::IoStart, Start::SensorTriggerAfterArming),
                         [](const auto& info) {
                             return info.param == Start::IoStart ? std::string("IoStart")
                                                                 : std::string("SensorTriggerAfterArming");
                         });

// A live sensor whose beats pause or thin out is left alone: a renewal
// would lose what is in flight, and a sensor need not beat at a steady pace,
// nor while it measures or waits for its trigger.
enum class Pause { BetweenBatches, InAHaltedBatch, ThinnedOut };

class LiveSensorWhoseBeatsPause : public DeadDataLink, public ::testing::WithParamInterface<Pause> {};

TEST_P(LiveSensorWhoseBeatsPause, IsNotRenewed) {
    // Beats learnt at a fast pace, whose four periods are far below a pause of 6 s.
    startSensor(200);
    ASSERT_TRUE(channel().waitForHeartbeats(6, 10000));
    ASSERT_EQ(HVQ5_2_SET_EXTEND_CALLBACK_START_FRAME_TIMEOUT(kId, 0), HVQ5_RC_OK);
    ASSERT_EQ(HVQ5_2_SET_EXTEND_CALLBACK_CONTI_FRAME_TIMEOUT(kId, 0), HVQ5_RC_OK);
    switch (GetParam()) {
        case Pause::BetweenBatches:
            channel().setHeartbeatInterval(0);
            std::this_thread::sleep_for(std::chrono::seconds(6));
            channel().setHeartbeatInterval(200);
            break;
        case Pause::InAHaltedBatch: {
            // The conveyor stands for 6 s in the middle of a batch, and the sensor sends nothing.
            sensor_sim::BatchPlan halted = scenePlan(kFrames);
            halted.gapAfterFrame = 9;
            halted.gapMs = 6000;
            sensors_->streamer(0).setPlan(halted);
            channel().setHeartbeatInterval(0);
            ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
            expectWholeBatch(1);
            channel().setHeartbeatInterval(200);
            // The next batch is asked for as this one was.
            sensors_->streamer(0).setPlan(scenePlan(kFrames));
            ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
            expectWholeBatch(2);
            EXPECT_EQ(channel().acceptedConnections(), 1u) << "the live link was renewed";
            EXPECT_FALSE(silenceLogged());
            return;
        }
        case Pause::ThinnedOut: {
            channel().setHeartbeatInterval(1000);
            const uint64_t sent = channel().heartbeatsSent();
            ASSERT_TRUE(channel().waitForHeartbeats(sent + 3, 10000));
            channel().setHeartbeatInterval(5000);
            std::this_thread::sleep_for(std::chrono::seconds(11));
            break;
        }
    }
    sensorTrigger();
    expectWholeBatch(1);
    EXPECT_EQ(channel().acceptedConnections(), 1u) << "the live link was renewed";
    EXPECT_FALSE(silenceLogged());
}

INSTANTIATE_TEST_SUITE_P(Pauses, LiveSensorWhoseBeatsPause,
                         ::testing::Values(Pause::BetweenBatches, Pause::InAHaltedBatch, Pause::ThinnedOut),
                         [](const auto& info) {
                             return info.param == Pause::BetweenBatches   ? std::string("BetweenBatches")
                                    : info.param == Pause::InAHaltedBatch ? std::string("InAHaltedBatch")
                                                                          : std::string("ThinnedOut");
                         });

// A sensor that sends no heartbeats: a trigger the I/O start saw it take owes
// a batch, as a start write does. The batch went into the dead link and is
// lost, but the link is renewed for the silence, and the next batch arrives.
TEST_F(DeadDataLink, WithoutHeartbeatsATriggerSeenOwesItsBatch) {
    startSensor(0);
    channel().stallConnection();
    EXPECT_EQ(ioStartTriggered(), HVQ5_RC_OK);
    ASSERT_TRUE(sensors_->streamer(0).waitIdle(10000));

    ASSERT_TRUE(channel().waitForConnection(2, 30000)) << "the silent link was never renewed";
    EXPECT_TRUE(silenceLogged());
    EXPECT_EQ(ioStartTriggered(), HVQ5_RC_OK);
    // The head counted the batch it sent into the dead link.
    expectWholeBatch(2);
}

// A conveyor halt: the batch pauses for longer than a silence the interface
// would take for a dead link without heartbeats (frame time-outs off, so the
// batch waits). The sensor's heartbeats (every second by default) keep
// coming, so the link is left alone and the batch arrives whole.
TEST_F(DeadDataLink, ABatchThatPausesWhileTheHeartbeatsComeIsLeftAlone) {
    sensors_ = std::make_unique<SceneSensors>(testAddress(kArea), "ZP5160", kFrames);
    ASSERT_TRUE(sensors_->start());
    ASSERT_EQ(HVQ5_2_EthernetOpen(kId, netAddress(sensors_->address(0)).ip), HVQ5_RC_OK);
    ASSERT_TRUE(channel().waitForConnection(1, 10000));
    ASSERT_EQ(HVQ5_2_SET_EXTEND_CALLBACK_START_FRAME_TIMEOUT(kId, 0), HVQ5_RC_OK);
    ASSERT_EQ(HVQ5_2_SET_EXTEND_CALLBACK_CONTI_FRAME_TIMEOUT(kId, 0), HVQ5_RC_OK);
    sensor_sim::BatchPlan paused = scenePlan(kFrames);
    paused.gapAfterFrame = 9;
    paused.gapMs = 11000;
    sensors_->streamer(0).setPlan(paused);

    ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
    expectWholeBatch(1);
    EXPECT_EQ(channel().acceptedConnections(), 1u) << "the live link was renewed";
    EXPECT_FALSE(silenceLogged());
}

}  // namespace
}  // namespace acceptance
