#pragma once
// What the measurement exports know of the heads' starts: every start call
// through them tells the pairing rule when it wrote the start to which head,
// whether the head took it and how long the write took to be answered.
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sensor_interface/merge/pairing_batch.h"

namespace pairing {

class StartCalls {
public:
    // Two start calls further apart than this were not one start of the pair.
    static constexpr Clock::duration kPairWindow = std::chrono::seconds(1);
    // A start write answered this late or later counts as slow when no pace tells more.
    static constexpr Clock::duration kSlowUnpaced = std::chrono::milliseconds(20);
    // A start write answered after 1/kSlowShare of the time between a head's
    // starts may have begun that head's batches anywhere in it.
    static constexpr int kSlowShare = 2;
    // A write answered faster than this began its head's run where it was called.
    static constexpr Clock::duration kSlowFloor = std::chrono::milliseconds(2);
    // Two calls go together where each is the other's nearest; the other
    // head's calls that lie no more than this many times as far are a tie.
    static constexpr double kNearTie = 1.5;

    // A start call on head 0 or 1 at `at` is about to write the start: the
    // head may begin before the write is answered.
    void calling(int head, Clock::time_point at);
    // That call was answered: started, the head took it; took: how long its
    // write took to be answered. (A call not told beforehand is taken as well.)
    void called(int head, Clock::time_point at, bool started, Clock::duration took);

    // The call that made `batch`, answered or not: each head's batches take
    // its calls in order (a held link may bring a start after the calls that
    // followed it), so the first call on the head after `after` (the call
    // that made its previous batch, or that batch's start) and before the
    // batch's start, passing over one for each of the `lost` batches its head
    // counted in between that never came; none when there is none.
    struct Made {
        bool found = false;
        Clock::time_point at{};
    };
    Made madeBy(int head, const Batch& batch, std::optional<Clock::time_point> after, uint32_t lost) const;

    // Whether the call that made a batch went to its head alone: the call on
    // the other id that goes with it was refused, or none came within
    // kPairWindow (Yes). NotYet while a call still to come, or one not
    // answered yet, could change that.
    enum class Alone { No, Yes, NotYet };
    Alone alone(int head, const Made& made, Clock::time_point now) const;

    // The call on the other id that goes with `made` (each the other's
    // nearest within kPairWindow, as no call still to come can change by
    // `now`), if any.
    std::optional<Clock::time_point> partnerAt(int head, const Made& made, Clock::time_point now) const;

    // The skews (the second head's call less the first's) the two batches'
    // starts may lie at as their calls tell: that of their calls as if they
    // went together (where neither went with another call, or the two lie
    // no more than kNearTie times as far apart as either from its partner:
    // which of two calls about as near went with it is a guess), and where
    // either went with another call, that of its pair (the batches were then
    // not started together). Empty when no call made either.
    std::vector<Clock::duration> skewsOf(const Made& first, const Made& second, Clock::time_point now) const;

    // The skew (the second head's call less the first's) of the newest pair
    // of calls that no later call can change (pending: a newer pair may still
    // change). A run of batches back to back began with such a pair.
    struct PairSkew {
        std::optional<Clock::duration> skew;
        bool pending = false;
    };
    PairSkew newestPair(Clock::time_point now) const;

    // Whether the two calls go together and either's write took 1/kSlowShare
    // of `pace` or more (kSlowUnpaced without a pace): the heads began
    // anywhere in that time.
    bool startedTogetherSlowly(const Made& first, const Made& second, std::optional<Clock::duration> pace,
                               Clock::time_point now) const;

    // Whether the head's batch follows a batch of its own since the call that
    // began its run, that call's write took 1/kSlowShare of `pace` or more
    // (kSlowUnpaced without a pace), and so the head may lie whole batches
    // out of step with the other for the rest of the run.
    bool inSlowRun(int head, const Batch& batch, std::optional<Clock::time_point> previous,
                   std::optional<Clock::duration> pace) const;

private:
    enum class Answer { Pending, Started, Refused };
    struct Call {
        int head;
        Clock::time_point at;
        Answer answer;
        Clock::duration took{};
    };
    bool slow(const Call& call, std::optional<Clock::duration> pace) const;
    // The call of the other head nearest calls_[i] within kPairWindow.
    std::optional<size_t> nearestOther(size_t i) const;
    // The call of the other head that calls_[i] goes with: each the other's
    // nearest, once no call still to come could be nearer either by `now`.
    std::optional<size_t> partnerOf(size_t i, Clock::time_point now) const;
    std::optional<size_t> indexOf(int head, const Made& made) const;

    static constexpr size_t kKept = 4096;
    static constexpr Clock::duration kKeptFor = std::chrono::seconds(30);
    std::deque<Call> calls_;  // the newest calls, oldest first
    // Each head's runs begun by a slow start write: from its call until the head's next call.
    struct SlowRun {
        Clock::time_point from;
        Clock::duration took;
        std::optional<Clock::time_point> until;
    };
    static constexpr size_t kSlowRunsKept = 8;
    std::deque<SlowRun> slowRuns_[2];
};

}  // namespace pairing
