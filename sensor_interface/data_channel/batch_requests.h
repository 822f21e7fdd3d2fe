#pragma once
// Which batch a caller waiting for the batch end waits for. Every start sent
// to the sensor (and every clear of the batch) asks for a new batch; a batch
// answers the latest request only when it began after it. Until then the
// batch that is finished is an older one (or none): the info message that
// comes before a batch's start, a start that failed, or a clear does not end
// a wait that came after them.
#include <atomic>
#include <cstdint>

namespace data_channel {

class BatchRequests {
public:
    // Any thread, before the start goes to the sensor (whose batch may begin
    // at once) or when the batch is cleared.
    void request() { ++requested_; }
    // The consumer thread, at a batch's start.
    void batchBegan() { began_ = requested_.load(); }
    // The consumer thread, at a batch's end (under the state lock, with the
    // finished flag, so that a waiter reads both together).
    void batchEnded() { ended_ = began_.load(); }
    // The batch that ended last began after the latest request.
    bool lastEndAnswersLatestRequest() const { return ended_.load() == requested_.load(); }

private:
    static constexpr uint64_t kNone = UINT64_MAX;
    std::atomic<uint64_t> requested_{0};
    std::atomic<uint64_t> began_{kNone};
    std::atomic<uint64_t> ended_{kNone};
};

}  // namespace data_channel
