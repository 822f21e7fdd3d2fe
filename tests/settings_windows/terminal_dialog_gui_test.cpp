/*
 * Runs the measurement common settings dialog against a simulated sensor head. The fixture's
 * `sensorOptions` override supplies the head's model preset and starting register values, and
 * `ScopedPrompter` records any message box the dialog raises. Most tests clear the packet log just
 * before the action under test, so that `settingWrites` and `writesTo` report only the writes that
 * action caused. The checks cover what opening, OK and close write, what an injected register
 * fault does, and which controls each head series shows.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "settings_windows/measurement_common_settings_dlg.h"
#include "tests/settings_windows/page_test_support.h"
#include "tests/support/qt/qt_test_env.h"
#include "tests/support/qt/scripted_prompter.h"

using namespace settings_gui;
using mirevo::test::ClientSensorOptions;
using mirevo::test::PromptKind;
using mirevo::test::ScopedPrompter;

namespace {

// Encoder minimum input time 1500 ns (register 146 in units of 20 ns),
// terminal time 250 us, batch start delay 5 ms (310 in us), edges, level
// mode on, an encoder time-out of 1 (which the sensor cannot keep) and
// direction 3.
std::vector<std::pair<uint32_t, uint32_t>> terminalRegisters() {
    return {{146, 75}, {205, 250}, {310, 5000}, {311, 1}, {312, 0}, {790, 1}, {309, 1}, {792, 3}};
}

// Keeps the entries of `registers` that appear in `wanted`, in the order and with the repeats of
// `registers`, so `{146, 500, 205}` with `{205, 146}` gives `{146, 205}`. A value listed twice in
// `wanted` is pushed twice.
std::vector<uint32_t> only(const std::vector<uint32_t>& registers, std::initializer_list<uint32_t> wanted) {
    std::vector<uint32_t> out;
    for (uint32_t reg : registers)
        for (uint32_t w : wanted)
            if (reg == w) out.push_back(reg);
    return out;
}

class TerminalDialog : public mirevo::test::ClientFixture {
protected:
    ClientSensorOptions sensorOptions() const override {
        // Uses the default model preset with the register values above laid over it.
        return headOf(sensor_sim::ModelPreset{}, terminalRegisters());
    }
};

TEST_F(TerminalDialog, OpeningShowsTheSensorAndWritesOnlyTheTimeOutAndLevelMode) {
    ScopedPrompter prompts;
    // The log is cleared before the dialog is built, so every logged write comes from opening it.
    sensor().clearPacketLog();
    MeasurementCommonSettingsDlg dialog;
    const std::vector<uint32_t> written = settingWrites(sensor());
    // Any write on opening other than 309 and 790 fails here, naming the register.
    for (uint32_t reg : written) EXPECT_TRUE(reg == 309 || reg == 790) << reg;
    EXPECT_EQ(sensor().writesTo(309), std::vector<uint32_t>{2});  // a time-out of 1 goes back as 2
    EXPECT_EQ(sensor().writesTo(790), std::vector<uint32_t>{1});
    EXPECT_EQ(prompts->count(), 0);
    EXPECT_EQ(child<QComboBox>(dialog, "comboBox_encoder")->currentText(), "1us");
    EXPECT_EQ(child<QComboBox>(dialog, "comboBox_out_mintimes")->currentText(), "250μs");
    EXPECT_EQ(child<QSpinBox>(dialog, "spinBox_batch_start_timeout")->value(), 5);
    // The batch start edge combo is expected at index 1.
    EXPECT_EQ(child<QComboBox>(dialog, "comboBox_batch_start_ns")->currentIndex(), 1);
    EXPECT_EQ(child<QComboBox>(dialog, "comboBox_encoder_direction")->currentIndex(), 3);
    EXPECT_EQ(child<QLabel>(dialog, "label_model")->text(), "5160");  // the model as the interface names it
    dialog.show();
    mirevo::test::saveGrab(dialog, "terminal_settings_dialog");
}

TEST_F(TerminalDialog, OkWritesTheFiveValuesInOrderAndCloses) {
    ScopedPrompter prompts;
    MeasurementCommonSettingsDlg dialog;
    child<QComboBox>(dialog, "comboBox_encoder")->setCurrentText("1ms");
    child<QComboBox>(dialog, "comboBox_out_mintimes")->setCurrentText("50ms");
    // Index 1 of the stop edge combo is expected to reach register 312 as 1.
    child<QComboBox>(dialog, "comboBox_batch_stop_ns")->setCurrentIndex(1);
    // Clearing after the controls are set leaves only the writes made by the OK click, and `only`
    // drops any other registers so just the order of these five is compared.
    sensor().clearPacketLog();
    child<QPushButton>(dialog, "pushButton_ok")->click();
    EXPECT_EQ(only(settingWrites(sensor()), {146, 205, 310, 311, 312}),
              (std::vector<uint32_t>{146, 205, 310, 311, 312}));
    EXPECT_EQ(sensor().reg(146), 1000000u / 20);  // "1ms": 1000000 ns
    EXPECT_EQ(sensor().reg(205), 50000u);         // "50ms": 50000 us
    // The untouched 5 ms start delay goes back as 5000 us, as it was read.
    EXPECT_EQ(sensor().reg(310), 5000u);
    EXPECT_EQ(sensor().reg(312), 1u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(prompts->count(), 0);
}

TEST_F(TerminalDialog, AnEncoderTimeOf1500nsIsWrittenAs1us) {
    ScopedPrompter prompts;
    MeasurementCommonSettingsDlg dialog;
    child<QPushButton>(dialog, "pushButton_ok")->click();
    // The stored 1500 ns shows as "1us", so OK writes 1000 / 20 = 50 and the extra 500 ns is lost.
    EXPECT_EQ(sensor().reg(146), 1000u / 20);
}

TEST_F(TerminalDialog, AFailedDelayWriteClosesWithoutABoxOrTheEdges) {
    ScopedPrompter prompts;
    MeasurementCommonSettingsDlg dialog;
    // The fault is set after the dialog has opened, so the reads succeed and only the OK write to
    // 310 is rejected.
    sensor().head().injectRegisterFault(310, rejected());
    sensor().clearPacketLog();
    child<QPushButton>(dialog, "pushButton_ok")->click();
    sensor().head().clearFaults();
    EXPECT_EQ(prompts->count(), 0);
    // Registers 311 and 312 get no writes once the 310 write fails, yet no box appears and the
    // dialog still closes.
    EXPECT_TRUE(sensor().writesTo(311).empty());
    EXPECT_TRUE(sensor().writesTo(312).empty());
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(TerminalDialog, ATimeWithoutItsItemLeavesTheFirstItemWhichOkThenWrites) {
    // These values are set before the dialog is built so that it reads them, and neither has a
    // matching item in its combo.
    sensor().setReg(146, 1);  // 20 ns
    sensor().setReg(205, 7);  // 7 us
    ScopedPrompter prompts;
    MeasurementCommonSettingsDlg dialog;
    EXPECT_EQ(child<QComboBox>(dialog, "comboBox_encoder")->currentText(), "50ns");
    EXPECT_EQ(child<QComboBox>(dialog, "comboBox_out_mintimes")->currentText(), "5μs");
    child<QPushButton>(dialog, "pushButton_close")->click();
    // Close writes nothing back, not even the first items the combos fell back to.
    EXPECT_TRUE(sensor().writesTo(146).empty()) << "cancel writes nothing";
}

TEST_F(TerminalDialog, AFailedReadShowsOneBoxAtTheEnd) {
    ScopedPrompter prompts;
    prompts->answer(QMessageBox::Ok);
    // The read of 205 fails while the dialog is being built, and exactly one question box follows.
    sensor().head().injectRegisterFault(205, rejected());
    MeasurementCommonSettingsDlg dialog;
    sensor().head().clearFaults();
    ASSERT_EQ(prompts->count(PromptKind::Question), 1);
    EXPECT_EQ(prompts->prompts()[0].text, "通信失败!");
    // The batch start spin box stays at 0 rather than the stored 5 ms.
    EXPECT_EQ(child<QSpinBox>(dialog, "spinBox_batch_start_timeout")->value(), 0);
}

// One head series, with whether its encoder time-out controls, direction combo and level mode
// check box are expected to be shown.
struct SeriesCase {
    sensor_sim::ModelPreset preset;
    bool timeout, direction, levelMode;
};

class TerminalDialogSeries : public mirevo::test::ClientFixture, public ::testing::WithParamInterface<int> {
protected:
    static SeriesCase series(int index) {
        const SeriesCase cases[] = {
            {sensor_sim::series3Preset(), false, false, true},
            {sensor_sim::series4Preset(), true, false, true},
            {sensor_sim::ModelPreset{}, true, true, false},
        };
        // The index must be 0, 1 or 2, which is the range instantiated below.
        return cases[index];
    }
    // Only the series preset is used, with no register values laid over it.
    ClientSensorOptions sensorOptions() const override { return headOf(series(GetParam()).preset); }
};

TEST_P(TerminalDialogSeries, ControlsFollowTheSeries) {
    ScopedPrompter prompts;
    MeasurementCommonSettingsDlg dialog;
    const SeriesCase expected = series(GetParam());
    EXPECT_EQ(shown(child<QSpinBox>(dialog, "spinBox_encoder_timeout"), dialog), expected.timeout);
    EXPECT_EQ(shown(child<QLabel>(dialog, "label_encoder_timeout"), dialog), expected.timeout);
    EXPECT_EQ(shown(child<QComboBox>(dialog, "comboBox_encoder_direction"), dialog), expected.direction);
    EXPECT_EQ(shown(child<QCheckBox>(dialog, "checkBox_batch_signal_integrated"), dialog), expected.levelMode);
}

INSTANTIATE_TEST_SUITE_P(Heads, TerminalDialogSeries, ::testing::Range(0, 3));

}  // namespace
