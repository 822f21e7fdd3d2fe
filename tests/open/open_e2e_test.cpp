// Opening and closing sensors against the simulator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "sensor_interface/processing/model_geometry.h"
#include "sensor_interface/registry/open_close.h"
#include "tests/open/open_fixture.h"

namespace open_test {
namespace {

using sensor_sim::ModelPreset;
using sensor_sim::OpenKnobs;
using sensor_sim::SimModelSensors;

// Only the model text is set; every other preset field keeps the default that ModelPreset gives
// it.
ModelPreset modelPreset(const std::string& model) {
    ModelPreset preset;
    preset.model = model;
    return preset;
}

// True when `wanted` appears in `log` in this order (other packets between).
bool inOrder(const std::vector<sensor_sim::LoggedPacket>& log,
             const std::vector<std::pair<uint8_t, uint32_t>>& wanted) {
    // `next` indexes the first wanted pair not yet matched. With wanted {(161,134),(161,135)}, the
    // log 161/134, 160/272, 161/135 brings next to 2 and returns true. The same packets in reverse
    // order stop at 1.
    size_t next = 0;
    for (const auto& packet : log) {
        // The scan stops once every pair has been matched, and an empty wanted list is true at
        // once.
        if (next == wanted.size()) break;
        // Only the low 16 bits of the address are compared, so addresses that differ only above
        // bit 15 count as the same register.
        if (packet.opcode == wanted[next].first && (packet.address & 0xFFFF) == wanted[next].second) ++next;
    }
    return next == wanted.size();
}

// The suite adds nothing to OpenFixture; it only gives these tests their own name.
class OpenE2E : public OpenFixture {};

TEST_F(OpenE2E, OpensInTheSensorsOrderAndLogsTheRunInformation) {
    // ZP5160 ends in neither D nor F, so the simulator brings up a single head, reached at
    // address(0).
    SimModelSensors sensor(testAddress(), modelPreset("ZP5160"));
    ASSERT_TRUE(sensor.start());
    HVQ5_NET_ADDRESS address = netAddress(sensor.address(0));
    ASSERT_EQ(HVQ5_EthernetOpen(0, &address), 0);

    const auto log = sensor.head(0).packetLog();
    // Identity, head information, user registers and shape, load status,
    // calibration table, then the start-up writes.
    EXPECT_TRUE(inOrder(log, {{161, 134}, {161, 135}, {161, 166}, {161, 350}, {161, 351}, {161, 352},
                              {176, 0}, {182, 0}, {184, 0}, {183, 0}, {161, 740}, {161, 353},
                              {178, 256}, {161, 705}, {177, 0}, {160, 272}, {160, 402}, {160, 434},
                              {160, 432}}));
    // writesIn keeps only the writes of the log, in order. The first must set 272 to 1 and the
    // last 432 to 9, the ends of the start-up writes listed above.
    const std::vector<Write> writes = writesIn(log);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front(), Write(272, 1));
    EXPECT_EQ(writes.back(), Write(432, 9));
    // A write that is missing gets the index writes.size(), so at least one of the comparisons
    // below fails instead of passing by accident.
    const auto at = [&](const Write& w) { return std::find(writes.begin(), writes.end(), w) - writes.begin(); };
    EXPECT_LT(at({402, 3}), at({434, 0}));
    EXPECT_LT(at({434, 0}), at({432, 9}));
    // A single head gets no write of 159 = 2; the two-head test expects that write last on each
    // head.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), Write(159, 2)), 0);

    auto device = sdkManager().find(0);
    ASSERT_NE(device, nullptr);
    const SensorController& controller = device->controller;
    // netAddress was given no "QW" tag, so this open is not the program's own connection.
    EXPECT_FALSE(controller.ownConnection);
    EXPECT_EQ(controller.points, 4096);
    // The fixture's lastPoints must have seen the same 4096 points the controller holds.
    EXPECT_EQ(lastPoints.load(), 4096);
    EXPECT_NE(controller.processor, nullptr);
    EXPECT_DOUBLE_EQ(controller.scaleHigh, 4.9);  // register 134 is 0x1a
    // Type 10 is what lookupModel gives ZP5160, as the rules test checks.
    EXPECT_EQ(device->controller.settings().get_sdk_extend()->model_type, 10);
    EXPECT_EQ(controller.laserParams.z_range_reference, 50000);
    // The open must have connected the head's data channel; this waits up to 2000 ms for that one
    // connection.
    EXPECT_TRUE(sensor.dataChannel(0)->waitForConnection(1, 2000));
    // runInfoLine prints the first firmware number in hexadecimal: 26, 3, 7 give 1a.3.7.
    EXPECT_THAT(runInfoText(),
                ::testing::HasSubstr("sensor[0]: ip " + sensor.address(0) + ", sdk 1.6.31, firmware 1a.3.7"));

    EXPECT_EQ(HVQ5_CommunicationClose(0), 0);
    // Closing removes the id from the registry and drops the data channel's connection.
    EXPECT_EQ(sdkManager().find(0), nullptr);
    EXPECT_TRUE(sensor.dataChannel(0)->waitForDisconnect(2000));
}

// A program of another party prints its own results on standard output; the
// interface's messages of an open and a close go to standard error instead of
// mixing with them.
TEST_F(OpenE2E, TheInterfacesMessagesLeaveTheCallersStandardOutputAlone) {
    SimModelSensors sensor(testAddress(), modelPreset("ZP5160"));
    ASSERT_TRUE(sensor.start());
    HVQ5_NET_ADDRESS address = netAddress(sensor.address(0));
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Both calls run while both streams are captured. The captures are read back before any
    // assertion, so a failing ASSERT_EQ cannot return with the streams still captured.
    const int opened = HVQ5_EthernetOpen(0, &address);
    const int closed = HVQ5_CommunicationClose(0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(out, "");
    EXPECT_THAT(err, ::testing::HasSubstr("connect success!\n"));
    EXPECT_THAT(err, ::testing::HasSubstr("client close = 0 \n"));
}

TEST_F(OpenE2E, AnOpenIdIsNotOpenedAgainAndNothingIsSent) {
    SimModelSensors sensor(testAddress());
    ASSERT_TRUE(sensor.start());
    HVQ5_NET_ADDRESS address = netAddress(sensor.address(0));
    ASSERT_EQ(HVQ5_EthernetOpen(0, &address), 0);
    // The log is cleared and the accepted connections counted just before the second open. That
    // shows the refused open sent no packet and made no connection.
    sensor.head(0).clearPacketLog();
    const size_t connections = sensor.head(0).acceptedConnections();

    // 4091 answers an open of an id that is already open; the first device stays registered.
    EXPECT_EQ(HVQ5_EthernetOpen(0, &address), 4091);
    EXPECT_TRUE(sensor.head(0).packetLog().empty());
    EXPECT_EQ(sensor.head(0).acceptedConnections(), connections);
    EXPECT_NE(sdkManager().find(0), nullptr);
}

// The program's own connection: no load status is asked for, so a sensor
// reporting a bad one still opens.
TEST_F(OpenE2E, OwnConnectionSkipsTheLoadStatus) {
    OpenKnobs knobs;
    // The rules test finds load status 1 bad, so an ordinary open would refuse this sensor.
    knobs.loadStatus = 1;
    SimModelSensors sensor(testAddress(), ModelPreset{}, knobs);
    ASSERT_TRUE(sensor.start());
    // ownConnectionTag accepts only the tag "QW", in that order.
    HVQ5_NET_ADDRESS address = netAddress(sensor.address(0), "QW");
    ASSERT_EQ(HVQ5_EthernetOpen(0, &address), 0);
    EXPECT_TRUE(sdkManager().find(0)->controller.ownConnection);
    // The log holds no read of register 705, the read that follows 178/256 in the ordinary
    // sequence.
    EXPECT_EQ(readsOf(sensor.head(0).packetLog(), 705), 0u);
}

// name labels the case through PrintTo and the name generator, knobs breaks one step of the
// simulated sensor, and expected is the code the open must return.
struct FailedOpen {
    const char* name;
    OpenKnobs knobs;
    int expected;
};
// Makes gtest print a failing case by its name instead of by its bytes.
void PrintTo(const FailedOpen& c, std::ostream* os) { *os << c.name; }

// Lets a lambda without captures change one field of default knobs inside the aggregate
// initialisers below.
OpenKnobs knobsWith(void (*change)(OpenKnobs&)) {
    OpenKnobs knobs;
    change(knobs);
    return knobs;
}

class OpenFailure : public OpenFixture, public ::testing::WithParamInterface<FailedOpen> {};

// A failed open must leave the id unregistered and write no run line. The same id must then open
// once the sensor is healthy.
TEST_P(OpenFailure, ReportsTheStepAndFreesTheIdForAnotherOpen) {
    SimModelSensors sensor(testAddress(), ModelPreset{}, GetParam().knobs);
    ASSERT_TRUE(sensor.start());
    HVQ5_NET_ADDRESS address = netAddress(sensor.address(0));
    EXPECT_EQ(HVQ5_EthernetOpen(0, &address), GetParam().expected);
    EXPECT_EQ(sdkManager().find(0), nullptr);
    EXPECT_EQ(runInfoText(), "");

    // The sensor is stopped, reset to default knobs and started again, so the second open meets a
    // working sensor at the same address.
    sensor.stop();
    sensor.applyKnobs(OpenKnobs{});
    ASSERT_TRUE(sensor.start());
    EXPECT_EQ(HVQ5_EthernetOpen(0, &address), 0);
    EXPECT_NE(sdkManager().find(0), nullptr);
}

// Each case breaks a different step. Codes 4096, 5002, 3090 and 4099 are what the open returns for
// them, and a rejected write of either register 134 or 402 gives 4099.
INSTANTIATE_TEST_SUITE_P(
    Steps, OpenFailure,
    ::testing::Values(
        FailedOpen{"HeadRecordWithoutTag", knobsWith([](OpenKnobs& k) { k.missingHeadTag = true; }), 4096},
        // The sensor falls silent one byte short of the table (a 2 s wait).
        FailedOpen{"CalibrationStreamShort",
                   knobsWith([](OpenKnobs& k) { k.calibrationBytes = 0x28000 - 1; }), 5002},
        FailedOpen{"DataPortRefused", knobsWith([](OpenKnobs& k) { k.refuseDataChannel = true; }), 4096},
        FailedOpen{"BadLoadStatus", knobsWith([](OpenKnobs& k) { k.loadStatus = 2; }), 3090},
        FailedOpen{"FirmwareWordRejected", knobsWith([](OpenKnobs& k) { k.rejectedRegisters = {134}; }), 4099},
        FailedOpen{"StartupWriteRejected", knobsWith([](OpenKnobs& k) { k.rejectedRegisters = {402}; }), 4099}),
    [](const ::testing::TestParamInfo<FailedOpen>& info) { return std::string(info.param.name); });

// The final D makes two heads. Id 3 takes the first head and id 4 the second, whose address is one
// up in the third octet, as furtherHeadAddress(first, 2, 1) gives.
TEST_F(OpenE2E, TwoHeadSensorOccupiesTwoIdsOnConsecutiveThirdOctets) {
    SimModelSensors sensor(testAddress(), modelPreset("ZP5160D"));
    ASSERT_TRUE(sensor.start());
    const HVQ5_NET_ADDRESS first = netAddress(sensor.address(0));
    // This entry point takes only the IP bytes, not the whole address struct.
    ASSERT_EQ(HVQ5_2_EthernetOpen(3, first.ip), 0);
    ASSERT_NE(sdkManager().find(3), nullptr);
    ASSERT_NE(sdkManager().find(4), nullptr);
    EXPECT_EQ(sdkManager().find(3)->controller.addressText, sensor.address(0));
    EXPECT_EQ(sdkManager().find(4)->controller.addressText, sensor.address(1));
    // Exactly two ids are taken.
    EXPECT_EQ(sdkManager().find(5), nullptr);
    for (int head = 0; head < 2; ++head) {
        const std::vector<Write> writes = writesIn(sensor.head(head).packetLog());
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.back(), Write(159, 2)) << head;  // after register 432 = 9
    }

    // Closing the second head's id closes the id after it too: not open, 4097.
    EXPECT_EQ(HVQ5_CommunicationClose(4), 4097);
    EXPECT_EQ(sdkManager().find(4), nullptr);
    // Closing id 4 leaves id 3, the first head, open.
    EXPECT_NE(sdkManager().find(3), nullptr);
    // Finalize must also close id 3, since reopening it below succeeds instead of answering 4091.
    HVQ5_Finalize();

    ASSERT_EQ(HVQ5_2_EthernetOpen(3, first.ip), 0);
    // Closing the first id closes both heads' ids.
    EXPECT_EQ(HVQ5_2_CommClose(3), 0);
    EXPECT_EQ(sdkManager().find(3), nullptr);
    EXPECT_EQ(sdkManager().find(4), nullptr);
}

TEST_F(OpenE2E, FourHeadSensorOccupiesFourIdsOnConsecutiveFourthOctets) {
    // The final F makes four heads, on ids 0 to 3, whose fourth octets count up from the first
    // address.
    SimModelSensors sensor(testAddress(), modelPreset("ZP5160F"));
    ASSERT_TRUE(sensor.start());
    const HVQ5_NET_ADDRESS first = netAddress(sensor.address(0));
    ASSERT_EQ(HVQ5_2_EthernetOpen(0, first.ip), 0);
    for (int head = 0; head < 4; ++head) {
        auto device = sdkManager().find(head);
        ASSERT_NE(device, nullptr) << head;
        EXPECT_EQ(device->controller.addressText, sensor.address(head));
    }
    EXPECT_EQ(sdkManager().open_count(), 4);
    // Closing the first id closes all four.
    EXPECT_EQ(HVQ5_CommunicationClose(0), 0);
    EXPECT_EQ(sdkManager().open_count(), 0);
}

TEST_F(OpenE2E, SingleHeadModelOpensExactlyOneId) {
    SimModelSensors sensor(testAddress(), modelPreset("ZP5040"));
    ASSERT_TRUE(sensor.start());
    const HVQ5_NET_ADDRESS first = netAddress(sensor.address(0));
    ASSERT_EQ(HVQ5_2_EthernetOpen(0, first.ip), 0);
    EXPECT_EQ(sdkManager().open_count(), 1);
    // ZP5040 takes 12 for register 432 from the model table, instead of the 9 of ZP5160. With one
    // head, no 159 write follows it.
    EXPECT_EQ(writesIn(sensor.head(0).packetLog()).back(), Write(432, 12));
}

// A failed open of a two-head model closes only the id it opened, not the id
// after it, which another sensor holds.
TEST_F(OpenE2E, FailedOpenLeavesTheNextIdToItsOwner) {
    // The neighbour holds id 1, the id a two-head open at id 0 would take for its second head.
    SimModelSensors neighbour(testAddress(kAddressArea + 1));
    ASSERT_TRUE(neighbour.start());
    HVQ5_NET_ADDRESS neighbourAddress = netAddress(neighbour.address(0));
    ASSERT_EQ(HVQ5_EthernetOpen(1, &neighbourAddress), 0);

    OpenKnobs knobs;
    knobs.loadStatus = 2;  // fails after the model text is known
    SimModelSensors failing(testAddress(), modelPreset("ZP5160D"), knobs);
    ASSERT_TRUE(failing.start());
    HVQ5_NET_ADDRESS failingAddress = netAddress(failing.address(0));
    // 3090 is the code for a bad load status.
    EXPECT_EQ(HVQ5_EthernetOpen(0, &failingAddress), 3090);
    EXPECT_EQ(sdkManager().find(0), nullptr);
    // The neighbour's id 1 survives the failed open.
    EXPECT_NE(sdkManager().find(1), nullptr);
}

// The registry holds the device from the command channel's connect on, so a
// batch take of another thread (the program's batch thread keeps running
// across a reopen) reaches the data-channel receiver while the open still
// runs: it finds no batch, and under ThreadSanitizer no write of the open
// races with it.
TEST_F(OpenE2E, ABatchTakeDuringTheOpenFindsNoBatch) {
    SimModelSensors sensor(testAddress());
    ASSERT_TRUE(sensor.start());
    const HVQ5_NET_ADDRESS address = netAddress(sensor.address(0));
    // The flag lets the taker loop end once the open has returned.
    std::atomic<bool> opening{true};
    // Only the taker thread writes results, and they are read only after join, so they need no
    // lock.
    std::vector<int> results;
    std::thread taker([&] {
        while (opening) {
            int number = 0;
            // Null buffers and a zero count: the call only asks whether a batch is there.
            results.push_back(HVQ5_2_TakeBatchData(0, nullptr, 0, number, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, 0));
            std::this_thread::yield();
        }
    });
    const int opened = HVQ5_EthernetOpen(0, &address);
    opening = false;
    taker.join();
    ASSERT_EQ(opened, 0);
    // 4097 comes from takes made before the id is registered, 0 from those made after; any other
    // code fails the test.
    for (int result : results) EXPECT_TRUE(result == 0 || result == 4097) << result;
}

// The address change connects and reads the head information only for heads
// whose firmware word says they have it.
TEST_F(OpenE2E, AddressChangeReadsTheHeadInformationOfNewerHeads) {
    struct Case {
        uint32_t firmware166;
        size_t headRecordReads;
    };
    // Firmware word 0x7 must give no read of record 176, while 0x331 and 0x4000 each give one.
    for (const Case& c : {Case{0x7, 0}, Case{0x331, 1}, Case{0x4000, 1}}) {
        ModelPreset preset;
        preset.firmware166 = c.firmware166;
        SimModelSensors sensor(testAddress(), preset);
        ASSERT_TRUE(sensor.start());
        const HVQ5_NET_ADDRESS address = netAddress(sensor.address(0));
        ASSERT_EQ(hvq5_change_address(2, &address), 0);
        // A second change on the same id answers 4091, like a repeated open.
        EXPECT_EQ(hvq5_change_address(2, &address), 4091);
        size_t headRecords = 0;
        for (const auto& packet : sensor.head(0).packetLog()) headRecords += packet.opcode == 176 ? 1 : 0;
        EXPECT_EQ(headRecords, c.headRecordReads) << c.firmware166;
        // The point count comes from the head record: 4096 when it was read, 0 when it was not.
        EXPECT_EQ(sdkManager().find(2)->controller.points, c.headRecordReads != 0 ? 4096 : 0);
        // Frees id 2 so the next case can register it again.
        HVQ5_Finalize();
    }
}

}  // namespace
}  // namespace open_test
