// The data channel as a service of the whole simulated sensor.
#include <gtest/gtest.h>

#include <memory>

#include "sensor_interface/data_channel/linelaser_client.h"
#include "tools/sensor_sim/data_channel.h"
#include "tools/sensor_sim/sim_sensor.h"

TEST(SimSensorDataChannel, ServesPortNineWhileTheSensorRuns) {
    sensor_sim::SimOptions options;
    options.address = "127.62.1.1";
    sensor_sim::SimSensor sensor(options);
    auto dataChannel = std::make_shared<sensor_sim::DataChannelService>();
    dataChannel->setHeartbeatInterval(0);  // only what the test sends arrives
    sensor.addService(dataChannel);
    ASSERT_TRUE(sensor.start());

    data_channel::linelaser_client client;
    ASSERT_EQ(client.connect("127.62.1.1", 9), 0);
    ASSERT_TRUE(dataChannel->waitForConnection(1, 5000));
    ASSERT_TRUE(dataChannel->send(sensor_sim::encodeBatchStart()));
    char buffer[64];
    // The encoded batch start arrives whole, 15 bytes, in one receive.
    EXPECT_EQ(client.receive(buffer, sizeof buffer), 15);

    sensor.stop();
    // Stopping the sensor stops its services too: the open link reads 0 as closed, and port 9 no
    // longer accepts a connection.
    EXPECT_EQ(client.receive(buffer, sizeof buffer), 0);
    EXPECT_NE(client.connect("127.62.1.1", 9), 0);
}
