// The export's suffix table, the dialog's start path, and the writers on
// batches made by hand: exact bytes of the texts, the code formulas of both
// 16-bit TIFs, the TIF files as tifffile and Pillow read them, empty batches
// and unwritable paths.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/views_height/export/export_readers.h"
#include "views/height/height_export.h"
#include "views/height/height_export_writers.h"

namespace {

namespace fs = std::filesystem;
using export_test::readBytes;

// Height the writers treat as an invalid point: the register codes map it to 0, and the texts
// print it unchanged as -9999.000000.
constexpr double kInvalid = -9999.0;

// A batch of rows x cols heights (mm) with intensities and row records.
BatchCopy makeBatch(const std::vector<std::vector<double>>& heights, int depth,
                    const std::vector<std::vector<uint8_t>>& intensity = {},
                    const std::vector<BatchRowInfo>& info = {}) {
    // Builds the batch the writers read: heights in mm of the chosen depth, an 8-bit intensity
    // plane of the same size, and one row record per row.
    BatchCopy batch;
    const int rows = static_cast<int>(heights.size());
    // The width comes from the first row, so every row must be as long as it; no rows gives a 0 x
    // 0 batch, which the empty-batch test relies on.
    const int cols = rows > 0 ? static_cast<int>(heights[0].size()) : 0;
    // Only CV_32F and CV_64F are meant: any depth other than CV_32F is filled through the double
    // branch below.
    batch.heights.create(rows, cols, CV_MAKETYPE(depth, 1));
    // The intensity plane is always allocated and zeroed, so a batch built without intensities
    // still has a matching plane of zeros.
    batch.intensity = cv::Mat::zeros(rows, cols, CV_8UC1);
    batch.info.assign(static_cast<size_t>(rows), BatchRowInfo{});
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const double h = heights[static_cast<size_t>(r)][static_cast<size_t>(c)];
            // A float batch stores each height rounded to float, so 123.45678 becomes the float
            // that prints as 123.456779.
            if (depth == CV_32F)
                batch.heights.at<float>(r, c) = static_cast<float>(h);
            else
                batch.heights.at<double>(r, c) = h;
            // Given intensities must match the heights cell for cell; they are indexed without a
            // size check.
            if (!intensity.empty())
                batch.intensity.at<uint8_t>(r, c) = intensity[static_cast<size_t>(r)][static_cast<size_t>(c)];
        }
        // Row records, when given, need one entry per row; otherwise each row keeps a default
        // BatchRowInfo.
        if (!info.empty()) batch.info[static_cast<size_t>(r)] = info[static_cast<size_t>(r)];
    }
    // The flag follows whether intensities were passed, not what the plane holds.
    batch.withIntensity = !intensity.empty();
    return batch;
}

// The 3 x 2 batch of the text layouts; the middle row has an invalid point.
const std::vector<std::vector<double>> kSmallHeights = {{1.5, -0.25}, {kInvalid, 2.0}, {0.1, 123.45678}};
// Three fields per row; the second row stores -20 and 0xFFFFFFFF in unsigned fields, which the row
// CSV prints as -20 and -1, and 70000 in the third row does not fit in 16 bits.
const std::vector<BatchRowInfo> kSmallInfo = {
    {7, 100, 5000}, {8, static_cast<uint32_t>(-20), 0xFFFFFFFFu}, {9, 300, 70000}};

// Shared export settings: x pitch 0.5 and y pitch 0.25 feed the point-text coordinates; the z
// bounds are set to plus and minus 6.
HeightExportParams smallParams() {
    HeightExportParams params;
    params.xPitch = 0.5f;
    params.yPitch = 0.25f;
    params.zLower = -6.0f;
    params.zUpper = 6.0f;
    return params;
}

// Fixture for tests that write files: each test gets its own TempDir, and file() places a name
// inside it.
class ExportFolder : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return (dir_.path() / name).string(); }
    mirevo::test::TempDir dir_;
};

// Maps a chosen save name to a writer, the path actually written, the cloud file type,
// organisation and the customized flag.
TEST(HeightExportTarget, TheSuffixTable) {
    using W = HeightExportWriter;
    using namespace kx::common;
    // One row of the table: the input name, then every field expected in the returned target.
    struct Case {
        const char* name;
        W writer;
        const char* written;
        cloudFileType type;
        cloudOrganizeType organize;
        bool customized;
    } cases[] = {
        {"/d/heightline_mm.row_csv", W::RowCsv, "/d/heightline_mm_row.csv", CLOUD_FILE_NONE, CLOUD_ORGANIZED, false},
        {"/d/h.csv", W::Cloud, "/d/h.csv", CLOUD_FILE_CSV, CLOUD_ORGANIZED, false},
        {"/d/h.tiff", W::Cloud, "/d/h.tiff", CLOUD_FILE_TIFF, CLOUD_ORGANIZED, false},
        {"/d/a.customized.tiff", W::Cloud, "/d/a.customized.tiff", CLOUD_FILE_TIFF, CLOUD_ORGANIZED, false},
        {"/d/a.tif", W::Tif, "/d/a.tif", CLOUD_FILE_TIF, CLOUD_ORGANIZED, false},
        {"/d/a.customized.tif", W::Tif, "/d/a.customized.tif", CLOUD_FILE_TIF, CLOUD_ORGANIZED, true},
        {"/d/a.pcd", W::Cloud, "/d/a.pcd", CLOUD_FILE_PCD_BINARY, CLOUD_UNORGANIZED, false},
        {"/d/x.ascii_pcd", W::Cloud, "/d/x_ascii.pcd", CLOUD_FILE_PCD_ASCII, CLOUD_UNORGANIZED, false},
        {"/d/a.ply", W::Cloud, "/d/a.ply", CLOUD_FILE_PLY_BINARY, CLOUD_UNORGANIZED, false},
        {"/d/x.ascii_ply", W::Cloud, "/d/x_ascii.ply", CLOUD_FILE_PLY_ASCII, CLOUD_UNORGANIZED, false},
        {"/d/a.txt", W::PointText, "/d/a.txt", CLOUD_FILE_NONE, CLOUD_ORGANIZED, false},
        {"/d/x.ypitch_txt", W::PointTextY, "/d/x_ypitch.txt", CLOUD_FILE_NONE, CLOUD_ORGANIZED, false},
        // Only the name's ending is rewritten; folders keep their names.
        {"/d.ascii_ply/x.ascii_ply", W::Cloud, "/d.ascii_ply/x_ascii.ply", CLOUD_FILE_PLY_ASCII, CLOUD_UNORGANIZED,
         false},
        {"/e.row_csv/f.row_csv", W::RowCsv, "/e.row_csv/f_row.csv", CLOUD_FILE_NONE, CLOUD_ORGANIZED, false},
        {"/d/a.bmp", W::None, "/d/a.bmp", CLOUD_FILE_NONE, CLOUD_ORGANIZED, false},
        {"/d/a.CSV", W::None, "/d/a.CSV", CLOUD_FILE_NONE, CLOUD_ORGANIZED, false},
        {"/d.csv/noext", W::None, "/d.csv/noext", CLOUD_FILE_NONE, CLOUD_ORGANIZED, false},
        {"/d/a.csv.", W::None, "/d/a.csv.", CLOUD_FILE_NONE, CLOUD_ORGANIZED, false},
    };
    // Each mismatch is reported with the input name, so one failing suffix does not hide the
    // others.
    for (const Case& c : cases) {
        const HeightExportTarget target = heightExportTarget(QString::fromUtf8(c.name));
        EXPECT_EQ(target.writer, c.writer) << c.name;
        EXPECT_EQ(target.path.toStdString(), c.written) << c.name;
        EXPECT_EQ(target.cloudType, c.type) << c.name;
        EXPECT_EQ(target.organize, c.organize) << c.name;
        EXPECT_EQ(target.customized, c.customized) << c.name;
    }
}

// The dialog's start path keeps the folder of the last path and replaces only the file name with
// heightline_mm; a bare name gives the bare heightline_mm.
TEST(HeightExportStartPath, TheLastFolderWithTheNameHeightlineMm) {
    EXPECT_EQ(heightExportStartPath("heightline_mm.csv"), "heightline_mm");
    EXPECT_EQ(heightExportStartPath("/data/scans/part.tif"), "/data/scans/heightline_mm");
    // The folder part only: a folder named like the file stays.
    EXPECT_EQ(heightExportStartPath("/data/x.csv/x.csv"), "/data/x.csv/heightline_mm");
    // A file at the root keeps the root as its folder.
    EXPECT_EQ(heightExportStartPath("/x.csv"), "/heightline_mm");
}

// Each line holds the row's three record fields, then the row's heights with six decimals.
TEST_F(ExportFolder, RowCsvOfA3x2BatchByteForByte) {
    const std::string path = file("rows_row.csv");
    ASSERT_EQ(writeRowCsv(path, makeBatch(kSmallHeights, CV_32F, {}, kSmallInfo)), HeightExportStatus::Written);
    // Heights pass through float: 123.45678 prints as the float it becomes.
    EXPECT_EQ(readBytes(path),
              "7,100,5000,1.500000,-0.250000\n"
              "8,-20,-1,-9999.000000,2.000000\n"
              "9,300,70000,0.100000,123.456779\n");
}

// Without the y flag the first column is the row record's second field (100, -20, 300); with it,
// it is the row index times the y pitch, 0, 0.25 and 0.5.
TEST_F(ExportFolder, PointTextsOfA3x2BatchByteForByte) {
    const BatchCopy batch = makeBatch(kSmallHeights, CV_64F, {}, kSmallInfo);
    const std::string txt = file("points.txt");
    const std::string withY = file("points_ypitch.txt");
    ASSERT_EQ(writePointText(txt, batch, smallParams(), false), HeightExportStatus::Written);
    ASSERT_EQ(writePointText(withY, batch, smallParams(), true), HeightExportStatus::Written);
    // x = c x 0.5 - 2 x 0.5 x 0.5; z as the client holds it (double).
    EXPECT_EQ(readBytes(txt),
              "100,-0.500000,1.500000\n100,0.000000,-0.250000\n"
              "-20,-0.500000,-9999.000000\n-20,0.000000,2.000000\n"
              "300,-0.500000,0.100000\n300,0.000000,123.456780\n");
    // The z column is identical in both files; only the first column changes with the flag.
    EXPECT_EQ(readBytes(withY),
              "0.000000,-0.500000,1.500000\n0.000000,0.000000,-0.250000\n"
              "0.250000,-0.500000,-9999.000000\n0.250000,0.000000,2.000000\n"
              "0.500000,-0.500000,0.100000\n0.500000,0.000000,123.456780\n");
}

// Five columns at pitch 0.1: the expected x values are rebuilt in the same mixed precision so the
// bytes match exactly.
TEST_F(ExportFolder, PointTextColumnsCentredInSinglePrecision) {
    // 0.1 has no exact float: the products carry the float's error, the
    // difference is taken in double.
    HeightExportParams params = smallParams();
    params.xPitch = 0.1f;
    const std::vector<std::vector<double>> heights = {std::vector<double>(5, 0.0)};
    const std::string path = file("centred.txt");
    ASSERT_EQ(writePointText(path, makeBatch(heights, CV_64F), params, false), HeightExportStatus::Written);
    // Scratch buffer for formatting one expected line.
    char expected[512] = {};
    std::string text;
    // In float 5 x 0.1f rounds to exactly 0.5, so the half width is 0.25.
    const float half = 5.0f * 0.1f * 0.5f;
    for (int c = 0; c < 5; ++c) {
        // The float product is widened to double before the half width is subtracted; for c = 3
        // that is 0.3000000119 - 0.25.
        std::snprintf(expected, sizeof expected, "0,%f,0.000000\n",
                      static_cast<double>(static_cast<float>(c) * 0.1f) - half);
        text += expected;
    }
    EXPECT_EQ(readBytes(path), text);
    // Column 0 gives 0 - 0.25, so the centring must place the first point at -0.250000.
    EXPECT_NE(text.find("0,-0.250000,"), std::string::npos);
}

TEST_F(ExportFolder, EmptyBatchesAndUnwritablePaths) {
    // Both depths are needed: the row CSV and cloud writers get float batches, the point text and
    // TIF get double ones.
    const BatchCopy empty = makeBatch({}, CV_64F);
    const BatchCopy emptyFloat = makeBatch({}, CV_32F);
    // The row CSV of no rows is an empty file; the others write nothing.
    ASSERT_EQ(writeRowCsv(file("empty_row.csv"), emptyFloat), HeightExportStatus::Written);
    EXPECT_TRUE(fs::exists(file("empty_row.csv")));
    EXPECT_EQ(fs::file_size(file("empty_row.csv")), 0u);
    // The point-text, cloud and TIF writers check for data first and report NoData without
    // creating a file.
    EXPECT_EQ(writePointText(file("empty.txt"), empty, smallParams(), false), HeightExportStatus::NoData);
    EXPECT_EQ(writeBatchCloud(file("empty.csv"), emptyFloat, smallParams(), kx::common::CLOUD_FILE_CSV,
                              kx::common::CLOUD_ORGANIZED),
              HeightExportStatus::NoData);
    // An empty batch gives empty codes, and an empty intensity matrix is passed since the flag is
    // off.
    EXPECT_EQ(writeTifImage(file("empty.tif"), registerTifCodes(empty, 65536, 0, 0), cv::Mat(), smallParams(), false),
              HeightExportStatus::NoData);
    EXPECT_FALSE(fs::exists(file("empty.txt")));
    EXPECT_FALSE(fs::exists(file("empty.csv")));
    EXPECT_FALSE(fs::exists(file("empty.tif")));

    // A path under folders that do not exist: the writers must fail rather than create them.
    const std::string missing = file("no/such/folder/points.txt");
    const BatchCopy batch = makeBatch(kSmallHeights, CV_64F, {}, kSmallInfo);
    ::testing::internal::CaptureStderr();
    // The point-text writer fails to open the file, returns WriteFailed and prints one line.
    EXPECT_EQ(writePointText(missing, batch, smallParams(), true), HeightExportStatus::WriteFailed);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "无法打开目标文件\n");
    ::testing::internal::CaptureStderr();
    // The row CSV writer fails silently, which the empty captured text confirms.
    EXPECT_EQ(writeRowCsv(file("no/such/folder/r_row.csv"), makeBatch(kSmallHeights, CV_32F)),
              HeightExportStatus::WriteFailed);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "only the point texts say so";
    EXPECT_EQ(writeBatchCloud(file("no/such/folder/c.pcd"), makeBatch(kSmallHeights, CV_32F), smallParams(),
                              kx::common::CLOUD_FILE_PCD_BINARY, kx::common::CLOUD_UNORGANIZED),
              HeightExportStatus::WriteFailed);
    // None of the failed writes created the first missing folder.
    EXPECT_FALSE(fs::exists(file("no")));
}

// Each case is a single cell, so the code read back is the formula's value for that height.
TEST(RegisterTifCodes, TheFormulaWithChosenRegisters) {
    // v = r353 / 65536 / 256 x (h x 256 + r350 - r357) + 32768, h in micrometres.
    struct Case {
        const char* name;
        // Register values in the formula's units: r353 scales, r350 adds and r357 subtracts before
        // the offset of 32768.
        int r353, r350, r357;
        double heightMm;
        int code;
    } cases[] = {
        {"unit scale, zero offsets", 65536, 0, 0, 1.0, 33768},
        {"r350 adds r350 / 256 micrometres", 65536, 25600, 0, 1.0, 33868},
        {"r357 subtracts", 65536, 0, 25600, 1.0, 33668},
        {"r353 scales", 131072, 0, 0, -2.0, 28768},
        {"truncated toward zero", 65536, 128, 0, 0.0, 32768},  // 32768.5
        {"the height -9999 mm is invalid", 65536, 0, 0, kInvalid, 0},
        {"65535 itself is out of range", 65536, 256 * 32767, 0, 0.0, 0},
        {"65534 is in range", 65536, 256 * 32766, 0, 0.0, 65534},
        {"0 is out of range", 65536, 0, 256 * 32768, 0.0, 0},
        {"1 is in range", 65536, 0, 256 * 32767, 0.0, 1},
        {"far below", 65536, 0, 0, -40.0, 0},
    };
    // With unit scale and zero offsets, 1 mm = 1000 um gives 1000 + 32768 = 33768; r353 = 131072
    // doubles -2000 to -4000, giving 28768.
    for (const Case& c : cases) {
        // A 1 x 1 double batch holding the case's height.
        const BatchCopy batch = makeBatch({{c.heightMm}}, CV_64F);
        // The codes are derived from the heights and the three register values.
        const cv::Mat codes = registerTifCodes(batch, c.r353, c.r350, c.r357);
        // The codes must be a single-channel 16-bit image, the form writeTifImage receives.
        ASSERT_EQ(codes.type(), CV_16UC1);
        EXPECT_EQ(codes.at<uint16_t>(0, 0), c.code) << c.name;
    }
}

// The spare columns, window width minus W, are split in half and added to the window's first
// column.
TEST(CustomizedTif, StartColumnCentresTheOutputInTheWindow) {
    // Window 100..899 is 800 wide; 800 - 563 = 237, and half of that plus 100 is 218.5, truncated
    // to 218.
    EXPECT_EQ(customizedTifStartColumn(100, 899, 563), 218);  // trunc(237 x 0.5 + 100)
    // When W equals or exceeds the window width the output starts at the window's first column.
    EXPECT_EQ(customizedTifStartColumn(100, 899, 800), 100);
    EXPECT_EQ(customizedTifStartColumn(100, 299, 563), 100) << "a window narrower than W starts at its first column";
    EXPECT_EQ(customizedTifStartColumn(0, 4095, 4096), 0);
    EXPECT_EQ(customizedTifStartColumn(0, 4095, 1), 2047);  // trunc(4095 x 0.5)
}

// Layouts are {W, z offset in um, precision in um}, and a code is (h + o) / p + 32768 with h in
// um.
TEST(CustomizedTif, CodesAndIntensityTable) {
    // One row of four columns: 0 mm, 1 mm, invalid, -0.5 mm; intensities 11 to 14.
    const BatchCopy batch = [] {
        // The window covers all four data columns, so with W = 4 output column m is data column m.
        BatchCopy b = makeBatch({{0.0, 1.0, kInvalid, -0.5}}, CV_64F, {{11, 12, 13, 14}});
        b.firstColumn = 0;
        b.lastColumn = 3;
        return b;
    }();
    struct Case {
        const char* name;
        CustomizedTifLayout layout;
        std::vector<int> codes;
        std::vector<int> intensity;
        // Counts only valid heights that fall inside the output columns.
        int measured;  // heights in the output columns
        // A measured height whose code falls outside the open range is stored as 0 and not counted
        // as held.
        int held;      // of them, those with a code
    } cases[] = {
        {"p 0.1: 1 mm above 0 is 32768 + 10000", {4, 0.0, 0.1f}, {32768, 42768, 0, 27768}, {11, 12, 13, 14}, 3, 3},
        {"p 0.05", {4, 0.0, 0.05f}, {32768, 52768, 0, 22768}, {11, 12, 13, 14}, 3, 3},
        {"a negative z offset: the height -o is 32768", {4, -1000.0, 0.1f}, {22768, 32768, 0, 17768},
         {11, 12, 13, 14}, 3, 3},
        {"a positive z offset", {4, 500.0, 0.1f}, {37768, 47768, 0, 32768}, {11, 12, 13, 14}, 3, 3},
        {"codes at or above 65536 and at or below 0 are 0", {4, 0.0, 0.01f}, {32768, 0, 0, 0}, {11, 12, 13, 14}, 3, 1},
        {"no height held", {4, -5000.0, 0.1f}, {0, 0, 0, 0}, {11, 12, 13, 14}, 3, 0},
        {"W wider than the data: columns beyond are 0 with intensity 0", {6, 0.0, 0.1f},
         {32768, 42768, 0, 27768, 0, 0}, {11, 12, 13, 14, 0, 0}, 3, 3},
        {"W narrower: centred", {2, 0.0, 0.1f}, {42768, 0}, {12, 13}, 1, 1},
    };
    // One call per layout fills both images and returns the fit counts.
    for (const Case& c : cases) {
        cv::Mat codes, intensity;
        // The images are returned through the pointers and the statistics in the result.
        const CustomizedTifFit fit = customizedTifImages(batch, c.layout, &codes, &intensity);
        EXPECT_EQ(fit.measured, c.measured) << c.name;
        EXPECT_EQ(fit.held, c.held) << c.name;
        ASSERT_EQ(codes.type(), CV_16UC1) << c.name;
        ASSERT_EQ(intensity.type(), CV_8UC1) << c.name;
        ASSERT_EQ(codes.rows, 1) << c.name;
        // The output width is always W, however wide the data is.
        ASSERT_EQ(codes.cols, static_cast<int>(c.codes.size())) << c.name;
        for (int m = 0; m < codes.cols; ++m) {
            EXPECT_EQ(codes.at<uint16_t>(0, m), c.codes[static_cast<size_t>(m)]) << c.name << ", column " << m;
            EXPECT_EQ(intensity.at<uint8_t>(0, m), c.intensity[static_cast<size_t>(m)]) << c.name << ", column " << m;
        }
    }
}

// The heights a customized TIF holds: those whose code (h + o) / p + 32768
// lies strictly between 0 and 65536, and the measured heights' span.
TEST(CustomizedTif, TheRangeOfHeightsItHolds) {
    // A layout with its expected lower and upper held heights in mm.
    struct Case {
        const char* name;
        CustomizedTifLayout layout;
        double lowerMm, upperMm;
    } cases[] = {
        {"the default 0.1 um per step: 3.2768 mm either side of 0", {4, 0.0, 0.1f}, -3.2768, 3.2768},
        {"1 um per step", {4, 0.0, 1.0f}, -32.768, 32.768},
        {"centred on -o", {4, -16750.0, 0.1f}, 16.750 - 3.2768, 16.750 + 3.2768},
        {"a negative precision turns the codes over", {4, 0.0, -1.0f}, -32.768, 32.768},
    };
    // For p = 0.1 the span is 32768 x 0.1 um = 3.2768 mm either side of -o; o = -16750 um moves
    // the centre to 16.750 mm.
    for (const Case& c : cases) {
        double lower = 0.0, upper = 0.0;
        // The bounds come back in mm through the two pointers.
        customizedTifRange(c.layout, &lower, &upper);
        EXPECT_NEAR(lower, c.lowerMm, 1e-6) << c.name;
        EXPECT_NEAR(upper, c.upperMm, 1e-6) << c.name;
    }
    // Heights of 6, invalid, 27.5 and 10 mm: all valid ones exceed 3.2768 mm at p = 0.1.
    BatchCopy batch = makeBatch({{6.0, kInvalid, 27.5, 10.0}}, CV_64F);
    batch.lastColumn = 3;
    cv::Mat codes, intensity;
    const CustomizedTifFit fit = customizedTifImages(batch, {4, 0.0, 0.1f}, &codes, &intensity);
    // The invalid point is left out, so three are measured and none held.
    EXPECT_EQ(fit.measured, 3);
    EXPECT_EQ(fit.held, 0);
    // The count outside is measured minus held, here 3 - 0.
    EXPECT_EQ(fit.outside(), 3);
    // The extremes cover measured heights only, so -9999 never becomes the lowest.
    EXPECT_DOUBLE_EQ(fit.lowestMm, 6.0);
    EXPECT_DOUBLE_EQ(fit.highestMm, 27.5);
    EXPECT_NEAR(fit.upperMm, 3.2768, 1e-6);
}

// The least precision in hundredths of a micrometre that holds every height
// of a batch: it holds them in the writer's own codes, a hundredth less does
// not (a code of exactly 0 or 65536 is not held).
TEST(CustomizedTif, TheLeastPrecisionThatHoldsTheHeights) {
    // Heights in mm, the z offset in um, and the expected least precision in hundredths of a
    // micrometre.
    struct Case {
        const char* name;
        double lowestMm, highestMm, zOffsetUm;
        double least;
    } cases[] = {
        {"the parts scene: 6 to 27.5 mm", 6.0, 27.5, 0.0, 0.84},
        {"the highest on the bound: 32768 x 1 um is code 65536", 0.5, 32.768, 0.0, 1.01},
        {"the lowest on the bound: -16384 x 0.5 um is code 0", -16.384, 1.0, 0.0, 0.51},
        {"the z offset centres the heights", 16.0, 17.5, -16750.0, 0.03},
        {"a z offset that moves them away", 6.0, 27.5, 10000.0, 1.15},
        {"every height at -o: the least hundredth", -2.0, -2.0, 2000.0, 0.01},
    };
    // Parts scene: 27500 um / p must stay below 32768, so p > 0.8392, rounded up to 0.84; with o =
    // -16750 the heights span -750..750 um, giving 750 / 32768 = 0.0229, so 0.03.
    for (const Case& c : cases) {
        // Heights are passed in micrometres.
        const double least = customizedTifLeastPrecision(c.lowestMm * 1000.0, c.highestMm * 1000.0, c.zOffsetUm);
        EXPECT_DOUBLE_EQ(least, c.least) << c.name;
        // Two columns holding the lowest and highest height; the precision found must hold both.
        BatchCopy batch = makeBatch({{c.lowestMm, c.highestMm}}, CV_64F);
        batch.lastColumn = 1;
        cv::Mat codes, intensity;
        const CustomizedTifFit fit =
            customizedTifImages(batch, {2, c.zOffsetUm, static_cast<float>(least)}, &codes, &intensity);
        EXPECT_EQ(fit.held, 2) << c.name;
        EXPECT_DOUBLE_EQ(fit.leastPrecision, least) << c.name;
        // Below 0.01 there is no smaller hundredth to try, so the last case is skipped.
        if (least > 0.01) {
            const CustomizedTifFit less =
                customizedTifImages(batch, {2, c.zOffsetUm, static_cast<float>(least - 0.01)}, &codes, &intensity);
            EXPECT_LT(less.held, 2) << c.name << ": a hundredth less";
        }
    }
    // A precision beyond the representable range, or a NaN height, gives 0.
    EXPECT_EQ(customizedTifLeastPrecision(0.0, 2e12, 0.0), 0.0) << "no sensor measures kilometres";
    EXPECT_EQ(customizedTifLeastPrecision(0.0, std::nan(""), 0.0), 0.0);
}

TEST(CustomizedTif, AWindowNarrowerThanTheOutput) {
    // Ten columns of 2 mm, the window 3..6: the output of 6 starts at 3, its
    // last two columns lie beyond the window (invalid there, as the client
    // keeps them) and past the data.
    std::vector<double> row(10, 2.0);
    for (int c : {0, 1, 2, 7, 8, 9}) row[static_cast<size_t>(c)] = kInvalid;
    // Intensity 9 in every data column, to tell data columns from padding.
    BatchCopy batch = makeBatch({row}, CV_64F, {std::vector<uint8_t>(10, 9)});
    batch.firstColumn = 3;
    batch.lastColumn = 6;
    cv::Mat codes, intensity;
    // W = 9 exceeds the window width of 4, so the output starts at column 3.
    customizedTifImages(batch, {9, 0.0, 0.1f}, &codes, &intensity);
    // Output columns 0..3 are data columns 3..6: 2000 / 0.1 + 32768 = 52768; columns 4..6 are the
    // invalid data columns 7..9; 7 and 8 lie past the data.
    const std::vector<int> expected = {52768, 52768, 52768, 52768, 0, 0, 0, 0, 0};
    for (int m = 0; m < 9; ++m) EXPECT_EQ(codes.at<uint16_t>(0, m), expected[static_cast<size_t>(m)]) << m;
    // Output column 6 is data column 9, which still has intensity although its height is invalid.
    EXPECT_EQ(intensity.at<uint8_t>(0, 6), 9) << "inside the data: the batch's intensity";
    EXPECT_EQ(intensity.at<uint8_t>(0, 7), 0) << "beyond the data";
}

TEST_F(ExportFolder, TifFilesAsTifffileAndPillowReadThem) {
    // Expected codes at unit scale: 0 mm gives 32768, 1 gives 33768, -1 gives 31768, 2.5 gives
    // 35268, 0.25 gives 33018, and invalid gives 0.
    const std::vector<std::vector<double>> heights = {{0.0, 1.0, kInvalid}, {-1.0, 2.5, 0.25}};
    const BatchCopy batch = makeBatch(heights, CV_64F, {{1, 2, 3}, {4, 5, 250}});
    const std::string withIntensity = file("with.tif");
    const std::string heightsOnly = file("alone.tif");
    const cv::Mat codes = registerTifCodes(batch, 65536, 0, 0);
    // With the intensity flag a .bmp of the intensity plane is written next to the TIF under the
    // same base name.
    ASSERT_EQ(writeTifImage(withIntensity, codes, batch.intensity, smallParams(), true), HeightExportStatus::Written);
    ASSERT_EQ(writeTifImage(heightsOnly, codes, batch.intensity, smallParams(), false), HeightExportStatus::Written);
    // Without the flag only the TIF is written, although the intensity plane is passed.
    EXPECT_FALSE(fs::exists(file("alone.bmp"))) << "no intensity image without the intensity flag";

    const std::string bmp = file("with.bmp");
    // The three files are read back by external readers in one pass, each result keyed by path.
    auto blocks = export_test::readFiles({withIntensity, heightsOnly, bmp});
    for (const std::string& tif : {withIntensity, heightsOnly}) {
        const export_test::ReaderBlock& block = blocks[tif];
        ASSERT_TRUE(block.read()) << tif << ": " << block.error;
        // The readers must see a TIFF of uint16 samples with 2 rows and 3 columns.
        EXPECT_EQ(block.tiff, (std::vector<std::string>{"tiff", "uint16", "2", "3"})) << tif;
        ASSERT_EQ(block.rows.size(), 2u);
        EXPECT_EQ(block.rows[0], (std::vector<double>{32768, 33768, 0}));
        EXPECT_EQ(block.rows[1], (std::vector<double>{31768, 35268, 33018}));
    }
    ASSERT_TRUE(blocks[bmp].read()) << blocks[bmp].error;
    // The bitmap holds the intensities unchanged, including 250.
    EXPECT_EQ(blocks[bmp].rows, (std::vector<std::vector<double>>{{1, 2, 3}, {4, 5, 250}}));
}

}  // namespace
