#include "sensor_interface/data_channel/batch_requests.h"

namespace data_channel {

void BatchRequests::batchEnded(Answer how) {
    ends_.push_back({began_.load(), how});
    if (ends_.size() > kEndsKept) ends_.pop_front();
    ++endCount_;
}

BatchRequests::Ticket BatchRequests::ticket(bool idle) const { return {requested_.load(), endCount_, idle}; }

BatchRequests::Answer BatchRequests::answerFor(const Ticket& ticket) const {
    if (ticket.request > 0) {
        // Batch ends come in the order the batches began: the first one that
        // began after the request is the one asked for.
        for (const End& end : ends_)
            if (end.began >= ticket.request) return end.how;
        return Answer::None;
    }
    // No request: the batch finished last when none was being assembled, else the next to end.
    uint64_t wanted = ticket.idle && ticket.endsBefore > 0 ? ticket.endsBefore - 1 : ticket.endsBefore;
    if (wanted >= endCount_) return Answer::None;
    const uint64_t firstKept = endCount_ - ends_.size();
    if (wanted < firstKept) wanted = firstKept;  // long gone: the oldest kept stands for it
    return ends_[static_cast<size_t>(wanted - firstKept)].how;
}

}  // namespace data_channel
