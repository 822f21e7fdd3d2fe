// The client in batch mode, armed once and fed by the sensor's trigger input,
// when the data link dies between batches with its connection open.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/qt/client_fixture.h"

using mirevo::test::ClientFixture;
using mirevo::test::ClientSensorOptions;

namespace {

constexpr int kFrames = 500;
constexpr uint32_t kTriggerCounter = 294;

class ClientDeadLinkTest : public ClientFixture {
protected:
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options;
        options.knobs.batchMode = 1;
        options.batchLength = kFrames;
        options.streamedColumns = 500;
        options.firstStreamedColumn = 500;
        return options;
    }
    // The sensor takes a trigger on its input: its trigger counter moves and
    // it streams a batch (numbered by its own count).
    void sensorTrigger() {
        sensor().streamer().setPlan(sensor().batchPlan(kFrames));
        sensor().setReg(kTriggerCounter, sensor().reg(kTriggerCounter) + 1);
        sensor().streamer().startStream();
    }
    bool batchCopied(uint32_t batchNumber) {
        return waitUntil([&] {
            return client().batchComplete && client().batchNumber.load() == static_cast<int>(batchNumber) &&
                   client().batchProfileCount.load() == kFrames;
        });
    }
};

// The program arms itself once (startBatchAcquisition(false)) and never
// writes the start register: the batches come from the sensor's input. The
// link stops beating and carries nothing from then on; the interface renews
// it, and the next batch reaches the client whole.
TEST_F(ClientDeadLinkTest, TheBatchAfterADeadLinkArrives) {
    sensor_sim::DataChannelService& channel = sensor().dataChannel();
    channel.setHeartbeatInterval(50);
    client().startBatchAcquisition(false);
    sensorTrigger();
    ASSERT_TRUE(batchCopied(1));

    ASSERT_TRUE(channel.waitForHeartbeats(channel.heartbeatsSent() + 6, 10000));
    channel.stallConnection();
    ASSERT_TRUE(sensor().waitForDataConnection(2, 20000)) << "the dead link was never renewed";

    sensorTrigger();
    EXPECT_TRUE(batchCopied(2)) << "the batch after the dead link did not arrive";
    EXPECT_EQ(sensor().writesTo(141), std::vector<uint32_t>{}) << "the client started a batch itself";
}

}  // namespace
