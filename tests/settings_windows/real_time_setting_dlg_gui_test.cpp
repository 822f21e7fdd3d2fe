// The real-time settings window against the real client on the simulator:
// its status line, how it ends, page routing and the loads it runs, the menu
// entries' acquisition modes, the tilt pair's enable registers, the 2.5D work
// mode, the start-batch wait, and pictures of the whole window.
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>

#include "sensor_client/app_settings.h"
#include "sensor_client/scroll_wheel_guard.h"
#include "settings_windows/cloud_filter_setting_widget.h"
#include "settings_windows/dead_zone_setting_widget.h"
#include "settings_windows/io_listen_form.h"
#include "settings_windows/outline_setting_advanced.h"
#include "settings_windows/outline_setting_widget.h"
#include "settings_windows/output_setting_widget.h"
#include "settings_windows/real_time_setting_dlg.h"
#include "settings_windows/real_time_setting_form.h"
#include "settings_windows/tigger_setting_widget.h"
#include "views/camera/img_graphics_view.h"
#include "settings_windows/realtime_status_line.h"
#include "tests/settings_windows/page_test_support.h"
#include "tests/settings_windows/window_test_support.h"
#include "tests/support/qt/qt_test_env.h"
#include "tests/support/qt/scripted_prompter.h"
#include "tools/sensor_sim/chosen_line_rate.h"
#include "tools/sensor_sim/sim_presets.h"
#include "views/camera/full_view_ignore_setting_widget.h"
#include "views/camera/full_view_setting_widget.h"
#include "views/camera/full_view_widget.h"
#include "views/camera/hdr_halo_pages.h"
#include "views/camera/image_setting_widget.h"
#include "views/camera/light_setting_pages.h"
#include "views/camera/peak_roi_pages.h"
#include "views/height/height_chart_view.h"
#include "views/height/height_view.h"
#include "views/profile/kx_outline_widget.h"
#include "views/profile/outline_canvas.h"
#include "views/profile/outline_chart_widget.h"
#include "views/profile/tools/incline_chart_form.h"
#include "views/profile/tools/incline_set_form.h"
#include "views/profile/tools/outline25d_advanced_widget.h"
#include "views/profile/tools/outline25d_setting_widget.h"
#include "views/profile/tools/outline25d_setup_widget.h"

using namespace settings_gui;
using mirevo::test::ClientSensorOptions;
using mirevo::test::PromptKind;
using mirevo::test::ScopedPrompter;
using Dlg = RealTimeSettingDlg;

namespace {

// A read of this register is taken as the sign that the live profile acquisition runs; the tests
// wait for a new read because the acquisition polls on its own timer.
constexpr uint32_t kDebugStreamRegister = 319;  // the live profile's DEBUG request
// A read of this register is taken as the sign that the I/O page's status acquisition runs; the
// live profile has to stop first.
constexpr uint32_t kStatusWordRegister = 300;   // the I/O status word
// shapeBlockRead counts a packet with this opcode as the shape block's read only when its address
// has zero in the upper 16 bits.
constexpr uint32_t kShapeBlockOpcode = 178;
// Passed to series4Preset so the simulated head offers the 2.5D pages; StepHeightWindow is the
// only fixture that uses it.
constexpr uint32_t kStepHeightVersion = 28696;  // series '4' with the 2.5D measurement

// ---------------------------------------------------------------- status line

struct StatusCase {
    // The register values handed to realtimeStatusTexts, and the batch time in ms. The table gives
    // the mapping: r149 of 1 gives ON and 0, -1 or 2 give OFF; r143 of 0 is continuous, 1 is
    // external, and 2, 7 or -1 all give the encoder text; r144 of 1000 shows "1.00KHz", 1001 drops
    // to "999Hz", and 0 shows nothing.
    int r149, r143, r144, batchMs;
    const char* batch;
    const char* trigger;
    const char* sampling;  // null: the label keeps its text
    // Printed as given, even when it is negative (-5 gives "-5ms").
    const char* batchTime;
};

// Each row goes through realtimeStatusTexts alone, with no window, and all four texts must match
// the row.
TEST(RealtimeStatusLine, FormatsTheRegisterImage) {
    const StatusCase cases[] = {
        {1, 0, 250, 0, "批处理设定：ON", "触发模式：连续触发", "采样频率：3.99KHz", "批处理时间：0ms"},
        {0, 1, 1000, 17, "批处理设定：OFF", "触发模式：外部触发", "采样频率：1.00KHz", "批处理时间：17ms"},
        {-1, 2, 300, 1234, "批处理设定：OFF", "触发模式：编码器触发", "采样频率：3.33KHz", "批处理时间：1234ms"},
        {2, 7, 20, -5, "批处理设定：OFF", "触发模式：编码器触发", "采样频率：49.99KHz", "批处理时间：-5ms"},
        {0, -1, 50, 0, "批处理设定：OFF", "触发模式：编码器触发", "采样频率：20.00KHz", "批处理时间：0ms"},
        {0, 0, 1001, 0, "批处理设定：OFF", "触发模式：连续触发", "采样频率：999Hz", "批处理时间：0ms"},
        {0, 0, 0, 0, "批处理设定：OFF", "触发模式：连续触发", nullptr, "批处理时间：0ms"},
    };
    for (const StatusCase& c : cases) {
        // Every row has its own r144, so this trace is enough to tell which row failed.
        SCOPED_TRACE(c.r144);
        const RealtimeStatusTexts texts = realtimeStatusTexts(c.r149, c.r143, c.r144, c.batchMs);
        EXPECT_EQ(texts.batch, QString::fromUtf8(c.batch));
        EXPECT_EQ(texts.trigger, QString::fromUtf8(c.trigger));
        // A null sampling column expects std::nullopt rather than an empty string, so the caller
        // can leave the label as it is.
        EXPECT_EQ(texts.sampling, c.sampling ? std::optional<QString>(QString::fromUtf8(c.sampling)) : std::nullopt);
        EXPECT_EQ(texts.batchTime, QString::fromUtf8(c.batchTime));
    }
}

// ---------------------------------------------------------------- fixture

class SettingsWindow : public mirevo::test::ClientFixture {
protected:
    // The window goes before the fixture's own teardown, while the client it is connected to still
    // exists. When a test has already deleted it, the QPointer gives null and the delete does
    // nothing.
    void TearDown() override {
        delete window.data();
        ClientFixture::TearDown();
    }

    // Made as the main window makes it: owner slot, live data handed over.
    Dlg& open() {
        // A bare new with no parent: the window deletes itself on close through WA_DeleteOnClose,
        // or TearDown deletes it.
        window = new Dlg();
        owner = window.data();
        // The window gets the address of the owner slot, so it can write null there when it ends.
        // WindowEnd and the batch tests check this.
        window->setOwnerPointer(&owner);
        // The connection hands the client's live data to the window, as the main window does.
        // Without it, no profile, image or batch would reach the left views.
        QObject::connect(&client(), &LinelaserClient::signal_recv_type_datas, window.data(),
                         &Dlg::slot_recv_type_datas);
        return *window;
    }

    // The window's generated form. The tests reach pages and buttons through it directly, not by
    // looking them up by name.
    Ui::RealTimeSettingDlg& ui() { return *window->ui; }
    int rightPage() { return ui().stackedWidget_right->currentIndex(); }
    int leftView() { return ui().stackedWidget_left->currentIndex(); }
    QString title() { return ui().label_right_title->text(); }
    // Deletes what close() left for later.
    static void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Asks the sensor's packet log whether the register was read. The log covers only what came
    // after the last clearPacketLog, so callers clear it before the step they want to watch.
    bool readOf(uint32_t reg) { return wasRead(sensor(), reg); }
    // Waits up to 10 s, because the acquisition reads on its own schedule after a page switch.
    bool waitForRead(uint32_t reg) {
        return waitUntil([&] { return readOf(reg); }, 10000);
    }
    // The six menu buttons that the 2.5D work mode disables and that turning the mode off enables
    // again.
    std::vector<QPushButton*> lockedButtons() {
        return {ui().pushButton_cameratTiggerSet, ui().pushButton_cameratSet,
                ui().pushButton_outline_set,      ui().pushButton_Measurement_Common_Settings,
                ui().pushButton_io_set,           ui().pushButton_supper_settings};
    }

    // A QPointer, so it turns null once the window deletes itself. The tests can then check that
    // the window is gone, and TearDown never deletes it twice.
    QPointer<Dlg> window;
    // Stands in for the main window's slot. The window must write null here on every way it ends,
    // including a plain delete.
    Dlg* owner = nullptr;
};

// ---------------------------------------------------------------- opening

TEST_F(SettingsWindow, OpensOnTheTriggerPageWithTheLiveProfileRunning) {
    // Catches every message box. A count of 0 at the end means the scenario showed none.
    ScopedPrompter prompts;
    Dlg& w = open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("实时设定编辑"));
    EXPECT_EQ(w.size(), QSize(1020, 720));
    // Minimum and maximum sizes match, so the window cannot be resized.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_TRUE(w.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(rightPage(), Dlg::kTriggerPage);
    EXPECT_EQ(title(), QStringLiteral("触发设定"));
    EXPECT_EQ(leftView(), Dlg::kTriggerView) << "the trigger page's reload: batch off";
    // Seven left views and nineteen right pages. EveryRightPageFitsThePane has one entry for each
    // of the nineteen pages.
    EXPECT_EQ(ui().stackedWidget_left->count(), 7);
    EXPECT_EQ(ui().stackedWidget_right->count(), 19);
    // Shown before the visibility checks: isVisible is false for every child of a window that is
    // not shown, hidden or not.
    w.show();
    for (const char* hidden :
         {"pushButton_25d", "pushButton_Change_Procedure", "pushButton_save_setting", "pushButton_supper_settings"})
        EXPECT_FALSE(w.findChild<QWidget*>(hidden)->isVisible()) << hidden;
    EXPECT_FALSE(ui().pushButton_content_right_2->isEnabled());
    // Every spin box anywhere in the window, on any page, must have no arrow buttons.
    for (QAbstractSpinBox* box : w.findChildren<QAbstractSpinBox*>())
        EXPECT_EQ(box->buttonSymbols(), QAbstractSpinBox::NoButtons) << box->objectName().toStdString();
    // Exactly one write of 1, made by entering the trigger page on opening; a second write would
    // mean the mode was switched twice.
    EXPECT_EQ(sensor().writesTo(722), std::vector<uint32_t>{1}) << "I/O measure mode on for the trigger page";
    EXPECT_TRUE(waitForRead(kDebugStreamRegister)) << "the live profile runs";
    EXPECT_EQ(prompts->count(), 0);
}

TEST_F(SettingsWindow, TheAdvancedButtonShowsOnlyWithTheSettingsKey) {
    ScopedPrompter prompts;
    // With this key set to "1", the window shows the advanced button that the plain opening hides.
    setSettingsString(settings_keys::kSupperSetEn, QStringLiteral("1"));
    Dlg& w = open();
    w.show();
    EXPECT_TRUE(ui().pushButton_supper_settings->isVisible());
    ui().pushButton_supper_settings->click();
    EXPECT_TRUE(w.advancedDialog().isVisible());
    // Hidden again, so the advanced dialog does not stay on screen after the test.
    w.advancedDialog().hide();
}

// ---------------------------------------------------------------- opening and cancelling

// A sensor that runs at the rate its operator chose, as the simulator starts
// one (1 kHz, custom rate on), and its laser power control in a given mode.
struct QuietOpening {
    // Gives the parameter's name in test output and in the instantiation's test names.
    const char* name;
    // Goes to headOf: 1 starts the simulated head in batch mode, 0 in profile mode.
    uint32_t batchMode;
    uint32_t laserPowerMode;  // register 290: 0 AUTO, 2 LOCK
    // Setting writes that opening and "Cancel" leave in the packet log.
    std::vector<uint32_t> settings;
};

void PrintTo(const QuietOpening& c, std::ostream* out) { *out << c.name; }

class OpeningAndCancelling : public SettingsWindow, public ::testing::WithParamInterface<QuietOpening> {
protected:
    // A 1000 µs period, so the trigger page shows 1000 in its spin box and the status line shows
    // "1.00KHz".
    static constexpr uint32_t kPeriodUs = 1000;
    ClientSensorOptions sensorOptions() const override {
        // The custom line-rate registers as the simulator sets them for this period, with the
        // laser power mode for this parameter added after them.
        std::vector<std::pair<uint32_t, uint32_t>> registers = sensor_sim::chosenLineRateRegisters(kPeriodUs);
        registers.emplace_back(290, GetParam().laserPowerMode);
        return headOf(ClientSensorOptions{}.preset, registers, GetParam().batchMode);
    }
};

// The first batches came at 1 kHz; after opening the window and "Cancel" the
// next came at the maximum rate: the light page's load puts the laser power
// control into LOCK, which re-applies the exposure and with it the line-rate
// rule, and with the custom rate off the rule chose the maximum rate the
// trigger page showed ticked. A sensor whose custom rate holds its period
// keeps its rate through that rule; one already in LOCK gets no setting at
// all. Whatever else the pages load, they write nothing back.
TEST_P(OpeningAndCancelling, KeepsTheLineRateTheTriggerPageShows) {
    const QuietOpening& c = GetParam();
    ScopedPrompter prompts;
    // Cleared before opening, so the log holds only what opening and Cancel wrote.
    sensor().clearPacketLog();
    Dlg& w = open();
    w.show();
    ASSERT_EQ(rightPage(), Dlg::kTriggerPage);
    const TiggerSettingWidget& trigger = *ui().page_camera_trigger_0;
    EXPECT_TRUE(child<QCheckBox>(trigger, "checkBox_customized_sampling_freq")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(trigger, "checkBox_max_sampling_freq")->isChecked());
    // The page must show the custom rate of 1000 and not the maximum rate; the comment above the
    // test describes the case where it showed the maximum.
    EXPECT_EQ(child<QSpinBox>(trigger, "spinBox_sampling_freq")->value(), 1000);
    // Called directly so the status line is refreshed now, without waiting for the window's timer.
    w.slot_OnTimmerTask();
    EXPECT_EQ(ui().label_sampling_period->text().toStdString(), "采样频率：1.00KHz");

    ui().pushButton_close_nosave->click();
    // Cancel closes the window and queues its deletion; sending the posted deferred deletes here
    // lets the next line see the QPointer turn null.
    runDeferredDeletes();
    ASSERT_TRUE(window.isNull());
    // What entering the trigger page switches: the I/O measure mode (194,
    // 296, 722; profile mode) or the batch acquisition's measure start (336).
    const std::set<uint32_t> modeAndAcquisition = {194, 296, 722, 336};
    std::vector<uint32_t> settings;
    // Drops the mode and acquisition registers that entering the trigger page always writes, so
    // that only real setting writes are left to compare with the parameter's list.
    for (uint32_t reg : settingWrites(sensor()))
        if (!modeAndAcquisition.count(reg)) settings.push_back(reg);
    EXPECT_EQ(settings, c.settings);
    // Every write of the line period during the whole sequence must be the chosen 1000 µs, not a
    // brief switch to another rate.
    for (uint32_t period : sensor().writesTo(144)) EXPECT_EQ(period, kPeriodUs);
    EXPECT_EQ(sensor().reg(144), kPeriodUs);
    // Registers 767 and 768 must still hold 1 and the period once the window is gone.
    EXPECT_EQ(sensor().reg(767), 1u);
    EXPECT_EQ(sensor().reg(768), kPeriodUs);
    EXPECT_EQ(prompts->count(), 0);
}

// In AUTO, the light page's load writes these five settings in exactly this order. With the laser
// already in LOCK, whether in batch or profile mode, opening and Cancel write no setting at all.
INSTANTIATE_TEST_SUITE_P(
    Sensors, OpeningAndCancelling,
    ::testing::Values(
        // LOCK: laser on (156), the exposure again (162) with its line period
        // (144) and asynchronous period (260), then the mode (290).
        QuietOpening{"BatchModeLaserAuto", 1, 0, {156, 162, 144, 260, 290}},
        QuietOpening{"BatchModeLaserLocked", 1, 2, {}},
        QuietOpening{"ProfileModeLaserLocked", 0, 2, {}}),
    [](const ::testing::TestParamInfo<QuietOpening>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- ending

struct EndCase {
    const char* name;
    // Ends the shown window in one of the ways the user can.
    std::function<void(Dlg&)> end;
    // The flag that signal_changeProce must carry: true only for Save.
    bool save;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class WindowEnd : public SettingsWindow, public ::testing::WithParamInterface<EndCase> {};

// Whatever the way, the end signal is emitted exactly once, the owner slot and the window's own
// copy of it are null before deletion, and the deferred delete then removes the window.
TEST_P(WindowEnd, EmitsTheSaveFlagOnceNullsTheOwnerAndGoes) {
    ScopedPrompter prompts;
    Dlg& w = open();
    w.show();
    QSignalSpy ended(&w, &Dlg::signal_changeProce);
    GetParam().end(w);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended[0][0].toBool(), GetParam().save);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(w.ownerPointer(), nullptr);
    runDeferredDeletes();
    EXPECT_TRUE(window.isNull()) << "deleted on close";
}

// Four ways of ending: the close event, Cancel, Escape, and Save, which is the only one that asks
// for a save.
INSTANTIATE_TEST_SUITE_P(
    Ways, WindowEnd,
    ::testing::Values(EndCase{"CloseButton", [](Dlg& w) { w.close(); }, false},
                      EndCase{"Cancel", [](Dlg& w) { w.ui->pushButton_close_nosave->click(); }, false},
                      EndCase{"Escape", [](Dlg& w) { QTest::keyClick(&w, Qt::Key_Escape); }, false},
                      EndCase{"Save", [](Dlg& w) { w.ui->pushButton_save_all_setting->click(); }, true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// Return and Enter are pressed on the window, on the focused save button and on a spin box of the
// trigger page. None of them may activate a default button, accept the dialog or end it.
TEST_F(SettingsWindow, ReturnAndEnterNeitherSaveNorClose) {
    ScopedPrompter prompts;
    Dlg& w = open();
    w.show();
    QSignalSpy ended(&w, &Dlg::signal_changeProce);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&w, key);
        ui().pushButton_save_all_setting->setFocus();
        QTest::keyClick(ui().pushButton_save_all_setting, key);
        // The first spin box on the trigger page: Return inside a spin box must not reach the
        // dialog either.
        QTest::keyClick(ui().page_camera_trigger_0->findChild<QAbstractSpinBox*>(), key);
    }
    EXPECT_EQ(ended.count(), 0);
    EXPECT_TRUE(w.isVisible());
    // The owner slot still points at the window, because the window has not ended.
    EXPECT_EQ(owner, window.data());
}

// A delete with no close event before it must still clear the owner slot, so the main window never
// keeps a dangling pointer.
TEST_F(SettingsWindow, GoingWithoutACloseStillNullsTheOwner) {
    ScopedPrompter prompts;
    open();
    delete window.data();
    EXPECT_EQ(owner, nullptr);
}

// ---------------------------------------------------------------- routing

struct Route {
    const char* name;
    // Sends the page request the way the page itself or the window does.
    std::function<void(Dlg&)> emitRequest;
    // The right page index expected afterwards. The ids that the pages' signals carry are these
    // same indices.
    int page;
    const char* title;
    std::function<bool(mirevo::test::ClientSensor&)> loaded;  // null: no load
};

// Each predicate checks the packet log for the read that a page's load makes.
bool read804(mirevo::test::ClientSensor& s) { return wasRead(s, 804); }
bool read443(mirevo::test::ClientSensor& s) { return wasRead(s, 443); }
bool read286(mirevo::test::ClientSensor& s) { return wasRead(s, 286); }
bool read801(mirevo::test::ClientSensor& s) { return wasRead(s, 801); }
bool read450(mirevo::test::ClientSensor& s) { return wasRead(s, 450); }
bool read11And286(mirevo::test::ClientSensor& s) { return wasRead(s, 11) && wasRead(s, 286); }
// The ROI page and the ignore-area page both show that they loaded through this block read, not
// through a plain register read.
bool shapeBlockRead(mirevo::test::ClientSensor& s) {
    for (const auto& packet : s.packetLog())
        if (packet.opcode == kShapeBlockOpcode && (packet.address >> 16) == 0) return true;
    return false;
}

void PrintTo(const Route& c, std::ostream* out) { *out << c.name; }

class WindowRouting : public SettingsWindow, public ::testing::WithParamInterface<Route> {};

// Each route starts from the profile page that selectMenuPage(3) enters, so previousPage must then
// be the page shown before the request.
TEST_P(WindowRouting, ShowsThePageWithItsTitleAfterItsLoad) {
    const Route& route = GetParam();
    ScopedPrompter prompts;
    // Any box that is not scripted is answered with Ok so that it cannot block. The count must
    // still be 0, so a box that shows up fails the route anyway.
    prompts->answerUnscriptedBoxesWith(QMessageBox::Ok);
    Dlg& w = open();
    w.selectMenuPage(3);
    const int before = rightPage();
    // The acquisition is stopped and the log cleared, so that reads found afterwards come from the
    // page's load and not from the live stream.
    client().stopAcquisition();
    sensor().clearPacketLog();
    route.emitRequest(w);
    EXPECT_EQ(rightPage(), route.page);
    EXPECT_EQ(title(), QString::fromUtf8(route.title));
    EXPECT_EQ(w.previousPage(), before);
    // A route without a predicate loads nothing that these tests check; only routes with a
    // predicate are checked.
    if (route.loaded) {
        EXPECT_TRUE(route.loaded(sensor())) << "the page was loaded from the sensor";
    }
    EXPECT_EQ(prompts->count(), 0);
}

// Some routes start from a page that the profile page is not; the window routes the request all
// the same, and the title follows the page that is entered.
INSTANTIATE_TEST_SUITE_P(
    Pages, WindowRouting,
    ::testing::Values(
        Route{"ProfileToDeadZone", [](Dlg& w) { emit w.ui->page_outline_setting_advanced_5->signal_clicked(10); }, 10,
              "高级设定", read804},
        Route{"ProfileToCloudFilter", [](Dlg& w) { emit w.ui->page_outline_setting_advanced_5->signal_clicked(16); },
              16, "高级设定", nullptr},
        Route{"DeadZoneBack", [](Dlg& w) { emit w.ui->page_dead_zone_setting->signal_clicked(5); }, 5, "轮廓设定",
              nullptr},
        Route{"CloudFilterBack", [](Dlg& w) { emit w.ui->page_cloud_filter->signal_clicked(5); }, 5, "轮廓设定",
              nullptr},
        Route{"ReducedProfileBack", [](Dlg& w) { emit w.ui->page_outline_setting_2->signal_clicked(5); }, 5, "轮廓设定",
              nullptr},
        Route{"CameraToIgnoreAreas", [](Dlg& w) { emit w.ui->page_fullview_setting_1->signal_clicked(3); }, 3,
              "拍摄设定", shapeBlockRead},
        Route{"CameraToRoi", [](Dlg& w) { emit w.ui->page_fullview_setting_1->signal_clicked(8); }, 8, "高级设定",
              shapeBlockRead},
        Route{"CameraToPeak", [](Dlg& w) { emit w.ui->page_fullview_setting_1->signal_clicked(15); }, 15, "高级设定",
              read443},
        Route{"CameraToLight", [](Dlg& w) { emit w.ui->page_fullview_setting_1->signal_clicked(4); }, 4, "拍摄设定",
              read286},
        Route{"CameraToHalo", [](Dlg& w) { emit w.ui->page_fullview_setting_1->signal_clicked(9); }, 9, "高级设定",
              read801},
        Route{"CameraToImage", [](Dlg& w) { emit w.ui->page_fullview_setting_1->signal_clicked(11); }, 11, "高级设定",
              read450},
        Route{"CameraToHdr", [](Dlg& w) { emit w.ui->page_fullview_setting_1->signal_clicked(12); }, 12, "高级设定",
              nullptr},
        Route{"IgnoreAreasBack", [](Dlg& w) { emit w.ui->page_camera_ignore_setting_3->signal_clicked(1); }, 1,
              "拍摄设定", nullptr},
        Route{"RoiBack", [](Dlg& w) { emit w.ui->page_roi_setting->signal_clicked(1); }, 1, "拍摄设定", nullptr},
        Route{"PeakBack", [](Dlg& w) { emit w.ui->page_peak_setting->signal_clicked(1); }, 1, "拍摄设定", nullptr},
        Route{"LightToCursor", [](Dlg& w) { emit w.ui->page_light_setting_4->signal_clicked(6); }, 6, "拍摄设定",
              read286},
        Route{"LightBack", [](Dlg& w) { emit w.ui->page_light_setting_4->signal_clicked(1); }, 1, "拍摄设定",
              read11And286},
        Route{"CursorBack", [](Dlg& w) { emit w.ui->page_light_setting_cursor_6->signal_clicked(4); }, 4, "拍摄设定",
              nullptr},
        Route{"HaloBack", [](Dlg& w) { emit w.ui->page_halo_filter->signal_clicked(1); }, 1, "拍摄设定", nullptr},
        Route{"ImageBack", [](Dlg& w) { emit w.ui->page_image_setting->signal_clicked(1); }, 1, "拍摄设定", nullptr},
        Route{"HdrBack", [](Dlg& w) { emit w.ui->page_hdr_setting->signal_clicked(1); }, 1, "拍摄设定", nullptr},
        Route{"SlotById", [](Dlg& w) { w.slot_OnShowStackedWidget(4); }, 4, "拍摄设定", nullptr},
        Route{"LightCursorById", [](Dlg& w) { w.slot_OnShowStackedWidget(6); }, 6, "拍摄设定", nullptr},
        Route{"ProfileById", [](Dlg& w) { w.slot_OnShowStackedWidget(2); }, 2, "轮廓设定", nullptr}),
    [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

TEST_F(SettingsWindow, NormalSettingsReturnToThePreviousPage) {
    ScopedPrompter prompts;
    Dlg& w = open();
    w.selectMenuPage(3);
    emit ui().page_outline_setting_advanced_5->signal_clicked(10);
    ASSERT_EQ(w.previousPage(), Dlg::kProfileAdvancedPage);
    // "Normal settings" from the profile page returns to the page stored as previous, here the
    // profile page itself, and sets its title again.
    emit ui().page_outline_setting_advanced_5->signal_OnNormalSettings();
    EXPECT_EQ(rightPage(), Dlg::kProfileAdvancedPage);
    EXPECT_EQ(title(), QStringLiteral("轮廓设定"));
    EXPECT_EQ(prompts->count(), 0);
}

TEST_F(SettingsWindow, PagesReachEachOtherThroughTheWindow) {
    ScopedPrompter prompts;
    Dlg& w = open();
    w.selectMenuPage(1);
    QWidget* exposure = ui().page_fullview_setting_1->ui->comboBox_cmos_exposure_time;
    // While multi-frame HDR is on, the camera page's exposure list is disabled; turning HDR off
    // enables it again.
    emit ui().page_hdr_setting->hdr_en_changed(true);
    EXPECT_FALSE(exposure->isEnabled()) << "multi-frame HDR takes over the exposure";
    emit ui().page_hdr_setting->hdr_en_changed(false);
    EXPECT_TRUE(exposure->isEnabled());

    // The advanced dialog's optimisation switch re-bases the camera and profile pages' values.
    setSettingsString(settings_keys::kOptimizedInvalidRepairedCount, QStringLiteral("2"));
    for (uint32_t filter : {470u, 471u, 472u, 473u}) sensor().setReg(filter, 3);
    sensor().clearPacketLog();
    emit w.advancedDialog().signal_update_optimized_settings(1);
    // The window passes the advanced dialog's signal to both the camera page and the profile page;
    // each one shows up as a write to its own registers.
    EXPECT_FALSE(sensor().writesTo(183).empty()) << "the camera page's auto-complete count";
    // Passes if either of the two profile filter registers was written.
    EXPECT_FALSE(sensor().writesTo(472).empty() && sensor().writesTo(470).empty()) << "the profile filters";
    EXPECT_EQ(prompts->count(), 0);
}

TEST_F(SettingsWindow, DrawingRequestsReachTheCameraImage) {
    ScopedPrompter prompts;
    open();
    ImgGraphicsView* view = ui().page_fullimg_view->graphicsView();
    // The ROI page's rectangle reaches the camera view as rectangle mode with these corners.
    emit ui().page_roi_setting->signal_add_Polygon(10, 20, 110, 120);
    EXPECT_EQ(view->rectMode, 1);
    EXPECT_EQ(view->scene->rectStart(), QPoint(10, 20));
    EXPECT_EQ(view->scene->rectEnd(), QPoint(110, 120));
    // All four coordinates at -1 turn rectangle mode off. Four zeros turn it on again, so only -1
    // stands for "no rectangle".
    emit ui().page_camera_ignore_setting_3->signal_add_Polygon(-1, -1, -1, -1);
    EXPECT_EQ(view->rectMode, 0);
    emit ui().page_camera_ignore_setting_3->signal_add_Polygon(0, 0, 0, 0);
    EXPECT_EQ(view->rectMode, 1);
}

TEST_F(SettingsWindow, TheTiltChartsAreasReachTheTiltPage) {
    ScopedPrompter prompts;
    Dlg& w = open();
    w.selectMenuPage(3);
    // Entering the tilt page through the window first, so the chart's areas have a page to reach.
    w.showTiltPage(1);
    tevu::laser_correction record;
    // In mode 1, area 1's start goes to the left B box and area 2's end to the right B box; the
    // other two values are not checked here.
    record.mode = 1;
    record.area1Begin = -15.0;
    record.area1End = -10.0;
    record.area2Begin = 3.0;
    record.area2End = 7.0;
    emit ui().page_left_inclinechart->signal_abarea_line_mode(record);
    const auto box = [&](const char* name) {
        return ui().page_incline->findChild<QDoubleSpinBox*>(QString::fromLatin1(name))->value();
    };
    EXPECT_DOUBLE_EQ(box("doubleSpinBox_bleft_1"), -15.0);
    EXPECT_DOUBLE_EQ(box("doubleSpinBox_bright_2"), 7.0);
}

TEST_F(SettingsWindow, TheCommonSettingsButtonRunsTheTerminalDialog) {
    ScopedPrompter prompts;
    prompts->answerUnscriptedBoxesWith(QMessageBox::Ok);
    Dlg& w = open();
    QString shown;
    QWidget* parent = nullptr;
    // Replaces the modal exec: the runner records the dialog's object name and parent, then
    // rejects it at once, so the test does not block.
    ScopedModalRunner runner([&](QDialog& dialog) {
        shown = dialog.objectName();
        parent = dialog.parentWidget();
        return int(QDialog::Rejected);
    });
    ui().pushButton_Measurement_Common_Settings->click();
    EXPECT_EQ(runner.runs(), 1);
    EXPECT_EQ(shown, QStringLiteral("MeasurementCommonSettingsDlg"));
    // The terminal dialog must be parented to this window, not to the main window.
    EXPECT_EQ(parent, &w);
}

// ---------------------------------------------------------------- menu entries

TEST_F(SettingsWindow, MenuEntriesChooseTheViewAndTheAcquisition) {
    ScopedPrompter prompts;
    Dlg& w = open();
    w.show();

    // The I/O entry stops the live profile and starts the status acquisition. The log is cleared
    // after the switch, so the later check of the profile register does not count reads from
    // before it.
    ui().pushButton_io_set->click();
    sensor().clearPacketLog();  // the live profile has stopped
    // The I/O view has no right pane.
    EXPECT_FALSE(ui().widget_content_right->isVisible());
    EXPECT_EQ(leftView(), Dlg::kIoView);
    EXPECT_TRUE(ui().page_io_listen->listening());
    EXPECT_TRUE(waitForRead(kStatusWordRegister)) << "the status acquisition runs";
    EXPECT_FALSE(readOf(kDebugStreamRegister));

    // The profile entry brings the right pane back, ends the I/O listening and starts the live
    // profile again.
    ui().pushButton_outline_set->click();
    EXPECT_TRUE(ui().widget_content_right->isVisible());
    EXPECT_FALSE(ui().page_io_listen->listening());
    EXPECT_EQ(rightPage(), Dlg::kProfileAdvancedPage);
    EXPECT_EQ(leftView(), Dlg::kProfileView);
    EXPECT_EQ(title(), QStringLiteral("轮廓设定"));
    sensor().clearPacketLog();
    EXPECT_TRUE(waitForRead(kDebugStreamRegister)) << "the live profile runs";

    ui().pushButton_cameratSet->click();
    EXPECT_EQ(rightPage(), Dlg::kCameraPage);
    EXPECT_EQ(leftView(), Dlg::kCameraView);
    EXPECT_EQ(title(), QStringLiteral("拍摄设定"));
    // Only the last write counts: the camera page switches the I/O measure mode to image mode (0),
    // and the trigger page sets it back to 1.
    EXPECT_EQ(sensor().writesTo(722).back(), 0u) << "image mode for the camera page";
    // The peak rows fill only when camera images arrive with the mode switched.
    EXPECT_TRUE(waitUntil([&] { return !ui().page_fullimg_view->peakRows.empty(); })) << "camera images arrive";

    ui().pushButton_cameratTiggerSet->click();
    EXPECT_EQ(rightPage(), Dlg::kTriggerPage);
    EXPECT_EQ(leftView(), Dlg::kTriggerView);
    EXPECT_EQ(title(), QStringLiteral("触发设定"));
    EXPECT_EQ(sensor().writesTo(722).back(), 1u);
    EXPECT_EQ(prompts->count(), 0);
}

// The camera settings page in the window: an exposure time chosen from the
// list (here by the arrow key, as the list's popup chooses it) writes the
// list index first and then the item's time; a typed time writes the time
// alone.
TEST_F(SettingsWindow, AnExposureChosenFromTheListWritesItsIndexThenItsTime) {
    constexpr uint32_t kExposureIndexRegister = 286;
    constexpr uint32_t kExposureTimeRegister = 162;  // the first of the time's registers
    ScopedPrompter prompts;
    Dlg& w = open();
    w.show();
    ui().pushButton_cameratSet->click();
    ASSERT_EQ(rightPage(), Dlg::kCameraPage);
    auto* exposure = ui().page_fullview_setting_1->findChild<QComboBox*>(QStringLiteral("comboBox_cmos_exposure_time"));
    ASSERT_NE(exposure, nullptr);
    ASSERT_TRUE(exposure->isEnabled());
    const int row = exposure->currentIndex();
    // The current row must have a row after it, so that the Down key has somewhere to move.
    ASSERT_LT(row, exposure->count() - 1);
    // Writes of the two settings in the order the sensor received them.
    auto exposureWrites = [&] {
        std::vector<uint32_t> order;
        for (const auto& packet : sensor().packetLog()) {
            // The low 16 bits of the address are the register; opcode 160 is the packet type this
            // check counts as a write of the two registers.
            const uint32_t reg = packet.address & 0xFFFF;
            if (packet.opcode == 160 && (reg == kExposureIndexRegister || reg == kExposureTimeRegister))
                order.push_back(reg);
        }
        return order;
    };

    exposure->setFocus();
    sensor().clearPacketLog();
    // The Down key changes the current index the same way a choice from the popup does, which is
    // the path that writes the index.
    QTest::keyClick(exposure, Qt::Key_Down);
    ASSERT_EQ(exposure->currentIndex(), row + 1);
    const std::vector<uint32_t> chosen = exposureWrites();
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(chosen.front(), kExposureIndexRegister) << "the index comes first";
    EXPECT_EQ(chosen.back(), kExposureTimeRegister) << "then the item's time";
    // Exactly one write of the index, with the new row as its value: for row 2, the value 3.
    EXPECT_EQ(sensor().writesTo(kExposureIndexRegister), std::vector<uint32_t>{static_cast<uint32_t>(row + 1)});
    // The time written last is the chosen item's text read as a number.
    EXPECT_EQ(sensor().writesTo(kExposureTimeRegister).back(), exposure->itemText(row + 1).toUInt());

    sensor().clearPacketLog();
    // Typing replaces the whole edit text with 333; each keystroke may write a time, so only the
    // last time written is compared.
    exposure->lineEdit()->selectAll();
    QTest::keyClicks(exposure->lineEdit(), QStringLiteral("333"));
    const std::vector<uint32_t> typed = exposureWrites();
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(std::count(typed.begin(), typed.end(), kExposureIndexRegister), 0) << "typing writes no index";
    EXPECT_EQ(sensor().writesTo(kExposureTimeRegister).back(), 333u);
    EXPECT_EQ(prompts->count(), 0);
}

// ---------------------------------------------------------------- the wheel over a page that scrolls

// One notch after the other over the widget; negative notches turn towards
// the person (down the page, on to the next item).
void turnWheel(QWidget* widget, int notches) {
    // Every notch is sent directly to the widget under the pointer, at its centre. A notch is 120
    // units of angle; the sign gives the direction, so -5 is five notches down the page.
    const QPoint at = widget->rect().center();
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent wheel(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, notches < 0 ? -120 : 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
    }
}

// The value the control shows: a list's index, a spin box's text or a slider's value. The control
// must be one of these three kinds, since the slider cast is used without a check.
std::string shownValue(QWidget* control) {
    if (auto* list = qobject_cast<QComboBox*>(control)) return std::to_string(list->currentIndex());
    if (auto* box = qobject_cast<QAbstractSpinBox*>(control)) return box->text().toStdString();
    return std::to_string(qobject_cast<QAbstractSlider*>(control)->value());
}

// Turning the wheel to scroll the imaging page changed whichever list, spin
// box or slider passed under the pointer, and each notch wrote that setting
// to the sensor. Without keyboard focus they now pass the wheel to the page;
// a control the person clicked into takes it as before.
TEST_F(SettingsWindow, TheWheelScrollsThePageOverControlsWithoutFocusAndChangesAFocusedOne) {
    // The register that the object-kind list writes, used to check the single write made by the
    // focused list.
    constexpr uint32_t kObjectKindRegister = 800;
    ScopedPrompter prompts;
    Dlg& w = open();
    w.show();
    // The window is made active and the test waits for it, so that setFocus below really gives
    // keyboard focus.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ui().pushButton_cameratSet->click();
    ASSERT_EQ(rightPage(), Dlg::kCameraPage);
    auto* page = ui().page_fullview_setting_1->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    ASSERT_NE(page, nullptr);
    QScrollBar* bar = page->verticalScrollBar();
    std::vector<QWidget*> controls;
    // Only the controls that the scrolling filter handles and that are visible in the page. At
    // least eight must be found, and the page must be taller than its pane, for the test to prove
    // anything.
    for (QWidget* child : page->widget()->findChildren<QWidget*>())
        if (inScrollingPage(*child) && child->isVisibleTo(page)) controls.push_back(child);
    ASSERT_GE(controls.size(), 8u) << "lists, spin boxes and sliders of the page";
    ASSERT_GT(bar->maximum(), 0) << "the page scrolls in its pane";

    // Focus is put on the Cancel button, so none of the page's controls has it when the wheel
    // turns over them.
    ui().pushButton_close_nosave->setFocus();
    sensor().clearPacketLog();
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        // If a control had wheel focus, the first notch would give it focus and the next ones
        // would change it.
        EXPECT_NE(control->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus) << "the wheel hands it no focus";
        const std::string before = shownValue(control);
        // The scroll bar is reset before each control, so that scrolling down can be seen from 0.
        // The control's value must stay the same both ways and it must never gain focus.
        bar->setValue(0);
        turnWheel(control, -5);
        EXPECT_EQ(shownValue(control), before);
        EXPECT_GT(bar->value(), 0) << "the page scrolled down";
        turnWheel(control, 5);
        EXPECT_EQ(shownValue(control), before);
        EXPECT_FALSE(control->hasFocus());
    }
    // The camera image keeps refreshing meanwhile; its requests are no settings.
    EXPECT_EQ(settingWrites(sensor()), std::vector<uint32_t>{}) << "no setting written to the sensor";

    auto* objectKind = ui().page_fullview_setting_1->findChild<QComboBox*>(QStringLiteral("comboBox_transparency"));
    ASSERT_NE(objectKind, nullptr);
    // MouseFocusReason matches the focus a click gives, the case in which the control should take
    // the wheel.
    objectKind->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(objectKind->hasFocus());
    const int index = objectKind->currentIndex();
    // Moves one item away from the current one without leaving the list. With index 0 of 3, step
    // is 1 and one notch down selects index 1; on the last item, step is -1 and one notch up goes
    // back one.
    const int step = index + 1 < objectKind->count() ? 1 : -1;
    bar->setValue(0);
    turnWheel(objectKind, -step);
    EXPECT_EQ(objectKind->currentIndex(), index + step);
    // The page does not scroll, because the focused list took the notch.
    EXPECT_EQ(bar->value(), 0) << "the focused list took the wheel";
    // Exactly one write, with the new index as its value.
    EXPECT_EQ(sensor().writesTo(kObjectKindRegister), std::vector<uint32_t>{static_cast<uint32_t>(index + step)});
    EXPECT_EQ(prompts->count(), 0);
}

// ---------------------------------------------------------------- tilt pair

struct TiltCase {
    const char* name;
    // The correction page that the profile page asks for: 0 or 1, passed on to the tilt page and
    // checked on it.
    int env;
    std::function<void(Dlg&)> leave;
    // The exact writes expected to each of the two enable registers, in order; an empty list means
    // no write at all.
    std::vector<uint32_t> writes324;
    std::vector<uint32_t> writes330;
};

void PrintTo(const TiltCase& c, std::ostream* out) { *out << c.name; }

class TiltLeaving : public SettingsWindow, public ::testing::WithParamInterface<TiltCase> {};

// The tilt page is entered from the profile page with the chosen correction page, and the log is
// cleared so that only what the leaving writes is compared.
TEST_P(TiltLeaving, EnablesTheCorrectionItLeaves) {
    const TiltCase& c = GetParam();
    ScopedPrompter prompts;
    Dlg& w = open();
    w.selectMenuPage(3);
    emit ui().page_outline_setting_advanced_5->signal_btn_env(c.env);
    ASSERT_EQ(rightPage(), Dlg::kTiltPage);
    EXPECT_EQ(leftView(), Dlg::kTiltChartView);
    EXPECT_EQ(title(), QStringLiteral("轮廓设定"));
    EXPECT_EQ(ui().page_incline->correctionPage(), c.env);
    sensor().clearPacketLog();
    c.leave(w);
    EXPECT_EQ(sensor().writesTo(324), c.writes324);
    EXPECT_EQ(sensor().writesTo(330), c.writes330);
    EXPECT_EQ(prompts->count(), 0);
}

// Saving, changing page through a menu entry, or the tilt page's own close button each write a
// single 1 to one of the two registers, the one the case lists. Cancel writes to neither.
INSTANTIATE_TEST_SUITE_P(
    Ways, TiltLeaving,
    ::testing::Values(
        TiltCase{"SaveOnPageB", 1, [](Dlg& w) { w.ui->pushButton_save_all_setting->click(); }, {1}, {}},
        TiltCase{"MenuFromPageB", 1, [](Dlg& w) { w.ui->pushButton_cameratTiggerSet->click(); }, {}, {1}},
        TiltCase{"IoFromPageK", 0, [](Dlg& w) { w.ui->pushButton_io_set->click(); }, {1}, {}},
        TiltCase{"CancelOnPageB", 1, [](Dlg& w) { w.ui->pushButton_close_nosave->click(); }, {}, {}},
        TiltCase{
            "TiltCloseButton", 0, [](Dlg& w) { emit w.ui->page_incline->signal_btn_env(tevu::btnEnvClose); }, {1}, {}}),
    [](const ::testing::TestParamInfo<TiltCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsWindow, TheTiltCloseButtonReturnsToTheProfilePageAndOtherValuesDoNothing) {
    ScopedPrompter prompts;
    Dlg& w = open();
    w.selectMenuPage(3);
    // A value other than 0 or 1 leaves the window on the profile page, and 0 enters the tilt page.
    w.showTiltPage(5);
    EXPECT_EQ(rightPage(), Dlg::kProfileAdvancedPage);
    w.showTiltPage(0);
    ASSERT_EQ(rightPage(), Dlg::kTiltPage);
    // From the tilt page, only the close value returns to the profile page and its view; value 1
    // changes nothing.
    emit ui().page_incline->signal_btn_env(static_cast<tevu::enumBtnEnv>(1));
    EXPECT_EQ(rightPage(), Dlg::kTiltPage);
    emit ui().page_incline->signal_btn_env(tevu::btnEnvClose);
    EXPECT_EQ(rightPage(), Dlg::kProfileAdvancedPage);
    EXPECT_EQ(leftView(), Dlg::kProfileView);
}

// ---------------------------------------------------------------- start batch

class BatchWindow : public SettingsWindow {
protected:
    // A head in batch mode sending batches of 40 frames, so the window opens on the batch view and
    // the start button is open.
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options;
        options.knobs.batchMode = 1;
        options.batchLength = 40;
        return options;
    }
    // Batches of 40 frames (the head numbers them); with a pause after the fifth frame.
    void planBatch(int pauseMs) {
        sensor_sim::BatchPlan plan = sensor().batchPlan(40);
        plan.gapAfterFrame = pauseMs > 0 ? 5 : -1;
        plan.gapMs = pauseMs;
        sensor().streamer().setPlan(plan);
    }
    // The window shown with a batch planned and the trigger write (141)
    // answered 800 ms late, as over a slow command channel.
    Dlg& openWithALateTrigger() {
        Dlg& w = open();
        w.show();
        planBatch(0);
        // The trigger register is answered late, with an 800 ms delay, so the job thread's trigger
        // takes long enough for the window to be probed while it runs.
        sensor().head().injectRegisterFault(141, sensor_sim::Fault{sensor_sim::FaultKind::Delay, 800, 3, 6, 1});
        return w;
    }
    // What a 5 ms probe saw while the window waited for its batch.
    struct WaitSeen {
        int probes = 0;
        bool unlocked = false;  // a page switch or a second start was possible
    };
    // Presses "开始批处理" and probes the window throughout the wait: the
    // trigger runs on the window's job thread first, so when the wait begins
    // depends on the machine's load.
    WaitSeen startAndProbeTheWait(Dlg& w) {
        WaitSeen seen;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, &w, [&] {
            if (!w.waitingForBatch()) return;
            ++seen.probes;
            // Any of the menu, the right stack or the start button being enabled during the wait
            // counts as a way out.
            seen.unlocked |= ui().horizontalWidget_menu->isEnabled() || ui().stackedWidget_right->isEnabled() ||
                             ui().pushButton_content_right_2->isEnabled();
        });
        probe.start(5);
        ui().pushButton_content_right_2->click();
        probe.stop();
        return seen;
    }
};

TEST_F(BatchWindow, TheWaitEndsAfterTheNewBatchNotOnTheLastOnesFlag) {
    ScopedPrompter prompts;
    Dlg& w = open();
    w.show();
    ASSERT_EQ(leftView(), Dlg::kBatchView) << "batch mode shows the height map";
    ASSERT_TRUE(ui().pushButton_content_right_2->isEnabled());

    // The trigger page's slave signal closes the start button, and turning slave mode off opens it
    // again.
    emit ui().page_camera_trigger_0->signal_slave_mode(true);
    EXPECT_FALSE(ui().pushButton_content_right_2->isEnabled()) << "a slave controller starts no batch";
    emit ui().page_camera_trigger_0->signal_slave_mode(false);
    EXPECT_TRUE(ui().pushButton_content_right_2->isEnabled());

    planBatch(0);
    // The click returns after the batch has arrived, so the batch number and its completion flag
    // can be checked at once.
    ui().pushButton_content_right_2->click();
    EXPECT_EQ(client().batchNumber.load(), 1) << "the head's first batch";
    EXPECT_TRUE(client().batchComplete.load());
    // The batch's height map fills the left view: its rows (heights near 0 in
    // a range of +-30 mm) are drawn mid-grey where an empty view is black.
    HeightView& map = *ui().page_batch_view;
    // All 40 rows must be drawn before the grab, or the sampled region could still be black.
    ASSERT_TRUE(waitUntil([&] { return map.rowsDrawn() >= 40; }));
    QCoreApplication::processEvents();
    const QImage image = mirevo::test::saveGrab(w, QStringLiteral("settings_window_batch"));
    const QRect chart(map.chart()->mapTo(&w, QPoint(0, 0)), map.chart()->size());
    int sampled = 0;
    int grey = 0;
    // Samples every fourth pixel of the chart's middle half in both directions, keeping clear of
    // the axes and edges. A sample counts as grey when its three channels are equal and between
    // 121 and 159.
    for (int y = chart.top() + chart.height() / 4; y < chart.bottom() - chart.height() / 4; y += 4) {
        for (int x = chart.left() + chart.width() / 4; x < chart.right() - chart.width() / 4; x += 4) {
            const QColor c = image.pixelColor(x, y);
            ++sampled;
            grey += c.red() == c.green() && c.green() == c.blue() && c.red() > 120 && c.red() < 160;
        }
    }
    EXPECT_GT(grey, sampled / 2);

    // The second batch: the flag left by the first must not end its wait.
    planBatch(400);
    const WaitSeen seen = startAndProbeTheWait(w);
    EXPECT_GT(seen.probes, 0) << "the window waited for the batch's pause";
    EXPECT_FALSE(seen.unlocked) << "no page switch or second start while waiting";
    // The wait ended with the second batch, not on the flag left by the first one.
    EXPECT_EQ(client().batchNumber.load(), 2) << "the wait ended with the head's second batch";
    EXPECT_TRUE(client().batchComplete.load());
    EXPECT_FALSE(w.waitingForBatch());
    EXPECT_TRUE(ui().horizontalWidget_menu->isEnabled());
    EXPECT_TRUE(ui().stackedWidget_right->isEnabled());
    EXPECT_TRUE(ui().pushButton_content_right_2->isEnabled());
    EXPECT_EQ(prompts->count(), 0);
}

// Batch output with intensity: the trigger page offers the light view.
class LightViewBatchWindow : public BatchWindow {
protected:
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options = BatchWindow::sensorOptions();
        // Register 233 set to 1 is what makes the trigger page's view list enabled with its light
        // view.
        options.preset.registers.push_back({233, 1});
        return options;
    }
};

// The start resets the trigger page's view to the profile view; from the
// light view that reset runs the page's batch controls, which enable the
// start again. The window stays locked until its batch's wait ends.
TEST_F(LightViewBatchWindow, TheStartStaysLockedUntilItsBatchEndsWhenTheLightViewWasShown) {
    ScopedPrompter prompts;
    Dlg& w = open();
    w.show();
    auto* view = ui().page_camera_trigger_0->findChild<QComboBox*>(QStringLiteral("comboBox_bacthView"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isEnabled()) << "batch output with intensity offers the light view";
    // Index 1 of the view list is the light view; choosing it switches the left view to the grey
    // view.
    view->setCurrentIndex(1);
    ASSERT_EQ(leftView(), Dlg::kGrayView);
    ASSERT_TRUE(ui().pushButton_content_right_2->isEnabled());

    planBatch(400);
    const WaitSeen seen = startAndProbeTheWait(w);
    EXPECT_GT(seen.probes, 0) << "the window waited for the batch's pause";
    EXPECT_FALSE(seen.unlocked) << "a second start could nest a trigger and a wait";
    // The start resets the list to index 0 and the left view to the batch view. The probe showed
    // that this reset did not enable anything during the wait.
    EXPECT_EQ(view->currentIndex(), 0) << "the view is reset to the profile";
    EXPECT_EQ(leftView(), Dlg::kBatchView);
    // A single trigger write, so no second start got through while the window was locked.
    EXPECT_EQ(sensor().writesTo(141), std::vector<uint32_t>{1}) << "one trigger";
    EXPECT_TRUE(client().batchComplete.load());
    EXPECT_TRUE(ui().horizontalWidget_menu->isEnabled());
    EXPECT_TRUE(ui().pushButton_content_right_2->isEnabled());
    EXPECT_EQ(prompts->count(), 0);
}

// "开始批处理" has one owner: whatever closes it (no batch mode, a slave
// controller, the 2.5D work mode, a batch under way) keeps it closed, however
// the others ask to open it; here the light view of the trigger page and the
// main window's unlocking when a measurement stops.
TEST_F(LightViewBatchWindow, TheStartOpensOnlyWhenNothingKeepsItClosed) {
    ScopedPrompter prompts;
    Dlg& w = open();
    w.show();
    TiggerSettingWidget* trigger = ui().page_camera_trigger_0;
    auto* view = trigger->findChild<QComboBox*>(QStringLiteral("comboBox_bacthView"));
    ASSERT_NE(view, nullptr);
    QPushButton* start = ui().pushButton_content_right_2;
    // This lambda hides the fixture's open() for the rest of the test. It also checks that
    // startBatchOpen and the button always agree.
    const auto open = [&] {
        EXPECT_EQ(w.startBatchOpen(), start->isEnabled()) << "the button shows the one decision";
        return start->isEnabled();
    };
    ASSERT_TRUE(open());
    // What asks to open it: the light view, and the end of a measurement.
    const auto askToOpen = [&] {
        view->setCurrentIndex(1);
        w.setMenuEnabled(true);
        view->setCurrentIndex(0);
        w.setMenuEnabled(true);
    };

    // A slave controller starts no batch.
    trigger->findChild<QAbstractButton*>(QStringLiteral("radioButton_async_client"))->click();
    EXPECT_FALSE(open()) << "slave";
    askToOpen();
    EXPECT_FALSE(open()) << "still a slave";
    mirevo::test::saveGrab(w, QStringLiteral("settings_window_start_closed_for_a_slave"));
    trigger->findChild<QAbstractButton*>(QStringLiteral("radioButton_async_server"))->click();
    EXPECT_TRUE(open()) << "master again";

    // The 2.5D work mode locks it.
    emit ui().page_outline25d_setting->signal_work_mode(true);
    EXPECT_FALSE(open()) << "work mode";
    askToOpen();
    EXPECT_FALSE(open()) << "still in work mode";
    emit ui().page_outline25d_setting->signal_work_mode(false);
    EXPECT_TRUE(open()) << "work mode off";

    // Without batch mode there is no batch to start.
    trigger->findChild<QCheckBox*>(QStringLiteral("checkBox_batch_en"))->click();
    ASSERT_EQ(client().cachedRegister(149), 0);
    EXPECT_FALSE(open()) << "batch mode off";
    // A measurement's end on its own asks to open the start; without batch mode it must stay
    // closed.
    w.setMenuEnabled(true);
    EXPECT_FALSE(open()) << "a measurement's end opens no start without batch mode";
    trigger->findChild<QCheckBox*>(QStringLiteral("checkBox_batch_en"))->click();
    ASSERT_EQ(client().cachedRegister(149), 1);
    EXPECT_TRUE(open()) << "batch mode on";
    mirevo::test::saveGrab(w, QStringLiteral("settings_window_start_open"));
    EXPECT_EQ(prompts->count(), 0);
}

TEST_F(BatchWindow, AFailedTriggerDoesNotWait) {
    ScopedPrompter prompts;
    Dlg& w = open();
    w.show();
    // The trigger write is rejected by the head, so no batch follows.
    sensor().head().injectRegisterFault(141, rejected());
    bool waited = false;
    // A zero-delay timer fires while the click is still running and records whether a wait had
    // begun. It must not have.
    QTimer::singleShot(0, &w, [&] { waited = w.waitingForBatch(); });
    ui().pushButton_content_right_2->click();
    EXPECT_FALSE(w.waitingForBatch());
    // Deferred deletes and pending events are run, so that anything the failed trigger queued has
    // happened before the checks.
    runDeferredDeletes();
    QCoreApplication::processEvents();
    EXPECT_FALSE(waited);
    // The window is free again and its status line says why no batch comes.
    EXPECT_TRUE(ui().horizontalWidget_menu->isEnabled());
    EXPECT_TRUE(ui().stackedWidget_right->isEnabled());
    EXPECT_TRUE(ui().pushButton_content_right_2->isEnabled());
    // The status line gives the reason the batch stopped in place of its usual text.
    EXPECT_EQ(ui().label_dealtime->text(), QStringLiteral("批处理中断：传感器拒绝开始"));
}

// A trigger the sensor answers late (seconds when the command channel is
// slow) runs on the window's job thread: the window keeps serving events
// with its menus locked, then waits for the batch as before.
TEST_F(BatchWindow, ALateTriggerLeavesTheWindowLive) {
    ScopedPrompter prompts;
    Dlg& w = openWithALateTrigger();
    int servedDuringTrigger = 0;
    bool unlockedDuringTrigger = false;
    QTimer probe;
    // Counts the ticks before the trigger has returned, when the window is not yet waiting and no
    // batch has come. At 5 ms each, ten or more ticks show the window stayed live through the 800
    // ms delay.
    QObject::connect(&probe, &QTimer::timeout, &w, [&] {
        if (w.waitingForBatch() || client().batchNumber.load() != 0) return;
        ++servedDuringTrigger;
        unlockedDuringTrigger |= ui().horizontalWidget_menu->isEnabled() || ui().pushButton_content_right_2->isEnabled();
    });
    probe.start(5);
    ui().pushButton_content_right_2->click();
    probe.stop();
    EXPECT_GE(servedDuringTrigger, 10) << "the window waited for the sensor";
    EXPECT_FALSE(unlockedDuringTrigger) << "no page switch or second start while the trigger runs";
    EXPECT_EQ(client().batchNumber.load(), 1);
    EXPECT_TRUE(client().batchComplete.load());
    EXPECT_EQ(sensor().writesTo(141), std::vector<uint32_t>{1}) << "one trigger";
    EXPECT_TRUE(ui().horizontalWidget_menu->isEnabled());
    EXPECT_TRUE(ui().pushButton_content_right_2->isEnabled());
    EXPECT_EQ(prompts->count(), 0);
}

TEST_F(BatchWindow, ClosingDuringALateTriggerEndsItCleanly) {
    ScopedPrompter prompts;
    Dlg& w = openWithALateTrigger();
    QSignalSpy ended(&w, &Dlg::signal_changeProce);
    // Closes the window 100 ms into the 800 ms trigger. The click must still return, the end
    // signal come once and the owner be cleared.
    QTimer::singleShot(100, &w, [&] { w.close(); });
    ui().pushButton_content_right_2->click();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(owner, nullptr);
    // The trigger already sent is not cancelled; its single write is in the log.
    EXPECT_EQ(sensor().writesTo(141), std::vector<uint32_t>{1}) << "the trigger under way ran to its end";
    runDeferredDeletes();
    EXPECT_TRUE(window.isNull());
}

TEST_F(BatchWindow, ClosingDuringTheWaitEndsItCleanly) {
    ScopedPrompter prompts;
    Dlg& w = open();
    w.show();
    // A 60 s pause, so the wait cannot end by itself during the test; only the close can end it.
    planBatch(60000);
    QSignalSpy ended(&w, &Dlg::signal_changeProce);
    // The trigger runs on the window's job thread, the window live: closed
    // once the wait for the batch has begun.
    bool closedWhileWaiting = false;
    QTimer closer;
    // Polls every 10 ms and closes the window once, at the first tick that finds the wait under
    // way.
    QObject::connect(&closer, &QTimer::timeout, &w, [&] {
        if (!w.waitingForBatch()) return;
        closer.stop();
        closedWhileWaiting = true;
        w.close();
    });
    closer.start(10);
    ui().pushButton_content_right_2->click();
    EXPECT_TRUE(closedWhileWaiting);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(owner, nullptr);
    runDeferredDeletes();
    EXPECT_TRUE(window.isNull());
}

TEST_F(BatchWindow, DeletingDuringTheWaitEndsItCleanly) {
    ScopedPrompter prompts;
    Dlg& w = open();
    w.show();
    planBatch(60000);
    // The timer's context is the client, not the window, so the delete runs inside the click's
    // wait. The click must then return with the window gone and the owner slot cleared.
    QTimer::singleShot(200, &client(), [&] { delete window.data(); });
    w.ui->pushButton_content_right_2->click();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(owner, nullptr);
}

// ---------------------------------------------------------------- 2.5D

class StepHeightWindow : public SettingsWindow {
protected:
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options;
        // A series-4 head with the 2.5D measurement, plus the 2.5D registers its pages read on
        // opening; register 842 takes the fixture's work mode.
        options.preset = sensor_sim::series4Preset(kStepHeightVersion);
        for (auto [reg, value] : std::initializer_list<std::pair<uint32_t, uint32_t>>{{820, 100u << 16 | 50},
                                                                                      {821, 300u << 16 | 20},
                                                                                      {823, 127},
                                                                                      {870, 9},
                                                                                      {875, 1000000},
                                                                                      {874, 1000000},
                                                                                      {871, 9},
                                                                                      {842, workMode()}})
            options.preset.registers.push_back({reg, value});
        return options;
    }
    // 0 opens on the trigger page; StepHeightWorkMode gives 1 so that the window opens in work
    // mode.
    virtual uint32_t workMode() const { return 0; }
};

class StepHeightWorkMode : public StepHeightWindow {
protected:
    uint32_t workMode() const override { return 1; }
};

TEST_F(StepHeightWorkMode, OpensOnTheStepHeightPageWithTheMenuLocked) {
    ScopedPrompter prompts;
    prompts->answerUnscriptedBoxesWith(QMessageBox::Ok);
    Dlg& w = open();
    w.show();
    // In work mode the window opens on the step-height page over the camera view, with the six
    // menu buttons and the start button disabled; the 2.5D button stays usable.
    EXPECT_EQ(rightPage(), Dlg::kStepHeightPage);
    EXPECT_EQ(title(), QStringLiteral("2.5D设定"));
    EXPECT_EQ(leftView(), Dlg::kCameraView);
    for (QPushButton* button : lockedButtons()) EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(ui().pushButton_25d->isVisible());
    EXPECT_TRUE(ui().pushButton_25d->isEnabled());
    EXPECT_FALSE(ui().pushButton_content_right_2->isEnabled());

    // Turning the work mode off enables all six menu buttons again.
    emit ui().page_outline25d_setting->signal_work_mode(false);
    for (QPushButton* button : lockedButtons()) EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
}

TEST_F(StepHeightWindow, RoutesTheStepHeightPages) {
    ScopedPrompter prompts;
    prompts->answerUnscriptedBoxesWith(QMessageBox::Ok);
    Dlg& w = open();
    w.show();
    ASSERT_EQ(rightPage(), Dlg::kTriggerPage) << "work mode off: the trigger page";
    EXPECT_TRUE(ui().pushButton_25d->isVisible());

    sensor().clearPacketLog();
    // The log was cleared first, so the read of 842 shows that the 2.5D page was loaded by this
    // click.
    ui().pushButton_25d->click();
    EXPECT_EQ(rightPage(), Dlg::kStepHeightPage);
    EXPECT_EQ(title(), QStringLiteral("2.5D设定"));
    EXPECT_EQ(leftView(), Dlg::kCameraView);
    EXPECT_TRUE(readOf(842)) << "the 2.5D page loaded";
    EXPECT_TRUE(waitForRead(kDebugStreamRegister)) << "the live image runs";

    // The 2.5D pages' cursors reach the camera image; the output page's values the 2.5D page.
    FullViewWidget& image = *ui().page_fullimg_view;
    ASSERT_TRUE(waitUntil([&] { return image.graphicsView()->scene->shown(); })) << "no camera image";
    // A cursor over columns 100 to 200 with the other bounds at -1: its rectangle starts at 100
    // and is 100 wide, so its left equals its width.
    emit ui().page_outline25d_setup->signal_set_cursor_x(100, 200, -1, -1, -1);
    QGraphicsRectItem* cursor = image.graphicsView()->scene->cursorItem(0);
    ASSERT_NE(cursor, nullptr);
    EXPECT_NE(cursor->scene(), nullptr);
    EXPECT_DOUBLE_EQ(cursor->rect().left(), cursor->rect().width()) << "columns 100 to 200";
    // An end of -1 takes the cursor out of the scene; the item stays, but with no scene.
    emit ui().page_outline25d_setting->signal_set_cursor_x(100, -1, -1, -1, -1);
    EXPECT_EQ(cursor->scene(), nullptr);
    // The output page's value text goes to the 2.5D page's value label unchanged, leading space
    // included.
    emit ui().page_output_setting->signal_update_data(QStringLiteral("测量值(um)"), QStringLiteral(" 4242"), -1, 0, 0,
                                                      0, 0);
    EXPECT_EQ(ui().page_outline25d_setting->findChild<QLabel*>(QStringLiteral("label_output_value"))->text(),
              QStringLiteral(" 4242"));

    OutputSettingWidget* output = ui().page_output_setting;
    // Entering the output page from the 2.5D page sets its run state to 2; going back sets it to
    // 1.
    emit ui().page_outline25d_setting->signal_clicked(14);
    EXPECT_EQ(rightPage(), Dlg::kOutputPage);
    EXPECT_EQ(title(), QStringLiteral("输出设定"));
    EXPECT_EQ(output->runState(), 2);
    emit output->signal_clicked(13);
    EXPECT_EQ(rightPage(), Dlg::kStepHeightPage);
    EXPECT_EQ(output->runState(), 1);

    sensor().clearPacketLog();
    emit ui().page_outline25d_setting->signal_clicked(17);
    EXPECT_EQ(rightPage(), Dlg::kStepHeightSetupPage);
    EXPECT_EQ(title(), QStringLiteral("高级设定"));
    EXPECT_TRUE(readOf(866)) << "the setup page loaded";
    // The cursor is disabled before leaving the setup page, to show that returning to the 2.5D
    // page enables it again.
    ui().page_outline25d_setting->setCursorEnabled(false);
    emit ui().page_outline25d_setup->signal_clicked(13);
    EXPECT_EQ(rightPage(), Dlg::kStepHeightPage);
    EXPECT_TRUE(ui().page_outline25d_setting->isCursorEnabled());

    sensor().clearPacketLog();
    emit ui().page_outline25d_setting->signal_clicked(18);
    EXPECT_EQ(rightPage(), Dlg::kStepHeightAdvancedPage);
    EXPECT_EQ(title(), QStringLiteral("高级设定"));
    emit ui().page_outline25d_advanced->signal_clicked(13);
    EXPECT_EQ(rightPage(), Dlg::kStepHeightPage);

    // Turning the work mode on while the window is open locks the menu and the start, as opening
    // in work mode does.
    emit ui().page_outline25d_setting->signal_work_mode(true);
    for (QPushButton* button : lockedButtons()) EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(ui().pushButton_content_right_2->isEnabled());
}

TEST_F(SettingsWindow, TheWorkModeRegisterOpensNothingSpecialOnOtherSeries) {
    ScopedPrompter prompts;
    // The work-mode register is set to 1 on a head of the default series; the window must ignore
    // it there.
    sensor().setReg(842, 1);
    Dlg& w = open();
    w.show();
    EXPECT_EQ(rightPage(), Dlg::kTriggerPage);
    EXPECT_EQ(title(), QStringLiteral("触发设定"));
    for (QPushButton* button : lockedButtons()) {
        // Hidden buttons, such as the advanced one without its settings key, are left out; every
        // visible one must be enabled.
        if (button->isVisible()) {
            EXPECT_TRUE(button->isEnabled());
        }
    }
}

// ---------------------------------------------------------------- pictures

bool yellowish(QRgb p) { return qRed(p) > 100 && qGreen(p) > 100 && qBlue(p) < 60; }
// The lamp colour and the peak colour checked in the grabs.
bool greenish(QColor c) { return c.green() > 100 && c.red() < 60 && c.blue() < 60; }
bool reddish(QColor c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; }

class WindowPictures : public SettingsWindow {
protected:
    // The whole grab, and the plot's pixel of a profile point in it.
    QPoint plotPixel(OutlineChartWidget& view, double x, double z) {
        // The profile point is turned into plot pixels through the canvas's axes, then mapped into
        // the window, so it can be looked up in a grab of the whole window.
        KxOutlineWidget& plot = *view.plot();
        const QPoint local(static_cast<int>(plot.canvas().toPixelX(static_cast<float>(x))),
                           static_cast<int>(plot.canvas().toPixelY(static_cast<float>(z))));
        return plot.mapTo(window.data(), local);
    }
    // Checks five pixels, from two above to two below the point, to allow for rounding and line
    // width.
    bool curveNear(const QImage& image, QPoint at) {
        for (int dy = -2; dy <= 2; ++dy)
            if (yellowish(image.pixel(at.x(), at.y() + dy))) return true;
        return false;
    }
};

TEST_F(WindowPictures, TriggerPageShowsTheLiveProfilesStep) {
    ScopedPrompter prompts;
    Dlg& w = open();
    w.show();
    OutlineChartWidget& view = *ui().page_trigger_view;
    // The scene: a plane with a step over points 2048 to 3071.
    ASSERT_TRUE(waitUntil([&] {
        return view.profileZ().size() > 2500 && view.profileZ()[1000] != -9999.0 &&
               view.profileZ()[2500] > view.profileZ()[1000] + 0.5;
    }));
    const double plane = view.profileZ()[1000];
    const double step = view.profileZ()[2500];
    w.slot_OnTimmerTask();
    QCoreApplication::processEvents();  // the status line's layout follows its new texts
    const QImage image = mirevo::test::saveGrab(w, QStringLiteral("settings_window_trigger"));
    // The curve must lie on the plane at 1000 and on the step at 2500, and not on the plane's
    // height at 2500.
    EXPECT_TRUE(curveNear(image, plotPixel(view, view.profileX()[1000], plane))) << "plane";
    EXPECT_TRUE(curveNear(image, plotPixel(view, view.profileX()[2500], step))) << "step";
    EXPECT_FALSE(curveNear(image, plotPixel(view, view.profileX()[2500], plane)))
        << "nothing on the plane's rows there";
    // The right pane with its title.
    const QPoint titleAt = ui().widget_right_title->mapTo(&w, QPoint(2, 2));
    // A pixel just inside the right pane's title bar, which must have the title colour.
    EXPECT_EQ(image.pixelColor(titleAt), QColor(0x2F, 0x4F, 0x6F));
}

TEST_F(WindowPictures, IoPageShowsTheLampsAndNoRightPane) {
    ScopedPrompter prompts;
    sensor().status().setStatus(1u << 13, 0);  // Measure Stop not active, every other input active
    Dlg& w = open();
    w.show();
    ui().pushButton_io_set->click();
    QPushButton* start = w.findChild<QPushButton*>(QStringLiteral("pushButton_m_start"));
    QPushButton* stop = w.findChild<QPushButton*>(QStringLiteral("pushButton_m_stop"));
    // The grab waits until both lamps' styles match the status word the head sends.
    ASSERT_TRUE(waitUntil(
        [&] { return start->styleSheet() == ioLampStyle(true) && stop->styleSheet() == ioLampStyle(false); }));
    w.slot_OnTimmerTask();
    QCoreApplication::processEvents();  // the status line's layout follows its new texts
    const QImage image = mirevo::test::saveGrab(w, QStringLiteral("settings_window_io"));
    // Sampled 4 px from each lamp's left edge, halfway down: start green, stop red.
    EXPECT_TRUE(greenish(image.pixelColor(start->mapTo(&w, QPoint(4, start->height() / 2)))));
    EXPECT_TRUE(reddish(image.pixelColor(stop->mapTo(&w, QPoint(4, stop->height() / 2)))));
    // No pane on the right: no title bar, the left view reaches the edge.
    EXPECT_FALSE(ui().widget_right_title->isVisible());
    int titleColoured = 0;
    // Scans rows 64 to 119 of a column 100 px from the right edge; none may have the title colour.
    for (int y = 64; y < 120; ++y) titleColoured += image.pixelColor(w.width() - 100, y) == QColor(0x2F, 0x4F, 0x6F);
    EXPECT_EQ(titleColoured, 0);
    EXPECT_GT(ui().widget_content_left->width(), 900);
}

// A series-'4' head sends the laser line's peak rows with its camera image.
class CameraPicture : public WindowPictures {
protected:
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options;
        options.preset = sensor_sim::series4Preset();
        return options;
    }
};

TEST_F(CameraPicture, CameraPageShowsTheLaserLinesRows) {
    ScopedPrompter prompts;
    Dlg& w = open();
    w.show();
    ui().pushButton_cameratSet->click();
    FullViewWidget& page = *ui().page_fullimg_view;
    // Waits until peak rows arrive and the middle column has a row above 0, so that the line is
    // drawn.
    ASSERT_TRUE(waitUntil([&] { return !page.peakRows.empty() && page.peakRows[page.peakRows.size() / 2] > 0; }));
    QCoreApplication::processEvents();
    w.slot_OnTimmerTask();
    QCoreApplication::processEvents();  // the status line's layout follows its new texts
    const QImage image = mirevo::test::saveGrab(w, QStringLiteral("settings_window_camera"));
    const QGraphicsView& view = *page.graphicsView();
    const int columns = static_cast<int>(page.peakRows.size());
    int red = 0;
    for (int d : {20, columns / 2, columns - 20}) {
        // Scene coordinates are taken as 50 units per column and per row, with 25 added to reach
        // the middle of the cell.
        const QPoint at = view.mapFromScene(QPointF(50.0 * d + 25, 50.0 * page.peakRows[d] + 25));
        // Points outside the viewport are skipped; at least two of the three samples must be red.
        if (!view.viewport()->rect().contains(at)) continue;
        red += reddish(image.pixelColor(view.viewport()->mapTo(&w, at)));
    }
    EXPECT_GE(red, 2) << "the peaks are drawn on the laser line's rows";
    // The line steps: its rows differ between the image's two halves.
    EXPECT_GT(std::abs(page.peakRows[columns / 8] - page.peakRows[columns * 5 / 8]), 5.0f);
}

}  // namespace

namespace {

// Every right page entered the way the operator reaches it (so it shows what
// its load read), seen in the window: none needs more room than the pane
// gives it (its controls would be cut off or squeezed).
TEST_F(CameraPicture, EveryRightPageFitsThePane) {
    ScopedPrompter prompts;
    prompts->answerUnscriptedBoxesWith(QMessageBox::Ok);
    Dlg& w = open();
    w.show();
    Ui::RealTimeSettingDlg& u = ui();
    // Each page id with the way to enter it. The order matters: the camera subpages are entered
    // from the camera page (1), the cursor page from the light page (4), and the profile subpages
    // from the profile page (5).
    const std::vector<std::pair<int, std::function<void()>>> entries = {
        {0, [&] { w.selectMenuPage(0); }},
        {1, [&] { w.selectMenuPage(1); }},
        {3, [&] { emit u.page_fullview_setting_1->signal_clicked(3); }},
        {4, [&] { emit u.page_fullview_setting_1->signal_clicked(4); }},
        {6, [&] { emit u.page_light_setting_4->signal_clicked(6); }},
        {8, [&] { emit u.page_fullview_setting_1->signal_clicked(8); }},
        {9, [&] { emit u.page_fullview_setting_1->signal_clicked(9); }},
        {11, [&] { emit u.page_fullview_setting_1->signal_clicked(11); }},
        {12, [&] { emit u.page_fullview_setting_1->signal_clicked(12); }},
        {15, [&] { emit u.page_fullview_setting_1->signal_clicked(15); }},
        {5, [&] { w.selectMenuPage(3); }},
        {10, [&] { emit u.page_outline_setting_advanced_5->signal_clicked(10); }},
        {16, [&] { emit u.page_outline_setting_advanced_5->signal_clicked(16); }},
        {7, [&] { w.showTiltPage(1); }},
        {2, [&] { w.slot_OnShowStackedWidget(2); }},
        {13, [&] { u.pushButton_25d->click(); }},
        {14, [&] { emit u.page_outline25d_setting->signal_clicked(14); }},
        {17, [&] { emit u.page_outline25d_setting->signal_clicked(17); }},
        {18, [&] { emit u.page_outline25d_setting->signal_clicked(18); }},
    };
    QStackedWidget& stack = *u.stackedWidget_right;
    // One entry for each page, so no page of the stack goes untested.
    ASSERT_EQ(static_cast<int>(entries.size()), stack.count());
    for (const auto& [id, enter] : entries) {
        SCOPED_TRACE(id);
        enter();
        ASSERT_EQ(stack.currentIndex(), id);
        QCoreApplication::processEvents();
        const QWidget& page = *stack.widget(id);
        // The minimum size hint is taken after the page's load, and must fit within the stack's
        // size in both directions.
        const QSize needed = page.minimumSizeHint();
        EXPECT_LE(needed.width(), stack.width()) << page.objectName().toStdString();
        EXPECT_LE(needed.height(), stack.height()) << page.objectName().toStdString();
        // The id is padded to two digits, so page 7 is saved as settings_window_page_07.
        mirevo::test::saveGrab(w, QStringLiteral("settings_window_page_%1").arg(id, 2, 10, QLatin1Char('0')));
    }
}

}  // namespace
