// What the CSV and TIFF readers take as heights, and how heights become the
// cloud's z.
#include <cmath>

#include "views/height/cloud/cloud_file_parts.h"

namespace kx::common {
namespace {

template <class Value>
bool rowsHoldOnlyHeights(const cv::Mat& values) {
    const int perRow = values.cols * values.channels();
    float height = 0.0f;
    for (int r = 0; r < values.rows; ++r) {
        const Value* row = values.ptr<Value>(r);
        for (int i = 0; i < perRow; ++i)
            if (!asHeight(static_cast<double>(row[i]), height)) return false;
    }
    return true;
}

}  // namespace

bool asHeight(double number, float& height) {
    height = static_cast<float>(number);
    return std::isfinite(height) && std::fabs(height) <= kLargestHeight;
}

bool holdsOnlyHeights(const cv::Mat& values) {
    if (values.dims > 2) return false;
    switch (values.depth()) {
        case CV_32F: return rowsHoldOnlyHeights<float>(values);
        case CV_64F: return rowsHoldOnlyHeights<double>(values);
        case CV_16F: {
            cv::Mat floats;
            values.convertTo(floats, CV_32F);
            return rowsHoldOnlyHeights<float>(floats);
        }
        default: return true;  // every integer is a finite float
    }
}

int setCloudHeights(kxCloud& cloud, const cv::Mat& heights) {
    if (heights.dims > 2 || heights.channels() != 1) return -1;
    if (!(cloud.xPitch > 0 && cloud.yPitch > 0 && cloud.zMin < cloud.zMax)) return 0;
    if (heights.depth() == CV_32F)
        cloud.z = heights;
    else
        heights.convertTo(cloud.z, CV_32F);
    return 0;
}

}  // namespace kx::common
