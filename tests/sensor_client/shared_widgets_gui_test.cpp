/*
 * Checks shared widget helpers, each on widgets built inside its own test: centring a window on
 * its parent, a status label that widens for long text and narrows back, the waiting dialog's
 * window flags, tip, painting and cancel signal, a group box whose empty-area click ends a field's
 * edit, and clipboard copying that stops at the first NUL.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include "sensor_client/batch_wait_status.h"
#include "sensor_client/qg_groupbox.h"
#include "sensor_client/wait_loading_dialog.h"
#include "sensor_client/widget_utils.h"
#include "tests/support/qt/qt_test_env.h"

namespace {

TEST(CenterOnWidget, PutsTheCentreOnTheParentsCentre) {
    QWidget parent;
    parent.setGeometry(100, 50, 1000, 601);
    QWidget child;
    child.resize(250, 250);
    centerOnWidget(&child, &parent);
    // The parent's centre is (100 + 1000/2, 50 + 601/2) = (600, 350) in integer arithmetic. Less
    // half the child's 250 × 250 size, that puts the child at (475, 225).
    EXPECT_EQ(child.pos(), QPoint(475, 225));
}

TEST(CenterOnWidget, WithoutAParentNothingMoves) {
    QWidget child;
    child.setGeometry(12, 34, 250, 250);
    centerOnWidget(&child, nullptr);
    EXPECT_EQ(child.pos(), QPoint(12, 34));
}

// The status label grows to show a long text whole and gives the room back
// to its neighbours once a shorter text follows.
TEST(ShowStatusText, TheLabelShrinksBackToItsFormWidthAfterALongText) {
    QLabel label;
    label.setMinimumWidth(120);
    showStatusText(&label, QStringLiteral("Connected 192.168.100.200 and a long tail of words besides"));
    // The long text raises the minimum width past the form's 120, at least to the label's size
    // hint.
    EXPECT_GT(label.minimumWidth(), 120);
    EXPECT_GE(label.minimumWidth(), label.sizeHint().width());
    showStatusText(&label, QStringLiteral("Off"));
    // The shorter text restores exactly the earlier minimum of 120, so the original width is
    // remembered across calls.
    EXPECT_EQ(label.minimumWidth(), 120);
}

TEST(WaitLoadingDialog, IsAFixedFramelessToolWindowWithItsTip) {
    WaitLoadingDialog dialog;
    EXPECT_EQ(dialog.objectName(), "WaitLoadingDialogClass");
    EXPECT_EQ(dialog.size(), QSize(250, 250));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    // The window-type bits, not just a flag, must be Tool.
    EXPECT_EQ(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    auto* tips = dialog.findChild<QLabel*>("tips");
    ASSERT_NE(tips, nullptr);
    // The tip stays empty until the dialog is shown, and show() fills it in.
    EXPECT_TRUE(tips->text().isEmpty());
    dialog.show();
    EXPECT_EQ(tips->text(), QString::fromUtf8("请稍候..."));
    EXPECT_FALSE(dialog.isModal());
}

TEST(WaitLoadingDialog, PaintsAWhiteRoundedCardInsideANinePixelMargin) {
    WaitLoadingDialog dialog;
    dialog.show();
    const QImage image = mirevo::test::saveGrab(dialog, "wait_loading_dialog");
    ASSERT_EQ(image.size(), QSize(250, 250));
    // Inside the card, away from the animation and the tip: white.
    for (QPoint p : {QPoint(20, 125), QPoint(230, 125), QPoint(125, 228), QPoint(30, 30)})
        EXPECT_EQ(image.pixelColor(p).rgb() & 0xFFFFFF, 0xFFFFFFu) << p.x() << "," << p.y();
    // The margin holds no white (a shadow at most).
    for (int i = 0; i < 250; i += 7) {
        for (QPoint p : {QPoint(i, 3), QPoint(3, i), QPoint(i, 246), QPoint(246, i)}) {
            const QColor c = image.pixelColor(p);
            EXPECT_FALSE(c.alpha() == 255 && c.red() == 255 && c.green() == 255 && c.blue() == 255)
                << p.x() << "," << p.y();
        }
    }
    // The rounded corner leaves its very corner unpainted.
    EXPECT_NE(image.pixelColor(9, 9).rgba(), QColor(Qt::white).rgba());
}

TEST(WaitLoadingDialog, CancelEmitsAndHidesEvenWhenNotShown) {
    WaitLoadingDialog dialog;
    QSignalSpy cancelled(&dialog, &WaitLoadingDialog::cancelWaiting);
    // Cancelling while hidden still emits cancelWaiting.
    dialog.cancelBtnClicked();
    EXPECT_EQ(cancelled.count(), 1);
    dialog.show();
    ASSERT_TRUE(dialog.isVisible());
    dialog.cancelBtnClicked();
    EXPECT_EQ(cancelled.count(), 2);
    EXPECT_FALSE(dialog.isVisible());
    // Cancelling ends the dialog with result -1.
    EXPECT_EQ(dialog.result(), -1);
}

TEST(QGGroupbox, AClickOnAnEmptySpotEndsTheEditOfAFieldInside) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QGGroupbox(&window);
    box->setMinimumSize(300, 200);
    auto* inner = new QVBoxLayout(box);
    auto* spin = new QSpinBox(box);
    inner->addWidget(spin);
    inner->addStretch();
    layout->addWidget(box);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    spin->setFocus();
    ASSERT_TRUE(spin->hasFocus());
    QSignalSpy editingFinished(spin, &QSpinBox::editingFinished);
    QSignalSpy clicked(box, &QGGroupbox::clicked1);

    // (150, 180) lies in the stretch below the spin box, on the group box itself.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(150, 180));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(spin->hasFocus());
    // Losing focus to the click ends the spin box's edit exactly once.
    EXPECT_EQ(editingFinished.count(), 1);
    // The focus sink takes no visible room.
    auto* sink = window.findChild<QLineEdit*>();
    ASSERT_NE(sink, nullptr);
    EXPECT_LE(sink->width(), 1);
}

TEST(CopyTextToClipboard, PutsPlainTextUpToTheFirstNul) {
    copyTextToClipboard("1.000\t-2.500\n中文");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("1.000\t-2.500\n中文"));
    // The string holds 10 bytes with a NUL after "12345", and only the part before the NUL reaches
    // the clipboard.
    copyTextToClipboard(std::string("12345\0tail", 10));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "12345");
}

}  // namespace
