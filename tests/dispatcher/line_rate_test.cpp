/*
 * Checks the line-rate rules of the setting dispatcher against the fake transport of
 * DispatcherOnFake. Each Fixture is a fresh fake sensor with registers, failing writes, a maximum
 * rate and a log of every exchange, W for a write and R for a read, plus the dispatcher wired to
 * it. Tests call applyLineRate or setInt and compare the whole exchange log in order, so an extra,
 * missing or reordered register access fails them. The last tests check the pure conversions of
 * setting_rules.
 */
#include <gtest/gtest.h>
#include <cstdint>

#include "sensor_interface/settings/setting_dispatcher_rules.h"
#include "tests/dispatcher/fake_setting_transport.h"

using namespace dispatcher_test;

namespace {

using Fixture = DispatcherOnFake;

TEST(LineRateRule, RaisesTheUserPeriodToTheMinimum) {
    Fixture f;
    // Register 768 holds a stored user period of 300, shorter than the 500 that 2000 Hz gives.
    // With the user period off (767 unset), the rule writes 500 both to 768 and to the period
    // register 144.
    f.sensor.registers[768] = 300;
    EXPECT_EQ(f.dispatcher.applyLineRate(2000), HVQ5_RC_OK);
    const std::vector<Exchange> expected = {W(768, 500), W(144, 500)};
    EXPECT_EQ(f.sensor.log, expected);
}

TEST(LineRateRule, UsesTheUserPeriodWhenItIsOn) {
    Fixture f;
    // With 767 set, the stored 800 is used as is and 768 is not rewritten.
    f.sensor.registers[767] = 1;
    f.sensor.registers[768] = 800;
    EXPECT_EQ(f.dispatcher.applyLineRate(2000), HVQ5_RC_OK);
    EXPECT_EQ(f.sensor.log, std::vector<Exchange>{W(144, 800)});
}

TEST(LineRateRule, NewerHeadsInWorkModeTakeTheirOwnPeriod) {
    Fixture f;
    // 0x1702F in 166 with 842 set counts as a newer head in work mode, so the period in 875 is
    // written even though the rate is 0.
    f.sensor.registers[166] = 0x1702F;
    f.sensor.registers[842] = 1;
    f.sensor.registers[875] = 1234;
    EXPECT_EQ(f.dispatcher.applyLineRate(0), HVQ5_RC_OK);
    EXPECT_EQ(f.sensor.log, std::vector<Exchange>{W(144, 1234)});
}

TEST(LineRateRule, NoLineRateAtAllKeepsTheOldPeriod) {
    Fixture f;
    // Rate 0 without a user or head period leaves nothing to derive a period from, so the rule
    // refuses before any exchange.
    EXPECT_EQ(f.dispatcher.applyLineRate(0), HVQ5_RC_BAD_ARGUMENT);
    EXPECT_TRUE(f.sensor.log.empty());
}

TEST(LineRateRule, ReportsTheFinalWrite) {
    Fixture f;
    // The failure of the 768 write is ignored: the result comes from the 144 write, and both
    // writes are still made.
    f.sensor.failingWrites[768] = HVQ5_RC_TIMEOUT;  // not looked at
    f.sensor.failingWrites[144] = HVQ5_RC_BAD_REPLY;
    EXPECT_EQ(f.dispatcher.applyLineRate(2000), HVQ5_RC_BAD_REPLY);
    EXPECT_EQ(f.sensor.log.size(), 2u);
}

// Settings that change what limits the line rate re-apply the rule with the
// maximum rate of the moment.
TEST(LineRateRule, FollowsImagingSettings) {
    struct Case { int item; int32_t value; uint32_t reg; };
    // Each case gives the setting item, its value and the register the item writes. The period
    // that follows is that of maxHz 1000, which is 1000, while 768 holds 5000 and is not
    // rewritten.
    const Case cases[] = {{9, 2, 238}, {41, 1, 221}, {43, 80, 261}, {45, 90, 263}};
    for (const Case& c : cases) {
        Fixture f;
        f.sensor.maxHz = 1000;
        f.sensor.registers[768] = 5000;
        EXPECT_EQ(f.setInt(1, c.item, c.value), HVQ5_RC_OK);
        const std::vector<Exchange> expected = {W(c.reg, static_cast<uint32_t>(c.value)), W(144, 1000)};
        EXPECT_EQ(f.sensor.log, expected) << c.item;
    }
}

TEST(LineRateRule, FollowsTheRowSettingEvenAfterAFailedWrite) {
    Fixture f;
    f.sensor.failingWrites[238] = HVQ5_RC_TIMEOUT;
    f.sensor.registers[768] = 5000;
    // The failed row write is returned, yet the rule still runs and writes 500, the period of the
    // fixture's default maximum.
    EXPECT_EQ(f.setInt(1, 9, 1), HVQ5_RC_TIMEOUT);
    const std::vector<Exchange> expected = {W(238, 1), W(144, 500)};
    EXPECT_EQ(f.sensor.log, expected);
}

TEST(LineRateRule, ZRangeWritesTheRowsThenTheRule) {
    Fixture f;
    f.sensor.rows = {608, 304, 144, 64};
    f.sensor.registers[768] = 5000;
    // Item 3 with value 2 picks the third table entry, 144 rows, and writes it to register 11
    // before the rule runs.
    EXPECT_EQ(f.setInt(1, 3, 2), HVQ5_RC_OK);
    const std::vector<Exchange> expected = {W(11, 144), W(144, 500)};
    EXPECT_EQ(f.sensor.log, expected);
}

TEST(LineRateSetting, PeriodFromTheRate) {
    struct Case { int32_t hz; uint32_t period; };
    // Rates below 10 Hz, 0 included, give 100000, the period of 10 Hz, while 2000 Hz gives 500.
    // Every rate change also reads 206 and writes 260.
    for (const Case& c : {Case{5, 100000}, Case{0, 100000}, Case{2000, 500}, Case{10, 100000}}) {
        Fixture f;
        EXPECT_EQ(f.setInt(0, 2, c.hz), HVQ5_RC_OK);
        const std::vector<Exchange> expected = {W(144, c.period), R(206), W(260, 0)};
        EXPECT_EQ(f.sensor.log, expected) << c.hz;
    }
}

TEST(LineRateSetting, NewerHeadsInWorkModeTakeTheirOwnPeriod) {
    Fixture f;
    f.sensor.registers[166] = 0x702F;
    f.sensor.registers[842] = 1;
    f.sensor.registers[875] = 321;
    f.sensor.registers[206] = 2;
    f.sensor.maxHz = 4000;
    EXPECT_EQ(f.setInt(0, 2, 2000), HVQ5_RC_OK);
    // With 206 reading 2 and a maximum of 4000 Hz, 260 gets 250 instead of the 0 it gets when 206
    // reads 0.
    const std::vector<Exchange> expected = {W(144, 321), R(206), W(260, 250)};
    EXPECT_EQ(f.sensor.log, expected);
}

TEST(LineRateSetting, OlderModelWordUsesTheRate) {
    Fixture f;
    // 0x702E, one below 0x702F, is not a newer head, so 2000 Hz gives 500 even though 875 holds
    // 321.
    f.sensor.registers[166] = 0x702E;
    f.sensor.registers[842] = 1;
    f.sensor.registers[875] = 321;
    EXPECT_EQ(f.setInt(0, 2, 2000), HVQ5_RC_OK);
    EXPECT_EQ(f.sensor.log[0], W(144, 500));
}

TEST(UserLineRate, AboveTheMaximumIsRefused) {
    Fixture f;
    f.sensor.maxHz = 2000;
    // 2001 is over the 2000 Hz maximum, so it is refused before any exchange.
    EXPECT_EQ(f.setInt(0, 34, 2001), HVQ5_RC_BAD_ARGUMENT);
    EXPECT_TRUE(f.sensor.log.empty());
}

TEST(UserLineRate, StoredWhileOffWithoutTouchingThePeriod) {
    Fixture f;
    // With the user rate off, 0 is stored as the 10 Hz period 100000 and 144 is not touched.
    EXPECT_EQ(f.setInt(0, 34, 0), HVQ5_RC_OK);
    EXPECT_EQ(f.sensor.log, std::vector<Exchange>{W(768, 100000)});
    EXPECT_EQ(f.last, 0);
}

TEST(UserLineRate, AppliedWhileOn) {
    Fixture f;
    f.sensor.registers[767] = 1;
    EXPECT_EQ(f.setInt(0, 34, 1000), HVQ5_RC_OK);
    // With the user rate on, the period is stored and applied, followed by the same 206 and 260
    // exchanges as a rate change.
    const std::vector<Exchange> expected = {W(768, 1000), W(144, 1000), R(206), W(260, 0)};
    EXPECT_EQ(f.sensor.log, expected);
    EXPECT_EQ(f.last, 1000);
}

TEST(UserLineRate, SwitchingOnAppliesTheStoredPeriod) {
    Fixture f;
    f.sensor.registers[768] = 4000;  // 250 Hz
    // Switching on writes 767 first and then applies the stored 4000.
    EXPECT_EQ(f.setInt(0, 35, 1), HVQ5_RC_OK);
    const std::vector<Exchange> expected = {W(767, 1), W(144, 4000), R(206), W(260, 0)};
    EXPECT_EQ(f.sensor.log, expected);
}

TEST(UserLineRate, SwitchingOffReturnsToTheMaximum) {
    Fixture f;
    f.sensor.maxHz = 3968;
    EXPECT_EQ(f.setInt(0, 35, 0), HVQ5_RC_OK);
    // Switching off applies the maximum: 1000000 / 3968 is 252.02, written as 252.
    const std::vector<Exchange> expected = {W(767, 0), W(144, 252), R(206), W(260, 0)};
    EXPECT_EQ(f.sensor.log, expected);
}

TEST(LineRateRules, PureConversions) {
    using namespace setting_rules;
    EXPECT_EQ(rateFromPeriod(200), 5000u);
    // A period of 0 gives 1 instead of a division by zero.
    EXPECT_EQ(rateFromPeriod(0), 1u);
    EXPECT_EQ(periodFromRate(5), 100000u);
    EXPECT_EQ(periodFromRate(2000), 500u);
}

TEST(LightLevel, PercentAndRawAtTheScaleEnds) {
    using namespace setting_rules;
    const LightScale standard;
    EXPECT_EQ(lightPercentFromRaw(13107, standard), 1);
    EXPECT_EQ(lightPercentFromRaw(43254, standard), 100);
    EXPECT_EQ(lightRawFromPercent(0, standard), 13107u);
    // Going back from 100 percent gives 43253, one below the 43254 that reads as 100.
    EXPECT_EQ(lightRawFromPercent(100, standard), 43253u);
    // Far beyond the scale: stays just below its top instead of overflowing.
    EXPECT_EQ(lightRawFromPercent(0xFFFFFFFFu, standard), 43252u);
    const LightScale wide{1.0, 4.9};
    EXPECT_EQ(lightRawFromPercent(100, wide), 64224u);
}

TEST(ZRange, RowTableOfAHead) {
    using setting_rules::zRangeRowTable;
    EXPECT_EQ(zRangeRowTable(1024), (std::array<int, 4>{1024, 512, 256, 128}));
    // 608 gives 144 and 64 where exact halves would be 152 and 76; a head of 0 rows gives all
    // zeros.
    EXPECT_EQ(zRangeRowTable(608), (std::array<int, 4>{608, 304, 144, 64}));
    EXPECT_EQ(zRangeRowTable(0), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(RowWindow, HeightCoversTheSpan) {
    using namespace setting_rules;
    // The window packs its end in the upper 16 bits and its start in the lower 16. Spans of 20,
    // 200 and 1100 rows give heights of 32, 256 and 2048, and 2048 is the cap.
    EXPECT_EQ(rowWindowHeight((120u << 16) | 100u), 32u);
    EXPECT_EQ(rowWindowHeight((300u << 16) | 100u), 256u);
    EXPECT_EQ(rowWindowHeight((1100u << 16) | 0u), 2048u);
    EXPECT_EQ(rowWindowHeight((5000u << 16) | 0u), 2048u);
    EXPECT_EQ(rowWindowHeight((100u << 16) | 100u), 100u) << "an empty window passes the start on";
    EXPECT_FALSE(rowWindowReversed((100u << 16) | 100u));
    EXPECT_TRUE(rowWindowReversed((50u << 16) | 100u)) << "refused before any write";
}

}  // namespace
