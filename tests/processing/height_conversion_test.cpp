/*
 * Checks how raw sensor words become distances, heights and x positions, how calibration
 * polynomials become a row table and are checked for faults, and how a ProfileProcessor builds and
 * aligns its x grid. The free functions are checked against hand-traced numbers. The
 * ProcessorCalibration fixture binds one processor to a settings object and a zeroed parameter
 * block, and each test installs a table with setCalibration before building or aligning grids.
 * Alignment depends on the model text through reference rows stored in the settings' extension
 * block, so tests set or reset the model before calling applyReferenceRows.
 */
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sensor_interface/processing/height_conversion.h"
#include "sensor_interface/processing/profile_processor.h"
#include "sensor_interface/settings/hvq5_settings.h"

namespace {

constexpr uint32_t kReg350 = 0x00C80000;  // 200.0 distance units at code 32768

// Height is base − (code − 32768) × scale, so code 32769 gives base − 256 and code 32767 gives
// base + 256. Code 0 is not a height: it gives the no-peak value −1.
TEST(RawToHeight, SixteenBitWordsAroundTheMiddleCode) {
    const uint16_t raw[] = {32768, 0, 32769, 32767};
    double out[4];
    const double base = kReg350 / 256.0;
    const double scale = 65536.0 / 256.0;  // register 353 = 256
    raw16_to_height(raw, out, 4, scale, base, kNoPeak);
    EXPECT_DOUBLE_EQ(out[0], kReg350 / 256.0);
    EXPECT_DOUBLE_EQ(out[1], -1.0);
    EXPECT_DOUBLE_EQ(out[2], base - 256.0);
    EXPECT_DOUBLE_EQ(out[3], base + 256.0);
}

// Each word step is 1/256 of a distance unit and is subtracted: 2^31 + 512 gives base − 512/256 =
// base − 2. Word 0 yields the −1 passed as the no-peak value.
TEST(RawToHeight, ThirtyTwoBitWordsAroundTheMiddleCode) {
    const uint32_t raw[] = {2147483648u, 0, 2147483648u + 512};
    double out[3];
    raw32_to_height(raw, out, 3, kReg350, -1.0f);
    EXPECT_DOUBLE_EQ(out[0], kReg350 / 256.0);
    EXPECT_DOUBLE_EQ(out[1], -1.0);
    EXPECT_DOUBLE_EQ(out[2], kReg350 / 256.0 - 2.0);
}

// Height is reference − distance and is kept only within the bounds, both ends included. 1100 →
// −100 and 900 → 100 stay; 1100.5 and 899.5 fall just outside and become invalid, as does the
// no-peak −1.
TEST(RawToHeight, ClippingKeepsBoundsAndTurnsNoPeakInvalid) {
    // reference 1000, heights from -100 to 100
    double z[] = {1000.0, -1.0, 1100.0, 900.0, 1100.5, 899.5};
    distances_to_heights(z, 6, 1000.0, -100.0, 100.0);
    EXPECT_DOUBLE_EQ(z[0], 0.0);
    EXPECT_DOUBLE_EQ(z[1], kInvalidHeight);
    EXPECT_DOUBLE_EQ(z[2], -100.0);
    EXPECT_DOUBLE_EQ(z[3], 100.0);
    EXPECT_DOUBLE_EQ(z[4], kInvalidHeight);
    EXPECT_DOUBLE_EQ(z[5], kInvalidHeight);
}

TEST(RawToHeight, XPositionsFromDistanceAndColumn) {
    const double dist[] = {10.0, kInvalidHeight, -1.0};
    double x[3];
    // scale 0.5 D^2 + 0 D + 1, offset 2 D + 3, 8 columns (centre 4), first column 5
    compute_x_positions(0.5, 0.0, 1.0, dist, x, 5, 3, 2.0, 3.0, 8, kInvalidHeight);
    // x = scale(D) × (column − centre) + offset(D). For D = 10 at column 5: scale 0.5·100 + 1 = 51
    // and offset 23. For D = −1 at column 7: 1.5 × 3 + (2·−1 + 3).
    EXPECT_DOUBLE_EQ(x[0], 51.0 * 1 + 23.0);
    EXPECT_DOUBLE_EQ(x[1], kInvalidHeight);
    EXPECT_DOUBLE_EQ(x[2], 1.5 * 3 + 1.0);  // a point without peak still gets an x
}

TEST(Calibration, PolyEvalHasTheHighestPowerFirst) {
    const double coef[] = {2.0, -3.0, 5.0};
    // 2·4² − 3·4 + 5 = 25. With a count of 1, only the first coefficient is used, as a constant.
    EXPECT_DOUBLE_EQ(poly_eval(coef, 3, 4.0), 2 * 16 - 3 * 4 + 5);
    EXPECT_DOUBLE_EQ(poly_eval(coef, 1, 4.0), 2.0);
}

TEST(Calibration, RowTableHoldsEachColumnPolynomialPerRow) {
    CalibrationTable table(3, std::vector<double>(10, 0.0));
    table[0][7] = 1.0, table[0][8] = 2.0, table[0][9] = 3.0;  // r^2 + 2r + 3
    table[1][9] = 7.0;
    table[2][0] = 1e-27;  // 1e-27 r^9
    cv::Mat out;
    // Index 9 is the constant term and index 0 the r^9 term. The output has one column per table
    // column, and row r holds the value at r: row 2 of column 0 is 4 + 4 + 3 = 11.
    ASSERT_EQ(build_row_lut(table, out), 0);
    ASSERT_EQ(out.rows, kRowTableRows);
    ASSERT_EQ(out.cols, 3);
    EXPECT_DOUBLE_EQ(out.at<double>(2, 0), 11.0);
    EXPECT_DOUBLE_EQ(out.at<double>(1215, 0), 1215.0 * 1215 + 2 * 1215 + 3);
    EXPECT_DOUBLE_EQ(out.at<double>(600, 1), 7.0);
    // 1215^9 is about 5.77e27, so this term contributes about 5.77.
    EXPECT_NEAR(out.at<double>(1215, 2), 1e-27 * std::pow(1215.0, 9), 1e-9);
}

TEST(Calibration, EmptyTableLeavesTheRowTableAlone) {
    cv::Mat out(2, 2, CV_64F, cv::Scalar(5.0));
    // An empty table is refused with −1, and out keeps its previous shape and values.
    EXPECT_EQ(build_row_lut({}, out), -1);
    EXPECT_EQ(out.rows, 2);
    EXPECT_DOUBLE_EQ(out.at<double>(1, 1), 5.0);
}

// A fixed-point head's distance may rise, fall or turn with the peak row (its
// optics decide): only a row-table distance that is no number, over the rows
// a peak can fall between (0 to the camera's rows), is a fault.
TEST(Calibration, OnlyADistanceThatIsNoNumberIsAFault) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> coefficients;  // (index, value); the others 0
        int cameraRows;
        bool peakRows;
        std::optional<int> faultRow;
    };
    const Case cases[] = {
        {"rising", {{8, 40.0}, {9, 20000.0}}, 608, true, std::nullopt},
        {"falling", {{8, -8.0}, {9, 100000.0}}, 608, true, std::nullopt},
        {"flat", {{9, 50000.0}}, 608, true, std::nullopt},
        {"turning: (r - 100)^2 + 5", {{7, 1.0}, {8, -200.0}, {9, 10005.0}}, 608, true, std::nullopt},
        // 1e300 r^9 leaves the doubles at row 9.
        {"beyond the doubles", {{0, 1e300}}, 608, true, 9},
        {"beyond the doubles past the camera's rows", {{0, 1e300}}, 8, true, std::nullopt},
        {"beyond the doubles on a head that sends distances", {{0, 1e300}}, 608, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Column 0 is the constant 1 in every case, so any fault must come from column 1, whose
        // coefficients each case sets.
        CalibrationTable table(2, std::vector<double>(10, 0.0));
        table[0][9] = 1.0;
        for (const auto& [index, value] : c.coefficients) table[1][index] = value;
        // 9^9 ≈ 3.9e8 times 1e300 exceeds the largest double (about 1.8e308), while 8^9 ≈ 1.3e8
        // times 1e300 does not. An 8-row camera never reaches row 9, and a head without peak rows
        // gets no fault at all.
        const auto fault = find_calibration_fault(table, 2, c.cameraRows, c.peakRows);
        ASSERT_EQ(fault.has_value(), c.faultRow.has_value());
        if (!fault) continue;
        EXPECT_EQ(fault->kind, CalibrationFault::Kind::DistanceNotFinite);
        EXPECT_EQ(fault->column, 1);
        EXPECT_EQ(fault->index, *c.faultRow);
        EXPECT_EQ(calibration_fault_text(*fault), "column 1: distance at row 9 is not finite");
    }
}

TEST(Calibration, Res16StepAndItsZeroGuard) {
    // The step is 256 / register: 256 → 1 and 1024 → 0.25. A zero register gives 0 rather than a
    // division.
    EXPECT_DOUBLE_EQ(res16_step(256), 1.0);
    EXPECT_DOUBLE_EQ(res16_step(1024), 0.25);
    EXPECT_DOUBLE_EQ(res16_step(0), 0.0);
}

TEST(Calibration, ReferenceRowsOnlyForTheWholeModelText) {
    struct Case {
        const char* model;
        bool sets;
    } cases[] = {{"ZP5600", true}, {"ZP51200", true}, {"ZP5600X", false},
                 {"ZP5060", false}, {"ZP5900", false}, {"", false}};
    for (const auto& c : cases) {
        int a = -7, b = -7;
        // Only exactly ZP5600 or ZP51200 sets rows 320 and 895. Any other text returns false and
        // leaves both outputs at −7.
        EXPECT_EQ(reference_rows_for_model(c.model, &a, &b), c.sets) << c.model;
        EXPECT_EQ(a, c.sets ? 320 : -7) << c.model;
        EXPECT_EQ(b, c.sets ? 895 : -7) << c.model;
    }
}

// A series '5' head: 2048 columns, 4096 points, pitch 1.0.
class ProcessorCalibration : public ::testing::Test {
protected:
    ProcessorCalibration() : processor(2048, 4096, 2.0) {
        // Register 285 = 100 gives grid step 1.0 (250 gives 2.5 later), so the full grid runs from
        // 0 − 2048 = −2048 up to 2047.
        settings.set_regvals(285, 100);
        std::memset(&params, 0, sizeof(params));
        // x scale Q(P) = 0.001 P
        const double xScale[3] = {0.0, 0.001, 0.0};
        // The three x-scale coefficients, highest power first, are copied raw into byte 90 of the
        // parameter block. Later writes to settings or params reach the bound processor, as the
        // grid test below relies on.
        std::memcpy(reinterpret_cast<unsigned char*>(&params) + 90, xScale, sizeof(xScale));
        processor.bind(&settings, &params);
    }

    void setModel(const char* model) {
        // Only strlen bytes are copied, without a terminator, so the field is cleared first;
        // otherwise a shorter model would keep the tail of a longer one.
        std::memset(params.model, 0, sizeof(params.model));
        std::memcpy(params.model, model, std::strlen(model));
    }

    // Every column: P(R) = R + 1000.
    static CalibrationTable linearTable() {
        CalibrationTable table(2048, std::vector<double>(10, 0.0));
        for (auto& coef : table) coef[8] = 1.0, coef[9] = 1000.0;
        return table;
    }

    hvq5_settings settings;
    zp_laser_reg::laser_params params;
    ProfileProcessor processor;
};

TEST_F(ProcessorCalibration, RefusesTablesOfAnotherShape) {
    CalibrationTable narrow(2047, std::vector<double>(10, 0.0));
    CalibrationTable shortFirst = linearTable();
    shortFirst[0].resize(9);
    CalibrationTable shortLater = linearTable();
    shortLater[1500].resize(9);
    // A wrong column count, or any column with fewer than ten coefficients (first or later), is
    // refused. Refused tables leave no calibration installed.
    EXPECT_FALSE(processor.setCalibration(narrow));
    EXPECT_FALSE(processor.setCalibration(shortFirst));
    EXPECT_FALSE(processor.setCalibration(shortLater));
    EXPECT_TRUE(processor.calibration().empty());

    ASSERT_TRUE(processor.setCalibration(linearTable()));
    EXPECT_EQ(processor.calibration().size(), 2048u);
    EXPECT_EQ(processor.rowTable().rows, kRowTableRows);
    EXPECT_EQ(processor.rowTable().cols, 2048);
    EXPECT_DOUBLE_EQ(processor.rowTable().at<double>(320, 17), 1320.0);
    // The full-width grid is built with the table.
    EXPECT_DOUBLE_EQ(processor.xGrid()[0], -2048.0);
    EXPECT_DOUBLE_EQ(processor.xGrid()[4095], 2047.0);
}

TEST_F(ProcessorCalibration, FullWidthFrameIsNotAligned) {
    ASSERT_TRUE(processor.setCalibration(linearTable()));
    settings.set_regvals(285, 250);
    processor.buildXGrid(0, 4096);
    // Start column 0 across all 2048 columns is the full frame, so no shift is added and the grid
    // stays (i − 2048) × 2.5.
    processor.alignXGrid(0, 2048, 4096);
    for (int i : {0, 1, 2048, 4095}) EXPECT_DOUBLE_EQ(processor.xGrid()[i], (i - 2048) * 2.5);
}

// Frame of 100 columns from column 1000: grid index 2000, 200 points,
// grid[0] = -48, grid[199] = 151. With X(R) = 0.001 (R + 1000) (column - 1024),
// each row contributes ((X_first - grid[0]) + (X_last - grid[199])) / 2
// = (0.051 (R + 1000) - 103) / 2.
TEST_F(ProcessorCalibration, NarrowFrameAlignsAtTheModelsReferenceRows) {
    ASSERT_TRUE(processor.setCalibration(linearTable()));
    struct Case {
        const char* model;
        double shift;
    } cases[] = {{"ZP5600", (-3.1775 + -17.84) / 2}, {"ZP5060", -26.0}};
    for (const auto& c : cases) {
        *settings.get_sdk_extend() = HVQ5_2_EXTEND{};
        // The extension block is reset before each model, because rows once set are not cleared by
        // a later model.
        setModel(c.model);
        processor.applyReferenceRows();
        processor.buildXGrid(2000, 200);
        processor.alignXGrid(1000, 100, 200);
        EXPECT_NEAR(processor.xGrid()[0], -48.0 + c.shift, 1e-9) << c.model;
        EXPECT_NEAR(processor.xGrid()[199], 151.0 + c.shift, 1e-9) << c.model;
    }
    EXPECT_EQ(settings.get_sdk_extend()->ref_row_a, 0);
}

// Frames like the one before keep its grid; one whose grid would differ
// (another pitch, x scale, table or reference rows) gets the grid a processor
// seeing it first would build.
TEST_F(ProcessorCalibration, ANarrowFramesGridFollowsEverythingItDependsOn) {
    ASSERT_TRUE(processor.setCalibration(linearTable()));
    setModel("ZP5060");
    const std::vector<uint16_t> words(100, 0);
    // Runs one frame of 100 zero 16-bit words from column 1000 and returns the first 200 grid
    // values.
    auto frameGrid = [&](ProfileProcessor& p) {
        p.process(0, reinterpret_cast<const uint32_t*>(words.data()), nullptr, 1000, 100, false, false, false, 1);
        return std::vector<double>(p.xGrid().begin(), p.xGrid().begin() + 200);
    };
    auto freshGrid = [&] {
        ProfileProcessor fresh(2048, 4096, 2.0);
        fresh.bind(&settings, &params);
        fresh.setCalibration(processor.calibration());
        return frameGrid(fresh);
    };
    const std::vector<double> first = frameGrid(processor);
    EXPECT_EQ(frameGrid(processor), first);
    EXPECT_EQ(first, freshGrid());

    settings.set_regvals(285, 250);
    EXPECT_EQ(frameGrid(processor), freshGrid()) << "pitch";
    const double xScale[3] = {0.0, 0.002, 0.0};
    std::memcpy(reinterpret_cast<unsigned char*>(&params) + 90, xScale, sizeof(xScale));
    EXPECT_EQ(frameGrid(processor), freshGrid()) << "x scale";
    // Rows that go from one processor to another with another table (as the
    // frame pool's do).
    CalibrationTable table = linearTable();
    for (auto& coef : table) coef[9] = 1500.0;
    ProfileProcessor other(2048, 4096, 2.0);
    other.bind(&settings, &params);
    ASSERT_TRUE(other.setCalibration(table));
    // The same FrameRows pass through both processors. Afterwards their grid must follow other's
    // table (constant 1500), not the table of the processor that filled them first.
    std::unique_ptr<FrameRows> rows = processor.newFrameRows();
    FrameOptions options;
    options.dumps = false;
    processor.frameStages(*rows, 0, reinterpret_cast<const uint32_t*>(words.data()), nullptr, 1000, 100, options);
    other.frameStages(*rows, 0, reinterpret_cast<const uint32_t*>(words.data()), nullptr, 1000, 100, options);
    EXPECT_EQ(std::vector<double>(rows->grid.begin(), rows->grid.begin() + 200), frameGrid(other)) << "table";
    setModel("ZP5600");  // reference rows 320 and 895
    const std::vector<double> aligned = frameGrid(processor);
    // Rows 320 and 895 replace row 0 for alignment, so the grid moves away from the first one.
    EXPECT_NE(aligned, first);
    EXPECT_EQ(aligned, freshGrid()) << "reference rows";
}

TEST_F(ProcessorCalibration, ReferenceRowsStayOnceSet) {
    setModel("ZP5600");
    processor.applyReferenceRows();
    // ZP5080 is not recognised, so this call keeps 320 and 895 rather than clearing them.
    setModel("ZP5080");
    processor.applyReferenceRows();
    EXPECT_EQ(settings.get_sdk_extend()->ref_row_a, 320);
    EXPECT_EQ(settings.get_sdk_extend()->ref_row_b, 895);
}

TEST_F(ProcessorCalibration, DegenerateFramesLeaveTheGridAlone) {
    ASSERT_TRUE(processor.setCalibration(linearTable()));
    struct Case {
        int startColumn, n, count;
    } cases[] = {{0, 0, 0}, {2047, 0, 0}, {2040, 20, 40}, {-4, 10, 20}};
    for (const auto& c : cases) {
        processor.buildXGrid(0, 4096);
        processor.alignXGrid(c.startColumn, c.n, c.count);
        EXPECT_DOUBLE_EQ(processor.xGrid()[0], -2048.0);
        EXPECT_DOUBLE_EQ(processor.xGrid()[39], -2009.0);
    }
}

TEST_F(ProcessorCalibration, AlignmentSkippedWhenAPolynomialIsZero) {
    CalibrationTable table = linearTable();
    // Column 1099 is the frame's last column (1000 + 100 − 1). Its zero polynomial makes alignment
    // be skipped, so grid[0] stays (2000 − 2048) × 1.
    table[1099] = std::vector<double>(10, 0.0);
    ASSERT_TRUE(processor.setCalibration(table));
    processor.buildXGrid(2000, 200);
    processor.alignXGrid(1000, 100, 200);
    EXPECT_DOUBLE_EQ(processor.xGrid()[0], -48.0);
}

TEST(XGrid, NeverWritesPastThePoints) {
    std::vector<double> grid(6, 99.0);
    // Only the 4 requested points are written; grid[4] keeps its 99.
    build_x_grid(grid.data(), 0, 10, 4, 1.0);
    EXPECT_DOUBLE_EQ(grid[3], 1.0);
    EXPECT_DOUBLE_EQ(grid[4], 99.0);
}

}  // namespace
