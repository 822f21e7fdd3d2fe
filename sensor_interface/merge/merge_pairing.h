#pragma once
// Which batch of one head goes with which of the other, and whether that is
// certain: the rule the merge thread pairs the heads' batches by
// (dual_head_merge.cpp applies it).
//
// The principle: the heads' clocks pair where they speak; the counts, the
// start calls and the starts' moments where the clocks cannot. A decision
// is certain where two witnesses make it (or the exports know it). Where the
// clocks and the counts name different pairs, the starts' moments say which
// broke, and what broke is forgotten and learnt anew from the next certain
// pairs. A decision one witness made alone is merged all the same, flagged
// not whole with the run log saying why, and moves no other witness.
//
// What it assumes of the device and the network:
//   - The two heads of a pair measure the same triggers (one call of the
//     measurement exports on each id, one trigger input, or the heads'
//     batches back to back after one start each); one head's batches never
//     overlap.
//   - Each head counts the batches it ran since it was powered, one up per
//     batch, also those whose data never reached the host; a restarted head
//     counts from 1 again.
//   - Bytes reach the host no earlier than sent; the network or a busy host
//     can hold them for any time and deliver them at once, or late by any
//     time for a while (nothing lost or reordered on one connection).
//   - When the merge begins, and after a head restarted, the heads' links
//     are on time: nothing could tell a link late by a whole batch from then
//     on from a trigger one head missed.
//   - One fault at a time: the next comes after what the last one cost. A
//     host that reads slower than the line is such a fault for as long as it
//     lasts: every start then reaches it right after the batch before, when
//     the reader is free, and the moments say nothing true. A pulse one head
//     missed meanwhile looks to the clocks and the counts as that head's
//     clock set on by a trigger's interval would; nothing is left to tell.
//
// What it assumes of the heads' time stamps, where they speak:
//   - A head stamps each frame with its own clock when it measures it, below
//     2^63 ticks: the stamps rise from frame to frame and from batch to
//     batch, and go on while the head waits between batches.
//   - A batch whose stamps do not rise (a 32-bit counter that wrapped within
//     it, a garbled stamp) says nothing by its stamps. Stamps that fall below
//     the head's previous batch, or a count that fell, mean the head's clock
//     began anew (a restart, a clock set back): what the clocks learnt is
//     forgotten. A clock set forward shows where the counts and the moments
//     overrule the clocks' pair: forgotten too. Within a run of batches back
//     to back after a start call, a clock set anew leaves the run going on.
//   - Stamps that go on right where the head's previous batch ended while
//     the host saw the head wait (a frame's time, and more than
//     HeadStamps::kStillFloor) count frames, not time: that head's stamps say
//     nothing until a gap on its clock shows a clock. A head running on after
//     the call that began its run waits for nothing: its link held the start.
//     Stamps that count frames of a head waiting for a trigger less than
//     that look like a run: a pulse one head missed there only the moments
//     tell (below), where the later start was not held behind its head's
//     batch before and lies a batch or more from its partner, both batches
//     coming as measured (ArrivalMoments::cameAsMeasured).
//   - The two heads' clocks differ by an offset that drifts by at most
//     ClockRelation::kDriftAllowance of the time passed.
//
// Four witnesses; a fault spoils at most one of those that decide:
//   - The stamps (HeadStamps, ClockRelation). The style a batch began in:
//     within HeadStamps::kContinuedFrames of a frame (and a tick, a stamp's
//     resolution) of where its head's previous batch would have stamped its
//     next frame (continued), after a
//     start call on its head (called), or on its own (triggered). A continued
//     pair right after a certain pair goes as it went; where the moments set
//     it apart (its later start not held behind its head's batch before, a
//     batch or more from its partner, both coming as measured), not
//     certain, the run going on for the clocks. A called or triggered
//     pair lies as the certain pairs of its style did (from
//     ClockRelation::kLearntPairs of them on, the newest kKeptPairs kept;
//     what was learnt of one style says nothing of another): within
//     kScatterRatio times their scatter plus the drift since the newest,
//     where that width is a kAloneRatio-th at most of the way to the
//     nearest other start of either head (as below; wider, it cannot tell
//     a batch one head ran right before its partner from that partner).
//     A batch that looks continued beside a triggered one, no call making
//     either, lies as triggered pairs do (frames long against the gaps).
//     A triggered batch has no partner where its would-be partner lies
//     kAloneRatio tolerances and half a batch away (a called one's is the
//     calls' and the counts' to tell). A pair another witness names is
//     confirmed where it lies as the newest certain pair of its style did,
//     less the drift since, within a kAloneRatio-th of the way to the
//     nearest other start of either head on its own clock (its batch before
//     and the one it began next: a pair one off lies a neighbour away; while
//     a next start is still to come, of the shorter batch; kDecideWithin
//     after both closed, no nearer than what reached the host since). Where
//     its style has no certain pair yet, the newest of the other style does,
//     the skews of the calls that made each pair taken off (the host's
//     seconds in ticks as two pairs' calls lay, or, a run having one pair of
//     calls, as certain pairs' sound starts came). A pair the clocks would
//     confirm once each head's next batch tells where it began waits for
//     that, where nothing else makes the decision certain.
//     Before a trigger's own pairs taught it, the offset the called pairs
//     showed (their calls' skew taken off, a trigger starting both heads
//     within kTriggerSkew) names a triggered pair where each head's batch
//     before lies kGapRatio tolerances further off, or a batch alone as
//     above: the moments must agree. No hold, late link, flush or busy host
//     moves a stamp.
//   - The counts (BatchCounts): from the last certain pair, the heads'
//     numbers name every later pair; a batch certainly without a partner
//     that the other head did not count meanwhile was run by its head alone
//     (not one whose partner by the numbers was taken off already: it lost
//     that partner).
//     A head whose number fell restarted: the counts say nothing until the
//     next certain pair.
//   - The calls (StartCalls): every start export tells when it is about to
//     write a start and how the write was answered; a batch whose call went
//     to its head alone (the other id refused, or no call on it within
//     StartCalls::kPairWindow) has no partner. Two calls go together where
//     each is the other's nearest; one lying kNearTie times as far as
//     another is a tie. A write answered after a kSlowShare-th of the time
//     between a head's starts (kSlowUnpaced before any is known) may have
//     begun its head anywhere in that time; a run counts as begun so only
//     from kSlowFloor on. A batch whose stamps go on right where its head's
//     batch of a run before ended, that batch not all come when the call was
//     made, is the run's (a late link brought it after the call), not the
//     call's.
//   - The moments (ArrivalMoments): when each start reached the host. Two
//     starts go together when, the skew taken off, each is the other's
//     nearest by kClearRatio against every neighbour on both heads (and by
//     kClearGap at least), never further apart than kFarthestApart. The
//     skew is what the calls that made the two batches show, or for batches
//     no call made, that of the calls that began their run (back to back:
//     the stamps, else each start coming MergePairing::kRightAfter its
//     head's previous batch ended, tell) or none (triggered), refined by the
//     newest kSkewKept certain pairs within kSkewRefine of it; where those
//     give different answers the moments say nothing. A start says nothing
//     when its batch came in a flush: its frames over less than kHeldRatio
//     of its head's time per frame (the median of its kPaceWindow recent
//     batches), or faster than kFastestFrame a frame, which no head
//     measures. Its neighbour saying nothing makes it say nothing too,
//     unless that neighbour was taken off and came (no earlier than it
//     would have unheld) kClearRatio times further before than the two lie.
//
// Decision for the oldest batch of each head, in this order:
//   0. A batch that ended before the other head's link was renewed, that
//     head handing over nothing from before: no partner, certain.
//   1. The clocks speak. The counts agreeing: certain (a continued pair
//     unless the moments set it apart, as above). Otherwise the two
//     starts' moments, where both are sound (waiting while that is unknown),
//     say which broke: within a quarter of a head's time between starts of
//     each other, neither head's next start nearer, they pair; half of it or
//     more apart, the earlier is alone. The moments with the clocks:
//     certain (the counts learn anew from it). The counts saying nothing:
//     the clocks', not certain. The moments with the counts: the counts',
//     certain, and the clocks are forgotten. Else the clocks' pair, or the
//     counts' verdict, not certain.
//   2. The counts name a pair the clocks confirm: certain.
//   3. The calls say a start went to one head alone: no partner, certain.
//   4. Then, every way what is unknown can still turn out (whether a start
//     is sound, which later start is its neighbour):
//      a. a batch came before the call that went with the other's batch was
//         made, the moments agreeing: alone, certain (not where that call
//         came before the other head's batch before had all reached the
//         host and the other batch goes on right where that one ended, or
//         its stamps say nothing: a late link may have brought a batch of
//         that head's run after the call);
//      b. the moments pair them and the clocks confirm it, or the called
//         offset (1.) says as the moments do: certain;
//      c. the counts say a batch's partner was taken off already
//         (orphaned): alone, not certain;
//      d. the counts and the moments agree: certain; the moments name
//         another: as the moments, not certain; the moments say nothing: as
//         the counts, not certain;
//      e. the counts do not speak (none yet, a restart): a pair the moments
//         make is certain, unless a batch went without a partner since the
//         counts last spoke (a busy host can make a start look alone) and
//         fewer than kSettleRun such pairs in a row lie within kSettleSpread
//         of one skew (or, stamped apart from their heads' batches before,
//         within a kAloneRatio-th of a batch), or a slow start write began
//         the run; a batch the moments leave alone: not certain; else the
//         nearer start, not certain.
//     Where the ways turn out differently, it waits.
//   5. Nothing certain and nothing but the counts or the nearer start
//     saying: two batches they pair (the counts not against) that each
//     began a run (its head's next batch going on right where it ended) as
//     the first batch its head handed over since a start call, the two calls
//     going together and neither write slow, nor one a late link may have
//     brought (4a): certain. Batches run back to back right after a pair
//     not certain go as it went, and a run's first batches started by one
//     pair of slow calls go together; not certain.
//   While a start, an end, a number, a frame's stamp or a call still to come
//   could change the decision, it waits; the bound on when they can come
//   ends the wait, and once both batches closed kDecideWithin ago nothing
//   still to come counts.
// What teaches what: only certain pairs teach the clocks' relation (of their
// style), the counts' reference and the moments' skew (the last only from
// pairs the moments took part in, no calls having made both); only certain
// unpaired batches move the counts.
#include <array>
#include <deque>
#include <optional>

#include "sensor_interface/merge/pairing_batch.h"
#include "sensor_interface/merge/pairing_calls.h"
#include "sensor_interface/merge/pairing_counts.h"
#include "sensor_interface/merge/pairing_moments.h"
#include "sensor_interface/merge/pairing_stamps.h"

class MergePairing {
public:
    using Clock = pairing::Clock;
    using Batch = pairing::Batch;
    using Head = pairing::Head;

    enum class Kind {
        Wait,            // too little known yet
        Pair,            // the two oldest batches go together
        FirstUnpaired,   // the first head's oldest batch has no partner
        SecondUnpaired,  // the second head's oldest batch has no partner
    };
    // Which witnesses decided (the run log's words for what is not certain).
    enum class Reason {
        None,
        LinkRenewed,           // the other head's link was renewed after it ended
        Stamps,                // the heads' clocks (the counts agreeing where they speak)
        StampsAlone,           // the clocks, nothing else saying so
        StampsAndCounts,       // the counts, the clocks showing it lies as a certain pair did
        StampsAndMoments,      // the moments, the clocks showing it lies as a certain pair did (or
                               // a batch alone, as the clocks' offset a trigger keeps tells)
        CountsAndMomentsAgainstStamps,  // the counts and the moments, the clocks naming another
        CountsAgainstStamps,   // the counts, the clocks naming another, the moments saying nothing
        StampsAgainstCounts,   // the clocks, the counts naming another, the moments saying nothing
        StampsAgainstMoments,  // a run going on as the clocks and the counts say, the moments setting it apart
        Calls,                 // a start call that went to one head alone
        Agreed,                // the counts and the moments
        MomentsAgainstCounts,  // the moments, the counts naming another
        Counts,                // the counts, the moments saying nothing
        Moments,               // the moments, the counts saying nothing
        NearerStart,           // the nearer start, nothing else saying
        RunCalls,              // the first batches of runs that two start calls made together began
        SlowStartWrite,        // their places in a run a slow start write began
        RunOrder,              // their places in a run, after a pair not certain
    };
    struct Decision {
        Kind kind = Kind::Wait;
        bool certain = false;
        Reason reason = Reason::None;
        bool operator==(const Decision& o) const {
            return kind == o.kind && certain == o.certain && reason == o.reason;
        }
    };

    // Where no call tells the skew, uncalled batches' moments are refined
    // by certain pairs lying this near what the calls or none would give.
    static constexpr Clock::duration kSkewRefine = std::chrono::milliseconds(10);
    static constexpr size_t kSkewKept = 7;
    // Where the stamps cannot tell how batches began: starts that each came
    // this soon after their head's previous batch ended were run back to back.
    static constexpr Clock::duration kRightAfter = std::chrono::milliseconds(2);
    // After a batch went without a partner while the counts said nothing,
    // the moments make a pair certain only once this many pairs in a row
    // lie this near one skew.
    static constexpr size_t kSettleRun = 3;
    static constexpr Clock::duration kSettleSpread = std::chrono::milliseconds(2);
    // Once both oldest batches closed this long ago, nothing still to come counts.
    static constexpr Clock::duration kDecideWithin = std::chrono::seconds(1);

    // How the two oldest batches stand (first: the lower id's head). Settles
    // the start calls as far as the heads' bounds tell.
    Decision decide(const Head& first, const Head& second);

    // The merge applies a decision when it takes the batches off, closed.
    void paired(const Batch& first, const Batch& second, const Decision& decision);
    void unpaired(int head, const Batch& batch, const Decision& decision);
    // A start export is about to write a start to head 0 or 1 (at `at`),
    // and then was answered: started, the head took it; took: how long the
    // write took to be answered.
    void startCalling(int head, Clock::time_point at);
    void startCalled(int head, Clock::time_point at, bool started = true, Clock::duration took = {});

    bool countsKnown() const { return counts_.known(); }

private:
    struct Candidates;
    // What the moments say of the two oldest under every skew they may lie
    // at, with the given soundness and neighbours; Unclear where the skews differ.
    pairing::ArrivalMoments::Time momentsUnderSkews(const Batch& first, const pairing::ArrivalMoments::Neighbour& firstNext,
                                                    const Batch& second,
                                                    const pairing::ArrivalMoments::Neighbour& secondNext,
                                                    const std::vector<Clock::duration>& skews) const;
    // The skews the two oldest batches' starts may lie at (empty: wait for
    // the calls to settle).
    std::optional<std::vector<Clock::duration>> skewsOf(const Batch& first, const Batch& second,
                                                        const pairing::HeadStamps::Reading& firstStamps,
                                                        const pairing::HeadStamps::Reading& secondStamps,
                                                        Clock::time_point now) const;
    // Whether the moments alone may make a pair certain now.
    bool momentsSettled(const Batch& first, const Batch& second, Clock::duration skew,
                        const pairing::HeadStamps::Reading& firstStamps,
                        const pairing::HeadStamps::Reading& secondStamps) const;
    bool inSlowRun(const Head& first, const Head& second) const;
    // What the two starts' moments say between a pair and a batch alone,
    // where both are sound: Wait where they lie too near either.
    static Kind momentsBetween(const Head& first, const Head& second, Clock::duration skew,
                               std::optional<Clock::duration> pace);
    std::optional<Clock::duration> runPace(const Head& first, const Head& second) const;
    // How far a head's nearest other start lies from its oldest's on its own
    // clock: its batch before, and the one it began next (ticks: none where
    // either is not known; nextToCome: the next, or its first whole frame,
    // is not handed over yet; settled: long after both batches closed).
    struct Apart {
        std::optional<double> ticks;
        bool nextToCome = false;
    };
    Apart apartOf(const Head& head, const pairing::HeadStamps::Reading& stamps, bool settled) const;
    static bool stampsSettle(const pairing::HeadStamps::Reading& first, const pairing::HeadStamps::Reading& second);
    bool cameRightAfter(int head, const Batch& batch) const;
    // Whether the call that seems to have made a batch came before its head's
    // batch before had all reached the host, the batch going on right where
    // that one ended (or its stamps saying nothing): it may be a batch of the
    // head's run that a late link brought after the call.
    bool mayHaveRunOn(int head, const Batch& batch) const;
    // Whether the two oldest batches each began a run (the head's next batch
    // goes on right where it ended) after two start calls that went together,
    // neither write slow: each the first its head handed over since its call.
    bool beganRunsTogether(const Head& first, const Head& second, const pairing::HeadStamps::Reading& firstStamps,
                           const pairing::HeadStamps::Reading& secondStamps, Clock::time_point now) const;
    // How long a batch took to reach the host (so far, up to bound, while open).
    static Clock::duration spanOf(const Batch& batch, Clock::time_point bound);
    pairing::HeadStamps::Reading stampsOf(int head, const Batch& batch, Clock::time_point now) const;
    // The call that made a head's oldest batch, and what calls must come after.
    pairing::StartCalls::Made madeBy(int head, const Batch& batch) const;
    std::optional<Clock::time_point> callsAfter(int head) const;
    void taken(int head, const Batch& batch, const pairing::HeadStamps::Reading& stamps, bool sound);
    void overruled(const Decision& decision);

    pairing::StartCalls calls_;
    pairing::BatchCounts counts_;
    pairing::ArrivalMoments moments_;
    pairing::HeadStamps stamps_;
    pairing::ClockRelation clocks_;
    std::array<std::optional<Clock::time_point>, 2> lastStart_;  // each head's last batch taken off, its start
    std::array<std::optional<Clock::time_point>, 2> lastEnd_;    // and when its last message came
    std::array<std::optional<Clock::time_point>, 2> lastCall_;   // and the call that made it
    std::array<std::optional<uint32_t>, 2> lastNumber_;          // and its number
    std::array<bool, 2> lastRanOn_{};                            // and whether it went on from the one before
    // The arrival skews of certain pairs no calls made, that the moments took part in.
    std::deque<Clock::duration> uncalledSkews_;
    // Since the counts last spoke, a batch went without a partner; and the
    // skews of the moments' pairs since, in a row.
    bool leftAlone_ = false;
    struct Settling {
        Clock::duration residue;  // the arrival skew less the skew taken off
        bool stamped;             // the stamps placed both, each apart from its head's batch before
        int64_t difference;       // the second's start stamp less the first's
        double span;              // the shorter batch, in ticks
    };
    std::deque<Settling> settling_;
};
