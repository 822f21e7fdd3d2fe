#include "tools/sensor_sim/head_clock.h"

#include <cmath>

namespace sensor_sim {

uint64_t HeadClock::reading(std::chrono::nanoseconds elapsed, int64_t offsetTicks, double driftPpm,
                            int64_t ticksPerSecond) {
    // Whole ticks in integers, so that a clock without drift steps by exactly
    // the ticks of any whole number of them; the drift's share in long double,
    // exact to well below a tick over any run.
    const __int128 nanoseconds = elapsed.count();
    const __int128 ticks = nanoseconds * ticksPerSecond / 1000000000;
    const long double drift =
        static_cast<long double>(nanoseconds) * ticksPerSecond * driftPpm / 1e15L;
    const __int128 total = ticks + static_cast<__int128>(std::floor(drift)) + offsetTicks;
    return static_cast<uint64_t>(total);
}

void HeadClock::restart(Moment now) {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = now;
    framesMeasured_ = 0;
    lastStamp_.reset();
}

void HeadClock::setOffset(int64_t ticks) {
    std::lock_guard<std::mutex> lock(mutex_);
    offsetTicks_ = ticks;
}

void HeadClock::setAnew(std::chrono::nanoseconds by) {
    std::lock_guard<std::mutex> lock(mutex_);
    offsetTicks_ += static_cast<int64_t>(static_cast<__int128>(by.count()) * ticksPerSecond_ / 1000000000);
    lastStamp_.reset();
}

void HeadClock::setDriftPpm(double ppm) {
    std::lock_guard<std::mutex> lock(mutex_);
    driftPpm_ = ppm;
}

void HeadClock::setTicksPerSecond(int64_t ticks) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ticks > 0) ticksPerSecond_ = ticks;
}

void HeadClock::setStamps(FrameStamps stamps) {
    std::lock_guard<std::mutex> lock(mutex_);
    stamps_ = stamps;
}

FrameStamps HeadClock::stamps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stamps_;
}

uint64_t HeadClock::ticksAt(Moment moment) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reading(moment - started_, offsetTicks_, driftPpm_, ticksPerSecond_);
}

uint64_t HeadClock::stampFrame(Moment measured) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++framesMeasured_;
    switch (stamps_) {
        case FrameStamps::Clock: {
            // A head measures one frame at a time: frames made faster than
            // its clock ticks (sent as fast as the socket takes them) get
            // the next tick, as no two frames share one.
            uint64_t stamp = reading(measured - started_, offsetTicks_, driftPpm_, ticksPerSecond_);
            if (lastStamp_ && stamp <= *lastStamp_) stamp = *lastStamp_ + 1;
            lastStamp_ = stamp;
            return stamp;
        }
        case FrameStamps::FrameCount:
            return framesMeasured_;
        case FrameStamps::Zero:
            break;
    }
    return 0;
}

}  // namespace sensor_sim
