// What the exports answer to a caller's bad arguments on an open id: a null
// output pointer, and an input outside the range the export allows. Neither
// may pass for success or for an id that is not open, nor reach the sensor.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sensor_interface/registry/hvq5_api.h"
#include "tests/exports_settings/open_sensor.h"

namespace {

using namespace exports_test;

// Fixture with the newer head. Batch mode is switched off so that single-profile reads get as far
// as their argument checks.
class OutputArguments : public OpenSensor {
protected:
    OutputArguments() : OpenSensor(117) {}
    void SetUp() override {
        OpenSensor::SetUp();
        takeHead(newerHead());
        sim->setReg(149, 0);  // batch mode off: the single profile gets as far as its arguments
    }
};

// One call to try: a name for the failure message, the call bound to its arguments, and the status
// it must return.
struct BadCall {
    std::string name;
    std::function<int()> call;
    int expected;
};

// Each export gets a null in one output at a time while its other outputs are valid, so a refusal
// can only come from that null.
TEST_F(OutputArguments, ANullOutputIsRefusedWithItsStatusAndNoWrite) {
    uint32_t word = 0;
    int value = 0;
    short small = 0;
    char text[32] = {};
    int32_t profile[8] = {};
    int16_t codes[8] = {};
    uint8_t gray[8] = {};
    uint64_t wide[8] = {};
    int batchNumber = 0;
    // Address 16, 0, 10 is the batch-length setting, which the settings tests show is read from
    // register 138.
    const HVQ5_SETTING_ADDRESS length = makeSettingAddress(16, 0, 10);
    // 4102 is the value the other tests name HVQ5_RC_BAD_ARGUMENT. HVQ5_2_EXTEND_Outline16bit
    // returns a record, so its status member is what gets compared.
    const BadCall calls[] = {
        {"HVQ5_GetSetting", [&] { return HVQ5_GetSetting(kId, 1, length, nullptr, 4); }, 4102},
        {"HVQ5_2_GetSetting", [&] { return HVQ5_2_GetSetting(kId, 16, 0, 10, 0, nullptr, 4); }, 4102},
        {"HVQ5_GetXpitch", [&] { return HVQ5_GetXpitch(kId, nullptr); }, 4102},
        {"HVQ5_2_GetXpitch", [&] { return HVQ5_2_GetXpitch(kId, nullptr); }, 4102},
        {"HVQ5_GetActiveProgram", [&] { return HVQ5_GetActiveProgram(kId, nullptr); }, 4102},
        {"HVQ5_CheckMemoryAccess", [&] { return HVQ5_CheckMemoryAccess(kId, nullptr); }, 4102},
        {"HVQ5_GetAttentionStatus", [&] { return HVQ5_GetAttentionStatus(kId, nullptr); }, 4102},
        {"HVQ5_GetHeadModel", [&] { return HVQ5_GetHeadModel(kId, nullptr); }, 4102},
        {"HVQ5_GetSerialNumber controller", [&] { return HVQ5_GetSerialNumber(kId, nullptr, text); }, 4102},
        {"HVQ5_GetSerialNumber head", [&] { return HVQ5_GetSerialNumber(kId, text, nullptr); }, 4102},
        {"HVQ5_GetHeadTemperature t1", [&] { return HVQ5_GetHeadTemperature(kId, nullptr, &small, &small); }, 4102},
        {"HVQ5_GetHeadTemperature t2", [&] { return HVQ5_GetHeadTemperature(kId, &small, nullptr, &small); }, 4102},
        {"HVQ5_GetHeadTemperature raw", [&] { return HVQ5_GetHeadTemperature(kId, &small, &small, nullptr); }, 4102},
        {"HVQ5_GetTriggerAndPulseCount trigger", [&] { return HVQ5_GetTriggerAndPulseCount(kId, nullptr, &value); },
         4102},
        {"HVQ5_GetTriggerAndPulseCount pulses", [&] { return HVQ5_GetTriggerAndPulseCount(kId, &value, nullptr); },
         4102},
        {"HVQ5_2_GET_EXTEND_FEATURE_EN", [&] { return HVQ5_2_GET_EXTEND_FEATURE_EN(kId, 8, nullptr); }, 4102},
        {"HVQ5_2_GET_EXTEND_CALLBACK_START_FRAME_TIMEOUT",
         [&] { return HVQ5_2_GET_EXTEND_CALLBACK_START_FRAME_TIMEOUT(kId, nullptr); }, 4102},
        {"HVQ5_2_GET_EXTEND_CALLBACK_CONTI_FRAME_TIMEOUT",
         [&] { return HVQ5_2_GET_EXTEND_CALLBACK_CONTI_FRAME_TIMEOUT(kId, nullptr); }, 4102},
        {"HVQ5_2_GET_EXTEND_TIMEOUT_CALLBACK_AMOUNT",
         [&] { return HVQ5_2_GET_EXTEND_TIMEOUT_CALLBACK_AMOUNT(kId, nullptr); }, 4102},
        {"HVQ5_2_GET_EXTEND_PROFILE_OUTPUT_WIDTH", [&] { return HVQ5_2_GET_EXTEND_PROFILE_OUTPUT_WIDTH(kId, nullptr); },
         4102},
        {"HVQ5_2_GET_EXTEND_RUN_MODE", [&] { return HVQ5_2_GET_EXTEND_RUN_MODE(kId, nullptr); }, 4102},
        {"HVQ5_2_GET_EXTEND_563TIF_Z_OFFSET", [&] { return HVQ5_2_GET_EXTEND_563TIF_Z_OFFSET(kId, nullptr); }, 4102},
        {"HVQ5_2_GET_EXTEND_563TIF_LIGHT_OFFSET_UPPER",
         [&] { return HVQ5_2_GET_EXTEND_563TIF_LIGHT_OFFSET_UPPER(kId, nullptr); }, 4102},
        {"HVQ5_2_GET_EXTEND_563TIF_X_OFFSET", [&] { return HVQ5_2_GET_EXTEND_563TIF_X_OFFSET(kId, nullptr); }, 4102},
        {"HVQ5_2_GET_X_ROI start", [&] { return HVQ5_2_GET_X_ROI(kId, nullptr, &value); }, 4102},
        {"HVQ5_2_GET_X_ROI end", [&] { return HVQ5_2_GET_X_ROI(kId, &word, nullptr); }, 4102},
        {"HVQ5_2_GetCurrentEncoder", [&] { return HVQ5_2_GetCurrentEncoder(kId, nullptr); }, 4102},
        {"HVQ5_2_GetModelInfos", [&] { return HVQ5_2_GetModelInfos(kId, nullptr); }, 4102},
        {"HVQ5_2_GetSingleProfile profile", [&] { return HVQ5_2_GetSingleProfile(kId, nullptr, &word); }, 4102},
        {"HVQ5_2_GetSingleProfile encoder", [&] { return HVQ5_2_GetSingleProfile(kId, profile, nullptr); }, 4102},
        {"HVQ5_2_GetProfileData", [&] { return HVQ5_2_GetProfileData(kId, nullptr, nullptr); }, 4102},
        {"HVQ5_2_GetIntensityData", [&] { return HVQ5_2_GetIntensityData(kId, nullptr, nullptr); }, 4102},
        {"HVQ5_2_GetEncoder", [&] { return HVQ5_2_GetEncoder(kId, nullptr, nullptr); }, 4102},
        {"HVQ5_2_GetTimestamps", [&] { return HVQ5_2_GetTimestamps(kId, nullptr, nullptr); }, 4102},
        // The continuous reads give counts, and -1 for a null output.
        {"HVQ5_2_GetProfileContiuneData", [&] { return HVQ5_2_GetProfileContiuneData(kId, nullptr, nullptr, 1); }, -1},
        {"HVQ5_2_GetIntensityContiuneData", [&] { return HVQ5_2_GetIntensityContiuneData(kId, nullptr, nullptr, 1); },
         -1},
        {"HVQ5_2_GetEncoderContiune", [&] { return HVQ5_2_GetEncoderContiune(kId, nullptr, nullptr, 1); }, -1},
        {"HVQ5_2_EXTEND_Outline16bit out", [&] { return HVQ5_2_EXTEND_Outline16bit(kId, profile, 8, nullptr).status; },
         4102},
        {"HVQ5_2_EXTEND_Outline16bit profiles",
         [&] { return HVQ5_2_EXTEND_Outline16bit(kId, nullptr, 8, codes).status; }, 4102},
        {"HVQ5_2_TakeBatchData profiles",
         [&] { return HVQ5_2_TakeBatchData(kId, nullptr, 0, batchNumber, nullptr, gray, &word, &word, nullptr, wide, 1); },
         4102},
        {"HVQ5_2_TakeBatchData intensity",
         [&] {
             // The TakeBatchData cases null the profile, intensity, encoder and aux outputs in
             // turn, each with one frame asked for.
             return HVQ5_2_TakeBatchData(kId, nullptr, 0, batchNumber, profile, nullptr, &word, &word, nullptr, wide, 1);
         },
         4102},
        {"HVQ5_2_TakeBatchData encoders",
         [&] {
             return HVQ5_2_TakeBatchData(kId, nullptr, 0, batchNumber, profile, gray, nullptr, &word, nullptr, wide, 1);
         },
         4102},
        {"HVQ5_2_TakeBatchData aux",
         [&] {
             return HVQ5_2_TakeBatchData(kId, nullptr, 0, batchNumber, profile, gray, &word, nullptr, nullptr, wide, 1);
         },
         4102},
    };
    // Only writes are checked here: a refused call may still have read from the sensor, but it
    // must not change any register.
    for (const BadCall& bad : calls) {
        sim->clearPacketLog();
        EXPECT_EQ(bad.call(), bad.expected) << bad.name;
        EXPECT_TRUE(packetsOf(kWriteOpcode).empty()) << bad.name << " wrote to the sensor";
    }
    // Without frames asked for, the take only reads the batch number (the
    // program's client asks it so whether a new batch has begun).
    batchNumber = -5;
    // With zero frames and every output null, the call returns 0 and sets the batch number, passed
    // by reference, from −5 to 0.
    EXPECT_EQ(HVQ5_2_TakeBatchData(kId, nullptr, 0, batchNumber, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
              0);
    EXPECT_EQ(batchNumber, 0);
}

// Each call carries an input its export refuses. The whole packet log must stay empty, reads
// included, which is stricter than the null-output test.
TEST_F(OutputArguments, AnInputOutsideItsRangeNeverReachesTheSensor) {
    // The camera's row window: start row in the low half, end row in the high half.
    uint32_t reversedRows = (100u << 16) | 200u;
    uint32_t word = 4;
    // Program numbers out of range give 3090, the value SettingExports names
    // HVQ5_RC_COMMAND_FAILED, while the setting and x-window refusals give 4102. End 4097 is one
    // past the newer head's 4096 points.
    const BadCall calls[] = {
        {"program 16", [&] { return HVQ5_ChangeActiveProgram(kId, 16); }, 3090},
        {"program -1", [&] { return HVQ5_ChangeActiveProgram(kId, -1); }, 3090},
        {"switch to program 16", [&] { return HVQ5_2_SwitchProgram(kId, 16); }, 3090},
        {"store into program 16", [&] { return HVQ5_2_SetSetting(kId, 2, 32, 0, 0, 0, &word, 4); }, 4102},
        {"row window ending before it starts",
         [&] { return HVQ5_2_SetSetting(kId, 1, 16, 1, 14, 0, &reversedRows, 4); }, 4102},
        {"x window of no width", [&] { return HVQ5_2_SET_X_ROI(kId, 100, 100); }, 4102},
        {"x window ending before it starts", [&] { return HVQ5_2_SET_X_ROI(kId, 1000, 100); }, 4102},
        {"x window beyond the profile", [&] { return HVQ5_2_SET_X_ROI(kId, 0, 4097); }, 4102},
    };
    for (const BadCall& bad : calls) {
        // Cleared before each call, so any packet in the log belongs to the call named in the
        // message.
        sim->clearPacketLog();
        EXPECT_EQ(bad.call(), bad.expected) << bad.name;
        EXPECT_TRUE(sim->packetLog().empty()) << bad.name << " reached the sensor";
    }
    // The laser power is kept at 99 % rather than refused.
    sim->clearPacketLog();
    // Percent 255 is accepted, and register 158 gets 64879, the same value that 100 % writes in
    // SettingExports.
    ASSERT_EQ(HVQ5_ControlLaser(kId, 255), HVQ5_RC_OK);
    EXPECT_EQ(sim->reg(158), 64879u);

    // A window from row 100 to row 200 is written.
    uint32_t rows = (200u << 16) | 100u;
    sim->clearPacketLog();
    // The row-window setting at 16, 1, 14 is written as two registers: 223 takes start row 100,
    // and 224 takes 128 for end row 200.
    ASSERT_EQ(HVQ5_2_SetSetting(kId, 1, 16, 1, 14, 0, &rows, 4), HVQ5_RC_OK);
    EXPECT_EQ(sim->reg(223), 100u);
    EXPECT_EQ(sim->reg(224), 128u);
}

}  // namespace
