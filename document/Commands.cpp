#include "document/MerovanDoc.h"

#include "compliance/AppServices.h"
#include "platform/PromptService.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "suite/ambrel/Ambrel.h"

// ---------------------------------------------------------------------------------
// Commands

void CMerovanDoc::OnFileNew() {
    if (!SaveModifiedForNew())
        return;
    PostToMainWindow(ID_BUILD_VIEWS);
}

void CMerovanDoc::OnReportsDialog() {
    SetStatusMode(2);
    PostToMainWindow(ID_SHOW_REPORTS_DIALOG);
}

bool CMerovanDoc::SaveModifiedForNew() {
    return QuerySaveModified();
}

bool CMerovanDoc::QuerySaveModified() {
    // Nothing is ever written without the user's consent: with unsaved changes the
    // user decides whether to go on and lose them (saving is not available here).
    if (!m_bModified)
        return true;
    const int answer = platform::MessageBox(
        QStringLiteral("The document has changes that cannot be saved.\nDiscard them and continue?"),
        LoadStringRes(AFX_IDS_APP_TITLE), platform::kMB_YESNO | platform::kMB_ICONQUESTION);
    if (answer != platform::IDYES)
        return false;
    App().GetComplianceSession().DiscardAllRecords();
    m_bModified = false;
    return true;
}
