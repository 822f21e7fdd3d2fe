#pragma once
// Which batch a caller waiting for the batch end waits for, and how it ended.
// Every start sent to the sensor (and every clear of the batch) asks for a
// new batch; a batch that began before the latest request never answers a
// wait that began after it (the batch before a start, finished too until the
// next one begins; the info message before a start, a start that failed or a
// clear do not end such a wait). Of the others, a wait answers for the batch
// finished last when it begins while no batch is assembled, else for the
// first batch to end after it began: the one under way, or the next. That
// batch stays its answer however late the waiter looks: the batches after
// it are not its.
//
// A batch whose start message was lost is no batch of the receiver, but its
// frames came: the stop that ends them answers a wait as well, as lost. A
// batch that broke off (the next start came before its stop, or it was
// cleared while it came) answers as broken off when the break is known: the
// batch after it is never its answer.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace data_channel {

class BatchRequests {
public:
    enum class Answer {
        None,   // the batch waited for has not ended
        Ended,  // it ended (whatever its rows hold)
        Lost,   // its frames came without a batch start and were dropped
        BrokeOff,  // it never ended: the next start or a clear cut it short
    };
    // What a wait waits for, taken under the state lock as it begins.
    struct Ticket {
        uint64_t request = 0;     // requests made before the wait
        uint64_t endsBefore = 0;  // batch ends before the wait
        bool idle = true;         // no batch was being assembled
    };

    // Any thread, before the start goes to the sensor (whose batch may begin
    // at once) or when the batch is cleared.
    void request() { ++requested_; }
    // The consumer thread: a batch's start came, or the first frame without one.
    void batchBegan() {
        began_ = requested_.load();
        open_ = true;
    }

    // Under the state lock. The consumer thread (or a clear): the batch begun
    // last ended; each batch's end counts once.
    void batchEnded(Answer how);
    Ticket ticket(bool idle) const;
    Answer answerFor(const Ticket& ticket) const;

private:
    struct End {
        uint64_t began;  // requests made before the batch began
        Answer how;
    };
    // A waiter looks back at most this many batch ends (it wakes within its
    // slice, long before so many batches passed).
    static constexpr size_t kEndsKept = 64;

    std::atomic<uint64_t> requested_{0};
    std::atomic<uint64_t> began_{0};
    std::atomic<bool> open_{false};  // the batch begun last has not ended
    std::deque<End> ends_;  // the newest last
    uint64_t endCount_ = 0;
};

}  // namespace data_channel
