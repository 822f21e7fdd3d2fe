#pragma once
// The writers and readers behind writeCloud and readCloud, one per file
// format, and the helpers they share. Internal to the library (hidden);
// declared here so that tests and fuzz targets can reach them.
#include <cmath>
#include <string>

#include "views/height/cloud/kx_common.h"

namespace kx::common {

// Each writer and reader first compares the path's extension with its own
// (case-sensitively) and refuses a mismatch.
int writeCsvCloud(const kxCloud& cloud, const std::string& path, const cloudChannelType& channel);
int writeTiffCloud(const kxCloud& cloud, const std::string& path, const cloudChannelType& channel);
int writeTifCloud(const kxCloud& cloud, const std::string& path, const cloudChannelType& channel);
// name.bmp (intensity, channel 1) or name.jpg (colour, channel 2) beside path.
int writeCompanionImages(const kxCloud& cloud, const std::string& path, const cloudChannelType& channel);
int writePcdCloud(const kxCloud& cloud, const std::string& path, const cloudFileType& type,
                  const cloudChannelType& channel, const cloudOrganizeType& organize);
int writePlyCloud(const kxCloud& cloud, const std::string& path, const cloudFileType& type,
                  const cloudChannelType& channel, const cloudOrganizeType& organize);

// What a reader takes from a file as a height: a value whose 32-bit float, as
// the cloud stores it, is smaller in magnitude than kHeightBound. NaN,
// infinities and anything larger (1e30, a tool's FLT_MAX, the int32 extremes
// that mark missing points) say that a cell has no measurement: the CSV and
// TIFF readers give such a cell the caller's invalid value and read on. No
// height this system writes comes near the bound: heights are millimetres,
// and their widest scaled form, the batch's int32 heights x100, stays within
// the int32 range; below the bound every height also truncates to an int32.
constexpr float kHeightBound = 2147483648.0f;  // 2^31
inline bool isHeight(float value) { return std::fabs(value) < kHeightBound; }  // false for NaN

int readCsvCloud(const std::string& path, kxCloud& cloud, float xPitch, float yPitch, float zMin, float zMax,
                 float invalidValue, const cloudChannelType& channel);
// CSV cells: one grid row per line, cells separated by commas, each a decimal
// number, NaN or an infinity as C spells them (blanks around it allowed), or
// '?', a missing value, which becomes NaN; '#' lines skipped, and after the
// last row nothing but white space. False for anything else. The cells are
// floats, whether heights or not.
bool parseCsvHeights(const char* text, size_t size, cv::Mat& heights);
// TIFF heights: an image of one channel.
int readTiffCloud(const std::string& path, kxCloud& cloud, float xPitch, float yPitch, float zMin, float zMax,
                  float invalidValue, const cloudChannelType& channel);
// Heights of one channel become the cloud's z as floats, provided the cloud's
// pitches are positive and zMin < zMax; otherwise z stays empty. A cell that
// is no height gets the cloud's invalidValue. The matrix is the reader's own:
// one of floats becomes z as it is and is changed in place. Several channels
// are refused.
int setCloudHeights(kxCloud& cloud, const cv::Mat& heights);
// intensity from name.bmp (channels 1 and 2) and colour from name.jpg
// (channel 2); an image that does not fit the heights is refused.
int readCompanionImages(const std::string& path, kxCloud& cloud, const cloudChannelType& channel);
int readPcdCloud(const std::string& path, kxCloud& cloud, float xPitch, float yPitch, int cols, int rows, float zMin,
                 float zMax, float invalidValue, const cloudChannelType& channel);
int readPlyCloud(const std::string& path, kxCloud& cloud, float xPitch, float yPitch, int cols, int rows, float zMin,
                 float zMax, float invalidValue, const cloudChannelType& channel);

// Width and height from a PCD header (WIDTH, HEIGHT) or the vertex count of a
// PLY header (height 1); -1 for a value the header does not give. Prints each
// value found to standard output. -1 for another extension, a file that does
// not open, or a number that is not a plain count.
int readHeaderSize(const std::string& path, int& width, int& height);

// True when the path's extension is exactly `extension` (with its dot).
bool hasExtension(const std::string& path, const char* extension);

}  // namespace kx::common
