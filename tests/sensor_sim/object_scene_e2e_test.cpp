// The parts scene that mirevo-sensor-sim shows by default, measured through
// the exported functions: a batch whose rows differ as the parts pass, and a
// live profile that is a cut through them, at the heights the scene gives.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "sensor_interface/registry/hvq5_api.h"
#include "tests/acceptance/batch_taker.h"
#include "tests/acceptance/scene_sensor.h"
#include "tests/support/parts_scene_spots.h"
#include "tools/sensor_sim/batch_stream.h"
#include "tools/sensor_sim/live_scene.h"
#include "tools/sensor_sim/object_scene.h"
#include "tools/sensor_sim/sim_models.h"

namespace {

constexpr int kArea = 141;
constexpr int kId = 0;
constexpr int kColumns = 2048;
constexpr int kFrames = 1000;  // one part passes

// Heights in the batch rows and the live profile: micrometres x 100.
constexpr int32_t mm(double millimetres) { return static_cast<int32_t>(millimetres * 100000.0); }

using mirevo::test::kPartsSceneSpots;
using mirevo::test::PartsSceneSpot;

// What a place of the scene shows in the batch rows and the live profile.
int32_t rowValueOf(const PartsSceneSpot& spot) {
    return spot.micrometres == 0 ? acceptance::kInvalidRow : mm(spot.micrometres / 1000.0);
}

class PartsScene : public acceptance::InterfaceTest, public ::testing::WithParamInterface<const char*> {
protected:
    void start(const std::string& model, sensor_sim::OpenKnobs knobs = {}) {
        sensor_sim::ModelPreset preset;
        preset.model = model;
        sensors_ = std::make_unique<sensor_sim::SimModelSensors>(acceptance::testAddress(kArea), preset, knobs);
        ASSERT_TRUE(sensors_->start());
    }
    void open() {
        const HVQ5_NET_ADDRESS address = acceptance::netAddress(sensors_->address(0));
        ASSERT_EQ(HVQ5_EthernetOpen(kId, &address), HVQ5_RC_OK);
        ASSERT_TRUE(sensors_->dataChannel(0)->waitForConnection(1, 10000));
    }
    sensor_sim::SimSensor& head() { return sensors_->head(0); }
    // The profile point on a camera column: the grid is centred on the
    // middle column and spreads the columns over the points.
    static int pointOf(int column, int points) { return points / 2 + (column - kColumns / 2) * points / kColumns; }

    void TearDown() override {
        if (streamer_) streamer_->stop();
        acceptance::InterfaceTest::TearDown();
        streamer_.reset();
        scene_.reset();
        sensors_.reset();
    }

    std::unique_ptr<sensor_sim::SimModelSensors> sensors_;
    std::shared_ptr<sensor_sim::BatchStreamer> streamer_;
    std::unique_ptr<sensor_sim::LiveScene> scene_;
};

// A head that sends distance words (series '5') and one that sends the peak
// rows of its camera (series '4').
TEST_P(PartsScene, ABatchShowsThePartsHeightsRowByRow) {
    start(GetParam());
    std::shared_ptr<sensor_sim::DataChannelService> channel(sensors_->dataChannel(0),
                                                            [](sensor_sim::DataChannelService*) {});
    streamer_ = std::make_shared<sensor_sim::BatchStreamer>(channel);
    sensor_sim::BatchPlan plan = acceptance::scenePlan(kFrames, {kColumns, 0});
    plan.frameSource = sensor_sim::objectSceneFrames(head());
    streamer_->setPlan(plan);
    ASSERT_TRUE(streamer_->start(head()));
    open();
    const int width = HVQ5_2_ProfileDataWidth(kId);
    ASSERT_GT(width, 0);

    acceptance::TakenBatch batch;
    ASSERT_EQ(acceptance::triggerAndTakeOneBatch(kId, width, kFrames, 30000, batch), "");
    const std::vector<acceptance::TakenBatch> batches{batch};

    for (const PartsSceneSpot& spot : kPartsSceneSpots) {
        SCOPED_TRACE(std::string(spot.what) + " at column " + std::to_string(spot.column) + ", row " +
                     std::to_string(spot.row));
        const int32_t height = batch.profiles[static_cast<size_t>(spot.row) * width + pointOf(spot.column, width)];
        if (spot.micrometres == 0)
            EXPECT_EQ(height, acceptance::kInvalidRow);
        else
            EXPECT_NEAR(height, rowValueOf(spot), 1);
    }
    // The cylinder's round top: 4 mm of radius above its axis 14 mm high, 2 mm
    // (100 columns) off its axis.
    const size_t offAxis = static_cast<size_t>(500) * width + pointOf(996, width);
    EXPECT_NEAR(batch.profiles[offAxis], mm(14.0) + 100.0 * std::sqrt(4000.0 * 4000.0 - 2000.0 * 2000.0), 100);
    // The parts are bright, the belt dark.
    EXPECT_GT(batch.intensity[static_cast<size_t>(500) * width + pointOf(1400, width)],
              batch.intensity[static_cast<size_t>(50) * width + pointOf(1400, width)]);
}

INSTANTIATE_TEST_SUITE_P(Series, PartsScene, ::testing::Values("ZP5160", "ZP4100"));

class PartsLiveProfile : public PartsScene {};

TEST_F(PartsLiveProfile, IsACutThroughTheParts) {
    sensor_sim::OpenKnobs knobs;
    knobs.batchMode = 0;  // the live profile is read outside batch mode
    start("ZP5160", knobs);
    constexpr int kRow = 700;
    const double reference = static_cast<double>(head().reg(350) >> 8);
    scene_ = std::make_unique<sensor_sim::LiveScene>("ZP5160", sensor_sim::simGeometry("ZP5160").rows);
    scene_->setPeakRowSource([reference](uint32_t) { return sensor_sim::objectSceneCut(kRow, reference); });
    scene_->install(head());
    open();

    constexpr int kPoints = 4096;
    std::vector<int32_t> profile(kPoints, 7);
    uint32_t encoder = 0;
    ASSERT_EQ(HVQ5_2_GetSingleProfile(kId, profile.data(), &encoder), HVQ5_RC_OK);
    int checked = 0;
    for (const PartsSceneSpot& spot : kPartsSceneSpots) {
        if (spot.row != kRow) continue;
        ++checked;
        EXPECT_NEAR(profile[pointOf(spot.column, kPoints)], rowValueOf(spot), 1) << spot.what;
    }
    EXPECT_EQ(checked, 2);
    EXPECT_NEAR(profile[pointOf(100, kPoints)], mm(6.0), 1) << "the belt";
    EXPECT_NEAR(profile[pointOf(500, kPoints)], mm(23.75), 1) << "the ramp at row 700";
    EXPECT_NEAR(profile[pointOf(896, kPoints)], mm(18.0), 1) << "the cylinder's top";
}

}  // namespace
