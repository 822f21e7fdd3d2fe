#include "sensor_interface/registry/merge_pairing.h"

PairDecision MergePairing::decide(const HeadBatch& first, const HeadBatch& second) {
    if (!first.numbered || !second.numbered) {
        // A batch whose number may still come is waited for; one that closed
        // without a whole frame never tells it.
        const bool firstKnown = first.numbered || first.closed();
        const bool secondKnown = second.numbered || second.closed();
        return firstKnown && secondKnown ? PairDecision::Pair : PairDecision::Wait;
    }
    const int64_t apart = static_cast<int64_t>(second.number) - static_cast<int64_t>(first.number);
    const int64_t miss = apart - offset_;
    if (miss == 0) return PairDecision::Pair;
    if (miss > kLargestMiss || miss < -kLargestMiss) {
        offset_ = apart;
        return PairDecision::Pair;
    }
    return miss > 0 ? PairDecision::FirstUnpaired : PairDecision::SecondUnpaired;
}
