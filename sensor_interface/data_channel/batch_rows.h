#pragma once
// The batch buffers as the per-frame processing fills them. Lockable with the
// buffer lock that the batch getters hold: every append happens under it
// (std::lock_guard<BatchRows>).
#include <cstdint>

namespace data_channel {

class BatchRows {
public:
    virtual ~BatchRows() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // One frame's rows of width values each: 16-bit codes, int32 heights, gray bytes.
    virtual void appendRows(const int16_t* codes, const int32_t* heights, const uint8_t* gray,
                            int width) = 0;
    // One entry per frame received, whether or not it brought rows.
    virtual void appendFrameInfo(uint32_t encoder, uint32_t frame, uint64_t timestamp) = 0;
    // The entry `fromEnd` entries before the end (1: the last) becomes zeros:
    // a frame whose row never came (its place holds an invalid row). Counted
    // from the end, as takes remove entries from the front.
    virtual void clearFrameInfo(int fromEnd) = 0;
};

}  // namespace data_channel
