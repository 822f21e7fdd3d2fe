// The one-time handler on sensors opened by the open exports: a two-head
// sensor gets the merge unless it is the program's own connection.
#include <gtest/gtest.h>

#include "sensor_interface/registry/batch_handlers_api.h"
#include "tests/handlers/handlers_fixture.h"
#include "tests/open/open_fixture.h"

namespace handlers_test {
namespace {

// Both tests build their simulated sensor from this test address area.
constexpr int kArea = 118;

// Does nothing; the tests only check what installing a handler sets off.
void ignoreBatch(const HVQ5_2_STR_CALLBACK_INFO*, _HVQ5_2_Data*) {}

// The tests treat this model as having two heads and wait on data channels 0 and 1.
sensor_sim::ModelPreset twoHeads() {
    sensor_sim::ModelPreset preset;
    preset.model = "ZP5160D";
    return preset;
}

class OpenedHeads : public open_test::OpenFixture {};

// After the plain-address open each channel has one connection. Installing the handler starts the
// merge thread, and each channel then sees a second connection. Finalize must stop the thread
// within the watchdog.
TEST_F(OpenedHeads, TwoHeadSensorOpenedWithoutTagInstallsTheMergeAndRestartsBothDataChannels) {
    sensor_sim::SimModelSensors sensor(open_test::testAddress(kArea), twoHeads());
    ASSERT_TRUE(sensor.start());
    ASSERT_EQ(HVQ5_2_EthernetOpen(0, open_test::netAddress(sensor.address(0)).ip), HVQ5_RC_OK);
    for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensor.dataChannel(head)->waitForConnection(1, 5000));

    EXPECT_EQ(HVQ5_2_SetBatchOneTimeDataHandler(0, ignoreBatch), HVQ5_RC_OK);
    EXPECT_TRUE(sdkManager().merge().hasThread());
    for (int head = 0; head < 2; ++head)
        EXPECT_TRUE(sensor.dataChannel(head)->waitForConnection(2, 5000)) << "restarted " << head;

    withinWatchdog("finalize with the merge waiting", [] { HVQ5_Finalize(); });
    EXPECT_FALSE(sdkManager().merge().hasThread());
}

// The open uses the address tagged "QW". The handler is only stored: no merge thread starts, and
// channel 0 keeps its single connection.
TEST_F(OpenedHeads, TwoHeadSensorOfTheProgramsOwnConnectionStoresTheHandler) {
    sensor_sim::SimModelSensors sensor(open_test::testAddress(kArea), twoHeads());
    ASSERT_TRUE(sensor.start());
    const HVQ5_NET_ADDRESS own = open_test::netAddress(sensor.address(0), "QW");
    ASSERT_EQ(HVQ5_EthernetOpen(0, &own), HVQ5_RC_OK);
    ASSERT_TRUE(sensor.dataChannel(0)->waitForConnection(1, 5000));

    EXPECT_EQ(HVQ5_2_SetBatchOneTimeDataHandler(0, ignoreBatch), HVQ5_RC_OK);
    EXPECT_FALSE(sdkManager().merge().hasThread());
    EXPECT_EQ(sensor.dataChannel(0)->acceptedConnections(), 1u) << "the data channel was left alone";
}

}  // namespace
}  // namespace handlers_test
