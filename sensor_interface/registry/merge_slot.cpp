/*
 * Keeps one head's handed-over events in a mutex-guarded deque, in push order: the head's consumer
 * thread appends frames, batch ends and batch starts, and the merge thread checks frontKind, pops,
 * and hands frame storage back through recycle. Popped and trimmed frames go into a small spare
 * pool, which push draws on so that steady streaming reuses vectors. startsQueued_ counts the
 * BatchStart events currently in the deque, and append, pop, pushBatchStart and clearQueue each
 * keep it in step. count_ mirrors the deque size after every change so that it can be read without
 * the lock.
 */
#include "sensor_interface/registry/merge_slot.h"

#include <algorithm>
#include <utility>

void MergeSlot::append(MergeEvent&& event) {
    if (event.kind == MergeEvent::Kind::BatchStart) ++startsQueued_;
    events_.push_back(std::move(event));
    // Past the limit only the single oldest event goes, and the start count drops with it when
    // that event was a start.
    if (events_.size() > eventLimit_) {
        if (events_.front().kind == MergeEvent::Kind::BatchStart) --startsQueued_;
        events_.pop_front();
    }
    count_ = events_.size();
}

void MergeSlot::push(const std::vector<double>& z, const std::vector<uint8_t>& gray) {
    std::lock_guard<std::mutex> lock(mutex_);
    MergeEvent event;
    // A reused frame keeps its vector capacity, so the assign calls below copy without allocating
    // when the width does not grow.
    if (!spare_.empty()) {
        event.frame = std::move(spare_.back());
        spare_.pop_back();
    }
    event.frame.z.assign(z.begin(), z.end());
    event.frame.gray.assign(gray.begin(), gray.end());
    append(std::move(event));
}

void MergeSlot::pushBatchEnd(const HVQ5_2_STR_CALLBACK_INFO& info, const _HVQ5_2_Data& data, int announced) {
    std::lock_guard<std::mutex> lock(mutex_);
    MergeEvent event;
    event.kind = MergeEvent::Kind::BatchEnd;
    event.info = info;
    event.data = data;
    event.announced = announced;
    append(std::move(event));
}

std::vector<size_t> MergeSlot::pushBatchStart() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<size_t> droppedBatches;
    if (startsQueued_ >= kWholeBatchesKept) {
        // Everything before the oldest of the last kWholeBatchesKept starts goes.
        size_t starts = 0;
        // For example, with 3 starts queued and 2 kept, dropped is 1, so kept is the second start
        // and everything before it goes.
        const size_t dropped = startsQueued_ - kWholeBatchesKept;
        const auto kept = std::find_if(events_.begin(), events_.end(), [&](const MergeEvent& e) {
            // The && keeps starts++ from running on non-start events, so the counter indexes
            // starts only.
            return e.kind == MergeEvent::Kind::BatchStart && starts++ == dropped;
        });
        // Each start begins one batch that goes; events before the first
        // start are the rest of the batch the merge is working on.
        for (auto it = events_.begin(); it != kept; ++it) {
            // The first event always opens an entry, even when it is a frame, so back() below
            // never meets an empty vector.
            if (it == events_.begin() || it->kind == MergeEvent::Kind::BatchStart) droppedBatches.push_back(0);
            if (it->kind != MergeEvent::Kind::Frame) continue;
            ++droppedBatches.back();
            if (spare_.size() < kSpareFrames) spare_.push_back(std::move(it->frame));
        }
        events_.erase(events_.begin(), kept);
        // After the erase, kept heads the deque and exactly kWholeBatchesKept starts remain; the
        // new start is appended after this.
        startsQueued_ = kWholeBatchesKept;
    }
    MergeEvent event;
    event.kind = MergeEvent::Kind::BatchStart;
    append(std::move(event));
    return droppedBatches;
}

bool MergeSlot::frontKind(MergeEvent::Kind* kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (events_.empty()) return false;
    *kind = events_.front().kind;
    return true;
}

bool MergeSlot::pop(MergeEvent& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (events_.empty()) return false;
    // Whatever event held before is moved into the front element and destroyed by pop_front.
    std::swap(event, events_.front());
    if (event.kind == MergeEvent::Kind::BatchStart) --startsQueued_;
    events_.pop_front();
    count_ = events_.size();
    return true;
}

void MergeSlot::recycle(MergeEvent&& event) {
    // Only frames carry storage worth keeping; when the pool is full, the frame stays in event and
    // is freed with it.
    if (event.kind != MergeEvent::Kind::Frame) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.size() < kSpareFrames) spare_.push_back(std::move(event.frame));
}

void MergeSlot::clearQueue() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The spare pool is left as it is; only the queue and its counters are reset.
    events_.clear();
    startsQueued_ = 0;
    count_ = 0;
}
