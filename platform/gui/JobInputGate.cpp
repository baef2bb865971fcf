#include "platform/gui/JobInputGate.h"

#include <QApplication>
#include <QEvent>

namespace platform {

JobInputGate::JobInputGate(QWidget* own) : m_own(own) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != own && w->isVisible())
            m_before.append(w);
    qApp->installEventFilter(this);
}

JobInputGate::~JobInputGate() {
    if (qApp)
        qApp->removeEventFilter(this);
}

bool JobInputGate::IsUserInput(const QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    // The close box of a window (the program's own closes are not spontaneous).
    case QEvent::Close:
        return event->spontaneous();
    default:
        return false;
    }
}

bool JobInputGate::WindowTakesInput(const QWidget* window) const {
    if (!window)
        return false;
    if (window == m_own)
        return true;
    for (const QPointer<QWidget>& w : m_before)
        if (w == window)
            return false;
    // A pop-up (a combo box's list, a menu) answers where its owner does.
    if (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
        return window->parentWidget() && WindowTakesInput(window->parentWidget()->window());
    // A question of the job: a message box, a dialog it runs, a nested job's progress.
    return window->windowModality() != Qt::NonModal;
}

bool JobInputGate::TakesInput(const QObject* target) const {
    // Shortcuts: a button's mnemonic is the button's own; a shortcut object or an action
    // belongs to the widget it was made for.
    auto* widget = qobject_cast<const QWidget*>(target);
    if (!widget && target)
        widget = qobject_cast<const QWidget*>(target->parent());
    if (!widget)
        return false;
    return WindowTakesInput(widget->window());
}

bool JobInputGate::eventFilter(QObject* watched, QEvent* event) {
    if (!IsUserInput(event))
        return false;
    // The window system's windows hand their input on to their widgets, which are
    // judged then.
    if (!watched->isWidgetType() && event->type() != QEvent::Shortcut)
        return false;
    if (TakesInput(watched))
        return false;
    // Swallowed: taken where it went (so that it goes to no parent either), but a drag
    // is refused there and a close box closes nothing. A key's shortcut override taken
    // means that no shortcut is looked up for the key.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
        event->ignore();
        break;
    default:
        event->accept();
        break;
    }
    return true;
}

} // namespace platform
