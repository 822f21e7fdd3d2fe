#include "sensor_interface/data_channel/batch_requests.h"

#include <algorithm>

namespace data_channel {

void BatchRequests::batchEnded(Answer how) {
    // Ended already (a clear beside the consumer's own end of it).
    if (!open_.exchange(false)) return;
    ends_.push_back({began_.load(), how});
    if (ends_.size() > kEndsKept) ends_.pop_front();
    ++endCount_;
}

BatchRequests::Ticket BatchRequests::ticket(bool idle) const { return {requested_.load(), endCount_, idle}; }

BatchRequests::Answer BatchRequests::answerFor(const Ticket& ticket) const {
    const uint64_t firstKept = endCount_ - ends_.size();
    const auto endAt = [&](uint64_t index) -> const End& {
        // Long gone (a waiter asleep for many batches): the oldest kept stands for it.
        return ends_[static_cast<size_t>(std::max(index, firstKept) - firstKept)];
    };
    // Idle as the wait began: the batch finished last, unless it began before the request.
    if (ticket.idle && ticket.endsBefore > 0 && ticket.endsBefore <= endCount_) {
        const End& last = endAt(ticket.endsBefore - 1);
        if (last.began >= ticket.request) return last.how;
    }
    // Else the first to end after the wait began of those that began after the request.
    for (uint64_t index = std::max(ticket.endsBefore, firstKept); index < endCount_; ++index) {
        const End& end = endAt(index);
        if (end.began >= ticket.request) return end.how;
    }
    return Answer::None;
}

}  // namespace data_channel
