// Commands on the current selection: Delete Component and the component list's choice.

#include "document/MerovanDoc.h"

#include "document/ReviewViews.h"
#include "platform/PromptService.h"
#include "resources/Hints.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"

void CMerovanDoc::ReloadComponentCopy() {
    CTalloComponent* pComponent = m_pCurrentComponent;
    delete m_pComponentIO;
    m_pComponentIO = pComponent ? new CComponentIO(pComponent->MethodSettings()) : nullptr;
}

void CMerovanDoc::DeleteCurrentComponent() {
    if (!m_pTalloFile)
        return;
    // 1. The last component stays.
    if (m_pTalloFile->NumComponents() <= 1) {
        platform::MessageBox(QStringLiteral("Cannot delete the last component."));
        return;
    }
    // 2. The current component's name.
    CTalloComponent* pCurrent = GetCurrentComponent();
    if (!pCurrent)
        return;
    const QString name = pCurrent->MethodSettings().ComponentName();

    // 3, 4. No other component may refer to it.
    bool bISTD = false;
    bool bRT = false;
    POSITION pos = m_pTalloFile->GetStartComponentPos();
    while (pos) {
        const CTalloComponent* c = m_pTalloFile->GetNextComponent(pos);
        if (!c)
            continue;
        bISTD = bISTD || c->MethodSettings().ISTDReference() == name;
        bRT = bRT || c->MethodSettings().RTReference() == name;
    }
    if (bISTD) {
        platform::MessageBox(name + QStringLiteral(" is being used as an ISTD reference by one or more current "
                                                   "components. Cannot remove this component"));
        return;
    }
    if (bRT) {
        platform::MessageBox(name + QStringLiteral(" is being used as an RT reference by one or more current "
                                                   "components. Cannot remove this component"));
        return;
    }
    // 5. The user's OK.
    if (platform::MessageBox(QStringLiteral("Confirm delete component \"%1\"?").arg(name), QString(),
                             platform::kMB_OKCANCEL | platform::kMB_ICONQUESTION)
        != platform::IDOK)
        return;

    // 6, 7. The history record, then the removal.
    LogComponentRemoved(name);
    m_pTalloFile->DeleteComponent(name);

    // 8. The first component is current; its settings become the editable copy (the
    // copy of the deleted component must not be edited and applied any more).
    SetCurrentComponent(m_pTalloFile->GetFirstComponent(), false);
    ReloadComponentCopy();
    SetCurrentPeak(nullptr);
    if (CComponentListViewBase* pList = FindComponentListView())
        pList->RefreshList();

    // 9.
    SetStatusMode(0);
    UpdateViews(nullptr, kHintDataChanged, nullptr);
    SetModifiedFlag(true);
}

void CMerovanDoc::ChooseListComponent(const QString& strName, CView* pSender) {
    if (strName.isEmpty())
        return;
    CTalloComponent* pSelected = GetComponent(strName);
    m_strCurrentComponent = strName;
    // The raw file and the peak are loaded again only while a raw file is open; the
    // editable copy follows every change of component.
    const bool bReload = m_pRawfile != nullptr;
    SetCurrentComponent(pSelected, bReload);
    if (!bReload)
        ReloadComponentCopy();
    CPeak* pPeak = nullptr;
    if (const CSeqRow* pRow = GetCurrentSeqRow(); pRow && pSelected) {
        if (CTalloResultsRow* pResult = pSelected->GetTalloResultsRow(pRow->RowNumber()))
            pPeak = pResult->Peak();
    }
    SetCurrentPeak(pPeak);
    UpdateViews(pSender, kHintComponentChanged, nullptr);
}
