/*
 * Turns a file name into a writer through the suffix table, copies the client's batch into OpenCV
 * matrices under its batch mutex, and writes that copy as a row CSV, a point text, a cloud file or
 * one of the two 16-bit TIFs. heightExportTarget picks the writer and the name actually written.
 * copyClientBatch then takes the copy at the depth that writer reads, so the writers never touch
 * the client. The text writers go through TextFile, which deletes a file whose writes or close
 * failed; cloud and TIF files go through kx::common::writeCloud. The customized TIF turns heights
 * into codes with a scale derived from the precision, counts how many fit, and works out the least
 * precision that would fit them all.
 */
#include "views/height/height_export_writers.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>

#include "sensor_interface/processing/output_formats.h"

namespace {

// Fills the columns a short row lacks, in the matrix's own depth.
constexpr double kInvalidHeightMm = -9999.0;
// The same marker after the TIF paths multiply heights by 1000, so invalid points are recognised
// in micrometres.
constexpr double kInvalidHeightUm = -9999000.0;
// Invalid heights are matched within this tolerance rather than exactly, since a height scaled by
// 1000 need not land on the marker bit for bit.
constexpr double kInvalidTolerance = 0.000001;

// heightExportTarget compares lastPart with the name's whole last part and takes the first rule
// that matches, so "row_csv" never matches the "csv" rule.
struct SuffixRule {
    const char* lastPart;
    const char* rewrittenEnding;  // replaces "." + lastPart at the end of the name; null: kept
    HeightExportWriter writer;
    kx::common::cloudFileType cloudType;
    kx::common::cloudOrganizeType organize;
};

// The suffix table of the export.
const SuffixRule kSuffixRules[] = {
    {"row_csv", "_row.csv", HeightExportWriter::RowCsv, kx::common::CLOUD_FILE_NONE, kx::common::CLOUD_ORGANIZED},
    {"csv", nullptr, HeightExportWriter::Cloud, kx::common::CLOUD_FILE_CSV, kx::common::CLOUD_ORGANIZED},
    {"tiff", nullptr, HeightExportWriter::Cloud, kx::common::CLOUD_FILE_TIFF, kx::common::CLOUD_ORGANIZED},
    {"tif", nullptr, HeightExportWriter::Tif, kx::common::CLOUD_FILE_TIF, kx::common::CLOUD_ORGANIZED},
    {"pcd", nullptr, HeightExportWriter::Cloud, kx::common::CLOUD_FILE_PCD_BINARY, kx::common::CLOUD_UNORGANIZED},
    {"ascii_pcd", "_ascii.pcd", HeightExportWriter::Cloud, kx::common::CLOUD_FILE_PCD_ASCII,
     kx::common::CLOUD_UNORGANIZED},
    {"ply", nullptr, HeightExportWriter::Cloud, kx::common::CLOUD_FILE_PLY_BINARY, kx::common::CLOUD_UNORGANIZED},
    {"ascii_ply", "_ascii.ply", HeightExportWriter::Cloud, kx::common::CLOUD_FILE_PLY_ASCII,
     kx::common::CLOUD_UNORGANIZED},
    {"txt", nullptr, HeightExportWriter::PointText, kx::common::CLOUD_FILE_NONE, kx::common::CLOUD_ORGANIZED},
    {"ypitch_txt", "_ypitch.txt", HeightExportWriter::PointTextY, kx::common::CLOUD_FILE_NONE,
     kx::common::CLOUD_ORGANIZED},
};

// A text file written through stdio, for the exact "%f" layouts. A write
// error removes the partial file.
class TextFile {
public:
    // A failed fopen leaves file_ null, which isOpen reports. The 1 MiB full buffer serves writers
    // that issue one fprintf per value.
    explicit TextFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "w")) {
        if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~TextFile() {
        if (file_) std::fclose(file_);
    }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    std::FILE* get() { return file_; }
    // The writers call this only after isOpen was true. It gives WriteFailed if any earlier write
    // set the stream's error flag or if the final flush in fclose failed. file_ is cleared so the
    // destructor does not close the stream a second time.
    HeightExportStatus close() {
        const bool failed = std::ferror(file_) != 0;
        const bool closeFailed = std::fclose(file_) != 0;
        file_ = nullptr;
        if (!failed && !closeFailed) return HeightExportStatus::Written;
        std::remove(path_.c_str());
        return HeightExportStatus::WriteFailed;
    }

private:
    std::string path_;
    std::FILE* file_;
};

// The customized TIF's codes per micrometre of height, as the sensor's own
// codes compute them: 256 x (65536 / p in single precision) / 2^24.
double customizedTifScale(float precision) {
    // Example: precision 0.1 gives steps of about 655360 and a scale of 256 x 655360 / 16777216 =
    // 10 codes per micrometre, so one code is 0.1 µm.
    const float steps = 65536.0f / precision;
    return 256.0 * static_cast<double>(steps) / 16777216.0;
}

// Reinterprets a record field's bits as signed, so 0xFFFFFFFF prints through %d as -1.
int signedValue(uint32_t value) { return static_cast<int32_t>(value); }

kx::common::cloudChannelType channelOf(bool withIntensity) {
    return withIntensity ? kx::common::CLOUD_CHANNEL_INTENSITY : kx::common::CLOUD_CHANNEL_Z;
}

// The usable rows are batchProfileCount clamped between 0 and the shortest of the three vectors,
// so a count that runs ahead of the vectors, or is negative, never indexes past them. Both callers
// hold batchMutex.
int heldRows(const LinelaserClient& client) {
    const size_t held = std::min({client.batchHeights.size(), client.batchIntensity.size(), client.batchInfo.size()});
    return static_cast<int>(std::clamp<int64_t>(client.batchProfileCount.load(), 0, static_cast<int64_t>(held)));
}

// Each row is cut or padded to the first row's width. Example: cols 800 and a row of 790 heights
// leaves its last 10 heights at -9999 and their intensities at 0. The caller holds batchMutex.
template <typename T>
void copyRows(const LinelaserClient& client, int rows, cv::Mat* heights, cv::Mat* intensity,
              std::vector<BatchRowInfo>* info) {
    const size_t cols = static_cast<size_t>(heights->cols);
    for (int r = 0; r < rows; ++r) {
        const auto source = client.batchHeights[static_cast<size_t>(r)];
        const auto sourceIntensity = client.batchIntensity[static_cast<size_t>(r)];
        T* out = heights->ptr<T>(r);
        const size_t known = std::min(cols, source.size());
        for (size_t c = 0; c < known; ++c) out[c] = static_cast<T>(source[c]);
        std::fill(out + known, out + cols, static_cast<T>(kInvalidHeightMm));
        uint8_t* outIntensity = intensity->ptr<uint8_t>(r);
        const size_t knownIntensity = std::min(cols, sourceIntensity.size());
        std::copy_n(sourceIntensity.data(), knownIntensity, outIntensity);
        std::fill(outIntensity + knownIntensity, outIntensity + cols, uint8_t{0});
        (*info)[static_cast<size_t>(r)] = client.batchInfo[static_cast<size_t>(r)];
    }
}

}  // namespace

// The split happens at every '.', folders included. For "d/x.customized.tif" the last part "tif"
// picks Tif and the part before makes it customized. KeepEmptyParts gives a name ending in '.' an
// empty last part, which matches no rule and leaves the writer None.
HeightExportTarget heightExportTarget(const QString& path) {
    HeightExportTarget target;
    target.path = path;
    const QStringList parts = path.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QString& last = parts.last();
    for (const SuffixRule& rule : kSuffixRules) {
        if (last != QLatin1String(rule.lastPart)) continue;
        target.writer = rule.writer;
        target.cloudType = rule.cloudType;
        target.organize = rule.organize;
        // At least three parts are needed, so "d/customized.tif" splits into two parts and is
        // written as a register TIF.
        target.customized = rule.writer == HeightExportWriter::Tif && parts.size() >= 3 &&
                            parts[parts.size() - 2] == QLatin1String("customized");
        // Only the name's own ending: a folder that happens to contain the
        // suffix keeps its name.
        const QString ending = QLatin1Char('.') + QLatin1String(rule.lastPart);
        // A name with no '.' at all equals its last part and lacks the leading '.', so its name is
        // kept.
        if (rule.rewrittenEnding && path.endsWith(ending))
            target.path = path.left(path.size() - ending.size()) + QLatin1String(rule.rewrittenEnding);
        break;
    }
    return target;
}

// The lock is taken twice. The first time reads the shape and batch number; the matrices are
// allocated unlocked; the second time checks that shape again and copies.
BatchCopy copyClientBatch(LinelaserClient& client, int depth) {
    const int type = CV_MAKETYPE(depth, 1);
    int rows = 0;
    int cols = 0;
    int number = 0;
    {
        std::lock_guard<std::mutex> lock(client.batchMutex);
        rows = heldRows(client);
        cols = rows > 0 ? static_cast<int>(client.batchHeights[0].size()) : 0;
        number = client.batchNumber.load();
    }
    // Allocated before the copy, outside the lock: the batch thread and the
    // painter wait for the copy only.
    BatchCopy copy;
    copy.heights.create(rows, cols, type);
    copy.intensity.create(rows, cols, CV_8UC1);
    copy.info.resize(static_cast<size_t>(rows));

    // This lock is held until the return, so the rows, output mode and window all come from one
    // batch state.
    std::lock_guard<std::mutex> lock(client.batchMutex);
    const int rowsNow = heldRows(client);
    const int colsNow = rowsNow > 0 ? static_cast<int>(client.batchHeights[0].size()) : 0;
    // More rows now than at first is only the batch growing: the first `rows` are copied into the
    // buffers already allocated. Fewer rows, a new width or a new batch number makes the copy
    // reallocate.
    if (client.batchNumber.load() != number || rowsNow < rows || colsNow != cols) {
        // Another batch began meanwhile: copy that one as it is now.
        rows = rowsNow;
        cols = colsNow;
        copy.heights.create(rows, cols, type);
        copy.intensity.create(rows, cols, CV_8UC1);
        // assign, not resize, so no record left over from the first allocation survives.
        copy.info.assign(static_cast<size_t>(rows), BatchRowInfo{});
    }
    if (depth == CV_32F)
        copyRows<float>(client, rows, &copy.heights, &copy.intensity, &copy.info);
    else
        copyRows<double>(client, rows, &copy.heights, &copy.intensity, &copy.info);
    copy.withIntensity = client.batchOutputMode.load() == 1;
    copy.firstColumn = client.batchFirstColumn.load();
    copy.lastColumn = client.batchLastColumn.load();
    return copy;
}

const char* heightExportStatusText(HeightExportStatus status) {
    switch (status) {
        case HeightExportStatus::Written: return "written";
        case HeightExportStatus::NoData: return "no rows in the batch";
        case HeightExportStatus::UnknownType: return "no writer for this file name";
        case HeightExportStatus::ZeroPrecision: return "the TIF precision is 0";
        case HeightExportStatus::BadOutputWidth: return "the profile output width is not usable";
        case HeightExportStatus::RegisterReadFailed: return "the registers of the 16-bit codes could not be read";
        case HeightExportStatus::WriteFailed: return "the file could not be written";
    }
    // Reached only for a value outside the enum.
    return "";
}

// Reads the heights as float, so the copy must be CV_32F. The file is opened even for an empty
// batch, which therefore gives an empty file.
HeightExportStatus writeRowCsv(const std::string& path, const BatchCopy& batch) {
    TextFile file(path);
    if (!file.isOpen()) return HeightExportStatus::WriteFailed;
    for (int r = 0; r < batch.rows(); ++r) {
        const BatchRowInfo& info = batch.info[static_cast<size_t>(r)];
        std::fprintf(file.get(), "%d,%d,%d", signedValue(info.aux), signedValue(info.encoder),
                     signedValue(info.timeLow));
        const float* heights = batch.heights.ptr<float>(r);
        for (int c = 0; c < batch.cols(); ++c) std::fprintf(file.get(), ",%f", static_cast<double>(heights[c]));
        std::fputs("\n", file.get());
    }
    return file.close();
}

HeightExportStatus writePointText(const std::string& path, const BatchCopy& batch, const HeightExportParams& params,
                                  bool withY) {
    if (batch.rows() == 0) return HeightExportStatus::NoData;
    TextFile file(path);
    if (!file.isOpen()) {
        std::cerr << "无法打开目标文件" << std::endl;
        return HeightExportStatus::WriteFailed;
    }
    const int cols = batch.cols();
    // The columns centred on x = 0; the products in single precision.
    const float halfWidth = static_cast<float>(cols) * params.xPitch * 0.5f;
    std::vector<double> x(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c)
        x[static_cast<size_t>(c)] = static_cast<double>(static_cast<float>(c) * params.xPitch) - halfWidth;
    double y = 0.0;
    for (int r = 0; r < batch.rows(); ++r) {
        const double* heights = batch.heights.ptr<double>(r);
        const int encoder = signedValue(batch.info[static_cast<size_t>(r)].encoder);
        for (int c = 0; c < cols; ++c) {
            if (withY)
                std::fprintf(file.get(), "%f,%f,%f\n", y, x[static_cast<size_t>(c)], heights[c]);
            else
                std::fprintf(file.get(), "%d,%f,%f\n", encoder, x[static_cast<size_t>(c)], heights[c]);
        }
        // y is summed in double from the float pitch, so row r is at r additions of yPitch and
        // rounding builds up over the rows.
        y += params.yPitch;
    }
    return file.close();
}

// writeCloud's 0 is taken as success; any other value becomes WriteFailed.
HeightExportStatus writeBatchCloud(const std::string& path, const BatchCopy& batch, const HeightExportParams& params,
                                   kx::common::cloudFileType type, kx::common::cloudOrganizeType organize) {
    if (batch.rows() == 0) return HeightExportStatus::NoData;
    const kx::common::kxCloud cloud =
        batch.withIntensity ? kx::common::kxCloud(batch.heights, batch.intensity, params.xPitch, params.yPitch,
                                                  params.zLower, params.zUpper, params.invalid)
                            : kx::common::kxCloud(batch.heights, params.xPitch, params.yPitch, params.zLower,
                                                  params.zUpper, params.invalid);
    const kx::common::cloudChannelType channel = channelOf(batch.withIntensity);
    return kx::common::writeCloud(cloud, path, type, channel, organize) == 0 ? HeightExportStatus::Written
                                                                              : HeightExportStatus::WriteFailed;
}

// Each row is converted to micrometres in one reused buffer, then coded by heights_to_u16 with the
// three register values and the micrometre invalid marker.
cv::Mat registerTifCodes(const BatchCopy& batch, int register353, int register350, int register357) {
    cv::Mat codes(batch.rows(), batch.cols(), CV_16UC1);
    std::vector<double> micrometres(static_cast<size_t>(batch.cols()));
    for (int r = 0; r < batch.rows(); ++r) {
        const double* heights = batch.heights.ptr<double>(r);
        for (int c = 0; c < batch.cols(); ++c) micrometres[static_cast<size_t>(c)] = heights[c] * 1000.0;
        heights_to_u16(micrometres.data(), codes.ptr<uint16_t>(r), batch.cols(), register353, register350,
                       register357, kInvalidHeightUm);
    }
    return codes;
}

// Example: first 100, last 1000 and W 563 give spare 338 and start 269, covering columns 269 to
// 831. A window narrower than W gives spare 0, so the output starts at first.
int customizedTifStartColumn(int firstColumn, int lastColumn, int outputWidth) {
    const int64_t spare = std::max<int64_t>(0, int64_t{lastColumn} - firstColumn - outputWidth + 1);
    const double start = std::trunc(static_cast<double>(spare) * 0.5 + firstColumn);
    return static_cast<int>(std::clamp(start, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// v = (o + h) x scale + 32768 lies in (0, 65536) exactly when h lies in (-32768/scale - o,
// 32768/scale - o) µm. Example: precision 0.1 and offset 0 give ±3.2768 mm. min and max keep the
// bounds ordered when the scale is negative.
void customizedTifRange(const CustomizedTifLayout& layout, double* lowerMm, double* upperMm) {
    const double scale = customizedTifScale(layout.precision);
    // (o + h) x scale + 32768 strictly inside (0, 65536).
    const double a = (-32768.0 / scale - layout.zOffsetUm) / 1000.0;
    const double b = (32768.0 / scale - layout.zOffsetUm) / 1000.0;
    *lowerMm = std::min(a, b);
    *upperMm = std::max(a, b);
}

// Starts at reach / 32768 in hundredths and steps up until both extremes fit. Example: -5000 to
// 2000 µm with offset 0 gives reach 5000 and a start of 16 hundredths. At 0.16 the scale is 6.25,
// giving codes 1518 and 45268, both inside, so the result is 0.16.
double customizedTifLeastPrecision(double lowestUm, double highestUm, double zOffsetUm) {
    const auto holds = [&](double precision) {
        const double scale = customizedTifScale(static_cast<float>(precision));
        for (const double h : {lowestUm, highestUm}) {
            const double v = (zOffsetUm + h) * scale + 32768.0;
            if (!(v > 0.0 && v < 65536.0)) return false;
        }
        return true;
    };
    const double low = std::fabs(lowestUm + zOffsetUm);
    const double high = std::fabs(highestUm + zOffsetUm);
    // Beyond a kilometre no sensor measured: no precision worth naming.
    if (!(low <= 1e9 && high <= 1e9)) return 0.0;
    const double reach = std::max(low, high);
    // Hundredths read well and fit the precision box's three decimals.
    double hundredths = std::max(1.0, std::ceil(reach / 32768.0 * 100.0));
    // At the bound itself the code would be 0 or 65536; the single-precision
    // scale can cost a step there too.
    while (!holds(hundredths / 100.0)) hundredths += 1.0;
    return hundredths / 100.0;
}

// Output column m reads batch column start + m. Columns outside the batch count as invalid, so
// they are not counted as measured and write code 0 and intensity 0.
CustomizedTifFit customizedTifImages(const BatchCopy& batch, const CustomizedTifLayout& layout, cv::Mat* codes,
                                     cv::Mat* intensity) {
    const int width = layout.outputWidth;
    codes->create(batch.rows(), width, CV_16UC1);
    intensity->create(batch.rows(), width, CV_8UC1);
    CustomizedTifFit fit;
    fit.precision = layout.precision;
    fit.zOffsetUm = layout.zOffsetUm;
    customizedTifRange(layout, &fit.lowerMm, &fit.upperMm);
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    const int64_t start = customizedTifStartColumn(batch.firstColumn, batch.lastColumn, width);
    const double scale = customizedTifScale(layout.precision);
    for (int r = 0; r < batch.rows(); ++r) {
        const double* heights = batch.heights.ptr<double>(r);
        const uint8_t* rowIntensity = batch.intensity.ptr<uint8_t>(r);
        uint16_t* out = codes->ptr<uint16_t>(r);
        uint8_t* outIntensity = intensity->ptr<uint8_t>(r);
        for (int m = 0; m < width; ++m) {
            const int64_t c = start + m;
            const bool inside = c >= 0 && c < batch.cols();
            const double h = inside ? heights[c] * 1000.0 : kInvalidHeightUm;
            outIntensity[m] = inside ? rowIntensity[c] : 0;
            out[m] = 0;
            // Invalid points are skipped before counting, so measured counts only real heights.
            if (std::fabs(h - kInvalidHeightUm) <= kInvalidTolerance) continue;
            ++fit.measured;
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
            // Example: precision 0.1 and offset 0 give a 1.5 mm height (1500 µm) the code 15000 +
            // 32768 = 47768. A 4 mm height gives 72768, which stays 0 and counts toward outside().
            const double v = (layout.zOffsetUm + h) * scale + 32768.0;
            if (v > 0.0 && v < 65536.0) {
                // v is positive here, so the cast truncates it down to the whole code.
                out[m] = static_cast<uint16_t>(v);
                ++fit.held;
            }
        }
    }
    // Without a measured point the span and leastPrecision stay 0.
    if (fit.measured > 0) {
        fit.lowestMm = lowest / 1000.0;
        fit.highestMm = highest / 1000.0;
        fit.leastPrecision = customizedTifLeastPrecision(lowest, highest, layout.zOffsetUm);
    }
    return fit;
}

// Without intensity an empty Mat is passed to kxCloud. An image with no rows returns NoData before
// any file is made.
HeightExportStatus writeTifImage(const std::string& path, const cv::Mat& codes, const cv::Mat& intensity,
                                 const HeightExportParams& params, bool withIntensity) {
    if (codes.rows == 0) return HeightExportStatus::NoData;
    const kx::common::kxCloud cloud(codes, withIntensity ? intensity : cv::Mat(), params.xPitch, params.yPitch,
                                    params.zLower, params.zUpper, params.invalid);
    return kx::common::writeCloud(cloud, path, kx::common::CLOUD_FILE_TIF, channelOf(withIntensity),
                                  kx::common::CLOUD_ORGANIZED) == 0
               ? HeightExportStatus::Written
               : HeightExportStatus::WriteFailed;
}
