#include "platform/gui/QtPrompts.h"

#include "resources/StringTable.h"

#include <QApplication>
#include <QCursor>
#include <QHash>
#include <QMessageBox>
#include <QMetaObject>
#include <QMutex>
#include <QPushButton>
#include <QThread>
#include <QtDebug>

namespace platform {

namespace {

QMutex& RegistryMutex() {
    static QMutex m;
    return m;
}
QHash<QString, DialogFactory>& Registry() {
    static QHash<QString, DialogFactory> r;
    return r;
}
QString& DefaultCaption() {
    static QString s;
    return s;
}

// Runs `fn` on the GUI thread and waits for it; runs it directly when already there
// (or when there is no application object to carry it over).
template <typename Fn>
void OnGuiThread(Fn&& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
}

} // namespace

void RegisterDialog(const QString& id, DialogFactory factory) {
    QMutexLocker l(&RegistryMutex());
    if (factory)
        Registry().insert(id, std::move(factory));
    else
        Registry().remove(id);
}

void UnregisterDialog(const QString& id) {
    QMutexLocker l(&RegistryMutex());
    Registry().remove(id);
}

bool IsDialogRegistered(const QString& id) {
    QMutexLocker l(&RegistryMutex());
    return Registry().contains(id);
}

QtPrompts::QtPrompts(QWidget* parent) : m_parent(parent) {}

void QtPrompts::SetDefaultCaption(const QString& caption) {
    DefaultCaption() = caption;
}

QWidget* QtPrompts::Parent() const {
    if (m_parent)
        return m_parent.data();
    return QApplication::activeWindow();
}

namespace {

// A question asked while an operation shows the wait cursor shows the arrow over it: the
// user is to answer, not to wait. The wait cursor comes back after the answer.
class ArrowWhileAsking {
public:
    ArrowWhileAsking() : m_bOn(QGuiApplication::overrideCursor() != nullptr) {
        if (m_bOn)
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~ArrowWhileAsking() {
        if (m_bOn)
            QGuiApplication::restoreOverrideCursor();
    }
    ArrowWhileAsking(const ArrowWhileAsking&) = delete;
    ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;

private:
    bool m_bOn;
};

} // namespace

int QtPrompts::MessageBox(const QString& text, const QString& caption, unsigned flags) {
    int answer = IDCANCEL;
    OnGuiThread([&] {
        const ArrowWhileAsking arrow;
        answer = MessageBoxOnGuiThread(text, caption, flags);
    });
    return answer;
}

int QtPrompts::RunDialog(DialogRequest& request) {
    int answer = IDCANCEL;
    OnGuiThread([&] {
        const ArrowWhileAsking arrow;
        answer = RunDialogOnGuiThread(request);
    });
    return answer;
}

int QtPrompts::MessageBoxOnGuiThread(const QString& text, const QString& caption, unsigned flags) {
    QMessageBox box(Parent());
    box.setText(text);
    // Without a caption a box carries the application's title, as the framework's did.
    QString title = caption;
    if (title.isEmpty())
        title = DefaultCaption();
    if (title.isEmpty())
        title = LoadStringRes(AFX_IDS_APP_TITLE);
    box.setWindowTitle(title);
    switch (flags & kMB_ICONMASK) {
    case kMB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case kMB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case kMB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case kMB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }

    // Buttons in the order of the flag word; the first is the default. Closing the
    // box (Escape, the title bar) answers Cancel where there is one, else the only
    // safe choice: OK for a plain box, No for Yes-No.
    struct Btn { QMessageBox::StandardButton std; int id; };
    QList<Btn> buttons;
    int escapeAnswer = IDCANCEL;
    switch (flags & kMB_BUTTONMASK) {
    case kMB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case kMB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case kMB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        escapeAnswer = IDNO;
        break;
    default:
        buttons = {{QMessageBox::Ok, IDOK}};
        escapeAnswer = IDOK;
        break;
    }
    QList<QPair<QAbstractButton*, int>> map;
    for (const Btn& b : buttons)
        map.append({box.addButton(b.std), b.id});
    box.setDefaultButton(static_cast<QPushButton*>(map.front().first));
    for (const auto& [button, id] : map)
        if (id == escapeAnswer)
            box.setEscapeButton(button);
    if (flags & kMB_SETFOREGROUND) {
        box.raise();
        box.activateWindow();
    }

    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, id] : map)
        if (button == clicked)
            return id;
    return escapeAnswer;
}

int QtPrompts::RunDialogOnGuiThread(DialogRequest& request) {
    DialogFactory factory;
    {
        QMutexLocker l(&RegistryMutex());
        factory = Registry().value(request.id);
    }
    if (!factory) {
        qWarning() << "No dialog registered for id" << request.id;
        return IDCANCEL;
    }
    return factory(request, Parent());
}

} // namespace platform
