// The start button's wait for its batch, against a simulated sensor whose
// data link stalls (the simulator's holdData: what the sensor sends, its
// heartbeats included, arrives late and all at once, or never when the host
// renews the connection first). A batch held past the interface's 10 s limit
// of silence is lost with the renewed link, from its first frame or after
// some of its frames came: the wait ends, start is free again, the status bar
// says why in the person's language, the run log keeps a line, and the next
// press takes a batch whose rows are the scene's. One held for less comes
// late and is shown as usual. While the wait runs the window shows it, and
// "暂停" ends a wait for a batch that never comes. The real-time settings
// window's "开始批处理" waits alike and ends alike.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "sensor_client/batch_wait_status.h"
#include "app/myqss.h"
#include "settings_windows/real_time_setting_dlg.h"
#include "settings_windows/real_time_setting_form.h"
#include "app/startup.h"
#include "sensor_client/log_helper.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/data_link_silence.h"
#include "tests/support/qt/clipped_texts.h"
#include "tests/support/qt/qt_test_env.h"

namespace {

using namespace std::chrono_literals;
using mirevo::test::ClientSensorOptions;

constexpr int kFrames = 20;
constexpr double kInvalid = -9999.0;
// Longer than the interface's silence limit (10 s): the link is renewed and
// what was held goes with the old connection.
constexpr auto kHoldPastTheLimit = 12s;
// Well within it: the batch comes late.
constexpr auto kShortHold = 3s;
// The frames of a batch that arrive before its link falls silent.
constexpr int kFramesBeforeSilence = 10;

using Rows = std::vector<std::vector<double>>;

class BatchWaitTest : public mirevo::test::MainWindowFixture {
protected:
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options;
        options.knobs.batchMode = 1;
        options.batchLength = kFrames;
        return options;
    }
    // The program's own style and style sheet, as main() sets them: the
    // status bar's labels have their paddings and borders.
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        previousStyle_ = QApplication::style()->objectName();
        previousSheet_ = qApp->styleSheet();
        QApplication::setStyle(new myqss(0));
        QString error;
        ASSERT_TRUE(checkStartupResources(&error)) << error.toStdString();
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        qApp->setStyleSheet(previousSheet_);
        QApplication::setStyle(previousStyle_);
    }

    QtLineLaserClient& connectWindowWithLog() {
        QtLineLaserClient& window = makeWindowAndConnect();
        // The window opened the log beside the program: the test's own folder instead.
        LogConfig log;
        log.directory = logFolder();
        EXPECT_TRUE(LogHelper::init(log));
        return window;
    }
    QString logFolder() const { return QString::fromStdString((workFolder() / "logs").string()); }
    QString guiLog() const {
        QString text;
        for (const QString& day : QDir(logFolder()).entryList(QDir::Files)) {
            QFile file(logFolder() + "/" + day);
            if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    QString statusText() { return child<QLabel>("label_sb_connstr")->text(); }
    QString connectedText() { return QStringLiteral("已连接 %1").arg(client().ip); }
    bool startEnabled() { return button("pushButton_start")->isEnabled(); }
    bool pauseEnabled() { return button("pushButton_end")->isEnabled(); }

    // The rows of the batch the client holds.
    Rows batchRows() {
        std::lock_guard<std::mutex> lock(client().batchMutex);
        Rows rows;
        for (int r = 0; r < client().batchProfileCount; ++r) rows.push_back(client().batchHeights[static_cast<size_t>(r)]);
        return rows;
    }

    // Presses start; the press returns when its wait ends. While it waits,
    // `during` sees the window once (after the trigger reached the sensor).
    void pressStart(const std::function<void()>& during = {}) {
        bool seen = !during;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (seen || sensor().writesTo(141).size() <= triggersBefore_) return;
            seen = true;
            during();
        });
        triggersBefore_ = sensor().writesTo(141).size();
        look.start(20);
        button("pushButton_start")->click();
        look.stop();
        EXPECT_TRUE(seen) << "the wait was not seen";
    }

    // The waiting window: start disabled, "暂停" enabled, the status bar says it waits.
    void expectWaiting(const QString& text = QStringLiteral("等待批处理…")) {
        EXPECT_TRUE(window_->waitingForBatch());
        EXPECT_FALSE(startEnabled());
        EXPECT_TRUE(pauseEnabled());
        EXPECT_EQ(statusText(), text);
    }
    void expectWaitOver() {
        EXPECT_FALSE(window_->waitingForBatch());
        EXPECT_TRUE(startEnabled());
        EXPECT_FALSE(pauseEnabled());
    }

    // The next batch's link falls silent past the limit after its first
    // frames; the batch begins startDelay after its trigger.
    std::unique_ptr<mirevo::test::DataLinkSilence> silenceAfterFirstFrames(std::chrono::milliseconds startDelay = {}) {
        sensor_sim::BatchPlan plan = sensor().batchPlan(kFrames);
        plan.startDelayMs = static_cast<int>(startDelay.count());
        return std::make_unique<mirevo::test::DataLinkSilence>(sensor(), plan, kFramesBeforeSilence,
                                                               kHoldPastTheLimit);
    }
    // A batch lost after its first frames: start free again, the status bar
    // says why, the rows that came are kept, as the status bar counts them.
    void expectLostAfterItsFirstFrames(const QString& status, const QString& rows) {
        EXPECT_TRUE(waitUntil([&] { return startEnabled() && !pauseEnabled(); })) << "start stays disabled";
        EXPECT_FALSE(window_->waitingForBatch());
        EXPECT_EQ(client().batchLoss(), BatchLoss::LinkRenewed);
        EXPECT_TRUE(waitUntil([&] { return statusText() == status; })) << statusText().toStdString();
        EXPECT_EQ(client().batchProfileCount, kFramesBeforeSilence);
        EXPECT_FALSE(client().batchComplete);
        EXPECT_TRUE(waitUntil([&] { return child<QLabel>("label_sb_row")->text() == rows; }))
            << child<QLabel>("label_sb_row")->text().toStdString();
    }

    // A whole batch: every row the scene's, as the reference batch has them.
    void expectSceneRows(const Rows& rows, const Rows& reference) {
        ASSERT_EQ(rows.size(), static_cast<size_t>(kFrames));
        ASSERT_EQ(reference.size(), static_cast<size_t>(kFrames));
        for (int r = 0; r < kFrames; ++r) EXPECT_EQ(rows[static_cast<size_t>(r)], reference[0]) << "row " << r;
        int measured = 0;
        for (double h : reference[0]) measured += h != kInvalid;
        EXPECT_GT(measured, static_cast<int>(reference[0].size()) / 2);
    }

    // The connection label as wide as the texts it gets, in the window's default width.
    void expectUnclipped() {
        EXPECT_EQ(window_->width(), 1040);
        // The label's hint holds its indent, which the walk for cut texts does not count.
        QLabel* label = child<QLabel>("label_sb_connstr");
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        const QStringList clipped = mirevo::test::clippedTexts(*child<QWidget>("widget_status_bar"));
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join("\n").toStdString();
    }

    // The window as a person sees it once its layout and sub-windows settled.
    void grab(const QString& name) {
        spin(400);
        mirevo::test::saveGrab(*window_, name);
    }

    size_t triggersBefore_ = 0;
    QString previousStyle_;
    QString previousSheet_;
};

// The first press after connecting waits for its batch (no batch complete
// yet); the data link holds everything past the silence limit.
TEST_F(BatchWaitTest, ABatchLostWithTheRenewedDataLinkEndsTheWaitAndTheNextStartTakesABatch) {
    QtLineLaserClient& window = connectWindowWithLog();
    EXPECT_EQ(statusText(), connectedText());
    sensor().dataChannel().holdData(kHoldPastTheLimit);
    pressStart([&] {
        expectWaiting();
        mirevo::test::saveGrab(window, "main_window_batch_waiting");  // inside the wait: no spin
    });
    EXPECT_EQ(client().batchLoss(), BatchLoss::LinkRenewed);
    expectWaitOver();
    EXPECT_EQ(statusText(), QStringLiteral("批处理中断：数据连接已重建"));
    EXPECT_EQ(client().batchProfileCount, 0) << "no batch came";
    EXPECT_TRUE(guiLog().contains("[RWARNING]batch lost: the data link was renewed")) << guiLog().toStdString();
    grab("main_window_batch_lost");
    expectUnclipped();

    // In English, at once.
    window.slot_ChangeEnglish();
    EXPECT_EQ(statusText(), QStringLiteral("Batch lost: data link renewed"));
    grab("main_window_batch_lost_en");
    expectUnclipped();

    // The next press takes the next batch (the sensor counted the lost one)
    // and waits for it: held a little, well within the limit, so that the
    // wait shows however fast the rest goes.
    sensor().dataChannel().holdData(kShortHold);
    pressStart([&] { expectWaiting(QStringLiteral("Waiting for the batch…")); });
    ASSERT_TRUE(client().batchComplete);
    EXPECT_EQ(client().batchLoss(), BatchLoss::None);
    const int taken = client().batchNumber;
    const Rows rows = batchRows();
    expectSceneRows(rows, rows);
    expectWaitOver();
    EXPECT_EQ(statusText(), QStringLiteral("Connected %1").arg(client().ip));

    // One more, held a little: the flag the last batch left set ends the
    // wait at once, and the status bar says that the program waits until the
    // batch is there, with the same rows.
    window.slot_ChangeChinese();
    sensor().dataChannel().holdData(kShortHold);
    pressStart();
    EXPECT_EQ(statusText(), QStringLiteral("等待批处理…"));
    ASSERT_TRUE(waitUntil([&] { return client().batchNumber > taken && client().batchComplete; }));
    EXPECT_TRUE(waitUntil([&] { return statusText() == connectedText(); })) << statusText().toStdString();
    expectSceneRows(batchRows(), rows);
    grab("main_window_batch_shown");
    EXPECT_EQ(sensor().writesTo(141), (std::vector<uint32_t>{1, 1, 1}));
}

// The sensor sends the first 10 frames of the batch, then its data link
// falls silent past the limit and the interface renews it: the windows heard
// the batch begin, and hear it end. In Chinese on the first press after
// connecting (the wait runs until the loss); in English on a press after a
// whole batch, whose flag, left set, ended that press's wait at once: the
// lost batch begins a little after the press (its start disables start as
// any batch's does).
TEST_F(BatchWaitTest, ABatchLostAfterItsFirstFramesFreesStartAndTheNextStartTakesABatch) {
    QtLineLaserClient& window = connectWindowWithLog();
    {
        const auto silence = silenceAfterFirstFrames();
        pressStart([&] { expectWaiting(); });
        EXPECT_TRUE(silence->silent());
    }
    expectLostAfterItsFirstFrames(QStringLiteral("批处理中断：数据连接已重建"), QStringLiteral("当前批处理行数：10"));
    EXPECT_TRUE(guiLog().contains("[RWARNING]batch lost: the data link was renewed")) << guiLog().toStdString();
    grab("main_window_batch_lost_after_frames");
    expectUnclipped();

    pressStart();
    ASSERT_TRUE(client().batchComplete);
    const Rows reference = batchRows();
    expectSceneRows(reference, reference);
    expectWaitOver();
    EXPECT_EQ(statusText(), connectedText());

    window.slot_ChangeEnglish();
    {
        const auto silence = silenceAfterFirstFrames(kShortHold);
        pressStart();
        EXPECT_FALSE(window.waitingForBatch()) << "the last batch's flag ended the wait";
        ASSERT_TRUE(waitUntil([&] { return silence->silent(); }));
        EXPECT_TRUE(waitUntil([&] { return !startEnabled() && pauseEnabled(); })) << "the batch began";
        ASSERT_TRUE(waitUntil([&] { return client().batchLoss() != BatchLoss::None; }));
    }
    expectLostAfterItsFirstFrames(QStringLiteral("Batch lost: data link renewed"), QStringLiteral("Batch rows: 10"));
    grab("main_window_batch_lost_after_frames_en");
    expectUnclipped();

    // The lost batch cleared the flag as it began: start waits for the next batch, whole.
    pressStart();
    ASSERT_TRUE(client().batchComplete);
    expectSceneRows(batchRows(), reference);
    expectWaitOver();
    EXPECT_EQ(statusText(), QStringLiteral("Connected %1").arg(client().ip));
    EXPECT_EQ(sensor().writesTo(141), (std::vector<uint32_t>{1, 1, 1, 1}));
}

// Again the first press after connecting.
TEST_F(BatchWaitTest, ABatchThatComesLateWithinTheLimitIsShownAsUsual) {
    connectWindowWithLog();
    sensor().dataChannel().holdData(kShortHold);
    pressStart([&] { expectWaiting(); });
    ASSERT_TRUE(client().batchComplete);
    EXPECT_EQ(client().batchLoss(), BatchLoss::None);
    const Rows rows = batchRows();
    expectSceneRows(rows, rows);
    expectWaitOver();
    EXPECT_EQ(statusText(), connectedText());
    EXPECT_FALSE(guiLog().contains("batch lost")) << guiLog().toStdString();
}

// Every text the status bar gives the start button's batch, in both
// languages, as the connection label shows it: whole, in the window's
// default width.
TEST_F(BatchWaitTest, EveryBatchStatusTextFitsTheStatusBarInBothLanguages) {
    connectWindowWithLog();
    struct Case {
        bool waiting;
        BatchLoss loss;
        const char* chinese;
        const char* english;
    } const cases[] = {
        {true, BatchLoss::None, "等待批处理…", "Waiting for the batch…"},
        {false, BatchLoss::StartRefused, "批处理中断：传感器拒绝开始", "Batch lost: start refused"},
        {false, BatchLoss::StartLost, "批处理中断：未收到开始信息", "Batch lost: no start message"},
        {false, BatchLoss::BrokeOff, "批处理中断：批处理被打断", "Batch lost: broken off"},
        {false, BatchLoss::LinkRenewed, "批处理中断：数据连接已重建", "Batch lost: data link renewed"},
    };
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/lag/res/Translation_en/Translation_en.qm")));
    QLabel* label = child<QLabel>("label_sb_connstr");
    for (const bool inEnglish : {false, true}) {
        if (inEnglish) QCoreApplication::installTranslator(&english);
        for (const Case& c : cases) {
            BatchWaitStatus status;
            status.waiting();
            if (!c.waiting) status.ended(c.loss);
            const QString text = status.text();
            SCOPED_TRACE(text.toStdString());
            EXPECT_EQ(text, QString::fromUtf8(inEnglish ? c.english : c.chinese));
            showStatusText(label, text);
            spin(50);
            expectUnclipped();
        }
        if (inEnglish) QCoreApplication::removeTranslator(&english);
    }
    // A batch that came, or a wait ended by the operator, has nothing to say.
    BatchWaitStatus status;
    status.waiting();
    status.ended(BatchLoss::None);
    EXPECT_TRUE(status.text().isEmpty());
}

// A batch that never comes: the sensor takes the trigger and sends nothing
// on a link that stays alive (its heartbeats go on, so nothing is renewed).
TEST_F(BatchWaitTest, PauseEndsAWaitForABatchThatNeverComes) {
    connectWindowWithLog();
    sensor_sim::BatchPlan silent = sensor().batchPlan(kFrames);
    silent.frames = 0;
    silent.sendStop = false;
    sensor().streamer().setPlan(silent);
    const int writesBefore = static_cast<int>(sensor().packetLog().size());
    pressStart([&] {
        expectWaiting();
        button("pushButton_end")->click();
    });
    expectWaitOver();
    EXPECT_EQ(client().batchLoss(), BatchLoss::None);
    EXPECT_EQ(statusText(), connectedText());
    // "暂停" sent nothing: only the press's own writes (measuring mode and trigger).
    int writes = 0;
    const std::vector<sensor_sim::LoggedPacket> log = sensor().packetLog();
    for (size_t i = static_cast<size_t>(writesBefore); i < log.size(); ++i) writes += log[i].opcode == 160;
    EXPECT_EQ(writes, 2);
}

// ---------------------------------------------------------------- the settings window

// "开始批处理" of the real-time settings window, opened from the main window
// as a person opens it, for a batch whose data link falls silent past the
// limit after some of its frames or before its first one.
struct SettingsWindowLoss {
    const char* name;
    bool english;
    int framesBeforeSilence;
    const char* lostText;
};

// Names the case in the test's name.
void PrintTo(const SettingsWindowLoss& loss, std::ostream* out) { *out << loss.name; }

class SettingsWindowBatchWaitTest : public BatchWaitTest, public ::testing::WithParamInterface<SettingsWindowLoss> {
protected:
    // Opens the settings window ("实时设定") and runs `act` in it once it shows.
    void inSettingsWindow(const std::function<void(RealTimeSettingDlg&)>& act) {
        bool ran = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* dialog = window_->findChild<RealTimeSettingDlg*>();
            if (!dialog || !dialog->isVisible()) return;
            look.stop();
            ran = true;
            act(*dialog);
            if (window_->findChild<RealTimeSettingDlg*>()) dialog->ui->pushButton_close_nosave->click();
        });
        look.start(20);
        button("pushButton_nowset")->click();
        EXPECT_TRUE(ran) << "the settings window did not show";
    }

    // The window's locks and what its status line says while it waits.
    struct WaitSeen {
        bool seen = false;
        bool unlocked = false;
        QString status;
    };
    WaitSeen startBatch(RealTimeSettingDlg& dialog) {
        WaitSeen wait;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!dialog.waitingForBatch()) return;
            Ui::RealTimeSettingDlg& ui = *dialog.ui;
            wait.unlocked |= ui.horizontalWidget_menu->isEnabled() || ui.stackedWidget_right->isEnabled() ||
                             ui.pushButton_content_right_2->isEnabled();
            if (!wait.seen) wait.status = ui.label_dealtime->text();
            wait.seen = true;
        });
        probe.start(5);
        dialog.ui->pushButton_content_right_2->click();
        return wait;
    }

    // Free again: the menu bar, the pages and "开始批处理".
    static void expectFree(RealTimeSettingDlg& dialog) {
        EXPECT_FALSE(dialog.waitingForBatch());
        EXPECT_TRUE(dialog.ui->horizontalWidget_menu->isEnabled());
        EXPECT_TRUE(dialog.ui->stackedWidget_right->isEnabled());
        EXPECT_TRUE(dialog.ui->pushButton_content_right_2->isEnabled());
        EXPECT_TRUE(dialog.startBatchOpen());
    }

    // Its status line whole, in the window's default size.
    static void expectStatusLineUnclipped(RealTimeSettingDlg& dialog) {
        EXPECT_EQ(dialog.size(), QSize(1020, 720));
        QLabel* label = dialog.ui->label_dealtime;
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        const QStringList clipped = mirevo::test::clippedTexts(*dialog.ui->horizontalWidget_bottom);
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join("\n").toStdString();
    }
};

TEST_P(SettingsWindowBatchWaitTest, ABatchLostFreesTheWindowItsStatusSaysWhyAndTheNextStartTakesABatch) {
    const SettingsWindowLoss& loss = GetParam();
    QtLineLaserClient& window = connectWindowWithLog();
    if (loss.english) window.slot_ChangeEnglish();
    const QString waiting = loss.english ? QStringLiteral("Waiting for the batch…") : QStringLiteral("等待批处理…");
    const QString batchTime = loss.english ? QStringLiteral("Batch time: ") : QStringLiteral("批处理时间：");
    inSettingsWindow([&](RealTimeSettingDlg& dialog) {
        ASSERT_TRUE(dialog.startBatchOpen()) << "batch mode offers a batch";
        WaitSeen wait;
        {
            mirevo::test::DataLinkSilence silence(sensor(), sensor().batchPlan(kFrames), loss.framesBeforeSilence,
                                                  kHoldPastTheLimit);
            wait = startBatch(dialog);
            EXPECT_TRUE(silence.silent());
        }
        EXPECT_TRUE(wait.seen) << "the wait was not seen";
        EXPECT_FALSE(wait.unlocked) << "no page switch or second start while waiting";
        EXPECT_EQ(wait.status, waiting);

        EXPECT_EQ(client().batchLoss(), BatchLoss::LinkRenewed);
        expectFree(dialog);
        EXPECT_EQ(dialog.ui->label_dealtime->text(), QString::fromUtf8(loss.lostText));
        EXPECT_EQ(client().batchProfileCount, loss.framesBeforeSilence) << "the rows that came are kept";
        EXPECT_FALSE(client().batchComplete);
        // The main window's start is free too.
        EXPECT_TRUE(waitUntil([&] { return startEnabled() && !pauseEnabled(); })) << "the main window's start";
        // The status line says it on every refresh until the next start.
        dialog.slot_OnTimmerTask();
        EXPECT_EQ(dialog.ui->label_dealtime->text(), QString::fromUtf8(loss.lostText));
        spin(400);
        mirevo::test::saveGrab(dialog, QString::fromLatin1(loss.name));
        expectStatusLineUnclipped(dialog);

        // The next start takes the next batch, whole; the status line shows its time again.
        wait = startBatch(dialog);
        EXPECT_TRUE(wait.seen);
        EXPECT_FALSE(wait.unlocked);
        ASSERT_TRUE(client().batchComplete);
        EXPECT_EQ(client().batchLoss(), BatchLoss::None);
        const Rows rows = batchRows();
        expectSceneRows(rows, rows);
        expectFree(dialog);
        EXPECT_TRUE(dialog.ui->label_dealtime->text().startsWith(batchTime)) << dialog.ui->label_dealtime->text().toStdString();
    });
    EXPECT_TRUE(guiLog().contains("[RWARNING]batch lost: the data link was renewed")) << guiLog().toStdString();
    // The main window hears the last batch end a little after the settings window saw it complete.
    EXPECT_TRUE(waitUntil([&] { return startEnabled() && !pauseEnabled(); }));
    expectWaitOver();
    EXPECT_EQ(statusText(), loss.english ? QStringLiteral("Connected %1").arg(client().ip) : connectedText())
        << "the main window says nothing of the settings window's batches";
    EXPECT_EQ(sensor().writesTo(141), (std::vector<uint32_t>{1, 1}));
}

INSTANTIATE_TEST_SUITE_P(
    LostBatches, SettingsWindowBatchWaitTest,
    ::testing::Values(SettingsWindowLoss{"settings_window_batch_lost_after_frames", false, kFramesBeforeSilence,
                                         "批处理中断：数据连接已重建"},
                      SettingsWindowLoss{"settings_window_batch_lost_after_frames_en", true, kFramesBeforeSilence,
                                         "Batch lost: data link renewed"},
                      SettingsWindowLoss{"settings_window_batch_lost_before_its_first_frame", false, 0,
                                         "批处理中断：数据连接已重建"}),
    [](const ::testing::TestParamInfo<SettingsWindowLoss>& info) {
        return std::string(info.param.english ? "English" : "Chinese") +
               (info.param.framesBeforeSilence > 0 ? "AfterItsFirstFrames" : "BeforeItsFirstFrame");
    });

}  // namespace
