// How mirevo-sensor-sim reads its --hold-data option.
#include "tools/sensor_sim/data_hold_schedule.h"

#include <gtest/gtest.h>

namespace {

using sensor_sim::DataHoldPlan;
using sensor_sim::parseDataHoldPlan;
using Heartbeats = sensor_sim::DataChannelService::Heartbeats;

// Each text must parse to the length, period and heartbeat handling in its row; a text without an
// every= part reads as a period of 0, and heartbeats stay Held unless the bare word "heartbeats"
// is given.
TEST(DataHoldOption, ReadsLengthPeriodAndHeartbeats) {
    struct Case {
        const char* text;
        long long length;
        long long every;
        Heartbeats heartbeats;
    };
    const Case cases[] = {
        {"300", 300, 0, Heartbeats::Held},
        {"300,every=5000", 300, 5000, Heartbeats::Held},
        {"2000,heartbeats", 2000, 0, Heartbeats::Pass},
        {"2000,heartbeats,every=10000", 2000, 10000, Heartbeats::Pass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<DataHoldPlan> plan = parseDataHoldPlan(c.text, &error);
        // On failure the parser's reason is printed, so the failing case says why it was refused.
        ASSERT_TRUE(plan.has_value()) << error;
        EXPECT_EQ(plan->length.count(), c.length);
        EXPECT_EQ(plan->every.count(), c.every);
        EXPECT_EQ(plan->heartbeats, c.heartbeats);
    }
}

// Each text must yield no plan; a period at or below the length, a repeated every=, an empty part,
// a unit suffix and a length of zero or less are all refused.
TEST(DataHoldOption, RefusesWhatIsNoHoldWithAReason) {
    const char* const refused[] = {
        "",                      // no length
        "0",                     // a hold of nothing
        "-5",
        "300ms",
        "300,",                  // an empty part
        "300,,heartbeats",
        "300,every=300",         // the link would never flow
        "300,every=100",
        "300,every=",
        "300,every=5000,every=6000",
        "300,heartbeat",
        "99999999999999999999",  // beyond a day
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(parseDataHoldPlan(text, &error).has_value());
        // A refusal must also fill error, so no refusal comes without its reason.
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
