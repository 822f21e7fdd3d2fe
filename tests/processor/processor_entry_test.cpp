// The processor's entries on their own: fixed-point rows, frames of every size,
// the debug dumps and the geometry by series.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sensor_interface/processing/debug_dump.h"
#include "sensor_interface/processing/fixed_point.h"
#include "tests/processor/frame_scene.h"
#include "tests/support/temp_dir.h"

namespace processor_test {
namespace {

// Builds one processor per test, kColumns wide, over settings and params that configure_scene
// fills. bind takes the addresses of settings and params, so they are declared before processor:
// they are constructed first and destroyed last.
class SceneProcessor : public ::testing::Test {
protected:
    // The scene values are filled before bind hands their addresses over. The linear calibration,
    // which gives distance 2 × row as the falling-calibration comment puts it, is set last on the
    // bound processor.
    SceneProcessor() : processor(kColumns, kColumns, 1.0) {
        configure_scene(settings, params);
        processor.bind(&settings, &params);
        processor.setCalibration(linear_calibration());
    }

    // Sends one frame of 16-bit words through process. The word buffer goes in under a uint32_t
    // pointer, the point count is the vector's size and every gray byte is 90. It returns
    // process's result, which the frame-size test reads as the number of grid points filled.
    int run16(const std::vector<uint16_t>& words, int startColumn = 0) {
        // Exactly as many words and gray bytes as points: a read past them is a fault.
        std::vector<uint8_t> gray(words.size(), 90);
        return processor.process(0, reinterpret_cast<const uint32_t*>(words.data()), gray.data(),
                                 startColumn, static_cast<int>(words.size()), false, false,
                                 false, 1);
    }

    hvq5_settings settings;
    zp_laser_reg::laser_params params;
    ProfileProcessor processor;
};

// An unbound processor refuses both entries even when given full buffers: process answers -1 and
// preprocessFixed answers a null pointer.
TEST_F(SceneProcessor, NothingIsProcessedWithoutSettings) {
    ProfileProcessor unbound(kColumns, kColumns, 1.0);
    const std::vector<uint32_t> words(kColumns, 0);
    EXPECT_EQ(unbound.process(1, words.data(), nullptr, 0, kColumns, true, false, true, 1), -1);
    const std::vector<double> rows(kColumns, 10.0);
    EXPECT_EQ(unbound.preprocessFixed(rows.data(), 0, kColumns), nullptr);
}

// Each case sends n identical words starting at startColumn. The count is n cut off at the grid's
// end: 100 words at 840 give 8, and 5 at 848 give 0. Valid heights appear only from 18 points up,
// so frames of 17 or fewer give none, and neither does the 8-point tail.
TEST_F(SceneProcessor, FramesOfAnySizeGiveTheirGridCountAndOnlyReadTheirPoints) {
    struct Case {
        int n;
        int startColumn;
        int count;
        bool anyValid;
    } cases[] = {{0, 0, 0, false},   {1, 0, 1, false},     {8, 0, 8, false},
                 {16, 0, 16, false}, {17, 0, 17, false},   {18, 0, 18, true},
                 {40, 0, 40, true},  {100, 840, 8, false}, {848, 0, 848, true},
                 {5, 848, 0, false}};
    for (const Case& c : cases) {
        std::vector<uint16_t> words(static_cast<size_t>(c.n), uint16_t(32768 + 10));
        EXPECT_EQ(run16(words, c.startColumn), c.count) << c.n << "@" << c.startColumn;
        bool anyValid = false;
        // The whole heights row is scanned. The last case expects no valid height right after the
        // full 848-point frame, which shows that a call keeps no valid height from the call before
        // it.
        for (int p = 0; p < kColumns; ++p) anyValid |= processor.heightsOut()[p] != kInvalid;
        EXPECT_EQ(anyValid, c.anyValid) << c.n << "@" << c.startColumn;
    }
}

// Every row is 495 except a two-row gap at 100 and 101. preprocessFixed keeps the gap as kNoPeak.
// processFixed then fills peakRows there with the neighbours' 495 and gives column 101 a height of
// 10, which is 1000 - 990 as in the falling-calibration test.
TEST_F(SceneProcessor, RunsOnlyStopsAfterRepairingThePeakRows) {
    std::vector<double> rows(kColumns, 495.0);
    rows[100] = rows[101] = kNoPeak;
    const double* distances = processor.preprocessFixed(rows.data(), 0, kColumns);
    ASSERT_NE(distances, nullptr);
    // 990 is 2 × 495 under the linear calibration.
    EXPECT_DOUBLE_EQ(distances[99], 990.0);
    EXPECT_DOUBLE_EQ(distances[100], kNoPeak);
    EXPECT_EQ(processor.processFixed(255, distances, nullptr, 0, kColumns, false, true, false, 1), 0);
    EXPECT_DOUBLE_EQ(processor.peakRows()[100], 495.0);
    EXPECT_DOUBLE_EQ(processor.columnZ()[101], 10.0);
}

// A word is a row in 16.16 fixed point, so (10 << 16) + 0x4000 is 10 + 16384 / 65536 = 10.25. Zero
// and 640 << 16 are no peak, while 639 plus the largest fraction and the smallest nonzero word are
// still rows.
TEST(FixedPointRows, WordsBecomeRowsInsideTheCamera) {
    struct Case {
        uint32_t word;
        double row;
    } cases[] = {{0, kNoPeak},
                 {1, 1.0 / 65536},
                 {640u << 16, kNoPeak},
                 {(639u << 16) + 0xFFFF, 639 + 65535.0 / 65536},
                 {(10u << 16) + 0x4000, 10.25}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(peak_row(c.word, kCameraRows), c.row) << c.word;
}

// interpolate_row_lut reads point i in table column startColumn + i and blends the two table rows
// around its row. Row 10.25 in column 5 gives 5000 plus 0.75 × 100 + 0.25 × 121.
TEST(FixedPointRows, RowTableIsInterpolatedInThePointsOwnCameraColumn) {
    // Entry (r, c) = 1000 x c + r^2: the column shows in the thousands.
    cv::Mat table(kRowTableRows, 20, CV_64F);
    for (int r = 0; r < table.rows; ++r)
        for (int c = 0; c < table.cols; ++c) table.at<double>(r, c) = 1000.0 * c + r * r;
    // The six points fall in columns 5 to 10. Rows 0 and -1 give no distance. Row 3.0 in column 10
    // lands exactly on a table row and takes it alone: 10000 + 9.
    const double rows[] = {10.25, 0.0, -1.0, 1214.5, 1215.0, 3.0};
    double out[6];
    EXPECT_EQ(interpolate_row_lut(table, rows, 5, 6, out), 0);
    EXPECT_DOUBLE_EQ(out[0], 5000.0 + 0.75 * 100 + 0.25 * 121);  // column 5, rows 10 and 11
    EXPECT_DOUBLE_EQ(out[1], kNoPeak);
    EXPECT_DOUBLE_EQ(out[2], kNoPeak);
    EXPECT_DOUBLE_EQ(out[3], 8000.0 + 0.5 * 1214 * 1214 + 0.5 * 1215 * 1215);
    EXPECT_DOUBLE_EQ(out[4], kNoPeak);  // no table row above it
    EXPECT_DOUBLE_EQ(out[5], 10000.0 + 9);
    // Columns beyond the table have no distance.
    const double sameRows[] = {3.0, 3.0, 3.0};
    // Starting at column 18, the three points fall in columns 18, 19 and 20. The table has 20
    // columns, so column 19 gives 19000 + 9, and column 20, one past the end, gives no distance.
    EXPECT_EQ(interpolate_row_lut(table, sameRows, 18, 3, out), 0);
    EXPECT_DOUBLE_EQ(out[1], 19009.0);
    EXPECT_DOUBLE_EQ(out[2], kNoPeak);
}

// Both limits are inclusive: 900 and 1100 stay, while values 0.01 beyond them are replaced in
// place by kNoPeak.
TEST(FixedPointRows, DistancesOnTheLimitsStayValid) {
    double d[] = {899.99, 900.0, 1000.0, 1100.0, 1100.01};
    limit_distances(d, 5, 900.0, 1100.0);
    EXPECT_DOUBLE_EQ(d[0], kNoPeak);
    EXPECT_DOUBLE_EQ(d[1], 900.0);
    EXPECT_DOUBLE_EQ(d[3], 1100.0);
    EXPECT_DOUBLE_EQ(d[4], kNoPeak);
}

// The row table turns peak rows into distances whichever way the head's
// calibration runs: one falling with the row (2 x (640 - row)), whose camera
// sees the scene mirrored, gives the rising one's (2 x row) distances, limits
// (registers 356 and 355: 900 to 1100), invalid points and heights.
TEST(FixedPointRows, ACalibrationFallingWithTheRowServesAsOneRising) {
    struct Case {
        const char* what;
        uint32_t risingWord;  // the rising camera's fixed-point word; the falling one sees 640 rows less it
        double distance;
    };
    // One camera row in the 16.16 words.
    constexpr uint32_t kRow = 65536;
    // Distances are 2 × row, so 495.25 gives 990.5. Rows 449.5 and 550.5 give 899 and 1101, just
    // outside the 900 to 1100 limits.
    const Case cases[] = {
        {"plane", 495 * kRow, 990.0},
        {"between two table rows", 495 * kRow + kRow / 4, 990.5},
        {"on the lower limit", 450 * kRow, 900.0},
        {"on the upper limit", 550 * kRow, 1100.0},
        {"below the lower limit", 449 * kRow + kRow / 2, kNoPeak},
        {"above the upper limit", 550 * kRow + kRow / 2, kNoPeak},
        {"no peak", 0, kNoPeak},
    };
    // Every calibration column gets only its last two coefficients set, -2 and 2 × kCameraRows,
    // which is the 2 × (640 - row) curve of the comment above.
    CalibrationTable falling(kCalibrationColumns, std::vector<double>(kCalibrationCoefficients, 0.0));
    for (auto& coefficients : falling) {
        coefficients[kCalibrationCoefficients - 2] = -2.0;
        coefficients[kCalibrationCoefficients - 1] = 2.0 * kCameraRows;
    }
    // Each pass builds its own settings, params and processor, so the falling table never carries
    // into the rising pass.
    for (const bool fallingRows : {false, true}) {
        hvq5_settings settings;
        zp_laser_reg::laser_params params;
        configure_scene(settings, params);
        ProfileProcessor processor(kColumns, kColumns, 1.0);
        processor.bind(&settings, &params);
        ASSERT_TRUE(processor.setCalibration(fallingRows ? falling : linear_calibration()));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(fallingRows ? "falling, " : "rising, ") + c.what);
            // Mirroring a row r gives 640 - r, whose falling distance 2 × (640 - (640 - r)) equals
            // the rising 2 × r. A zero word is left at zero, so it stays no peak in both cameras.
            const uint32_t word = fallingRows && c.risingWord != 0 ? kCameraRows * kRow - c.risingWord : c.risingWord;
            // Every column gets the same row, so column 400 stands for the whole frame.
            std::vector<double> rows(kColumns, peak_row(word, kCameraRows));
            const double* distances = processor.preprocessFixed(rows.data(), 0, kColumns);
            ASSERT_NE(distances, nullptr);
            EXPECT_DOUBLE_EQ(distances[400], c.distance);
            ASSERT_GE(processor.processFixed(255, distances, nullptr, 0, kColumns, false, false, false, 1), 0);
            // Height is 1000 minus the distance, or kInvalid wherever the distance was dropped.
            EXPECT_DOUBLE_EQ(processor.heightsOut()[400], c.distance == kNoPeak ? kInvalid : 1000.0 - c.distance);
        }
    }
    // A row the camera does not have is no peak, in either camera.
    EXPECT_DOUBLE_EQ(peak_row(kCameraRows * kRow, kCameraRows), kNoPeak);
}

// pointsPerColumn is points / columns: 3200 / 2048 = 1.5625 and 6000 / 2048 = 2.9296875. Dividing
// by 2048 is exact in binary, so EXPECT_EQ can compare these doubles exactly. A series with no
// entry gives an empty optional.
TEST(ModelGeometry, SeriesTable) {
    struct Case {
        char series;
        int columns, rows, points;
        double perColumn;
    } cases[] = {{'3', 848, 640, 848, 1.0},
                 {'4', 2048, 608, 3200, 1.5625},
                 {'5', 2048, 1024, 4096, 2.0},
                 {'6', 2048, 1024, 6000, 2.9296875}};
    for (const Case& c : cases) {
        const auto g = model_geometry_for_series(c.series);
        ASSERT_TRUE(g.has_value()) << c.series;
        EXPECT_EQ(g->columns, c.columns);
        EXPECT_EQ(g->rows, c.rows);
        EXPECT_EQ(g->points, c.points);
        EXPECT_EQ(g->pointsPerColumn, c.perColumn);
    }
    EXPECT_FALSE(model_geometry_for_series('7').has_value());
}

// Dumps are written into the working folder: each test gets a fresh one.
class Dumps : public ::testing::Test {
protected:
    // folder is declared before workingDir, so the temporary folder exists before the working
    // folder is moved into it and outlives that move.
    Dumps() : workingDir(folder.path()) {}
    // data_save_enabled is a global switch. Clearing it here keeps a test that turned dumps on
    // from making later tests write files.
    ~Dumps() override { data_save_enabled = 0; }

    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Values on the first line of a dump file.
    int valuesIn(const std::string& name) const {
        std::ifstream in(folder.path() / name);
        std::string line;
        std::getline(in, line);
        // The number of values is counted as the number of commas on the line.
        return static_cast<int>(std::count(line.begin(), line.end(), ','));
    }

    mirevo::test::TempDir folder;
    mirevo::test::ScopedWorkingDir workingDir;
};

// Dumps stay off here. One 16-bit frame and, after fixed-point words are announced, one
// fixed-point frame give two height rows and leave the folder empty.
TEST_F(Dumps, NoFileWhileSwitchedOff) {
    SceneReceiver scene;
    scene.sendScene(Words::Bits16, 1);
    scene.announce(0, kColumns, Words::FixedPoint);
    scene.sendScene(Words::FixedPoint, 1);
    EXPECT_EQ(scene.rows->heights.size(), 2u);
    EXPECT_TRUE(files().empty());
}

// With dumps on, a fixed-point frame of 600 points from column 100 is sent. The per-point dumps
// hold 600 values and the full-grid ones kColumns, while gray_after and begZ hold 16 fewer.
TEST_F(Dumps, SwitchedOnEachDumpHoldsOnlyValuesThatExist) {
    data_save_enabled = 1;
    SceneReceiver scene;
    scene.announce(100, 600, Words::FixedPoint);
    scene.sendScene(Words::FixedPoint, 1, 100, 600);
    EXPECT_EQ(valuesIn("fvals0.md"), 600);
    EXPECT_EQ(valuesIn("fvals.md"), 600);
    EXPECT_EQ(valuesIn("_tmp_zs.md"), kColumns);
    EXPECT_EQ(valuesIn("gray.md"), 600);
    EXPECT_EQ(valuesIn("gray_after.md"), 600 - 16);
    EXPECT_EQ(valuesIn("begZ.md"), 600 - 16);
    EXPECT_EQ(valuesIn("_outlines_after_res.md"), 600);
    // "2 x n" values, but the rows hold only the sensor's points.
    EXPECT_EQ(valuesIn("_outlines_end.md"), kColumns);
    EXPECT_EQ(valuesIn("gray_end.md"), kColumns);
}

}  // namespace
}  // namespace processor_test
