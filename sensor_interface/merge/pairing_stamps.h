#pragma once
// The heads' own time stamps as a witness of which batches go together. A
// head stamps each frame when it measures it: two heads started together
// began their batches at one moment, which their stamps tell however late
// their bytes reached the host. The two heads' clocks differ by an offset
// (and drift slowly), learnt from pairs known to go together; through it a
// batch's first stamp names its partner's.
#include <array>
#include <deque>
#include <optional>

#include "sensor_interface/merge/pairing_batch.h"

namespace pairing {

class HeadStamps {
public:
    // How a batch began, as the start calls and its head's stamps tell:
    // after a start call on its head, right where its head's previous batch
    // ended (the head ran them back to back), or on its own (a trigger input).
    enum class Style { Continued, Called, Triggered };

    // A batch placed on its head's clock.
    struct Reading {
        bool usable = false;  // its stamps say when it began
        int64_t start = 0;    // its first frame's stamp (from the first whole frame's, by its place)
        double ticksPerFrame = 0.0;
        double spanTicks = 0.0;  // as long as its frames (announced, or handed over)
        double gapTicks = -1.0;            // from its head's previous batch's end (negative: not known)
        std::optional<double> fromPrevious;  // from its head's previous batch's start, where that was read
        Style style = Style::Triggered;
        std::optional<Clock::time_point> calledAt;       // the start call that made it
        std::optional<Clock::time_point> partnerCallAt;  // the other id's call that went with that one
        // Not usable: its stamps fell below its head's previous batch (the
        // head restarted, or its clock was set back), or they went on right
        // after that batch while the host saw the head wait (they count
        // frames, not time).
        bool fell = false;
        bool stoodStill = false;
        // Not called, it began whole batches of its own after its head's
        // previous one ended: its head ran on, those batches lost.
        bool ranOnPastLost = false;
    };

    // A stamp this close to where the head's previous batch would have
    // stamped its next frame (in frames, and a tick) continues that batch.
    static constexpr double kContinuedFrames = 0.5;
    // A head that waited this long between batches as the host saw it, and a
    // frame's time at least, its stamps going on as if it had not, counts
    // frames (unless it runs on after the call that began its run: its link
    // held the start). It is taken for one until a gap shows a clock.
    static constexpr Clock::duration kStillFloor = std::chrono::milliseconds(2);
    // A head's ticks per frame and time per frame: the median of its recent batches, this many.
    static constexpr size_t kHeadWindow = 8;

    // calledAt: the start call that made the batch, if one did; partnerCallAt:
    // the call on the other id that went with it.
    Reading read(int head, const Batch& batch, std::optional<Clock::time_point> calledAt,
                 std::optional<Clock::time_point> partnerCallAt) const;
    // A head's batch taken off (after anything told of the pair it went in).
    void taken(int head, const Batch& batch, const Reading& reading);
    // Ticks from a batch read as `reading` to the start of the batch its head
    // began next, where that one's stamps tell it.
    static std::optional<double> toNext(const Reading& reading, const Batch& next);
    // Whether the batch its head began next goes on right where the batch
    // read as `reading` ended (the head ran them back to back).
    static bool runsOnInto(const Reading& reading, const Batch& next);

private:
    struct Head {
        bool hasPrevious = false;
        int64_t previousEnd = 0;    // the stamp its previous batch's next frame would have had
        std::optional<int64_t> previousStart;  // its previous batch's start stamp, where it was read
        Clock::time_point previousLastArrival{};
        std::deque<double> ticksPerFrame;  // of its recent batches
        std::deque<double> framePeriods;   // seconds a frame of its recent batches took to come
        bool calledRun = false;            // its batches go on from one a start call began (lost ones between)
        bool countsFrames = false;         // its stamps stood still while it waited, no gap since
    };
    // Whether the host saw the head wait a frame's time or more between its
    // last batch's end and this one's start.
    static bool waitedAFrame(const Head& h, const Batch& batch);
    // How far (ticks) a stamp may lie from where a batch would go on and still continue it.
    static double continuedWithin(double ticksPerFrame);
    std::array<Head, 2> heads_;
};

// The relation of the two heads' clocks, learnt from pairs known to go together.
class ClockRelation {
public:
    // Certain pairs of a called or triggered style before its relation
    // speaks (batches run back to back go as the pair before them went).
    static constexpr size_t kLearntPairs = 3;
    static constexpr size_t kKeptPairs = 7;
    // A pair lies within this many times the relation's scatter over the
    // pairs it learnt from, plus kDriftAllowance of the ticks since its
    // newest pair (two crystals drift apart by up to 2e-4).
    static constexpr double kScatterRatio = 3.0;
    static constexpr double kDriftAllowance = 2e-4;
    // It gives a batch no partner only where its would-be partner lies
    // kAloneRatio tolerances and half a batch away.
    static constexpr double kAloneRatio = 4.0;

    // What the clocks say of the two oldest batches.
    // apartTicks: as for confirms; a relation wider than a kAloneRatio-th of
    // it names no pair.
    Says judge(const HeadStamps::Reading& first, const HeadStamps::Reading& second,
               std::optional<double> apartTicks) const;
    // Whether the two lie as the newest certain pair of their style did
    // (within 1/kAloneRatio of `apartTicks` or of the shorter batch,
    // whichever is longer, less what the clocks may have drifted since), so
    // that another witness naming them is borne out.
    // useCalls: called pairs lie as their calls did (their skew taken off).
    // apartTicks: how far the nearest other start of either head lies from
    // theirs on its own clock (none known: the shorter batch); where it is
    // known and their style has no certain pair yet, the newest pair of the
    // other style, both pairs' calls' skews taken off (ticksPerHostSecond).
    bool confirms(const HeadStamps::Reading& first, const HeadStamps::Reading& second, bool useCalls,
                  std::optional<double> apartTicks = std::nullopt) const;

    // Before a trigger's certain pairs taught its relation: the clocks'
    // offset the called pairs showed (their calls' skew taken off), a
    // trigger input starting both heads within kTriggerSkew of each other. A
    // triggered batch whose would-be partner lies kAloneRatio times that
    // (and the offset's tolerance, and half a batch) off it has none; two
    // that lie within it go together where each began so long after its
    // head's previous batch ended that this one lies kGapRatio tolerances
    // further off. It assumes the wiring, as the moments do: the moments
    // must agree.
    static constexpr Clock::duration kTriggerSkew = std::chrono::milliseconds(10);
    static constexpr double kGapRatio = 2.0;
    Says judgeByCalledOffset(const HeadStamps::Reading& first, const HeadStamps::Reading& second) const;

    // How many ticks of the first head's clock a second of the host's takes:
    // from the called pairs' calls, else from when certain pairs' starts came.
    std::optional<double> ticksPerHostSecond() const;

    // A pair taken off; certain: it teaches the relation of its style.
    // firstArrived: when the first head's start reached the host, where it
    // came as measured (not in a flush).
    void paired(const HeadStamps::Reading& first, const HeadStamps::Reading& second, bool certain,
                std::optional<Clock::time_point> firstArrived = std::nullopt);
    // A batch taken off without a partner.
    void unpaired() { afterPair_ = afterCertainPair_ = false; }
    // The two go on right where the heads' last batches, a pair not certain,
    // ended: they go as that pair went, no more certain.
    bool continueUncertainPair(const HeadStamps::Reading& first, const HeadStamps::Reading& second) const;
    // What was learnt no longer holds (a head restarted, its clock was set
    // anew, or other witnesses overruled it): learnt anew.
    void forget();

private:
    struct Link {
        int64_t firstStart;  // the first head's batch's start stamp
        int64_t difference;  // the second head's start stamp less the first's
        std::optional<Clock::time_point> firstCall;  // the calls that made them
        std::optional<Clock::duration> callSkew;     // the second's call less the first's
    };
    // How near the nearest other start a pair may lie for the clocks to
    // tell it: a kAloneRatio-th of `apartTicks`, or of the shorter batch
    // where that is longer.
    static double nearest(const HeadStamps::Reading& first, const HeadStamps::Reading& second,
                          std::optional<double> apartTicks);
    static Link linkOf(const HeadStamps::Reading& first, const HeadStamps::Reading& second, bool certainPair = false);
    // How many ticks of the first head's clock a second of the host's takes,
    // from the called pairs' stamps and calls furthest apart: a called pair
    // then lies as the heads' calls lay, their skew in ticks taken off.
    static std::optional<double> ticksPerSecond(const std::deque<Link>& links);
    struct Prediction {
        bool known = false;
        double difference = 0.0;
        double tolerance = 0.0;
        bool byCalls = false;  // the calls' skew taken off
    };
    Prediction predict(const HeadStamps::Reading& first, const HeadStamps::Reading& second) const;
    // The certain pairs of the two batches' style (none for continued pairs,
    // or a called batch with an uncalled one).
    const std::deque<Link>* learntFor(const HeadStamps::Reading& first, const HeadStamps::Reading& second) const;
    static Prediction fit(const std::deque<Link>& links, const Link& now);

    std::deque<Link> called_, triggered_;  // certain pairs of each style
    std::optional<Link> newestAny_;        // the newest of them, either style
    // The first head's clock against the host's, from the earliest and the
    // newest certain pair (of any style, runs too) whose start came as
    // measured: how many ticks a second takes where no two pairs' calls tell.
    struct Arrived {
        int64_t start;
        Clock::time_point at;
    };
    std::optional<Arrived> earliestArrived_, newestArrived_;
    std::optional<double> arrivalRate() const;
    // The heads' last batches taken off were a certain pair: batches that
    // each go on right where those ended (run back to back) go together.
    bool afterCertainPair_ = false;
    bool afterPair_ = false;  // certain or not
};

}  // namespace pairing
