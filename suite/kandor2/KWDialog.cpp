/*
 * Sets up modal dialogs, their field exchange and their help, with one help hook shared by the
 * process behind a mutex. A help button click goes through the virtual OnHelp to ShowHelp, so a
 * derived dialog can choose another topic.
 */
#include "suite/kandor2/KWDialog.h"

#include "suite/kandor2/DataExchange.h"

#include <QFontMetrics>
#include <QMutex>
#include <QPushButton>

namespace {

QMutex g_mutex;
CKW_Dialog::HelpHook g_help;

} // namespace

CKW_Dialog::CKW_Dialog(unsigned nIDTemplate, QWidget* pParent) : QDialog(pParent), m_nIDTemplate(nIDTemplate) {
    setObjectName(QStringLiteral("dlg%1").arg(nIDTemplate));
    setModal(true);
}

void CKW_Dialog::SetHelpHook(HelpHook hook) {
    QMutexLocker lock(&g_mutex);
    g_help = std::move(hook);
}

QPushButton* CKW_Dialog::AddHelpButton(QWidget* pParent) {
    auto* help = new QPushButton(tr("&Help"), pParent);
    help->setObjectName(QStringLiteral("button9"));
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, [this] { OnHelp(); });
    return help;
}

void CKW_Dialog::ShowHelp(QWidget* pWnd, int nKind, unsigned nContext, const QString& strFile) {
    // The hook is copied under the lock and called after its release, so a hook that calls
    // SetHelpHook or ShowHelp does not deadlock on the non-recursive mutex.
    HelpHook hook;
    {
        QMutexLocker lock(&g_mutex);
        hook = g_help;
    }
    if (hook)
        hook(pWnd, nKind, nContext, strFile);
}

bool CKW_Dialog::UpdateData(bool bSaveAndValidate) {
    return RunDataExchange(this, bSaveAndValidate, [this](CDataExchange* pDX) { DoDataExchange(pDX); });
}

void CKW_Dialog::OnHelp() {
    ShowHelp(this, 1, m_nIDTemplate);
}

QSize DialogUnitsToPixels(const QWidget* pWidget, QSize du) {
    const QFontMetrics fm = pWidget->fontMetrics();
    const int baseX = fm.averageCharWidth();
    const int baseY = fm.height();
    // Multiplying first keeps the fraction until the end: width 10 with baseX 7 gives 70 / 4 = 17,
    // while 7 / 4 first would give 10.
    return QSize(du.width() * baseX / 4, du.height() * baseY / 8);
}
