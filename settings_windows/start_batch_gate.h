#pragma once
// Whether "开始批处理" of the real-time settings window is open. It is closed
// for any of its reasons: no batch offered (batch mode off, as the trigger
// page last told), a slave controller (which starts no batch of its own), the
// 2.5D work mode, or the window's menus locked (a started batch, until its
// wait ends). The button follows this one decision; nothing else enables or
// disables it.
#include <QPointer>
#include <QWidget>

class StartBatchGate {
public:
    // The button starts closed, with no batch offered.
    explicit StartBatchGate(QWidget* button);

    void setOffered(bool offered);
    void setSlave(bool slave);
    void setWorkModeLocked(bool locked);
    void setMenusLocked(bool locked);

    bool isOpen() const { return offered_ && !slave_ && !workModeLocked_ && !menusLocked_; }

private:
    void apply();

    QPointer<QWidget> button_;  // may go before the pages that still report
    bool offered_ = false;
    bool slave_ = false;
    bool workModeLocked_ = false;
    bool menusLocked_ = false;
};
