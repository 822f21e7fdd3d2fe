#pragma once
// The dual-head merge of a two-head sensor opened as two ids: each head's
// consumer thread feeds its batches and frames in, one thread pairs the
// heads' batches (by the rule in merge_pairing.h, which says what it assumes
// and how it decides), merges each pair of frames into one row and hands
// each merged batch to the caller's handler. What a fault costs is told at
// the top of dual_head_merge.cpp.
//
// Whoever installs the merge (the registry) serialises end(), reset(),
// addHead(), setRenewalsSeen() and start(), restarts the heads' data
// channels and binds their hooks to the feeds; the merge reaches the heads
// only through MergeHeads, never keeping one between two looks.
//
// Locks: the merge mutex, then a slot's lock, never the reverse; the wake
// mutex is the innermost, nothing is taken while it is held. The handler
// runs without the merge mutex.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sensor_interface/data_channel/batch_records.h"
#include "sensor_interface/data_channel/frame_places.h"
#include "sensor_interface/merge/merge_heads.h"
#include "sensor_interface/merge/merge_pairing.h"
#include "sensor_interface/merge/merge_rows.h"
#include "sensor_interface/merge/merge_slot.h"

class DualHeadMerge {
public:
    explicit DualHeadMerge(MergeHeads& heads) : heads_(heads) {}
    // Ends a thread still running.
    ~DualHeadMerge();
    DualHeadMerge(const DualHeadMerge&) = delete;
    DualHeadMerge& operator=(const DualHeadMerge&) = delete;

    // --- Installing ---
    // Ends the thread, once it has handed over the merged batches that both
    // heads closed (a caller that installs the merge again right after a
    // batch loses none of it), or after a few seconds. The handler may end
    // the merge from inside itself: its thread then leaves its loop by itself.
    void end();
    // Forgets the heads' slots and what the pairing rule learnt; the merged
    // batches take their parameters and record from deviceId's head.
    void reset(int deviceId);
    // A slot for the head, unless it has one; installedAt: the start of a
    // batch the merge comes in during.
    void addHead(int id, std::chrono::steady_clock::time_point installedAt);
    // The head's count of link renewals before the merge came in.
    void setRenewalsSeen(int id, uint64_t renewals);
    // Keeps `handler` and starts the thread, which runs threadBody with its
    // generation; threadBody is to run loop() with it.
    void start(HVQ5_2_BatchHandler handler, std::function<void(uint64_t generation)> threadBody);
    // Body of the merge thread: pairs the heads' batches and their frames,
    // merges them and hands each merged batch to the handler, while its
    // generation is current.
    void loop(uint64_t generation);

    // --- The feeds, run by each head's consumer thread ---
    // Each tells the head's count of link renewals as it stands, before what
    // it hands over. A head without a slot is ignored.
    void frameFeed(int id, const std::vector<double>& z, const std::vector<uint8_t>& gray,
                   const data_channel::PlacedFrame& placed, uint64_t renewals);
    void batchEndFeed(const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data* data, uint64_t renewals,
                      std::chrono::steady_clock::time_point arrival);
    void startFeed(int id, std::chrono::steady_clock::time_point arrival, uint64_t announced, uint64_t renewals);
    // Queues one frame of a head and wakes the thread.
    void pushFrame(MergeSlot& slot, const std::vector<double>& z, const std::vector<uint8_t>& gray,
                   const data_channel::PlacedFrame& placed);

    // --- Start calls through the measurement exports ---
    // A start is about to be written to id (at `at`), and then was: started,
    // it reached the sensor; took: how long the write took to be answered.
    void startCalling(int id, std::chrono::steady_clock::time_point at);
    void startCalled(int id, std::chrono::steady_clock::time_point at, bool started,
                     std::chrono::steady_clock::duration took);

    // --- What the exports (and tests) read ---
    // True while the merge runs, or its handler is being handed a merged
    // batch (a merge being installed anew meanwhile waits for it).
    bool givesRows() const { return running_.load() || handingOver_.load() > 0; }
    bool running() const { return running_.load(); }
    // A thread was started and not yet joined or let go.
    bool hasThread() const { return thread_.joinable(); }
    HVQ5_2_BatchHandler handler() const;
    // What each head's slot has queued (MergeSlot::count), by head id, read at one moment.
    std::map<int, uint64_t> slotCounts() const;
    // How much of a head's closed batches a slot made from now on keeps
    // beyond the two newest (MergeSlot).
    void setClosedBatchBytes(size_t bytes);
    // Runs read(rows) on the merged batch under the merge mutex: the rows are
    // the merged batch being built, and the one being handed to the handler.
    template <typename Read>
    auto readRows(Read&& read) {
        std::lock_guard<std::mutex> lock(mutex_);
        return read(rows_);
    }

private:
    void wake();
    // The thread: a merge being ended may go on.
    void tellDrained();
    bool shouldRun(uint64_t generation) const;

    MergeHeads& heads_;

    // Guards the slots, the rule, the rows, the handler and the device id.
    mutable std::mutex mutex_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    int deviceId_ = 0;
    MergedBatchRows rows_;
    std::map<int, std::shared_ptr<MergeSlot>> slots_;
    size_t closedBatchBytes_ = MergeSlot::kDefaultClosedBatchBytes;
    HVQ5_2_BatchHandler handler_ = nullptr;
    // Which batch of one head goes with which of the other.
    MergePairing pairing_;

    // Wakes the thread's wait: the innermost lock.
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    // Counts what the feeds handed over (under wakeMutex_): the thread
    // sleeps until it changes.
    uint64_t feeds_ = 0;
    // Counts the threads ended; a thread runs only while its own count is current.
    std::atomic<uint64_t> generation_{0};
    // Merged batches whose handler runs now.
    std::atomic<int> handingOver_{0};
    // Ending the thread first asks it to hand over what both heads have
    // closed, and it says when it has, or has ended (under wakeMutex_).
    bool drainAsked_ = false;
    bool drained_ = false;
};
