/*
 * Drives the advanced settings dialog against a simulated sensor head. Building the dialog loads
 * the head's registers and the interface's extend block into the widgets, and each edit writes a
 * single register or a single extend-block member. A flash export runs alongside the GUI and
 * reports its progress through signal_prompt_settings. Scripted prompters answer every file dialog
 * and message box, so each test can count and inspect them. The flash tests compare the written
 * file with blocks from a fresh SensorModel, stepping the address by 256 per block.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "sensor_client/app_settings.h"
#include "sensor_interface/processing/debug_dump.h"
#include "sensor_interface/registry/device_functions.h"
#include "sensor_interface/registry/hvq5_api.h"
#include "settings_windows/supper_settings_dialog.h"
#include "tests/settings_windows/page_test_support.h"
#include "tests/support/qt/qt_test_env.h"
#include "tests/support/qt/scripted_prompter.h"
#include "tests/support/temp_dir.h"
#include "tools/sensor_sim/sensor_model.h"

using namespace settings_gui;
using mirevo::test::ClientSensorOptions;
using mirevo::test::PromptKind;
using mirevo::test::ScopedPrompter;

namespace {

// Opcode of the flash reads; slowFlash and the lost-sensor test attach their faults to it, so only
// the export is affected.
constexpr uint8_t kFlashRead = 165;

// Batch size 250 with segment counts 100, 200, unused; the reference and
// multi-peak registers, a z offset of 29.00 um, the height filter on.
std::vector<std::pair<uint32_t, uint32_t>> advancedRegisters() {
    // Segment registers come in blocks of ten from 540: the count at the base, then gray upper,
    // gray lower, peak mode and exposure, as the checks on 541 to 544 show. Segment 0 ends at 100,
    // and segment 1 would end at 100 + 200 = 300, past the batch of 250.
    return {{540, 100}, {550, 200}, {560, 0xFFFF}, {570, 0}, {580, 0}, {530, 1},  {541, 200}, {542, 20},
            {543, 7},   {544, 300}, {438, 12},     {439, 34}, {754, 2900}, {755, 40}, {743, 1}, {350, 50000},
            {351, 80000}, {352, 20000}, {353, 65536}, {752, 0}};
}

// The head uses the default preset with advancedRegisters and a batch length of 250. The global
// data_save_enabled switch is cleared before and after each test, so a test that turns it on
// leaves no trace. Both run-log variables are blanked for every test.
class AdvancedDialog : public mirevo::test::ClientFixture {
protected:
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options = headOf(sensor_sim::ModelPreset{}, advancedRegisters());
        options.batchLength = 250;
        return options;
    }
    void SetUp() override {
        ClientFixture::SetUp();
        data_save_enabled.store(0);
    }
    void TearDown() override {
        data_save_enabled.store(0);
        ClientFixture::TearDown();
    }
    mirevo::test::ScopedEnv runLogLevel_{"ZP_RUNLOG_EN", ""};
    mirevo::test::ScopedEnv runLogSize_{"ZP_RUNLOG_MAX_SIZE", ""};
};

TEST_F(AdvancedDialog, ALoadWritesOnlyTheSegmentCountsThatReachTheBatchEnd) {
    ScopedPrompter prompts;
    sensor().head().injectRegisterFault(542, rejected());  // shown as 0, clamped to 15: never written
    // Cleared before construction, so settingWrites sees only the load's own writes.
    sensor().clearPacketLog();
    SupperSettingsDialog dialog;
    // Faults are cleared once the load is done, so nothing later in the test reads the rejected
    // register.
    sensor().head().clearFaults();
    // The load rewrites each later segment whose end reaches the batch end as unused, 0xFFFF,
    // while 540 keeps its 100 and is not written.
    EXPECT_EQ(settingWrites(sensor()), (std::vector<uint32_t>{550, 560, 570, 580}));
    for (uint32_t reg : {550u, 560u, 570u, 580u}) EXPECT_EQ(sensor().reg(reg), 0xFFFFu) << reg;
    EXPECT_EQ(dialog.batchSize(), 250);
    // Ends are clamped to the batch: 100, then min(100 + 200, 250) = 250, and the segments with no
    // count keep that previous end.
    EXPECT_EQ(dialog.segmentEnds(), (ysegment::Ends{100, 250, 250, 250, 250}));
    EXPECT_EQ(prompts->count(), 0);

    EXPECT_EQ(child<QSpinBox>(dialog, "spinBox_y_segment_linenum")->value(), 100);
    EXPECT_EQ(child<QSpinBox>(dialog, "spinBox_y_segment_linenum")->maximum(), 250);
    EXPECT_EQ(child<QSpinBox>(dialog, "spinBox_y_segment_gray_upper")->value(), 200);
    EXPECT_EQ(child<QSpinBox>(dialog, "spinBox_y_segment_gray_lower")->value(), 15);
    EXPECT_EQ(child<QComboBox>(dialog, "comboBox_y_segment_peak_mode")->currentIndex(), 3);  // code 7
    EXPECT_EQ(child<QSpinBox>(dialog, "spinBox_y_segment_exposure")->value(), 300);
    EXPECT_TRUE(child<QCheckBox>(dialog, "checkBox_y_segment_en")->isChecked());
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(dialog, "doubleSpinBox_563tif_z_offset")->value(), 29.0);
    EXPECT_EQ(child<QSpinBox>(dialog, "spinBox_peak_mean_thres")->value(), 12);
    EXPECT_TRUE(child<QRadioButton>(dialog, "radioButton_height_filter_on")->isChecked());
    EXPECT_TRUE(child<QSpinBox>(dialog, "spinBox_height_filter_thres1")->isEnabled());
    EXPECT_EQ(child<QSpinBox>(dialog, "spinBox_z_base")->value(), 50000);
    EXPECT_EQ(child<QComboBox>(dialog, "comboBox_log_level")->currentText(), "Info");  // a missing level
    dialog.show();
    mirevo::test::saveGrab(dialog, "advanced_settings_dialog");
}

TEST_F(AdvancedDialog, EachHeightFilterAndDualHeadControlChangesOnlyItsOwnValue) {
    ScopedPrompter prompts;
    SupperSettingsDialog dialog;
    // The extend block of device 0 that the dialog's setters fill; the lambda below copies its
    // members into doubles, so one vector comparison covers all fifteen.
    const HVQ5_2_EXTEND* block = HVQ5_2_GET_EXTEND_CNF(0);
    ASSERT_NE(block, nullptr);
    // The members a setter call carries, read back from the interface's block.
    auto members = [block] {
        return std::vector<double>{double(block->grad_thres1), double(block->grad_thres2), double(block->grad_r),
                                   double(block->grad_open_on), double(block->grad_r_open),
                                   double(block->grad_connected_on), double(block->grad_connected_area),
                                   double(block->grad_object), double(block->cloud_align), double(block->b_x_offset),
                                   block->b_z_offset, double(block->single_valid_output), block->height_delta,
                                   double(block->valid_output_in_delta), double(block->valid_output_beyond_delta)};
    };
    struct Case {
        const char* name;
        size_t member;
        double expected;
        std::function<void()> change;
    };
    // Each case names one widget action, the index of the member it should set and the value it
    // should set there. The cases run in order on the same dialog, so each starts from what the
    // previous one left.
    const Case cases[] = {
        {"thres1", 0, -30000, [&] { child<QSpinBox>(dialog, "spinBox_height_filter_thres1")->setValue(-30000); }},
        {"thres2", 1, -500, [&] { child<QSpinBox>(dialog, "spinBox_height_filter_thres2")->setValue(-500); }},
        {"r", 2, 21, [&] { child<QSpinBox>(dialog, "spinBox_height_filter_r")->setValue(21); }},
        {"open_on", 3, 1, [&] { child<QRadioButton>(dialog, "radioButton_height_filter_open_on")->click(); }},
        {"r_open", 4, 7, [&] { child<QSpinBox>(dialog, "spinBox_height_filter_r_open")->setValue(7); }},
        {"connected_on", 5, 0,
         [&] { child<QRadioButton>(dialog, "radioButton_height_filter_connected_off")->click(); }},
        {"connected_area", 6, 321,
         [&] { child<QSpinBox>(dialog, "spinBox_height_filter_connected_area")->setValue(321); }},
        {"object", 7, 1, [&] { child<QComboBox>(dialog, "comboBox_height_filter_object")->setCurrentIndex(0); }},
        {"align", 8, 1, [&] { child<QCheckBox>(dialog, "checkBox_dual_cloud_align")->click(); }},
        {"b x offset", 9, -12, [&] { child<QSpinBox>(dialog, "spinBox_dual_b_x_offset")->setValue(-12); }},
        {"b z offset", 10, 3.5, [&] { child<QDoubleSpinBox>(dialog, "doubleSpinBox_dual_b_z_offset")->setValue(3.5); }},
        {"single valid", 11, 1,
         [&] { child<QComboBox>(dialog, "comboBox_dual_single_valid_output")->setCurrentIndex(1); }},
        {"height delta", 12, 7.25,
         [&] { child<QDoubleSpinBox>(dialog, "doubleSpinBox_dual_height_delta")->setValue(7.25); }},
        {"in delta", 13, 2,
         [&] { child<QComboBox>(dialog, "comboBox_dual_valid_output_in_delta")->setCurrentIndex(2); }},
        {"beyond delta", 14, 3,
         [&] { child<QComboBox>(dialog, "comboBox_dual_valid_output_beyond_delta")->setCurrentIndex(3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken afresh before each change, so the check is that exactly this member moved and none
        // of the other fourteen did.
        std::vector<double> expected = members();
        // Guards against a case whose target already equals the member, where the widget would
        // emit no change and the check would pass without testing anything.
        ASSERT_NE(expected[c.member], c.expected) << "the case must change its member";
        expected[c.member] = c.expected;
        c.change();
        EXPECT_EQ(members(), expected);
    }
    EXPECT_EQ(prompts->count(), 0);
}

TEST_F(AdvancedDialog, TheOptimisationButtonInForceDoesNothing) {
    // The stored switch is already on, so clicking on again must emit nothing; only the click to
    // off emits, with 0, and stores 0.
    setSettingsString("system", "SettingsOptimizedEn", "1");
    ScopedPrompter prompts;
    SupperSettingsDialog dialog;
    QSignalSpy switched(&dialog, &SupperSettingsDialog::signal_update_optimized_settings);
    child<QRadioButton>(dialog, "radioButton_settings_optimized_on")->click();
    EXPECT_TRUE(switched.isEmpty());
    child<QRadioButton>(dialog, "radioButton_settings_optimized_off")->click();
    ASSERT_EQ(switched.size(), 1);
    EXPECT_EQ(switched.at(0).at(0).toInt(), 0);
    EXPECT_EQ(settingsString("system", "SettingsOptimizedEn", ""), "0");
}

TEST_F(AdvancedDialog, RunLogLevelsAndTheDebugSwitch) {
    // The stored debug key starts at 1, and the run-log level is 3 only inside the block below.
    setSettingsString("Debug", "data_save_en", "1");
    {
        mirevo::test::ScopedEnv level("ZP_RUNLOG_EN", "3");
        ScopedPrompter prompts;
        SupperSettingsDialog dialog;
        // Level 3 matches no entry, so nothing is selected.
        EXPECT_EQ(child<QComboBox>(dialog, "comboBox_log_level")->currentIndex(), -1);
        EXPECT_TRUE(child<QCheckBox>(dialog, "checkBox_save_debug_data")->isChecked());
        EXPECT_EQ(data_save_enabled.load(), 1) << "the switch follows the stored key";
        // One click clears both the global switch and the stored key.
        child<QCheckBox>(dialog, "checkBox_save_debug_data")->click();
        EXPECT_EQ(data_save_enabled.load(), 0);
        EXPECT_EQ(settingsString("Debug", "data_save_en", ""), "0");
    }
}

TEST_F(AdvancedDialog, SegmentEndsBecomeCounts) {
    ScopedPrompter prompts;
    SupperSettingsDialog dialog;
    QSpinBox* end = child<QSpinBox>(dialog, "spinBox_y_segment_linenum");
    sensor().clearPacketLog();
    end->setValue(60);  // segment 0 ends earlier; segment 1 keeps its end 250
    // The count written is the end itself for segment 0, and 250 - 60 = 190 for segment 1, whose
    // end stays at 250.
    EXPECT_EQ(sensor().writesTo(540), std::vector<uint32_t>{60});
    EXPECT_EQ(sensor().writesTo(550), std::vector<uint32_t>{190});
    child<QComboBox>(dialog, "comboBox_y_segment_id")->setCurrentIndex(1);
    // Segment 1 cannot end before segment 0's end of 60.
    EXPECT_EQ(end->minimum(), 60);
    sensor().clearPacketLog();
    end->setValue(60);  // equal to the previous end: unused, the next untouched
    EXPECT_EQ(sensor().writesTo(550), std::vector<uint32_t>{0xFFFF});
    EXPECT_TRUE(sensor().writesTo(560).empty());
    // Segment 1's peak mode is register 553, three past its count register 550.
    child<QComboBox>(dialog, "comboBox_y_segment_peak_mode")->setCurrentIndex(2);
    EXPECT_EQ(sensor().writesTo(553), std::vector<uint32_t>{1});  // "远端" is code 1
}

TEST_F(AdvancedDialog, RegisterToolShowsUnsignedAndSendsThe32BitPattern) {
    sensor().setReg(1234, 0xFFFFFFFFu);
    ScopedPrompter prompts;
    SupperSettingsDialog dialog;
    child<QSpinBox>(dialog, "spinBox_reg_reg")->setValue(1234);
    child<QPushButton>(dialog, "pushButton_reg_get")->click();
    QDoubleSpinBox* value = child<QDoubleSpinBox>(dialog, "spinBox_reg_val");
    EXPECT_EQ(value->value(), 4294967295.0);
    sensor().clearPacketLog();
    // 3000000000 lies above the signed 32-bit range and -2 below zero; both go out as their 32-bit
    // patterns, 3000000000 and 0xFFFFFFFE.
    value->setValue(3000000000.0);
    child<QPushButton>(dialog, "pushButton_reg_set")->click();
    value->setValue(-2);
    child<QPushButton>(dialog, "pushButton_reg_set")->click();
    value->setValue(1e11);
    child<QPushButton>(dialog, "pushButton_reg_set")->click();
    // Only two writes arrive, because the 1e11 request adds none.
    EXPECT_EQ(sensor().writesTo(1234), (std::vector<uint32_t>{3000000000u, 0xFFFFFFFEu}));
    EXPECT_EQ(prompts->count(), 0);
}

// ---------------------------------------------------------------- flash export

std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    // Reads the whole file as raw bytes for comparison with simulatorFlash.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Expected flash contents: the blocks at address, address + 256 and so on, taken from a fresh
// SensorModel and joined in order.
std::vector<uint8_t> simulatorFlash(uint32_t address, int blocks) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < blocks; ++i) {
        const auto block = sensor_sim::SensorModel().memoryBlock(address + static_cast<uint32_t>(i) * 256);
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    return bytes;
}

// Fixture for the flash export. A report reaches reports only when the event loop of the thread
// that owns receiver_ delivers it.
class FlashExport : public AdvancedDialog {
protected:
    // The reports as the dialog's GUI thread receives them.
    void record(SupperSettingsDialog& dialog) {
        // A queued connection to receiver_, so every append happens on receiver_'s thread, where
        // the checks also read reports.
        QObject::connect(
            &dialog, &SupperSettingsDialog::signal_prompt_settings, &receiver_,
            [this](int progress, QString prompt, QString) { reports.push_back({progress, prompt}); },
            Qt::QueuedConnection);
    }
    bool waitForReport(const QString& prompt) {
        return waitUntil([&] {
            for (const auto& report : reports)
                if (report.second == prompt) return true;
            return false;
        });
    }
    // Sets the start address and the block count, then clicks export; the destination comes from
    // the prompter's scripted file answer.
    void startExport(SupperSettingsDialog& dialog, const std::filesystem::path& file, int address, int blocks) {
        child<QSpinBox>(dialog, "spinBox_ctl_flash_address")->setValue(address);
        child<QSpinBox>(dialog, "spinBox_ctl_flash_blocks")->setValue(blocks);
        child<QPushButton>(dialog, "pushButton_export_ctl_flash")->click();
    }
    // Delays every flash read on the head by delayMs, so an export lasts long enough to be
    // cancelled or closed partway.
    void slowFlash(int delayMs) {
        sensor_sim::Fault slow;
        slow.kind = sensor_sim::FaultKind::Delay;
        slow.delayMs = delayMs;
        sensor().head().injectOpcodeFault(kFlashRead, slow);
    }

    QObject receiver_;
    std::vector<std::pair<int, QString>> reports;
};

TEST_F(FlashExport, ThreeBlocksGiveTheSimulatorsBytes) {
    const std::filesystem::path file = workFolder() / "flash.dat";
    ScopedPrompter prompts;
    prompts->answerFile(QString::fromStdString(file.string()));
    SupperSettingsDialog dialog;
    record(dialog);
    startExport(dialog, file, 0x2000, 3);
    ASSERT_TRUE(waitForReport("数据导出完成"));
    std::vector<int> percents;
    for (const auto& report : reports) percents.push_back(report.first);
    // After each of the three blocks the percentage is i * 100 / 3 rounded down: 33, 66 and 100,
    // after a starting 0.
    EXPECT_EQ(percents, (std::vector<int>{0, 33, 66, 100}));
    EXPECT_EQ(fileBytes(file), simulatorFlash(0x2000, 3));
    EXPECT_FALSE(dialog.exportActive());
    EXPECT_EQ(dialog.progressDialog()->value(), 100);
    EXPECT_EQ(dialog.progressDialog()->labelText(), "数据导出完成");
    EXPECT_TRUE(hvq5_get_link_paused(0)) << "live reads allowed again";
    const auto asked = prompts->prompts();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, PromptKind::SaveFile);
    EXPECT_EQ(asked[0].title, "导出");
    EXPECT_EQ(asked[0].buttons, QStringList{"数据文件(*.dat)"});
}

TEST_F(FlashExport, ACancelKeepsTheBlocksReadSoFarWithoutABox) {
    // 40 ms per block over 100 blocks gives about four seconds, leaving time to cancel partway.
    slowFlash(40);
    const std::filesystem::path file = workFolder() / "partial.dat";
    ScopedPrompter prompts;
    prompts->answerFile(QString::fromStdString(file.string()));
    SupperSettingsDialog dialog;
    record(dialog);
    startExport(dialog, file, 0, 100);
    // At 1 percent of 100 blocks, at least one block has been read before the cancel.
    ASSERT_TRUE(waitUntil([&] { return dialog.progressDialog()->value() >= 1; }));
    QPushButton* cancel = dialog.progressDialog()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "取消");
    cancel->click();
    // The export stops being active as soon as the click returns, yet the final report is still
    // delivered.
    EXPECT_FALSE(dialog.exportActive());
    ASSERT_TRUE(waitForReport("数据导出完成"));
    const std::vector<uint8_t> bytes = fileBytes(file);
    ASSERT_GT(bytes.size(), 0u);
    ASSERT_LT(bytes.size(), 100u * 256u);
    // The partial file must be a whole-block prefix of the simulator's flash, bytes.size() / 256
    // blocks long.
    EXPECT_EQ(bytes, simulatorFlash(0, static_cast<int>(bytes.size() / 256)));
    EXPECT_EQ(prompts->count(), 1) << "the file dialog only";
}

TEST_F(FlashExport, ALostSensorShowsTheFailureAndWritesNoFile) {
    sensor_sim::Fault closed;
    closed.kind = sensor_sim::FaultKind::CloseConnection;
    // The head closes the connection on a flash read, so the export fails and no file is created.
    sensor().head().injectOpcodeFault(kFlashRead, closed);
    const std::filesystem::path file = workFolder() / "lost.dat";
    ScopedPrompter prompts;
    prompts->answerFile(QString::fromStdString(file.string()));
    // Index 0 answers the failure box that the export then raises.
    prompts->answerIndex(0);
    SupperSettingsDialog dialog;
    startExport(dialog, file, 0, 3);
    // Allows up to 10 s for the lost connection to surface as one Ask box.
    ASSERT_TRUE(waitUntil([&] { return prompts->count(PromptKind::Ask) == 1; }, 10000));
    const auto box = prompts->prompts().back();
    EXPECT_EQ(box.title, "导出");
    EXPECT_EQ(box.text, "数据导出失败!");
    EXPECT_EQ(box.buttons, QStringList{"确定"});
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(FlashExport, AFileThatCannotBeWrittenIsShown) {
    // The parent folder does not exist, so writing fails and one Ask box carries the save-failure
    // text.
    const std::filesystem::path file = workFolder() / "no-such-folder" / "flash.dat";
    ScopedPrompter prompts;
    prompts->answerFile(QString::fromStdString(file.string()));
    prompts->answerIndex(0);
    SupperSettingsDialog dialog;
    startExport(dialog, file, 0, 1);
    ASSERT_TRUE(waitUntil([&] { return prompts->count(PromptKind::Ask) == 1; }));
    EXPECT_EQ(prompts->prompts().back().text, "数据文件保存失败!");
}

TEST_F(FlashExport, WithoutASensorNothingStarts) {
    // With the client closed, the load fails on the extend block. The unscripted fallback answers
    // that box and clear then forgets it, so the count below covers only the export click.
    client().close();
    ScopedPrompter prompts;
    prompts->answer(QMessageBox::Ok);
    prompts->answerUnscriptedBoxesWith(QMessageBox::Ok);  // the load's missing extend block
    SupperSettingsDialog dialog;
    prompts->clear();
    prompts->answer(QMessageBox::Ok);
    child<QPushButton>(dialog, "pushButton_export_ctl_flash")->click();
    // One critical box and no file dialog, so the export stops before asking for a destination.
    ASSERT_EQ(prompts->count(), 1);
    EXPECT_EQ(prompts->prompts()[0].kind, PromptKind::Critical);
    EXPECT_EQ(prompts->prompts()[0].text, "未连接传感器!");
}

TEST_F(FlashExport, ClosingTheDialogDuringAnExportEndsItFirst) {
    slowFlash(20);
    const std::filesystem::path file = workFolder() / "closed.dat";
    ScopedPrompter prompts;
    prompts->answerFile(QString::fromStdString(file.string()));
    auto dialog = std::make_unique<SupperSettingsDialog>();
    // 1000 blocks at 20 ms each keep the export running long after the reset below.
    startExport(*dialog, file, 0, 1000);
    ASSERT_TRUE(waitUntil([&] { return dialog->progressDialog()->value() >= 1; }));
    dialog.reset();  // cancels and joins the export before the dialog goes
    waitUntil([] { return false; }, 50);  // queued reports of the dead dialog go nowhere
    // The file holds fewer than the 1000 * 256 bytes a full export would give, so the reset ended
    // the export early.
    EXPECT_LT(std::filesystem::file_size(file), 1000u * 256u);
    EXPECT_TRUE(hvq5_get_link_paused(0));
}

// No sensor at all: the extend block is missing.
class AdvancedDialogClosed : public mirevo::test::ClientFixture {
protected:
    // No client connection is opened in SetUp, so the dialog's load finds no extend block.
    bool openInSetUp() const override { return false; }
};

TEST_F(AdvancedDialogClosed, LoadingShowsTheMissingExtendBlockOnce) {
    ScopedPrompter prompts;
    prompts->answer(QMessageBox::Ok);
    SupperSettingsDialog dialog;
    ASSERT_EQ(prompts->count(), 1);
    EXPECT_EQ(prompts->prompts()[0].kind, PromptKind::Critical);
    EXPECT_EQ(prompts->prompts()[0].title, "错误");
    EXPECT_EQ(prompts->prompts()[0].text, "获取扩展配置失败!");
}

}  // namespace
