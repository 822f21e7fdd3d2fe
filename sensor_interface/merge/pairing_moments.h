#pragma once
// The moments the heads' starts reached the host as a witness of which
// batches go together: two starts of one trigger reach the host a nearly
// constant time apart (the skew), unless the network or a busy host held
// them. The witness of last resort: anything that delays bytes spoils it, and
// it says so only where it can tell (a batch that came in a flush).
#include <array>
#include <deque>
#include <optional>

#include "sensor_interface/merge/pairing_batch.h"

namespace pairing {

class ArrivalMoments {
public:
    // A start this many times nearer than every alternative decides, the
    // alternatives at least kClearGap away (closer, moments are noise).
    static constexpr int kClearRatio = 3;
    static constexpr Clock::duration kClearGap = std::chrono::milliseconds(2);
    // Further apart than this (the skew taken off), two starts were not made together.
    static constexpr Clock::duration kFarthestApart = std::chrono::seconds(2);
    // A batch whose frames arrived over less than this share of the time per
    // frame of its head's recent batches came in a flush.
    static constexpr double kHeldRatio = 0.5;
    // No head makes frames faster than this: a batch whose frames reached the
    // reader faster came in at once, also before any pace is known.
    static constexpr Clock::duration kFastestFrame = std::chrono::microseconds(1);
    // The time per frame is the median of the head's kPaceWindow recent
    // batches (the other head's before it has any).
    static constexpr size_t kPaceWindow = 8;

    // A neighbour start, for judging the two oldest.
    struct Neighbour {
        bool present = false;
        Clock::time_point start{};
        // Not present: there was a start, but its moment says nothing (one
        // taken off: `start` is when it came, the latest it could have unheld).
        bool held = false;
        bool future = false;  // present: a start still to come, at the earliest it can come
    };
    enum class Time { PairClear, FirstAlone, SecondAlone, Unclear };

    // The two oldest starts (both sound) against every neighbour on both
    // heads: the other head's start before (taken off) and after (firstNext,
    // secondNext), and the start before and after on their own head.
    Time judge(const Batch& first, const Neighbour& firstNext, const Batch& second, const Neighbour& secondNext,
               Clock::duration skew) const;
    // The nearer start: which of the two has no partner when one of them lies
    // nearer the other head's start after or before; a pair otherwise.
    Says nearer(const Batch& first, const Neighbour& firstNext, const Batch& second, const Neighbour& secondNext,
                Clock::duration skew) const;

    // Whether the batch's start moment is sound: yes, no, or not known yet
    // (empty). bound: nothing of it still to come arrived before.
    std::optional<bool> sound(int head, const Batch& batch, Clock::time_point bound) const;
    // A head's batch taken off.
    void taken(int head, const Batch& batch, bool sound);
    // Whether a batch's frames (so far, up to bound, while open) reached the
    // host at no less than kHeldRatio of the slowest pace its head's batches
    // ever came at: the reader kept up with it. A long hold drains more
    // batches than the recent pace remembers; the slowest pace outlasts it.
    bool cameAsMeasured(int head, const Batch& batch, Clock::time_point bound) const;
    // The time between a head's starts, as the recent sound ones lay one
    // after the other (the median); none before two came.
    std::optional<Clock::duration> startInterval() const;

private:
    // The time per frame the head's batches arrive at (zero: not known yet).
    double framePeriod(int head) const;
    static Clock::duration apart(Clock::time_point first, Clock::time_point second, Clock::duration skew);

    std::array<std::deque<double>, 2> framePeriods_;        // seconds per frame of each head's recent batches
    std::array<double, 2> slowestFramePeriod_{};            // the most seconds per frame a head's batch came at
    std::array<Neighbour, 2> previous_;                     // each head's last batch taken off, when sound
    std::deque<Clock::duration> startIntervals_;             // between sound starts of one head, both heads
};

}  // namespace pairing
