/*
 * An application-wide event filter that sees every widget's Show and Wheel events and acts only on
 * value controls that sit inside a scroll area's viewport. On Show it takes wheel focus away from
 * such a control. On Wheel it rebuilds the event in viewport coordinates and sends it to the
 * viewport, unless the control or one of its children holds keyboard focus. The guard is an
 * object-named child of the application, which lets installScrollWheelGuard find it and install
 * the filter only once.
 */
#include "sensor_client/scroll_wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// The object name that installScrollWheelGuard searches for among the application's direct
// children.
const char kGuardName[] = "scrollWheelGuard";

bool changesOnWheel(const QWidget& widget) {
    if (qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget)) return true;
    // Scroll bars derive from QAbstractSlider but only scroll, so they keep the wheel.
    return qobject_cast<const QAbstractSlider*>(&widget) && !qobject_cast<const QScrollBar*>(&widget);
}

// The nearest scroll area whose viewport holds the widget.
QAbstractScrollArea* scrollAreaOf(const QWidget& widget) {
    // The walk stops before the first widget that is a window, so only scroll areas inside the
    // control's own window count.
    for (QWidget* parent = widget.parentWidget(); parent && !parent->isWindow(); parent = parent->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent))
            if (area->viewport()->isAncestorOf(&widget)) return area;
    return nullptr;
}

bool holdsKeyboardFocus(const QWidget& widget) {
    const QWidget* focus = QApplication::focusWidget();
    // Focus on a child counts too, for example the line edit inside a spin box.
    return widget.hasFocus() || (focus && widget.isAncestorOf(focus));
}

class ScrollWheelGuard : public QObject {
public:
    explicit ScrollWheelGuard(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(kGuardName)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Returning false lets every other event through unchanged.
        if ((type != QEvent::Wheel && type != QEvent::Show) || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!inScrollingPage(*widget)) return false;
        if (type == QEvent::Show) {
            // Focus by click or tab only: a wheel that gave focus would then change the value.
            if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (holdsKeyboardFocus(*widget)) return false;
        // scrollAreaOf cannot return null here, because inScrollingPage has already found the
        // area.
        QWidget* viewport = scrollAreaOf(*widget)->viewport();
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // The control's origin in the viewport plus the pointer's local position gives the
        // pointer's place on the page; an origin of (20, 300) and a position of (5, 8) become (25,
        // 308).
        const QPointF position = QPointF(widget->mapTo(viewport, QPoint())) + wheel->position();
        QWheelEvent onPage(position, wheel->globalPosition(), wheel->pixelDelta(),
                           wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                           wheel->inverted(), wheel->source());
        onPage.setTimestamp(wheel->timestamp());
        QCoreApplication::sendEvent(viewport, &onPage);
        event->accept();
        // Accepting the event and returning true keeps the control from also changing its value.
        return true;
    }
};

}  // namespace

bool inScrollingPage(const QWidget& widget) { return changesOnWheel(widget) && scrollAreaOf(widget) != nullptr; }

void installScrollWheelGuard() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<ScrollWheelGuard*>(QLatin1String(kGuardName), Qt::FindDirectChildrenOnly)) return;
    app->installEventFilter(new ScrollWheelGuard(app));
}
