// The 3D view dialog against the real client on the simulator, drawing with
// OpenGL under Xvfb: its form, the refresh from the client's batch, the 3D
// height range button, and the height view's one dialog, deleted after it
// closed.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include <pcl/visualization/pcl_visualizer.h>
#include <vtkCamera.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkRenderer.h>

#include "sensor_client/app_settings.h"
#include "tests/support/qt/client_fixture.h"
#include "tests/support/qt/qt_test_env.h"
#include "tests/support/qt/scripted_prompter.h"
#include "views/height/d3d_set_dialog.h"
#include "views/height/height_view.h"
#include "views/height/select_vtk_dialg.h"
#include "views/height/view3d/cloud_render.h"
#include "views/height/view3d/cloud_view.h"
#include "views/height/view3d/vtk_dialog.h"

namespace {

using mirevo::test::ClientSensorOptions;

// Acts on the next modal dialog once its own event loop shows it. Delete the
// returned timer to stop waiting for one.
QTimer* onNextModal(std::function<void(QWidget*)> act) {
    // Polls every 5 ms. A modal's exec runs a nested event loop, so the timer still fires while
    // the dialog is open. On the first tick that finds a modal, the timer stops, schedules its own
    // deletion and then acts. If no modal ever appears, it keeps polling until the caller deletes
    // it.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
    return timer;
}

// findChild returns null when no child has that name. click emits clicked synchronously, so the
// dialog reacts before this returns.
void clickIn(QWidget* dialog, const char* button) { dialog->findChild<QPushButton*>(button)->click(); }

class VtkDialogTest : public mirevo::test::ClientFixture {
protected:
    // Every test in this fixture runs the simulated sensor with the batchMode knob set to 1.
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options;
        options.knobs.batchMode = 1;
        return options;
    }
    // The display range and the batch are reset before the base teardown, so the next test does
    // not inherit a range or profiles from this one.
    void TearDown() override {
        client().displayRange = HeightDisplayRange{};
        setBatch(0, 0.0);
        mirevo::test::ClientFixture::TearDown();
    }

    // A batch of `rows` flat profiles in the client's fields, as its batch
    // thread leaves them.
    void setBatch(int rows, double height) {
        // Holds batchMutex while writing, as the client's batch thread does. The first 40 rows are
        // cleared, then `rows` rows are filled with profilePointCount points each at height + 0.01
        // x r. batchShownNumber is set equal to batchNumber, which is 7 for a non-empty batch and
        // 0 otherwise.
        LinelaserClient& c = client();
        std::lock_guard<std::mutex> lock(c.batchMutex);
        for (int r = 0; r < 40; ++r) c.batchHeights[static_cast<size_t>(r)].clear();
        for (int r = 0; r < rows; ++r)
            c.batchHeights[static_cast<size_t>(r)].assign(static_cast<size_t>(c.profilePointCount()), height + 0.01 * r);
        c.batchNumber = rows > 0 ? 7 : 0;
        c.batchShownNumber = c.batchNumber.load();
        c.batchProfileCount = rows;
    }
    // True when the viewer holds either the mesh or the point cloud.
    static bool drawsAnything(VtkDialog& dialog) {
        const auto& viewer = dialog.cloudView()->viewer();
        return viewer->contains(kMeshId) || viewer->contains(kMainCloudId);
    }
    // Runs the deletions queued with deleteLater.
    static void runDeferredDeletes() {
        // sendPostedEvents with DeferredDelete carries out the pending deleteLater calls, and
        // processEvents then handles whatever those deletions posted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

// The application style sheet is loaded first because the button icons checked below come from it.
// It is cleared again at the end so later tests draw without it.
TEST_F(VtkDialogTest, FormButtonBarAndAxesMarker) {
    QFile sheet(QStringLiteral(":/res/res/LineLaserQss.qss"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    VtkDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "3D点云");
    EXPECT_FALSE(dialog.windowIcon().isNull());
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(dialog.size(), QSize(640, 600));
    ASSERT_NE(dialog.findChild<CloudView*>("widget_right"), nullptr);
    EXPECT_EQ(dialog.findChild<CloudView*>("widget_right"), dialog.cloudView());
    EXPECT_TRUE(dialog.cloudView()->axesMarker()->GetEnabled());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.findChild<QWidget*>("widget_left")->width(), 50);
    EXPECT_FALSE(dialog.findChild<QPushButton*>("pushButton_openfile")->isVisible());
    for (const char* name : {"pushButton_heightset", "pushButton_reset"}) {
        auto* button = dialog.findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isVisible()) << name;
        EXPECT_EQ(button->size(), QSize(30, 30)) << name;
        EXPECT_TRUE(button->text().isEmpty()) << name;
        EXPECT_FALSE(button->icon().isNull()) << name << ": its icon comes from the style sheet";
    }
    {
        // A slope across the profile, profiles as far apart as makes the
        // batch about as long as it is wide.
        LinelaserClient& c = client();
        // The register values are the profile spacing, computed from the pitch and point count and
        // scaled by 100000, and a value of 1 for register 283. cfgRegister returns 0 on success.
        const int n = c.profilePointCount();
        int on = 1;
        int distance = static_cast<int>(c.xPitchMm * n / 60 * 0.7 * 100000);
        ASSERT_EQ(c.cfgRegister(1, 283, &on), 0);
        ASSERT_EQ(c.cfgRegister(1, 284, &distance), 0);
        std::lock_guard<std::mutex> lock(c.batchMutex);
        for (int r = 0; r < 60; ++r) {
            auto row = c.batchHeights[static_cast<size_t>(r)];
            row.resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) row[static_cast<size_t>(i)] = 2.0 * i / n + 0.002 * r;
        }
        // Sixty profiles are announced as the batch's length.
        c.batchProfileCount = 60;
    }
    client().displayRange.viewMin = 0.0;
    client().displayRange.viewMax = 2.2;
    // The arguments are xyScale 0.5, mesh rather than points, default denoising and z multiplier
    // 1, as renderParams reads them back below.
    dialog.setRenderParams(0.5f, false, DenoiseParams{}, 1);
    dialog.refreshFromBatch(true);
    const QImage shot = mirevo::test::saveGrab(dialog, "vtk_dialog");
    // The button bar is dark, the view shows the batch.
    const QRgb bar = shot.pixel(25, shot.height() - 20);
    EXPECT_EQ(qRed(bar), 30);
    EXPECT_EQ(qGreen(bar), 30);
    EXPECT_EQ(qBlue(bar), 30);
    // The sample point is the centre of the area to the right of the left column, which is where
    // the view draws.
    const QRgb middle = shot.pixel(50 + (shot.width() - 50) / 2, shot.height() / 2);
    EXPECT_GT(qMax(qRed(middle), qMax(qGreen(middle), qBlue(middle))), 100) << "the mesh in the middle of the view";
    qApp->setStyleSheet(QString());
}

// Refreshing with no batch draws nothing. With a batch, the pointCloud flag chooses points or
// mesh, and switching to the mesh removes the cloud. A later empty batch leaves the previous
// drawing in place.
TEST_F(VtkDialogTest, RefreshDrawsTheBatchInTheChosenWayAndNothingWithoutOne) {
    VtkDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.setRenderParams(0.25f, true, DenoiseParams{}, 3);
    EXPECT_EQ(dialog.renderParams().xyScale, 0.25f);
    EXPECT_TRUE(dialog.renderParams().pointCloud);
    EXPECT_EQ(dialog.renderParams().zMultiplier, 3);
    dialog.refreshFromBatch(true);
    EXPECT_FALSE(drawsAnything(dialog)) << "no batch, nothing drawn";

    client().displayRange.viewMin = 0.0;
    client().displayRange.viewMax = 5.0;
    setBatch(20, 1.0);
    dialog.refreshFromBatch(true);
    EXPECT_TRUE(dialog.cloudView()->viewer()->contains(kMainCloudId));
    dialog.setRenderParams(0.25f, false, DenoiseParams{}, 3);
    dialog.refreshFromBatch(false);
    EXPECT_TRUE(dialog.cloudView()->viewer()->contains(kMeshId));
    EXPECT_FALSE(dialog.cloudView()->viewer()->contains(kMainCloudId));

    setBatch(0, 0.0);
    dialog.refreshFromBatch(true);
    EXPECT_TRUE(dialog.cloudView()->viewer()->contains(kMeshId)) << "an empty batch changes nothing";
}

TEST_F(VtkDialogTest, HeightRangeButtonWritesBothKeysAndTheClientsFixedRange) {
    VtkDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The stored 3D range is -1..2. The first click, without a batch, must leave these keys and
    // the client's range untouched.
    setSettingsString("HeightDisplay", "height_view_min", "-1");
    setSettingsString("HeightDisplay", "height_view_max", "2");

    // Without a batch the button does nothing: no dialog, no keys, no range.
    const HeightDisplayRange opened = client().displayRange;  // the sensor's z range
    bool shown = false;
    QTimer* watch = onNextModal([&](QWidget* d) {
        shown = true;
        d->close();
    });
    dialog.findChild<QPushButton*>("pushButton_heightset")->click();
    QTest::qWait(50);
    EXPECT_FALSE(shown);
    // When the watcher has acted it has already scheduled its own deletion, so it is deleted here
    // only if it never fired, which stops its polling.
    if (!shown) delete watch;
    EXPECT_FALSE(client().displayRange.fixedRange);
    EXPECT_EQ(client().displayRange.viewMin, opened.viewMin);
    EXPECT_EQ(client().displayRange.viewMax, opened.viewMax);
    EXPECT_EQ(settingsString("HeightDisplay", "height_view_max", ""), "2");

    setBatch(10, 1.0);
    double startMin = 0, startMax = 0;
    bool gradient = false;
    shown = false;
    // This watcher is not kept because it deletes itself once it has acted on the height dialog.
    onNextModal([&](QWidget* d) {
        shown = true;
        ASSERT_NE(qobject_cast<D3dSetDialog*>(d), nullptr);
        startMin = d->findChild<QDoubleSpinBox*>("doubleSpinBox_min")->value();
        startMax = d->findChild<QDoubleSpinBox*>("doubleSpinBox_max")->value();
        // The colour bar shows the 3D view's colours, not the grey ramp.
        const QImage bar = d->findChild<QWidget*>("widget_hset")->grab().toImage();
        const QRgb p = bar.pixel(25, 30);
        // A grey ramp has equal red, green and blue, so any difference between them means the
        // colour gradient is shown.
        gradient = !(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
        d->findChild<QDoubleSpinBox*>("doubleSpinBox_min")->setValue(-0.5);
        d->findChild<QDoubleSpinBox*>("doubleSpinBox_max")->setValue(1.25);
        clickIn(d, "pushButton_ok");
    });
    dialog.findChild<QPushButton*>("pushButton_heightset")->click();
    ASSERT_TRUE(shown);
    EXPECT_EQ(startMin, -1.0) << "the dialog starts from the stored 3D range";
    EXPECT_EQ(startMax, 2.0);
    EXPECT_TRUE(gradient);
    EXPECT_TRUE(client().displayRange.fixedRange) << "the height image takes the same fixed range";
    EXPECT_EQ(client().displayRange.viewMin, -0.5);
    EXPECT_EQ(client().displayRange.viewMax, 1.25);
    EXPECT_EQ(settingsString("HeightDisplay", "height_view_min", ""), "-0.5");
    EXPECT_EQ(settingsString("HeightDisplay", "height_view_max", ""), "1.25");
    EXPECT_TRUE(drawsAnything(dialog)) << "redrawn in the new range";
}

// HeightView creates the VtkDialog as its child after the options dialog is accepted. A second
// request reuses and refreshes that dialog. After it closes, the deferred deletion removes it, and
// the next request builds a new one.
TEST_F(VtkDialogTest, HeightViewKeepsOneDialogAndDeletesItAfterItClosed) {
    HeightView view;
    setBatch(12, 1.0);
    auto acceptOptions = [](QWidget* d) {
        ASSERT_NE(qobject_cast<select_vtk_dialg*>(d), nullptr);
        clickIn(d, "pushButton_ok");
    };
    onNextModal(acceptOptions);
    view.findChild<QPushButton*>("pushButton_3d")->click();
    QList<VtkDialog*> dialogs = view.findChildren<VtkDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    QPointer<VtkDialog> first = dialogs[0];
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->renderParams().xyScale, 0.5f);
    EXPECT_FALSE(first->renderParams().pointCloud);
    EXPECT_EQ(first->renderParams().zMultiplier, 1);
    EXPECT_TRUE(drawsAnything(*first));

    onNextModal([](QWidget* d) {
        // Setting the property does not emit clicked, so the slot is invoked directly to apply the
        // choice before OK.
        d->findChild<QWidget*>("radioButton_more")->setProperty("checked", true);
        QMetaObject::invokeMethod(d, "on_radioButton_more_clicked", Q_ARG(bool, true));
        clickIn(d, "pushButton_ok");
    });
    view.findChild<QPushButton*>("pushButton_3d")->click();
    ASSERT_EQ(view.findChildren<VtkDialog*>().size(), 1);
    EXPECT_EQ(view.findChildren<VtkDialog*>()[0], first.data()) << "the same dialog, refreshed";
    EXPECT_TRUE(first->renderParams().pointCloud);
    EXPECT_TRUE(first->cloudView()->viewer()->contains(kMainCloudId));

    first->close();
    // A QPointer becomes null once its object is destroyed. Right after close it still points at
    // the dialog, and it becomes null only after the deferred deletions run.
    ASSERT_FALSE(first.isNull()) << "deleted later, not inside its own close event";
    runDeferredDeletes();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(view.findChildren<VtkDialog*>().isEmpty());

    onNextModal(acceptOptions);
    view.findChild<QPushButton*>("pushButton_3d")->click();
    ASSERT_EQ(view.findChildren<VtkDialog*>().size(), 1) << "a new dialog for the next request";
    EXPECT_TRUE(view.findChildren<VtkDialog*>()[0]->isVisible());
}

// A batch the simulated sensor streams of its scene (a plane with a step up
// in the middle of the profile and every 97th point missing), drawn as the
// operator sees it: turned away from the top view.
class VtkDialogStepTest : public VtkDialogTest {
protected:
    // A 400-profile batch is requested from the simulator instead of the default length.
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options = VtkDialogTest::sensorOptions();
        options.batchLength = 400;
        return options;
    }
    // Acquisition is stopped before the base teardown so the batch is not refilled while it is
    // being reset.
    void TearDown() override {
        client().stopAcquisition();
        VtkDialogTest::TearDown();
    }
    // The lowest and highest measured height of the batch.
    std::pair<double, double> batchHeightRange() {
        // Heights equal to zNullValueMM are skipped. For an empty batch the result stays (1e9,
        // -1e9).
        LinelaserClient& c = client();
        std::lock_guard<std::mutex> lock(c.batchMutex);
        double low = 1e9, high = -1e9;
        for (int r = 0; r < c.batchProfileCount; ++r)
            for (double h : c.batchHeights[static_cast<size_t>(r)])
                if (h != c.zNullValueMM()) {
                    low = std::min(low, h);
                    high = std::max(high, h);
                }
        return {low, high};
    }
    // The mean colour of the view's pixels that are not black, left and
    // right of its middle column.
    static std::pair<QColor, QColor> sideColours(const QImage& view) {
        // Only rows from a fifth of the height down are scanned. Pixels whose channels sum to less
        // than 60 count as background. max(count, 1) keeps an empty side from dividing by zero,
        // and such a side comes out black.
        double sum[2][3] = {};
        int count[2] = {};
        for (int y = view.height() / 5; y < view.height(); ++y)
            for (int x = 0; x < view.width(); ++x) {
                const QRgb p = view.pixel(x, y);
                if (qRed(p) + qGreen(p) + qBlue(p) < 60) continue;
                const int side = x < view.width() / 2 ? 0 : 1;
                sum[side][0] += qRed(p);
                sum[side][1] += qGreen(p);
                sum[side][2] += qBlue(p);
                ++count[side];
            }
        auto mean = [&](int s) {
            const int n = std::max(count[s], 1);
            return QColor(static_cast<int>(sum[s][0] / n), static_cast<int>(sum[s][1] / n),
                          static_cast<int>(sum[s][2] / n));
        };
        return {mean(0), mean(1)};
    }
};

TEST_F(VtkDialogStepTest, TheSensorsStepAsMeshAndAsPoints) {
    {
        // Profiles as far apart as makes the batch about two thirds as long
        // as it is wide.
        int on = 1;
        // The spacing is computed as in the first test, but over 400 profiles and with 0.66.
        int distance = static_cast<int>(client().xPitchMm * client().profilePointCount() / 400 * 0.66 * 100000);
        ASSERT_EQ(client().cfgRegister(1, 283, &on), 0);
        ASSERT_EQ(client().cfgRegister(1, 284, &distance), 0);
    }
    ASSERT_EQ(client().startBatchAcquisition(true), 0);
    // The batch counts as done only when it is complete and all 400 profiles have arrived.
    ASSERT_TRUE(waitUntil([&] { return client().batchComplete && client().batchProfileCount == 400; }, 20000))
        << client().batchProfileCount;
    const auto [low, high] = batchHeightRange();
    ASSERT_GT(high - low, 0.5) << "the scene's step";
    // The range is padded by 0.1 on each side so the lowest and highest heights stay strictly
    // inside the colour scale.
    client().displayRange.viewMin = low - 0.1;
    client().displayRange.viewMax = high + 0.1;

    QFile sheet(QStringLiteral(":/res/res/LineLaserQss.qss"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    // Tilts the camera by -60 and swings it by -25, then repairs the view-up vector. The clipping
    // range is reset so the turned geometry is not cut off, and a render is forced before the
    // grab.
    auto turnAway = [](CloudView* view) {
        vtkCamera* camera = view->renderer()->GetActiveCamera();
        camera->Elevation(-60);
        camera->Azimuth(-25);
        camera->OrthogonalizeViewUp();
        view->renderer()->ResetCameraClippingRange();
        view->renderWindow()->Render();
    };
    struct Way {
        const char* grab;
        bool points;
    } ways[] = {{"vtk_dialog_step_mesh", false}, {"vtk_dialog_step_points", true}};
    for (const Way& way : ways) {
        VtkDialog dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.setRenderParams(0.5f, way.points, DenoiseParams{}, 1);
        dialog.refreshFromBatch(true);
        turnAway(dialog.cloudView());
        // Converting to RGB32 makes every pixel read uniform, and the copy keeps only the cloud
        // view's area for the side colours.
        const QImage shot = mirevo::test::saveGrab(dialog, way.grab).convertToFormat(QImage::Format_RGB32);
        const QImage inView = shot.copy(dialog.cloudView()->geometry());
        const auto [left, right] = sideColours(inView);
        // The low half of the profile is drawn at the blue end of the
        // colours, the high half at the red end.
        EXPECT_GT(left.blue(), left.red() + 100) << way.grab;
        EXPECT_GT(right.red(), right.blue() + 100) << way.grab;
    }
    qApp->setStyleSheet(QString());
}

}  // namespace
