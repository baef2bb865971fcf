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
    PostBuildViews();
}

bool CMerovanDoc::SaveModifiedForNew() {
    return QuerySaveModified();
}

