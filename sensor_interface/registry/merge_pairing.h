#pragma once
// Which batch of one head goes with which of the other: the rule the merge
// thread pairs the heads' batches by, apart from the thread.
//
// The two heads of a pair are started together (one call of the measurement
// exports on both ids, one trigger input, the sensor's own batch mode), so
// what their batches share is the moment they began, not their numbers: each
// head counts only the batches it ran, since it was powered, so a start that
// reached one head only, a head used alone, a head away for a while or
// restarted leaves the counts apart for good. A batch's start is therefore
// stamped when its bytes reach the head's reader, which no slow consumer or
// handler delays, and the oldest batches of the two heads go together when
// each is the other's nearest start:
//   - The earlier of the two oldest starts has nothing nearer on the other
//     head (the other's batches before its oldest are gone), so the pair
//     stands unless the earlier head's next start lies nearer the later one;
//     then the earlier batch's partner never came (the other head missed
//     it), and it has no partner.
//   - Starts further apart than kFarthestApart never go together.
//   - Clear means one start at least kClearRatio times nearer than the
//     other, and the other at least kClearGap away: then the starts alone
//     decide. Between (the heads' starts of one
//     batch lie about half the time between one head's starts apart, as a
//     loaded machine that holds up a reader can make them), the heads'
//     counts decide: each clear pair teaches what the second head's number
//     minus the first's is for batches that go together (learnt again at
//     every clear pair, so a head that restarted or missed a batch it
//     counted is followed), and the two oldest go together when their
//     numbers agree with it. Without a count learnt, or without the numbers
//     (no whole frame told them, and none can come any more), the nearer
//     start decides.
//   - While the earlier head's next start has not been handed over, only
//     what it cannot be earlier than is known (the arrival of the oldest
//     message its consumer has still to deal with, or the time now when it
//     has none): the decision waits until that bound rules a clearly nearer
//     start out (or the counts agree once it cannot be clearly nearer), or
//     the start comes.
// So a batch one head missed costs that batch, and the next start the heads
// shared realigns the pair, whatever either head counted meanwhile. Starts of
// one head closer together than about twice the time between the two heads'
// starts of one batch cannot be told apart by their moments alone.
#include <chrono>
#include <cstdint>
#include <optional>

enum class PairDecision {
    Wait,            // too little known yet: a nearer start or a batch number may still come
    Pair,            // the two oldest batches go together
    FirstUnpaired,   // the first head's oldest batch has no partner
    SecondUnpaired,  // the second head's oldest batch has no partner
};

class MergePairing {
public:
    using Clock = std::chrono::steady_clock;

    // The oldest batch of one head and its next start, as the merge knows them.
    struct HeadStarts {
        Clock::time_point oldest;  // the start of its oldest batch
        bool nextKnown = false;    // its next batch was handed over
        // nextKnown: that batch's start; else the earliest its next start can be.
        Clock::time_point next;
        std::optional<uint32_t> number;  // the head's count of its oldest batch, once a whole frame told it
        bool numberMayCome = false;      // no number yet, and the batch is still open
    };

    // Further apart than this, two starts were not made together: well above
    // the time between two export calls on a loaded machine, well below the
    // pause after which a head's silent data link is renewed.
    static constexpr Clock::duration kFarthestApart = std::chrono::seconds(2);
    // A start this many times nearer than the other alternative, and the
    // other at least kClearGap away, decides alone: well above what a loaded
    // machine's delays make of two starts. Closer than kClearGap, the
    // moments are noise (batches sent faster than a sensor measures them).
    static constexpr int kClearRatio = 3;
    static constexpr Clock::duration kClearGap = std::chrono::milliseconds(2);

    // How the two oldest batches stand. clear (when given) tells whether a
    // Pair rests on the starts alone; only such pairs teach the counts.
    PairDecision decide(const HeadStarts& first, const HeadStarts& second, bool* clear = nullptr) const;
    // A pair whose starts were clear, with both heads' numbers: what agreeing numbers are from now on.
    void learn(uint32_t firstNumber, uint32_t secondNumber);

private:
    // The earlier head's oldest batch against the later head's oldest start.
    PairDecision fromEarlier(const HeadStarts& earlier, const HeadStarts& later, bool earlierIsFirst,
                             bool* clear) const;
    // Whether the two oldest go together by their numbers; empty when the counts cannot tell (yet).
    std::optional<bool> byCount(const HeadStarts& first, const HeadStarts& second) const;

    std::optional<int64_t> offset_;  // the second head's number minus the first's, for a pair
};
