// Heights as CSV text: the bytes cv::format(z, FMT_CSV) prints, plus one line
// end, written row by row so that a large grid never exists twice as text;
// and read back by a parser that takes such text, with '?' for a missing
// value and NaN or infinities as C spells them, and refuses anything else.
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "views/height/cloud/cloud_file_parts.h"
#include "views/height/cloud/mapped_file.h"
#include "views/height/cloud/number_text.h"

namespace kx::common {
namespace {

// One grid row of 32-bit floats as OpenCV's CSV formatter prints it: "%.8g"
// values separated by ", ".
void appendFloatRow(const float* values, int cols, std::string& line) {
    char number[text::kMaxNumberText];
    for (int c = 0; c < cols; ++c) {
        if (c > 0) line.append(", ");
        line.append(number, text::printFloat8(values[c], number));
    }
}

// OpenCV's CSV text of a matrix is its rows' texts, each followed by a line
// end when there are several rows; the file adds one more line end.
bool writeCsvText(const cv::Mat& z, std::ostream& out) {
    const bool fastFloats = z.type() == CV_32FC1;
    std::string text;
    for (int r = 0; r < z.rows && out; ++r) {
        text.clear();
        if (fastFloats) {
            appendFloatRow(z.ptr<float>(r), z.cols, text);
        } else {
            text << cv::format(z.row(r), cv::Formatter::FMT_CSV);
        }
        if (z.rows > 1) text.push_back('\n');
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    out.put('\n');
    out.flush();
    return static_cast<bool>(out);
}

constexpr bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f'; }

const char* skipBlanks(const char* at, const char* end) {
    while (at < end && isBlank(*at)) ++at;
    return at;
}

// A cell that holds '?' alone has no measurement.
constexpr char kMissingValue = '?';

// A decimal number that from_chars finds beyond the double range, as strtod
// reads it: an infinity when it is too large, zero when it is too small. The
// C locale keeps '.' the decimal point whatever the calling program set.
double beyondDoubleRange(const char* begin, const char* end) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t());
    return strtod_l(std::string(begin, end).c_str(), nullptr, cLocale);
}

// One cell with blanks around it: a decimal number, NaN or an infinity, as a
// float the way the number rounds to a double and the double to a float, or
// the missing value, which becomes NaN. Words, hexadecimal and a second sign
// are no number.
bool parseCell(const char* begin, const char* end, float& value) {
    begin = skipBlanks(begin, end);
    while (end > begin && isBlank(end[-1])) --end;
    if (end - begin == 1 && *begin == kMissingValue) {
        value = std::numeric_limits<float>::quiet_NaN();
        return true;
    }
    const char* afterSign = begin < end && (*begin == '+' || *begin == '-') ? begin + 1 : begin;
    if (afterSign == end || *afterSign == '+' || *afterSign == '-') return false;
    if (*begin == '+') ++begin;  // from_chars takes only '-'
    double number = 0.0;
    const std::from_chars_result result = std::from_chars(begin, end, number);
    if (result.ptr != end) return false;
    if (result.ec != std::errc()) number = beyondDoubleRange(begin, end);
    value = static_cast<float>(number);
    return true;
}

// Appends the cells of one line; their count, or -1 for a cell that is not a
// number.
int64_t parseRow(const char* begin, const char* end, std::vector<float>& values) {
    int64_t cells = 0;
    for (const char* cell = begin;; ++cells) {
        const char* comma = static_cast<const char*>(std::memchr(cell, ',', static_cast<size_t>(end - cell)));
        const char* cellEnd = comma ? comma : end;
        float value = 0.0f;
        if (!parseCell(cell, cellEnd, value)) return -1;
        values.push_back(value);
        if (!comma) return cells + 1;
        cell = comma + 1;
    }
}

}  // namespace

bool parseCsvHeights(const char* text, size_t size, cv::Mat& heights) {
    heights.release();
    std::vector<float> values;
    int64_t rows = 0;
    int64_t cols = 0;
    const char* const end = text + size;
    for (const char* line = text; line < end;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        if (!lineEnd) lineEnd = end;
        const char* first = skipBlanks(line, lineEnd);
        if (first == lineEnd) {
            // The rows have ended: nothing but white space may follow.
            if (!std::all_of(lineEnd, end, [](char ch) { return ch == '\n' || isBlank(ch); })) return false;
            break;
        }
        if (*first != '#') {  // '#' starts a comment line
            const int64_t cells = parseRow(line, lineEnd, values);
            if (cells <= 0 || (rows > 0 && cells != cols) || rows >= INT32_MAX) return false;
            cols = cells;
            ++rows;
        }
        line = lineEnd + 1;
    }
    if (rows == 0 || cols >= INT32_MAX) return false;
    heights = cv::Mat(static_cast<int>(rows), static_cast<int>(cols), CV_32FC1, values.data()).clone();
    return true;
}

namespace {

cv::Mat loadCsvHeights(const std::string& path) {
    const MappedFile file(path);
    cv::Mat heights;
    if (file.empty() || !parseCsvHeights(reinterpret_cast<const char*>(file.data()), file.size(), heights))
        return cv::Mat();
    return heights;
}

}  // namespace

int writeCsvCloud(const kxCloud& cloud, const std::string& path, const cloudChannelType& channel) {
    if (!hasExtension(path, ".csv")) return -1;
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out || !writeCsvText(cloud.z, out)) return -1;
    out.close();
    if (out.fail()) return -1;
    return writeCompanionImages(cloud, path, channel);
}

int readCsvCloud(const std::string& path, kxCloud& cloud, float xPitch, float yPitch, float zMin, float zMax,
                 float invalidValue, const cloudChannelType& channel) {
    if (!hasExtension(path, ".csv")) return -1;
    cloud.z.release();
    cloud.color.release();
    cloud.intensity.release();
    const cv::Mat samples = loadCsvHeights(path);
    if (samples.empty()) return -1;
    cloud.xPitch = xPitch;
    cloud.yPitch = yPitch;
    cloud.zMin = zMin;
    cloud.zMax = zMax;
    cloud.invalidValue = invalidValue;
    if (setCloudHeights(cloud, samples) != 0) return -1;
    return readCompanionImages(path, cloud, channel);
}

}  // namespace kx::common
