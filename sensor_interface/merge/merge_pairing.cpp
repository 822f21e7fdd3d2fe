#include "sensor_interface/merge/merge_pairing.h"

#include <algorithm>
#include <vector>

namespace {

using pairing::ArrivalMoments;
using pairing::BatchCounts;
using pairing::Clock;
using pairing::keepLast;
using pairing::medianOf;
using pairing::HeadStamps;
using pairing::Says;
using pairing::StartCalls;
using Kind = MergePairing::Kind;
using Reason = MergePairing::Reason;
using Time = ArrivalMoments::Time;
using Neighbour = ArrivalMoments::Neighbour;

Kind kindOf(Time t) {
    switch (t) {
        case Time::PairClear: return Kind::Pair;
        case Time::FirstAlone: return Kind::FirstUnpaired;
        case Time::SecondAlone: return Kind::SecondUnpaired;
        case Time::Unclear: break;
    }
    return Kind::Wait;
}

Kind kindOf(Says s) {
    switch (s) {
        case Says::Pair: return Kind::Pair;
        case Says::FirstAlone: return Kind::FirstUnpaired;
        case Says::SecondAlone: return Kind::SecondUnpaired;
        default: break;
    }
    return Kind::Wait;
}

Kind kindOf(BatchCounts::Count c) {
    switch (c) {
        case BatchCounts::Count::Pair: return Kind::Pair;
        case BatchCounts::Count::FirstAlone: return Kind::FirstUnpaired;
        case BatchCounts::Count::SecondAlone: return Kind::SecondUnpaired;
        default: break;
    }
    return Kind::Wait;
}

}  // namespace

std::optional<Clock::time_point> MergePairing::callsAfter(int head) const {
    return lastCall_[head] ? lastCall_[head] : lastStart_[head];
}

StartCalls::Made MergePairing::madeBy(int head, const Batch& batch) const {
    uint32_t lost = 0;
    if (batch.number && lastNumber_[head] && *batch.number > *lastNumber_[head] + 1)
        lost = *batch.number - *lastNumber_[head] - 1;
    const StartCalls::Made made = calls_.madeBy(head, batch, callsAfter(head), lost);
    // Stamps going on right where the head's batch before ended, that batch
    // of a run and not all come when the call was made: a late link brought
    // a batch of the head's run after the call, not the call's.
    if (made.found && lastRanOn_[head] && lastEnd_[head] && made.at < *lastEnd_[head]) {
        const HeadStamps::Reading uncalled = stamps_.read(head, batch, std::nullopt, std::nullopt);
        if (uncalled.usable && uncalled.style == HeadStamps::Style::Continued) return {};
    }
    return made;
}

HeadStamps::Reading MergePairing::stampsOf(int head, const Batch& batch, Clock::time_point now) const {
    // A head whose count fell restarted: its clock began anew as well,
    // whether or not its stamps fell.
    if (batch.number && lastNumber_[head] && *batch.number <= *lastNumber_[head]) {
        HeadStamps::Reading restarted;
        restarted.fell = true;
        return restarted;
    }
    const StartCalls::Made made = madeBy(head, batch);
    if (!made.found) return stamps_.read(head, batch, std::nullopt, std::nullopt);
    return stamps_.read(head, batch, made.at, calls_.partnerAt(head, made, now));
}

std::optional<std::vector<Clock::duration>> MergePairing::skewsOf(const Batch& first, const Batch& second,
                                                                  const HeadStamps::Reading& firstStamps,
                                                                  const HeadStamps::Reading& secondStamps,
                                                                  Clock::time_point now) const {
    const StartCalls::Made firstCall = madeBy(0, first);
    const StartCalls::Made secondCall = madeBy(1, second);
    if (firstCall.found || secondCall.found) {
        // Made by calls: they lie as the calls were made.
        const std::vector<Clock::duration> skews = calls_.skewsOf(firstCall, secondCall, now);
        if (!skews.empty()) return skews;
    }
    // Run back to back after the calls that began the run, or started by a
    // trigger input; the stamps tell which where they can, else each start
    // coming right after its head's previous batch tells a run.
    bool asRun = true, asTriggered = true;
    if (firstStamps.usable && secondStamps.usable && firstStamps.style == secondStamps.style) {
        asRun = firstStamps.style == HeadStamps::Style::Continued;
        asTriggered = !asRun;
    } else if (cameRightAfter(0, first) && cameRightAfter(1, second)) {
        asTriggered = false;
    }
    std::vector<Clock::duration> priors;
    if (asRun) {
        const StartCalls::PairSkew run = calls_.newestPair(now);
        if (!run.skew && run.pending) return std::nullopt;
        if (run.skew) priors.push_back(*run.skew);
    }
    if (asTriggered || priors.empty()) priors.push_back(Clock::duration::zero());
    // Each refined by the skews of certain pairs lying near it.
    std::vector<Clock::duration> skews;
    for (const Clock::duration prior : priors) {
        std::vector<Clock::duration> near;
        for (const Clock::duration skew : uncalledSkews_)
            if (pairing::magnitude(skew - prior) <= kSkewRefine) near.push_back(skew);
        const Clock::duration skew = near.empty() ? prior : medianOf(near);
        if (std::find(skews.begin(), skews.end(), skew) == skews.end()) skews.push_back(skew);
    }
    return skews;
}

Time MergePairing::momentsUnderSkews(const Batch& first, const Neighbour& firstNext, const Batch& second,
                                     const Neighbour& secondNext, const std::vector<Clock::duration>& skews) const {
    std::optional<Time> agreed;
    for (const Clock::duration skew : skews) {
        const Time t = moments_.judge(first, firstNext, second, secondNext, skew);
        if (agreed && *agreed != t) return Time::Unclear;
        agreed = t;
    }
    return agreed.value_or(Time::Unclear);
}

bool MergePairing::momentsSettled(const Batch& first, const Batch& second, Clock::duration skew,
                                  const HeadStamps::Reading& firstStamps,
                                  const HeadStamps::Reading& secondStamps) const {
    if (!leftAlone_) return true;
    // A busy host can make a start look alone, and the pairs after it look
    // clear for a while: certain again once they lie steadily, as the moments
    // (off the skew by no more than kSettleSpread) or the stamps of batches
    // that began apart from the one before (within a quarter batch) show.
    if (settling_.size() + 1 < kSettleRun) return false;
    const Settling now{second.start - first.start - skew, stampsSettle(firstStamps, secondStamps),
                       secondStamps.start - firstStamps.start,
                       std::min(firstStamps.spanTicks, secondStamps.spanTicks)};
    Clock::duration lo = now.residue, hi = now.residue;
    int64_t stampsLo = now.difference, stampsHi = now.difference;
    double span = now.span;
    bool stamped = now.stamped;
    for (size_t i = settling_.size() + 1 - kSettleRun; i < settling_.size(); ++i) {
        const Settling& s = settling_[i];
        lo = std::min(lo, s.residue);
        hi = std::max(hi, s.residue);
        stampsLo = std::min(stampsLo, s.difference);
        stampsHi = std::max(stampsHi, s.difference);
        span = std::min(span, s.span);
        stamped = stamped && s.stamped;
    }
    return hi - lo <= kSettleSpread ||
           (stamped && static_cast<double>(stampsHi - stampsLo) <= span / pairing::ClockRelation::kAloneRatio);
}

bool MergePairing::stampsSettle(const HeadStamps::Reading& first, const HeadStamps::Reading& second) {
    // Stamps that go on from batch to batch (a count of frames stands still
    // so) lie steadily a whole batch out of step as well.
    return first.usable && second.usable && first.style != HeadStamps::Style::Continued &&
           second.style != HeadStamps::Style::Continued;
}

std::optional<Clock::duration> MergePairing::runPace(const Head& first, const Head& second) const {
    // The time between one head's starts: the longest that what is known of
    // either head tells (starts that came in a flush lie closer).
    std::optional<Clock::duration> pace;
    auto take = [&pace](Clock::duration gap) {
        if (gap > Clock::duration::zero() && (!pace || gap > *pace)) pace = gap;
    };
    for (int h = 0; h < 2; ++h) {
        const Head& head = h == 0 ? first : second;
        if (!head.later.empty()) take(head.later.front().start - head.oldest->start);
        if (lastStart_[h]) take(head.oldest->start - *lastStart_[h]);
        take(head.oldest->lastArrival - head.oldest->start);
    }
    return pace;
}

bool MergePairing::inSlowRun(const Head& first, const Head& second) const {
    const std::optional<Clock::duration> pace = runPace(first, second);
    return calls_.inSlowRun(0, *first.oldest, lastStart_[0], pace) ||
           calls_.inSlowRun(1, *second.oldest, lastStart_[1], pace);
}

Clock::duration MergePairing::spanOf(const Batch& batch, Clock::time_point bound) {
    return (batch.closed ? batch.lastArrival : bound) - batch.start;
}

bool MergePairing::cameRightAfter(int head, const Batch& batch) const {
    return batch.timed && lastEnd_[head] && batch.start - *lastEnd_[head] <= kRightAfter;
}

bool MergePairing::mayHaveRunOn(int head, const Batch& batch) const {
    const StartCalls::Made made = madeBy(head, batch);
    if (!made.found || !lastEnd_[head] || made.at >= *lastEnd_[head]) return false;
    const HeadStamps::Reading uncalled = stamps_.read(head, batch, std::nullopt, std::nullopt);
    return !uncalled.usable || uncalled.style == HeadStamps::Style::Continued;
}

bool MergePairing::beganRunsTogether(const Head& first, const Head& second, const HeadStamps::Reading& firstStamps,
                                     const HeadStamps::Reading& secondStamps, Clock::time_point now) const {
    const StartCalls::Made firstCall = madeBy(0, *first.oldest), secondCall = madeBy(1, *second.oldest);
    if (!firstCall.found || !secondCall.found) return false;
    const std::optional<Clock::time_point> partner = calls_.partnerAt(0, firstCall, now);
    if (!partner || *partner != secondCall.at) return false;
    if (calls_.startedTogetherSlowly(firstCall, secondCall, runPace(first, second), now)) return false;
    if (mayHaveRunOn(0, *first.oldest) || mayHaveRunOn(1, *second.oldest)) return false;
    return firstStamps.usable && secondStamps.usable && !first.later.empty() && !second.later.empty() &&
           HeadStamps::runsOnInto(firstStamps, first.later.front()) &&
           HeadStamps::runsOnInto(secondStamps, second.later.front());
}

MergePairing::Apart MergePairing::apartOf(const Head& head, const HeadStamps::Reading& stamps, bool settled) const {
    Apart apart;
    apart.ticks = stamps.fromPrevious;
    // A next batch whose first whole frame has not come yet has not told where it began.
    apart.nextToCome = head.later.empty() || !head.later.front().stamps.known;
    if (!apart.nextToCome) {
        const std::optional<double> next = HeadStamps::toNext(stamps, head.later.front());
        apart.ticks = apart.ticks && next ? std::optional<double>(std::min(*apart.ticks, *next)) : std::nullopt;
        return apart;
    }
    // Long after both closed, the head's next start lies no nearer than
    // what has reached the host since (a line that waits long between parts).
    const std::optional<double> rate = clocks_.ticksPerHostSecond();
    if (settled && apart.ticks && rate && head.oldest->timed) {
        const Clock::time_point next = head.later.empty() ? head.bound : head.later.front().start;
        apart.ticks = std::min(*apart.ticks, *rate * std::chrono::duration<double>(next - head.oldest->start).count());
        apart.nextToCome = false;
    }
    return apart;
}

MergePairing::Kind MergePairing::momentsBetween(const Head& first, const Head& second, Clock::duration skew,
                                                std::optional<Clock::duration> pace) {
    if (!pace) return Kind::Wait;
    // The second start less the first, the skew taken off: a pair's lie
    // within a quarter of the time between a head's starts, neither head's
    // next start lying nearer the other's (a batch one head ran between two
    // triggers lies near the next); a batch whose partner is a trigger away,
    // half of it or more.
    const Batch& a = *first.oldest;
    const Batch& b = *second.oldest;
    const Clock::duration off = b.start - a.start - skew;
    if (pairing::magnitude(off) * 4 <= *pace) {
        auto nearerNext = [&](const Head& head, Clock::time_point ideal) {
            if (head.later.empty()) return head.bound < ideal + pairing::magnitude(off);
            return pairing::magnitude(head.later.front().start - ideal) <= pairing::magnitude(off);
        };
        if (nearerNext(first, b.start - skew) || nearerNext(second, a.start + skew)) return Kind::Wait;
        return Kind::Pair;
    }
    if (pairing::magnitude(off) * 2 < *pace) return Kind::Wait;
    return off > Clock::duration::zero() ? Kind::FirstUnpaired : Kind::SecondUnpaired;
}

struct MergePairing::Candidates {
    std::vector<bool> sound[2];
    std::vector<Neighbour> next[2];
};

MergePairing::Decision MergePairing::decide(const Head& first, const Head& second) {
    // A batch that ended before the other head's data link was renewed, that
    // head having handed over nothing from before: nothing it sent can be its
    // partner any more.
    for (int h = 0; h < 2; ++h) {
        const Head& mine = h == 0 ? first : second;
        const Head& other = h == 0 ? second : first;
        if (mine.oldest && mine.oldest->closed && other.renewedAt && mine.oldest->lastArrival < *other.renewedAt &&
            (!other.oldest || (other.oldest->timed && other.oldest->start > *other.renewedAt)))
            return {h == 0 ? Kind::FirstUnpaired : Kind::SecondUnpaired, true, Reason::LinkRenewed};
    }
    if (!first.oldest || !second.oldest) return {};
    const Batch& a = *first.oldest;
    const Batch& b = *second.oldest;
    const Clock::time_point now = std::max(first.bound, second.bound);
    // An open batch tells its stamps and its number with its first whole frame.
    if ((!a.closed && !a.stamps.known) || (!b.closed && !b.stamps.known)) return {};
    const HeadStamps::Reading aStamps = stampsOf(0, a, now);
    const HeadStamps::Reading bStamps = stampsOf(1, b, now);
    const BatchCounts::Count count = counts_.judge(a, b);
    if (count == BatchCounts::Count::NumberToCome) return {};
    // Both closed this long ago: nothing still to come counts.
    const bool settled = a.closed && b.closed && now - std::max(a.lastArrival, b.lastArrival) >= kDecideWithin;

    // How far the nearest other start of either head lies: the clocks name
    // a pair, or bear out one another witness names, within a kAloneRatio-th
    // of it (a pair one off lies a neighbour away). While a head's next
    // start is still to come it may begin right after this batch: the
    // shorter batch.
    const Apart aApart = apartOf(first, aStamps, settled), bApart = apartOf(second, bStamps, settled);
    const bool apartKnown = aApart.ticks && bApart.ticks;
    const std::optional<double> apart =
        apartKnown ? std::optional<double>(std::min(*aApart.ticks, *bApart.ticks)) : std::nullopt;
    const bool nextToCome = aApart.nextToCome || bApart.nextToCome;
    const std::optional<double> apartNow = nextToCome ? std::nullopt : apart;
    // What the heads' clocks say: a pair where the relation places them, or
    // (as a certain pair of their style lay) confirming what another witness says.
    const Says byStamps = clocks_.judge(aStamps, bStamps, apartNow);
    const Kind byClocks = kindOf(byStamps);
    const Says byCalledOffset = clocks_.judgeByCalledOffset(aStamps, bStamps);
    const bool stampsConfirmMoments = byStamps == Says::Pair || clocks_.confirms(aStamps, bStamps, false, apartNow);
    // The counts; a batch whose partner they name was taken off already
    // (orphaned) has none left by them.
    const Kind byCounts = count == BatchCounts::Count::FirstOrphaned    ? Kind::FirstUnpaired
                          : count == BatchCounts::Count::SecondOrphaned ? Kind::SecondUnpaired
                                                                        : kindOf(count);
    const bool orphaned =
        count == BatchCounts::Count::FirstOrphaned || count == BatchCounts::Count::SecondOrphaned;
    // Two batches that each go on right where their head's batch of the last
    // certain pair ended, a start reaching the host a while after its head's
    // batch before: stamps that count frames, not time, go on so over a pulse
    // one head missed, which the counts do not see either.
    const bool continuedAfterAWait = aStamps.usable && bStamps.usable &&
                                     aStamps.style == HeadStamps::Style::Continued &&
                                     bStamps.style == HeadStamps::Style::Continued &&
                                     !(cameRightAfter(0, a) && cameRightAfter(1, b));
    if (byClocks != Kind::Wait) {
        if (byCounts == byClocks && !continuedAfterAWait) return {byClocks, true, Reason::Stamps};
        // The clocks and the counts name different pairs, or the counts say
        // nothing: the two starts' moments, where both are sound, say which.
        const std::optional<bool> aSound = moments_.sound(0, a, first.bound);
        const std::optional<bool> bSound = moments_.sound(1, b, second.bound);
        if ((!aSound || !bSound) && !settled) return {};
        const std::optional<std::vector<Clock::duration>> skews = skewsOf(a, b, aStamps, bStamps, now);
        if (!skews) return {};
        const Kind byMoments = aSound.value_or(false) && bSound.value_or(false)
                                   ? momentsBetween(first, second, skews->front(), moments_.startInterval())
                                   : Kind::Wait;
        if (byCounts == byClocks) {
            // A continued pair whose later start the moments set apart, that
            // start not held behind its head's batch before (a late link
            // drains so): the run goes on as the clocks say, not certain. A
            // missed pulse sets the later start a trigger away, no nearer
            // than a batch lasts (both batches coming as measured); nearer,
            // or out of a backlog, a busy reader moved it.
            const bool aTriggerApart =
                moments_.cameAsMeasured(0, a, first.bound) && moments_.cameAsMeasured(1, b, second.bound) &&
                pairing::magnitude(b.start - a.start - skews->front()) * 2 >= std::min(spanOf(a, first.bound), spanOf(b, second.bound));
            const bool setApart = aTriggerApart && ((byMoments == Kind::FirstUnpaired && !cameRightAfter(1, b)) ||
                                                    (byMoments == Kind::SecondUnpaired && !cameRightAfter(0, a)));
            if (setApart) return {byClocks, false, Reason::StampsAgainstMoments};
            return {byClocks, true, Reason::Stamps};
        }
        if (byMoments == byClocks) return {byClocks, true, Reason::StampsAndMoments};
        if (byCounts == Kind::Wait) return {byClocks, false, Reason::StampsAlone};
        if (byMoments == byCounts && !orphaned) return {byCounts, true, Reason::CountsAndMomentsAgainstStamps};
        // Nothing else tells which broke: the clocks' pair, else the counts'; not certain.
        return byClocks == Kind::Pair ? Decision{Kind::Pair, false, Reason::StampsAgainstCounts}
                                      : Decision{byCounts, false, Reason::CountsAgainstStamps};
    }
    // The counts' pair borne out by the clocks. Where only a head's next
    // start still to come keeps the clocks from bearing out a pair (the
    // counts' or the moments') and nothing else makes a decision certain,
    // it waits for that start.
    if (byCounts == Kind::Pair && (byStamps == Says::Pair || clocks_.confirms(aStamps, bStamps, true, apartNow)))
        return {Kind::Pair, true, Reason::StampsAndCounts};
    const bool waitForNextStart =
        apartKnown && nextToCome && !settled &&
        ((byCounts == Kind::Pair && clocks_.confirms(aStamps, bStamps, true, apart)) ||
         clocks_.confirms(aStamps, bStamps, false, apart));

    // What the exports know of the starts.
    const StartCalls::Alone aCall = calls_.alone(0, madeBy(0, a), now);
    const StartCalls::Alone bCall = calls_.alone(1, madeBy(1, b), now);
    if (aCall == StartCalls::Alone::NotYet || bCall == StartCalls::Alone::NotYet) return {};
    if (aCall == StartCalls::Alone::Yes && (bCall != StartCalls::Alone::Yes || a.start <= b.start))
        return {Kind::FirstUnpaired, true, Reason::Calls};
    if (bCall == StartCalls::Alone::Yes) return {Kind::SecondUnpaired, true, Reason::Calls};
    // A batch that came before the call that went with the other batch's
    // was made (that call started a later batch of its head): alone where
    // the moments say so too.
    auto cameBeforePartnerCall = [&](int head, const Batch& batch, const Batch& other) {
        if (mayHaveRunOn(1 - head, other)) return false;
        const std::optional<Clock::time_point> call = calls_.partnerAt(1 - head, madeBy(1 - head, other), now);
        return call && batch.timed && batch.start < *call;
    };
    const Kind byCalls = cameBeforePartnerCall(0, a, b)   ? Kind::FirstUnpaired
                         : cameBeforePartnerCall(1, b, a) ? Kind::SecondUnpaired
                                                          : Kind::Wait;

    // The moments, every way what is unknown can still turn out.
    const std::optional<std::vector<Clock::duration>> skews = skewsOf(a, b, aStamps, bStamps, now);
    if (!skews) return {};
    const bool slowRun = inSlowRun(first, second);
    Candidates candidates;
    for (int h = 0; h < 2; ++h) {
        const Head& head = h == 0 ? first : second;
        const std::optional<bool> known = moments_.sound(h, *head.oldest, head.bound);
        candidates.sound[h] = known || settled ? std::vector<bool>{known.value_or(false)} : std::vector<bool>{true, false};
        // The head's later start nearest where it would lie to go with the
        // other head's oldest, as far as it can still turn out: among every
        // later start that may be sound and any still to come (at the bound
        // or later), and among the sound ones alone.
        const Clock::time_point ideal = h == 0 ? b.start - skews->front() : a.start + skews->front();
        Neighbour nearest{true, std::max(head.bound, ideal), false, true};
        if (settled) nearest = Neighbour{};
        Neighbour nearestSound;
        auto nearer = [&](const Neighbour& n, Clock::time_point start) {
            return !n.present || pairing::magnitude(start - ideal) < pairing::magnitude(n.start - ideal);
        };
        for (const Batch& later : head.later) {
            const std::optional<bool> sound = moments_.sound(h, later, head.bound);
            if (sound.value_or(!settled) && nearer(nearest, later.start)) nearest = {true, later.start, false, false};
            if (sound.value_or(false) && nearer(nearestSound, later.start))
                nearestSound = {true, later.start, false, false};
            if (!sound.value_or(true) && !nearestSound.present) nearestSound.held = true;
        }
        candidates.next[h] = settled ? std::vector<Neighbour>{nearestSound} : std::vector<Neighbour>{nearest, nearestSound};
    }

    auto decideCase = [&](bool aSound, const Neighbour& aNext, bool bSound, const Neighbour& bNext) -> Decision {
        const Time moments =
            aSound && bSound ? momentsUnderSkews(a, aNext, b, bNext, *skews) : Time::Unclear;
        const Kind byMoments = kindOf(moments);
        if (byCalls != Kind::Wait && byMoments == byCalls) return {byCalls, true, Reason::Calls};
        if (moments == Time::PairClear && stampsConfirmMoments) return {Kind::Pair, true, Reason::StampsAndMoments};
        if (kindOf(byCalledOffset) != Kind::Wait && byMoments == kindOf(byCalledOffset))
            return {byMoments, true, Reason::StampsAndMoments};
        if (orphaned) return {byCounts, false, Reason::Counts};
        if (byCounts != Kind::Wait) {
            if (moments == Time::Unclear) return {byCounts, false, Reason::Counts};
            if (byMoments == byCounts) return {byCounts, true, Reason::Agreed};
            return {byMoments, false, Reason::MomentsAgainstCounts};
        }
        if (moments == Time::PairClear) {
            if (slowRun) return {Kind::Pair, false, Reason::SlowStartWrite};
            return {Kind::Pair, momentsSettled(a, b, skews->front(), aStamps, bStamps), Reason::Moments};
        }
        if (moments != Time::Unclear) return {byMoments, false, Reason::Moments};
        return {kindOf(moments_.nearer(a, aNext, b, bNext, skews->front())), false, Reason::NearerStart};
    };

    std::optional<Decision> agreed;
    for (bool aSound : candidates.sound[0])
        for (bool bSound : candidates.sound[1])
            for (const Neighbour& aNext : candidates.next[0])
                for (const Neighbour& bNext : candidates.next[1]) {
                    const Decision d = decideCase(aSound, aNext, bSound, bNext);
                    if (!agreed) {
                        agreed = d;
                    } else if (agreed->kind != d.kind || agreed->certain != d.certain) {
                        return {};
                    }
                }
    if (!agreed->certain && waitForNextStart) return {};
    if (!agreed->certain) {
        // Two runs that calls made together began with these two, the counts
        // or else the nearer start saying so as well (batches too short, or
        // come too late, for the moments to be clear).
        if ((agreed->reason == Reason::NearerStart || agreed->reason == Reason::Counts) &&
            agreed->kind == Kind::Pair && (byCounts == Kind::Wait || byCounts == Kind::Pair) &&
            beganRunsTogether(first, second, aStamps, bStamps, now))
            return {Kind::Pair, true, Reason::RunCalls};
        // Where nothing is certain and nothing else said, batches run back
        // to back after a pair go as it went; a run's first batches started
        // by one pair of calls whose write was slow go together (their
        // moments and stamps may lie anywhere in that write).
        if (agreed->reason == Reason::NearerStart && clocks_.continueUncertainPair(aStamps, bStamps))
            return {Kind::Pair, false, slowRun ? Reason::SlowStartWrite : Reason::RunOrder};
        if (calls_.startedTogetherSlowly(madeBy(0, a), madeBy(1, b), runPace(first, second), now))
            return {Kind::Pair, false, Reason::SlowStartWrite};
        // In a run a slow write began, the nearer start is the slow write's doing.
        if (agreed->reason == Reason::NearerStart && slowRun) return {agreed->kind, false, Reason::SlowStartWrite};
    }
    return *agreed;
}

void MergePairing::taken(int head, const Batch& batch, const HeadStamps::Reading& stamps, bool sound) {
    // Stamps that fell (or a count that did): the head's clock began anew,
    // and what the clocks learnt no longer holds.
    if (stamps.fell) clocks_.forget();
    stamps_.taken(head, batch, stamps);
    moments_.taken(head, batch, sound);
    const StartCalls::Made made = madeBy(head, batch);
    if (made.found) lastCall_[head] = made.at;
    if (batch.number) lastNumber_[head] = batch.number;
    if (batch.timed) lastStart_[head] = batch.start;
    lastEnd_[head] = batch.lastArrival;
    lastRanOn_[head] = stamps.usable && stamps.style == HeadStamps::Style::Continued;
}

void MergePairing::overruled(const Decision& decision) {
    // The clocks that the counts and the moments overruled broke: learnt
    // anew. (The counts learn anew from every certain decision.)
    if (decision.reason == Reason::CountsAndMomentsAgainstStamps) clocks_.forget();
}

void MergePairing::paired(const Batch& first, const Batch& second, const Decision& decision) {
    overruled(decision);
    const Clock::time_point now = std::max(first.lastArrival, second.lastArrival);
    const HeadStamps::Reading firstStamps = stampsOf(0, first, now);
    const HeadStamps::Reading secondStamps = stampsOf(1, second, now);
    const bool firstSound = moments_.sound(0, first, first.lastArrival).value_or(false);
    const bool secondSound = moments_.sound(1, second, second.lastArrival).value_or(false);
    // The moments learn their skew only from pairs they took part in: one
    // the clocks and counts made certain may have come late on one link.
    const bool byMoments = decision.reason == Reason::Agreed || decision.reason == Reason::Moments ||
                           decision.reason == Reason::StampsAndMoments ||
                           decision.reason == Reason::CountsAndMomentsAgainstStamps;
    if (decision.certain && byMoments && firstSound && secondSound && !(madeBy(0, first).found && madeBy(1, second).found))
        keepLast(uncalledSkews_, second.start - first.start, kSkewKept);
    // A run the moments alone doubted goes on for the clocks as it went.
    clocks_.paired(firstStamps, secondStamps, decision.certain || decision.reason == Reason::StampsAgainstMoments,
                   decision.certain && firstSound && first.timed ? std::optional<Clock::time_point>(first.start)
                                                                 : std::nullopt);
    counts_.paired(first, second, decision.certain);
    if (decision.certain) {
        leftAlone_ = false;
        settling_.clear();
    } else if (leftAlone_ && firstSound && secondSound) {
        const std::optional<std::vector<Clock::duration>> skews = skewsOf(first, second, firstStamps, secondStamps, now);
        const Clock::duration skew = skews ? skews->front() : Clock::duration::zero();
        keepLast(settling_,
                 Settling{second.start - first.start - skew, stampsSettle(firstStamps, secondStamps),
                          secondStamps.start - firstStamps.start,
                          std::min(firstStamps.spanTicks, secondStamps.spanTicks)},
                 kSettleRun);
    } else {
        settling_.clear();
    }
    taken(0, first, firstStamps, firstSound);
    taken(1, second, secondStamps, secondSound);
}

void MergePairing::unpaired(int head, const Batch& batch, const Decision& decision) {
    const HeadStamps::Reading stamps = stampsOf(head, batch, batch.lastArrival);
    const bool sound = moments_.sound(head, batch, batch.lastArrival).value_or(false);
    overruled(decision);
    clocks_.unpaired();
    counts_.unpaired(head, batch, decision.certain);
    if (!decision.certain && !counts_.known()) {
        leftAlone_ = true;
        settling_.clear();
    }
    taken(head, batch, stamps, sound);
}

void MergePairing::startCalling(int head, Clock::time_point at) { calls_.calling(head, at); }

void MergePairing::startCalled(int head, Clock::time_point at, bool started, Clock::duration took) {
    calls_.called(head, at, started, took);
}
