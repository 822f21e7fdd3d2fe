// How the heights the CSV and TIFF readers found become the cloud's z.
#include "views/height/cloud/cloud_file_parts.h"

namespace kx::common {

int setCloudHeights(kxCloud& cloud, const cv::Mat& heights) {
    if (heights.dims > 2 || heights.channels() != 1) return -1;
    if (!(cloud.xPitch > 0 && cloud.yPitch > 0 && cloud.zMin < cloud.zMax)) return 0;
    if (heights.depth() == CV_32F)
        cloud.z = heights;
    else
        heights.convertTo(cloud.z, CV_32F);
    for (int r = 0; r < cloud.z.rows; ++r) {
        float* row = cloud.z.ptr<float>(r);
        for (int c = 0; c < cloud.z.cols; ++c)
            if (!isHeight(row[c])) row[c] = cloud.invalidValue;
    }
    return 0;
}

}  // namespace kx::common
