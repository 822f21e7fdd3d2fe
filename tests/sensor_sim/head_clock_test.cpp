// A simulated head's clock, which stamps its frames: its reading over long
// runs (offset, drift, tick length) without waiting for them, and the ways a
// head may stamp.
#include "tools/sensor_sim/head_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using namespace std::chrono_literals;
using sensor_sim::FrameStamps;
using sensor_sim::HeadClock;

TEST(HeadClockReading, CountsTicksSinceTheStartPlusTheOffsetRunningFastOrSlowByTheDrift) {
    struct Case {
        const char* what;
        std::chrono::nanoseconds elapsed;
        int64_t offset;
        double ppm;
        int64_t ticksPerSecond;
        uint64_t expected;
    };
    const Case cases[] = {
        {"a second in microseconds", 1s, 0, 0.0, 1000000, 1000000},
        {"an offset", 1s, 5000, 0.0, 1000000, 1005000},
        {"100 ppm fast over 1000 s", 1000s, 0, 100.0, 1000000, 1000100000},
        {"100 ppm slow over 1000 s", 1000s, 0, -100.0, 1000000, 999900000},
        {"a day 1 ppm fast in nanoseconds", 86400s, 0, 1.0, 1000000000, 86400086400000},
        {"a week 50 ppm fast, an offset of 1000 s", 604800s, 1000000000, 50.0, 1000000, 605830240000},
        {"0.25 ppm slow over 4000 s", 4000s, 0, -0.25, 1000000, 3999999000},
        {"millisecond ticks", 2500ms, 0, 0.0, 1000, 2500},
        {"a part of a tick is not yet a tick", 1999ns, 0, 0.0, 1000000, 1},
        {"a negative offset wraps as a counter", 0s, -1, 0.0, 1000000, std::numeric_limits<uint64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HeadClock::reading(c.elapsed, c.offset, c.ppm, c.ticksPerSecond), c.expected);
    }
}

// Frames one line period apart: without drift their stamps step by the
// period's ticks exactly, wherever the run began; with a drift by the period
// run fast, within the tick a reading rounds to.
TEST(HeadClockReading, FramesALinePeriodApartStepByThePeriodRunFastOrSlow) {
    constexpr auto kBegin = 123456789ns;  // not on a tick
    constexpr auto kPeriod = 1000us;
    constexpr int kFrames = 1000;
    for (const double ppm : {0.0, 200.0, -3000.0}) {
        SCOPED_TRACE(std::to_string(ppm) + " ppm");
        const double step = 1000.0 * (1.0 + ppm * 1e-6);
        uint64_t previous = HeadClock::reading(kBegin, 0, ppm);
        const uint64_t first = previous;
        int off = 0;
        for (int f = 1; f < kFrames; ++f) {
            const uint64_t stamp = HeadClock::reading(kBegin + f * kPeriod, 0, ppm);
            const double stepped = static_cast<double>(stamp - previous);
            off += ppm == 0.0 ? stepped != step : (stepped < step - 1.0 || stepped > step + 1.0);
            previous = stamp;
        }
        EXPECT_EQ(off, 0);
        EXPECT_NEAR(static_cast<double>(previous - first), step * (kFrames - 1), 1.0);
    }
}

// The ways a head stamps: its clock (an offset set), the count of the frames
// it measured (standing still while it waits for a start), or nothing; a
// restart starts either anew.
TEST(HeadClockStamps, AClockAFrameCountOrZeroEachStartingAnewWithTheHead) {
    struct Case {
        FrameStamps stamps;
        std::vector<uint64_t> expected;
    };
    const Case cases[] = {
        {FrameStamps::Clock, {8000, 9000, 507000, 8000}},
        {FrameStamps::FrameCount, {1, 2, 3, 1}},
        {FrameStamps::Zero, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stamps));
        HeadClock clock;
        clock.setOffset(7000);
        clock.setStamps(c.stamps);
        const HeadClock::Moment start = std::chrono::steady_clock::now();
        clock.restart(start);
        std::vector<uint64_t> stamps;
        stamps.push_back(clock.stampFrame(start + 1ms));
        stamps.push_back(clock.stampFrame(start + 2ms));
        // Half a second of waiting for the next start.
        stamps.push_back(clock.stampFrame(start + 500ms));
        clock.restart(start + 1s);
        stamps.push_back(clock.stampFrame(start + 1s + 1ms));
        EXPECT_EQ(stamps, c.expected);
        EXPECT_EQ(clock.ticksAt(start + 1s + 3ms), 10000u) << "the clock reads on whatever the head stamps";
    }
}

}  // namespace
