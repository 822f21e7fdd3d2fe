// The small widgets of the height page offscreen: the matrix-to-pixmap
// conversion, the pan-and-zoom picture label and the range bar with its
// histogram and handles.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/core.hpp>

#include "tests/support/qt/qt_test_env.h"
#include "views/height/cv_mat_to_qimage.h"
#include "views/height/d3dheight_set.h"
#include "views/height/pic_label.h"

namespace {

// ---- CVS::cvMatToQImage ----

QtMessageHandler chainedHandler = nullptr;
// Holds the warnings recorded while captureWarnings is installed. It is cleared before use, so the
// count covers only the call under test.
QStringList capturedWarnings;

// Records only QtWarningMsg text and then passes every message on to the handler it replaced, so
// normal output still appears.
void captureWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg) capturedWarnings << message;
    if (chainedHandler) chainedHandler(type, context, message);
}

// The three layouts the conversion handles are checked here: one byte per pixel read as grey,
// three bytes in OpenCV's blue-green-red order, and four bytes read as ARGB32.
TEST(CvMatToQImage, GreyColourAndAlphaMatrices) {
    cv::Mat grey(2, 3, CV_8UC1);
    // The values 0, 40, …, 200 are stored in row-major order, so pixel (0,0) holds 0 and pixel
    // (2,1), the sixth byte, holds 5 x 40 = 200.
    for (int i = 0; i < 6; ++i) grey.data[i] = static_cast<uchar>(i * 40);
    const QImage g = CVS::cvMatToQImage(grey).toImage();
    ASSERT_EQ(g.size(), QSize(3, 2));
    EXPECT_EQ(qGray(g.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(g.pixel(2, 1)), 200);

    cv::Mat bgr(1, 2, CV_8UC3, cv::Scalar(10, 20, 30));  // OpenCV keeps blue first
    const QImage c = CVS::cvMatToQImage(bgr).toImage();
    // Scalar(10, 20, 30) fills the channels as blue, green, red, so the expected colour reverses
    // them to red 30, green 20, blue 10.
    EXPECT_EQ(QColor(c.pixel(1, 0)), QColor(30, 20, 10));

    cv::Mat argb(1, 1, CV_8UC4, cv::Scalar(40, 50, 60, 255));  // bytes of ARGB32 in memory: B, G, R, A
    const QImage a = CVS::cvMatToQImage(argb).toImage();
    EXPECT_EQ(QColor(a.pixel(0, 0)), QColor(60, 50, 40));
}

// A region shares its parent's data, so each of its rows starts 8 bytes after the one before
// rather than 4. The second row comes out right only if the conversion uses the matrix's step
// instead of its width.
TEST(CvMatToQImage, ARegionOfALargerMatrixKeepsItsRowStep) {
    cv::Mat whole(4, 8, CV_8UC1, cv::Scalar(0));
    // Columns 2..4 of rows 1..2 turn white. The region taken spans columns 2..5, so its local
    // columns 0..2 are white and local column 3 (parent column 5) stays black.
    whole(cv::Rect(2, 1, 3, 2)).setTo(cv::Scalar(255));
    const QImage image = CVS::cvMatToQImage(whole(cv::Rect(2, 1, 4, 2))).toImage();
    ASSERT_EQ(image.size(), QSize(4, 2));
    EXPECT_EQ(qGray(image.pixel(2, 1)), 255);
    EXPECT_EQ(qGray(image.pixel(3, 1)), 0);
}

// A 16-bit single-channel matrix is not one of the handled types, so the call must return a null
// pixmap and log exactly one warning that names the numeric type.
TEST(CvMatToQImage, OtherTypesGiveANullPixmapAndAWarning) {
    capturedWarnings.clear();
    // qInstallMessageHandler returns the handler it replaces. It is kept so captureWarnings can
    // forward to it and so it can be put back right after the single call under test.
    chainedHandler = qInstallMessageHandler(captureWarnings);
    const QPixmap pixmap = CVS::cvMatToQImage(cv::Mat(2, 2, CV_16UC1, cv::Scalar(7)));
    qInstallMessageHandler(chainedHandler);
    EXPECT_TRUE(pixmap.isNull());
    ASSERT_EQ(capturedWarnings.size(), 1);
    EXPECT_EQ(capturedWarnings[0], QString("CVS::cvMatToQImage() - cv::Mat image type not handled in switch: %1")
                                       .arg(CV_16UC1));
}

// ---- PicLabel ----

QPixmap filled(int w, int h, QColor colour) {
    // A new QPixmap has undefined contents, and filling it gives every pixel a known colour for
    // exact comparisons.
    QPixmap p(w, h);
    p.fill(colour);
    return p;
}

// Delivers a mouse event synchronously at a widget-local point. The button that changed is Left
// for presses and releases and NoButton for moves, while `buttons` carries what is held.
void send(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, w.mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// Sends one vertical wheel step of `delta` at local point (10,10); 120 is one notch in Qt's
// eighths-of-a-degree units.
void wheel(QWidget& w, int delta) {
    QWheelEvent event(QPointF(10, 10), QPointF(w.mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &event);
}

// Sends the key event straight to the widget, without going through focus.
void key(QWidget& w, QEvent::Type type, int k) {
    QKeyEvent event(type, k, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// Width alone decides: 9 pixels are rejected whatever the height, 10 are accepted, and a null
// pixmap leaves the picture null.
TEST(PicLabel, IgnoresPicturesNineOrFewerPixelsWide) {
    PicLabel label;
    label.setPicture(filled(9, 50, Qt::red));
    EXPECT_TRUE(label.picture().isNull());
    label.setPicture(QPixmap());
    EXPECT_TRUE(label.picture().isNull());
    label.setPicture(filled(10, 5, Qt::red));
    EXPECT_EQ(label.picture().size(), QSize(10, 5));
}

// Each expected rect is centred on the origin. For 800x200 in a 400x300 label, the width is capped
// at 400 and the 4:1 aspect gives a height of 100, hence (-200,-50). For 100x400, the height is
// capped at 300, giving a width of 75 and x = trunc(-37.5) = -37.
TEST(PicLabel, DrawsCentredWithTheAspectKept) {
    struct Case {
        QSize label, picture;
        QRect drawn;
    } cases[] = {
        {{400, 300}, {200, 100}, {-100, -50, 200, 100}},  // fits: its own size
        {{400, 300}, {800, 200}, {-200, -50, 400, 100}},  // wider than the label: the label's width
        {{400, 300}, {100, 400}, {-37, -150, 75, 300}},   // narrow and tall: limited by the height
        {{600, 300}, {100, 50}, {-50, -25, 100, 50}},     // small: min(pw, w) / aspect
    };
    for (const Case& c : cases) {
        PicLabel label;
        label.resize(c.label);
        label.setPicture(filled(c.picture.width(), c.picture.height(), Qt::red));
        EXPECT_EQ(label.drawnRect(), c.drawn) << c.picture.width() << "x" << c.picture.height();
    }

    PicLabel label;
    // A black background makes the area outside the picture differ from its red fill in the grab.
    label.setStyleSheet("QWidget{\nbackground-color: rgba(0,0,0,255);\n}");
    label.resize(400, 300);
    label.setPicture(filled(200, 100, Qt::red));
    // A 200x100 picture centred in 400x300 covers x 100..299 and y 100..199, so (98,150) and
    // (200,98) fall just outside it on black.
    const QImage shot = mirevo::test::saveGrab(label, "pic_label_centred");
    EXPECT_EQ(QColor(shot.pixel(200, 150)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(101, 101)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(98, 150)), QColor(Qt::black));
    EXPECT_EQ(QColor(shot.pixel(200, 98)), QColor(Qt::black));
}

// The offset is the net movement since the press: from (100,100) to (140,95) gives (40,-5). The
// move made before any press changes nothing.
TEST(PicLabel, PansWhileTheMouseIsHeld) {
    PicLabel label;
    label.resize(400, 300);
    label.setPicture(filled(200, 100, Qt::red));
    send(label, QEvent::MouseMove, {50, 50}, Qt::NoButton);  // not held: no pan
    EXPECT_EQ(label.offsetX(), 0);
    send(label, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    send(label, QEvent::MouseMove, {130, 90}, Qt::LeftButton);
    send(label, QEvent::MouseMove, {140, 95}, Qt::LeftButton);
    EXPECT_EQ(label.offsetX(), 40);
    EXPECT_EQ(label.offsetY(), -5);
    EXPECT_EQ(label.cursor().shape(), Qt::SizeAllCursor);
    // After the release the cursor returns to an arrow, and later moves without a button no longer
    // change the offset.
    send(label, QEvent::MouseButtonRelease, {140, 95}, Qt::NoButton);
    EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);
    send(label, QEvent::MouseMove, {200, 200}, Qt::NoButton);
    EXPECT_EQ(label.offsetX(), 40);

    // The picture moved with the pan: its left edge is now at 100 + 40.
    const QImage shot = mirevo::test::saveGrab(label, "pic_label_panned");
    // With the left edge at 140, column 141 lies inside the picture and column 138 lies outside
    // it.
    EXPECT_EQ(QColor(shot.pixel(141, 150)), QColor(Qt::red));
    EXPECT_NE(QColor(shot.pixel(138, 150)), QColor(Qt::red));
}

// No picture is needed for this. A pan of (15,-25) is made first so that zooming visibly rescales
// the offset.
TEST(PicLabel, WheelZoomsWhileEnabledAndCtrlGatesIt) {
    PicLabel label;
    label.resize(400, 300);
    send(label, QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton);
    send(label, QEvent::MouseMove, {15, -25}, Qt::LeftButton);
    send(label, QEvent::MouseButtonRelease, {15, -25}, Qt::NoButton);
    // This notch and the next act before any Ctrl key event has been sent.
    wheel(label, 120);
    EXPECT_DOUBLE_EQ(label.scale(), 1.1);
    EXPECT_EQ(label.offsetX(), 16);   // trunc(15 x 1.1)
    EXPECT_EQ(label.offsetY(), -27);  // trunc(-25 x 1.1)
    // One notch down multiplies by 0.9: the offset becomes 16 x 0.9 = 14.4, truncated to 14.
    wheel(label, -120);
    EXPECT_DOUBLE_EQ(label.scale(), 1.1 * 0.9);
    EXPECT_EQ(label.offsetX(), 14);

    // Pressing Ctrl enables zoom and releasing it disables zoom. After a release the wheel leaves
    // the scale alone until Ctrl is pressed again.
    key(label, QEvent::KeyPress, Qt::Key_Control);
    EXPECT_TRUE(label.zoomEnabled());
    key(label, QEvent::KeyRelease, Qt::Key_Control);
    EXPECT_FALSE(label.zoomEnabled());
    wheel(label, 120);
    EXPECT_DOUBLE_EQ(label.scale(), 1.1 * 0.9);
    key(label, QEvent::KeyPress, Qt::Key_Control);
    wheel(label, 120);
    EXPECT_DOUBLE_EQ(label.scale(), 1.1 * 0.9 * 1.1);
}

// Ten zoom-outs give 0.9^10 ≈ 0.349, which is still positive. The preset restores scale 1 and
// offset 0 even while a drag is in progress.
TEST(PicLabel, ZoomSlotsAndPreset) {
    PicLabel label;
    for (int i = 0; i < 10; ++i) label.OnZoomOutImage();
    EXPECT_NEAR(label.scale(), std::pow(0.9, 10), 1e-12);
    EXPECT_GT(label.scale(), 0.0);
    label.OnZoomInImage();
    EXPECT_NEAR(label.scale(), std::pow(0.9, 10) * 1.1, 1e-12);
    // The press and move without a release leave an offset of (30,40) for the preset to clear.
    send(label, QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton);
    send(label, QEvent::MouseMove, {30, 40}, Qt::LeftButton);
    label.OnPresetImage();
    EXPECT_DOUBLE_EQ(label.scale(), 1.0);
    EXPECT_EQ(label.offsetX(), 0);
    EXPECT_EQ(label.offsetY(), 0);
}

// ---- d3dheight_set ----

constexpr double N = -9999.0;

// Copies each vector into a block with the same number of rows; an empty inner vector stays an
// empty row.
BatchRowBlock<double> blockOf(const std::vector<std::vector<double>>& rows) {
    BatchRowBlock<double> block(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) block[r] = rows[r];
    return block;
}
// These are the pixel rows of the bar's top and bottom edges, which the handle positions are
// compared against.
constexpr int kTop = d3dheight_set::kTop;
constexpr int kBottom = d3dheight_set::kTop + d3dheight_set::kBarHeight;

// The 210 bins cover [-6,6] from the top down, so a height h falls in bin trunc((6 - h) / 12 x
// 210).
TEST(D3dHeightSet, HistogramLeavesOutTheLastRowAndLowHeights) {
    d3dheight_set bar;
    bar.setRange(-6, 6);
    const BatchRowBlock<double> rows = blockOf({{0, 0, N, -7, 3}, {0, 0, N, -7, 3}, {5, 5, 5, 5, 5}, {}});
    // The arguments are the rows, 3 rows received and 5 points per row. Only rows 0 and 1 are
    // counted, so the 5s in row 2 never appear.
    bar.countHeights(rows, 3, 5, -6.0);  // row 2 is the last received one
    const std::vector<int>& counts = bar.counts();
    ASSERT_EQ(counts.size(), 210u);
    // The four zeros, two per counted row, land in bin (6 - 0) / 12 x 210 = 105.
    EXPECT_EQ(counts[105], 4);  // height 0
    EXPECT_EQ(counts[52], 2);   // height 3: trunc(52.5)
    int total = 0;
    for (int c : counts) total += c;
    EXPECT_EQ(total, 6) << "-9999 and -7 lie below zLower";
    // Bar lengths are scaled against the largest count, drawn as 50. A count of 4 gives 50 and a
    // count of 2 gives trunc(25.99) = 25.
    EXPECT_EQ(bar.barLengths()[105], 50);
    EXPECT_EQ(bar.barLengths()[52], 25);  // trunc(2 / 4 x 50 + 0.99)
    EXPECT_EQ(bar.barLengths()[0], 0);

    // Fewer points counted than the rows have.
    bar.countHeights(rows, 3, 2, -6.0);
    EXPECT_EQ(bar.counts()[105], 4);
    EXPECT_EQ(bar.counts()[52], 0);
}

TEST(D3dHeightSet, EdgeCasesOfTheHistogram) {
    const BatchRowBlock<double> rows = blockOf({{1, 2}, {1, 2}});
    {
        // Since the last received row is left out, a single received row leaves nothing to count.
        d3dheight_set bar;  // one received row: nothing counted
        bar.setRange(-6, 6);
        bar.countHeights(rows, 1, 2, -6.0);
        for (int c : bar.counts()) EXPECT_EQ(c, 0);
        for (int l : bar.barLengths()) EXPECT_EQ(l, 0);
    }
    {
        // Three rows are announced but the block holds only two, so the counts vector is never
        // even sized.
        d3dheight_set bar;  // more rows announced than there are: nothing happens
        bar.setRange(-6, 6);
        bar.countHeights(rows, 3, 2, -6.0);
        EXPECT_TRUE(bar.counts().empty());
    }
    {
        // A minimum of 1.5 excludes the 1s. Only row 0 is counted, so its single 2 is the whole
        // total.
        d3dheight_set bar;  // heights below the range's minimum are skipped too
        bar.setRange(1.5, 6);
        bar.countHeights(rows, 2, 2, -6.0);
        int total = 0;
        for (int c : bar.counts()) total += c;
        EXPECT_EQ(total, 1);
    }
    {
        // When minimum and maximum are equal, no bar is drawn and both handles go to the bar's
        // ends.
        d3dheight_set bar;  // an empty range: no histogram, handles at the bar's ends
        bar.setRange(2, 2);
        bar.countHeights(rows, 2, 2, -6.0);
        for (int l : bar.barLengths()) EXPECT_EQ(l, 0);
        bar.setHandleValues(2, 2);
        EXPECT_EQ(bar.upperHandleY(), kTop);
        EXPECT_EQ(bar.lowerHandleY(), kBottom);
    }
}

// The mapping is linear with the range maximum at kTop and the minimum at kBottom, and handle rows
// are truncated.
TEST(D3dHeightSet, HandlesAtTheValues) {
    d3dheight_set bar;
    bar.setRange(-6, 6);
    bar.setHandleValues(-3, 4.5);
    EXPECT_EQ(bar.lowerHandleY(), 167);  // (1 - 3/12) x 210 + 10 = 167.5
    EXPECT_EQ(bar.upperHandleY(), 36);   // (1 - 10.5/12) x 210 + 10 = 36.25
    EXPECT_NEAR(bar.valueAt(kTop), 6.0, 1e-12);
    EXPECT_NEAR(bar.valueAt(kBottom), -6.0, 1e-12);
}

// `filled` gives bin ranges whose bars get the full length of 50. `upperFirst` is passed to
// autoAdjust, and the two ints are the handle rows expected afterwards.
struct AdjustCase {
    const char* name;
    std::vector<std::pair<int, int>> filled;  // ranges of rows [first, last] with full bars
    bool upperFirst;
    int upperY, lowerY;
};

// The expected handles sit one row above a cluster's first bin and one row past its last. For bins
// 100..119 that gives kTop + 99 and kTop + 120.
TEST(D3dHeightSet, AutomaticAdjustmentOnFixedBarLengths) {
    const std::vector<AdjustCase> cases = {
        {"no bar above 15: starts at the top bin", {}, true, kTop, kTop + 1},
        {"one cluster, upper first", {{100, 119}}, true, kTop + 99, kTop + 120},
        {"two clusters, upper first takes the upper one", {{40, 49}, {100, 119}}, true, kTop + 39, kTop + 50},
        {"two clusters, lower first takes the lower one", {{40, 49}, {100, 119}}, false, kTop + 99, kTop + 120},
        {"a cluster at the top has no upper edge", {{0, 30}}, true, kTop, kTop + 31},
        {"a cluster at the bottom, lower first: no room to scan, the whole bar", {{190, 209}}, false, kTop, kTop + 209},
    };
    for (const AdjustCase& c : cases) {
        d3dheight_set bar;
        bar.setRange(-6, 6);
        std::vector<int> lengths(210, 0);
        for (auto [first, last] : c.filled)
            for (int i = first; i <= last; ++i) lengths[static_cast<size_t>(i)] = 50;
        bar.setBarLengths(lengths);
        // autoAdjust must emit exactly once, with the lower value first and the upper value
        // second, both matching the rows the handles settled on.
        QSignalSpy spy(&bar, &d3dheight_set::signal_now_range_change);
        bar.autoAdjust(c.upperFirst);
        EXPECT_EQ(bar.upperHandleY(), c.upperY) << c.name;
        EXPECT_EQ(bar.lowerHandleY(), c.lowerY) << c.name;
        ASSERT_EQ(spy.count(), 1) << c.name;
        EXPECT_FLOAT_EQ(spy[0][0].toFloat(), static_cast<float>(bar.valueAt(c.lowerY))) << c.name;
        EXPECT_FLOAT_EQ(spy[0][1].toFloat(), static_cast<float>(bar.valueAt(c.upperY))) << c.name;
    }
}

// With no bar lengths yet, the handles keep their starting rows 20 and 80 and no signal is sent.
TEST(D3dHeightSet, AdjustmentBeforeAnyHistogramChangesNothing) {
    d3dheight_set bar;
    QSignalSpy spy(&bar, &d3dheight_set::signal_now_range_change);
    bar.autoAdjust(true);
    EXPECT_EQ(bar.upperHandleY(), 20);
    EXPECT_EQ(bar.lowerHandleY(), 80);
    EXPECT_EQ(spy.count(), 0);
}

// A press at x = 30 lands on the colour bar and is ignored. At x = 80, a press 3 px from the upper
// handle at row 20 grabs it (state 1). Moves above the bar or onto the lower handle are refused
// without a signal.
TEST(D3dHeightSet, HandlesAreDraggedOnTheHistogramOnly) {
    d3dheight_set bar;
    bar.resize(120, 231);
    bar.setRange(-6, 6);
    QSignalSpy spy(&bar, &d3dheight_set::signal_now_range_change);

    send(bar, QEvent::MouseButtonPress, {30, 20}, Qt::LeftButton);  // on the colour bar: ignored
    EXPECT_EQ(bar.dragState(), 0);
    send(bar, QEvent::MouseButtonPress, {80, 23}, Qt::LeftButton);  // 3 px from the upper handle
    EXPECT_EQ(bar.dragState(), 1);
    send(bar, QEvent::MouseMove, {80, 5}, Qt::LeftButton);  // above the bar
    EXPECT_EQ(bar.upperHandleY(), 20);
    send(bar, QEvent::MouseMove, {80, 80}, Qt::LeftButton);  // onto the lower handle: no crossing
    EXPECT_EQ(bar.upperHandleY(), 20);
    EXPECT_EQ(spy.count(), 0);
    // An allowed move sets the handle and emits once; the second argument carries the upper value.
    send(bar, QEvent::MouseMove, {80, 50}, Qt::LeftButton);
    EXPECT_EQ(bar.upperHandleY(), 50);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FLOAT_EQ(spy[0][1].toFloat(), static_cast<float>(bar.valueAt(50)));
    send(bar, QEvent::MouseMove, {80, 51}, Qt::LeftButton);  // the cursor follows the handles it finds
    EXPECT_EQ(bar.cursor().shape(), Qt::SizeVerCursor);
    send(bar, QEvent::MouseButtonRelease, {80, 50}, Qt::NoButton);
    EXPECT_EQ(bar.dragState(), 0);

    // Row 84 is 4 px from the lower handle at 80 and misses it, while 83 (3 px) grabs it, so the
    // reach is 3 px.
    send(bar, QEvent::MouseButtonPress, {100, 84}, Qt::LeftButton);  // 4 px from the lower handle: too far
    EXPECT_EQ(bar.dragState(), 0);
    send(bar, QEvent::MouseButtonPress, {100, 83}, Qt::LeftButton);
    EXPECT_EQ(bar.dragState(), 2);
    // kBottom + 1 is refused and kBottom itself is accepted, so the bar's last row is the lower
    // limit.
    send(bar, QEvent::MouseMove, {100, kBottom + 1}, Qt::LeftButton);  // below the bar
    EXPECT_EQ(bar.lowerHandleY(), 80);
    send(bar, QEvent::MouseMove, {100, 50}, Qt::LeftButton);  // onto the upper handle
    EXPECT_EQ(bar.lowerHandleY(), 80);
    send(bar, QEvent::MouseMove, {100, kBottom}, Qt::LeftButton);
    EXPECT_EQ(bar.lowerHandleY(), kBottom);
    send(bar, QEvent::MouseMove, {100, 120}, Qt::LeftButton);
    EXPECT_EQ(bar.lowerHandleY(), 120);
    send(bar, QEvent::MouseButtonRelease, {100, 120}, Qt::NoButton);
    // With no button held, hovering 2 px from the handle at 120 shows the vertical-resize cursor,
    // and row 140 brings the arrow back.
    send(bar, QEvent::MouseMove, {100, 118}, Qt::NoButton);
    EXPECT_EQ(bar.cursor().shape(), Qt::SizeVerCursor);
    send(bar, QEvent::MouseMove, {100, 140}, Qt::NoButton);
    EXPECT_EQ(bar.cursor().shape(), Qt::ArrowCursor);
}

// Compares the red, green and blue channels, each within the tolerance, and ignores alpha. It is
// used for the smoothly shaded ramp, where exact colours are not fixed.
bool near(QColor a, QColor b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Bin 100 gets a full bar and bin 150 a bar of 4. The handle values -3 and 4.5 map to rows 167 and
// 36.
TEST(D3dHeightSet, PaintsBarHandlesAndBars) {
    d3dheight_set bar;
    bar.resize(120, 231);
    bar.setRange(-6, 6);
    std::vector<int> lengths(210, 0);
    lengths[100] = 50;  // a long bar
    lengths[150] = 4;   // a short bar, drawn doubled
    bar.setBarLengths(lengths);
    bar.setHandleValues(-3, 4.5);  // rows 167 and 36
    QImage shot = mirevo::test::saveGrab(bar, "d3dheight_set_grey");

    EXPECT_TRUE(near(shot.pixel(25, kTop + 2), Qt::white)) << "the grey ramp is light at the top";
    EXPECT_TRUE(near(shot.pixel(25, kBottom - 2), Qt::black)) << "and dark at the bottom";
    const QColor orange(255, 128, 0);
    const QColor blue(0, 0, 200);
    for (int x : {57, 80, 109}) {
        EXPECT_EQ(QColor(shot.pixel(x, 36)), orange) << x;
        EXPECT_EQ(QColor(shot.pixel(x, 167)), orange) << x;
    }
    EXPECT_EQ(QColor(shot.pixel(61, kTop + 100)), blue);
    EXPECT_EQ(QColor(shot.pixel(109, kTop + 100)), blue);
    // A bar length of 4 drawn doubled reaches column 67 but not column 70.
    EXPECT_EQ(QColor(shot.pixel(67, kTop + 150)), blue) << "4 drawn as 8";
    EXPECT_EQ(QColor(shot.pixel(70, kTop + 150)), QColor(Qt::white));
    EXPECT_EQ(QColor(shot.pixel(80, kTop + 60)), QColor(Qt::white)) << "no bar where nothing was counted";
    EXPECT_EQ(QColor(shot.pixel(111, kTop + 60)), QColor(Qt::green)) << "the histogram's outline";

    // Once the gradient is switched on, the top of the ramp must come out reddish and the bottom
    // bluish, instead of light and dark grey.
    bar.useGradient(true);
    shot = mirevo::test::saveGrab(bar, "d3dheight_set_gradient");
    const QColor top(shot.pixel(25, kTop + 2));
    const QColor bottom(shot.pixel(25, kBottom - 2));
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 60);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 60);
}

}  // namespace
