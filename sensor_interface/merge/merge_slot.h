#pragma once
// What the dual-head merge keeps per head: the head's batches as its consumer
// thread handed them over, in its order, each with the frames the merge has
// not taken yet. The merge thread lags behind the heads by a varying amount;
// kept by batch, a head's frames stay with the batch they belong to however
// far it lags. The merge's mutex (DualHeadMerge) is always taken before a
// slot's lock.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "sensor_interface/data_channel/batch_records.h"
#include "sensor_interface/data_channel/frame_places.h"
#include "sensor_interface/merge/batch_stamps.h"

// One processed frame of one head: heights in micrometres, gray bytes and
// what its place told of it (zeros for an invalid row).
struct MergeFrame {
    std::vector<double> z;
    std::vector<uint8_t> gray;
    data_channel::PlacedFrame placed;
};

// One batch of one head, as far as the head has handed it over.
struct HeadBatch {
    // How the batch closed: not yet; by its end (the head delivered it, with
    // its records); broken off (the head began its next batch without ending
    // this one, or its data link fell silent and was renewed).
    enum class Close { Open, Ended, BrokenOff };

    bool started = false;     // its start was handed over (false: the merge came in during it)
    // When its start reached the head's reader; for a batch the merge came
    // in during, when the merge came in.
    std::chrono::steady_clock::time_point start{};
    // When its last message reached the head's reader: its end, or the
    // start that broke it off (closed batches only).
    std::chrono::steady_clock::time_point lastArrival{};
    uint64_t announcedAtStart = 0;  // frames the head's info message announced when it began (0: not known)
    bool numbered = false;    // a whole frame told its batch number
    uint32_t number = 0;      // the batchtimes of its first whole frame
    uint64_t places = 0;      // frames handed over in all
    BatchStamps stamps;       // the head's own time stamps of its whole frames
    std::deque<MergeFrame> frames;  // handed over, not yet taken by the merge
    Close close = Close::Open;
    HVQ5_2_STR_CALLBACK_INFO info{};  // Close::Ended: copies of the head's records
    _HVQ5_2_Data data{};
    int announced = -1;               // Close::Ended: frames the head's info message announced
    bool inPairing = false;           // the merge pairs it: never dropped by a start

    bool closed() const { return close != Close::Open; }
};

class MergeSlot {
public:
    static constexpr size_t kDefaultFrameLimit = 5000000;
    // Closed batches a start never drops, however large: enough for a merge
    // thread held up for a while (a slow handler) to catch up.
    static constexpr size_t kWholeBatchesKept = 2;
    // Beyond those, closed batches are kept while their frames take no more
    // than this: a head may run whole batches ahead of its partner (its
    // partner's consumer starved on a loaded machine) and lose nothing, and
    // a head whose partner sends nothing at all still cannot fill the memory.
    static constexpr size_t kDefaultClosedBatchBytes = size_t{512} << 20;

    // createdAt: when the merge came in (the start of a batch it came in during).
    explicit MergeSlot(size_t frameLimit = kDefaultFrameLimit, size_t closedBatchBytes = kDefaultClosedBatchBytes,
                       std::chrono::steady_clock::time_point createdAt = std::chrono::steady_clock::now())
        : frameLimit_(frameLimit), closedBatchBytes_(closedBatchBytes), createdAt_(createdAt) {}

    // --- The feeds (the head's consumer thread) ---
    // Appends a copy of the frame to the batch being handed over (one the
    // merge came in during, when none was begun). Beyond the limit the oldest
    // queued frame is lost. False when no batch takes it: the head's batch was
    // told broken off (its link renewed) and its next start has not come.
    bool push(const std::vector<double>& z, const std::vector<uint8_t>& gray,
              const data_channel::PlacedFrame& placed = {});
    // The head ended its batch, its end having reached the reader at
    // `arrival`: its records close it. An end with no batch open (the batch
    // was told broken off already) is not this batch's: false.
    bool pushBatchEnd(const HVQ5_2_STR_CALLBACK_INFO& info, const _HVQ5_2_Data& data, int announced,
                      std::chrono::steady_clock::time_point arrival = std::chrono::steady_clock::now());
    // The head begins its next batch, whose start reached its reader at
    // `arrival`; a batch it never ended broke off there.
    // The slot keeps the batch the head sends, the one the merge is pairing,
    // the kWholeBatchesKept newest closed batches, and older closed ones as
    // long as all these kept take no more than closedBatchBytes; older ones
    // go (a head whose partner sends nothing would otherwise fill the
    // memory). Returns, for each batch that went, its frames still queued.
    std::vector<size_t> pushBatchStart(std::chrono::steady_clock::time_point arrival, uint64_t announced = 0);
    // The head's data link fell silent and was renewed: the batch being
    // handed over broke off. False when none was open.
    bool markLinkRenewed();
    // The head's count of such renewals as it stands now: a count that grew
    // since the last one seen marks the renewal (markLinkRenewed). The feeds
    // tell it before what they hand over, which came after it; the merge
    // thread when the head hands over nothing more. True when a batch broke off.
    bool noteRenewals(uint64_t renewals);
    // The count the slot starts from (the renewals before the merge came in).
    void setRenewalsSeen(uint64_t renewals);

    // --- The merge thread ---
    // The oldest batch, null when none; valid until the slot changes.
    HeadBatch* front();
    const HeadBatch* front() const;
    // The batch after the oldest one, null when none; valid until the slot changes.
    const HeadBatch* second() const;
    // The i-th batch from the oldest (0: the oldest), null beyond the last; valid until the slot changes.
    const HeadBatch* at(size_t i) const;
    // Takes the oldest frame of the oldest batch into `frame` (storage is
    // swapped, not reallocated); false when it has none queued.
    bool popFrame(MergeFrame& frame);
    // Drops the oldest batch (its queued frames go to the spares).
    void popBatch();
    // Gives a frame's storage back for later pushes.
    void recycle(MergeFrame&& frame);
    void clear();

    // Things queued (starts, frames and ends of the batches kept); read
    // without any lock.
    uint64_t count() const { return count_.load(); }
    size_t batchCount() const;

private:
    // Frames kept for reuse, so that steady streaming does not allocate.
    static constexpr size_t kSpareFrames = 16;
    enum class Feed { Unknown, InBatch, BetweenBatches };

    static uint64_t countOf(const HeadBatch& batch);
    static size_t bytesOf(const HeadBatch& batch);
    void recount();  // under mutex_
    void spare(std::deque<MergeFrame>& frames);  // under mutex_

    const size_t frameLimit_;
    const size_t closedBatchBytes_;
    const std::chrono::steady_clock::time_point createdAt_;
    mutable std::mutex mutex_;
    std::deque<HeadBatch> batches_;
    std::vector<MergeFrame> spare_;
    size_t framesQueued_ = 0;
    // What the head's feeds said last: the merge came in with nothing heard
    // yet, a batch is being handed over, or none is.
    Feed feed_ = Feed::Unknown;
    uint64_t renewalsSeen_ = 0;
    std::atomic<uint64_t> count_{0};
};
