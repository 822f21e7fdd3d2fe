#pragma once
// A head's own clock, as the frame header's time stamp carries it: the time
// since the head started, in ticks (1 tick = 1 us unless set otherwise),
// plus an offset, running fast or slow against the host's steady clock by a
// drift in parts per million. Two heads therefore differ by their start
// moments plus whatever offsets and drifts a test sets; nothing of a batch's
// or frame's number goes into a stamp. A restart of the head starts its
// clock from the offset again.
//
// Not every device stamps with a clock: a head may stamp the count of the
// frames it measured since it started (it stands still while the head waits
// for a start), or nothing at all (0). Offset and drift shape the clock only.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace sensor_sim {

enum class FrameStamps { Clock, FrameCount, Zero };

class HeadClock {
public:
    using Moment = std::chrono::steady_clock::time_point;
    static constexpr int64_t kDefaultTicksPerSecond = 1000000;

    // The clock's reading `elapsed` after its start: offsetTicks plus the
    // elapsed ticks, driftPpm parts per million more (fewer when negative).
    // Wraps as a 64-bit counter does (a negative offset reads near 2^64).
    static uint64_t reading(std::chrono::nanoseconds elapsed, int64_t offsetTicks, double driftPpm,
                            int64_t ticksPerSecond = kDefaultTicksPerSecond);

    // Starts at construction; the head restarts it when it starts.
    HeadClock() : started_(std::chrono::steady_clock::now()) {}
    HeadClock(const HeadClock&) = delete;
    HeadClock& operator=(const HeadClock&) = delete;

    // The head starts: the clock reads the offset now, no frame measured yet.
    void restart(Moment now = std::chrono::steady_clock::now());

    // Any time; they hold across restarts.
    void setOffset(int64_t ticks);
    // The clock set anew, `by` ahead (back when negative) from now on, as a
    // time sync or a controller setting its heads' clocks does: the next
    // stamp may lie below the one before. Holds across restarts.
    void setAnew(std::chrono::nanoseconds by);
    void setDriftPpm(double ppm);
    void setTicksPerSecond(int64_t ticks);
    void setStamps(FrameStamps stamps);
    FrameStamps stamps() const;

    // The clock's reading at a moment (whatever the head stamps frames with).
    uint64_t ticksAt(Moment moment) const;
    // The time stamp of a frame the head measured at `measured`; counts the
    // frame (FrameStamps::FrameCount: the frames measured since the head
    // started, this one included).
    uint64_t stampFrame(Moment measured);

private:
    mutable std::mutex mutex_;
    Moment started_;
    int64_t offsetTicks_ = 0;
    double driftPpm_ = 0.0;
    int64_t ticksPerSecond_ = kDefaultTicksPerSecond;
    FrameStamps stamps_ = FrameStamps::Clock;
    uint64_t framesMeasured_ = 0;
    std::optional<uint64_t> lastStamp_;  // the clock's last frame stamp since it started
};

}  // namespace sensor_sim
