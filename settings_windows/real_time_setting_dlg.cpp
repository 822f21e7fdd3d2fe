/*
 * Real-time settings window: menu buttons, a left stack of views and a right stack of setting
 * pages whose signals are wired together at construction. The constructor reads work-mode register
 * 842 and opens either the normal trigger menu or a locked 2.5D page. Each menu switch first
 * writes the pending tilt-correction enable, stops acquisition, sets the IO mode unless batch is
 * on, loads its pages from the device and restarts acquisition. startBatch triggers a batch
 * through QueuedSensorCalls and waits for it in nested event loops, which closeEvent and the
 * destructor quit; QPointer checks guard against the window deleting itself while they run. A
 * timer refreshes the status line from cached registers.
 */
#include "settings_windows/real_time_setting_dlg.h"

#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <functional>

#include "sensor_client/app_settings.h"
#include "sensor_client/linelaser_client.h"
#include "sensor_client/scroll_wheel_guard.h"
#include "sensor_interface/registry/device_functions.h"
#include "settings_windows/cloud_filter_setting_widget.h"
#include "settings_windows/dead_zone_setting_widget.h"
#include "settings_windows/io_listen_form.h"
#include "settings_windows/measurement_common_settings_dlg.h"
#include "settings_windows/modal_runner.h"
#include "settings_windows/outline_setting_advanced.h"
#include "settings_windows/outline_setting_widget.h"
#include "settings_windows/output_setting_widget.h"
#include "settings_windows/real_time_setting_form.h"
#include "settings_windows/realtime_status_line.h"
#include "settings_windows/start_batch_gate.h"
#include "settings_windows/tigger_setting_widget.h"
#include "views/camera/full_view_ignore_setting_widget.h"
#include "views/camera/full_view_setting_widget.h"
#include "views/camera/full_view_widget.h"
#include "views/camera/hdr_halo_pages.h"
#include "views/camera/image_setting_widget.h"
#include "views/camera/light_setting_pages.h"
#include "views/camera/img_graphics_view.h"
#include "views/camera/peak_roi_pages.h"
#include "views/height/height_view.h"
#include "views/height/light_gray_form.h"
#include "views/profile/outline_chart_widget.h"
#include "views/profile/tools/incline_chart_form.h"
#include "views/profile/tools/incline_set_form.h"
#include "views/profile/tools/outline25d_advanced_widget.h"
#include "views/profile/tools/outline25d_setting_widget.h"
#include "views/profile/tools/outline25d_setup_widget.h"

namespace {

// Device index passed to hvq5_is_series4_new.
constexpr int kDevice = 0;
constexpr int kBatchModeRegister = 149;
constexpr int kTriggerMethodRegister = 143;
constexpr int kLinePeriodRegister = 144;
constexpr int kWorkModeRegister = 842;
constexpr int kKCorrectionEnable = 324;
constexpr int kBCorrectionEnable = 330;
// How often the start-batch wait looks at the client's batch flags.
constexpr int kBatchPollMs = 20;
// Status of a trigger whose request was never queued or was cut short by closing.
constexpr int kTriggerNotRun = -1;

// Mode 1 writes the value; this file reads registers with mode 0 (see the work-mode read in the
// constructor).
void writeRegister(int reg, int value) { linelaserClient()->cfgRegister(1, reg, &value); }

// Only a cached value of exactly 1 counts as batch mode.
bool batchMode() { return linelaserClient()->cachedRegister(kBatchModeRegister) == 1; }

}  // namespace

RealTimeSettingDlg::RealTimeSettingDlg(QWidget* parent)
    : QDialog(parent),
      ui(new Ui::RealTimeSettingDlg),
      timer_(new QTimer(this)),
      advanced_(this),
      batchTrigger_([client = linelaserClient()](int*) { return client->startBatchAcquisition(true); }) {
    ui->setupUi(this);
    // Created after setupUi because the gate needs the start button to exist.
    startGate_ = std::make_unique<StartBatchGate>(ui->pushButton_content_right_2);
    QMetaObject::connectSlotsByName(this);

    ui->page_io_listen->stopListen();
    ui->widget_content_right->show();
    ui->stackedWidget_left->setCurrentIndex(kTriggerView);
    switchRightPage(kTriggerPage, tr("触发设定"));

    ui->pushButton_Change_Procedure->hide();
    ui->pushButton_save_setting->hide();
    // The 2.5D button is shown only on series4_new devices.
    ui->pushButton_25d->setVisible(hvq5_is_series4_new(kDevice));

    connectPages();
    connect(timer_, &QTimer::timeout, this, &RealTimeSettingDlg::slot_OnTimmerTask);
    timer_->start(kStatusIntervalMs);

    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The advanced-settings button is hidden when the stored setting is 0.
    if (settingsInt(settings_keys::kSupperSetEn) == 0) ui->pushButton_supper_settings->hide();

    ui->page_camera_trigger_0->setLeftStack(ui->stackedWidget_left);
    ui->page_lightGray->setHomePage(ui->stackedWidget_left);
    connect(ui->stackedWidget_left, &QStackedWidget::currentChanged, ui->page_fullimg_view,
            &FullViewWidget::slot_leftpage_currentChanged);

    connect(ui->pushButton_content_right_2, &QPushButton::clicked, this, &RealTimeSettingDlg::startBatch);

    int workMode = 0;
    linelaserClient()->cfgRegister(0, kWorkModeRegister, &workMode);
    // Work mode 0, or a device that is not series4_new, gives the normal unlocked menu; any other
    // mode locks the menu to the 2.5D page.
    if (workMode == 0 || !hvq5_is_series4_new(kDevice)) {
        setWorkModeLocked(false);
        selectMenuPage(0);
    } else {
        setWorkModeLocked(true);
        openStepHeight();
    }

    // The window deletes itself once closed, which is why the batch code re-checks it through
    // QPointer after every nested loop.
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    ui->page_camera_ignore_setting_3->setOwnerWindow(this);
    ui->page_roi_setting->setOwnerWindow(this);
    // Spin boxes lose their arrow buttons.
    for (QAbstractSpinBox* box : findChildren<QAbstractSpinBox*>()) box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The window's pages scroll: the wheel moves them and changes no setting
    // that merely passes under the pointer.
    installScrollWheelGuard();
    // Return and Enter never click a button of the window (see keyPressEvent).
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

RealTimeSettingDlg::~RealTimeSettingDlg() {
    // Quitting the nested loops lets startBatch, triggerBatch and waitForBatch return; their
    // QPointer checks then see the window gone.
    if (batchWait_) batchWait_->quit();
    if (triggerWait_) triggerWait_->quit();
    batchTrigger_.stop();
    // Clears the owner's pointer to this window.
    if (ownerSlot_) *ownerSlot_ = nullptr;
    timer_->stop();
    // The pages go while the window is whole: what they emit on their way
    // out finds its receivers alive.
    ui->stackedWidget_left->blockSignals(true);
    // Blocked so that the stacks' currentChanged, which can fire as their pages are deleted,
    // reaches no slot.
    ui->stackedWidget_right->blockSignals(true);
    delete ui->widget_content_left;
    delete ui->widget_content_right;
    delete ui;
}

// ---------------------------------------------------------------- wiring

void RealTimeSettingDlg::connectPages() {
    connectProfilePages();
    connectCameraPages();
    connectStepHeightPages();

    TiggerSettingWidget* trigger = ui->page_camera_trigger_0;
    connect(trigger, &TiggerSettingWidget::signal_trigger_batch, this, &RealTimeSettingDlg::slot_trigger_batch);
    connect(trigger, &TiggerSettingWidget::signal_slave_mode, this, [this](bool slave) {
        startGate_->setSlave(slave);
        // Slave mode decides again whether the start is offered, from the cached batch-mode
        // register.
        startGate_->setOffered(linelaserClient()->cachedRegister(kBatchModeRegister) == 1);
    });
    connect(trigger, &TiggerSettingWidget::signal_start_batch_offered, this,
            [this](bool offered) { startGate_->setOffered(offered); });
    // Both the camera page and the advanced profile page reload when the advanced dialog reports
    // optimized settings.
    connect(&advanced_, &SupperSettingsDialog::signal_update_optimized_settings, ui->page_fullview_setting_1,
            &FullViewSettingWidget::slot_update_optimized_settings);
    connect(&advanced_, &SupperSettingsDialog::signal_update_optimized_settings, ui->page_outline_setting_advanced_5,
            &OutLineSettingAdvanced::slot_update_optimized_settings);
}

void RealTimeSettingDlg::connectProfilePages() {
    OutLineSettingAdvanced* advanced = ui->page_outline_setting_advanced_5;
    // Returns to the page recorded by the last page switch.
    connect(advanced, &OutLineSettingAdvanced::signal_OnNormalSettings, this, [this] { showRightPage(previousPage_); });
    connect(advanced, &OutLineSettingAdvanced::signal_btn_env, this, &RealTimeSettingDlg::showTiltPage);
    connect(advanced, &OutLineSettingAdvanced::signal_clicked, this, [this](int id) {
        // These two pages reload their settings before they are shown.
        if (id == kDeadZonePage) ui->page_dead_zone_setting->loadSettings();
        if (id == kCloudFilterPage) ui->page_cloud_filter->loadSettings();
        showRightPage(id);
    });
    connect(ui->page_incline, &InclineSetForm::signal_btn_env, this, [this](tevu::enumBtnEnv env) {
        // Closing the tilt page goes back to the profile menu.
        if (env == tevu::btnEnvClose) selectMenuPage(3);
    });
    connect(ui->page_left_inclinechart, &InclineChartForm::signal_abarea_line_mode, this,
            [this](tevu::laser_correction record) { ui->page_incline->calculateCorrection(record); });
    connect(ui->page_outline_setting_2, &OutLineSettingWidget::signal_clicked, this,
            &RealTimeSettingDlg::showRightPage);
    connect(ui->page_dead_zone_setting, &DeadZoneSettingWidget::signal_clicked, this,
            &RealTimeSettingDlg::showRightPage);
    connect(ui->page_cloud_filter, &CloudFilterSettingWidget::signal_clicked, this, &RealTimeSettingDlg::showRightPage);
}

void RealTimeSettingDlg::connectCameraPages() {
    FullViewWidget* image = ui->page_fullimg_view;
    FullViewSettingWidget* camera = ui->page_fullview_setting_1;
    FullViewIgnoreSettingWidget* ignore = ui->page_camera_ignore_setting_3;
    RoiSettingWidget* roi = ui->page_roi_setting;
    PeakSettingWidget* peak = ui->page_peak_setting;

    FullViewLightSettingWidget* light = ui->page_light_setting_4;
    HaloFilterWidget* halo = ui->page_halo_filter;
    ImageSettingWidget* gray = ui->page_image_setting;
    HDRSettingWidget* hdr = ui->page_hdr_setting;

    // The chosen page is loaded from the device (or asked for its ROI shapes) before it is shown.
    connect(camera, &FullViewSettingWidget::signal_clicked, this, [this, light, roi, halo, gray, peak](int id) {
        switch (id) {
        case kLightPage: light->loadFromDevice(); break;
        case kRoiPage: roi->requestRoiShapes(); break;
        case kHaloPage: halo->loadFromDevice(); break;
        case kImagePage: gray->loadFromDevice(); break;
        case kPeakPage: peak->loadFromDevice(); break;
        default: break;
        }
        showRightPage(id);
    });
    connect(light, &FullViewLightSettingWidget::signal_clicked, this, [this, camera, light](int id) {
        // Going back to the camera page reloads it; the light page reloads on every click.
        if (id == kCameraPage) camera->loadFromDevice();
        light->loadFromDevice();
        showRightPage(id);
    });
    connect(ui->page_light_setting_cursor_6, &FullViewLightABLineSettingWidget::signal_clicked, this,
            &RealTimeSettingDlg::showRightPage);
    connect(halo, &HaloFilterWidget::signal_clicked, this, &RealTimeSettingDlg::showRightPage);
    connect(gray, &ImageSettingWidget::signal_clicked, this, &RealTimeSettingDlg::showRightPage);
    connect(hdr, &HDRSettingWidget::signal_clicked, this, &RealTimeSettingDlg::showRightPage);
    connect(hdr, &HDRSettingWidget::hdr_en_changed, camera, &FullViewSettingWidget::slot_enable_cmos_exposure);
    connect(ignore, &FullViewIgnoreSettingWidget::signal_clicked, this, &RealTimeSettingDlg::showRightPage);
    connect(roi, &RoiSettingWidget::signal_clicked, this, &RealTimeSettingDlg::showRightPage);
    connect(peak, &PeakSettingWidget::signal_clicked, this, &RealTimeSettingDlg::showRightPage);

    connect(roi, &RoiSettingWidget::signal_init_roi_shapes, this,
            [ignore](std::function<void(int, int, int, int)> callback) {
                ignore->initRoiShapes(zRangeIndex(), std::move(callback));
            });
    connect(roi, &RoiSettingWidget::signal_display_roi_shapes, ignore,
            &FullViewIgnoreSettingWidget::slot_display_roi_shapes);
    connect(roi, &RoiSettingWidget::signal_remove_roi_shapes, ignore,
            &FullViewIgnoreSettingWidget::slot_remove_roi_shapes);
    connect(roi, &RoiSettingWidget::signal_add_Polygon, image, &FullViewWidget::slots_add_Polygon);
    connect(ignore, &FullViewIgnoreSettingWidget::signal_add_Polygon, image, &FullViewWidget::slots_add_Polygon);
    // The ignore-area page hears a finished rectangle before the ROI page.
    connect(image->graphicsView(), &ImgGraphicsView::signal_add_rect_end, ignore,
            &FullViewIgnoreSettingWidget::slot_add_rect_end);
    connect(image->graphicsView(), &ImgGraphicsView::signal_add_rect_end, roi, &RoiSettingWidget::slot_add_rect_end);
}

void RealTimeSettingDlg::connectStepHeightPages() {
    Outline25dSettingWidget* main = ui->page_outline25d_setting;
    Outline25dSetupWidget* setup = ui->page_outline25d_setup;
    Outline25dAdvancedWidget* advanced = ui->page_outline25d_advanced;
    OutputSettingWidget* output = ui->page_output_setting;
    FullViewWidget* image = ui->page_fullimg_view;

    // The output page is loaded and set to run state 2 when opened; leaving it sets run state 1.
    connect(main, &Outline25dSettingWidget::signal_clicked, this, [this, output, setup, advanced](int id) {
        showRightPage(id);
        if (id == kOutputPage) {
            output->loadSettings();
            output->setRunState(2);
        } else if (id == kStepHeightSetupPage) {
            setup->loadFromDevice();
        } else if (id == kStepHeightAdvancedPage) {
            advanced->loadFromDevice();
        }
    });
    connect(setup, &Outline25dSetupWidget::signal_clicked, this, [this, main](int id) {
        showRightPage(id);
        // Coming back from the setup page turns the cursor on again and redraws it.
        main->setCursorEnabled(true);
        main->updateCursor();
    });
    connect(output, &OutputSettingWidget::signal_clicked, this, [this, output](int id) {
        showRightPage(id);
        output->setRunState(1);
    });
    connect(advanced, &Outline25dAdvancedWidget::signal_clicked, this, &RealTimeSettingDlg::showRightPage);
    // The 2.5D page can lock or unlock the menu when the work mode changes.
    connect(main, &Outline25dSettingWidget::signal_work_mode, this, &RealTimeSettingDlg::setWorkModeLocked);
    connect(main, &Outline25dSettingWidget::signal_set_cursor_x, image, &FullViewWidget::slot_set_cursor_x);
    connect(setup, &Outline25dSetupWidget::signal_set_cursor_x, image, &FullViewWidget::slot_set_cursor_x);
    // The output page's monitor thread delivers its values queued.
    connect(output, &OutputSettingWidget::signal_update_data, main, &Outline25dSettingWidget::update_data);
    connect(output, &OutputSettingWidget::signal_update_data, advanced, &Outline25dAdvancedWidget::update_data);
    connect(main, &Outline25dSettingWidget::signal_values_save_changed, output,
            &OutputSettingWidget::slot_values_save_changed);
    connect(advanced, &Outline25dAdvancedWidget::signal_values_save_changed, output,
            &OutputSettingWidget::slot_values_save_changed);
    connect(advanced, &Outline25dAdvancedWidget::signal_boundary_method_changed, main,
            &Outline25dSettingWidget::on_boundary_method_changed);
}

// ---------------------------------------------------------------- pages

QString RealTimeSettingDlg::titleOf(int id) {
    // Every page shares its menu's title; any id not listed gets the advanced title.
    switch (id) {
    case kTriggerPage: return tr("触发设定");
    case kCameraPage:
    case kIgnorePage:
    case kLightPage:
    case kLightCursorPage: return tr("拍摄设定");
    case kProfilePage:
    case kProfileAdvancedPage:
    case kTiltPage: return tr("轮廓设定");
    case kStepHeightPage: return tr("2.5D设定");
    case kOutputPage: return tr("输出设定");
    default: return tr("高级设定");
    }
}

// A failed z-range read gives index 0.
int RealTimeSettingDlg::zRangeIndex() {
    int index = 0;
    if (linelaserClient()->cfgZRange(0, &index) != 0) return 0;
    return index;
}

// Records the page being left, so the advanced page's return goes back to it; the title is given
// by the caller.
void RealTimeSettingDlg::switchRightPage(int id, const QString& title) {
    previousPage_ = ui->stackedWidget_right->currentIndex();
    ui->label_right_title->setText(title);
    ui->stackedWidget_right->setCurrentIndex(id);
}

void RealTimeSettingDlg::showRightPane(int leftView) {
    // Leaving the IO view stops its listening before the right pane comes back.
    ui->page_io_listen->stopListen();
    ui->widget_content_right->show();
    ui->stackedWidget_left->setCurrentIndex(leftView);
}

void RealTimeSettingDlg::showRightPage(int id) {
    // Like switchRightPage, but the title comes from titleOf and the ignore page is prepared
    // first.
    previousPage_ = ui->stackedWidget_right->currentIndex();
    ui->label_right_title->setText(titleOf(id));
    // Prepared with no callback, so only the shapes are drawn.
    if (id == kIgnorePage) ui->page_camera_ignore_setting_3->initRoiShapes(zRangeIndex(), nullptr);
    ui->stackedWidget_right->setCurrentIndex(id);
}

void RealTimeSettingDlg::showTiltPage(int env) {
    // Only correction pages 0 and 1 exist; page 1 also shows the correction areas on the chart.
    if (env != 0 && env != 1) return;
    showRightPane(kTiltChartView);
    switchRightPage(kTiltPage, tr("轮廓设定"));
    ui->page_incline->setCorrectionPage(env);
    ui->page_incline->loadFromDevice();
    ui->page_left_inclinechart->showCorrectionAreas(env == 1);
}

void RealTimeSettingDlg::leaveTiltPage() {
    if (ui->stackedWidget_right->currentIndex() != kTiltPage) return;
    // Runs only while the tilt page is showing: page 0 enables register 324 and any other page
    // enables 330.
    writeRegister(ui->page_incline->correctionPage() != 0 ? kBCorrectionEnable : kKCorrectionEnable, 1);
}

void RealTimeSettingDlg::setIoModeUnlessBatch(int on) {
    LinelaserClient* client = linelaserClient();
    bool batch = false;
    bool single = false;
    // The IO mode is written only when the batch-enable read succeeds and batch is off; a failed
    // read leaves it unchanged.
    if (client->cfgBatchEnable(0, &batch, &single) == 0 && !batch) client->cfgIoMode(1, &on);
}

void RealTimeSettingDlg::selectMenuPage(int kind) {
    LinelaserClient* client = linelaserClient();
    // Called before every menu switch, so the correction on screen is enabled before the page
    // changes.
    leaveTiltPage();
    switch (kind) {
    case 0:
        client->stopAcquisition();
        setIoModeUnlessBatch(1);
        ui->widget_content_right->show();
        ui->page_io_listen->stopListen();
        // Its reload sets the left view (signal_trigger_batch).
        ui->page_camera_trigger_0->reload();
        switchRightPage(kTriggerPage, tr("触发设定"));
        // Batch mode restarts batch acquisition without starting a batch; otherwise profile
        // acquisition runs.
        if (batchMode())
            client->startBatchAcquisition(false);
        else
            client->startProfileAcquisition();
        ui->page_outline_view->resetOutlineView();
        break;
    case 1:
        client->stopAcquisition();
        setIoModeUnlessBatch(0);
        // All -1 clears the cursor.
        ui->page_fullimg_view->slot_set_cursor_x(-1, -1, -1, -1, -1);
        ui->page_fullview_setting_1->setPages(ui->page_fullimg_view, ui->page_camera_ignore_setting_3);
        ui->page_fullview_setting_1->loadFromDevice();
        ui->page_light_setting_4->loadFromDevice();
        showRightPane(kCameraView);
        switchRightPage(kCameraPage, tr("拍摄设定"));
        // In batch mode the camera view starts no acquisition.
        if (!batchMode()) client->startProfileAcquisition();
        ui->page_fullimg_view->resetImage();
        break;
    case 3:
        setIoModeUnlessBatch(1);
        ui->page_outline_setting_advanced_5->loadSettings();
        switchRightPage(kProfileAdvancedPage, tr("轮廓设定"));
        showRightPane(kProfileView);
        if (!batchMode()) client->startProfileAcquisition();
        ui->page_outline_view->resetOutlineView();
        break;
    default: break;
    }
}

void RealTimeSettingDlg::openStepHeight() {
    LinelaserClient* client = linelaserClient();
    leaveTiltPage();
    client->stopAcquisition();
    setIoModeUnlessBatch(0);
    ui->page_output_setting->loadSettings();
    ui->page_outline25d_setting->loadFromDevice();
    showRightPane(kCameraView);
    switchRightPage(kStepHeightPage, tr("2.5D设定"));
    // Acquisition restarts only when the cached batch-mode register is 0.
    if (client->cachedRegister(kBatchModeRegister) == 0) client->startProfileAcquisition();
    ui->page_fullimg_view->resetImage();
}

void RealTimeSettingDlg::on_pushButton_cameratTiggerSet_clicked() { selectMenuPage(0); }

void RealTimeSettingDlg::on_pushButton_cameratSet_clicked() { selectMenuPage(1); }

void RealTimeSettingDlg::on_pushButton_outline_set_clicked() { selectMenuPage(3); }

void RealTimeSettingDlg::on_pushButton_io_set_clicked() {
    LinelaserClient* client = linelaserClient();
    leaveTiltPage();
    client->stopAcquisition();
    // The IO view takes the whole window and runs on status acquisition instead of profiles.
    ui->widget_content_right->hide();
    ui->stackedWidget_left->setCurrentIndex(kIoView);
    ui->page_io_listen->startListen();
    client->startStatusAcquisition();
}

void RealTimeSettingDlg::on_pushButton_25d_clicked() { openStepHeight(); }

void RealTimeSettingDlg::on_pushButton_supper_settings_clicked() {
    // A non-modal member dialog: raised, shown and then reloaded each time.
    advanced_.activateWindow();
    advanced_.show();
    advanced_.loadSettings();
}

void RealTimeSettingDlg::on_pushButton_Measurement_Common_Settings_clicked() {
    MeasurementCommonSettingsDlg dialog(this);
    modal::run(dialog);
}

void RealTimeSettingDlg::setMenuEnabled(bool on) {
    // A started batch keeps them locked until its wait ends, whoever asks.
    if (on && batchRunning_) return;
    ui->horizontalWidget_menu->setEnabled(on);
    ui->stackedWidget_right->setEnabled(on);
    // The start gate is told too, so the start button follows the menu lock.
    startGate_->setMenusLocked(!on);
}

bool RealTimeSettingDlg::startBatchOpen() const { return startGate_->isOpen(); }

void RealTimeSettingDlg::setWorkModeLocked(bool on) {
    for (QPushButton* button :
         {ui->pushButton_cameratTiggerSet, ui->pushButton_cameratSet, ui->pushButton_outline_set,
          ui->pushButton_Measurement_Common_Settings, ui->pushButton_io_set, ui->pushButton_supper_settings})
        button->setEnabled(!on);
    // Locking disables every menu button except the 2.5D one.
    startGate_->setWorkModeLocked(on);
}

// ---------------------------------------------------------------- client data and batches

void RealTimeSettingDlg::slot_recv_type_datas(int val) {
    // Profile data (0) redraws whichever profile view is showing and image data (1) the camera
    // view; any other value, or another view, is ignored.
    const int view = ui->stackedWidget_left->currentIndex();
    if (val == 0) {
        if (view == kTriggerView) ui->page_trigger_view->slot_ShowOutLine();
        if (view == kProfileView) ui->page_outline_view->slot_ShowOutLine();
        if (view == kTiltChartView) ui->page_left_inclinechart->refreshOutline();
    } else if (val == 1) {
        if (view == kCameraView) ui->page_fullimg_view->refreshImage();
    }
}

void RealTimeSettingDlg::slot_trigger_batch(bool val) {
    // The left view shows the batch view when batch is offered and the trigger view otherwise.
    startGate_->setOffered(val);
    if (val) {
        ui->stackedWidget_left->setCurrentIndex(kBatchView);
        ui->page_batch_view->updateXAxisLabels();
        ui->page_batch_view->updateLineAxis();
    } else {
        ui->stackedWidget_left->setCurrentIndex(kTriggerView);
        ui->page_batch_view->resetHeightImage(false);
        ui->page_outline_view->resetOutlineView();
    }
    emit signal_trigger_batch_real(val);
}

void RealTimeSettingDlg::startBatch() {
    LinelaserClient* client = linelaserClient();
    // Recorded before the trigger so that waitForBatch can tell a new batch from the previous one.
    const int numberBefore = client->batchNumber.load();
    QPointer<RealTimeSettingDlg> self(this);
    // No page switch (which would stop the batch thread) and no second start
    // while the trigger runs or its batch is awaited: the trigger page's view
    // reset below, for one, re-enables the start through its batch controls.
    setMenuEnabled(false);
    batchRunning_ = true;
    batchStatus_.waiting();
    // Shows the waiting state at once instead of at the next timer tick.
    slot_OnTimmerTask();
    const int status = triggerBatch();
    // The nested loop may have run the window's deletion.
    if (!self) return;
    ui->page_camera_trigger_0->resetBatchView();
    if (status == 0) waitForBatch(numberBefore);  // nothing triggered: nothing to wait for
    if (!self) return;
    // Nothing more to say once the batch came; else why it will not come (a
    // refused trigger among them).
    batchStatus_.ended(client->batchLoss());
    // The status line is refreshed while the menu is still locked, then the lock is released.
    slot_OnTimmerTask();
    batchRunning_ = false;
    setMenuEnabled(true);
}

int RealTimeSettingDlg::triggerBatch() {
    QEventLoop loop;
    int status = kTriggerNotRun;
    quint64 ticket = 0;
    // Connected before the request so that the answer cannot be missed; the ticket filter skips
    // answers to other requests.
    connect(&batchTrigger_, &QueuedSensorCalls::answered, &loop, [&](quint64 answered, int result, int) {
        if (answered != ticket) return;
        status = result;
        loop.quit();
    });
    ticket = batchTrigger_.request();
    // A ticket of 0 means nothing was queued; a closing window does not wait either.
    if (ticket == 0 || closing_) return kTriggerNotRun;
    QPointer<RealTimeSettingDlg> self(this);
    triggerWait_ = &loop;
    loop.exec();
    // Cleared only while the window still exists, since it may have been deleted during exec.
    if (self) triggerWait_ = nullptr;
    return status;
}

void RealTimeSettingDlg::waitForBatch(int numberBefore) {
    // The wait ends once a new batch has started (a new batch number or state 1) and the complete
    // flag is set, or at once on closing, a batch loss, a lost connection or a deleted window.
    LinelaserClient* client = linelaserClient();
    QPointer<RealTimeSettingDlg> self(this);
    QEventLoop loop;
    QTimer poll;
    // The client clears batchComplete only when it sees a new batch number:
    // a flag left from the previous batch must not end the wait. A batch the
    // interface gave up ends it as the main window's wait ends, also after
    // some of its frames came; so does a lost connection.
    bool started = false;
    auto check = [&] {
        if (!self || self->closing_ || client->batchLoss() != BatchLoss::None || !client->connected) {
            loop.quit();
            return;
        }
        if (client->batchNumber.load() != numberBefore) started = true;
        if (started && client->batchComplete.load()) loop.quit();
    };
    connect(client, &LinelaserClient::signal_laser_batch_state, &loop, [&](int val) {
        if (val == 1) started = true;
        check();
    });
    connect(&poll, &QTimer::timeout, &loop, check);
    batchWait_ = &loop;
    // Polled every 20 ms so that losses and disconnections end the wait even when no state signal
    // comes.
    poll.start(kBatchPollMs);
    loop.exec();
    if (self) batchWait_ = nullptr;
}

// ---------------------------------------------------------------- status line

void RealTimeSettingDlg::slot_OnTimmerTask() {
    LinelaserClient* client = linelaserClient();
    // Texts are built from the cached batch-mode, trigger-method and line-period registers and the
    // last batch time.
    const RealtimeStatusTexts texts =
        realtimeStatusTexts(client->cachedRegister(kBatchModeRegister), client->cachedRegister(kTriggerMethodRegister),
                            client->cachedRegister(kLinePeriodRegister), client->batchCostMs.load());
    ui->label_trigger_batch->setText(texts.batch);
    ui->label_trigger_method->setText(texts.trigger);
    // The sampling label keeps its old text when no sampling text is given.
    if (texts.sampling) ui->label_sampling_period->setText(*texts.sampling);
    const QString batch = batchStatus_.text();
    // A batch status text, while there is one, replaces the batch time.
    ui->label_dealtime->setText(batch.isEmpty() ? texts.batchTime : batch);
}

// ---------------------------------------------------------------- ending

void RealTimeSettingDlg::on_pushButton_close_nosave_clicked() {
    // save_ is sent with signal_changeProce from closeEvent.
    save_ = false;
    close();
}

void RealTimeSettingDlg::on_pushButton_save_all_setting_clicked() {
    save_ = true;
    // Whatever correction the tilt page shows, the k correction is enabled.
    if (ui->stackedWidget_right->currentIndex() == kTiltPage) writeRegister(kKCorrectionEnable, 1);
    close();
}

// Esc therefore goes through close and closeEvent, so the owner is notified as well.
void RealTimeSettingDlg::reject() { close(); }

void RealTimeSettingDlg::keyPressEvent(QKeyEvent* event) {
    // Return and Enter are swallowed: the button area is only repainted.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ui->widget_right_buttons->update();
        return;
    }
    QDialog::keyPressEvent(event);
}

void RealTimeSettingDlg::closeEvent(QCloseEvent* event) {
    // The owner is notified only once, however many close events arrive.
    if (!closing_) {
        closing_ = true;
        if (ownerSlot_) *ownerSlot_ = nullptr;
        ownerSlot_ = nullptr;
        if (batchWait_) batchWait_->quit();
        if (triggerWait_) triggerWait_->quit();
        // A trigger under way ends first: what the owner does on the window's
        // end (stopping the acquisition, storing the settings) comes after it.
        batchTrigger_.stop();
        emit signal_changeProce(save_);
    }
    event->accept();
}
