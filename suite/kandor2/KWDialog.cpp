#include "suite/kandor2/KWDialog.h"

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

void CKW_Dialog::OnHelp() {
    HelpHook hook;
    {
        QMutexLocker lock(&g_mutex);
        hook = g_help;
    }
    if (hook)
        hook(this, 1, m_nIDTemplate, QString());
}
