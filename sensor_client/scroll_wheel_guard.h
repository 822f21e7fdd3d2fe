#pragma once
// The mouse wheel over a page that scrolls moves the page. Over a list, spin
// box or slider of such a page Qt would change that control's value instead
// (and the pages write each new value to the sensor at once), so turning the
// wheel to scroll changed whatever passed under the pointer. The guard hands
// such a wheel to the page's scroll area while the control lacks keyboard
// focus; a control the person clicked or tabbed into takes the wheel as
// before. The wheel itself no longer gives these controls focus (Qt's
// "wheel focus" would otherwise hand it over with the first notch).
class QWidget;

// Installs the guard for the whole application, to act on widgets shown from
// then on; later calls do nothing. Needs the QApplication.
void installScrollWheelGuard();

// True for a list, spin box or slider (not a scroll bar) inside the viewport
// of a scroll area: a control the wheel should pass by unless it has focus.
bool inScrollingPage(const QWidget& widget);
