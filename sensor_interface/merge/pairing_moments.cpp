#include "sensor_interface/merge/pairing_moments.h"

#include <algorithm>
#include <vector>

namespace pairing {

namespace {

constexpr Clock::duration kNever = Clock::duration::max();

// a * ratio <= b, without overflow for the "never" distance.
bool below(Clock::duration a, Clock::duration b, int ratio) {
    if (b == kNever) return a != kNever;
    return a.count() <= b.count() / ratio;
}

}  // namespace

Clock::duration ArrivalMoments::apart(Clock::time_point first, Clock::time_point second, Clock::duration skew) {
    return magnitude(second - first - skew);
}

double ArrivalMoments::framePeriod(int head) const {
    // The head's own pace (heads may run at lines of their own); the other
    // head's until it has one.
    const std::deque<double>& own = framePeriods_[head];
    const std::deque<double>& other = framePeriods_[1 - head];
    if (!own.empty()) return medianOf(own);
    return other.empty() ? 0.0 : medianOf(other);
}

std::optional<bool> ArrivalMoments::sound(int head, const Batch& batch, Clock::time_point bound) const {
    if (!batch.timed) return false;
    // Frames that all reached the reader within a moment were taken in at
    // once, whatever the heads' pace (known or not yet).
    if (batch.closed && batch.frames >= 2 &&
        batch.lastArrival - batch.start < static_cast<int64_t>(batch.frames) * kFastestFrame)
        return false;
    const double period = framePeriod(head);
    if (period <= 0.0) {
        // No pace to tell a flush by: an open batch may yet close at once.
        if (!batch.closed) return std::nullopt;
        return true;
    }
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

bool ArrivalMoments::cameAsMeasured(int head, const Batch& batch, Clock::time_point bound) const {
    if (!batch.timed || batch.frames < 2 || slowestFramePeriod_[head] <= 0.0) return false;
    const double span = std::chrono::duration<double>((batch.closed ? batch.lastArrival : bound) - batch.start).count();
    return span >= kHeldRatio * slowestFramePeriod_[head] * static_cast<double>(batch.frames);
}

ArrivalMoments::Time ArrivalMoments::judge(const Batch& first, const Neighbour& firstNext, const Batch& second,
                                           const Neighbour& secondNext, Clock::duration skew) const {
    auto clearlyBelow = [](Clock::duration a, Clock::duration b) { return below(a, b, kClearRatio); };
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
    // A neighbour whose moment says nothing could lie anywhere, but a start
    // taken off reached the host no earlier than it would have unheld: one
    // that came so long before the other head's start that even there it
    // lies clearly further off than the two do changes nothing.
    auto heldNear = [&](const Neighbour& before, Clock::time_point otherOnItsHead) {
        if (!before.held) return false;
        const Clock::duration atLeast = otherOnItsHead - before.start;
        return atLeast < kClearGap || atLeast.count() / kClearRatio < between.count();
    };
    if (firstNext.held || secondNext.held || heldNear(previous_[0], second.start - skew) ||
        heldNear(previous_[1], first.start + skew))
        return Time::Unclear;

    if (between >= kClearGap) {
        // The second start belongs to the first head's next start, or the
        // first start to the second head's start before: the first has none.
        const bool firstAlone = clearlyBelow(firstNextToSecond, between) || clearlyBelow(secondBeforeToFirst, between);
        const bool secondAlone = clearlyBelow(secondNextToFirst, between) || clearlyBelow(firstBeforeToSecond, between);
        if (firstAlone != secondAlone) return firstAlone ? Time::FirstAlone : Time::SecondAlone;
        if (firstAlone) return Time::Unclear;
    }
    const Clock::duration nearestOther =
        std::min({firstNextToSecond, firstBeforeToSecond, secondNextToFirst, secondBeforeToFirst});
    if (nearestOther >= kClearGap && clearlyBelow(between, nearestOther)) return Time::PairClear;
    return Time::Unclear;
}

Says ArrivalMoments::nearer(const Batch& first, const Neighbour& firstNext, const Batch& second,
                            const Neighbour& secondNext, Clock::duration skew) const {
    const Clock::duration between = apart(first.start, second.start, skew);
    if (between > kFarthestApart) return second.start - skew > first.start ? Says::FirstAlone : Says::SecondAlone;
    auto nearerThanBetween = [&](const Neighbour& n, bool firstHead, Clock::time_point other) {
        return n.present && !n.future &&
               (firstHead ? apart(n.start, other, skew) : apart(other, n.start, skew)) < between;
    };
    if (nearerThanBetween(firstNext, true, second.start) || nearerThanBetween(previous_[1], false, first.start))
        return Says::FirstAlone;
    if (nearerThanBetween(secondNext, false, first.start) || nearerThanBetween(previous_[0], true, second.start))
        return Says::SecondAlone;
    return Says::Pair;
}

void ArrivalMoments::taken(int head, const Batch& batch, bool isSound) {
    if (batch.timed && batch.closed && batch.ended && batch.frames >= 2 && batch.lastArrival > batch.start) {
        const double period =
            std::chrono::duration<double>(batch.lastArrival - batch.start).count() / static_cast<double>(batch.frames);
        keepLast(framePeriods_[head], period, kPaceWindow);
        slowestFramePeriod_[head] = std::max(slowestFramePeriod_[head], period);
    }
    if (isSound && previous_[head].present && batch.start > previous_[head].start)
        keepLast(startIntervals_, batch.start - previous_[head].start, 2 * kPaceWindow);
    // Held: its start reached the host at batch.start at the latest had it not been held.
    previous_[head] = Neighbour{isSound, batch.start, !isSound, false};
}

std::optional<Clock::duration> ArrivalMoments::startInterval() const {
    if (startIntervals_.empty()) return std::nullopt;
    return medianOf(startIntervals_);
}

}  // namespace pairing
