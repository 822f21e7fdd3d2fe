#include "sensor_interface/merge/pairing_counts.h"

#include <algorithm>

namespace pairing {

BatchCounts::Count BatchCounts::judge(const Batch& first, const Batch& second) const {
    if (!reference_) return Count::Unknown;
    if ((!first.number && !first.closed) || (!second.number && !second.closed)) return Count::NumberToCome;
    if (!first.number || !second.number) return Count::Unknown;
    const Reference& r = *reference_;
    // Batches each head ran since the reference that never reached the merge.
    const int64_t unseenFirst = int64_t{*first.number} - r.number[0] - 1 - static_cast<int64_t>(r.handedOver[0]);
    const int64_t unseenSecond = int64_t{*second.number} - r.number[1] - 1 - static_cast<int64_t>(r.handedOver[1]);
    if (unseenFirst < 0 || unseenSecond < 0) return Count::Unknown;  // a head counted anew
    // A batch without a partner was run by its head alone, unless the other
    // head ran one meanwhile whose data never came (its partner, lost).
    const int64_t aloneFirst = std::max<int64_t>(0, static_cast<int64_t>(r.alone[0]) - unseenSecond);
    const int64_t aloneSecond = std::max<int64_t>(0, static_cast<int64_t>(r.alone[1]) - unseenFirst);
    const int64_t expected = int64_t{r.number[1]} - r.number[0] + aloneSecond - aloneFirst;
    const int64_t difference = int64_t{*second.number} - *first.number - expected;
    if (difference == 0) return Count::Pair;
    // The second head's count is ahead: the first's partner never came. Or
    // it came and went already (a batch taken off without it): then the
    // counts cannot tell whether this one was run alone.
    const int head = difference > 0 ? 1 : 0;
    const int64_t partner = difference > 0 ? int64_t{*first.number} + expected : int64_t{*second.number} - expected;
    const bool taken = std::find(r.taken[head].begin(), r.taken[head].end(), partner) != r.taken[head].end();
    if (difference > 0) return taken ? Count::FirstOrphaned : Count::FirstAlone;
    return taken ? Count::SecondOrphaned : Count::SecondAlone;
}

void BatchCounts::forgetIfRecounted(int head, const Batch& batch) {
    if (!reference_ || !batch.number) return;
    const Reference& r = *reference_;
    if (int64_t{*batch.number} < int64_t{r.number[head]} + 1 + static_cast<int64_t>(r.handedOver[head]))
        reference_.reset();
}

void BatchCounts::paired(const Batch& first, const Batch& second, bool certain) {
    if (certain && first.number && second.number) {
        reference_ = Reference{};
        reference_->number[0] = *first.number;
        reference_->number[1] = *second.number;
        return;
    }
    forgetIfRecounted(0, first);
    forgetIfRecounted(1, second);
    handOver(0, first);
    handOver(1, second);
}

void BatchCounts::unpaired(int head, const Batch& batch, bool certain) {
    forgetIfRecounted(head, batch);
    // One whose partner by the counts was taken off already lost its partner;
    // its head did not run it alone.
    if (reference_ && certain && !partnerTaken(head, batch)) ++reference_->alone[head];
    handOver(head, batch);
}

bool BatchCounts::partnerTaken(int head, const Batch& batch) const {
    if (!batch.number) return false;
    const Reference& r = *reference_;
    const int64_t offset = int64_t{r.number[1]} - r.number[0] + static_cast<int64_t>(r.alone[1]) -
                           static_cast<int64_t>(r.alone[0]);
    const int64_t partner = head == 0 ? int64_t{*batch.number} + offset : int64_t{*batch.number} - offset;
    const std::vector<uint32_t>& taken = r.taken[1 - head];
    return std::find(taken.begin(), taken.end(), partner) != taken.end();
}

void BatchCounts::handOver(int head, const Batch& batch) {
    if (!reference_) return;
    ++reference_->handedOver[head];
    if (batch.number) reference_->taken[head].push_back(*batch.number);
    // Kept a while; beyond, the counts no longer know what went.
    if (reference_->taken[head].size() > kTakenKept) reference_.reset();
}

}  // namespace pairing
