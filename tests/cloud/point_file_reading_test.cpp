// Reading PCD and PLY files: a header that PCL reads otherwise than the file
// check is refused before any data is read, the binary bodies read in place
// give the grid that PCL's own reading of the file gives, and the ASCII bodies
// parsed by the library give PCL's values or are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <random>
#include <type_traits>
#include <vector>

#include <pcl/io/pcd_io.h>
#include <pcl/io/ply_io.h>

#include "tests/cloud/random_grid.h"
#include "tests/support/temp_dir.h"
#include "views/height/cloud/ascii_point_bodies.h"
#include "views/height/cloud/cloud_file_parts.h"
#include "views/height/cloud/grid_fill.h"
#include "views/height/cloud/point_file_check.h"

namespace {

using namespace kx::common;
namespace fs = std::filesystem;

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const cloudChannelType kChannels[] = {CLOUD_CHANNEL_Z, CLOUD_CHANNEL_INTENSITY, CLOUD_CHANNEL_COLOR};

// A 3 x 2 organised cloud of x y z, as text or as little-endian floats.
std::string pcdFile(const std::string& afterComment, const std::string& beforeData, bool binary) {
    std::string bytes = "# .PCD v0.7 - Point Cloud Data file format\n" + afterComment +
                        "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 3\nHEIGHT 2\n"
                        "VIEWPOINT 0 0 0 1 0 0 0\nPOINTS 6\n" +
                        beforeData + (binary ? "DATA binary\n" : "DATA ascii\n");
    for (int i = 0; i < 6; ++i) {
        const float point[3] = {0.5f * static_cast<float>(i % 3), 0.25f * static_cast<float>(i / 3),
                                1.0f + static_cast<float>(i)};
        if (binary)
            bytes.append(reinterpret_cast<const char*>(point), sizeof point);
        else
            bytes += std::to_string(point[0]) + " " + std::to_string(point[1]) + " " + std::to_string(point[2]) + "\n";
    }
    return bytes;
}

int readGrid(const fs::path& path, cloudChannelType channel, kxCloud& cloud) {
    const bool pcd = path.extension() == ".pcd";
    return readCloud(path.string(), pcd ? CLOUD_FILE_PCD_BINARY : CLOUD_FILE_PLY_BINARY, cloud, 0.5f, 0.25f, 3, 2,
                     0.0f, 10.0f, -9999.0f, channel);
}

// A line of blanks ends PCL's PCD header where the check went on: PCL then
// found no points and crashed reading them. An empty line both skip.
TEST(PointFileHeaders, PcdHeaderPclReadsOtherwiseIsRefused) {
    mirevo::test::TempDir dir;
    const struct {
        const char* name;
        std::string afterComment;
        std::string beforeData;
        bool refused;
    } cases[] = {
        {"one space after the comment", " \n", "", true},
        {"a tab", "\t\n", "", true},
        {"blanks and a carriage return", "  \t \r\n", "", true},
        {"a carriage return alone", "\r\n", "", true},
        {"one space before DATA", "", " \n", true},
        {"an empty line", "\n", "\n", false},
        {"nothing odd", "", "", false},
    };
    for (const auto& header : cases) {
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(std::string(header.name) + (binary ? ", binary" : ", ascii"));
            const fs::path path = dir.path() / "scan.pcd";
            writeBytes(path, pcdFile(header.afterComment, header.beforeData, binary));
            PcdHeader checked;
            ASSERT_TRUE(pcdFileIsSound(path.string(), checked));  // the check alone takes every one of them
            EXPECT_EQ(pclReadsPcdHeaderAlike(path.string(), checked), !header.refused);
            for (const cloudChannelType channel : kChannels) {
                kxCloud cloud;
                EXPECT_EQ(readGrid(path, channel, cloud), header.refused ? -1 : 0);
                EXPECT_EQ(cloud.z.empty(), header.refused);
            }
        }
    }
}

// The same gap in the PLY check: headers the check reads as their text says,
// which PCL's parser reads otherwise.
TEST(PointFileHeaders, PlyHeaderPclReadsOtherwiseIsRefused) {
    mirevo::test::TempDir dir;
    const std::string vertices = "element vertex 6\nproperty float x\nproperty float y\nproperty float z\n";
    std::string body;
    for (int i = 0; i < 6; ++i) {
        const float point[3] = {0.5f * static_cast<float>(i % 3), 0.25f * static_cast<float>(i / 3),
                                1.0f + static_cast<float>(i)};
        body.append(reinterpret_cast<const char*>(point), sizeof point);
    }
    const struct {
        const char* name;
        std::string header;
        bool refused;
    } cases[] = {
        // PCL takes the first line's CR LF as every line's end.
        {"CR LF after ply alone", "ply\r\nformat binary_little_endian 1.0\n" + vertices + "end_header\n", true},
        // PCL knows no signed 16-bit list length.
        {"list of short length", "ply\nformat binary_little_endian 1.0\n" + vertices +
                                     "element face 0\nproperty list short int vertex_indices\nend_header\n", true},
        // A 32-bit length PCL reads as unsigned, of the same size.
        {"list of int length", "ply\nformat binary_little_endian 1.0\n" + vertices +
                                   "element face 0\nproperty list int int vertex_indices\nend_header\n", false},
        {"CR LF throughout", "ply\r\nformat binary_little_endian 1.0\r\nelement vertex 6\r\nproperty float x\r\n"
                             "property float y\r\nproperty float z\r\nend_header\r\n", false},
    };
    for (const auto& file : cases) {
        SCOPED_TRACE(file.name);
        const fs::path path = dir.path() / "scan.ply";
        writeBytes(path, file.header + body);
        PlyHeader checked;
        ASSERT_TRUE(plyFileIsSound(path.string(), checked));
        EXPECT_EQ(pclReadsPlyHeaderAlike(path.string(), checked), !file.refused);
        for (const cloudChannelType channel : kChannels) {
            kxCloud cloud;
            EXPECT_EQ(readGrid(path, channel, cloud), file.refused ? -1 : 0);
        }
    }
}

// The grid PCL's own reading of a file gives: PCL's points of the channel's
// type, laid into the grid by the same rules as readCloud's.
template <class Point>
kxCloud gridFromPcl(const fs::path& path, const kxCloud& request) {
    pcl::PointCloud<Point> points;
    const int read = path.extension() == ".pcd" ? pcl::io::loadPCDFile(path.string(), points)
                                                : pcl::io::loadPLYFile(path.string(), points);
    EXPECT_EQ(read, 0);
    kxCloud expected;
    expected.xPitch = request.xPitch;
    expected.yPitch = request.yPitch;
    expected.zMin = request.zMin;
    expected.zMax = request.zMax;
    expected.invalidValue = request.invalidValue;
    expected.z.create(request.z.size(), CV_32FC1);
    if constexpr (std::is_same_v<Point, pcl::PointXYZI>) fillIntensityFromPoints(points, expected);
    if constexpr (std::is_same_v<Point, pcl::PointXYZRGBA>) fillColorFromPoints(points, expected);
    fillGridFromPoints(points, expected);
    return expected;
}

bool sameBytes(const cv::Mat& a, const cv::Mat& b) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return a.size() == b.size() && a.type() == b.type() && a.isContinuous() && b.isContinuous() &&
           std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;  // NaN heights included
}

void expectPclsGrid(const fs::path& path, int cols, int rows, float xPitch, float yPitch) {
    for (const cloudChannelType channel : kChannels) {
        SCOPED_TRACE(path.filename().string() + " channel " + std::to_string(channel));
        kxCloud read;
        const bool pcd = path.extension() == ".pcd";
        ASSERT_EQ(readCloud(path.string(), pcd ? CLOUD_FILE_PCD_BINARY : CLOUD_FILE_PLY_BINARY, read, xPitch, yPitch,
                            cols, rows, 0.0f, 0.0f, -9999.0f, channel),
                  0);
        kxCloud request = read;
        request.xPitch = xPitch;
        request.yPitch = yPitch;
        request.zMin = request.zMax = 0.0f;  // measured from the points
        const kxCloud expected = channel == CLOUD_CHANNEL_INTENSITY ? gridFromPcl<pcl::PointXYZI>(path, request)
                                 : channel == CLOUD_CHANNEL_COLOR   ? gridFromPcl<pcl::PointXYZRGBA>(path, request)
                                                                    : gridFromPcl<pcl::PointXYZ>(path, request);
        EXPECT_TRUE(sameBytes(read.z, expected.z));
        EXPECT_TRUE(sameBytes(read.intensity, expected.intensity));
        EXPECT_TRUE(sameBytes(read.color, expected.color));
        EXPECT_EQ(read.xPitch, expected.xPitch);
        EXPECT_EQ(read.yPitch, expected.yPitch);
        EXPECT_EQ(read.zMin, expected.zMin);
        EXPECT_EQ(read.zMax, expected.zMax);
    }
}

// The library's own files, binary and ASCII, read with each channel's point
// type (whether or not the file carries its fields); the grid holds an
// invalid height and a NaN.
TEST(PointFilesInPlace, OwnFilesGiveWhatPclReads) {
    mirevo::test::TempDir dir;
    const kxCloud cloud = cloud_test::randomGrid(0.5f, 0.25f);
    for (const cloudFileType type :
         {CLOUD_FILE_PCD_BINARY, CLOUD_FILE_PLY_BINARY, CLOUD_FILE_PCD_ASCII, CLOUD_FILE_PLY_ASCII}) {
        const bool pcd = type == CLOUD_FILE_PCD_BINARY || type == CLOUD_FILE_PCD_ASCII;
        for (const cloudChannelType channel : kChannels) {
            for (const cloudOrganizeType organize : {CLOUD_ORGANIZED, CLOUD_UNORGANIZED}) {
                const fs::path path = dir.path() / ("t" + std::to_string(type) + "c" + std::to_string(channel) + "o" +
                                                    std::to_string(organize) + (pcd ? ".pcd" : ".ply"));
                ASSERT_EQ(writeCloud(cloud, path.string(), type, channel, organize), 0);
                expectPclsGrid(path, 5, 4, 0.5f, 0.25f);
                // Without pitches an organised file gives them from its points.
                if (organize == CLOUD_ORGANIZED) expectPclsGrid(path, 5, 4, 0.0f, 0.0f);
            }
        }
    }
}

// Binary PCD files of other layouts: fields in another order, a field of
// another type than the point's, padding, colour as PCL's float "rgb".
TEST(PointFilesInPlace, OtherPcdLayoutsGiveWhatPclReads) {
    mirevo::test::TempDir dir;
    const struct {
        const char* fields;
        const char* sizes;
        const char* types;
        const char* counts;
    } layouts[] = {
        {"z y x intensity", "4 4 4 4", "F F F F", "1 1 1 1"},
        {"x _ y z rgb", "4 1 4 4 4", "F U F F F", "1 3 1 1 1"},
        {"x y z intensity", "8 4 4 2", "F F F U", "1 1 1 1"},
        {"normal_x x y z rgba curvature", "4 4 4 4 4 4", "F F F F U F", "1 1 1 1 1 1"},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.fields);
        const std::string header = std::string("# .PCD v0.7\nVERSION 0.7\nFIELDS ") + layout.fields + "\nSIZE " +
                                   layout.sizes + "\nTYPE " + layout.types + "\nCOUNT " + layout.counts +
                                   "\nWIDTH 3\nHEIGHT 2\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 6\nDATA binary\n";
        size_t pointBytes = 0;
        {
            std::istringstream sizes(layout.sizes);
            std::istringstream counts(layout.counts);
            for (size_t size = 0, count = 0; sizes >> size && counts >> count;) pointBytes += size * count;
        }
        std::string body(6 * pointBytes, '\0');
        for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131 + 7) % 251);
        writeBytes(dir.path() / "other.pcd", header + body);
        expectPclsGrid(dir.path() / "other.pcd", 3, 2, 0.5f, 0.25f);
    }
}

// ASCII PCD files with a field of every type the header allows, mapped onto
// the point or not, organised and unorganised, with invalid and NaN heights:
// readCloud gives PCL's grid for every channel.
TEST(PointFilesAscii, EveryFieldTypeReadsBackAsPclReadsIt) {
    mirevo::test::TempDir dir;
    const struct {
        const char* fields;
        const char* sizes;
        const char* types;
        const char* counts;
    } layouts[] = {
        {"x y z", "4 4 4", "F F F", "1 1 1"},
        {"x y z intensity", "4 4 4 4", "F F F F", "1 1 1 1"},
        {"x y z rgba", "4 4 4 4", "F F F U", "1 1 1 1"},
        {"x y z rgb", "4 4 4 4", "F F F F", "1 1 1 1"},
        {"z y x intensity", "4 4 4 4", "F F F F", "1 1 1 1"},
        {"x _ y z rgb", "4 1 4 4 4", "F U F F F", "1 3 1 1 1"},
        {"x y z intensity", "4 4 4 2", "F F F U", "1 1 1 1"},
        {"x y z intensity", "8 4 4 8", "F F F F", "1 1 1 1"},
        {"x y z a b c d e f g h", "4 4 4 1 1 2 2 4 4 8 8", "F F F I U I U I U I U", "1 1 1 1 1 1 1 1 1 2 2"},
        {"normal_x x y z rgba curvature", "4 4 4 4 4 4", "F F F F U F", "1 1 1 1 1 1"},
    };
    std::mt19937 random(11);
    for (const auto& layout : layouts) {
        for (const int height : {1, 2}) {
            SCOPED_TRACE(std::string(layout.fields) + (height > 1 ? ", organised" : ", one row"));
            std::vector<std::string> names;
            std::vector<std::string> sizes;
            std::vector<std::string> types;
            std::vector<int> counts;
            {
                std::istringstream n(layout.fields), s(layout.sizes), t(layout.types), c(layout.counts);
                for (std::string word; n >> word;) names.push_back(word);
                for (std::string word; s >> word;) sizes.push_back(word);
                for (std::string word; t >> word;) types.push_back(word);
                for (int count = 0; c >> count;) counts.push_back(count);
            }
            const int width = 6 / height;
            std::string text = std::string("# .PCD v0.7\nVERSION 0.7\nFIELDS ") + layout.fields + "\nSIZE " +
                               layout.sizes + "\nTYPE " + layout.types + "\nCOUNT " + layout.counts + "\nWIDTH " +
                               std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                               "\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 6\nDATA ascii\n";
            const char* const heights[] = {"-9999", "1.25", "nan", "-0.5", "3e-2", "-9999"};
            for (int i = 0; i < 6; ++i) {
                std::string line;
                for (size_t f = 0; f < names.size(); ++f) {
                    for (int k = 0; k < counts[f]; ++k) {
                        std::string value;
                        if (names[f] == "x") {
                            value = std::to_string(0.5 * (i % width));
                        } else if (names[f] == "y") {
                            value = std::to_string(0.25 * (i / width));
                        } else if (names[f] == "z") {
                            value = heights[i];
                        } else if (types[f] == "F") {
                            value = std::to_string(static_cast<int>(random() % 300)) + ".75";
                        } else {
                            const int bits = 8 * std::stoi(sizes[f]) - (types[f] == "I" ? 1 : 0);
                            const uint64_t top = bits >= 63 ? UINT64_MAX >> (64 - bits) : (uint64_t{1} << bits) - 1;
                            value = std::to_string(random() % (std::min<uint64_t>(top, 4000000000u) + 1));
                            if (types[f] == "I" && random() % 2) value = "-" + value;
                        }
                        line += (line.empty() ? "" : " ") + value;
                    }
                }
                text += line + "\n";
            }
            const fs::path path = dir.path() / "every.pcd";
            writeBytes(path, text);
            expectPclsGrid(path, 3, 2, 0.5f, 0.25f);
            if (height > 1) expectPclsGrid(path, 3, 2, 0.0f, 0.0f);
        }
    }
}


// ASCII bodies: the records parsed from the text are the bytes of PCL's own
// reading of the file, value for value.

// A PCD file of one value field of the given type and size besides x y z,
// one point per line of tokens.
std::string asciiPcd(const std::string& type, int size, const std::vector<std::vector<std::string>>& lines,
                     int count = 1) {
    std::string text = "# .PCD v0.7\nVERSION 0.7\nFIELDS x y z v\nSIZE 4 4 4 " + std::to_string(size) +
                       "\nTYPE F F F " + type + "\nCOUNT 1 1 1 " + std::to_string(count) + "\nWIDTH " +
                       std::to_string(lines.size()) + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " +
                       std::to_string(lines.size()) + "\nDATA ascii\n";
    for (const auto& line : lines) {
        for (size_t k = 0; k < line.size(); ++k) text += (k > 0 ? " " : "") + line[k];
        text += "\n";
    }
    return text;
}

// PCL's blob of a PCD file beside the records of our reading of its body;
// false when either refused it.
bool pclAndOurRecords(const fs::path& path, std::string& pcl, std::string& ours) {
    pcl::PCLPointCloud2 blob;
    if (pcl::PCDReader().read(path.string(), blob) != 0) return false;
    pcl.assign(blob.data.begin(), blob.data.end());
    PcdHeader header;
    if (!pcdFileIsSound(path.string(), header)) return false;
    const std::string bytes = readFileBytes(path);
    PointRecords records;
    if (!readPcdAsciiBody(bytes.data() + header.bodyOffset, bytes.size() - header.bodyOffset, header, records))
        return false;
    ours.assign(reinterpret_cast<const char*>(records.bytes.get()), records.count * records.step);
    return true;
}

// Decimal texts of many floats: every way of writing them that a file may
// hold, and the awkward ones (halfway between two floats, beyond and below
// the float range, subnormal).
std::vector<std::string> floatTexts() {
    std::vector<std::string> texts = {
        "0", "-0", "+0", "1", "-1", "+2.5", "0.1", ".5", "-.25", "5.", "1e3", "1E-3", "-2.5e+2", "007.50",
        "3.4028235e38", "-3.4028235e38", "3.40282356e38", "3.4028236e38", "1e39", "-1e39", "1e400", "1e-38",
        "1.17549435e-38", "1e-40", "1.4e-45", "7e-46", "1e-50", "-1e-50", "1e-400",
        "1.00000005960464477539062500000001", "1.000000059604644775390625", "0.100000001490116119384765625",
        "16777217", "16777219", "9007199254740993", "-9999", "-9999.0", "123456789012345678901234567890",
        "nan", "NaN", "NAN", "-nan", "+nan", "-NaN", "inf", "-inf", "+inf", "Infinity", "-INFINITY"};
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 3000; ++i) {
        const uint32_t word = bits(random);
        float value = 0.0f;
        std::memcpy(&value, &word, sizeof value);
        if (!std::isfinite(value)) continue;
        char text[64];
        static const char* const formats[] = {"%.9g", "%.8g", "%.17g", "%.3e", "%.12f", "%a"};
        std::snprintf(text, sizeof text, formats[i % 5], static_cast<double>(value));
        texts.push_back(text);
    }
    for (int i = 0; i < 300; ++i) {  // doubles written to their full precision
        const double value = std::ldexp(static_cast<double>(bits(random)) / 4294967296.0 - 0.5, static_cast<int>(bits(random) % 300) - 150);
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", value);
        texts.push_back(text);
    }
    return texts;
}

// Integer texts within the range of a field of the size, signed or not.
std::vector<std::string> integerTexts(bool isSigned, int size) {
    const __int128 max = isSigned ? (__int128(1) << (8 * size - 1)) - 1 : (__int128(1) << (8 * size)) - 1;
    const __int128 min = isSigned ? -max - 1 : 0;
    const auto text = [](__int128 value) {
        std::string digits;
        const bool negative = value < 0;
        unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(-(value + 1)) + 1 : value;
        do {
            digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
            magnitude /= 10;
        } while (magnitude != 0);
        return (negative ? "-" : "") + digits;
    };
    // A 64-bit value that a double rounds beyond the type has no value but
    // where it comes first (see the refusals): the largest are left out.
    const __int128 top = size == 8 ? max - 3000 : max;
    std::vector<std::string> texts = {text(min), text(top), text(top - 1), text(min + 1), "0", "+7", "007", "-0"};
    if (isSigned) texts.push_back("-1");
    if (size == 8) {
        texts.insert(texts.end(), {text(max - 1500), text((__int128(1) << 53) + 1), text((__int128(1) << 60) + 12345)});
        if (isSigned) texts.insert(texts.end(), {text(min + 1000), text(-(__int128(1) << 53) - 1)});
    }
    std::mt19937_64 random(static_cast<uint64_t>(size * 2 + isSigned));
    for (int i = 0; i < 400; ++i) {
        const unsigned __int128 span = static_cast<unsigned __int128>(top - min) + 1;
        const unsigned __int128 wide = (static_cast<unsigned __int128>(random()) << 64) | random();
        texts.push_back(text(min + static_cast<__int128>(wide % span)));
    }
    return texts;
}

// Lines of x y z v: every text in turn as a value of v (and, for floats, of
// x, y and z too), so that every text is also the body's first value once.
std::vector<std::vector<std::string>> linesOf(const std::vector<std::string>& texts, bool valuesInXyz, int count) {
    std::vector<std::vector<std::string>> lines;
    for (size_t i = 0; i < texts.size(); ++i) {
        std::vector<std::string> line;
        for (int k = 0; k < 3; ++k) line.push_back(valuesInXyz ? texts[(i + k) % texts.size()] : std::to_string(k) + ".5");
        for (int c = 0; c < count; ++c) line.push_back(texts[(i + 3 + c) % texts.size()]);
        lines.push_back(line);
    }
    return lines;
}

TEST(AsciiPointBodies, PcdValuesOfEveryFieldTypeAreReadAsPclReadsThem) {
    mirevo::test::TempDir dir;
    const std::vector<std::string> floats = floatTexts();
    struct FieldType {
        const char* type;
        int size;
    };
    for (const FieldType field : {FieldType{"F", 4}, {"F", 8}, {"I", 1}, {"U", 1}, {"I", 2}, {"U", 2}, {"I", 4},
                                  {"U", 4}, {"I", 8}, {"U", 8}}) {
        const bool floating = field.type[0] == 'F';
        const std::vector<std::string> texts = floating ? floats : integerTexts(field.type[0] == 'I', field.size);
        for (const int count : {1, 3}) {
            SCOPED_TRACE(std::string(field.type) + std::to_string(field.size) + " count " + std::to_string(count));
            // The first value of the body is read otherwise than the rest:
            // each start of the list comes first once.
            for (size_t start : {size_t{0}, size_t{29}, size_t{30}, size_t{31}, size_t{42}}) {
                std::vector<std::string> rotated(texts.begin() + static_cast<std::ptrdiff_t>(start % texts.size()), texts.end());
                rotated.insert(rotated.end(), texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(start % texts.size()));
                const fs::path path = dir.path() / "values.pcd";
                writeBytes(path, asciiPcd(field.type, field.size, linesOf(rotated, floating, count), count));
                std::string pcl;
                std::string ours;
                ASSERT_TRUE(pclAndOurRecords(path, pcl, ours));
                ASSERT_EQ(ours.size(), pcl.size());
                const size_t step = 12 + field.size * count;
                for (size_t at = 0; at < pcl.size(); at += step) {
                    if (std::memcmp(ours.data() + at, pcl.data() + at, step) != 0) {
                        ADD_FAILURE() << "point " << at / step << " of start " << start << ": "
                                      << rotated[(at / step) % rotated.size()] << " ...";
                        break;
                    }
                }
            }
        }
    }
}

// Blanks and line ends PCL's reader takes; padding fields read as zeros.
TEST(AsciiPointBodies, PcdLayoutOfTheTextIsReadAsPclReadsIt) {
    mirevo::test::TempDir dir;
    const std::string head = "VERSION 0.7\nFIELDS x _ y z\nSIZE 4 1 4 4\nTYPE F U F F\nCOUNT 1 2 1 1\nWIDTH 3\n"
                             "HEIGHT 1\nPOINTS 3\nDATA ascii\n";
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"plain", "1 9 9 2 3\n4 9 9 5 6\n7 9 9 8 9\n"},
        {"blanks around and between", "  1\t9 9  2 3 \n\t4 9 9 5\t6\t\n7 9 9 8 9   \n"},
        {"CR LF", "1 9 9 2 3\r\n4 9 9 5 6\r\n7 9 9 8 9\r\n"},
        {"empty lines between and after", "\n1 9 9 2 3\n\n\n4 9 9 5 6\n7 9 9 8 9\n\n \t\r\n"},
        {"no final line end", "1 9 9 2 3\n4 9 9 5 6\n7 9 9 8 9"},
        {"anything in the padding", "1 x y 2 3\n4 9 9 5 6\n7 ? - 8 9\n"},
    };
    for (const auto& file : cases) {
        SCOPED_TRACE(file.name);
        const fs::path path = dir.path() / "layout.pcd";
        writeBytes(path, head + file.body);
        std::string pcl;
        std::string ours;
        ASSERT_TRUE(pclAndOurRecords(path, pcl, ours));
        EXPECT_EQ(ours, pcl);
    }
}

// Text PCL's reader took for something it is not (a word as 0, a part of a
// number, a fraction or an out-of-range integer cut to the field, a line of
// blanks or of too few values as a point of zeros) is refused instead.
TEST(AsciiPointBodies, PcdTextPclMisreadsIsRefused) {
    mirevo::test::TempDir dir;
    const struct {
        const char* name;
        std::string type;
        int size;
        std::string body;
    } cases[] = {
        {"a word", "F", 4, "0 0 1 2\n1 0 2 abc\n"},
        {"a number with a unit", "F", 4, "0 0 1 2mm\n1 0 2 3\n"},
        {"an exponent without digits", "F", 4, "0 0 1 2e\n1 0 2 3\n"},
        {"hexadecimal", "F", 4, "0 0 1 0x10\n1 0 2 3\n"},
        {"two signs", "F", 4, "0 0 1 +-2\n1 0 2 3\n"},
        {"two signs before an integer", "I", 2, "0 0 1 +-2\n1 0 2 3\n"},
        {"a decimal comma", "F", 4, "0 0 1 2,5\n1 0 2 3\n"},
        {"NaN with a payload", "F", 4, "0 0 1 nan(1)\n1 0 2 3\n"},
        {"a fraction in an integer field", "I", 4, "0 0 1 2.5\n1 0 2 3\n"},
        {"NaN in an integer field", "U", 2, "0 0 1 nan\n1 0 2 3\n"},
        {"beyond a byte", "U", 1, "0 0 1 256\n1 0 2 3\n"},
        {"below a signed byte", "I", 1, "0 0 1 -129\n1 0 2 3\n"},
        {"a sign in an unsigned field", "U", 4, "0 0 1 -1\n1 0 2 3\n"},
        {"beyond 32 bits", "I", 4, "0 0 1 2147483648\n1 0 2 3\n"},
        {"beyond 64 bits", "U", 8, "0 0 1 18446744073709551616\n1 0 2 3\n"},
        {"64 bits a double rounds beyond", "I", 8, "0 0 1 1\n1 0 2 9223372036854775807\n"},
        {"too few values", "F", 4, "0   0   1\n1 0 2 3\n"},
        {"too many values", "F", 4, "0 0 1 2 5\n1 0 2 3\n"},
        {"a line of blanks", "F", 4, "0 0 1 2\n \t\n1 0 2 3\n"},
        {"a CR LF empty line", "F", 4, "0 0 1 2\r\n\r\n1 0 2 3\r\n"},
        {"a comment line", "F", 4, "0 0 1 2\n# note\n1 0 2 3\n"},
        {"fewer points", "F", 4, "0 0 1 2" + std::string(20, ' ') + "\n"},
        {"text after the points", "F", 4, "0 0 1 2\n1 0 2 3\n4 5 6 7\n"},
        {"bytes after the points", "F", 4, "0 0 1 2\n1 0 2 3\n\n" + std::string("\0\1", 2)},
    };
    for (const auto& file : cases) {
        SCOPED_TRACE(file.name);
        std::string text = asciiPcd(file.type, file.size, {{"0", "0", "1", "2"}, {"1", "0", "2", "3"}});
        text.replace(text.find("DATA ascii\n") + 11, std::string::npos, file.body);
        const fs::path path = dir.path() / "bad.pcd";
        writeBytes(path, text);
        PcdHeader header;
        ASSERT_TRUE(pcdFileIsSound(path.string(), header));
        PointRecords records;
        EXPECT_FALSE(readPcdAsciiBody(text.data() + header.bodyOffset, text.size() - header.bodyOffset, header, records));
        for (const cloudChannelType channel : kChannels) {
            kxCloud cloud;
            EXPECT_EQ(readCloud(path.string(), CLOUD_FILE_PCD_ASCII, cloud, 0.5f, 0.25f, 2, 1, 0.0f, 10.0f, -9999.0f,
                                channel),
                      -1);
            EXPECT_EQ(cloud.z.size(), cv::Size(0, 0));
        }
    }
}

// The library's ASCII PLY files of every point kind, with values written in
// every way: our reading of the vertices is PCL's.
TEST(AsciiPointBodies, PlyValuesAreReadAsPclReadsThem) {
    mirevo::test::TempDir dir;
    const std::vector<std::string> floats = floatTexts();
    const std::vector<std::string> bytes = {"0", "255", "+7", "007", "128", "1", "99", "200"};
    for (const PointKind kind : {PointKind::Xyz, PointKind::Xyzi, PointKind::Xyzrgba}) {
        SCOPED_TRACE(static_cast<int>(kind));
        std::string text = plyHeaderText(kind, floats.size(), true);
        for (size_t i = 0; i < floats.size(); ++i) {
            text += floats[i] + " " + floats[(i + 1) % floats.size()] + " " + floats[(i + 2) % floats.size()];
            if (kind == PointKind::Xyzi) text += " " + floats[(i + 3) % floats.size()];
            if (kind == PointKind::Xyzrgba)
                for (int k = 0; k < 4; ++k) text += " " + bytes[(i + k) % bytes.size()];
            text += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "  \n" : "\n";
        }
        text += "0 0 0 1 0 0 0 1 0 0 0 1 0 0 0 0 0 " + std::to_string(floats.size()) + " 1 0 0\n";
        const fs::path path = dir.path() / "values.ply";
        writeBytes(path, text);
        PlyHeader header;
        ASSERT_TRUE(plyFileIsSound(path.string(), header));
        PointRecords records;
        int32_t viewport[2] = {0, 0};
        ASSERT_TRUE(readPlyAsciiBody(text.data() + header.bodyOffset, text.size() - header.bodyOffset, kind,
                                     floats.size(), records, viewport));
        EXPECT_EQ(viewport[0], static_cast<int32_t>(floats.size()));
        EXPECT_EQ(viewport[1], 1);
        // PCL's points beside the record's fields, bit for bit.
        pcl::PointCloud<pcl::PointXYZRGBA> colours;
        pcl::PointCloud<pcl::PointXYZI> intensities;
        ASSERT_EQ(kind == PointKind::Xyzrgba ? pcl::io::loadPLYFile(path.string(), colours)
                                             : pcl::io::loadPLYFile(path.string(), intensities),
                  0);
        for (size_t i = 0; i < floats.size(); ++i) {
            const uint8_t* record = records.bytes.get() + i * records.step;
            const float* xyz = kind == PointKind::Xyzrgba ? colours[i].data : intensities[i].data;
            if (std::memcmp(record, xyz, 12) != 0) {
                ADD_FAILURE() << "vertex " << i << ": " << floats[i];
                break;
            }
            if (kind == PointKind::Xyzi) {
                EXPECT_EQ(std::memcmp(record + 12, &intensities[i].intensity, 4), 0) << i;
            } else if (kind == PointKind::Xyzrgba) {
                const uint8_t pcl[4] = {colours[i].r, colours[i].g, colours[i].b, colours[i].a};
                EXPECT_EQ(std::memcmp(record + 12, pcl, 4), 0) << i;
            }
        }
    }
}

// What PCL's PLY parser took for a value it is not, and bodies not as the
// writers lay them out, are refused.
TEST(AsciiPointBodies, PlyTextPclMisreadsIsRefused) {
    mirevo::test::TempDir dir;
    const std::string camera = "0 0 0 1 0 0 0 1 0 0 0 1 0 0 0 0 0 2 1 0 0\n";
    const struct {
        const char* name;
        PointKind kind;
        std::string body;
    } cases[] = {
        {"a word", PointKind::Xyz, "0 0 1\n1 0 x\n" + camera},
        {"hexadecimal", PointKind::Xyz, "0 0 1\n1 0 0x1\n" + camera},
        {"two signs", PointKind::Xyz, "0 0 1\n1 0 +-2\n" + camera},
        {"beyond a byte", PointKind::Xyzrgba, "0 0 1 1 2 3 256\n1 0 2 1 2 3 4\n" + camera},
        {"a negative byte", PointKind::Xyzrgba, "0 0 1 1 2 3 -1\n1 0 2 1 2 3 4\n" + camera},
        {"a fraction as a byte", PointKind::Xyzrgba, "0 0 1 1 2 3 4.5\n1 0 2 1 2 3 4\n" + camera},
        {"too few values", PointKind::Xyzi, "0 0 1\n1 0 2 3\n" + camera},
        {"too many values", PointKind::Xyz, "0 0 1 5\n1 0 2\n" + camera},
        {"an empty line", PointKind::Xyz, "0 0 1\n\n1 0 2\n" + camera},
        {"no camera", PointKind::Xyz, "0 0 1\n1 0 2\n"},
        {"a short camera", PointKind::Xyz, "0 0 1\n1 0 2\n0 0 0 1\n"},
        {"a fraction as the viewport", PointKind::Xyz, "0 0 1\n1 0 2\n0 0 0 1 0 0 0 1 0 0 0 1 0 0 0 0 0 2.5 1 0 0\n"},
        {"text after the camera", PointKind::Xyz, "0 0 1\n1 0 2\n" + camera + "more\n"},
    };
    for (const auto& file : cases) {
        SCOPED_TRACE(file.name);
        const std::string text = plyHeaderText(file.kind, 2, true) + file.body;
        const fs::path path = dir.path() / "bad.ply";
        writeBytes(path, text);
        PointRecords records;
        int32_t viewport[2] = {0, 0};
        const size_t bodyOffset = plyHeaderText(file.kind, 2, true).size();
        EXPECT_FALSE(readPlyAsciiBody(text.data() + bodyOffset, text.size() - bodyOffset, file.kind, 2, records, viewport));
        for (const cloudChannelType channel : kChannels) {
            kxCloud cloud;
            EXPECT_EQ(readCloud(path.string(), CLOUD_FILE_PLY_ASCII, cloud, 0.5f, 0.25f, 2, 1, 0.0f, 10.0f, -9999.0f,
                                channel),
                      -1);
        }
    }
}

}  // namespace
