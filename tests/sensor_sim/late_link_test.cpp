// The slow data link's parts that need no socket: the lateness through a
// chain of stretches as the head starts its batches, what goes when as the
// lateness falls and rises, and how mirevo-sensor-sim reads --late-data.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tools/sensor_sim/late_data_plan.h"
#include "tools/sensor_sim/late_link.h"

namespace {

using namespace std::chrono_literals;
using sensor_sim::Bytes;
using sensor_sim::BytesOnTheWay;
using sensor_sim::LateChain;
using sensor_sim::LateStretch;
using Heartbeats = sensor_sim::DataChannelService::Heartbeats;

TEST(LateChain, EachStretchCoversItsBatchesThenTheLinkIsOnTime) {
    struct Case {
        const char* what;
        std::vector<LateStretch> chain;
        std::vector<long long> lateAtEachStart;  // ms, from the first start after the chain was set
    };
    const Case cases[] = {
        {"no stretch", {}, {0, 0}},
        {"one stretch", {{300ms, 2}}, {300, 300, 0, 0}},
        {"a slow link that recovers", {{1500ms, 4}, {2500ms, 1}, {2500ms, 4}},
         {1500, 1500, 1500, 1500, 2500, 2500, 2500, 2500, 2500, 0, 0}},
        {"on time between late stretches", {{600ms, 1}, {0ms, 2}, {1000ms, 1}}, {600, 0, 0, 1000, 0}},
        {"a stretch of no batches is passed over", {{200ms, 0}, {400ms, 1}}, {400, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LateChain chain(c.chain);
        std::vector<long long> late;
        for (size_t start = 0; start < c.lateAtEachStart.size(); ++start) late.push_back(chain.batchBegins().count());
        EXPECT_EQ(late, c.lateAtEachStart);
    }
}

// Sent at t0 and t0 + 10 ms on a link 100 ms late: nothing before 100 ms,
// then each in order once it was sent that long ago. The link's present
// lateness applies to what is on the way: when it falls everything due
// goes at once, when it rises bytes wait longer; passing bytes go first.
TEST(BytesOnTheWay, GoOnceSentAsLongAgoAsTheLinkIsLateNow) {
    using Clock = BytesOnTheWay::Clock;
    const Clock::time_point t0 = Clock::now();
    int connection = 0;
    BytesOnTheWay::Key key = &connection;
    auto piece = [](uint8_t n) { return Bytes(3, n); };
    auto load = [&](BytesOnTheWay& way) {
        const Bytes a = piece(1), b = piece(2);
        way.push(key, a.data(), a.size(), t0);
        way.push(key, b.data(), b.size(), t0 + 10ms);
    };
    auto take = [&](BytesOnTheWay& way, Clock::time_point now, std::chrono::milliseconds late) {
        std::vector<Bytes> out;
        way.takeDue(now, late, &out);
        return out;
    };

    BytesOnTheWay steady;
    load(steady);
    EXPECT_EQ(steady.bytes(), 6u);
    EXPECT_EQ(steady.nextDue(100ms), t0 + 100ms);
    EXPECT_TRUE(take(steady, t0 + 99ms, 100ms).empty());
    EXPECT_EQ(take(steady, t0 + 105ms, 100ms), std::vector<Bytes>{piece(1)});
    EXPECT_EQ(take(steady, t0 + 110ms, 100ms), std::vector<Bytes>{piece(2)});
    EXPECT_TRUE(steady.empty());

    BytesOnTheWay falling;
    load(falling);
    EXPECT_EQ(take(falling, t0 + 20ms, 0ms), (std::vector<Bytes>{piece(1), piece(2)}));

    BytesOnTheWay rising;
    load(rising);
    EXPECT_TRUE(take(rising, t0 + 150ms, 1000ms).empty());
    EXPECT_EQ(rising.nextDue(1000ms), t0 + 1000ms);

    BytesOnTheWay passing;
    load(passing);
    const Bytes beat = piece(9);
    passing.pushPassing(key, beat.data(), beat.size());
    EXPECT_EQ(take(passing, t0 + 20ms, 100ms), std::vector<Bytes>{piece(9)});
    EXPECT_EQ(passing.bytes(), 6u) << "passing bytes count against no capacity";

    BytesOnTheWay ended;
    load(ended);
    ended.drop(key);
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(ended.bytes(), 0u);
}

TEST(LateDataOption, ReadsTheChainAndHeartbeats) {
    struct Case {
        const char* text;
        std::vector<std::pair<long long, int>> chain;
        Heartbeats heartbeats;
    };
    const Case cases[] = {
        {"300:1", {{300, 1}}, Heartbeats::Held},
        {"1500:4,2500:1,2500:4", {{1500, 4}, {2500, 1}, {2500, 4}}, Heartbeats::Held},
        {"0:3,800:2,heartbeats", {{0, 3}, {800, 2}}, Heartbeats::Pass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto plan = sensor_sim::parseLateDataPlan(c.text, &error);
        ASSERT_TRUE(plan.has_value()) << error;
        std::vector<std::pair<long long, int>> chain;
        for (const LateStretch& stretch : plan->chain) chain.emplace_back(stretch.late.count(), stretch.batches);
        EXPECT_EQ(chain, c.chain);
        EXPECT_EQ(plan->heartbeats, c.heartbeats);
    }
}

TEST(LateDataOption, RefusesWhatIsNoChainWithAReason) {
    const char* const refused[] = {
        "",  "300",        "300:",      ":4",          "300:0",    "-300:2",  "300:-2", "300ms:2",
        "300:2,",          "300:2,,400:1", "heartbeats", "heartbeats,300:2", "300:2,heartbeats,400:1",
        "300:2,heartbeat", "99999999999:1",  // beyond a day
        "300:2:4",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(sensor_sim::parseLateDataPlan(text, &error).has_value());
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
