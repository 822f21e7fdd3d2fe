#include "sensor_interface/registry/merge_pairing.h"

PairDecision MergePairing::decide(const HeadStarts& first, const HeadStarts& second, bool* clear) const {
    if (clear) *clear = false;
    if (first.oldest <= second.oldest) return fromEarlier(first, second, true, clear);
    return fromEarlier(second, first, false, clear);
}

void MergePairing::learn(uint32_t firstNumber, uint32_t secondNumber) {
    offset_ = static_cast<int64_t>(secondNumber) - static_cast<int64_t>(firstNumber);
}

std::optional<bool> MergePairing::byCount(const HeadStarts& first, const HeadStarts& second) const {
    if (!offset_ || !first.number || !second.number) return std::nullopt;
    return static_cast<int64_t>(*second.number) - static_cast<int64_t>(*first.number) == *offset_;
}

PairDecision MergePairing::fromEarlier(const HeadStarts& earlier, const HeadStarts& later, bool earlierIsFirst,
                                       bool* clear) const {
    const PairDecision unpaired = earlierIsFirst ? PairDecision::FirstUnpaired : PairDecision::SecondUnpaired;
    const Clock::duration apart = later.oldest - earlier.oldest;
    if (apart > kFarthestApart) return unpaired;
    // How near the earlier head's next start lies to the later start, or at
    // most could lie (it is no earlier than the bound).
    const Clock::time_point next = earlier.next;
    const Clock::duration nearest =
        next > later.oldest ? next - later.oldest : earlier.nextKnown ? later.oldest - next : Clock::duration::zero();
    if (nearest >= apart * kClearRatio && nearest >= kClearGap) {
        if (clear) *clear = true;
        return PairDecision::Pair;
    }
    // The next start is, or may yet be, clearly nearer.
    if (apart >= nearest * kClearRatio && apart >= kClearGap) return earlier.nextKnown ? unpaired : PairDecision::Wait;

    // Neither start clearly nearer: the counts tell, when they can.
    const HeadStarts& first = earlierIsFirst ? earlier : later;
    const HeadStarts& second = earlierIsFirst ? later : earlier;
    if (const std::optional<bool> together = byCount(first, second)) {
        if (*together) return PairDecision::Pair;
        return earlier.nextKnown ? unpaired : PairDecision::Wait;
    }
    if (offset_ && (first.numberMayCome || second.numberMayCome)) return PairDecision::Wait;
    // A next start yet to come may still be nearer; a known one decides by the nearer start.
    if (!earlier.nextKnown) return PairDecision::Wait;
    return nearest >= apart ? PairDecision::Pair : unpaired;
}
