#pragma once
// The heads' own counts of their batches as a witness of which batches go
// together. Each head counts every batch it ran, also those whose data never
// reached the host, so from a pair known to go together (the reference) the
// difference of the two counts names every later pair; a batch one head ran
// alone moves that difference by one, a batch one head's data lost does not.
#include <cstdint>
#include <optional>
#include <vector>

#include "sensor_interface/merge/pairing_batch.h"

namespace pairing {

class BatchCounts {
public:
    enum class Count { Pair, FirstAlone, SecondAlone, FirstOrphaned, SecondOrphaned, Unknown, NumberToCome };
    // What the counts say of the two oldest batches: Unknown without a
    // reference (none yet, or a head counted anew since), NumberToCome while
    // an open batch has not told its number yet. Orphaned: its partner came
    // and went already without it (a decision no two witnesses made), so it
    // has none left, whether or not it was run alone.
    Count judge(const Batch& first, const Batch& second) const;

    // A pair taken off: a certain one with both numbers becomes the reference.
    void paired(const Batch& first, const Batch& second, bool certain);
    // A batch taken off without a partner. Only one that is certain (two
    // witnesses agree, or the exports know) counts as run by its head alone;
    // what one witness alone decided moves nothing here.
    void unpaired(int head, const Batch& batch, bool certain);
    bool known() const { return reference_.has_value(); }

private:
    struct Reference {
        uint32_t number[2] = {0, 0};     // the heads' numbers of the reference pair
        uint64_t handedOver[2] = {0, 0};  // batches taken off each head since, paired or not
        uint64_t alone[2] = {0, 0};       // of them, certainly without a partner
        std::vector<uint32_t> taken[2];   // their numbers
    };
    static constexpr size_t kTakenKept = 4096;
    // A head's number below what it handed over since: it counted anew.
    void forgetIfRecounted(int head, const Batch& batch);
    void handOver(int head, const Batch& batch);
    // Whether the other head's batch the counts pair this one with was taken off already.
    bool partnerTaken(int head, const Batch& batch) const;

    std::optional<Reference> reference_;
};

}  // namespace pairing
