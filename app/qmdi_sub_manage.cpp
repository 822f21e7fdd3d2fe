/*
 * Follows the window state of the profile and height sub-windows and rewrites their coded titles
 * to match. myqss paints the title bars from those codes. When one window becomes active, both
 * tracked windows lose their active mark before the new code is set, so only one reads as active.
 */
#include "app/qmdi_sub_manage.h"

#include <QDebug>

#include "app/mdi_title_code.h"
#include "app/window_debug.h"

void QMdiSubManage::setProfileWindow(QMdiSubWindow* window) {
    profileWindow_ = window;
    follow(window, "windowStateChanged...");
}

void QMdiSubManage::setHeightWindow(QMdiSubWindow* window) {
    heightWindow_ = window;
    follow(window, "windowStateChanged 2...");
}

// A null window is ignored. Connections made for a window set earlier are not removed when another
// one is set.
void QMdiSubManage::follow(QMdiSubWindow* window, const char* debugText) {
    if (!window) return;
    // The QPointer keeps a window deleted before the signal arrives from reaching onStateChanged.
    QPointer<QMdiSubWindow> followed(window);
    connect(
        window, &QMdiSubWindow::windowStateChanged, this,
        [this, followed, debugText](Qt::WindowStates oldState, Qt::WindowStates newState) {
            qCDebug(windowDebug) << debugText << newState;
            if (followed) onStateChanged(followed, oldState, newState);
        },
        Qt::DirectConnection);
}

void QMdiSubManage::onStateChanged(QMdiSubWindow* window, Qt::WindowStates oldState,
                                   Qt::WindowStates newState) {
    if (!window) return;
    const QString title = window->windowTitle();
    qCDebug(windowDebug) << "enter..." << title;
    // Windows whose title is not a code are left alone.
    if (!MdiTitleCode::isCode(title)) return;
    const QString code = MdiTitleCode::afterStateChange(title, oldState, newState);
    if (newState & Qt::WindowMinimized)
        qCDebug(windowDebug) << "min..." << code;
    else if (newState & Qt::WindowMaximized)
        qCDebug(windowDebug) << "max..." << code;
    else
        qCDebug(windowDebug) << "normal..." << code;
    // The marks are cleared before the new code is written, so clearing the window itself cannot
    // remove its own new active mark.
    if (newState & Qt::WindowActive) {
        clearActive(profileWindow_);
        clearActive(heightWindow_);
        qCDebug(windowDebug) << "WindowActive..." << code;
    }
    window->setWindowTitle(code);
}

void QMdiSubManage::clearActive(QMdiSubWindow* window) {
    if (!window) return;
    const QString title = window->windowTitle();
    if (MdiTitleCode::isCode(title)) window->setWindowTitle(MdiTitleCode::inactive(title));
}
