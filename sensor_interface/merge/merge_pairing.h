#pragma once
// Which batch of one head goes with which of the other, and whether that is
// certain: the rule the merge thread pairs the heads' batches by, apart from
// the thread (merge_thread.cpp applies it).
//
// What it assumes of the device and the network:
//   - The two heads of a pair measure the same triggers (one call of the
//     measurement exports on each id, one trigger input, or the heads'
//     batches back to back after one start each), and one head's batches
//     never overlap: a head begins a batch only once its previous one ended
//     (or breaks that one off).
//   - Each head counts the batches it ran since it was powered, one up per
//     batch, also those whose data never reached the host; a restarted head
//     counts from 1 again.
//   - A message's bytes reach the host no earlier than the head sent them.
//     The network or a busy host can hold them for any time and then deliver
//     them at once (nothing lost or reordered on one connection), or deliver
//     a head's starts late by part of a batch for a while.
//   - Without such a hold, the starts of one trigger reach the host a nearly
//     constant time apart (the skew: the time between the two export calls,
//     or a few milliseconds on one trigger input), give or take well under a
//     quarter of the time between one head's starts. A head begins the batch
//     a start export wrote as the write reaches it, before it answers.
//   - One fault at a time: whatever happens to the heads' counts (a batch on
//     one head only, a restart) happens while the starts' moments are
//     sound, and whatever happens to the moments (a hold, a late reader)
//     happens while the counts are sound. A busy host that takes in at once
//     the short batches of one head leaves the moments sound enough (such a
//     start still began no later than it came); one that does so for both
//     heads' batches around a batch one head ran alone leaves only the
//     counts, and they then pair it with the next trigger's.
//
// Two witnesses say which batches go together, and one fault can spoil only
// one of them:
//   - The moments. A batch's start is stamped when its bytes reach the head's
//     reader. Two starts go together when, taking the learnt skew off, each
//     is the other's nearest by kClearRatio against every neighbour on both
//     heads: the other head's start before and after, and the start before
//     and after on its own head (a head with two starts near one start of the
//     other says nothing clear). A start whose head held its data says
//     nothing: a batch whose messages came faster than the heads' batches
//     arrive at all (its frames' arrivals over less than kHeldRatio of the
//     time per frame that the heads' recent batches took) came in a flush,
//     and its start's moment is void; a start delayed long enough to look
//     clearly nearer another trigger's start cannot arrive otherwise, since
//     the rest of its batch then comes in the same flush. A batch the merge
//     came in during has no moment either. A void start still began no later
//     than it reached the reader (nor than its last message less the least
//     time its frames took): one that lies clearly before where it would go
//     with the other head's start, its own head's next start lying there,
//     has no partner (a busy host took in at once a short batch its head ran
//     alone).
//   - The counts. A pair both witnesses or the moments alone made certain
//     is the reference: the heads' numbers then, and how many batches each
//     head handed over since (paired, or without a partner). A head's number
//     tells how many of its batches never reached the host since; a batch
//     without a partner whose other head did not count such a batch meanwhile
//     was measured by one head only, and moves the difference of the counts
//     by one. So the counts tell the pair without any learning from the next
//     batches: a batch one head missed costs that batch, a batch on one head
//     only costs that batch (once the moments show it), whatever either head
//     counted meanwhile. A head whose number fell, or does not fit the
//     batches it handed over, restarted: the counts say nothing until the
//     next pair the moments make certain.
//   - The skew is learnt: the median of the last kSkewWindow certain pairs
//     with sound moments (from kSkewSettled on; before, the one nearest what
//     the calls told), or of kSkewRun pairs in a row that the counts made
//     against a start taken twice, all the same skew apart (the heads'
//     starts came to lie so for good), or, before any of these, of kLeanRun
//     pairs in a row by a start kLeanRatio times nearer than any other, all
//     within kLeanSpread of each other. Until a pair taught it, the start
//     calls through the exports stand in: the newest call on one id and the
//     call on the other id that are each other's nearest (a program calls
//     the two ids one after the other for a batch, and waits for the batch
//     before the next); without calls, zero.
//
// Decision for the oldest batch of each head:
//   - A batch whose start call through the exports went to its head alone
//     (the call on the other id was refused, or none came within a second)
//     has no partner, unless the moments pair it beyond doubt.
//   - The moments clearly pair them, or clearly give one of them no partner
//     (the other head's oldest goes with this head's next start, or this
//     start with the other head's start before): so be it. A pair so made is
//     certain and becomes the reference.
//   - Else the counts decide when they can: a pair they make is certain
//     (the moments, void or unclear, do not outweigh them), unless a start
//     one of the two takes as its nearest is the nearer start of another
//     start of the same head too, or a void start of the two began at the
//     latest before its partner's place by more than the learnt skews stray.
//     A batch they give no partner goes alone.
//   - Else (no reference, a restart, no number) the nearer start decides,
//     and a pair so made is not certain: its merged batch is delivered not
//     whole, the run log saying why.
//   - A start write answered half a batch late or later (the
//     network sent it again) may have begun its head's batches anywhere in
//     that time; heads then running back to back after it may lie whole
//     batches out of step, which no moment shows. A pair with a batch of
//     such a run after its first is not certain, and teaches nothing.
//   - While a start, an end or a number still to come could change the
//     decision, it waits; a bound on when they can come (the arrival of the
//     oldest message a head's consumer still has to deal with, or now) ends
//     the wait once nothing to come can change it.
// A fault so costs the batches it touched, and the next pair the moments or
// the counts make certain is whole again.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class MergePairing {
public:
    using Clock = std::chrono::steady_clock;

    // One batch of one head, as the merge knows it.
    struct Batch {
        bool timed = false;          // its start was handed over (false: the merge came in during it)
        Clock::time_point start{};   // when its start reached the head's reader
        std::optional<uint32_t> number;  // the head's count of it, once a whole frame told it
        bool closed = false;
        bool ended = false;  // closed by its own end, not broken off
        // closed: when its last message reached the reader (its end, or the
        // start of the batch that broke it off).
        Clock::time_point lastArrival{};
        uint64_t frames = 0;     // frames handed over so far
        uint64_t announced = 0;  // frames its info message announced (0: not known)
    };

    // One head's oldest batch, and what follows it.
    struct Head {
        Batch oldest;
        std::vector<Batch> later;  // its batches after the oldest whose start was handed over, in order
        // The earliest anything not yet handed over (a later start, the
        // oldest's end) can have reached the reader.
        Clock::time_point bound{};
    };

    enum class Kind {
        Wait,            // too little known yet
        Pair,            // the two oldest batches go together
        FirstUnpaired,   // the first head's oldest batch has no partner
        SecondUnpaired,  // the second head's oldest batch has no partner
    };
    // How a decision was reached (the run log's words for a pair that is not certain).
    enum class Reason { None, Calls, Moments, Counts, CountsAgainstNearer, NearerStart, InOrder, SlowStartWrite };
    struct Decision {
        Kind kind = Kind::Wait;
        bool certain = false;  // Pair: both witnesses allow no other pair
        Reason reason = Reason::None;
        // NearerStart pair: every other start at least kLeanRatio times farther.
        bool leaning = false;
        bool operator==(const Decision& o) const {
            return kind == o.kind && certain == o.certain && reason == o.reason;
        }
    };

    // Further apart than this (the skew taken off), two sound starts were not
    // made together: well above the time between two export calls on a
    // loaded machine.
    static constexpr Clock::duration kFarthestApart = std::chrono::seconds(2);
    // A start this many times nearer than every alternative decides, the
    // alternatives at least kClearGap away (closer, moments are noise).
    static constexpr int kClearRatio = 3;
    // Against what the counts say, the moments decide only by this ratio
    // (by kDoubtedRatio right after a pair the counts made against a start
    // taken twice: still more than a late reader makes).
    static constexpr int kOverruleRatio = 6;
    static constexpr int kDoubtedRatio = 4;
    static constexpr Clock::duration kClearGap = std::chrono::milliseconds(2);
    // A pair the counts make is not certain where the nearest start of one
    // of the two is the nearest of another start of the same head too (that
    // head has two starts there, and may have run one of them alone), the
    // pair at least this far apart (below kClearGap too).
    static constexpr Clock::duration kCompetingGap = std::chrono::microseconds(200);
    // A batch whose frames arrived over less than this share of the time per
    // frame of the heads' recent batches came in a flush.
    static constexpr double kHeldRatio = 0.5;
    // No head makes frames faster than this: a batch whose frames reached the
    // reader faster came in at once, also before any pace is known.
    static constexpr Clock::duration kFastestFrame = std::chrono::microseconds(1);
    static constexpr size_t kSkewWindow = 7;
    static constexpr size_t kSkewSettled = 3;  // pairs before their median counts
    static constexpr size_t kSkewRun = 4;
    // Before anything taught the skew, pairs by the nearer start, each other
    // start kLeanRatio times farther, kLeanRun of them in a row the same skew
    // apart, teach it (a late reader cannot make the wrong pair that near).
    static constexpr int kLeanRatio = 2;
    static constexpr size_t kLeanRun = 3;
    // How far apart the skews of such a run may lie (a loaded host's readers).
    static constexpr Clock::duration kLeanSpread = std::chrono::milliseconds(100);
    static constexpr size_t kPaceWindow = 8;
    // A start write answered after this share of the time between a head's
    // starts or later may have begun that head's batches anywhere in it: in
    // a run of batches back to back after it, the moments cannot tell which
    // of the other head's batches lies beside which (they lie beside the
    // wrong ones from about 0.6 of a batch late on).
    static constexpr int kSlowWriteShare = 2;
    // Without a pace to compare with, a write this slow counts as slow.
    static constexpr Clock::duration kSlowWriteUnpaced = std::chrono::milliseconds(20);
    // Two start calls further apart than this were not one start of the pair.
    static constexpr Clock::duration kCallPairWindow = std::chrono::seconds(1);

    // How the two oldest batches stand (first: the lower id's head).
    Decision decide(const Head& first, const Head& second) const;

    // The merge applies a decision when it takes the batches off, closed:
    // a pair (certain or not) or one head's batch without a partner.
    void paired(const Batch& first, const Batch& second, const Decision& decision);
    void unpaired(int head, const Batch& batch);
    // A start call through the exports was made on a head (head 0 or 1) at
    // `at`; started: the start reached the head (false: refused); took: how
    // long its write took to be answered (the head began within it).
    void startCalled(int head, Clock::time_point at, bool started = true, Clock::duration took = {});

    // The skew it takes off the moments now (what it has learnt, for tests and the run log).
    Clock::duration skewAt(Clock::time_point now) const;
    bool countsKnown() const { return reference_.has_value(); }

private:
    enum class Time { PairClear, FirstAlone, SecondAlone, Unclear };
    // What a neighbour start is, for the moments.
    struct Neighbour {
        bool present = false;
        Clock::time_point start{};
        bool held = false;    // not present: there was a start, but its moment says nothing
        bool future = false;  // present: a start still to come, at the earliest it can come
    };
    struct Reference {
        uint32_t first = 0, second = 0;  // the heads' numbers of the reference pair
        uint64_t handedOver[2] = {0, 0};  // batches taken off each head since, paired or not
        uint64_t pairedSince = 0;         // of them, certain pairs without both numbers
    };
    enum class Count { Pair, FirstAlone, SecondAlone, Unknown, NumberToCome };

    // One combination of what is still unknown, decided.
    Decision decideCase(const Batch& first, bool firstSound, const Neighbour& firstNext, const Batch& second,
                        bool secondSound, const Neighbour& secondNext, Clock::duration skew,
                        Clock::time_point now) const;
    Time byMoments(const Batch& first, const Neighbour& firstNext, const Batch& second, const Neighbour& secondNext,
                   Clock::duration skew, int ratio) const;
    // One of the two oldest void, the other sound: the void one began no
    // later than latestBegin, so when that lies clearly before where it would
    // go with the other (by voidEarly) and its own head's next start lies
    // there, it has no partner.
    Time byVoidMoment(const Batch& first, bool firstSound, const Neighbour& firstNext, const Batch& second,
                      bool secondSound, const Neighbour& secondNext, Clock::duration skew, int ratio,
                      Clock::time_point now) const;
    // The latest a batch can have begun, as far as it can still turn out:
    // no later than its start reached the reader, nor than its last message
    // (for one still open: now) less the least time its frames took
    // (kHeldRatio of the heads' time per frame, as for a flush).
    Clock::time_point latestBegin(const Batch& batch, Clock::time_point now) const;
    // How far before where it would go with the other the void one of the
    // two began at the latest (zero: not so, or not one sound and one void).
    Clock::duration voidEarly(const Batch& first, bool firstSound, const Batch& second, bool secondSound,
                              Clock::duration skew, Clock::time_point now) const;
    // How far the learnt skews stray from the skew taken off.
    Clock::duration skewScatter(Clock::duration skew) const;
    Count byCounts(const Batch& first, const Batch& second) const;
    // A start one of the two oldest takes as its nearest is the nearest of another start of its head too.
    bool competed(const Batch& first, const Neighbour& firstNext, const Batch& second, const Neighbour& secondNext,
                  Clock::duration skew) const;
    Decision byNearer(const Batch& first, bool firstSound, const Neighbour& firstNext, const Batch& second,
                      bool secondSound, const Neighbour& secondNext, Clock::duration skew) const;
    // Whether the batch's moment is sound: yes, no, or not known yet (empty);
    // bound: nothing of it still to come arrived before.
    std::optional<bool> sound(const Batch& batch, Clock::time_point bound) const;
    // The time per frame the heads' batches arrive at (zero: not known yet).
    double framePeriod() const;
    // The distance of two starts, the skew taken off.
    static Clock::duration apart(Clock::time_point first, Clock::time_point second, Clock::duration skew);
    void remember(int head, const Batch& batch);

    std::optional<Reference> reference_;
    // Since the last certain pair, a pair the counts made against a start taken twice.
    bool countsDoubted_ = false;
    std::deque<Clock::duration> skews_;  // of the pairs the moments made certain
    std::deque<Clock::duration> moved_;    // of the pairs the counts made against a start taken twice, in a row
    std::deque<Clock::duration> leaning_;  // of the leaning pairs by the nearer start, in a row
    std::array<std::deque<double>, 2> framePeriods_;  // seconds per frame of each head's recent batches
    std::array<Neighbour, 2> previous_;        // each head's last batch taken off, when sound
    std::array<Neighbour, 2> beforePrevious_;  // and the one before it
    std::array<std::optional<Clock::time_point>, 2> lastStart_;  // each head's last batch taken off, its start
    struct Call {
        int head;
        Clock::time_point at;
        bool started;
    };
    enum class CallSays { Nothing, Alone, NotYet };
    // Whether the start call that made the batch (the one call on that head
    // since its previous batch began) went to that head alone: its call on
    // the other id was refused, or none came within kCallPairWindow.
    CallSays aloneByCalls(int head, const Batch& batch, Clock::time_point now) const;
    // The call of the other head nearest calls_[i] within kCallPairWindow.
    std::optional<size_t> nearestOtherCall(size_t i) const;
    std::deque<Call> calls_;  // the newest start calls, oldest first
    // Each head's runs begun by a start write that took long: from its call
    // until the head's next call.
    struct SlowRun {
        Clock::time_point from;
        Clock::duration took;
        std::optional<Clock::time_point> until;
    };
    std::array<std::deque<SlowRun>, 2> slowRuns_;
    static constexpr size_t kSlowRunsKept = 8;
    // Whether the head's oldest batch follows a batch of its own since the
    // call that began it (a run back to back), and whether that call's write
    // took kSlowWriteShare of `pace` or more.
    bool afterItsCallsFirst(int head, const Batch& batch) const;
    bool inSlowRun(int head, const Batch& batch, std::optional<Clock::duration> pace) const;
    // A pair in a run begun by a slow start write is not certain and teaches nothing.
    Decision unlessSlowRun(Decision decided, const Head& first, const Head& second) const;
    static constexpr size_t kCallsKept = 4096;
    static constexpr Clock::duration kCallsKeptFor = std::chrono::seconds(30);
    // The skew of the newest pair of start calls that no later call can
    // change, when there is one; pending: a newer pair may still change.
    struct CallSkew {
        std::optional<Clock::duration> skew;
        bool pending = false;
    };
    CallSkew callSkew(Clock::time_point now) const;
};
