#include "sensor_interface/merge/pairing_stamps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pairing {

namespace {

// Ticks from `from` to `to` of one clock (stamps below 2^63).
double ticksBetween(int64_t from, int64_t to) { return static_cast<double>(to - from); }

}  // namespace

HeadStamps::Reading HeadStamps::read(int head, const Batch& batch, std::optional<Clock::time_point> calledAt,
                                     std::optional<Clock::time_point> partnerCallAt) const {
    const bool called = calledAt.has_value();
    Reading r;
    const BatchStamps& s = batch.stamps;
    if (!s.known || !s.rising || s.last >= (uint64_t{1} << 63)) return r;
    const Head& h = heads_[head];
    double ticksPerFrame = 0.0;
    if (s.lastPlace > s.firstPlace)
        ticksPerFrame = static_cast<double>(s.last - s.first) / static_cast<double>(s.lastPlace - s.firstPlace);
    else if (!h.ticksPerFrame.empty())
        ticksPerFrame = medianOf(h.ticksPerFrame);
    if (!(ticksPerFrame > 0.0)) return r;
    const double back = static_cast<double>(s.firstPlace) * ticksPerFrame;
    if (back > static_cast<double>(s.first)) return r;
    r.start = static_cast<int64_t>(s.first) - std::llround(back);
    r.ticksPerFrame = ticksPerFrame;
    const uint64_t frames = std::max({batch.frames, batch.announced, s.lastPlace + 1});
    r.spanTicks = static_cast<double>(frames) * ticksPerFrame;
    r.style = called ? Style::Called : Style::Triggered;
    r.calledAt = calledAt;
    r.partnerCallAt = partnerCallAt;
    if (h.previousStart && r.start > *h.previousStart) r.fromPrevious = ticksBetween(*h.previousStart, r.start);
    if (h.hasPrevious) {
        const double gap = ticksBetween(h.previousEnd, r.start);
        r.gapTicks = gap;
        const double continued = continuedWithin(ticksPerFrame);
        if (gap < -continued) {
            r.fell = true;
            return r;
        }
        if (gap <= continued) {
            // The head went on right where it stopped, yet the host saw it
            // wait (a frame's time at least: a shorter wait hides in the half
            // frame a clock's stamps may lie off): its stamps stood still, or
            // stand still as they did before. Unless it goes on after the
            // call that began its run, no call since: it waits for nothing,
            // its link held the start.
            const bool runs = h.calledRun && !called;
            if ((waitedAFrame(h, batch) && !runs) || h.countsFrames) {
                r.stoodStill = true;
                return r;
            }
            if (!called) r.style = Style::Continued;
        } else if (!called) {
            // Whole batches of its own after the last one it handed over:
            // it ran on, those batches lost on their way.
            const double lost = gap / r.spanTicks;
            r.ranOnPastLost = std::abs(lost - std::round(lost)) * r.spanTicks <= continued;
        }
    }
    r.usable = true;
    return r;
}

double HeadStamps::continuedWithin(double ticksPerFrame) {
    // Stamps are whole ticks: two of them lie up to a tick off the moments
    // they stand for, which a head whose frames take a tick or two shows.
    return kContinuedFrames * ticksPerFrame + 1.0;
}

bool HeadStamps::waitedAFrame(const Head& h, const Batch& batch) {
    const Clock::duration waited = batch.start - h.previousLastArrival;
    return batch.timed && !h.framePeriods.empty() && waited > kStillFloor &&
           std::chrono::duration<double>(waited).count() >= medianOf(h.framePeriods);
}

void HeadStamps::taken(int head, const Batch& batch, const Reading& reading) {
    Head& h = heads_[head];
    // Its batches go on from one a start call began, for as long as they go on so.
    // Stamps that said nothing (they did not rise), or that fell with no call
    // since (its clock was set anew as it ran), leave it as it was.
    const bool saidNothing =
        (!reading.usable && !reading.fell && !reading.stoodStill) || (reading.fell && !reading.calledAt);
    if (!saidNothing && (!reading.usable || (reading.style != Style::Continued && !reading.ranOnPastLost)))
        h.calledRun = reading.usable && reading.style == Style::Called;
    if (reading.stoodStill) h.countsFrames = true;
    if (reading.fell || (reading.usable && reading.gapTicks > continuedWithin(reading.ticksPerFrame)))
        h.countsFrames = false;
    h.previousLastArrival = batch.lastArrival;
    h.previousStart = reading.usable ? std::optional<int64_t>(reading.start) : std::nullopt;
    if (batch.timed && batch.ended && batch.frames >= 2 && batch.lastArrival > batch.start)
        keepLast(h.framePeriods,
                 std::chrono::duration<double>(batch.lastArrival - batch.start).count() / static_cast<double>(batch.frames),
                 kHeadWindow);
    const BatchStamps& s = batch.stamps;
    if (s.known && s.rising && s.lastPlace > s.firstPlace)
        keepLast(h.ticksPerFrame,
                 static_cast<double>(s.last - s.first) / static_cast<double>(s.lastPlace - s.firstPlace), kHeadWindow);
    // Where its next batch would go on were it run right after this one
    // (after stamps that wrapped or jumped within it, from its last one).
    const double ticksPerFrame = reading.ticksPerFrame > 0.0 ? reading.ticksPerFrame
                                 : h.ticksPerFrame.empty()   ? 0.0
                                                             : medianOf(h.ticksPerFrame);
    h.hasPrevious = ticksPerFrame > 0.0 && s.known && s.last < (uint64_t{1} << 63);
    if (h.hasPrevious) {
        const uint64_t frames = std::max(batch.frames, s.lastPlace + 1);
        h.previousEnd =
            static_cast<int64_t>(s.last) + std::llround(static_cast<double>(frames - s.lastPlace) * ticksPerFrame);
    }
}

std::optional<double> HeadStamps::toNext(const Reading& reading, const Batch& next) {
    const BatchStamps& s = next.stamps;
    if (!reading.usable || !s.known || !s.rising || s.first >= (uint64_t{1} << 63)) return std::nullopt;
    const double start = static_cast<double>(s.first) - static_cast<double>(s.firstPlace) * reading.ticksPerFrame;
    const double ticks = start - static_cast<double>(reading.start);
    if (!(ticks > 0.0)) return std::nullopt;
    return ticks;
}

bool HeadStamps::runsOnInto(const Reading& reading, const Batch& next) {
    const std::optional<double> ticks = toNext(reading, next);
    return ticks && std::abs(*ticks - reading.spanTicks) <= continuedWithin(reading.ticksPerFrame);
}

ClockRelation::Link ClockRelation::linkOf(const HeadStamps::Reading& first, const HeadStamps::Reading& second,
                                          bool certainPair) {
    Link link{first.start, second.start - first.start, std::nullopt, std::nullopt};
    // Only calls that went together tell how the two lie: the calls that
    // made a certain pair did, whichever each one's nearest call was.
    if (first.calledAt && second.calledAt && (certainPair || first.partnerCallAt == second.calledAt)) {
        link.firstCall = first.calledAt;
        link.callSkew = *second.calledAt - *first.calledAt;
    }
    return link;
}

std::optional<double> ClockRelation::ticksPerSecond(const std::deque<Link>& links) {
    const Link* earliest = nullptr;
    const Link* latest = nullptr;
    for (const Link& link : links) {
        if (!link.firstCall) continue;
        if (!earliest || *link.firstCall < *earliest->firstCall) earliest = &link;
        if (!latest || *link.firstCall > *latest->firstCall) latest = &link;
    }
    if (!earliest || *latest->firstCall <= *earliest->firstCall) return std::nullopt;
    const double seconds = std::chrono::duration<double>(*latest->firstCall - *earliest->firstCall).count();
    const double rate = ticksBetween(earliest->firstStart, latest->firstStart) / seconds;
    if (!(rate > 0.0)) return std::nullopt;
    return rate;
}

ClockRelation::Prediction ClockRelation::fit(const std::deque<Link>& links, const Link& now) {
    Prediction p;
    if (links.size() < kLearntPairs) return p;
    // Called pairs lie as their calls did: the calls' skew, in ticks, taken
    // off every pair's difference, where every one of them tells it.
    const std::optional<double> rate = now.callSkew ? ticksPerSecond(links) : std::nullopt;
    const bool byCalls = rate && std::all_of(links.begin(), links.end(), [](const Link& l) { return l.callSkew.has_value(); });
    auto shift = [&](const Link& link) {
        return byCalls ? *rate * std::chrono::duration<double>(*link.callSkew).count() : 0.0;
    };
    std::deque<double> residues;
    for (const Link& link : links) residues.push_back(static_cast<double>(link.difference) - shift(link));
    const double median = medianOf(residues);
    double scatter = 0.0;
    for (double residue : residues) scatter = std::max(scatter, std::abs(residue - median));
    p.known = true;
    p.byCalls = byCalls;
    p.difference = median + shift(now);
    p.tolerance = kScatterRatio * scatter + kDriftAllowance * std::abs(ticksBetween(links.back().firstStart, now.firstStart));
    return p;
}

ClockRelation::Prediction ClockRelation::predict(const HeadStamps::Reading& first,
                                                 const HeadStamps::Reading& second) const {
    const std::deque<Link>* links = learntFor(first, second);
    return links ? fit(*links, linkOf(first, second)) : Prediction{};
}

const std::deque<ClockRelation::Link>* ClockRelation::learntFor(const HeadStamps::Reading& first,
                                                                const HeadStamps::Reading& second) const {
    using Style = HeadStamps::Style;
    if (first.style == Style::Called && second.style == Style::Called) return &called_;
    // A batch that began within half a frame of where its head's batch
    // before would have gone on, beside one that began on its own, no call
    // making either: a trigger began both (long frames, short gaps).
    if (first.style != Style::Called && second.style != Style::Called &&
        (first.style == Style::Triggered || second.style == Style::Triggered))
        return &triggered_;
    // Continued pairs go as the pair before them went; a called batch beside
    // an uncalled one lies no way the clocks learnt.
    return nullptr;
}

double ClockRelation::nearest(const HeadStamps::Reading& first, const HeadStamps::Reading& second,
                              std::optional<double> apartTicks) {
    // The shorter batch at least: one head's next start lies no nearer.
    const double span = std::min(first.spanTicks, second.spanTicks);
    return std::max(apartTicks.value_or(span), span) / kAloneRatio;
}

Says ClockRelation::judge(const HeadStamps::Reading& first, const HeadStamps::Reading& second,
                          std::optional<double> apartTicks) const {
    if (!first.usable || !second.usable) return Says::Nothing;
    // Each going on right where its head's batch of the last certain pair ended.
    if (first.style == HeadStamps::Style::Continued && second.style == HeadStamps::Style::Continued)
        return afterCertainPair_ ? Says::Pair : Says::Nothing;
    const Prediction p = predict(first, second);
    if (!p.known) return Says::Nothing;
    const double off = ticksBetween(first.start, second.start) - p.difference;
    const double span = std::min(first.spanTicks, second.spanTicks);
    // A relation as wide as the way to a head's nearest other start (a batch
    // one head ran right before its partner) cannot tell the two apart.
    if (std::abs(off) <= p.tolerance) return p.tolerance <= nearest(first, second, apartTicks) ? Says::Pair : Says::Nothing;
    // Heads started by calls one after the other lie as far apart as the
    // host made the calls: a batch without a partner is the calls' or the
    // counts' to tell; a batch that looks run on may have been.
    if (first.style != HeadStamps::Style::Triggered || second.style != HeadStamps::Style::Triggered)
        return Says::Nothing;
    if (std::abs(off) >= std::max(kAloneRatio * p.tolerance, span / 2))
        return off > 0 ? Says::FirstAlone : Says::SecondAlone;
    return Says::Nothing;
}

Says ClockRelation::judgeByCalledOffset(const HeadStamps::Reading& first, const HeadStamps::Reading& second) const {
    if (!first.usable || !second.usable || first.style != HeadStamps::Style::Triggered ||
        second.style != HeadStamps::Style::Triggered || triggered_.size() >= kLearntPairs)
        return Says::Nothing;
    const std::optional<double> rate = ticksPerSecond(called_);
    if (!rate) return Says::Nothing;
    // The called pairs' residue: as a pair of calls no time apart would lie.
    Link now = linkOf(first, second);
    now.callSkew = Clock::duration::zero();
    const Prediction p = fit(called_, now);
    if (!p.known || !p.byCalls) return Says::Nothing;
    const double tolerance = p.tolerance + *rate * std::chrono::duration<double>(kTriggerSkew).count();
    const double off = ticksBetween(first.start, second.start) - p.difference;
    // Each head's batch before lies its gap further off: beyond the
    // tolerance by kGapRatio, it cannot be the partner.
    if (std::abs(off) <= tolerance)
        return std::min(first.gapTicks, second.gapTicks) >= std::abs(off) + kGapRatio * tolerance ? Says::Pair
                                                                                                 : Says::Nothing;
    if (std::abs(off) >= std::max(kAloneRatio * tolerance, std::min(first.spanTicks, second.spanTicks) / 2))
        return off > 0 ? Says::FirstAlone : Says::SecondAlone;
    return Says::Nothing;
}

bool ClockRelation::confirms(const HeadStamps::Reading& first, const HeadStamps::Reading& second, bool useCalls,
                             std::optional<double> apartTicks) const {
    if (!first.usable || !second.usable) return false;
    const std::deque<Link>* links = learntFor(first, second);
    if (!links) return false;
    std::optional<Link> newest;
    if (!links->empty()) newest = links->back();
    // Where its style has no certain pair yet, the newest of the other
    // style, as far as the nearest other start tells: the heads began then
    // as the calls lay, now as these calls lie or one trigger starts them.
    const bool otherStyle = !newest && apartTicks && newestAny_;
    if (otherStyle) newest = newestAny_;
    if (!newest) return false;
    // As the newest pair lay, the calls' skew taken off where that is known.
    const Link now = linkOf(first, second);
    const std::optional<double> rate = ticksPerSecond(called_);
    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    double expected = static_cast<double>(newest->difference);
    double within = nearest(first, second, apartTicks) - kDriftAllowance * std::abs(ticksBetween(newest->firstStart, first.start));
    if (otherStyle) {
        // A run's one pair of calls tells no rate: the host saw its batches come.
        const std::optional<double> otherRate = ticksPerHostSecond();
        if (!otherRate) return false;
        expected += *otherRate * (seconds(now.callSkew.value_or(Clock::duration::zero())) -
                                  seconds(newest->callSkew.value_or(Clock::duration::zero())));
    } else if (useCalls && now.callSkew && newest->callSkew && rate) {
        expected += *rate * seconds(*now.callSkew - *newest->callSkew);
    }
    return std::abs(ticksBetween(first.start, second.start) - expected) <= within;
}

void ClockRelation::paired(const HeadStamps::Reading& first, const HeadStamps::Reading& second, bool certain,
                           std::optional<Clock::time_point> firstArrived) {
    afterCertainPair_ = certain;
    afterPair_ = true;
    if (certain && first.usable && firstArrived) {
        const Arrived arrived{first.start, *firstArrived};
        (earliestArrived_ ? newestArrived_ : earliestArrived_) = arrived;
    }
    if (!certain || !first.usable || !second.usable || first.style != second.style ||
        first.style == HeadStamps::Style::Continued)
        return;
    newestAny_ = linkOf(first, second, true);
    keepLast(first.style == HeadStamps::Style::Called ? called_ : triggered_, *newestAny_, kKeptPairs);
}

void ClockRelation::forget() {
    called_.clear();
    triggered_.clear();
    newestAny_.reset();
    earliestArrived_.reset();
    newestArrived_.reset();
    afterCertainPair_ = afterPair_ = false;
}

std::optional<double> ClockRelation::ticksPerHostSecond() const {
    const std::optional<double> rate = ticksPerSecond(called_);
    return rate ? rate : arrivalRate();
}

std::optional<double> ClockRelation::arrivalRate() const {
    if (!earliestArrived_ || !newestArrived_ || newestArrived_->at <= earliestArrived_->at) return std::nullopt;
    const double rate = ticksBetween(earliestArrived_->start, newestArrived_->start) /
                        std::chrono::duration<double>(newestArrived_->at - earliestArrived_->at).count();
    if (!(rate > 0.0)) return std::nullopt;
    return rate;
}

bool ClockRelation::continueUncertainPair(const HeadStamps::Reading& first, const HeadStamps::Reading& second) const {
    return first.usable && second.usable && first.style == HeadStamps::Style::Continued &&
           second.style == HeadStamps::Style::Continued && afterPair_ && !afterCertainPair_;
}

}  // namespace pairing
