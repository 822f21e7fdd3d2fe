/*
 * Exercises two settings pages against a simulated head. loadSettings fills the cloud filter page
 * from its registers without writing. Each edit writes one register, the weld switch toggles a
 * single bit in register 772, and heads whose preset lacks the filter leave the page as it is. The
 * I/O monitor polls the status word, the encoder and the batch count once listening starts, and
 * freezes its fields after stopListen. It lights a lamp green while its status bit is clear, and
 * shows only the measure lamps on a series 3 head.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "settings_windows/cloud_filter_setting_widget.h"
#include "settings_windows/io_listen_form.h"
#include "tests/settings_windows/page_test_support.h"
#include "tests/support/qt/qt_test_env.h"
#include "tests/support/qt/scripted_prompter.h"

using namespace settings_gui;
using mirevo::test::ClientSensorOptions;
using mirevo::test::PromptKind;
using mirevo::test::ScopedPrompter;

namespace {

// ---------------------------------------------------------------- cloud filter

constexpr uint32_t kWeldFilterBit = 8;

// A new-series head with the filter's registers preset: 777 holds 6000 and 785 holds 1001, 779 and
// 778 hold the process object and the gray switch, and 772 holds the weld filter bit.
class CloudFilterPage : public mirevo::test::ClientFixture {
protected:
    ClientSensorOptions sensorOptions() const override {
        return headOf(sensor_sim::newSeriesPreset(844),
                      {{777, 6000}, {785, 1001}, {779, 2}, {778, 1}, {772, kWeldFilterBit}});
    }
};

TEST_F(CloudFilterPage, TheLoadShowsTheFilterAndWritesNothing) {
    ScopedPrompter prompts;
    CloudFilterSettingWidget page;
    sensor().clearPacketLog();
    page.loadSettings();
    EXPECT_TRUE(settingWrites(sensor()).empty());
    EXPECT_TRUE(child<QGroupBox>(page, "groupBox_weld_filter")->isChecked());
    // The width shows 4096 even though 777 holds 6000.
    EXPECT_EQ(child<QSpinBox>(page, "spinBox_max_valid_width")->value(), 4096);
    // 785 is in thousandths, so 1001 shows as 1.001.
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(page, "doubleSpinBox_height_threshold")->value(), 1.001);
    EXPECT_EQ(child<QComboBox>(page, "comboBox_process_object")->currentIndex(), 2);
    EXPECT_TRUE(child<QCheckBox>(page, "checkBox_gray_filter_en")->isChecked());
    EXPECT_FALSE(child<QGroupBox>(page, "groupBox_cover_filter")->isEnabled());
    EXPECT_EQ(prompts->count(), 0);
    page.show();
    mirevo::test::saveGrab(page, "cloud_filter_page");
}

TEST_F(CloudFilterPage, EditsWriteTheirRegistersAndTheSwitchTheFeatureBit) {
    ScopedPrompter prompts;
    CloudFilterSettingWidget page;
    page.loadSettings();
    sensor().clearPacketLog();
    QDoubleSpinBox* height = child<QDoubleSpinBox>(page, "doubleSpinBox_height_threshold");
    // Each value goes out times 1000: 1.235 writes 1235, and -2.5 writes -2500 as its 32-bit
    // pattern.
    height->setValue(1.235);
    height->setValue(-2.5);
    height->setValue(1.001);  // the double product lies just below 1001 and is truncated
    EXPECT_EQ(sensor().writesTo(785), (std::vector<uint32_t>{1235, static_cast<uint32_t>(-2500), 1000}));
    child<QSpinBox>(page, "spinBox_max_valid_width")->setValue(2000);
    EXPECT_EQ(sensor().writesTo(777), std::vector<uint32_t>{2000});
    child<QComboBox>(page, "comboBox_process_object")->setCurrentIndex(1);
    EXPECT_EQ(sensor().writesTo(779), std::vector<uint32_t>{1});
    child<QCheckBox>(page, "checkBox_gray_filter_en")->click();
    EXPECT_EQ(sensor().writesTo(778), std::vector<uint32_t>{0});

    // Unchecking clears, and checking sets, the weld filter bit inside 772 rather than a register
    // of its own.
    child<QGroupBox>(page, "groupBox_weld_filter")->setChecked(false);
    EXPECT_EQ(sensor().reg(772) & kWeldFilterBit, 0u);
    child<QGroupBox>(page, "groupBox_weld_filter")->setChecked(true);
    EXPECT_EQ(sensor().reg(772) & kWeldFilterBit, kWeldFilterBit);
    EXPECT_EQ(prompts->count(), 0);

    // Closing asks for page 5 through signal_clicked.
    QSignalSpy pages(&page, &CloudFilterSettingWidget::signal_clicked);
    child<QPushButton>(page, "pushButton_close")->click();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.at(0).at(0).toInt(), 5);
}

TEST_F(CloudFilterPage, AFailedReadShowsOneBoxAndEndsTheLoad) {
    ScopedPrompter prompts;
    prompts->answer(QMessageBox::Ok);
    CloudFilterSettingWidget page;
    // The fault is injected after construction, so only the load's read of 785 is rejected.
    sensor().head().injectRegisterFault(785, rejected());
    page.loadSettings();
    sensor().head().clearFaults();
    EXPECT_EQ(prompts->count(PromptKind::Question), 1);
    // The gray switch stays off although 778 holds 1, so the load ended at the failed read before
    // applying it.
    EXPECT_EQ(child<QSpinBox>(page, "spinBox_max_valid_width")->value(), 4096);
    EXPECT_FALSE(child<QCheckBox>(page, "checkBox_gray_filter_en")->isChecked());
}

// Parameter 0 to 2 picks a series 3, series 4 or new-series 843 preset. 777 is set to 100, so a
// load that reached it would change the width.
class CloudFilterGate : public mirevo::test::ClientFixture, public ::testing::WithParamInterface<int> {
protected:
    static sensor_sim::ModelPreset preset(int index) {
        const sensor_sim::ModelPreset presets[] = {sensor_sim::series3Preset(), sensor_sim::series4Preset(28712),
                                                   sensor_sim::newSeriesPreset(843)};
        return presets[index];
    }
    ClientSensorOptions sensorOptions() const override { return headOf(preset(GetParam()), {{777, 100}}); }
};

TEST_P(CloudFilterGate, HeadsWithoutTheFilterLeaveThePageAsItIs) {
    ScopedPrompter prompts;
    CloudFilterSettingWidget page;
    sensor().clearPacketLog();
    page.loadSettings();
    // Any write, or any packet whose low 16 address bits name 777, would mean the page acted on a
    // head it should leave alone.
    for (const auto& packet : sensor().packetLog()) {
        EXPECT_NE(packet.opcode, kWriteOpcode);
        EXPECT_NE(packet.address & 0xFFFF, 777u);
    }
    EXPECT_EQ(child<QSpinBox>(page, "spinBox_max_valid_width")->value(), 4096);
}

INSTANTIATE_TEST_SUITE_P(Heads, CloudFilterGate, ::testing::Range(0, 3));

// ---------------------------------------------------------------- I/O monitor

class IoMonitor : public mirevo::test::ClientFixture {
protected:
    // 706 and 294 feed the encoder and batch count fields, which should show 12345 and 7.
    void SetUp() override {
        ClientFixture::SetUp();
        sensor().setReg(706, 12345);  // encoder of a new-series head
        sensor().setReg(294, 7);
    }
    // Waits until the page shows the status word's lamps.
    bool waitForLamp(IOListenForm& page, const char* lamp, bool green) {
        QPushButton* button = child<QPushButton>(page, lamp);
        return waitUntil([&] { return button->styleSheet() == ioLampStyle(green); });
    }
};

TEST_F(IoMonitor, StatusWordBitsLightTheirLampsAndTheCountersAreShown) {
    IOListenForm page;
    ASSERT_TRUE(client().startStatusAcquisition());
    page.startListen();
    EXPECT_EQ(IOListenForm::kRefreshMs, 30);
    // A flag is 1 (green) while its status-word bit is clear.
    const struct {
        int bit;
        const char* lamp;
    } lamps[] = {{14, "pushButton_m_start"}, {13, "pushButton_m_stop"}, {8, "pushButton_pin1"},
                 {9, "pushButton_pin2"},     {10, "pushButton_pin3"}};
    constexpr uint16_t kAllSet = (1 << 14) | (1 << 13) | (1 << 8) | (1 << 9) | (1 << 10);
    // All five bits set turns every lamp red.
    sensor().status().setStatus(kAllSet, 0);
    for (const auto& lamp : lamps) ASSERT_TRUE(waitForLamp(page, lamp.lamp, false)) << lamp.lamp;
    for (const auto& lamp : lamps) {
        SCOPED_TRACE(lamp.lamp);
        // Clearing one bit from the full set greens exactly that lamp while the other four stay
        // red, because each round starts again from kAllSet.
        sensor().status().setStatus(static_cast<uint16_t>(kAllSet & ~(1 << lamp.bit)), 0);
        ASSERT_TRUE(waitForLamp(page, lamp.lamp, true));
        for (const auto& other : lamps)
            if (other.lamp != lamp.lamp)
                EXPECT_EQ(child<QPushButton>(page, other.lamp)->styleSheet(), ioLampStyle(false)) << other.lamp;
    }
    EXPECT_TRUE(waitUntil([&] { return child<QLineEdit>(page, "lineEdit_encoder_val")->text() == "12345"; }));
    EXPECT_EQ(child<QLineEdit>(page, "lineEdit_batch_nums")->text(), "7");
    for (const auto& lamp : lamps) EXPECT_TRUE(shown(child<QPushButton>(page, lamp.lamp), page));
    // pin4 and reset-all are hidden on this head, whatever the status word holds.
    EXPECT_FALSE(shown(child<QPushButton>(page, "pushButton_pin4"), page));
    EXPECT_FALSE(shown(child<QPushButton>(page, "pushButton_resetall"), page));

    page.stopListen();
    // The register changes after stopListen, and 100 ms covers more than three 30 ms refreshes, so
    // an unchanged 12345 shows the polling has stopped.
    sensor().setReg(706, 99);
    QApplication::processEvents();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(child<QLineEdit>(page, "lineEdit_encoder_val")->text(), "12345") << "frozen after stopListen";
    page.show();
    mirevo::test::saveGrab(page, "io_monitor");
}

TEST_F(IoMonitor, CopyPlacesTheShownTextAndResetWritesTheResetRegister) {
    IOListenForm page;
    QLineEdit* encoder = child<QLineEdit>(page, "lineEdit_encoder_val");
    // Leading spaces and non-digits are kept, so the copy takes the field's text as shown, not a
    // parsed number.
    encoder->setText("  12 edited");
    child<QPushButton>(page, "pushButton_encoder_copy")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "  12 edited");
    sensor().clearPacketLog();
    child<QPushButton>(page, "pushButton_encoder_reset")->click();
    EXPECT_EQ(sensor().writesTo(711), std::vector<uint32_t>{1});
}

class IoMonitorSeries3 : public mirevo::test::ClientFixture {
protected:
    ClientSensorOptions sensorOptions() const override { return headOf(sensor_sim::series3Preset()); }
};

TEST_F(IoMonitorSeries3, OnlyTheMeasureLampsRemain) {
    IOListenForm page;
    page.startListen();
    page.stopListen();
    EXPECT_TRUE(shown(child<QPushButton>(page, "pushButton_m_start"), page));
    EXPECT_TRUE(shown(child<QPushButton>(page, "pushButton_m_stop"), page));
    // The three pin lamps are hidden on a series 3 head.
    for (const char* lamp : {"pushButton_pin1", "pushButton_pin2", "pushButton_pin3"})
        EXPECT_FALSE(shown(child<QPushButton>(page, lamp), page)) << lamp;
}

}  // namespace
