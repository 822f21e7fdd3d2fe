#include "sensor_interface/data_channel/batch_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace data_channel;

TEST(BatchRules, PopTimeOutFollowsTheFirstFrame) {
    EXPECT_EQ(popTimeoutMs(0, 1000, 500), 1000);
    EXPECT_EQ(popTimeoutMs(1, 1000, 500), 500);
    EXPECT_EQ(popTimeoutMs(0, 0, 500), 0);
    EXPECT_EQ(popTimeoutMs(7, 1000, 0), 0);
    EXPECT_EQ(popTimeoutMs(7, 1000, -5), 0) << "a negative time-out waits without limit";
}

TEST(BatchRules, NotifyCodeAndSavedCopies) {
    EXPECT_EQ(notifyCode(100, 100), kFullBatchCode);
    EXPECT_EQ(notifyCode(99, 100), kShortBatchCode);
    EXPECT_EQ(notifyCode(101, 100), kShortBatchCode);
    EXPECT_EQ(notifyCode(0, 0), kFullBatchCode);
    for (uint32_t before : {0u, 5u, 10u}) EXPECT_TRUE(savesFullBatch(before)) << before;
    for (uint32_t before : {1u, 4u, 6u}) EXPECT_FALSE(savesFullBatch(before)) << before;
}

TEST(BatchRules, ShortBatchTreatmentTable) {
    struct Case {
        int startMs, continuousMs, amount, received, announced;
        bool completes, prefersSaved;
    } cases[] = {
        {0, 500, 2, 40, 100, true, true},
        {0, 500, 2, 99, 100, true, false},   // one frame short is padded
        {500, 0, 2, 98, 100, true, true},
        {0, 500, 0, 40, 100, true, false},   // any amount but 1 and 2 pads
        {0, 500, 1, 40, 100, false, false},  // amount 1 leaves it
        {0, 0, 2, 40, 100, false, true},     // no time-outs leave it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(completesBatch(c.startMs, c.continuousMs, c.amount), c.completes)
            << c.startMs << "/" << c.continuousMs << "/" << c.amount;
        EXPECT_EQ(prefersSavedBatch(c.received, c.announced, c.amount), c.prefersSaved) << c.received;
    }
}

// The frames lost in flight at a connection break: the jump of the numbers
// across it less the places taken meanwhile, believed only forward and
// within the announced count.
// Frames lost in flight at a break, or kJumpNotBelieved (-1) when the jump
// of the numbers cannot be the batch's: the frames after the break then keep
// the places they come to.
TEST(BatchRules, FramesLostAcrossABreak) {
    constexpr int kNot = kJumpNotBelieved;
    const struct {
        const char* what;
        uint32_t numberBefore;
        int placeBefore;
        uint32_t numberAfter;
        int placeAfter, announced, lost;
    } cases[] = {
        {"five frames in flight", 299, 299, 305, 300, 1000, 5},
        {"none lost", 299, 299, 300, 300, 1000, 0},
        {"a frame cut at the break already took its place", 299, 299, 301, 301, 1000, 0},
        {"... of the two lost", 299, 299, 302, 301, 1000, 1},
        {"the frame cut sent again whole after it", 299, 299, 300, 301, 1000, kNot},
        {"numbers counted from elsewhere", 1299, 299, 1305, 300, 1000, 5},
        {"backwards", 299, 299, 12, 300, 1000, kNot},
        {"the same number again", 299, 299, 299, 300, 1000, kNot},
        {"the frame after lands on the last place", 299, 299, 999, 300, 1000, 699},
        {"past the announced count", 299, 299, 1000, 300, 1000, kNot},
        {"far past it", 299, 299, 4000000000u, 300, 1000, kNot},
        {"no count announced", 299, 299, 305, 300, 0, kNot},
    };
    for (const auto& c : cases)
        EXPECT_EQ(framesLostAcrossBreak(c.numberBefore, c.placeBefore, c.numberAfter, c.placeAfter, c.announced), c.lost)
            << c.what;
}

// Before the batch's first frame: against the number its first place carries.
TEST(BatchRules, FramesLostBeforeTheFirstFrame) {
    constexpr int kNot = kJumpNotBelieved;
    const struct {
        const char* what;
        uint32_t firstNumber, numberAfter;
        int placeAfter, announced, lost;
    } cases[] = {
        {"the first five in flight", 0, 5, 0, 40, 5},
        {"none lost", 0, 0, 0, 40, 0},
        {"the first frame cut within its tag took its place", 0, 1, 1, 40, 0},
        {"batches numbered from 1", 1, 6, 0, 40, 5},
        {"below the first number", 1, 0, 0, 40, kNot},
        {"past the announced count", 0, 40, 0, 40, kNot},
        {"no count announced", 0, 5, 0, 0, kNot},
    };
    for (const auto& c : cases)
        EXPECT_EQ(framesLostBeforeFirstFrame(c.firstNumber, c.numberAfter, c.placeAfter, c.announced), c.lost)
            << c.what;
}

TEST(BatchRules, PaddingValueFollowsTheRowKind) {
    EXPECT_EQ(profilePadValue(true, 0), -999900000);
    EXPECT_EQ(profilePadValue(true, 640), -999900000);
    EXPECT_EQ(profilePadValue(false, 0), -999900000);
    EXPECT_EQ(profilePadValue(false, 640), 0);
}

}  // namespace
