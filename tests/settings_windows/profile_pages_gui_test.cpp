/*
 * Checks three profile settings pages against simulated heads: the dead-zone page, the reduced
 * profile page and the advanced profile processing page. The dead-zone page reads its registers
 * when built, and the advanced page reads them in loadSettings. The tests clear the packet log
 * before the step they judge, so settingWrites and writesTo see only what that step sends. The
 * ProfilePage fixture seeds a new-series head with profileRegisters and can store optimisation
 * offsets in settings, which the page subtracts when showing a value and adds when writing one.
 * Requests for another page are observed through signal_clicked and its page number, and
 * ProfilePageGate runs one test over four heads.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "sensor_client/app_settings.h"
#include "settings_windows/dead_zone_setting_widget.h"
#include "settings_windows/outline_setting_advanced.h"
#include "settings_windows/outline_setting_widget.h"
#include "tests/settings_windows/page_test_support.h"
#include "tests/support/qt/qt_test_env.h"
#include "tests/support/qt/scripted_prompter.h"

using namespace settings_gui;
using mirevo::test::ClientSensorOptions;
using mirevo::test::PromptKind;
using mirevo::test::ScopedPrompter;

namespace {

// ---------------------------------------------------------------- dead zone

class DeadZonePage : public mirevo::test::ClientFixture {};

// The page reads registers 804 and 805 when it is built, so each case sets them first. Register
// 804 counts sixteenths: 24 shows as 1.50, 1 is 0.0625 and shows as 0.06, and 0 shows as 0.00.
TEST_F(DeadZonePage, ThresholdsAreShownInSixteenthsAndStoredTruncated) {
    const struct {
        uint32_t reg804;
        const char* shown;
    } cases[] = {{24, "1.50"}, {1, "0.06"}, {0, "0.00"}};
    for (const auto& c : cases) {
        sensor().setReg(804, c.reg804);
        sensor().setReg(805, 1234);
        sensor().clearPacketLog();
        DeadZoneSettingWidget page;
        EXPECT_TRUE(settingWrites(sensor()).empty()) << "the load writes nothing back";
        EXPECT_EQ(child<QDoubleSpinBox>(page, "doubleSpinBox_gradientThreshold")->text(), c.shown);
        EXPECT_EQ(child<QSpinBox>(page, "spinBox_heightThreshold")->value(), 1234);
    }

    DeadZoneSettingWidget page;
    QSignalSpy pages(&page, &DeadZoneSettingWidget::signal_clicked);
    sensor().clearPacketLog();
    // Entries are multiplied by 16 and truncated: 2.99 gives 47.84, stored as 47, and 0.06 gives
    // 0.96, stored as 0.
    child<QDoubleSpinBox>(page, "doubleSpinBox_gradientThreshold")->setValue(2.99);
    child<QDoubleSpinBox>(page, "doubleSpinBox_gradientThreshold")->setValue(0.06);
    EXPECT_EQ(sensor().writesTo(804), (std::vector<uint32_t>{47, 0}));
    QSpinBox* height = child<QSpinBox>(page, "spinBox_heightThreshold");
    // A height above the spin box's maximum is clamped to 1000000, and register 805 receives the
    // clamped value.
    height->setValue(2000000);
    EXPECT_EQ(height->value(), 1000000);
    EXPECT_EQ(sensor().writesTo(805), std::vector<uint32_t>{1000000});
    // Closing the page asks for page 5 through signal_clicked.
    child<QPushButton>(page, "pushButton_close")->click();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.at(0).at(0).toInt(), 5);
}

// On the reduced profile page, the filter combos and flip boxes write nothing; the button tested
// here asks for page 5.
TEST_F(DeadZonePage, TheReducedProfilePageOnlyAsksForTheProfileProcessingPage) {
    OutLineSettingWidget page;
    QSignalSpy pages(&page, &OutLineSettingWidget::signal_clicked);
    sensor().clearPacketLog();
    child<QComboBox>(page, "comboBox_outline_filter_xaverage")->setCurrentIndex(3);
    child<QComboBox>(page, "comboBox_outline_filter_yaverage")->setCurrentIndex(3);
    child<QCheckBox>(page, "checkBox_reversal")->click();
    child<QCheckBox>(page, "checkBox_reversal1")->click();
    EXPECT_TRUE(settingWrites(sensor()).empty());
    child<QPushButton>(page, "pushButton_to_uutLine_Setting_Advanced")->click();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.at(0).at(0).toInt(), 5);
}

// ---------------------------------------------------------------- profile processing

// X average 473, X median 472, time-axis average 471 and median 470, the
// counts 190 and 191, dead-angle mode 185, flips, corrections, format, pitch.
std::vector<std::pair<uint32_t, uint32_t>> profileRegisters() {
    // Values chosen to be recognisable on the page: 7, 5, 3 and 1 for the four filters, 4 and 2
    // for the counts, and 1 for the dead-angle mode. Register 325 holds -150000 as its
    // two's-complement word and is shown as -1.5; register 285 holds 1003 and is shown as the
    // pitch 10.03.
    return {{473, 7}, {472, 5}, {471, 3}, {470, 1}, {190, 4}, {191, 2}, {185, 1}, {324, 1},
            {325, static_cast<uint32_t>(-150000)}, {330, 0}, {331, 0}, {354, 1}, {285, 1003}};
}

class ProfilePage : public mirevo::test::ClientFixture {
protected:
    ClientSensorOptions sensorOptions() const override {
        // Head 844 of the new series, the one ProfilePageGate expects to show the transfer format
        // and to enable the cloud filter.
        return headOf(sensor_sim::newSeriesPreset(844), profileRegisters());
    }
    // Switches the optimisation on and stores the offsets for the X average and for the
    // invalid-point counts.
    void optimise(int xAverageOffset, int dealOffset = 0) {
        setSettingsString("system", "SettingsOptimizedEn", "1");
        setSettingsString("SettingsOptimized", "x_average", QString::number(xAverageOffset));
        setSettingsString("SettingsOptimized", "invalid_points_deal_times", QString::number(dealOffset));
    }
};

// loadSettings runs on an existing page after the log is cleared, so it may read but must not
// write. The filters show the preset's values, with median 1 shown as off; the K correction is on,
// so its button is enabled and B's is not.
TEST_F(ProfilePage, TheLoadShowsTheSensorAndWritesNothing) {
    ScopedPrompter prompts;
    OutLineSettingAdvanced page;
    sensor().clearPacketLog();
    page.loadSettings();
    EXPECT_TRUE(settingWrites(sensor()).empty());
    EXPECT_EQ(prompts->count(), 0);
    QTabWidget* tabs = child<QTabWidget>(page, "tabWidget");
    EXPECT_EQ(tabs->tabText(0), "数据处理");
    EXPECT_EQ(tabs->tabText(1), "轮廓补正");
    EXPECT_EQ(child<QComboBox>(page, "comboBox_outline_filter_xmedian")->currentText(), "5");
    EXPECT_EQ(child<QComboBox>(page, "comboBox_outline_filter_yaverage")->currentText(), "3");
    EXPECT_EQ(child<QComboBox>(page, "comboBox_outline_filter_ymedian")->currentText(), "off");
    EXPECT_EQ(child<QSpinBox>(page, "spinBox_outline_invalid_process")->value(), 4);
    EXPECT_EQ(child<QSpinBox>(page, "spinBox_outline_invalid_recover")->value(), 2);
    EXPECT_TRUE(child<QRadioButton>(page, "radioButton_process_invalid_1")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(page, "checkBox_k_en")->isChecked());
    EXPECT_TRUE(child<QPushButton>(page, "pushButton_k")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(page, "pushButton_b")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(page, "lineEdit_k_val")->text(), "-1.5");
    EXPECT_EQ(child<QLineEdit>(page, "lineEdit_b_val")->text(), "1");
    EXPECT_EQ(child<QComboBox>(page, "comboBox_polyFormat")->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(page, "doubleSpinBox_xptich")->value(), 10.03);
    EXPECT_TRUE(shown(child<QComboBox>(page, "comboBox_polyFormat"), page));
    EXPECT_TRUE(child<QPushButton>(page, "pushButton_cloud_filter")->isEnabled());
    page.show();
    mirevo::test::saveGrab(page, "profile_processing_page");
}

// Entering 10.04 and then 10.03 writes 1004 and 1003, so scaling by 100 keeps the last digit.
// Reloading 1003 shows 10.03 again.
TEST_F(ProfilePage, TheXPitchKeepsItsLastDigitAcrossALoadAndAnEntry) {
    ScopedPrompter prompts;
    OutLineSettingAdvanced page;
    page.loadSettings();
    QDoubleSpinBox* pitch = child<QDoubleSpinBox>(page, "doubleSpinBox_xptich");
    pitch->setValue(10.04);
    pitch->setValue(10.03);
    EXPECT_EQ(sensor().writesTo(285), (std::vector<uint32_t>{1004, 1003}));
    page.loadSettings();
    EXPECT_EQ(sensor().reg(285), 1003u);
    EXPECT_DOUBLE_EQ(pitch->value(), 10.03);
}

// With an offset of 3, the stored 7 shows as 4, and choosing 8 writes 8 + 3 = 11 to register 473.
TEST_F(ProfilePage, OptimisationOffsetsAreRemovedForShowingAndAddedForWriting) {
    optimise(3);
    ScopedPrompter prompts;
    OutLineSettingAdvanced page;
    page.loadSettings();
    QComboBox* xAverage = child<QComboBox>(page, "comboBox_outline_filter_xaverage");
    EXPECT_EQ(xAverage->currentText(), "4");
    sensor().clearPacketLog();
    xAverage->setCurrentText("8");
    EXPECT_EQ(sensor().writesTo(473), std::vector<uint32_t>{11});
    EXPECT_EQ(prompts->count(), 0);
}

TEST_F(ProfilePage, AnOffsetLargerThanTheSensorValueLeavesTheComboAsItWas) {
    optimise(9);
    ScopedPrompter prompts;
    OutLineSettingAdvanced page;
    QComboBox* xAverage = child<QComboBox>(page, "comboBox_outline_filter_xaverage");
    page.loadSettings();
    EXPECT_EQ(xAverage->currentText(), "1");  // 7 - 9 wraps to 65534: no item
}

// Register 473 holds 8 and the offset is 255. Rebasing through slot_update_optimized_settings adds
// them: one critical box reports 263, and 256 is the value written.
TEST_F(ProfilePage, RebasingOutOfRangeShowsTheValueAndWritesItClamped) {
    sensor().setReg(473, 8);
    optimise(255);
    ScopedPrompter prompts;
    prompts->answer(QMessageBox::Ok);
    OutLineSettingAdvanced page;
    sensor().clearPacketLog();
    page.slot_update_optimized_settings(1);
    ASSERT_EQ(prompts->count(PromptKind::Critical), 1);
    EXPECT_EQ(prompts->prompts()[0].title, "参数错误");
    EXPECT_EQ(prompts->prompts()[0].text, "X轴平滑(263)超出范围!");
    EXPECT_EQ(sensor().writesTo(473), std::vector<uint32_t>{256});
}

// Register 190 holds 54 and the count offset is 50, so the page shows 4. Entering 99 makes 99 + 50
// = 149, which one critical box reports as out of range.
TEST_F(ProfilePage, AUserCountPlusItsOffsetIsCheckedAndClampedBeforeTheOneByteWrite) {
    sensor().setReg(190, 54);
    optimise(0, 50);
    ScopedPrompter prompts;
    prompts->answer(QMessageBox::Ok);
    OutLineSettingAdvanced page;
    page.loadSettings();
    EXPECT_EQ(child<QSpinBox>(page, "spinBox_outline_invalid_process")->value(), 4);
    child<QSpinBox>(page, "spinBox_outline_invalid_process")->setValue(99);
    ASSERT_EQ(prompts->count(PromptKind::Critical), 1);
    EXPECT_EQ(prompts->prompts()[0].text, "时间轴处理次数(149)超出范围!");
    EXPECT_EQ(sensor().reg(190) & 0xFF, 99u);  // clamped before the one-byte write
}

// The K button writes 0 to register 324 and emits signal_btn_env with 0, yet the K check box stays
// checked. The dead-zone and cloud-filter buttons ask for pages 10 and 16.
TEST_F(ProfilePage, TheCorrectionButtonsSwitchTheCorrectionOffAndAskForItsSetUp) {
    ScopedPrompter prompts;
    OutLineSettingAdvanced page;
    page.loadSettings();
    QSignalSpy env(&page, &OutLineSettingAdvanced::signal_btn_env);
    QSignalSpy pages(&page, &OutLineSettingAdvanced::signal_clicked);
    child<QPushButton>(page, "pushButton_k")->click();
    EXPECT_EQ(sensor().writesTo(324), std::vector<uint32_t>{0});
    EXPECT_TRUE(child<QCheckBox>(page, "checkBox_k_en")->isChecked());
    ASSERT_EQ(env.size(), 1);
    EXPECT_EQ(env.at(0).at(0).toInt(), 0);
    child<QPushButton>(page, "pushButton_deadzone_advance")->click();
    child<QPushButton>(page, "pushButton_cloud_filter")->click();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages.at(0).at(0).toInt(), 10);
    EXPECT_EQ(pages.at(1).at(0).toInt(), 16);
}

// Register 185 answers the load with a wrong address echo. One question box is shown, and the
// later reads of 324 and 354 are skipped. The count read earlier keeps its value of 4, while the K
// check box is left unchecked.
TEST_F(ProfilePage, AFailedProcessingReadSkipsTheRegisterStepsWithOneBox) {
    ScopedPrompter prompts;
    prompts->answer(QMessageBox::Ok);
    OutLineSettingAdvanced page;
    sensor().head().injectRegisterFault(185, rejected());
    sensor().clearPacketLog();
    page.loadSettings();
    sensor().head().clearFaults();
    EXPECT_EQ(prompts->count(PromptKind::Question), 1);
    EXPECT_FALSE(wasRead(sensor(), 324));
    EXPECT_FALSE(wasRead(sensor(), 354));
    EXPECT_EQ(child<QSpinBox>(page, "spinBox_outline_invalid_process")->value(), 4);  // read before the failure
    EXPECT_FALSE(child<QCheckBox>(page, "checkBox_k_en")->isChecked());
}

// One head, together with whether the page must show the transfer format and enable the cloud
// filter button for it.
struct GateCase {
    sensor_sim::ModelPreset preset;
    bool formatShown;
    bool cloudButton;
};

class ProfilePageGate : public mirevo::test::ClientFixture, public ::testing::WithParamInterface<int> {
protected:
    // Builds the table on each call and returns the entry at the index by value; the index is the
    // test parameter, 0 to 3.
    static GateCase gate(int index) {
        const GateCase cases[] = {
            {sensor_sim::series3Preset(), false, false},
            {sensor_sim::series4Preset(28712), false, false},
            {sensor_sim::newSeriesPreset(843), true, false},
            {sensor_sim::newSeriesPreset(844), true, true},
        };
        return cases[index];
    }
    ClientSensorOptions sensorOptions() const override { return headOf(gate(GetParam()).preset); }
};

// Only the new-series heads show the format combo and its label, and only head 844 enables the
// cloud filter.
TEST_P(ProfilePageGate, TransferFormatAndCloudFilterFollowTheSeriesAndVersion) {
    ScopedPrompter prompts;
    OutLineSettingAdvanced page;
    page.loadSettings();
    const GateCase expected = gate(GetParam());
    EXPECT_EQ(shown(child<QComboBox>(page, "comboBox_polyFormat"), page), expected.formatShown);
    EXPECT_EQ(shown(child<QLabel>(page, "label_data_type"), page), expected.formatShown);
    EXPECT_EQ(child<QPushButton>(page, "pushButton_cloud_filter")->isEnabled(), expected.cloudButton);
}

// Range(0, 4) yields the indexes 0 to 3, one for each GateCase.
INSTANTIATE_TEST_SUITE_P(Heads, ProfilePageGate, ::testing::Range(0, 4));

}  // namespace
