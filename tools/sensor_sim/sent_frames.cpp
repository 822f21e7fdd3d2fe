/*
 * Keeps the most recent sent frames in a bounded store that a listener appends to and the query
 * methods read. The store sits behind a shared_ptr, so a listener closure keeps it alive and keeps
 * recording even after the SentFrameRecord is destroyed. One mutex guards appends, reads and
 * clear, and the queries search from newest to oldest.
 */
#include "tools/sensor_sim/sent_frames.h"

#include <algorithm>

namespace sensor_sim {

// A capacity of 0 is raised to 1.
SentFrameRecord::SentFrameRecord(size_t capacity) : store_(std::make_shared<Store>(std::max<size_t>(capacity, 1))) {}

FrameSentListener SentFrameRecord::listener() const {
    return [store = store_](const SentFrame& frame) {
        std::lock_guard<std::mutex> lock(store->mutex);
        // When the store is full, the oldest frame is dropped so the newest one fits.
        if (store->frames.size() == store->capacity) store->frames.pop_front();
        store->frames.push_back(frame);
    };
}

std::vector<SentFrame> SentFrameRecord::frames() const {
    std::lock_guard<std::mutex> lock(store_->mutex);
    return {store_->frames.begin(), store_->frames.end()};
}

std::optional<SentFrame> SentFrameRecord::find(uint32_t batchNumber, uint32_t frameNumber) const {
    std::lock_guard<std::mutex> lock(store_->mutex);
    // Searching from the newest end returns the latest frame when a batch and frame number pair
    // repeats.
    const auto found = std::find_if(store_->frames.rbegin(), store_->frames.rend(), [&](const SentFrame& frame) {
        return frame.batchNumber == batchNumber && frame.frameNumber == frameNumber;
    });
    if (found == store_->frames.rend()) return std::nullopt;
    return *found;
}

std::vector<SentFrame> SentFrameRecord::batch(uint32_t batchNumber) const {
    std::lock_guard<std::mutex> lock(store_->mutex);
    // The latest run of frames of that number: back from its last frame to
    // where another batch lies between.
    auto last = std::find_if(store_->frames.rbegin(), store_->frames.rend(),
                             [&](const SentFrame& frame) { return frame.batchNumber == batchNumber; });
    // With batches 1, 1, 2, 2, 1, 1, 3 in order, batch(1) returns the last two 1s and batch(2) the
    // two 2s; for an absent batch both iterators end at rend and the result is empty.
    auto first = std::find_if(last, store_->frames.rend(),
                              [&](const SentFrame& frame) { return frame.batchNumber != batchNumber; });
    // A reverse iterator's base points one past its element, so [first.base(), last.base()) runs
    // oldest first and includes the frame that last points at.
    std::vector<SentFrame> frames(first.base(), last.base());
    return frames;
}

void SentFrameRecord::clear() {
    std::lock_guard<std::mutex> lock(store_->mutex);
    store_->frames.clear();
}

}  // namespace sensor_sim
