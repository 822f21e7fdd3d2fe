/*
 * Defines kxCloud's copying, moving and constructors. Copy and move assignment and the move
 * constructor all pass through one helper that sets every member. The name and matrices are moved
 * from an rvalue and shared from an lvalue, and the scalars are copied either way. Constructors
 * taking cv::Mat share the caller's pixels, while those taking raw pointers copy rows x cols
 * values into new buffers.
 */
#include "views/height/cloud/kx_common.h"

#include <utility>

namespace kx::common {

kxCloud::kxCloud() = default;
kxCloud::kxCloud(const kxCloud& other) = default;

namespace {

// Every member, once: the name and the matrices moved from an rvalue source
// (a copy shares the pixel buffers, as cv::Mat copies do), the scalars copied.
template <class Source>
void assignMembers(kxCloud& to, Source&& from) {
    // The guard skips the name and matrices on self-assignment, so moving an object into itself
    // cannot leave them moved-from; the scalars below are copied unguarded because copying them
    // onto themselves changes nothing.
    if (&to != &from) {
        to.name = std::forward<Source>(from).name;
        to.z = std::forward<Source>(from).z;
        to.intensity = std::forward<Source>(from).intensity;
        to.color = std::forward<Source>(from).color;
    }
    // Only the name and matrices were moved, so the scalars of from are still intact here.
    to.xPitch = from.xPitch;
    to.yPitch = from.yPitch;
    to.zMin = from.zMin;
    to.zMax = from.zMax;
    to.invalidValue = from.invalidValue;
    to.xOrigin = from.xOrigin;
    to.yOrigin = from.yOrigin;
    to.extraFlag = from.extraFlag;
}

}  // namespace

kxCloud::kxCloud(kxCloud&& other) noexcept { assignMembers(*this, std::move(other)); }

kxCloud& kxCloud::operator=(kxCloud&& other) noexcept {
    assignMembers(*this, std::move(other));
    return *this;
}

kxCloud& kxCloud::operator=(const kxCloud& other) {
    assignMembers(*this, other);
    return *this;
}

kxCloud::~kxCloud() = default;

kxCloud::kxCloud(const cv::Mat& z_, const cv::Mat& intensity_, float xPitch_, float yPitch_, float zMin_,
                 float zMax_, float invalidValue_)
    : z(z_),
      intensity(intensity_),
      xPitch(xPitch_),
      yPitch(yPitch_),
      zMin(zMin_),
      zMax(zMax_),
      invalidValue(invalidValue_) {}

kxCloud::kxCloud(const cv::Mat& z_, float xPitch_, float yPitch_, float zMin_, float zMax_, float invalidValue_)
    : z(z_), xPitch(xPitch_), yPitch(yPitch_), zMin(zMin_), zMax(zMax_), invalidValue(invalidValue_) {}

kxCloud::kxCloud(const float* z_, float xPitch_, float yPitch_, float zMin_, float zMax_, int rows, int cols,
                 float invalidValue_)
    : xPitch(xPitch_), yPitch(yPitch_), zMin(zMin_), zMax(zMax_), invalidValue(invalidValue_) {
    // The header wraps the caller's buffer without copying, and copyTo then gives z its own
    // buffer, so the caller may free z_ afterwards; z_ must hold rows x cols floats.
    cv::Mat(rows, cols, CV_32FC1, const_cast<float*>(z_)).copyTo(z);
}

kxCloud::kxCloud(const float* z_, const uchar* intensity_, float xPitch_, float yPitch_, float zMin_, float zMax_,
                 int rows, int cols, float invalidValue_)
    : kxCloud(z_, xPitch_, yPitch_, zMin_, zMax_, rows, cols, invalidValue_) {
    // The heights are copied by the delegated constructor first; the rows x cols intensity bytes
    // are then copied the same way.
    cv::Mat(rows, cols, CV_8UC1, const_cast<uchar*>(intensity_)).copyTo(intensity);
}

}  // namespace kx::common
