// A series-'4' head sends the peak row of every column, which its calibration
// turns into a distance: whether that distance rises or falls with the row is
// the head's optics. With either calibration the head opens, and its live
// profile and batches carry the same scene heights.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "sensor_interface/registry/hvq5_api.h"
#include "tests/acceptance/batch_taker.h"
#include "tests/acceptance/scene_sensor.h"
#include "tools/sensor_sim/batch_stream.h"
#include "tools/sensor_sim/debug_stream_service.h"
#include "tools/sensor_sim/sensor_model.h"
#include "tools/sensor_sim/sim_models.h"
#include "tools/sensor_sim/sim_presets.h"

namespace {

constexpr int kArea = 149;
constexpr int kId = 0;
constexpr int kCameraColumns = 2048;
constexpr int kCameraRows = 608;  // a series-'4' camera
constexpr double kPointsPerColumn = 1.5625;

// The scene's height x 100 at a camera column, as a head with the rising
// calibration measures it: the reference distance (register 350 >> 8) less
// the distance 20000 + 40 r of the column's peak row r.
int32_t sceneHeight(int column) {
    const sensor_sim::ModelPreset preset;
    const double reference = preset.range350 >> 8;
    const double distance = 20000.0 + 40.0 * sensor_sim::scenePeakRow(column, kCameraRows);
    return static_cast<int32_t>(std::trunc((reference - distance) * 100.0));
}

// A profile of the whole camera: the plane, the step over columns 1024 to
// 1535, no peak in columns 100 to 103.
void expectSceneHeights(const std::vector<int32_t>& profile, const char* what) {
    ASSERT_EQ(profile.size(), static_cast<size_t>(kCameraColumns * kPointsPerColumn)) << what;
    auto at = [&](int column) { return profile[static_cast<size_t>(std::lround(column * kPointsPerColumn))]; };
    ASSERT_NE(sceneHeight(500), sceneHeight(1200));
    for (int column : {50, 300, 700, 1000, 1700, 2000}) EXPECT_EQ(at(column), sceneHeight(column)) << what << column;
    for (int column : {1100, 1300, 1500}) EXPECT_EQ(at(column), sceneHeight(column)) << what << column;
    EXPECT_EQ(at(101), acceptance::kInvalidRow) << what << ": a column without peak";
}

struct Direction {
    const char* name;
    bool falling;
};

class CalibrationDirection : public acceptance::InterfaceTest, public ::testing::WithParamInterface<Direction> {
protected:
    void startSensor(uint32_t batchMode) {
        sensor_sim::ModelPreset preset = sensor_sim::series4Preset();
        preset.fallingCalibration = GetParam().falling;
        sensor_sim::OpenKnobs knobs;
        knobs.batchMode = batchMode;
        sensors_ = std::make_unique<sensor_sim::SimModelSensors>(acceptance::testAddress(kArea), preset, knobs);
        ASSERT_TRUE(sensors_->start());
        // The calibration the head sends: its distance at rows 100 and 101 of a column.
        sensor_sim::SensorModel& model = sensors_->head(0).model();
        ASSERT_EQ(model.distanceAt(700, 101) < model.distanceAt(700, 100), GetParam().falling);
    }
    void open() {
        const HVQ5_NET_ADDRESS address = acceptance::netAddress(sensors_->address(0));
        ASSERT_EQ(HVQ5_EthernetOpen(kId, &address), HVQ5_RC_OK);
        ASSERT_TRUE(sensors_->dataChannel(0)->waitForConnection(1, 10000));
    }
    void TearDown() override {
        if (streamer_) streamer_->stop();
        acceptance::InterfaceTest::TearDown();
        streamer_.reset();
        sensors_.reset();
    }

    std::unique_ptr<sensor_sim::SimModelSensors> sensors_;
    std::shared_ptr<sensor_sim::BatchStreamer> streamer_;
};

TEST_P(CalibrationDirection, TheLiveProfileCarriesTheSceneHeights) {
    startSensor(0);  // the live profile is read outside batch mode
    open();
    const int width = HVQ5_2_ProfileDataWidth(kId);
    ASSERT_EQ(width, kCameraColumns * kPointsPerColumn);
    std::vector<int32_t> profile(static_cast<size_t>(width), 7);
    uint32_t encoder = 0;
    ASSERT_EQ(HVQ5_2_GetSingleProfile(kId, profile.data(), &encoder), HVQ5_RC_OK);
    expectSceneHeights(profile, "live profile");
}

TEST_P(CalibrationDirection, ABatchCarriesTheSceneHeights) {
    constexpr int kFrames = 4;
    startSensor(1);
    // The data channel belongs to the simulated sensor, which outlives the streamer.
    std::shared_ptr<sensor_sim::DataChannelService> channel(sensors_->dataChannel(0),
                                                            [](sensor_sim::DataChannelService*) {});
    streamer_ = std::make_shared<sensor_sim::BatchStreamer>(channel);
    streamer_->setPlan(acceptance::scenePlan(kFrames, {kCameraColumns, 0}));
    ASSERT_TRUE(streamer_->start(sensors_->head(0)));
    open();
    const int width = HVQ5_2_ProfileDataWidth(kId);
    ASSERT_EQ(width, kCameraColumns * kPointsPerColumn);

    acceptance::TakenBatch batch;
    ASSERT_EQ(acceptance::triggerAndTakeOneBatch(kId, width, kFrames, 20000, batch), "");
    const std::vector<acceptance::TakenBatch> batches{batch};
    ASSERT_EQ(batch.batchNumber, 1) << "the first batch the head ran";
    for (int f = 0; f < kFrames; ++f) {
        const auto first = batch.profiles.begin() + static_cast<std::ptrdiff_t>(f) * width;
        SCOPED_TRACE("frame " + std::to_string(f));
        expectSceneHeights(std::vector<int32_t>(first, first + width), "batch");
    }
}

INSTANTIATE_TEST_SUITE_P(Calibrations, CalibrationDirection,
                         ::testing::Values(Direction{"rising", false}, Direction{"falling", true}),
                         [](const ::testing::TestParamInfo<Direction>& info) { return std::string(info.param.name); });

}  // namespace
