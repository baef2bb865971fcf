#include "app/core/DataSetListDlg.h"

#include "app/core/AppTexts.h"
#include "platform/PromptService.h"
#include "suite/ambrel/Ambrel.h"

CDataSetListDlg::CDataSetListDlg(CAmbrel* pSession) : m_pSession(pSession) {}

void CDataSetListDlg::SetNewButton(bool bEnabled, bool bHidden) {
    m_bNewEnabled = bEnabled;
    m_bNewHidden = !bEnabled && bHidden;
}

int CDataSetListDlg::DoModal() {
    QStringList names;
    // A trail that cannot be read now (down or broken) still lets the work go on in
    // memory: the data set last chosen here is offered, as the one its records keep.
    if (m_pSession && m_pSession->GetDataSetList(names) != 0 && names.isEmpty() && !m_strSelected.isEmpty())
        names << m_strSelected;
    platform::DialogRequest req;
    req.id = QString::fromLatin1(app::kDlgDataSetList);
    req.caption = QStringLiteral("Select Data Set");
    req.in.insert(QStringLiteral("dataSets"), names);
    req.in.insert(QStringLiteral("selected"), m_strSelected);
    req.in.insert(QStringLiteral("newEnabled"), m_bNewEnabled);
    req.in.insert(QStringLiteral("newHidden"), m_bNewHidden);
    req.in.insert(QStringLiteral("fromMenu"), m_bFromMenu);
    const int answer = platform::Prompts().RunDialog(req);
    if (answer != platform::IDOK)
        return platform::IDCANCEL;
    const QString chosen = req.out.value(QStringLiteral("selected")).toString().trimmed();
    if (chosen.isEmpty())
        return platform::IDCANCEL;
    m_strSelected = chosen;
    return platform::IDOK;
}
