// writeCloud and readCloud: refusals, failed writes, the companion images and
// the readers' rules for grids, pitches and ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "tests/support/temp_dir.h"
#include "views/height/cloud/cloud_file_parts.h"

namespace {

using namespace kx::common;
namespace fs = std::filesystem;

// Tests that must cover every writer type loop over this array. FailedWritesAreReported skips
// CLOUD_FILE_NONE in it because that type creates no file that could fail.
const cloudFileType kTypes[] = {CLOUD_FILE_NONE,       CLOUD_FILE_TIFF,      CLOUD_FILE_TIF,
                                CLOUD_FILE_CSV,        CLOUD_FILE_PCD_BINARY, CLOUD_FILE_PCD_ASCII,
                                CLOUD_FILE_PLY_BINARY, CLOUD_FILE_PLY_ASCII};

// Gives the lower-case extension each type is accepted under. Both PCD variants share ".pcd" and
// both PLY variants share ".ply". Any other type, CLOUD_FILE_NONE included, gets ".dat", which is
// no extension this function returns for a real format.
const char* extensionOf(cloudFileType type) {
    switch (type) {
        case CLOUD_FILE_TIFF: return ".tiff";
        case CLOUD_FILE_TIF: return ".tif";
        case CLOUD_FILE_CSV: return ".csv";
        case CLOUD_FILE_PCD_BINARY:
        case CLOUD_FILE_PCD_ASCII: return ".pcd";
        case CLOUD_FILE_PLY_BINARY:
        case CLOUD_FILE_PLY_ASCII: return ".ply";
        default: return ".dat";
    }
}

// 3 x 4 heights 0.5 * (r * 4 + c), pitches 0.5 and 0.25.
kxCloud smallCloud() {
    cv::Mat z(3, 4, CV_32FC1);
    // i runs in row-major order, so i / 4 is the row and i % 4 the column. For example, i = 7
    // lands at (1, 3) with height 3.5, and the last cell (2, 3) holds 5.5, all inside the -10 to
    // 10 range set on the next line.
    for (int i = 0; i < 12; ++i) z.at<float>(i / 4, i % 4) = 0.5f * static_cast<float>(i);
    // These arguments are the same as readAs's defaults, so a plain readAs of a file written from
    // this cloud asks for the grid parameters it was written with.
    kxCloud cloud(z, 0.5f, 0.25f, -10.0f, 10.0f, -9999.0f);
    // The intensity and colour matrices have the heights' 3 x 4 size. The companion-image tests
    // rely on that size, and read tests start from this cloud to see whether a refusal clears it
    // or leaves it alone.
    cloud.intensity = cv::Mat(3, 4, CV_8UC1, cv::Scalar(40));
    cloud.color = cv::Mat(3, 4, CV_8UC3, cv::Scalar(200, 100, 30));
    return cloud;
}

void writeText(const fs::path& path, const std::string& text) {
    // Binary mode keeps the text byte for byte, so the "\r\n" line ends and the NUL byte in the
    // CSV cases reach the file unchanged.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The stream iterators copy the whole file. A file that cannot be opened gives an empty string
    // rather than an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int readAs(const fs::path& path, cloudFileType type, kxCloud& cloud, float xPitch = 0.5f, float yPitch = 0.25f,
           int cols = 0, int rows = 0, float zMin = -10.0f, float zMax = 10.0f,
           cloudChannelType channel = CLOUD_CHANNEL_Z) {
    // The invalid value is fixed at -9999 here. Tests that need another one call readCloud
    // directly. Cols and rows of 0 mean the caller gives no grid: CSV, TIFF and organised PCD
    // files then supply their own, while unorganised PCD is refused.
    return readCloud(path.string(), type, cloud, xPitch, yPitch, cols, rows, zMin, zMax, -9999.0f, channel);
}

int write(const kxCloud& cloud, const fs::path& path, cloudFileType type, cloudChannelType channel = CLOUD_CHANNEL_Z,
          cloudOrganizeType organize = CLOUD_ORGANIZED) {
    // Organised output is the default. Only the tests that pass CLOUD_UNORGANIZED write loose
    // points.
    return writeCloud(cloud, path.string(), type, channel, organize);
}

class CloudFiles : public ::testing::Test {
protected:
    // Builds paths inside the fixture's temporary folder, so file names can repeat across tests.
    // EmptyHeightsAreRefusedForEveryType expects that folder to start empty.
    fs::path at(const std::string& name) const { return dir_.path() / name; }
    mirevo::test::TempDir dir_;
};

TEST_F(CloudFiles, EmptyHeightsAreRefusedForEveryType) {
    const kxCloud empty;
    // Even CLOUD_FILE_NONE, which returns 0 for a real cloud, gives -1 here. So the empty-heights
    // refusal comes before the type is looked at.
    for (const cloudFileType type : kTypes) {
        SCOPED_TRACE(type);
        EXPECT_EQ(write(empty, at(std::string("scan") + extensionOf(type)), type), -1);
    }
    // No type leaves anything behind, not even a partly written file.
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(CloudFiles, PathRefusals) {
    const kxCloud cloud = smallCloud();
    writeText(at("plain"), "x");
    // With the working folder inside the temporary one, the relative "scan.csv" on the next lines
    // would land at at("scan.csv") if it were accepted. The final exists checks therefore cover it
    // as well.
    const mirevo::test::ScopedWorkingDir inside(dir_.path());
    EXPECT_EQ(write(cloud, "", CLOUD_FILE_CSV), -1);
    EXPECT_EQ(write(cloud, "scan.csv", CLOUD_FILE_CSV), -1);  // no folder part
    EXPECT_EQ(write(cloud, at("missing") / "scan.csv", CLOUD_FILE_CSV), -1);
    EXPECT_EQ(write(cloud, at("plain") / "scan.csv", CLOUD_FILE_CSV), -1);  // folder is a file
    EXPECT_EQ(write(cloud, at("scan"), CLOUD_FILE_CSV), -1);                // no extension
    // Enum values made by casting are refused before any file is created, as the checks at the end
    // confirm.
    EXPECT_EQ(write(cloud, at("scan.csv"), static_cast<cloudFileType>(8)), -1);
    EXPECT_EQ(write(cloud, at("scan.csv"), static_cast<cloudFileType>(-1)), -1);
    EXPECT_FALSE(fs::exists(at("scan.csv")));
    EXPECT_FALSE(fs::exists(at("scan")));
}

TEST_F(CloudFiles, ExtensionsAreCaseSensitiveAndTypeSpecific) {
    const kxCloud cloud = smallCloud();
    // Case matters and the two TIFF types do not share an extension. CLOUD_FILE_TIFF takes only
    // ".tiff", CLOUD_FILE_TIF only ".tif", and each PCD or PLY type needs its own family's
    // extension.
    EXPECT_EQ(write(cloud, at("scan.TIFF"), CLOUD_FILE_TIFF), -1);
    EXPECT_EQ(write(cloud, at("scan.tif"), CLOUD_FILE_TIFF), -1);
    EXPECT_EQ(write(cloud, at("scan.tif"), CLOUD_FILE_TIF), 0);
    EXPECT_EQ(write(cloud, at("scan.tiff"), CLOUD_FILE_TIF), -1);
    EXPECT_EQ(write(cloud, at("scan.ply"), CLOUD_FILE_PCD_BINARY), -1);
    EXPECT_EQ(write(cloud, at("scan.pcd"), CLOUD_FILE_PLY_ASCII), -1);
    EXPECT_EQ(write(cloud, at("scan.Csv"), CLOUD_FILE_CSV), -1);
    EXPECT_EQ(write(cloud, at("scan.pcd"), CLOUD_FILE_PCD_ASCII), 0);
}

TEST_F(CloudFiles, TypeNoneWritesAndReadsNothing) {
    const kxCloud cloud = smallCloud();
    // Success with nothing written: the path is never created.
    EXPECT_EQ(write(cloud, at("scan.any"), CLOUD_FILE_NONE), 0);
    EXPECT_FALSE(fs::exists(at("scan.any")));
    writeText(at("scan.any"), "1, 2\n");
    kxCloud read = smallCloud();
    // Reading CLOUD_FILE_NONE succeeds without looking at the file, and the heights smallCloud put
    // in are kept.
    EXPECT_EQ(readAs(at("scan.any"), CLOUD_FILE_NONE, read), 0);
    EXPECT_FALSE(read.z.empty());
}

// Paths that exist as folders cannot be opened for writing, even by root.
TEST_F(CloudFiles, FailedWritesAreReported) {
    const kxCloud cloud = smallCloud();
    for (const cloudFileType type : kTypes) {
        if (type == CLOUD_FILE_NONE) continue;
        SCOPED_TRACE(type);
        // The type number in the name keeps the paths apart, since the PCD and PLY variants share
        // extensions. A folder at that exact path makes the writer's open fail.
        const fs::path path = at(std::string("taken") + std::to_string(type) + extensionOf(type));
        fs::create_directory(path);
        EXPECT_EQ(write(cloud, path, type, CLOUD_CHANNEL_INTENSITY), -1);
    }
    // The companion image's failure counts too.
    fs::create_directory(at("companion.bmp"));
    // The CSV path itself is free here, so the -1 comes from the ".bmp" companion, whose name is
    // the main file's name with its extension swapped.
    EXPECT_EQ(write(cloud, at("companion.csv"), CLOUD_FILE_CSV, CLOUD_CHANNEL_INTENSITY), -1);
}

// PCL writes an empty PCD file but refuses to write an empty PLY file.
TEST_F(CloudFiles, UnorganisedCloudWithoutValidPoints) {
    kxCloud cloud = smallCloud();
    // Every cell equals the invalid value given at construction, so the loose-point output has no
    // point at all.
    cloud.z.setTo(-9999.0f);
    cloud.zMin = 0.0f;
    ASSERT_EQ(write(cloud, at("none.pcd"), CLOUD_FILE_PCD_BINARY, CLOUD_CHANNEL_Z, CLOUD_UNORGANIZED), 0);
    // The line ends on both sides make only a whole "POINTS 0" header line match, not a count that
    // merely starts with 0.
    EXPECT_NE(readText(at("none.pcd")).find("\nPOINTS 0\n"), std::string::npos);
    EXPECT_EQ(write(cloud, at("none.ply"), CLOUD_FILE_PLY_ASCII, CLOUD_CHANNEL_Z, CLOUD_UNORGANIZED), -1);
}

TEST_F(CloudFiles, CompanionImagesByChannel) {
    const kxCloud cloud = smallCloud();
    // Z writes no companion, intensity writes a ".bmp" beside the CSV and colour a ".jpg". The
    // checks below pin each channel to exactly one of these.
    ASSERT_EQ(write(cloud, at("z.csv"), CLOUD_FILE_CSV, CLOUD_CHANNEL_Z), 0);
    ASSERT_EQ(write(cloud, at("i.csv"), CLOUD_FILE_CSV, CLOUD_CHANNEL_INTENSITY), 0);
    ASSERT_EQ(write(cloud, at("c.csv"), CLOUD_FILE_CSV, CLOUD_CHANNEL_COLOR), 0);
    EXPECT_FALSE(fs::exists(at("z.bmp")) || fs::exists(at("z.jpg")));
    EXPECT_TRUE(fs::exists(at("i.bmp")));
    EXPECT_FALSE(fs::exists(at("i.jpg")));
    EXPECT_TRUE(fs::exists(at("c.jpg")));
    EXPECT_FALSE(fs::exists(at("c.bmp")));

    kxCloud read;
    // The same cloud object is reused for both reads. The colour read gives a three-channel image
    // and no intensity, and the intensity read then clears the colour it left.
    ASSERT_EQ(readAs(at("c.csv"), CLOUD_FILE_CSV, read, 0.5f, 0.25f, 0, 0, -10, 10, CLOUD_CHANNEL_COLOR), 0);
    EXPECT_EQ(read.color.type(), CV_8UC3);
    EXPECT_TRUE(read.intensity.empty());
    ASSERT_EQ(readAs(at("i.csv"), CLOUD_FILE_CSV, read, 0.5f, 0.25f, 0, 0, -10, 10, CLOUD_CHANNEL_INTENSITY), 0);
    // Intensity returns exactly, while colour is only checked for its type, since a JPEG companion
    // need not return the values it was given.
    EXPECT_EQ(cv::norm(read.intensity, cloud.intensity, cv::NORM_INF), 0.0);
    EXPECT_TRUE(read.color.empty());
}

TEST_F(CloudFiles, CompanionImageThatDoesNotFitIsRefused) {
    const kxCloud cloud = smallCloud();
    ASSERT_EQ(write(cloud, at("scan.csv"), CLOUD_FILE_CSV), 0);
    // This overwrites the writer's 3 x 4 intensity companion with a 2 x 2 one, whose size does not
    // match the heights.
    ASSERT_TRUE(cv::imwrite(at("scan.bmp").string(), cv::Mat(2, 2, CV_8UC1, cv::Scalar(1))));
    kxCloud read;
    EXPECT_EQ(readAs(at("scan.csv"), CLOUD_FILE_CSV, read, 0.5f, 0.25f, 0, 0, -10, 10, CLOUD_CHANNEL_INTENSITY), -1);
    EXPECT_EQ(readAs(at("scan.csv"), CLOUD_FILE_CSV, read), 0);  // channel 0 does not look at it
}

TEST_F(CloudFiles, ReadRefusals) {
    const kxCloud cloud = smallCloud();
    ASSERT_EQ(write(cloud, at("scan.tif"), CLOUD_FILE_TIF), 0);
    ASSERT_EQ(write(cloud, at("scan.tiff"), CLOUD_FILE_TIFF), 0);
    fs::copy_file(at("scan.tiff"), at("upper.TIFF"));
    fs::copy_file(at("scan.tiff"), at("noext"));
    kxCloud read = smallCloud();
    // The writer accepted CLOUD_FILE_TIF above, but the reader refuses that type for the file it
    // wrote.
    EXPECT_EQ(readAs(at("scan.tif"), CLOUD_FILE_TIF, read), -1);
    EXPECT_EQ(readAs(at("missing.tiff"), CLOUD_FILE_TIFF, read), -1);
    EXPECT_EQ(readAs("", CLOUD_FILE_TIFF, read), -1);
    EXPECT_EQ(readAs(at("noext"), CLOUD_FILE_TIFF, read), -1);
    EXPECT_EQ(readAs(at("scan.tiff"), static_cast<cloudFileType>(9), read), -1);
    EXPECT_EQ(readAs(dir_.path(), CLOUD_FILE_TIFF, read), -1);  // a folder
    // An extension mismatch leaves the cloud as it was.
    EXPECT_EQ(readAs(at("upper.TIFF"), CLOUD_FILE_TIFF, read), -1);
    EXPECT_EQ(readAs(at("scan.tiff"), CLOUD_FILE_CSV, read), -1);
    EXPECT_FALSE(read.z.empty());
    EXPECT_FALSE(read.color.empty());
}

TEST_F(CloudFiles, EqualRangeLeavesHeightsEmpty) {
    const kxCloud cloud = smallCloud();
    ASSERT_EQ(write(cloud, at("scan.csv"), CLOUD_FILE_CSV), 0);
    ASSERT_EQ(write(cloud, at("scan.tiff"), CLOUD_FILE_TIFF), 0);
    for (const auto& [name, type] : {std::pair{"scan.csv", CLOUD_FILE_CSV}, std::pair{"scan.tiff", CLOUD_FILE_TIFF}}) {
        SCOPED_TRACE(name);
        kxCloud read = smallCloud();
        // A range with zMin equal to zMax still returns 0. It leaves the heights empty but records
        // zMin, here 3.
        EXPECT_EQ(readAs(at(name), type, read, 0.5f, 0.25f, 0, 0, 3.0f, 3.0f), 0);
        EXPECT_TRUE(read.z.empty());
        EXPECT_EQ(read.zMin, 3.0f);
        EXPECT_EQ(readAs(at(name), type, read, 0.0f, 0.25f), 0);  // no pitch: no heights either
        EXPECT_TRUE(read.z.empty());
        // After the two empty results, the same object reads the full grid again, so empty reads
        // do not stick. The pitch and invalid value come from the caller's arguments.
        EXPECT_EQ(readAs(at(name), type, read), 0);
        EXPECT_EQ(cv::norm(read.z, cloud.z, cv::NORM_INF), 0.0);
        EXPECT_EQ(read.xPitch, 0.5f);
        EXPECT_EQ(read.invalidValue, -9999.0f);
    }
}

TEST_F(CloudFiles, ColourTiffIsNotHeights) {
    ASSERT_TRUE(cv::imwrite(at("colour.tiff").string(), cv::Mat(3, 3, CV_8UC3, cv::Scalar(1, 2, 3))));
    kxCloud read;
    // Three 8-bit channels are not taken as heights, and nothing is put into the cloud.
    EXPECT_EQ(readAs(at("colour.tiff"), CLOUD_FILE_TIFF, read), -1);
    EXPECT_TRUE(read.z.empty());
}

TEST_F(CloudFiles, SixteenBitTiffBecomesFloatHeights) {
    cv::Mat z16(2, 3, CV_16UC1, cv::Scalar(1234));
    // The heights are 16-bit unsigned, and zMax 70000 lies above their maximum of 65535, so no
    // cell falls outside the range. Reading converts them to 32-bit floats with the same value.
    const kxCloud cloud(z16, 1.0f, 1.0f, 0.0f, 70000.0f, -9999.0f);
    ASSERT_EQ(write(cloud, at("scan.tiff"), CLOUD_FILE_TIFF), 0);
    kxCloud read;
    ASSERT_EQ(readAs(at("scan.tiff"), CLOUD_FILE_TIFF, read, 1.0f, 1.0f, 0, 0, 0.0f, 70000.0f), 0);
    EXPECT_EQ(read.z.type(), CV_32FC1);
    EXPECT_EQ(read.z.at<float>(1, 2), 1234.0f);
}

// A rows x cols CSV text of heights r * cols + c, each row's line end `end`.
std::string csvGrid(int rows, int cols, const std::string& end = "\n") {
    // Heights count up in row-major order. For example, csvGrid(2, 3) gives "0, 1, 2\n3, 4, 5\n",
    // so the last height is rows * cols - 1, such as 11 for 3 x 4.
    std::string text;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) text += (c > 0 ? ", " : "") + std::to_string(r * cols + c);
        text += end;
    }
    return text;
}

// What readCloud makes of CSV texts: the grid's size and its last height, or
// a refusal that leaves no matrix behind.
TEST_F(CloudFiles, CsvTextIsReadWholeOrRefused) {
    // The cases set out the CSV grammar. Cells are separated only by commas. Numbers are decimal
    // in C spelling, with signs, exponents and NaN or infinity, but not hexadecimal. Lines
    // starting with '#' are skipped, even when indented. White space and blank lines may end the
    // file, but a blank line first, or any text after the final blank line, refuses it.
    const struct {
        const char* name;
        std::string text;
        int rows;  // 0: refused
        int cols;
        float last;
    } cases[] = {
        {"written by the writer", "1, 2, 3\n4, 5, 6\n\n", 2, 3, 6.0f},
        {"no final line end", "1, 2, 3\n4, 5, 6", 2, 3, 6.0f},
        {"CR LF and white space after the rows", csvGrid(3, 4, "\r\n") + "\r\n \t\n\n", 3, 4, 11.0f},
        {"blanks, signs and exponents", "\t+1.5e2 ,-2E-1,  .5\n0, 1., -0\n", 2, 3, -0.0f},
        {"comment lines", "# heights\n1,2\n  # more\n3,4\n", 2, 2, 4.0f},
        {"below the float range becomes zero", "1e-46, 2\n", 1, 2, 2.0f},
        {"a missing value", "1, 2, ?\n", 1, 3, -9999.0f},
        {"40 rows", csvGrid(40, 50), 40, 50, 1999.0f},
        {"a blank line after row 20 of 40", csvGrid(20, 50) + "\n" + csvGrid(20, 50), 0, 0, 0.0f},
        {"a line of blanks after row 20", csvGrid(20, 50) + " \t\r\n" + csvGrid(20, 50), 0, 0, 0.0f},
        {"a short row after the final blank line", csvGrid(3, 4) + "\n1, 2\n", 0, 0, 0.0f},
        {"text after the final blank line", csvGrid(3, 4) + "\n\nend of scan\n", 0, 0, 0.0f},
        {"bytes after the final blank line", csvGrid(3, 4) + "\n" + std::string("\x01\xff\0z", 4), 0, 0, 0.0f},
        {"a comment after the final blank line", csvGrid(3, 4) + "\n# done\n", 0, 0, 0.0f},
        {"a blank line first", "\n" + csvGrid(3, 4), 0, 0, 0.0f},
        {"NaN and infinities as C spells them", "1, NaN, -Infinity, +inf, nan(7)\n", 1, 5, -9999.0f},
        {"hexadecimal", "0x10, 2\n", 0, 0, 0.0f},
        {"two signs", "+-1, 2\n", 0, 0, 0.0f},
        {"two signs before an infinity", "+-inf, 2\n", 0, 0, 0.0f},
        {"a word starting as an infinity", "1, info\n", 0, 0, 0.0f},
        {"an empty cell", "1,,3\n4,5,6\n", 0, 0, 0.0f},
        {"a comma at the row's end", "1,2,\n3,4,\n", 0, 0, 0.0f},
        {"blank-separated numbers", "1 2 3\n4 5 6\n", 0, 0, 0.0f},
        {"a number with a unit", "1mm, 2\n", 0, 0, 0.0f},
        {"words", "a, b, c\n1, 2, 3\n", 0, 0, 0.0f},
        {"a quoted number", "\"7\", 8\n", 0, 0, 0.0f},
        {"ragged rows", "1, 2, 3\n4, 5\n", 0, 0, 0.0f},
        {"empty", "", 0, 0, 0.0f},
        {"white space only", " \n\r\n", 0, 0, 0.0f},
        {"comments only", "# nothing\n", 0, 0, 0.0f},
    };
    for (const auto& file : cases) {
        SCOPED_TRACE(file.name);
        writeText(at("scan.csv"), file.text);
        kxCloud read = smallCloud();
        const int result = readAs(at("scan.csv"), CLOUD_FILE_CSV, read);
        // A refusal clears the whole cloud that smallCloud filled, heights and both image
        // channels, rather than leaving it as it was.
        if (file.rows == 0) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(read.z.size(), cv::Size(0, 0));
            EXPECT_TRUE(read.intensity.empty() && read.color.empty());
            continue;
        }
        ASSERT_EQ(result, 0);
        ASSERT_EQ(read.z.rows, file.rows);
        ASSERT_EQ(read.z.cols, file.cols);
        // Checking only the last cell, together with the size, still pins the layout. For 40 x 50
        // that cell is 39 * 50 + 49 = 1999.
        EXPECT_EQ(read.z.at<float>(file.rows - 1, file.cols - 1), file.last);
    }
}

// '?' alone in a cell is a missing value: the cell gets the invalid value the
// caller gave. Anything else with a '?' in it is no number.
TEST_F(CloudFiles, CsvMissingValuesBecomeTheInvalidValue) {
    constexpr float kInvalid = -1234.5f;
    const struct {
        const char* name;
        std::string text;
        int rows;  // 0: refused
        std::vector<float> heights;
    } cases[] = {
        {"one in a row", "1, ?, 3\n", 1, {1, kInvalid, 3}},
        {"blanks around them, CR LF", " ? ,2\r\n?,\t?\r\n", 2, {kInvalid, 2, kInvalid, kInvalid}},
        {"nothing but missing values", "?\n?\n", 2, {kInvalid, kInvalid}},
        {"two in a cell", "1, ??\n", 0, {}},
        {"with a number", "1, ?2\n", 0, {}},
        {"signed", "1, -?\n", 0, {}},
        {"two in a cell apart", "1, ? ?\n", 0, {}},
        {"quoted", "1, \"?\"\n", 0, {}},
        {"a ragged row of them", "?, ?\n?\n", 0, {}},
    };
    for (const auto& file : cases) {
        SCOPED_TRACE(file.name);
        writeText(at("scan.csv"), file.text);
        kxCloud read = smallCloud();
        const int result =
            readCloud(at("scan.csv").string(), CLOUD_FILE_CSV, read, 0.5f, 0.25f, 0, 0, -10.0f, 10.0f, kInvalid, CLOUD_CHANNEL_Z);
        if (file.rows == 0) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(read.z.size(), cv::Size(0, 0));
            continue;
        }
        ASSERT_EQ(result, 0);
        ASSERT_EQ(read.z.rows, file.rows);
        // The vector is copied into one column of floats and then reshaped into file.rows rows.
        // For example, four heights and 2 rows give a 2 x 2 matrix in row-major order, the same
        // order as the text.
        const cv::Mat expected = cv::Mat(file.heights, true).reshape(1, file.rows);
        // A zero infinity norm means every cell matches. Streaming read.z after the check prints
        // the whole grid when it fails.
        EXPECT_EQ(cv::norm(read.z, expected, cv::NORM_INF), 0.0) << read.z;
        EXPECT_EQ(read.invalidValue, kInvalid);
    }
}

// readCloud of a 2 x 2 grid with the invalid value given gives these heights,
// bit for bit.
void expectHeights(const fs::path& path, cloudFileType type, float invalidValue, const float (&heights)[4]) {
    kxCloud read = smallCloud();
    // The invalid value chosen by the caller goes straight to readCloud, so each case's
    // expectation can use it in place of a dropped cell.
    ASSERT_EQ(readCloud(path.string(), type, read, 0.5f, 0.25f, 0, 0, -10.0f, 10.0f, invalidValue, CLOUD_CHANNEL_Z), 0);
    ASSERT_EQ(read.z.type(), CV_32FC1);
    ASSERT_EQ(read.z.size(), cv::Size(2, 2));
    // Continuity lets one memcmp cover all four floats.
    ASSERT_TRUE(read.z.isContinuous());
    // A byte comparison tells -0 from 0 and requires exact float bits, where cv::norm would treat
    // -0 and 0 as equal.
    EXPECT_EQ(std::memcmp(read.z.ptr<float>(), heights, sizeof heights), 0) << read.z;
    EXPECT_EQ(read.invalidValue, invalidValue);
}

// A cell that is no height (NaN, an infinity, a magnitude of 2^31 or more, a
// CSV's '?') gets the caller's invalid value, and the rest of the file is
// read. The bound is on the 32-bit float the cloud keeps: 2^31 - 128, the
// largest float below 2^31, is a height; 2^31 and INT32_MAX (which rounds to
// it) are not. Each value is read from a CSV cell, a 32-bit float TIFF pixel
// and a 64-bit float TIFF pixel among good heights.
TEST_F(CloudFiles, CellsThatAreNoHeightGetTheInvalidValue) {
    constexpr float kInvalid = -1234.5f;
    const double inf = std::numeric_limits<double>::infinity();
    const double floatMax = std::numeric_limits<float>::max();
    const struct {
        const char* text;
        double value;
        bool height;
        bool csvOnly;  // no pixel can say it
    } cases[] = {
        {"1.5", 1.5, true, false},
        {"-9999", -9999.0, true, false},
        {"-0", -0.0, true, false},
        {"1e-50", 1e-50, true, false},    // below the float range: zero
        {"1e-40", 1e-40, true, false},    // a subnormal float
        {"-1e-400", -0.0, true, true},    // below the double range: zero
        {"2147483520", 2147483520.0, true, false},
        {"-2147483520", -2147483520.0, true, false},
        {"2147483583", 2147483583.0, true, false},  // rounds down to 2^31 - 128
        {"2147483648", 2147483648.0, false, false},
        {"-2147483648", -2147483648.0, false, false},
        {"2147483647", 2147483647.0, false, false},  // rounds up to 2^31
        {"2.2e9", 2.2e9, false, false},
        {"1e30", 1e30, false, false},
        {"-1e30", -1e30, false, false},
        {"3.4028235e38", floatMax, false, false},
        {"-3.4028235e38", -floatMax, false, false},
        {"1e39", 1e39, false, false},
        {"-1e300", -1e300, false, false},
        {"1e400", inf, false, true},  // beyond the double range
        {"nan", std::nan(""), false, false},
        {"inf", inf, false, false},
        {"-inf", -inf, false, false},
        {"?", 0.0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeText(at("scan.csv"), std::string("2, ") + c.text + "\n-3.5, 4\n");
        // Cell (0, 1) holds the value under test, surrounded by the ordinary heights 2, -3.5 and
        // 4. The CSV line written above puts the same value in the same cell.
        const cv::Mat wide = (cv::Mat_<double>(2, 2) << 2.0, c.value, -3.5, 4.0);
        cv::Mat narrow;
        wide.convertTo(narrow, CV_32F);
        ASSERT_TRUE(cv::imwrite(at("narrow.tiff").string(), narrow));
        ASSERT_TRUE(cv::imwrite(at("wide.tiff").string(), wide));
        // These reads make sure imwrite kept each depth, so the reader really meets 32-bit and
        // 64-bit float pixels.
        ASSERT_EQ(cv::imread(at("narrow.tiff").string(), cv::IMREAD_UNCHANGED).type(), CV_32FC1);
        ASSERT_EQ(cv::imread(at("wide.tiff").string(), cv::IMREAD_UNCHANGED).type(), CV_64FC1);
        // A valid case expects the value cast to float. For example, "2147483583" becomes
        // 2147483520, the largest float below 2^31, while "2147483647" rounds to 2^31 and so
        // expects kInvalid.
        const float expected[] = {2.0f, c.height ? static_cast<float>(c.value) : kInvalid, -3.5f, 4.0f};
        for (const auto& [name, type] : {std::pair{"scan.csv", CLOUD_FILE_CSV}, std::pair{"narrow.tiff", CLOUD_FILE_TIFF},
                                         std::pair{"wide.tiff", CLOUD_FILE_TIFF}}) {
            if (c.csvOnly && type != CLOUD_FILE_CSV) continue;
            SCOPED_TRACE(name);
            expectHeights(at(name), type, kInvalid, expected);
        }
    }
}

// The bound holds for integer heights too: the int32 extremes, a common mark
// of no measurement, are no heights as floats (-2^31 and, rounded, 2^31).
TEST_F(CloudFiles, Int32TiffExtremesGetTheInvalidValue) {
    // INT32_MIN is exactly -2^31, and INT32_MAX becomes 2^31 as a float, so both cells get
    // readAs's -9999. -2147483520 is exactly representable and stays a height.
    const cv::Mat ints = (cv::Mat_<int32_t>(1, 4) << INT32_MIN, -2147483520, 7, INT32_MAX);
    ASSERT_TRUE(cv::imwrite(at("ints.tiff").string(), ints));
    ASSERT_EQ(cv::imread(at("ints.tiff").string(), cv::IMREAD_UNCHANGED).type(), CV_32SC1);
    kxCloud read;
    ASSERT_EQ(readAs(at("ints.tiff"), CLOUD_FILE_TIFF, read), 0);
    const cv::Mat expected = (cv::Mat_<float>(1, 4) << -9999.0f, -2147483520.0f, 7.0f, -9999.0f);
    ASSERT_EQ(read.z.size(), expected.size());
    EXPECT_EQ(cv::norm(read.z, expected, cv::NORM_INF), 0.0) << read.z;
}

// A companion image that does not fit is refused after the heights were read:
// the heights go too.
TEST_F(CloudFiles, RefusedCompanionLeavesNoHeights) {
    writeText(at("scan.csv"), "1, 2, 3\n4, 5, 6\n");
    // The 5 x 5 colour companion cannot match the 2 x 3 grid the CSV text gives.
    ASSERT_TRUE(cv::imwrite(at("scan.jpg").string(), cv::Mat(5, 5, CV_8UC3, cv::Scalar(1, 2, 3))));
    kxCloud read;
    EXPECT_EQ(readAs(at("scan.csv"), CLOUD_FILE_CSV, read, 0.5f, 0.25f, 0, 0, -10, 10, CLOUD_CHANNEL_COLOR), -1);
    EXPECT_EQ(read.z.size(), cv::Size(0, 0));
}

// A PCD file of points given as text lines "x y z".
std::string pcdText(int width, int height, const std::vector<std::string>& points, const std::string& extra = "") {
    std::string text = "# .PCD v0.7\nVERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\n";
    // A negative width leaves out the WIDTH line, which nowidth.pcd relies on. The extra text goes
    // between HEIGHT and VIEWPOINT.
    if (width >= 0) text += "WIDTH " + std::to_string(width) + "\n";
    text += "HEIGHT " + std::to_string(height) + "\n" + extra + "VIEWPOINT 0 0 0 1 0 0 0\nPOINTS " +
            std::to_string(points.size()) + "\nDATA ascii\n";
    for (const std::string& point : points) text += point + "\n";
    return text;
}

TEST_F(CloudFiles, UnorganisedPcdNeedsGridAndPitches) {
    kxCloud cloud = smallCloud();
    // Cell (1, 1), height 2.5, becomes invalid, so the loose-point file holds 11 of the 12 cells.
    cloud.z.at<float>(1, 1) = -9999.0f;
    cloud.zMin = 0.0f;
    ASSERT_EQ(write(cloud, at("scan.pcd"), CLOUD_FILE_PCD_BINARY, CLOUD_CHANNEL_Z, CLOUD_UNORGANIZED), 0);
    kxCloud read;
    // A file without a grid needs both a column count and a row count, and a nonzero x pitch, to
    // place its points. Missing any one of them is refused.
    EXPECT_EQ(readAs(at("scan.pcd"), CLOUD_FILE_PCD_BINARY, read, 0.5f, 0.25f, 0, 3), -1);
    EXPECT_EQ(readAs(at("scan.pcd"), CLOUD_FILE_PCD_BINARY, read, 0.5f, 0.25f, 4, 0), -1);
    EXPECT_EQ(readAs(at("scan.pcd"), CLOUD_FILE_PCD_BINARY, read, 0.0f, 0.25f, 4, 3), -1);
    // With a 4 x 3 grid and a 0 to 10 range, every point finds its cell, and the dropped cell is
    // filled with the invalid value.
    ASSERT_EQ(readAs(at("scan.pcd"), CLOUD_FILE_PCD_BINARY, read, 0.5f, 0.25f, 4, 3, 0.0f, 10.0f), 0);
    EXPECT_EQ(cv::norm(read.z, cloud.z, cv::NORM_INF), 0.0);  // the dropped cell holds invalidValue
}

TEST_F(CloudFiles, OrganisedPcdGivesPitchesAndGrid) {
    kxCloud cloud = smallCloud();
    ASSERT_EQ(write(cloud, at("scan.pcd"), CLOUD_FILE_PCD_ASCII), 0);
    kxCloud read;
    // Zero pitches and a zero grid are taken from the organised file itself, which gives back 0.5,
    // 0.25 and 4 x 3.
    ASSERT_EQ(readAs(at("scan.pcd"), CLOUD_FILE_PCD_ASCII, read, 0.0f, 0.0f, 0, 0), 0);
    EXPECT_EQ(read.xPitch, 0.5f);
    EXPECT_EQ(read.yPitch, 0.25f);
    EXPECT_EQ(cv::norm(read.z, cloud.z, cv::NORM_INF), 0.0);
    // A larger grid given by the caller holds the file's grid in its corner.
    ASSERT_EQ(readAs(at("scan.pcd"), CLOUD_FILE_PCD_ASCII, read, 0.0f, 0.0f, 6, 5), 0);
    EXPECT_EQ(read.z.size(), cv::Size(6, 5));
    EXPECT_EQ(read.z.at<float>(2, 3), cloud.z.at<float>(2, 3));
    // Cell (4, 5) lies outside the file's 4 x 3 corner, so it holds the invalid value.
    EXPECT_EQ(read.z.at<float>(4, 5), -9999.0f);
}

TEST_F(CloudFiles, OrganisedPcdOfRealisticPitchesGivesThem) {
    // 0.02 mm over 200 columns centred on the middle: the coordinates' float
    // resolution is far above the float epsilon.
    cv::Mat z(3, 200, CV_32FC1, cv::Scalar(1.5));
    kxCloud cloud(z, 0.02f, 0.05f, -5.0f, 5.0f, -9999.0f);
    // With an origin of 100, the x coordinates lie roughly between 98 and 102. There adjacent
    // floats are about 7.6e-6 apart, yet the pitch must come back within 1e-6.
    cloud.xOrigin = 100.0f;
    cloud.yOrigin = 1.0f;
    ASSERT_EQ(write(cloud, at("fine.pcd"), CLOUD_FILE_PCD_BINARY), 0);
    kxCloud read;
    ASSERT_EQ(readAs(at("fine.pcd"), CLOUD_FILE_PCD_BINARY, read, 0.0f, 0.0f), 0);
    EXPECT_NEAR(read.xPitch, 0.02f, 1e-6);
    EXPECT_NEAR(read.yPitch, 0.05f, 1e-6);
    EXPECT_EQ(read.z.at<float>(2, 199), 1.5f);
}

TEST_F(CloudFiles, UnevenOrganisedPcdLeavesPitchesZeroAndGridInvalid) {
    // The first row's x steps are 1 and then 1.5. This uneven spacing, rather than any missing
    // point, is what makes the grid invalid.
    writeText(at("uneven.pcd"), pcdText(3, 2, {"0 0 1", "1 0 2", "2.5 0 3", "0 1 4", "1 1 5", "2 1 6"}));
    kxCloud read;
    ASSERT_EQ(readAs(at("uneven.pcd"), CLOUD_FILE_PCD_ASCII, read, 0.0f, 0.0f), 0);
    EXPECT_EQ(read.xPitch, 0.0f);
    EXPECT_EQ(read.yPitch, 0.0f);
    ASSERT_EQ(read.z.size(), cv::Size(3, 2));
    // Counts the cells that differ from -9999: none do, so the whole 3 x 2 grid is invalid.
    EXPECT_EQ(cv::countNonZero(read.z != -9999.0f), 0);
}

TEST_F(CloudFiles, EqualRangeIsMeasuredFromThePoints) {
    writeText(at("range.pcd"), pcdText(2, 2, {"0 0 -1", "1 0 nan", "0 1 7", "1 1 2"}));
    kxCloud read;
    // A 0 to 0 range asks for the range to be measured from the points. That gives -1 to 7 with
    // the NaN skipped, while the NaN itself stays in its cell instead of becoming the invalid
    // value.
    ASSERT_EQ(readAs(at("range.pcd"), CLOUD_FILE_PCD_ASCII, read, 0.0f, 0.0f, 0, 0, 0.0f, 0.0f), 0);
    EXPECT_EQ(read.zMin, -1.0f);
    EXPECT_EQ(read.zMax, 7.0f);
    EXPECT_TRUE(std::isnan(read.z.at<float>(0, 1)));
}

TEST_F(CloudFiles, PcdOverrunsAreRefused) {
    const std::vector<std::string> six = {"0 0 1", "1 0 2", "2 0 3", "0 1 4", "1 1 5", "2 1 6"};
    writeText(at("wide.pcd"), pcdText(3, 2, six));
    writeText(at("nowidth.pcd"), pcdText(-1, 2, six));
    writeText(at("short.pcd"), pcdText(3, 2, {"0 0 1", "1 0 2", "2 0 3", "0 1 4"}));
    std::string overflow = pcdText(3, 2, six);
    // Replaces the 7 characters "WIDTH 3" with a width beyond the int range.
    overflow.replace(overflow.find("WIDTH 3"), 7, "WIDTH 99999999999");
    writeText(at("overflow.pcd"), overflow);
    kxCloud read;
    // The file's 3 x 2 grid must fit the caller's grid exactly in width. 2 x 2 is refused and so
    // is 3 x 1, while 3 x 2 at the end is accepted.
    EXPECT_EQ(readAs(at("wide.pcd"), CLOUD_FILE_PCD_ASCII, read, 0.0f, 0.0f, 2, 2), -1);  // 3 x 2 into 2 x 2
    EXPECT_EQ(readAs(at("wide.pcd"), CLOUD_FILE_PCD_ASCII, read, 0.0f, 0.0f, 3, 1), -1);
    EXPECT_EQ(readAs(at("nowidth.pcd"), CLOUD_FILE_PCD_ASCII, read, 0.0f, 0.0f), -1);
    EXPECT_EQ(readAs(at("short.pcd"), CLOUD_FILE_PCD_ASCII, read, 0.0f, 0.0f), -1);
    EXPECT_EQ(readAs(at("overflow.pcd"), CLOUD_FILE_PCD_ASCII, read, 0.0f, 0.0f), -1);
    // No refusal leaves heights behind, even in an object that earlier refusals shared.
    EXPECT_TRUE(read.z.empty());
    EXPECT_EQ(readAs(at("wide.pcd"), CLOUD_FILE_PCD_ASCII, read, 0.0f, 0.0f, 3, 2), 0);
}

// A grid no memory can hold is refused, and leaves no size behind.
TEST_F(CloudFiles, GridSizeThatCannotBeMadeIsRefused) {
    kxCloud cloud = smallCloud();
    cloud.zMin = 0.0f;
    ASSERT_EQ(write(cloud, at("row.pcd"), CLOUD_FILE_PCD_ASCII, CLOUD_CHANNEL_Z, CLOUD_UNORGANIZED), 0);
    ASSERT_EQ(write(cloud, at("row.ply"), CLOUD_FILE_PLY_ASCII, CLOUD_CHANNEL_Z, CLOUD_UNORGANIZED), 0);
    for (const auto& [name, type] : {std::pair{"row.pcd", CLOUD_FILE_PCD_ASCII}, std::pair{"row.ply", CLOUD_FILE_PLY_ASCII}}) {
        for (const cloudChannelType channel : {CLOUD_CHANNEL_Z, CLOUD_CHANNEL_INTENSITY, CLOUD_CHANNEL_COLOR}) {
            SCOPED_TRACE(std::string(name) + " channel " + std::to_string(channel));
            kxCloud read = smallCloud();
            // INT32_MAX by INT32_MAX cells cannot be allocated. For each channel the refusal
            // empties heights, intensity and colour alike, so smallCloud's 3 x 4 sizes must not
            // survive.
            EXPECT_EQ(readAs(at(name), type, read, 0.5f, 0.25f, INT32_MAX, INT32_MAX, -10.0f, 10.0f, channel), -1);
            EXPECT_EQ(read.z.size(), cv::Size(0, 0));
            EXPECT_EQ(read.intensity.size(), cv::Size(0, 0));
            EXPECT_EQ(read.color.size(), cv::Size(0, 0));
        }
    }
}

TEST_F(CloudFiles, PlyOfTheWholeGridIsAcceptedWithoutPitches) {
    kxCloud cloud = smallCloud();
    ASSERT_EQ(write(cloud, at("grid.ply"), CLOUD_FILE_PLY_BINARY, CLOUD_CHANNEL_Z), 0);
    kxCloud read;
    // Without pitches, a PLY file of the whole grid is accepted only with the exact 4 x 3 grid of
    // its 12 vertices. A zero width or a 5 x 3 grid is refused.
    EXPECT_EQ(readAs(at("grid.ply"), CLOUD_FILE_PLY_BINARY, read, 0.0f, 0.0f, 0, 3), -1);
    EXPECT_EQ(readAs(at("grid.ply"), CLOUD_FILE_PLY_BINARY, read, 0.0f, 0.0f, 5, 3), -1);
    ASSERT_EQ(readAs(at("grid.ply"), CLOUD_FILE_PLY_BINARY, read, 0.0f, 0.0f, 4, 3), 0);
    EXPECT_EQ(cv::norm(read.z, cloud.z, cv::NORM_INF), 0.0);
}

TEST_F(CloudFiles, UnorganisedPlyWithoutPitchesIsLaidInFileOrder) {
    // No camera element: PCL reads the vertices as one row.
    writeText(at("row.ply"),
              "ply\nformat ascii 1.0\nelement vertex 6\nproperty float x\nproperty float y\nproperty float z\n"
              "end_header\n5 5 1\n5 5 2\n5 5 3\n5 5 4\n5 5 5\n5 5 6\n");
    kxCloud read;
    // All six vertices share x and y, so their places come from file order alone, filling
    // row-major: 1, 2, 3 on the first row and 4, 5, 6 on the second.
    ASSERT_EQ(readAs(at("row.ply"), CLOUD_FILE_PLY_ASCII, read, 0.0f, 0.0f, 3, 2), 0);
    const cv::Mat expected = (cv::Mat_<float>(2, 3) << 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(cv::norm(read.z, expected, cv::NORM_INF), 0.0);
}

TEST(ReadHeaderSize, PrintsWhatItFindsAndStopsAtTheData) {
    mirevo::test::TempDir dir;
    const fs::path pcd = dir.path() / "a.pcd";
    // "1 2" after WIDTH is read as 12, and the WIDTH 99 after the DATA line is never reached.
    writeText(pcd, "VERSION 0.7\nWIDTH  1 2\nHEIGHT 3\nDATA binary\nWIDTH 99\n");
    int width = 0;
    int height = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(readHeaderSize(pcd.string(), width, height), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "str_W: 12\nstr_H: 3\n");
    EXPECT_EQ(width, 12);
    EXPECT_EQ(height, 3);

    // When WIDTH and HEIGHT come only after DATA, both outputs become -1 and the call still
    // returns 0.
    writeText(pcd, "VERSION 0.7\nDATA ascii\nWIDTH 4\nHEIGHT 5\n");
    EXPECT_EQ(readHeaderSize(pcd.string(), width, height), 0);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);

    const fs::path ply = dir.path() / "a.ply";
    writeText(ply, "ply\nformat ascii 1.0\nelement vertex 20\nend_header\n");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(readHeaderSize(ply.string(), width, height), 0);
    // For PLY, the vertex count is the width and the height is 1. The height is printed first.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "cloud_height: 1\ncloud_width: 20\n");
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 1);
}

TEST(ReadHeaderSize, RefusesOtherFilesAndBadNumbers) {
    mirevo::test::TempDir dir;
    int width = 7;
    int height = 8;
    writeText(dir.path() / "a.csv", "WIDTH 3\n");
    // A file that is neither PCD nor PLY is refused without touching the outputs, which keep 7 and
    // 8.
    EXPECT_EQ(readHeaderSize((dir.path() / "a.csv").string(), width, height), -1);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(readHeaderSize((dir.path() / "missing.pcd").string(), width, height), -1);
    // Refused values: a negative number, trailing letters, no number at all, 2^31 (one past the
    // int range) and exponent notation.
    for (const char* bad : {"WIDTH -3\n", "WIDTH 3x\n", "WIDTH\n", "WIDTH 2147483648\n", "HEIGHT 1e3\n"}) {
        SCOPED_TRACE(bad);
        writeText(dir.path() / "b.pcd", bad);
        EXPECT_EQ(readHeaderSize((dir.path() / "b.pcd").string(), width, height), -1);
    }
    writeText(dir.path() / "b.ply", "ply\nelement vertex -1\n");
    EXPECT_EQ(readHeaderSize((dir.path() / "b.ply").string(), width, height), -1);
}

}  // namespace

namespace {

// Files that OpenCV or PCL would misread (or crash on) are refused before
// they are handed over.
TEST_F(CloudFiles, FilesThatLieAboutThemselvesAreRefused) {
    // pcdHead stops before DATA, so each case adds its own DATA line and body.
    const std::string pcdHead =
        "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 2\nHEIGHT 1\nPOINTS 2\n";
    const std::string plyHead = "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
                                "property float z\n";
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"short_body.pcd", pcdHead + "DATA binary\n" + std::string(20, '\1')},  // 24 bytes needed
        {"keyword_after_data.pcd", pcdHead + "DATA binary\nCOUNT 9 9 9\n" + std::string(24, '\1')},
        {"points_not_width.pcd", pcdText(3, 1, {"0 0 1", "1 0 2"})},
        {"unknown_keyword.pcd", "VERSION 0.7\nFIELD x\n" + pcdHead.substr(12) + "DATA ascii\n0 0 1\n1 0 2\n"},
        {"type_mismatch.pcd", "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F\nCOUNT 1 1 1\nWIDTH 2\nHEIGHT 1\n"
                              "POINTS 2\nDATA ascii\n0 0 1\n1 0 2\n"},
        {"huge_count.pcd", "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nWIDTH 1000000\nHEIGHT 1\n"
                           "POINTS 1000000\nDATA ascii\n0 0 1\n1 0 2\n"},
        {"too_many_vertices.ply", "ply\nformat ascii 1.0\nelement vertex 1000000\nproperty float x\nproperty float y\n"
                                  "property float z\nend_header\n0 0 1\n"},
        {"range_grid.ply", plyHead + "element range_grid 2\nproperty list uchar int vertex_indices\nend_header\n"
                                     "0 0 1\n1 0 2\n1 0\n1 1\n"},
        {"nameless_property.ply", "ply\nformat ascii 1.0\nelement vertex 2\nproperty float\nend_header\n1\n2\n"},
        {"unknown_type.ply", plyHead.substr(0, plyHead.size() - 17) + "property half z\nend_header\n0 0 1\n1 0 2\n"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        writeText(at(file.name), file.bytes);
        kxCloud read;
        const bool pcd = fs::path(file.name).extension() == ".pcd";
        // Each file is read with a 3 x 2 grid and the ASCII type of its own extension. Any refusal
        // must leave no heights.
        EXPECT_EQ(readAs(at(file.name), pcd ? CLOUD_FILE_PCD_ASCII : CLOUD_FILE_PLY_ASCII, read, 0.5f, 0.25f, 3, 2), -1);
        EXPECT_TRUE(read.z.empty());
    }
    // A few bytes announcing a 30000 x 30000 float image: OpenCV would take
    // 3.6 GB before finding no pixels.
    std::string huge("II*\0\x08\0\0\0\x03\0", 10);
    // Three 12-byte entries are appended after the 10-byte start, each packing its tag, type and
    // value low byte first as shown. Four zero bytes follow them, and no pixel data comes after.
    for (const auto& [tag, type, value] : {std::tuple{256, 4, 30000}, {257, 4, 30000}, {258, 3, 32}}) {
        const uint8_t entry[12] = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(type), 0, 1, 0, 0, 0,
                                   uint8_t(value), uint8_t(value >> 8), 0, 0};
        huge.append(reinterpret_cast<const char*>(entry), sizeof entry);
    }
    huge.append(4, '\0');
    writeText(at("huge.tiff"), huge);
    kxCloud tiny;
    // The file is refused instead of OpenCV being asked to allocate an image of the announced
    // size.
    EXPECT_EQ(readAs(at("huge.tiff"), CLOUD_FILE_TIFF, tiny), -1);
    // A DICOM file named .tiff would reach OpenCV's DICOM decoder.
    writeText(at("dicom.tiff"), std::string(128, '\0') + "DICM" + std::string(16, '\0'));
    kxCloud read;
    EXPECT_EQ(readAs(at("dicom.tiff"), CLOUD_FILE_TIFF, read), -1);
}

}  // namespace
