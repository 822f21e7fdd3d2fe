// Setting, program and identity exports against the simulated sensor.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "sensor_interface/registry/model_info.h"
#include "tests/exports_settings/open_sensor.h"

namespace {

using namespace exports_test;
using sensor_sim::Fault;
using sensor_sim::FaultKind;

// Fixture that takes the newer head; each test sets the registers it checks.
class SettingExports : public OpenSensor {
protected:
    SettingExports() : OpenSensor(113) {}
    void SetUp() override {
        OpenSensor::SetUp();
        takeHead(newerHead());
    }
};

// An id that every export in these tests is expected to report as not open.
constexpr int kClosedId = 5;

// Every export that returns a status must give HVQ5_RC_NOT_OPEN for the closed id. Exports that
// return a pointer or a number give their own not-open value instead, and none of them may send a
// packet.
TEST_F(SettingExports, IdThatIsNotOpenGivesTheNotOpenResultAndSendsNothing) {
    uint32_t word = 0;
    int value = 0;
    short small = 0;
    char text[32] = {};
    bool flag = false;
    double real = 0.0;
    int32_t table[2] = {1, 2};
    HVQ5_2_MODEL_INFO info{};
    const HVQ5_SETTING_ADDRESS address = makeSettingAddress(16, 0, 10);
    const std::function<int()> statusCalls[] = {
        [&] { return HVQ5_GetSetting(kClosedId, 1, address, &word, 4); },
        [&] { return HVQ5_SetSetting(kClosedId, 1, address, &word, 4, &word); },
        [&] { return HVQ5_2_GetSetting(kClosedId, 16, 0, 10, 0, &word, 4); },
        [&] { return HVQ5_2_SetSetting(kClosedId, 1, 16, 0, 10, 0, &word, 4); },
        [&] { return HVQ5_GetXpitch(kClosedId, &word); },
        [&] { return HVQ5_SetXpitch(kClosedId, 5); },
        [&] { return HVQ5_ControlLaser(kClosedId, 50); },
        [&] { return HVQ5_RebootCamera(kClosedId); },
        [&] { return HVQ5_RebootController(kClosedId); },
        [&] { return HVQ5_ChangeActiveProgram(kClosedId, 1); },
        [&] { return HVQ5_2_SwitchProgram(kClosedId, 1); },
        [&] { return HVQ5_GetActiveProgram(kClosedId, text); },
        [&] { return HVQ5_ReflectSetting(kClosedId); },
        [&] { return HVQ5_RewriteTemporarySetting(kClosedId); },
        [&] { return HVQ5_ReturnToFactorySetting(kClosedId); },
        [&] { return HVQ5_ClearMemory(kClosedId); },
        [&] { return HVQ5_CheckMemoryAccess(kClosedId, text); },
        [&] { return HVQ5_GetAttentionStatus(kClosedId, &small); },
        [&] { return HVQ5_GetHeadModel(kClosedId, text); },
        [&] { return HVQ5_GetSerialNumber(kClosedId, text, text + 16); },
        [&] { return HVQ5_GetHeadTemperature(kClosedId, &small, &small, &small); },
        [&] { return HVQ5_GetTriggerAndPulseCount(kClosedId, &value, &value); },
        [&] { return hvq5_get_model_text(kClosedId, text); },
        [&] { return HVQ5_2_SET_EXTEND_EN(kClosedId, 1); },
        [&] { return HVQ5_2_GET_EXTEND_FEATURE_EN(kClosedId, 8, &flag); },
        [&] { return HVQ5_2_SET_EXTEND_FEATURE_EN(kClosedId, 8, true); },
        [&] { return HVQ5_2_GET_EXTEND_CALLBACK_START_FRAME_TIMEOUT(kClosedId, &value); },
        [&] { return HVQ5_2_SET_EXTEND_CALLBACK_START_FRAME_TIMEOUT(kClosedId, 1); },
        [&] { return HVQ5_2_GET_EXTEND_CALLBACK_CONTI_FRAME_TIMEOUT(kClosedId, &value); },
        [&] { return HVQ5_2_SET_EXTEND_CALLBACK_CONTI_FRAME_TIMEOUT(kClosedId, 1); },
        [&] { return HVQ5_2_GET_EXTEND_TIMEOUT_CALLBACK_AMOUNT(kClosedId, &value); },
        [&] { return HVQ5_2_SET_EXTEND_TIMEOUT_CALLBACK_AMOUNT(kClosedId, 1); },
        [&] { return HVQ5_2_GET_EXTEND_PROFILE_OUTPUT_WIDTH(kClosedId, &value); },
        [&] { return HVQ5_2_SET_EXTEND_PROFILE_OUTPUT_WIDTH(kClosedId, 1); },
        [&] { return HVQ5_2_GET_EXTEND_RUN_MODE(kClosedId, &value); },
        [&] { return HVQ5_2_SET_EXTEND_RUN_MODE(kClosedId, 1); },
        [&] { return HVQ5_2_SET_EXTEND_LIGHT_CORRECTION(kClosedId, 1.0f); },
        [&] { return HVQ5_2_GET_EXTEND_563TIF_Z_OFFSET(kClosedId, &real); },
        [&] { return HVQ5_2_SET_EXTEND_563TIF_Z_OFFSET(kClosedId, 1.0); },
        [&] { return HVQ5_2_GET_EXTEND_563TIF_LIGHT_OFFSET_UPPER(kClosedId, &value); },
        [&] { return HVQ5_2_SET_EXTEND_563TIF_LIGHT_OFFSET_UPPER(kClosedId, 1); },
        [&] { return HVQ5_2_GET_EXTEND_563TIF_X_OFFSET(kClosedId, &value); },
        [&] { return HVQ5_2_SET_EXTEND_563TIF_X_OFFSET(kClosedId, 1); },
        [&] { return HVQ5_2_SET_EXTEND_X_Binning(kClosedId, 2); },
        [&] { return HVQ5_2_SET_EXTEND_Y_ROI(kClosedId, 1, 2); },
        [&] { return HVQ5_2_SET_EXTEND_Z_OFFSET(kClosedId, table, 2); },
        [&] { return HVQ5_2_SET_EXTEND_Z_OFFSET_Double(kClosedId, &real, 1); },
        [&] { return HVQ5_2_SET_EXTEND_FILTER_GRAD(kClosedId, 1, 2, 3, true, 4, true, 5, 6); },
        [&] { return HVQ5_2_SET_EXTEND_DUAL_MERGE(kClosedId, true, 1, 2.0, 3, 4.0, 5, 6); },
        [&] { return HVQ5_2_SET_X_ROI(kClosedId, 0, 100); },
        [&] { return HVQ5_2_GET_X_ROI(kClosedId, &word, &value); },
        [&] { return HVQ5_2_ProfilePointSetCount(kClosedId); },
        [&] { return HVQ5_2_GetCurrentEncoder(kClosedId, &word); },
        [&] { return HVQ5_2_GetModelInfos(kClosedId, &info); },
    };
    // The calls are lambdas with no names, so the running index tells which one failed.
    int index = 0;
    for (const auto& call : statusCalls) EXPECT_EQ(call(), HVQ5_RC_NOT_OPEN) << "call " << index++;

    // The not-open values differ by export: nullptr for pointers, −1 for the width, 0.0 for the x
    // pitch but −1.0 for the y pitch.
    EXPECT_EQ(HVQ5_2_GET_EXTEND_CNF(kClosedId), nullptr);
    EXPECT_EQ(HVQ5_2_ProfileDataWidth(kClosedId), -1);
    EXPECT_EQ(HVQ5_2_ProfileData_XPitch(kClosedId), 0.0);
    EXPECT_EQ(HVQ5_2_ProfileData_YPitch(kClosedId), -1.0);
    EXPECT_EQ(HVQ5_2_GetModels(kClosedId), nullptr);
    EXPECT_EQ(HVQ5_2_GetHeaderSerial(kClosedId), nullptr);
    EXPECT_TRUE(sim->packetLog().empty());
}

TEST_F(SettingExports, LaserPowerIsKeptBelowOneHundredPercent) {
    // All three cases fit percent × 65535 / 100 rounded down, with anything over 99 taken as 99.
    // For example, 99 × 65535 / 100 = 64879.65 gives 64879, and 50 × 65535 / 100 = 32767.5 gives
    // 32767.
    const std::pair<uint8_t, uint32_t> cases[] = {{100, 64879}, {255, 64879}, {50, 32767}};
    for (const auto& [percent, reg158] : cases) {
        ASSERT_EQ(HVQ5_ControlLaser(kId, percent), HVQ5_RC_OK);
        EXPECT_EQ(sim->reg(158), reg158) << int(percent);
    }
    sim->injectRegisterFault(158, Fault{FaultKind::WrongAddressEcho, 0, 3, 6, 1});
    EXPECT_EQ(HVQ5_ControlLaser(kId, 10), HVQ5_RC_COMMAND_FAILED) << "a failed write is reported as 3090";
}

TEST_F(SettingExports, HeadTemperaturesFromThreeRegisters) {
    sim->setReg(131, 3200);
    sim->setReg(132, 39000);
    // Only the low 16 bits of register 133 reach raw, so 0x12345 becomes 0x2345.
    sim->setReg(133, 0x12345);
    short t1 = 0, t2 = 0, raw = 0;
    ASSERT_EQ(HVQ5_GetHeadTemperature(kId, &t1, &t2, &raw), HVQ5_RC_OK);
    EXPECT_EQ(t1, 2500);
    EXPECT_EQ(t2, 2676);
    EXPECT_EQ(raw, 0x2345);
    // The three registers are read in order 131, 132, 133, and each output is written as soon as
    // its own read succeeds.
    EXPECT_EQ(addressesOf(kReadOpcode), (std::vector<uint32_t>{131, 132, 133}));

    sim->injectRegisterFault(132, Fault{FaultKind::WrongAddressEcho, 0, 3, 6, 1});
    t1 = t2 = raw = 0;
    // A failed read of 132 gives HVQ5_RC_COMMAND_FAILED. t1 already has its value, and t2 keeps
    // the 0 set above.
    EXPECT_EQ(HVQ5_GetHeadTemperature(kId, &t1, &t2, &raw), HVQ5_RC_COMMAND_FAILED);
    EXPECT_EQ(t1, 2500) << "written before the failing read";
    EXPECT_EQ(t2, 0);
    EXPECT_EQ(HVQ5_GetHeadTemperature(kId, &t1, nullptr, &raw), HVQ5_RC_BAD_ARGUMENT);
}

TEST_F(SettingExports, CommandsWriteTheirRegisters) {
    sim->setReg(285, 2500);
    uint32_t pitch = 0;
    ASSERT_EQ(HVQ5_GetXpitch(kId, &pitch), HVQ5_RC_OK);
    EXPECT_EQ(pitch, 2500u);
    // The value written by HVQ5_2_SetXpitch is the one HVQ5_2_GetXpitch reads back.
    ASSERT_EQ(HVQ5_2_SetXpitch(kId, 3125), HVQ5_RC_OK);
    ASSERT_EQ(HVQ5_2_GetXpitch(kId, &pitch), HVQ5_RC_OK);
    EXPECT_EQ(pitch, 3125u);
    EXPECT_EQ(HVQ5_GetXpitch(kId, nullptr), HVQ5_RC_BAD_ARGUMENT);

    // The register at (2 << 16) + 277 is set to 9 first, so its 0 afterwards shows a write rather
    // than a starting value.
    sim->setReg((2u << 16) + 277, 9);
    EXPECT_EQ(HVQ5_RebootCamera(kId), HVQ5_RC_OK);
    EXPECT_EQ(HVQ5_RebootController(kId), HVQ5_RC_OK);
    EXPECT_EQ(HVQ5_ClearMemory(kId), HVQ5_RC_OK);
    // After the three commands, registers 239 and 227 both hold 1.
    EXPECT_EQ(sim->reg(239), 1u);
    EXPECT_EQ(sim->reg(227), 1u);
    EXPECT_EQ(sim->reg((2u << 16) + 277), 0u);

    sim->setReg(203, 77);
    sim->setReg(196, 1234);
    int trigger = 0, pulses = 0;
    ASSERT_EQ(HVQ5_GetTriggerAndPulseCount(kId, &trigger, &pulses), HVQ5_RC_OK);
    EXPECT_EQ(trigger, 77);
    EXPECT_EQ(pulses, 1234);
    // Unlike the temperature reads, a failed pulse read returns its own HVQ5_RC_BAD_REPLY rather
    // than HVQ5_RC_COMMAND_FAILED.
    sim->injectRegisterFault(196, Fault{FaultKind::WrongAddressEcho, 0, 3, 6, 1});
    EXPECT_EQ(HVQ5_GetTriggerAndPulseCount(kId, &trigger, &pulses), HVQ5_RC_BAD_REPLY) << "own status";
}

// Memory access and attention status are both answered with 1 without any packet, yet a null
// output is still refused.
TEST_F(SettingExports, TheTwoExportsThatAlwaysReportOne) {
    char memory = 0;
    short attention = 0;
    EXPECT_EQ(HVQ5_CheckMemoryAccess(kId, &memory), HVQ5_RC_OK);
    EXPECT_EQ(memory, 1);
    EXPECT_EQ(HVQ5_GetAttentionStatus(kId, &attention), HVQ5_RC_OK);
    EXPECT_EQ(attention, 1);
    EXPECT_EQ(HVQ5_CheckMemoryAccess(kId, nullptr), HVQ5_RC_BAD_ARGUMENT);
    EXPECT_TRUE(sim->packetLog().empty());
}

TEST_F(SettingExports, SettingsGoThroughTheDispatcher) {
    sim->setReg(138, 600);
    uint32_t length = 0;
    // Type 16, offset 0, 10 reads register 138, the same count HVQ5_2_ProfilePointSetCount
    // returns. The 1234 argument does not change the result.
    ASSERT_EQ(HVQ5_2_GetSetting(kId, 16, 0, 10, 1234, &length, 4), HVQ5_RC_OK);
    EXPECT_EQ(length, 600u);
    EXPECT_EQ(HVQ5_2_ProfilePointSetCount(kId), 600);

    uint32_t wanted = 800;
    // Depth 1 writes the running register directly, so register 138 becomes 800.
    ASSERT_EQ(HVQ5_2_SetSetting(kId, 1, 16, 0, 10, 1234, &wanted, 4), HVQ5_RC_OK);
    EXPECT_EQ(sim->reg(138), 800u);
    // Depth 0x101 reads like depth 1 because its high byte is ignored, while depth 2 is refused by
    // HVQ5_GetSetting.
    EXPECT_EQ(HVQ5_GetSetting(kId, 0x101, makeSettingAddress(16, 0, 10), &length, 4), HVQ5_RC_OK)
        << "only the low byte of the depth counts";
    EXPECT_EQ(length, 800u);
    EXPECT_EQ(HVQ5_GetSetting(kId, 2, makeSettingAddress(16, 0, 10), &length, 4), HVQ5_RC_BAD_ARGUMENT);

    // Depth 2 stores the running settings into the program of the type.
    ASSERT_EQ(HVQ5_2_SetSetting(kId, 2, 19, 0, 10, 0, &wanted, 4), HVQ5_RC_OK);
    // Type 19 selects program 3, and the running value 800 of register 138 is copied into it.
    EXPECT_EQ(programs->selected(), 3);
    EXPECT_EQ(programs->programRegister(3, 138), 800u);
}

// With a measurement marked as started, the first setting write sends register 142 before 138 and
// clears the mark, so the second write sends 138 alone.
TEST_F(SettingExports, OnlyTheFirstSettingAfterAStartStopsTheMeasurement) {
    device->controller.measurementStarted = true;
    uint32_t length = 700;
    ASSERT_EQ(HVQ5_SetSetting(kId, 1, makeSettingAddress(16, 0, 10), &length, 4, nullptr), HVQ5_RC_OK);
    length = 701;
    ASSERT_EQ(HVQ5_SetSetting(kId, 1, makeSettingAddress(16, 0, 10), &length, 4, nullptr), HVQ5_RC_OK);
    EXPECT_EQ(addressesOf(kWriteOpcode), (std::vector<uint32_t>{142, 138, 138}));
    EXPECT_FALSE(device->controller.measurementStarted);
}

TEST_F(SettingExports, ProgramsAreSelectedLoadedAndStored) {
    programs->setProgramRegister(3, 300, 33);
    // Changing to program 3 loads that program's stored registers into the sensor, so register 300
    // takes 33.
    ASSERT_EQ(HVQ5_ChangeActiveProgram(kId, 3), HVQ5_RC_OK);
    EXPECT_EQ(sim->reg(300), 33u);
    char active = 0;
    ASSERT_EQ(HVQ5_GetActiveProgram(kId, &active), HVQ5_RC_OK);
    EXPECT_EQ(active, 3);
    EXPECT_EQ(HVQ5_GetActiveProgram(kId, nullptr), HVQ5_RC_BAD_ARGUMENT);

    sim->clearPacketLog();
    // Program 16 is refused with HVQ5_RC_COMMAND_FAILED before any packet is sent.
    EXPECT_EQ(HVQ5_2_SwitchProgram(kId, 16), HVQ5_RC_COMMAND_FAILED);
    EXPECT_TRUE(sim->packetLog().empty()) << "program 16 does not exist";

    sim->setReg(300, 44);
    // Rewriting copies the running 44 into program 3, and reflecting then loads that 44 back over
    // the running 55.
    ASSERT_EQ(HVQ5_RewriteTemporarySetting(kId), HVQ5_RC_OK);
    EXPECT_EQ(programs->programRegister(3, 300), 44u);
    sim->setReg(300, 55);
    ASSERT_EQ(HVQ5_ReflectSetting(kId), HVQ5_RC_OK);
    EXPECT_EQ(sim->reg(300), 44u);
}

// Faults on opcodes 172 and 173 make the factory reset and the store return HVQ5_RC_BAD_REPLY. A
// program change that meets the same fault returns HVQ5_RC_COMMAND_FAILED instead.
TEST_F(SettingExports, StoreAndFactoryResetReportTheirOwnStatus) {
    constexpr uint8_t kParameterBlockOpcode = 172;
    constexpr uint8_t kSystemOpcode = 173;
    sim->injectOpcodeFault(kParameterBlockOpcode, Fault{FaultKind::WrongAddressEcho, 0, 3, 6, 1});
    EXPECT_EQ(HVQ5_ReturnToFactorySetting(kId), HVQ5_RC_BAD_REPLY);
    sim->injectOpcodeFault(kSystemOpcode, Fault{FaultKind::WrongAddressEcho, 0, 3, 6, 1});
    EXPECT_EQ(HVQ5_RewriteTemporarySetting(kId), HVQ5_RC_BAD_REPLY);
    sim->injectOpcodeFault(kSystemOpcode, Fault{FaultKind::WrongAddressEcho, 0, 3, 6, 1});
    EXPECT_EQ(HVQ5_ChangeActiveProgram(kId, 2), HVQ5_RC_COMMAND_FAILED) << "the classic mapping";
}

TEST_F(SettingExports, HeadIdentityTexts) {
    char model[16];
    // Filled with 'x' so the string checks fail unless the export writes its own terminator.
    std::memset(model, 'x', sizeof(model));
    ASSERT_EQ(HVQ5_GetHeadModel(kId, model), HVQ5_RC_OK);
    EXPECT_STREQ(model, "5160D");
    ASSERT_EQ(hvq5_get_model_text(kId, model), HVQ5_RC_OK);
    // hvq5_get_model_text gives the model with a ZP prefix, while HVQ5_GetHeadModel and
    // HVQ5_2_GetModels give it without one.
    EXPECT_STREQ(model, "ZP5160D");
    EXPECT_EQ(hvq5_get_model_text(kId, nullptr), HVQ5_RC_BAD_ARGUMENT);
    ASSERT_NE(HVQ5_2_GetModels(kId), nullptr);
    EXPECT_STREQ(HVQ5_2_GetModels(kId), "5160D");

    // Each buffer is 17 bytes because both serials are 16 characters plus a terminator.
    char controllerSerial[17];
    char headSerial[17];
    ASSERT_EQ(HVQ5_GetSerialNumber(kId, controllerSerial, headSerial), HVQ5_RC_OK);
    EXPECT_STREQ(controllerSerial, "CS-9876543210XYZ");
    EXPECT_STREQ(headSerial, "HS-0123456789ABC");
    ASSERT_NE(HVQ5_2_GetHeaderSerial(kId), nullptr);
    EXPECT_STREQ(HVQ5_2_GetHeaderSerial(kId), "HS-0123456789ABC");
    EXPECT_TRUE(sim->packetLog().empty()) << "the identity is read from the head information";
}

}  // namespace
