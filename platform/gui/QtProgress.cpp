#include "platform/gui/QtProgress.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>

#include "platform/Progress.h"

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
        m_dialog->setMinimumDuration(500);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setValue(0);
    }
    ~QtProgressDisplay() override { delete m_dialog; }

    bool Update(int done, int total) override {
        if (!m_dialog)
            return true;
        m_dialog->setMaximum(std::max(1, total));
        m_dialog->setValue(std::min(done, std::max(1, total)));
        // The dialog (once shown) and the main window answer while the job runs.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        return !m_dialog->wasCanceled();
    }

private:
    QPointer<QProgressDialog> m_dialog;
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
