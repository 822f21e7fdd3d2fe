/*
 * Keeps a trimmed log of start calls (head, time, answer, write time) and, per head, runs begun by
 * slow start writes. The feeds record each call with calling and its answer with called; the
 * pairing queries then match calls across the two heads by mutual nearness within kPairWindow,
 * holding back wherever a call still to come by `now` could change that match.
 */
#include "sensor_interface/merge/pairing_calls.h"

#include <algorithm>

namespace pairing {

void StartCalls::calling(int head, Clock::time_point at) {
    calls_.push_back(Call{head, at, Answer::Pending, {}});
    while (!calls_.empty() && (calls_.size() > kKept || at - calls_.front().at > kKeptFor)) calls_.pop_front();
}

// An answer with no pending call at the same head and time is logged as a new, already answered
// call.
void StartCalls::called(int head, Clock::time_point at, bool started, Clock::duration took) {
    const Answer answer = started ? Answer::Started : Answer::Refused;
    auto told = std::find_if(calls_.begin(), calls_.end(),
                             [&](const Call& c) { return c.head == head && c.at == at && c.answer == Answer::Pending; });
    if (told != calls_.end()) {
        told->answer = answer;
        told->took = took;
    } else {
        calls_.push_back(Call{head, at, answer, took});
    }
    std::deque<SlowRun>& runs = slowRuns_[head];
    // The head's newest slow run ends where its next call comes, answered or refused.
    if (!runs.empty() && !runs.back().until) runs.back().until = at;
    if (started && took >= kSlowFloor) {
        runs.push_back(SlowRun{at, took, std::nullopt});
        if (runs.size() > kSlowRunsKept) runs.pop_front();
    }
    // Kept while a batch they made may still be undecided, at most kKept.
    while (!calls_.empty() && (calls_.size() > kKept || at - calls_.front().at > kKeptFor)) calls_.pop_front();
}

std::optional<size_t> StartCalls::nearestOther(size_t i) const {
    std::optional<size_t> best;
    for (size_t j = 0; j < calls_.size(); ++j) {
        // Only calls on the other head within kPairWindow compete; on equal distance the earlier
        // index stays best.
        if (calls_[j].head == calls_[i].head || magnitude(calls_[j].at - calls_[i].at) > kPairWindow) continue;
        if (!best || magnitude(calls_[j].at - calls_[i].at) < magnitude(calls_[*best].at - calls_[i].at)) best = j;
    }
    return best;
}

std::optional<size_t> StartCalls::partnerOf(size_t i, Clock::time_point now) const {
    const std::optional<size_t> other = nearestOther(i);
    if (!other || nearestOther(*other) != i) return std::nullopt;
    const Clock::duration apart = magnitude(calls_[i].at - calls_[*other].at);
    // A call still to come on either id could yet be nearer the later of the two.
    if (now - std::max(calls_[i].at, calls_[*other].at) < apart) return std::nullopt;
    return other;
}

// Calls are found by exact head and time, so a call trimmed from the log is no longer found.
std::optional<size_t> StartCalls::indexOf(int head, const Made& made) const {
    if (!made.found) return std::nullopt;
    for (size_t i = 0; i < calls_.size(); ++i)
        if (calls_[i].head == head && calls_[i].at == made.at) return i;
    return std::nullopt;
}

std::optional<Clock::time_point> StartCalls::partnerAt(int head, const Made& made, Clock::time_point now) const {
    const std::optional<size_t> i = indexOf(head, made);
    if (!i) return std::nullopt;
    const std::optional<size_t> partner = partnerOf(*i, now);
    if (!partner) return std::nullopt;
    return calls_[*partner].at;
}

std::vector<Clock::duration> StartCalls::skewsOf(const Made& first, const Made& second, Clock::time_point now) const {
    const std::optional<size_t> a = indexOf(0, first);
    const std::optional<size_t> b = indexOf(1, second);
    const std::optional<size_t> pa = a ? partnerOf(*a, now) : std::nullopt;
    const std::optional<size_t> pb = b ? partnerOf(*b, now) : std::nullopt;
    std::vector<Clock::duration> skews;
    // Duplicates are skipped, so equal skews from two readings appear once.
    auto add = [&skews](Clock::duration skew) {
        if (std::find(skews.begin(), skews.end(), skew) == skews.end()) skews.push_back(skew);
    };
    // As if the two calls went together (where neither went with another,
    // or they lie hardly further apart than a call from its partner), and as
    // the pair either went in.
    if (a && b) {
        const Clock::duration apart = magnitude(calls_[*b].at - calls_[*a].at);
        auto nearAs = [&](size_t call, const std::optional<size_t>& partner) {
            // Example with kNearTie 1.5: a partner 100 ms away makes a call 140 ms apart a tie
            // (140 <= 150), so that skew is offered as well.
            return partner && apart <= magnitude(calls_[*partner].at - calls_[call].at) * kNearTie;
        };
        if ((!pa && !pb) || nearAs(*a, pa) || nearAs(*b, pb)) add(calls_[*b].at - calls_[*a].at);
    }
    // Skipped where a's partner is b itself, already offered above.
    if (pa && pa != b) add(calls_[*pa].at - calls_[*a].at);
    if (pb && pb != a) add(calls_[*b].at - calls_[*pb].at);
    return skews;
}

StartCalls::Made StartCalls::madeBy(int head, const Batch& batch, std::optional<Clock::time_point> after,
                                    uint32_t lost) const {
    if (!batch.timed) return {};
    Made made;
    for (const Call& call : calls_) {
        // Calls are walked oldest first, so the first one left after these filters is the earliest
        // candidate.
        if (call.head != head || call.answer == Answer::Refused || call.at > batch.start) continue;
        if (after && call.at <= *after) continue;
        made = Made{true, call.at};
        // Post-decrement: with lost 0 the first candidate is taken; with lost 1 the second. With
        // fewer candidates than lost + 1 the last one found is kept.
        if (lost-- == 0) break;
    }
    return made;
}

StartCalls::Alone StartCalls::alone(int head, const Made& made, Clock::time_point now) const {
    const std::optional<size_t> found = indexOf(head, made);
    if (!found) return Alone::No;
    const size_t index = *found;
    // An unanswered call cannot yet show whether its head took it.
    if (calls_[index].answer == Answer::Pending) return Alone::NotYet;
    const Clock::time_point madeAt = made.at;
    const std::optional<size_t> other = nearestOther(index);
    if (other && nearestOther(*other) == index) {
        // A call still to come on either id could yet be nearer the later of the two.
        const Clock::time_point later = std::max(madeAt, calls_[*other].at);
        if (now - later < magnitude(madeAt - calls_[*other].at)) return Alone::NotYet;
        // A partner's refusal means only this head was started; an accepted partner means both
        // were.
        switch (calls_[*other].answer) {
            case Answer::Pending: return Alone::NotYet;
            case Answer::Started: return Alone::No;
            case Answer::Refused: return Alone::Yes;
        }
    }
    // None on the other id went with it: alone once none can come.
    if (now - madeAt <= kPairWindow) return Alone::NotYet;
    return other ? Alone::No : Alone::Yes;
}

StartCalls::PairSkew StartCalls::newestPair(Clock::time_point now) const {
    PairSkew found;
    // Scans newest first; a pair too recent to be settled sets pending and the scan goes on to
    // older pairs.
    for (size_t i = calls_.size(); i-- > 0;) {
        const std::optional<size_t> other = nearestOther(i);
        if (!other || nearestOther(*other) != i) continue;
        if (calls_[i].answer == Answer::Refused || calls_[*other].answer == Answer::Refused) continue;
        const Clock::duration firstToSecond =
            calls_[i].head == 1 ? calls_[i].at - calls_[*other].at : calls_[*other].at - calls_[i].at;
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

bool StartCalls::slow(const Call& call, std::optional<Clock::duration> pace) const {
    // Example: with a pace of 10 ms, a write answered in 5 ms is slow (5 * 2 >= 10).
    return pace ? call.took * kSlowShare >= *pace : call.took >= kSlowUnpaced;
}

bool StartCalls::startedTogetherSlowly(const Made& first, const Made& second, std::optional<Clock::duration> pace,
                                       Clock::time_point now) const {
    const std::optional<size_t> a = indexOf(0, first);
    const std::optional<size_t> b = indexOf(1, second);
    // Only calls that go together, each the other's settled nearest, can have started the pair
    // together.
    if (!a || !b || partnerOf(*a, now) != b) return false;
    return slow(calls_[*a], pace) || slow(calls_[*b], pace);
}

bool StartCalls::inSlowRun(int head, const Batch& batch, std::optional<Clock::time_point> previous,
                           std::optional<Clock::duration> pace) const {
    if (!batch.timed) return false;
    // Only a batch after its run's first: the first one lies where its call
    // put it, and a slow write moves the rest of the run with it.
    std::optional<Clock::time_point> call;
    for (const Call& c : calls_)
        if (c.head == head && c.answer == Answer::Started && c.at <= batch.start) call = c.at;
    // The previous batch must have started at or after that call, so the first batch of a run is
    // excluded.
    if (!call || !previous || *previous < *call) return false;
    for (const SlowRun& run : slowRuns_[head]) {
        // A run covers starts from its call up to, not including, the head's next call; an open
        // run has no end.
        if (batch.start < run.from || (run.until && batch.start >= *run.until)) continue;
        if (pace ? run.took * kSlowShare >= *pace : run.took >= kSlowUnpaced) return true;
    }
    return false;
}

}  // namespace pairing
