// The model-information record filled from the simulated sensor.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "tests/exports_settings/open_sensor.h"

namespace {

using namespace exports_test;
using sensor_sim::Fault;
using sensor_sim::FaultKind;

// Fixture that opens the simulated sensor, takes the newer head and sets the registers the model
// record is built from, so each expected field below follows from a value set here.
class ModelInfo : public OpenSensor {
protected:
    ModelInfo() : OpenSensor(114) {}

    void SetUp() override {
        OpenSensor::SetUp();
        // The newer head is taken so the encoder comes from register 706; an older head reads
        // register 195 instead, as OlderHeadsCountOnTheirOwnEncoderRegister shows.
        takeHead(newerHead());
        sim->setReg(138, 500);          // profiles per batch
        // Together with the binning on the next line, the expected x pitch is 0.025 mm × 2 = 0.05
        // mm.
        sim->setReg(285, 2500);         // x pitch 0.025 mm ...
        sim->setReg(740, 1);            // ... binned by 2
        sim->setReg(283, 1);            // the head has a y pitch
        sim->setReg(284, 10000);        // 0.1 mm
        sim->setReg(706, 4242);         // encoder of a newer head
        sim->setReg(195, 1111);         // encoder of an older head
        sim->setReg(294, 99);           // trigger counter
        // With registers 350 to 352 as set here, the record is expected to read 60 mm as its lower
        // range and −60 mm as its upper one. The upper value does not need register 351: a failed
        // read of 351 still leaves it filled.
        sim->setReg(350, 100 * 256 * 1000);
        sim->setReg(351, 40 * 256 * 1000);
        sim->setReg(352, 160 * 256 * 1000);
        // Registers 353 and 354 decide z_step, and the parameterised test overrides both.
        sim->setReg(353, 512);
        sim->setReg(354, 0);
        // The width is set through the export itself, so profile_width is expected to read back
        // 1600.
        ASSERT_EQ(HVQ5_2_SET_EXTEND_PROFILE_OUTPUT_WIDTH(kId, 1600), HVQ5_RC_OK);
        // Cleared so the packet checks in each test see only that test's own traffic.
        sim->clearPacketLog();
        // The 0x5A fill makes any field the export never writes recognisable afterwards.
        std::memset(&info, 0x5A, sizeof(info));
    }

    HVQ5_2_MODEL_INFO info;
};

// One case of the z-step table: the two register values and the z_step the record must then hold.
struct CodeKind {
    uint32_t reg354;
    uint32_t reg353;
    double zStep;
};

// Lets gtest name a failing case by its registers; zStep is left out because it is the
// expectation.
void PrintTo(const CodeKind& kind, std::ostream* out) {
    *out << "register 354 = " << kind.reg354 << ", register 353 = " << kind.reg353;
}

class ModelInfoByCodeKind : public ModelInfo, public ::testing::WithParamInterface<CodeKind> {};

TEST_P(ModelInfoByCodeKind, RecordInFieldOrder) {
    sim->setReg(354, GetParam().reg354);
    sim->setReg(353, GetParam().reg353);
    ASSERT_EQ(HVQ5_2_GetModelInfos(kId, &info), HVQ5_RC_OK);

    EXPECT_STREQ(info.head_model, "5160D");
    EXPECT_EQ(info.batch_length, 500);
    EXPECT_EQ(info.profile_width, 1600);
    EXPECT_DOUBLE_EQ(info.x_pitch, 0.05);
    EXPECT_DOUBLE_EQ(info.y_pitch, 0.1);
    EXPECT_STREQ(info.head_serial, "HS-0123456789ABC");
    EXPECT_STREQ(info.controller_serial, "CS-9876543210XYZ");
    // Without clearing, byte 31 would still hold the 0x5A fill from SetUp.
    EXPECT_EQ(info.head_serial[31], 0) << "serial fields are cleared first";
    EXPECT_EQ(info.encoder, 4242u);
    EXPECT_EQ(info.trigger_count, 99u);
    EXPECT_STREQ(info.version, "1.1.2.0");
    EXPECT_EQ(info.version[15], 0);
    EXPECT_DOUBLE_EQ(info.range_lower_mm, 60.0);
    EXPECT_DOUBLE_EQ(info.range_upper_mm, -60.0);
    // 4096 points at 0.05 mm, centred on 0.
    EXPECT_NEAR(info.x_first, -102.4, 1e-9);
    // x_first is −2048 × 0.05 = −102.4 and x_last is 2047 × 0.05 = 102.35, the last of the 4096
    // points.
    EXPECT_NEAR(info.x_last, 102.35, 1e-9);
    EXPECT_DOUBLE_EQ(info.z_step, GetParam().zStep);

    // Record bytes at the offsets other programs read.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    double zStep = 0.0;
    // Reading z_step straight from byte 160 ties the record's layout into the test, so moving the
    // field fails here even when the named member still matches. memcpy avoids reading a double
    // through a misaligned or differently typed pointer.
    std::memcpy(&zStep, bytes + 160, sizeof(zStep));
    EXPECT_DOUBLE_EQ(zStep, GetParam().zStep);
}

// Kind 0 gives 0.5 with scale 512 and 0.0 with scale 0; kind 1 gives 0.00390625, which is 1/256;
// kinds 2 and 3 give 0.0. Kind 4 is refused in its own test.
INSTANTIATE_TEST_SUITE_P(Register354, ModelInfoByCodeKind,
                         ::testing::Values(CodeKind{0, 512, 0.5}, CodeKind{0, 0, 0.0}, CodeKind{1, 512, 0.00390625},
                                           CodeKind{2, 512, 0.0}, CodeKind{3, 512, 0.0}),
                         [](const ::testing::TestParamInfo<CodeKind>& info) {
                             // Builds names such as Kind0Scale512, so each case needs a distinct
                             // pair of register values.
                             return "Kind" + std::to_string(info.param.reg354) + "Scale" +
                                    std::to_string(info.param.reg353);
                         });

// Kind 4 fails the call, yet version and lower range are already filled, so the code kind is
// checked only after those fields are written.
TEST_F(ModelInfo, UnknownCodeKindIsRefusedAfterTheOtherFields) {
    sim->setReg(354, 4);
    EXPECT_EQ(HVQ5_2_GetModelInfos(kId, &info), HVQ5_RC_BAD_ARGUMENT);
    EXPECT_STREQ(info.version, "1.1.2.0");
    EXPECT_DOUBLE_EQ(info.range_lower_mm, 60.0);
}

TEST_F(ModelInfo, FailedRegisterReadsStopTheRecord) {
    sim->injectRegisterFault(351, Fault{FaultKind::WrongAddressEcho, 0, 3, 6, 1});
    // A bad read of register 351 ends the call with HVQ5_RC_NOT_OPEN_VALUE and leaves the fields
    // after it unwritten.
    EXPECT_EQ(HVQ5_2_GetModelInfos(kId, &info), HVQ5_RC_NOT_OPEN_VALUE);
    EXPECT_DOUBLE_EQ(info.range_upper_mm, -60.0) << "filled before register 351 is read";
    double untouched = 0.0;
    std::memset(&untouched, 0x5A, sizeof(untouched));
    // Compared byte for byte against the 0x5A pattern, so the check does not depend on what that
    // pattern means as a double.
    EXPECT_EQ(std::memcmp(&info.range_lower_mm, &untouched, sizeof(double)), 0);

    sim->injectRegisterFault(138, Fault{FaultKind::WrongAddressEcho, 0, 3, 6, 1});
    ASSERT_EQ(HVQ5_2_GetModelInfos(kId, &info), HVQ5_RC_OK);
    // A failed batch-length read does not stop the record. The call still succeeds, and the field
    // holds the read's status code instead of a length.
    EXPECT_EQ(info.batch_length, HVQ5_RC_BAD_REPLY) << "the failed batch-length read leaves its status";
}

TEST_F(ModelInfo, PitchesAndEncoder) {
    sim->setReg(283, 0);
    // With register 283 at 0, the y pitch is −1.0 and register 284 is never read.
    EXPECT_EQ(HVQ5_2_ProfileData_YPitch(kId), -1.0);
    EXPECT_EQ(addressesOf(kReadOpcode), (std::vector<uint32_t>{283})) << "register 284 is not read";
    EXPECT_DOUBLE_EQ(HVQ5_2_ProfileData_XPitch(kId), 0.05);

    uint32_t encoder = 0;
    EXPECT_EQ(HVQ5_2_GetCurrentEncoder(kId, &encoder), HVQ5_RC_OK);
    EXPECT_EQ(encoder, 4242u);
    EXPECT_EQ(HVQ5_2_GetCurrentEncoder(kId, nullptr), HVQ5_RC_BAD_ARGUMENT);
    sim->injectRegisterFault(706, Fault{FaultKind::WrongAddressEcho, 0, 3, 6, 1});
    // The same kind of fault that gives HVQ5_RC_NOT_OPEN_VALUE in the model record gives
    // HVQ5_RC_TIMEOUT here, so each export reports a failed read its own way.
    EXPECT_EQ(HVQ5_2_GetCurrentEncoder(kId, &encoder), HVQ5_RC_TIMEOUT);
}

TEST_F(ModelInfo, OlderHeadsCountOnTheirOwnEncoderRegister) {
    takeHead(olderHead());
    uint32_t encoder = 0;
    EXPECT_EQ(HVQ5_2_GetCurrentEncoder(kId, &encoder), HVQ5_RC_OK);
    EXPECT_EQ(encoder, 1111u);
}

TEST_F(ModelInfo, XRoiOfTheExampleAndItsRefusals) {
    takeHead(olderHead());  // 3200 points on 2048 columns
    // Asking for points 100 to 1000 writes 592 to register 358 and then 64 to register 359.
    // Reading the window back gives start 100 and end 1024, not the 1000 asked for.
    ASSERT_EQ(HVQ5_2_SET_X_ROI(kId, 100, 1000), HVQ5_RC_OK);
    const auto writes = packetsOf(kWriteOpcode);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].address, 358u);
    EXPECT_EQ(writes[0].value, 592u);
    EXPECT_EQ(writes[1].address, 359u);
    EXPECT_EQ(writes[1].value, 64u);

    uint32_t start = 0;
    int end = 0;
    ASSERT_EQ(HVQ5_2_GET_X_ROI(kId, &start, &end), HVQ5_RC_OK);
    EXPECT_EQ(start, 100u);
    EXPECT_EQ(end, 1024);

    sim->clearPacketLog();
    // Refused inputs: a zero width, a reversed window, a negative start and an end past the older
    // head's 3200 points.
    const std::pair<int, int> refused[] = {{100, 100}, {1000, 100}, {-1, 10}, {0, 3201}};
    for (const auto& [first, last] : refused)
        EXPECT_EQ(HVQ5_2_SET_X_ROI(kId, first, last), HVQ5_RC_BAD_ARGUMENT) << first << ".." << last;
    EXPECT_EQ(HVQ5_2_GET_X_ROI(kId, nullptr, &end), HVQ5_RC_BAD_ARGUMENT);
    EXPECT_EQ(HVQ5_2_GET_X_ROI(kId, &start, nullptr), HVQ5_RC_BAD_ARGUMENT);
    // None of the refusals, including the null outputs, sent any packet.
    EXPECT_TRUE(sim->packetLog().empty());

    sim->injectRegisterFault(358, Fault{FaultKind::WrongAddressEcho, 0, 3, 6, 1});
    EXPECT_EQ(HVQ5_2_SET_X_ROI(kId, 0, 50), HVQ5_RC_BAD_REPLY);
    // Register 358 is written before 359, and a failed write to 358 stops there with
    // HVQ5_RC_BAD_REPLY.
    EXPECT_EQ(addressesOf(kWriteOpcode), (std::vector<uint32_t>{358})) << "no first column after a failed width";
}

}  // namespace
