// The register TIF ("tif数据 (*.tif)") of a batch of the parts scene, from a
// simulated head with the simulator's own registers (nothing set by the
// test), read back by Pillow: every measured point is 32768 + its height in
// micrometres, at the heights the scene is described with.
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/qt/client_fixture.h"
#include "tests/views_height/export/export_readers.h"
#include "tools/sensor_sim/object_scene.h"
#include "views/height/height_export.h"
#include "views/height/height_export_runner.h"
#include "views/height/height_export_writers.h"
#include "tests/support/parts_scene_spots.h"

namespace {

constexpr double kInvalid = -9999.0;
constexpr int kFrames = 1000;  // one part passes
constexpr int kPoints = 4096;  // the whole camera of the default head: two points per column

class PartsSceneTif : public mirevo::test::ClientFixture {
protected:
    mirevo::test::ClientSensorOptions sensorOptions() const override {
        mirevo::test::ClientSensorOptions options;
        options.knobs.batchMode = 1;
        options.batchLength = kFrames;
        return options;
    }
    void TearDown() override {
        client().stopAcquisition();
        mirevo::test::ClientFixture::TearDown();
    }
};

using mirevo::test::kPartsSceneSpots;
using mirevo::test::PartsSceneSpot;

TEST_F(PartsSceneTif, EveryMeasuredPointIsItsHeightAbove32768) {
    int withIntensity = 1;
    ASSERT_EQ(client().cfgRegister(1, 233, &withIntensity), 0);
    sensor_sim::BatchPlan plan = sensor().batchPlan(kFrames);
    plan.frameSource = sensor_sim::objectSceneFrames(sensor().head());
    sensor().streamer().setPlan(plan);
    ASSERT_EQ(client().startBatchAcquisition(true), 0);
    ASSERT_TRUE(waitUntil([&] { return client().batchComplete.load() && client().batchProfileCount == kFrames; },
                          90000))
        << client().batchProfileCount;
    std::vector<std::vector<double>> heights;
    {
        std::lock_guard<std::mutex> lock(client().batchMutex);
        for (int r = 0; r < kFrames; ++r) heights.push_back(client().batchHeights[static_cast<size_t>(r)]);
    }
    ASSERT_EQ(heights[0].size(), static_cast<size_t>(kPoints));

    const std::string path = (workFolder() / "parts.tif").string();
    HeightExportRunner runner;
    HeightExportResult result;
    bool done = false;
    QWidget owner;
    exportHeightData(&owner, QString::fromStdString(path), HeightExportOrigin::AutoSave, &runner,
                     [&](const HeightExportResult& r) {
                         result = r;
                         done = true;
                     });
    ASSERT_TRUE(waitUntil([&] { return done; }, 60000));
    ASSERT_EQ(result.status, HeightExportStatus::Written) << heightExportStatusText(result.status);

    const export_test::ReaderBlock tif = export_test::readFile(path);
    ASSERT_TRUE(tif.read()) << tif.error;
    EXPECT_EQ(tif.tiff, (std::vector<std::string>{"tiff", "uint16", std::to_string(kFrames), std::to_string(kPoints)}));
    ASSERT_EQ(tif.rows.size(), static_cast<size_t>(kFrames));
    const auto code = [&](int row, int point) { return tif.rows[static_cast<size_t>(row)][static_cast<size_t>(point)]; };
    for (const PartsSceneSpot& spot : kPartsSceneSpots) {
        SCOPED_TRACE(std::string(spot.what) + " at column " + std::to_string(spot.column) + ", row " +
                     std::to_string(spot.row));
        EXPECT_NEAR(code(spot.row, 2 * spot.column), spot.micrometres == 0 ? 0 : 32768 + spot.micrometres, 1);
    }
    // Every point the batch measured, whatever its height: none lost to 0.
    int measured = 0, lost = 0, wrong = 0;
    for (int r = 0; r < kFrames; ++r) {
        ASSERT_EQ(tif.rows[static_cast<size_t>(r)].size(), static_cast<size_t>(kPoints)) << r;
        for (int p = 0; p < kPoints; ++p) {
            const double h = heights[static_cast<size_t>(r)][static_cast<size_t>(p)];
            if (h == kInvalid) {
                wrong += code(r, p) != 0;
                continue;
            }
            ++measured;
            lost += code(r, p) == 0;
            wrong += std::abs(code(r, p) - (32768.0 + h * 1000.0)) > 1.0;
        }
    }
    EXPECT_GT(measured, kFrames * kPoints / 2);
    EXPECT_EQ(lost, 0) << "of " << measured << " measured points";
    EXPECT_EQ(wrong, 0) << "of " << kFrames * kPoints << " points";
}

}  // namespace
