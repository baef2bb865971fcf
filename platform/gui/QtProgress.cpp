#include "platform/gui/QtProgress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>

#include <limits>
#include <memory>

#include "platform/Progress.h"
#include "platform/gui/JobInputGate.h"

namespace platform {

namespace {

class QtProgressDisplay : public ProgressDisplay {
public:
    QtProgressDisplay(const QString& label, int total)
        : m_dialog(new QProgressDialog(label, QObject::tr("Cancel"), 0, std::max(1, total),
                                       QApplication::activeWindow())) {
        m_dialog->setObjectName(QStringLiteral("JobProgress"));
        m_dialog->setWindowTitle(QApplication::applicationDisplayName());
        // Nothing else of the application takes input while the job changes its data.
        m_dialog->setWindowModality(Qt::ApplicationModal);
        // The dialog is shown by Update once the job has taken a moment, never by the
        // dialog's own timer: that timer fires inside any nested event loop too, and put
        // the application-modal dialog over a message box the job was showing, which
        // then took no input (its text hidden, Return pressing Cancel).
        m_dialog->setMinimumDuration(std::numeric_limits<int>::max());
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setValue(0);
        // From its first step on, before the dialog shows as after: the job's steps turn
        // the event loop, and an open, a click or a key reaching the window then would
        // work on the document the job is building or writing.
        m_gate = std::make_unique<JobInputGate>(m_dialog);
        m_started.start();
    }
    ~QtProgressDisplay() override {
        m_gate.reset();
        delete m_dialog;
    }

    bool Update(int done, int total) override {
        if (!m_dialog)
            return true;
        m_dialog->setMaximum(std::max(1, total));
        m_dialog->setValue(std::min(done, std::max(1, total)));
        if (!m_dialog->isVisible() && m_started.elapsed() >= kShowAfterMs
            && !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            m_dialog->show();
        // The dialog (once shown) answers while the job runs, and the window repaints.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        return !m_dialog->wasCanceled();
    }

private:
    static constexpr qint64 kShowAfterMs = 500;
    QPointer<QProgressDialog> m_dialog;
    std::unique_ptr<JobInputGate> m_gate;
    QElapsedTimer m_started;
};

} // namespace

void InstallQtProgressDialog() {
    SetProgressDisplayFactory([](const QString& label, int total) -> std::unique_ptr<ProgressDisplay> {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return nullptr;
        return std::make_unique<QtProgressDisplay>(label, total);
    });
}

} // namespace platform
