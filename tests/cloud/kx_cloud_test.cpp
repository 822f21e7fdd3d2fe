// kxCloud's copies and moves: every member travels, copies share the pixel
// buffers, moves take the name and the matrices and leave the scalars.
#include <gtest/gtest.h>

#include <utility>

#include "views/height/cloud/kx_common.h"

namespace {

using kx::common::kxCloud;

// Gives each member the tests compare a value of its own, so that a member a copy or move leaves
// behind shows up as a mismatch.
kxCloud tagged() {
    kxCloud cloud(cv::Mat(2, 3, CV_32FC1, cv::Scalar(1.5)), cv::Mat(2, 3, CV_8UC1, cv::Scalar(7)), 0.5f, 0.25f, -2.0f,
                  3.0f, -1.0f);
    cloud.color = cv::Mat(2, 3, CV_8UC3, cv::Scalar(1, 2, 3));
    cloud.name = "scan";
    cloud.xOrigin = 4.0f;
    cloud.yOrigin = 5.0f;
    cloud.extraFlag = 9;
    return cloud;
}

// Compares plain values only, so it also fits a moved-from cloud, whose scalars the move leaves as
// they were.
void expectScalarsOf(const kxCloud& cloud, const kxCloud& source) {
    EXPECT_EQ(cloud.xPitch, source.xPitch);
    EXPECT_EQ(cloud.yPitch, source.yPitch);
    EXPECT_EQ(cloud.zMin, source.zMin);
    EXPECT_EQ(cloud.zMax, source.zMax);
    EXPECT_EQ(cloud.invalidValue, source.invalidValue);
    EXPECT_EQ(cloud.xOrigin, source.xOrigin);
    EXPECT_EQ(cloud.yOrigin, source.yOrigin);
    EXPECT_EQ(cloud.extraFlag, source.extraFlag);
}

// Matrices are compared by data pointer rather than by content: equal pointers mean both clouds
// share one pixel buffer, so a deep copy would fail here.
void expectSharedWith(const kxCloud& cloud, const kxCloud& source) {
    EXPECT_EQ(cloud.name, source.name);
    EXPECT_EQ(cloud.z.data, source.z.data);
    EXPECT_EQ(cloud.intensity.data, source.intensity.data);
    EXPECT_EQ(cloud.color.data, source.color.data);
    expectScalarsOf(cloud, source);
}

TEST(KxCloud, CopiesShareThePixelsAndCarryEveryMember) {
    const kxCloud source = tagged();
    const kxCloud constructed(source);
    kxCloud assigned;
    assigned = source;
    expectSharedWith(constructed, source);
    expectSharedWith(assigned, source);
}

TEST(KxCloud, MovesTakeNameAndMatricesAndCopyTheScalars) {
    const kxCloud before = tagged();
    // Moving a copy keeps before intact, so before still holds the name and buffers to compare
    // with once source is emptied.
    kxCloud source = before;
    const kxCloud constructed(std::move(source));
    expectSharedWith(constructed, before);
    EXPECT_TRUE(source.name.empty());
    EXPECT_TRUE(source.z.empty() && source.intensity.empty() && source.color.empty());
    expectScalarsOf(source, before);

    kxCloud other = before;
    kxCloud assigned;
    assigned = std::move(other);
    expectSharedWith(assigned, before);
    EXPECT_TRUE(other.name.empty());
    EXPECT_TRUE(other.z.empty() && other.intensity.empty() && other.color.empty());
    expectScalarsOf(other, before);
}

TEST(KxCloud, SelfAssignmentKeepsEverything) {
    const kxCloud before = tagged();
    kxCloud cloud = before;
    // Assigning through a reference makes both sides one object, so an assignment that first
    // cleared its target would lose the very data it copies.
    kxCloud& alias = cloud;
    cloud = alias;
    expectSharedWith(cloud, before);
    // Moving an object into itself must likewise keep the name and the shared buffers.
    cloud = std::move(alias);
    expectSharedWith(cloud, before);
}

}  // namespace
