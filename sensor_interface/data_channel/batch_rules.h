#pragma once
// The decisions of batch assembly and delivery as pure functions, so that the
// time-outs, short-batch treatment and notify codes can be checked without a
// sensor or real waits.
#include <cstdint>

class SensorController;

namespace data_channel {

constexpr uint32_t kFullBatchCode = 0x10000;
constexpr uint32_t kShortBatchCode = 8;
// A saved copy is taken at the 1st, 6th, 11th ... full batch.
constexpr uint32_t kSaveEveryFullBatches = 5;
// The amount of the time-out callback that leaves short batches as they are,
// and the one that prefers the saved full batch to padding.
constexpr int kAmountUnchanged = 1;
constexpr int kAmountSavedBatch = 2;
// Frame processing slower than this is worth a dump.
constexpr double kSlowFrameMs = 2000.0;

// The pop time-out of the consumer: the start-frame time-out until the batch's
// first frame, the continuous-frame time-out after it; 0 waits without limit.
// A negative value (a register read as signed) counts as no limit.
inline int popTimeoutMs(int framesReceived, int startFrameTimeoutMs, int continuousFrameTimeoutMs) {
    const int ms = framesReceived == 0 ? startFrameTimeoutMs : continuousFrameTimeoutMs;
    return ms > 0 ? ms : 0;
}

// What a frame's number tells of a connection break before it.
constexpr int kJumpNotBelieved = -1;

// The frames of a batch lost in flight at a connection break, from the number
// the first frame after it carries and its place, against the number and
// place the next frame would have had without a loss: the jump between the
// numbers, less the places the batch gave meanwhile (a frame the break cut).
// A jump is believed only forward, and only when it leaves the frame after
// the break within the announced count (with none announced, none is
// believed): kJumpNotBelieved otherwise, the frames after the break then
// taking the places they come to.
inline int framesLostBefore(int64_t expectedNumber, int expectedPlace, uint32_t numberAfter, int placeAfter,
                            int framesPerBatch) {
    if (framesPerBatch <= 0 || numberAfter < expectedNumber || placeAfter < expectedPlace) return kJumpNotBelieved;
    const int64_t lost = (static_cast<int64_t>(numberAfter) - expectedNumber) - (placeAfter - expectedPlace);
    if (lost < 0 || placeAfter + lost >= framesPerBatch) return kJumpNotBelieved;
    return static_cast<int>(lost);
}

// ... across a break after a frame of the batch (its number and place).
inline int framesLostAcrossBreak(uint32_t numberBefore, int placeBefore, uint32_t numberAfter, int placeAfter,
                                 int framesPerBatch) {
    return framesLostBefore(static_cast<int64_t>(numberBefore) + 1, placeBefore + 1, numberAfter, placeAfter,
                            framesPerBatch);
}

// ... across a break before the batch's first frame, against the number the
// batch's first place carries (the numbering batches begin with).
inline int framesLostBeforeFirstFrame(uint32_t firstNumber, uint32_t numberAfter, int placeAfter,
                                      int framesPerBatch) {
    return framesLostBefore(firstNumber, 0, numberAfter, placeAfter, framesPerBatch);
}

inline uint32_t notifyCode(int framesReceived, int framesPerBatch) {
    return framesReceived == framesPerBatch ? kFullBatchCode : kShortBatchCode;
}

inline bool savesFullBatch(uint32_t fullBatchesBefore) {
    return fullBatchesBefore % kSaveEveryFullBatches == 0;
}

// Whether the installed batch handler sees the batch brought to the announced size.
inline bool completesBatch(int startFrameTimeoutMs, int continuousFrameTimeoutMs, int amount) {
    return (startFrameTimeoutMs != 0 || continuousFrameTimeoutMs != 0) && amount != kAmountUnchanged;
}

// Whether a completed batch is taken from the saved full batch (when that has
// the batch's size) rather than padded. One frame short is always padded.
inline bool prefersSavedBatch(int framesReceived, int framesPerBatch, int amount) {
    return amount == kAmountSavedBatch && framesReceived < framesPerBatch - 1;
}

// Padding of the int32 profiles: the invalid height x100 when the row carries
// heights (our own connection or no extended output width), else 0 (codes).
constexpr int32_t kInvalidProfileValue = -999900000;
inline int32_t profilePadValue(bool ownConnection, int extendedOutputWidth) {
    return ownConnection || extendedOutputWidth < 1 ? kInvalidProfileValue : 0;
}

// The extended values that batch assembly and delivery read, from the sensor's
// registers or from the interface's block, wherever the head keeps them.
struct BatchExtendValues {
    int startFrameTimeoutMs = 0;
    int continuousFrameTimeoutMs = 0;
    int timeoutCallbackAmount = 0;
    uint64_t features = 0;
};
BatchExtendValues read_batch_extend(SensorController& controller);

}  // namespace data_channel
