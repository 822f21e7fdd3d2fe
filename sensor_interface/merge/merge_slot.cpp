/*
 * Queues one head's batches for the merge thread, all under one mutex. The head's consumer feeds
 * batch starts, frames and ends, and the merge thread reads the front batches and takes frames and
 * whole batches off. feed_ tracks whether the head is inside a batch, between batches, or unknown
 * since creation or clear. Removed frames go to a bounded spare pool so their vectors can be
 * refilled. count_ is recomputed from the queued records as they are added or taken off.
 */
#include "sensor_interface/merge/merge_slot.h"

#include <utility>

// Counts a start record, each queued frame and an end record. Example: a started batch holding 5
// frames that Ended gives 7. A broken-off batch counts no end.
uint64_t MergeSlot::countOf(const HeadBatch& batch) {
    return (batch.started ? 1u : 0u) + batch.frames.size() + (batch.close == HeadBatch::Close::Ended ? 1u : 0u);
}

size_t MergeSlot::bytesOf(const HeadBatch& batch) {
    // A batch without frames is not free either: its records stay.
    size_t bytes = sizeof(HeadBatch);
    for (const MergeFrame& frame : batch.frames) bytes += frame.z.size() * sizeof(double) + frame.gray.size();
    return bytes;
}

void MergeSlot::recount() {
    uint64_t count = 0;
    for (const HeadBatch& batch : batches_) count += countOf(batch);
    count_ = count;
}

// Frames beyond the pool's kSpareFrames limit are destroyed when the deque is cleared.
// framesQueued_ drops by all of them either way.
void MergeSlot::spare(std::deque<MergeFrame>& frames) {
    for (MergeFrame& frame : frames) {
        if (spare_.size() >= kSpareFrames) break;
        spare_.push_back(std::move(frame));
    }
    framesQueued_ -= frames.size();
    frames.clear();
}

bool MergeSlot::push(const std::vector<double>& z, const std::vector<uint8_t>& gray,
                     const data_channel::PlacedFrame& placed) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Between an end and the next start, a frame belongs to no batch and is refused.
    if (feed_ == Feed::BetweenBatches) return false;
    // No start has been seen since creation or clear, so the frame opens a batch dated at the
    // slot's creation.
    if (feed_ == Feed::Unknown) {
        batches_.emplace_back();
        batches_.back().start = createdAt_;
        feed_ = Feed::InBatch;
    }
    HeadBatch& batch = batches_.back();
    MergeFrame frame;
    if (!spare_.empty()) {
        frame = std::move(spare_.back());
        spare_.pop_back();
    }
    frame.z.assign(z.begin(), z.end());
    frame.gray.assign(gray.begin(), gray.end());
    frame.placed = placed;
    // The batch number comes from the first whole frame only; later frames never change it.
    if (placed.whole && !batch.numbered) {
        batch.numbered = true;
        batch.number = placed.batchNumber;
    }
    // Only whole frames feed the stamps, each at its place index. places counts every frame, so
    // the indices follow the frames' order in the batch.
    if (placed.whole) batch.stamps.take(placed.timestamp, batch.places);
    ++batch.places;
    batch.frames.push_back(std::move(frame));
    ++framesQueued_;
    // Over the limit, the oldest queued frame of the oldest batch that still holds one is dropped.
    // That batch's places and stamps stay as they were.
    if (framesQueued_ > frameLimit_) {
        for (HeadBatch& oldest : batches_) {
            if (oldest.frames.empty()) continue;
            oldest.frames.pop_front();
            --framesQueued_;
            break;
        }
    }
    recount();
    return true;
}

// An end that arrives while between batches is refused. An end with no start since creation still
// gets a batch dated at creation.
bool MergeSlot::pushBatchEnd(const HVQ5_2_STR_CALLBACK_INFO& info, const _HVQ5_2_Data& data, int announced,
                             std::chrono::steady_clock::time_point arrival) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (feed_ == Feed::BetweenBatches) return false;
    if (feed_ == Feed::Unknown) {
        batches_.emplace_back();
        batches_.back().start = createdAt_;
    }
    HeadBatch& batch = batches_.back();
    batch.close = HeadBatch::Close::Ended;
    batch.lastArrival = arrival;
    batch.info = info;
    batch.data = data;
    batch.announced = announced;
    feed_ = Feed::BetweenBatches;
    recount();
    return true;
}

std::vector<size_t> MergeSlot::pushBatchStart(std::chrono::steady_clock::time_point arrival, uint64_t announced) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A start arriving mid-batch means the previous end never came, so that batch is closed as
    // broken off at this start's arrival.
    if (feed_ == Feed::InBatch) {
        batches_.back().close = HeadBatch::Close::BrokenOff;
        batches_.back().lastArrival = arrival;
    }
    std::vector<size_t> dropped;
    size_t kept = 0;
    size_t keptBytes = 0;
    bool full = false;  // once one batch goes, every older one goes too
    // Walks from newest to oldest so that erasing index i leaves the indices still to visit
    // unchanged. Batches in pairing are skipped and never dropped. At least kWholeBatchesKept are
    // kept, and more while their bytes fit closedBatchBytes_. The returned frame counts are in
    // arrival order.
    for (size_t i = batches_.size(); i-- > 0;) {
        if (batches_[i].inPairing) continue;
        if (!full) {
            const size_t bytes = bytesOf(batches_[i]);
            if (kept < kWholeBatchesKept || keptBytes + bytes <= closedBatchBytes_) {
                ++kept;
                keptBytes += bytes;
                continue;
            }
            full = true;
        }
        // The oldest go first: reported in the order they came.
        dropped.insert(dropped.begin(), batches_[i].frames.size());
        spare(batches_[i].frames);
        batches_.erase(batches_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    HeadBatch batch;
    batch.started = true;
    batch.start = arrival;
    batch.announcedAtStart = announced;
    batches_.push_back(std::move(batch));
    feed_ = Feed::InBatch;
    recount();
    return dropped;
}

// Only an open batch is cut off, dated now. Returns whether one was.
bool MergeSlot::markLinkRenewed() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (feed_ != Feed::InBatch) return false;
    batches_.back().close = HeadBatch::Close::BrokenOff;
    batches_.back().lastArrival = std::chrono::steady_clock::now();
    feed_ = Feed::BetweenBatches;
    return true;
}

bool MergeSlot::noteRenewals(uint64_t renewals) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (renewals == renewalsSeen_) return false;
        renewalsSeen_ = renewals;
    }
    // The lock is released first because markLinkRenewed locks the same non-recursive mutex.
    return markLinkRenewed();
}

// Records the renewal count without cutting off any batch.
void MergeSlot::setRenewalsSeen(uint64_t renewals) {
    std::lock_guard<std::mutex> lock(mutex_);
    renewalsSeen_ = renewals;
}

HeadBatch* MergeSlot::front() {
    std::lock_guard<std::mutex> lock(mutex_);
    return batches_.empty() ? nullptr : &batches_.front();
}

const HeadBatch* MergeSlot::front() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return batches_.empty() ? nullptr : &batches_.front();
}

const HeadBatch* MergeSlot::at(size_t i) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return i < batches_.size() ? &batches_[i] : nullptr;
}

const HeadBatch* MergeSlot::second() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return batches_.size() < 2 ? nullptr : &batches_[1];
}

bool MergeSlot::popFrame(MergeFrame& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns false when the front batch has no frames queued, even if later batches do.
    if (batches_.empty() || batches_.front().frames.empty()) return false;
    std::swap(frame, batches_.front().frames.front());
    batches_.front().frames.pop_front();
    --framesQueued_;
    recount();
    return true;
}

void MergeSlot::popBatch() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (batches_.empty()) return;
    // The front batch's leftover frames go to the spare pool before it is removed.
    spare(batches_.front().frames);
    batches_.pop_front();
    recount();
}

void MergeSlot::recycle(MergeFrame&& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.size() < kSpareFrames) spare_.push_back(std::move(frame));
}

// The spare pool and renewalsSeen_ are kept. After a clear, the next frame or end opens a batch
// dated at creation.
void MergeSlot::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    batches_.clear();
    framesQueued_ = 0;
    feed_ = Feed::Unknown;
    count_ = 0;
}

size_t MergeSlot::batchCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return batches_.size();
}
