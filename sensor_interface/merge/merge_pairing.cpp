#include "sensor_interface/merge/merge_pairing.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using Clock = MergePairing::Clock;

template <typename T>
T medianOf(const std::deque<T>& values) {
    std::vector<T> sorted(values.begin(), values.end());
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    return sorted[sorted.size() / 2];
}

template <typename T>
void keepLast(std::deque<T>& values, T value, size_t limit) {
    values.push_back(value);
    while (values.size() > limit) values.pop_front();
}

constexpr Clock::duration kNever = Clock::duration::max();

Clock::duration magnitude(Clock::duration d) { return d < Clock::duration::zero() ? -d : d; }

// a * ratio <= b, without overflow for the "never" distance.
bool below(Clock::duration a, Clock::duration b, int ratio) {
    if (b == kNever) return a != kNever;
    return a.count() <= b.count() / ratio;
}

}  // namespace

Clock::duration MergePairing::skewAt(Clock::time_point now) const {
    const Clock::duration prior = callSkew(now).skew.value_or(Clock::duration::zero());
    if (skews_.size() >= kSkewSettled) return medianOf(skews_);
    // Too few to outvote one pair whose start a loaded host delayed: the one nearest what the calls told.
    Clock::duration best = prior;
    for (const Clock::duration skew : skews_)
        if (best == prior || magnitude(skew - prior) < magnitude(best - prior)) best = skew;
    return best;
}

std::optional<size_t> MergePairing::nearestOtherCall(size_t i) const {
    std::optional<size_t> best;
    for (size_t j = 0; j < calls_.size(); ++j) {
        if (calls_[j].head == calls_[i].head || magnitude(calls_[j].at - calls_[i].at) > kCallPairWindow) continue;
        if (!best || magnitude(calls_[j].at - calls_[i].at) < magnitude(calls_[*best].at - calls_[i].at)) best = j;
    }
    return best;
}

MergePairing::CallSkew MergePairing::callSkew(Clock::time_point now) const {
    CallSkew found;
    for (size_t i = calls_.size(); i-- > 0;) {
        const std::optional<size_t> other = nearestOtherCall(i);
        if (!other || nearestOtherCall(*other) != i) continue;
        if (!calls_[i].started || !calls_[*other].started) continue;
        const Clock::duration firstToSecond =
            calls_[i].head == 1 ? calls_[i].at - calls_[*other].at : calls_[*other].at - calls_[i].at;
        // A call still to come on either id could yet be nearer the later of the two.
        const Clock::time_point later = std::max(calls_[i].at, calls_[*other].at);
        if (now - later < magnitude(firstToSecond)) {
            found.pending = true;
            continue;
        }
        found.skew = firstToSecond;
        return found;
    }
    return found;
}

MergePairing::CallSays MergePairing::aloneByCalls(int head, const Batch& batch, Clock::time_point now) const {
    if (!batch.timed) return CallSays::Nothing;
    // The one call on this head since its previous batch began; with more
    // than one, this start came later than the calls after its own (a held
    // link), and which call made it is not known.
    const std::optional<Clock::time_point> before = lastStart_[static_cast<size_t>(head)];
    std::optional<size_t> made;
    for (size_t i = 0; i < calls_.size(); ++i) {
        if (calls_[i].head != head || !calls_[i].started || calls_[i].at > batch.start) continue;
        if (before && calls_[i].at <= *before) continue;
        if (made) return CallSays::Nothing;
        made = i;
    }
    if (!made) return CallSays::Nothing;
    const Call& call = calls_[*made];
    const std::optional<size_t> other = nearestOtherCall(*made);
    if (other && nearestOtherCall(*other) == *made) {
        // A call still to come on either id could yet be nearer the later of the two.
        const Clock::time_point later = std::max(call.at, calls_[*other].at);
        if (now - later < magnitude(call.at - calls_[*other].at)) return CallSays::NotYet;
        return calls_[*other].started ? CallSays::Nothing : CallSays::Alone;
    }
    // No call on the other id goes with it: alone once the window passed
    // with no call on the other id at all. (Which call goes with which is
    // the calls' moments, which a loaded host moves: a call of the other id
    // nearer another call says nothing.)
    if (other) return CallSays::Nothing;
    return now - call.at > kCallPairWindow ? CallSays::Alone : CallSays::NotYet;
}

Clock::duration MergePairing::apart(Clock::time_point first, Clock::time_point second, Clock::duration skew) {
    return magnitude(second - first - skew);
}

double MergePairing::framePeriod() const {
    double period = 0.0;
    for (const std::deque<double>& periods : framePeriods_)
        if (!periods.empty()) period = std::max(period, medianOf(periods));
    return period;
}

std::optional<bool> MergePairing::sound(const Batch& batch, Clock::time_point bound) const {
    if (!batch.timed) return false;
    // Frames that all reached the reader within a moment were taken in at
    // once, whatever the heads' pace (known or not yet).
    if (batch.closed && batch.frames >= 2 &&
        batch.lastArrival - batch.start < static_cast<int64_t>(batch.frames) * kFastestFrame)
        return false;
    const double period = framePeriod();
    if (period <= 0.0) return true;
    if (!batch.closed) {
        // An open batch may still turn out to have come in a flush, unless
        // it has already lasted long enough for the frames it announced.
        const double lasted = std::chrono::duration<double>(bound - batch.start).count();
        const uint64_t frames = std::max(batch.frames, batch.announced);
        if (batch.announced > 0 && lasted >= kHeldRatio * period * static_cast<double>(frames)) return true;
        return std::nullopt;
    }
    if (batch.frames < 2) return true;
    const double span = std::chrono::duration<double>(batch.lastArrival - batch.start).count();
    return span >= kHeldRatio * period * static_cast<double>(batch.frames);
}

Clock::time_point MergePairing::latestBegin(const Batch& batch, Clock::time_point now) const {
    const double period = framePeriod();
    // Still open, it may yet close at once: its last message now.
    const Clock::time_point last = batch.closed ? batch.lastArrival : std::max(now, batch.start);
    const uint64_t frames = batch.closed ? batch.frames : std::max(batch.frames, batch.announced);
    if (frames < 2 || period <= 0.0) return batch.start;
    const auto least = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(kHeldRatio * period * static_cast<double>(frames)));
    return std::min(batch.start, last - least);
}

Clock::duration MergePairing::voidEarly(const Batch& first, bool firstSound, const Batch& second, bool secondSound,
                                        Clock::duration skew, Clock::time_point now) const {
    if (firstSound == secondSound || !first.timed || !second.timed) return Clock::duration::zero();
    // Where the void one would lie to go with the sound one.
    const Clock::time_point place = firstSound ? first.start + skew : second.start - skew;
    const Clock::duration early = place - latestBegin(firstSound ? second : first, now);
    return std::max(early, Clock::duration::zero());
}

MergePairing::Time MergePairing::byVoidMoment(const Batch& first, bool firstSound, const Neighbour& firstNext,
                                              const Batch& second, bool secondSound, const Neighbour& secondNext,
                                              Clock::duration skew, int ratio, Clock::time_point now) const {
    const Clock::duration early = voidEarly(first, firstSound, second, secondSound, skew, now);
    if (early < kClearGap) return Time::Unclear;
    const int voidHead = firstSound ? 1 : 0;
    const Neighbour& next = voidHead == 0 ? firstNext : secondNext;
    const Neighbour& before = previous_[static_cast<size_t>(voidHead)];
    const Clock::time_point place = voidHead == 0 ? second.start - skew : first.start + skew;
    if (!next.present) return Time::Unclear;
    // Its own head's next start lies clearly nearer the other head's start
    // than it can, and nearer than that head's start before.
    const Clock::duration nextApart = magnitude(next.start - place);
    if (!below(nextApart, early, ratio)) return Time::Unclear;
    if (before.present && !below(nextApart, magnitude(before.start - place), ratio)) return Time::Unclear;
    return voidHead == 0 ? Time::FirstAlone : Time::SecondAlone;
}

Clock::duration MergePairing::skewScatter(Clock::duration skew) const {
    Clock::duration most = Clock::duration::zero();
    for (const Clock::duration learnt : skews_) most = std::max(most, magnitude(learnt - skew));
    return most;
}

MergePairing::Time MergePairing::byMoments(const Batch& first, const Neighbour& firstNext, const Batch& second,
                                           const Neighbour& secondNext, Clock::duration skew, int ratio) const {
    auto clearlyBelow = [ratio](Clock::duration a, Clock::duration b) { return below(a, b, ratio); };
    const Clock::duration between = apart(first.start, second.start, skew);
    if (between > kFarthestApart) return second.start - skew > first.start ? Time::FirstAlone : Time::SecondAlone;
    auto distance = [&](const Neighbour& n, bool firstHead, Clock::time_point other) {
        if (!n.present) return kNever;
        return firstHead ? apart(n.start, other, skew) : apart(other, n.start, skew);
    };
    // The second head's start against the first head's neighbours, and the other way round.
    const Clock::duration firstNextToSecond = distance(firstNext, true, second.start);
    const Clock::duration firstBeforeToSecond = distance(previous_[0], true, second.start);
    const Clock::duration secondNextToFirst = distance(secondNext, false, first.start);
    const Clock::duration secondBeforeToFirst = distance(previous_[1], false, first.start);

    if (between >= kClearGap) {
        // The second start belongs to the first head's next start, or the
        // first start to the second head's start before: the first has none.
        const bool firstAlone =
            clearlyBelow(firstNextToSecond, between) || clearlyBelow(secondBeforeToFirst, between);
        const bool secondAlone =
            clearlyBelow(secondNextToFirst, between) || clearlyBelow(firstBeforeToSecond, between);
        if (firstAlone != secondAlone) return firstAlone ? Time::FirstAlone : Time::SecondAlone;
        if (firstAlone) return Time::Unclear;
    }
    const Clock::duration nearestOther =
        std::min({firstNextToSecond, firstBeforeToSecond, secondNextToFirst, secondBeforeToFirst});
    if (nearestOther >= kClearGap && clearlyBelow(between, nearestOther)) return Time::PairClear;
    return Time::Unclear;
}

bool MergePairing::competed(const Batch& first, const Neighbour& firstNext, const Batch& second,
                            const Neighbour& secondNext, Clock::duration skew) const {
    if (apart(first.start, second.start, skew) < kCompetingGap) return false;
    // The starts around the two, on each head: two taken off before, the
    // oldest, the later one nearest the other head's oldest (or one still to
    // come, at the earliest it can).
    const Neighbour heads[2][4] = {
        {beforePrevious_[0], previous_[0], {true, first.start}, firstNext},
        {beforePrevious_[1], previous_[1], {true, second.start}, secondNext},
    };
    constexpr int kOldest = 2;
    // A start there whose moment says nothing leaves the others' nearest unknown.
    for (const auto& starts : heads)
        for (const Neighbour& n : starts)
            if (n.held) return false;
    auto distance = [&](int head, int i, int j) {
        const Neighbour& from = heads[head][i];
        const Neighbour& to = heads[1 - head][j];
        if (!from.present || !to.present) return kNever;
        return head == 0 ? apart(from.start, to.start, skew) : apart(to.start, from.start, skew);
    };
    // The start of the other head nearest heads[head][i] (its index), or -1.
    auto nearestOf = [&](int head, int i) {
        int best = -1;
        for (int j = 0; j < 4; ++j)
            if (distance(head, i, j) != kNever && (best < 0 || distance(head, i, j) < distance(head, i, best))) best = j;
        return best;
    };
    // A start the oldest of one head takes as its nearest that another start
    // of that head, nearer to it, takes as its nearest too: that head has two
    // starts there, and the oldest may be one it ran alone. (Starts all moved
    // by a late reader each take another start as their nearest: none is
    // taken twice.)
    for (int head = 0; head < 2; ++head) {
        const int taken = nearestOf(head, kOldest);
        if (taken < 0) continue;
        for (int i = 0; i < 4; ++i)
            if (i != kOldest && nearestOf(head, i) == taken &&
                distance(head, i, taken) < distance(head, kOldest, taken))
                return true;
    }
    return false;
}

MergePairing::Count MergePairing::byCounts(const Batch& first, const Batch& second) const {
    if (!reference_) return Count::Unknown;
    if ((!first.number && !first.closed) || (!second.number && !second.closed)) return Count::NumberToCome;
    if (!first.number || !second.number) return Count::Unknown;
    const Reference& r = *reference_;
    // Batches each head ran since the reference that never reached the merge.
    const int64_t unseenFirst = int64_t{*first.number} - r.first - 1 - static_cast<int64_t>(r.handedOver[0]);
    const int64_t unseenSecond = int64_t{*second.number} - r.second - 1 - static_cast<int64_t>(r.handedOver[1]);
    if (unseenFirst < 0 || unseenSecond < 0) return Count::Unknown;  // a head counted anew
    // Batches taken off without a certain partner: measured by that head
    // alone, unless the other head ran one meanwhile that never came.
    const int64_t aloneFirst =
        std::max<int64_t>(0, static_cast<int64_t>(r.handedOver[0] - r.pairedSince) - unseenSecond);
    const int64_t aloneSecond =
        std::max<int64_t>(0, static_cast<int64_t>(r.handedOver[1] - r.pairedSince) - unseenFirst);
    const int64_t expected = int64_t{r.second} - r.first + aloneSecond - aloneFirst;
    const int64_t difference = int64_t{*second.number} - *first.number - expected;
    if (difference == 0) return Count::Pair;
    // The second head's count is ahead: the first's partner never came.
    return difference > 0 ? Count::FirstAlone : Count::SecondAlone;
}

MergePairing::Decision MergePairing::byNearer(const Batch& first, bool firstSound, const Neighbour& firstNext,
                                              const Batch& second, bool secondSound, const Neighbour& secondNext,
                                              Clock::duration skew) const {
    if (!firstSound || !secondSound) return {Kind::Pair, false, Reason::InOrder};
    const Clock::duration between = apart(first.start, second.start, skew);
    if (between > kFarthestApart)
        return {second.start - skew > first.start ? Kind::FirstUnpaired : Kind::SecondUnpaired, false,
                Reason::NearerStart};
    auto nearer = [&](const Neighbour& n, bool firstHead, Clock::time_point other) {
        return n.present && (firstHead ? apart(n.start, other, skew) : apart(other, n.start, skew)) < between;
    };
    if (nearer(firstNext, true, second.start) || nearer(previous_[1], false, first.start))
        return {Kind::FirstUnpaired, false, Reason::NearerStart};
    if (nearer(secondNext, false, first.start) || nearer(previous_[0], true, second.start))
        return {Kind::SecondUnpaired, false, Reason::NearerStart};
    // A start still to come does not count here: a late reader never moves
    // a start this near another trigger's.
    auto farEnough = [&](const Neighbour& n, bool firstHead, Clock::time_point other) {
        return !n.present || n.future ||
               below(between, firstHead ? apart(n.start, other, skew) : apart(other, n.start, skew), kLeanRatio);
    };
    const bool leaning = between >= kCompetingGap && farEnough(firstNext, true, second.start) &&
                         farEnough(previous_[1], false, first.start) && farEnough(secondNext, false, first.start) &&
                         farEnough(previous_[0], true, second.start);
    return {Kind::Pair, false, Reason::NearerStart, leaning};
}

MergePairing::Decision MergePairing::decideCase(const Batch& first, bool firstSound, const Neighbour& firstNext,
                                                const Batch& second, bool secondSound, const Neighbour& secondNext,
                                                Clock::duration skew, Clock::time_point now) const {
    const bool sound = firstSound && secondSound;
    // The moments by a ratio: both sound, or one void but no later than it reached the reader.
    auto momentsBy = [&](int ratio) {
        return sound ? byMoments(first, firstNext, second, secondNext, skew, ratio)
                     : byVoidMoment(first, firstSound, firstNext, second, secondSound, secondNext, skew, ratio, now);
    };
    const Time moments = momentsBy(kClearRatio);
    const Count counts = byCounts(first, second);
    if (counts == Count::NumberToCome) return {};
    if (counts == Count::Unknown) {
        switch (moments) {
            case Time::PairClear: return {Kind::Pair, true, Reason::Moments};
            case Time::FirstAlone: return {Kind::FirstUnpaired, false, Reason::Moments};
            case Time::SecondAlone: return {Kind::SecondUnpaired, false, Reason::Moments};
            case Time::Unclear: break;
        }
        return byNearer(first, firstSound, firstNext, second, secondSound, secondNext, skew);
    }
    const Time byCount = counts == Count::Pair          ? Time::PairClear
                         : counts == Count::FirstAlone  ? Time::FirstAlone
                                                        : Time::SecondAlone;
    // Against the counts the moments decide only when they leave no doubt:
    // a late reader moves a start by part of a batch, a batch one head ran
    // alone lies far from the other head's starts.
    // Right after a pair the counts made against a start taken twice (the
    // counts may hold a batch one head ran alone), by a smaller ratio.
    Time decided = byCount;
    if (moments != Time::Unclear && moments != byCount &&
        momentsBy(countsDoubted_ ? kDoubtedRatio : kOverruleRatio) == moments)
        decided = moments;
    switch (decided) {
        case Time::PairClear:
            if (decided == moments) return {Kind::Pair, true, Reason::Moments};
            // A start of either head nearer one of the two than they are to
            // each other: one head has two starts there, and the counts
            // cannot tell its batch of the trigger from one it ran alone. So
            // does a start whose moment is void yet that reached the reader
            // before its partner's place by more than sound starts stray from
            // the skew (a busy host took a short batch in at once: it may be
            // one its head ran alone).
            if ((sound && competed(first, firstNext, second, secondNext, skew)) ||
                voidEarly(first, firstSound, second, secondSound, skew, now) > kCompetingGap + 2 * skewScatter(skew))
                return {Kind::Pair, false, Reason::CountsAgainstNearer};
            return {Kind::Pair, true, Reason::Counts};
        case Time::FirstAlone:
            return {Kind::FirstUnpaired, false, decided == byCount ? Reason::Counts : Reason::Moments};
        case Time::SecondAlone:
            return {Kind::SecondUnpaired, false, decided == byCount ? Reason::Counts : Reason::Moments};
        case Time::Unclear: break;
    }
    return {};
}

MergePairing::Decision MergePairing::decide(const Head& first, const Head& second) const {
    // Whatever is not known yet is tried every way it can still turn out;
    // the decision stands once they all agree.
    auto soundCases = [&](const Head& head) {
        const std::optional<bool> known = sound(head.oldest, head.bound);
        return known ? std::vector<bool>{*known} : std::vector<bool>{true, false};
    };
    // The head's later start nearest `ideal` (where it would lie to go with
    // the other head's oldest), as far as it can still turn out: among every
    // later start that may be sound and any still to come (at the bound or
    // later), and among the sound ones alone.
    auto laterCases = [&](const Head& head, Clock::time_point ideal) {
        Neighbour nearest{true, std::max(head.bound, ideal), false, true};
        Neighbour nearestSound;
        auto nearer = [&](const Neighbour& n, Clock::time_point start) {
            return !n.present || magnitude(start - ideal) < magnitude(n.start - ideal);
        };
        for (const Batch& later : head.later) {
            const std::optional<bool> known = sound(later, head.bound);
            if (known.value_or(true) && nearer(nearest, later.start)) nearest = {true, later.start, false, false};
            if (known.value_or(false) && nearer(nearestSound, later.start))
                nearestSound = {true, later.start, false, false};
            if (!known.value_or(true) && !nearestSound.present) nearestSound.held = true;
        }
        return std::vector<Neighbour>{nearest, nearestSound};
    };
    const Clock::time_point now = std::max(first.bound, second.bound);
    // The moments and the counts, every way what is unknown can still turn out.
    auto byMomentsAndCounts = [&]() -> Decision {
        if (skews_.empty()) {
            // Until a pair taught the skew, the start calls tell it once settled.
            const CallSkew calls = callSkew(now);
            if (!calls.skew && calls.pending) return {};
        }
        const Clock::duration s = skewAt(now);
        const std::vector<bool> firstSound = soundCases(first);
        const std::vector<bool> secondSound = soundCases(second);
        const std::vector<Neighbour> firstNext = laterCases(first, second.oldest.start - s);
        const std::vector<Neighbour> secondNext = laterCases(second, first.oldest.start + s);
        std::optional<Decision> agreed;
        for (bool fs : firstSound)
            for (bool ss : secondSound)
                for (const Neighbour& fn : firstNext)
                    for (const Neighbour& sn : secondNext) {
                        const Decision d = decideCase(first.oldest, fs, fn, second.oldest, ss, sn, s, now);
                        if (d.kind == Kind::Wait) return d;
                        // Leaning, as far as the moments tell (the pair's own
                        // soundness is looked at when it is taken off).
                        const bool leaning = d.leaning || d.reason == Reason::InOrder;
                        if (!agreed) {
                            agreed = d;
                            agreed->leaning = leaning;
                        } else if (agreed->kind != d.kind || agreed->certain != d.certain) {
                            return {};
                        }
                        agreed->leaning = agreed->leaning && leaning;
                    }
        return *agreed;
    };
    const Decision decided = byMomentsAndCounts();
    // Moments that leave no doubt pair the two whatever the calls say: a call
    // a loaded host made late may look as if it went to one id alone.
    if (decided.kind == Kind::Pair && decided.certain && decided.reason == Reason::Moments)
        return unlessSlowRun(decided, first, second);
    // Else what the exports know of the starts comes first: a start that went to one head alone.
    const CallSays firstCall = aloneByCalls(0, first.oldest, now);
    const CallSays secondCall = aloneByCalls(1, second.oldest, now);
    if (firstCall == CallSays::NotYet || secondCall == CallSays::NotYet) return {};
    if (firstCall == CallSays::Alone && (secondCall != CallSays::Alone || first.oldest.start <= second.oldest.start))
        return {Kind::FirstUnpaired, false, Reason::Calls};
    if (secondCall == CallSays::Alone) return {Kind::SecondUnpaired, false, Reason::Calls};
    return unlessSlowRun(decided, first, second);
}

bool MergePairing::afterItsCallsFirst(int head, const Batch& batch) const {
    const auto h = static_cast<size_t>(head);
    std::optional<Clock::time_point> call;
    for (const Call& c : calls_)
        if (c.head == head && c.started && c.at <= batch.start) call = c.at;
    return call && lastStart_[h] && *lastStart_[h] >= *call;
}

bool MergePairing::inSlowRun(int head, const Batch& batch, std::optional<Clock::duration> pace) const {
    for (const SlowRun& run : slowRuns_[static_cast<size_t>(head)]) {
        if (batch.start < run.from || (run.until && batch.start >= *run.until)) continue;
        if (pace ? run.took * kSlowWriteShare >= *pace : run.took >= kSlowWriteUnpaced) return true;
    }
    return false;
}

MergePairing::Decision MergePairing::unlessSlowRun(Decision decided, const Head& first, const Head& second) const {
    if (decided.kind != Kind::Pair || !first.oldest.timed || !second.oldest.timed) return decided;
    // A head that began its batches back to back late by most of a batch
    // after a slow write lies a batch out of step for the whole run, and
    // every pair of it looks as clear as the right one would.
    if (!afterItsCallsFirst(0, first.oldest) && !afterItsCallsFirst(1, second.oldest)) return decided;
    // The time between one head's starts: the longest that what is known
    // of either head tells (starts that came in a flush lie closer).
    std::optional<Clock::duration> pace;
    auto take = [&pace](Clock::duration gap) {
        if (gap > Clock::duration::zero() && (!pace || gap > *pace)) pace = gap;
    };
    for (int h = 0; h < 2; ++h) {
        const Head& head = h == 0 ? first : second;
        if (!head.later.empty()) take(head.later.front().start - head.oldest.start);
        if (lastStart_[static_cast<size_t>(h)]) take(head.oldest.start - *lastStart_[static_cast<size_t>(h)]);
        const uint64_t frames = std::max(head.oldest.frames, head.oldest.announced);
        take(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(framePeriod() * static_cast<double>(frames))));
    }
    if (!inSlowRun(0, first.oldest, pace) && !inSlowRun(1, second.oldest, pace)) return decided;
    return {Kind::Pair, false, Reason::SlowStartWrite};
}

void MergePairing::remember(int head, const Batch& batch) {
    const auto h = static_cast<size_t>(head);
    if (batch.timed && batch.closed && batch.ended && batch.frames >= 2 && batch.lastArrival > batch.start) {
        const double span = std::chrono::duration<double>(batch.lastArrival - batch.start).count();
        keepLast(framePeriods_[h], span / static_cast<double>(batch.frames), kPaceWindow);
    }
    const bool isSound = sound(batch, batch.lastArrival).value_or(false);
    if (batch.timed) lastStart_[h] = batch.start;
    beforePrevious_[h] = previous_[h];
    previous_[h] = isSound ? Neighbour{true, batch.start, false} : Neighbour{false, {}, true};
    if (!reference_) return;
    // A number that does not fit what the head handed over since: it counted anew.
    const uint32_t base = head == 0 ? reference_->first : reference_->second;
    if (batch.number && int64_t{*batch.number} < int64_t{base} + 1 + static_cast<int64_t>(reference_->handedOver[h])) {
        reference_.reset();
        return;
    }
    ++reference_->handedOver[h];
}

void MergePairing::paired(const Batch& first, const Batch& second, const Decision& decision) {
    remember(0, first);
    remember(1, second);
    const bool sound = this->sound(first, first.lastArrival).value_or(false) &&
                       this->sound(second, second.lastArrival).value_or(false);
    const Clock::duration skew = second.start - first.start;
    // The skew is taught by the certain pairs (a late reader's too, so that
    // its starts count as near while it is late; a start taken twice keeps
    // the pair from being certain). Pairs the counts made against a start
    // taken twice, the same skew apart for kSkewRun pairs in a row, teach it
    // too: the heads' starts came to lie so for good (a program that now
    // calls the other id first), and no pair would be certain otherwise.
    if (skews_.empty() && (decision.reason == Reason::NearerStart || decision.reason == Reason::InOrder) &&
        decision.leaning && sound) {
        keepLast(leaning_, skew, kLeanRun);
        if (leaning_.size() == kLeanRun) {
            const auto [lo, hi] = std::minmax_element(leaning_.begin(), leaning_.end());
            if (*hi - *lo <= kLeanSpread) skews_.assign(leaning_.begin(), leaning_.end());
        }
    } else {
        leaning_.clear();
    }
    if (decision.reason == Reason::CountsAgainstNearer && sound) {
        keepLast(moved_, skew, kSkewRun);
        if (moved_.size() == kSkewRun) {
            const auto [lo, hi] = std::minmax_element(moved_.begin(), moved_.end());
            const Clock::duration median = medianOf(moved_);
            if (*hi - *lo <= std::max(kClearGap, magnitude(median - skewAt(first.lastArrival)) / kClearRatio)) {
                skews_.assign(moved_.begin(), moved_.end());
                moved_.clear();
            }
        }
    } else {
        moved_.clear();
    }
    countsDoubted_ = decision.reason == Reason::CountsAgainstNearer || (countsDoubted_ && !decision.certain);
    if (!decision.certain) return;
    if (sound) keepLast(skews_, skew, kSkewWindow);
    if (first.number && second.number) {
        reference_ = Reference{*first.number, *second.number, {0, 0}, 0};
    } else if (reference_) {
        ++reference_->pairedSince;
    }
}

void MergePairing::unpaired(int head, const Batch& batch) { remember(head, batch); }

void MergePairing::startCalled(int head, Clock::time_point at, bool started, Clock::duration took) {
    calls_.push_back(Call{head, at, started});
    std::deque<SlowRun>& runs = slowRuns_[static_cast<size_t>(head)];
    if (!runs.empty() && !runs.back().until) runs.back().until = at;
    if (started && took >= kClearGap) {
        runs.push_back(SlowRun{at, took, std::nullopt});
        if (runs.size() > kSlowRunsKept) runs.pop_front();
    }
    // Kept while a batch they made may still be undecided (a head whose
    // partner was away), at most kCallsKept.
    while (!calls_.empty() && (calls_.size() > kCallsKept || at - calls_.front().at > kCallsKeptFor))
        calls_.pop_front();
}
