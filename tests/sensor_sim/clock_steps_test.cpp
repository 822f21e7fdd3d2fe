// How mirevo-sensor-sim reads --set-clock, and a head clock set anew.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "tools/sensor_sim/clock_steps.h"
#include "tools/sensor_sim/head_clock.h"

namespace {

using namespace std::chrono_literals;

TEST(SetClockOption, ReadsEachStepsBatchFrameAndSize) {
    struct Case {
        const char* text;
        std::vector<std::tuple<uint32_t, int, long long>> steps;  // batch, after frame, ms
    };
    const Case cases[] = {
        {"360@9", {{9, -1, 360}}},
        {"-500@9:24", {{9, 24, -500}}},
        {"3000@1,-3000@4:0", {{1, -1, 3000}, {4, 0, -3000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto steps = sensor_sim::parseClockSteps(c.text, &error);
        ASSERT_TRUE(steps.has_value()) << error;
        std::vector<std::tuple<uint32_t, int, long long>> read;
        for (const sensor_sim::ClockStep& step : *steps)
            read.emplace_back(step.batch, step.afterFrame, std::chrono::duration_cast<std::chrono::milliseconds>(step.by).count());
        EXPECT_EQ(read, c.steps);
    }
}

TEST(SetClockOption, RefusesWhatIsNoStepWithAReason) {
    const char* const refused[] = {"", "360", "@9", "360@", "360@0", "360@9:", "360@9:-1", "3.5@9", "360ms@9",
                                   "360@9,", "360@9,,1@2", "99999999999@1", "360@x", "--360@9"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(sensor_sim::parseClockSteps(text, &error).has_value());
        EXPECT_FALSE(error.empty());
    }
}

// Set back, the clock stamps the next frame below the one before, as a head
// whose clock a sync set back does; set ahead, the stamps jump by the step.
TEST(HeadClock, SetAnewJumpsTheStampsEitherWay) {
    sensor_sim::HeadClock clock;
    const auto start = std::chrono::steady_clock::now();
    clock.restart(start);
    const uint64_t first = clock.stampFrame(start + 10ms);
    clock.setAnew(-5ms);
    const uint64_t back = clock.stampFrame(start + 11ms);
    EXPECT_EQ(static_cast<int64_t>(back) - static_cast<int64_t>(first), 1000 - 5000);
    clock.setAnew(360ms);
    const uint64_t ahead = clock.stampFrame(start + 12ms);
    EXPECT_EQ(static_cast<int64_t>(ahead) - static_cast<int64_t>(back), 1000 + 360000);
}

}  // namespace
