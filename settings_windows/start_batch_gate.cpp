/*
 * Each setter records one of the four closing reasons and then reapplies the combined isOpen
 * decision, so the button's enabled state matches the flags after every change.
 */
#include "settings_windows/start_batch_gate.h"

StartBatchGate::StartBatchGate(QWidget* button) : button_(button) { apply(); }

void StartBatchGate::setOffered(bool offered) {
    offered_ = offered;
    apply();
}

void StartBatchGate::setSlave(bool slave) {
    slave_ = slave;
    apply();
}

void StartBatchGate::setWorkModeLocked(bool locked) {
    workModeLocked_ = locked;
    apply();
}

void StartBatchGate::setMenusLocked(bool locked) {
    menusLocked_ = locked;
    apply();
}

void StartBatchGate::apply() {
    // A button that is already destroyed leaves the QPointer null; later reports then only update
    // the flags.
    if (button_) button_->setEnabled(isOpen());
}
