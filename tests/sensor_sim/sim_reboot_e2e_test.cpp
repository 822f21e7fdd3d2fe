// Reboots of the simulated sensor seen through the interface's own command
// channel: the controller goes away for its downtime and comes back, the
// laser head reboots behind it, and a held register is let go by a reboot.
#include "tools/sensor_sim/sim_reboot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "tests/support/simulated_sensor.h"
#include "tools/sensor_sim/data_channel.h"

namespace {

constexpr int kDowntimeMs = 300;

class SimRebootTest : public mirevo::test::ConnectedSensorTest {
protected:
    SimRebootTest() : ConnectedSensorTest(161) {}

    void installServices(sensor_sim::SimSensor& sensor) override {
        sensor.setReg(134, 0x1a);
        reboot = sensor_sim::installReboot(sensor);
        reboot->setDowntimeMs(kDowntimeMs);
    }

    bool connectAgain(SensorController& other) {
        return other.connect(0, sim->options().address, sim->options().commandPort);
    }

    uint32_t read134(SensorController& on) {
        uint32_t value = 0;
        EXPECT_EQ(on.readRegister(134, value, SensorController::kRegisterReadWaitMs), 0);
        return value;
    }

    std::shared_ptr<sensor_sim::SimReboot> reboot;
};

TEST_F(SimRebootTest, ControllerRebootEchoesDropsRefusesThenListensAgain) {
    ASSERT_EQ(controller.writeRegister(227, 1), 0);
    EXPECT_EQ(reboot->controllerReboots(), 1);

    ASSERT_TRUE(reboot->waitUntilDown(2000));
    SensorController during;
    EXPECT_FALSE(connectAgain(during)) << "a rebooting controller accepts nothing";
    ASSERT_TRUE(reboot->waitForControllerReboots(1, 5000));
    uint32_t value = 0;
    EXPECT_NE(controller.readRegister(134, value, SensorController::kRegisterReadWaitMs), 0)
        << "the old connection was dropped";

    SensorController after;
    ASSERT_TRUE(connectAgain(after));
    EXPECT_EQ(read134(after), 0x1au);
    EXPECT_EQ(reboot->headReboots(), 0);
}

TEST_F(SimRebootTest, HeadRebootKeepsTheControllersConnection) {
    ASSERT_EQ(controller.writeRegister(239, 1), 0);
    EXPECT_EQ(reboot->headReboots(), 1);
    EXPECT_EQ(reboot->controllerReboots(), 0);
    EXPECT_EQ(read134(controller), 0x1au);
}

struct HoldCase {
    int reboots;            // the hold's reboot count
    int rebootsDone;        // controller reboots then made
    uint32_t expected;      // register 134 afterwards
};

class SimRebootHoldTest : public SimRebootTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(SimRebootHoldTest, HeldRegisterIsLetGoByTheNthReboot) {
    const HoldCase& c = GetParam();
    reboot->holdRegisterUntilReboot(134, 0xFFFF, c.reboots);
    EXPECT_EQ(read134(controller), 0xFFFFu);
    for (int i = 1; i <= c.rebootsDone; ++i) {
        SensorController link;
        ASSERT_TRUE(connectAgain(link));
        ASSERT_EQ(link.writeRegister(227, 1), 0);
        ASSERT_TRUE(reboot->waitForControllerReboots(i, 5000));
    }
    SensorController link;
    ASSERT_TRUE(connectAgain(link));
    EXPECT_EQ(read134(link), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Holds, SimRebootHoldTest,
                         ::testing::Values(HoldCase{1, 1, 0x1a}, HoldCase{2, 1, 0xFFFF}, HoldCase{2, 2, 0x1a},
                                           HoldCase{sensor_sim::SimReboot::kForever, 2, 0xFFFF}));

TEST_F(SimRebootTest, StoppingTheSensorEndsARebootWithoutComingBack) {
    ASSERT_EQ(controller.writeRegister(227, 1), 0);
    sim->stop();
    EXPECT_TRUE(reboot->waitForControllerReboots(1, 1000));
    EXPECT_FALSE(sim->running());
}

// A service added before the reboot (the data channel) is stopped and started
// by the reboot's own thread too: a stop from outside while the reboot stops
// or starts the sensor must not meet it there, and leaves nothing running.
class SimRebootBesideDataChannelTest : public SimRebootTest {
protected:
    static constexpr int kShortDowntimeMs = 5;

    void installServices(sensor_sim::SimSensor& sensor) override {
        sensor.addService(std::make_shared<sensor_sim::DataChannelService>());
        SimRebootTest::installServices(sensor);
        reboot->setDowntimeMs(kShortDowntimeMs);
    }
};

TEST_F(SimRebootBesideDataChannelTest, StoppingWhileARebootStopsOrStartsTheSensorLeavesItStopped) {
    for (int round = 0; round < 80; ++round) {
        SensorController link;
        ASSERT_TRUE(connectAgain(link)) << "round " << round;
        ASSERT_EQ(link.writeRegister(227, 1), 0) << "round " << round;
        if (round % 4 == 3) {
            // While the reboot stops the services (it takes tens of ms).
            std::this_thread::sleep_for(std::chrono::milliseconds(round % 20));
        } else {
            // Around the end of the downtime, where the reboot starts them again.
            ASSERT_TRUE(reboot->waitUntilDown(5000)) << "round " << round;
            std::this_thread::sleep_for(std::chrono::microseconds(kShortDowntimeMs * 1000 - 1500 + 100 * (round % 40)));
        }
        sim->stop();
        EXPECT_FALSE(sim->running()) << "round " << round << ": the reboot started the stopped sensor again";
        SensorController data;
        EXPECT_FALSE(data.connect(0, sim->options().address, sim->options().dataPort))
            << "round " << round << ": the data channel listens after the sensor stopped";
        EXPECT_TRUE(reboot->waitForControllerReboots(round + 1, 2000)) << "round " << round;
        if (HasFailure()) return;
        ASSERT_TRUE(sim->start()) << "round " << round;
    }
}

}  // namespace
