/*
 * Shows a sample type notice that can switch off its own warning, and asks the frame by posted
 * command to build the views.
 */
#include "document/LoadingSupport.h"

#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "resources/CommandIds.h"
#include "resources/Warnings.h"

namespace loading {

void ShowSampleTypeNotice(CMerovanDoc& doc) {
    platform::DialogRequest req;
    req.id = QStringLiteral("CViewSampleTypeDlg");
    // The tick counts only with OK; otherwise the warning setting stays as it was.
    if (platform::Prompts().RunDialog(req) == platform::IDOK && req.out.value(QStringLiteral("dontShowAgain")).toBool())
        doc.SetWarningEnabled(kWarnViewSampleType, false);
}

void PostBuildViews(CMerovanDoc& doc) {
    doc.SetStatusMode(2);
    doc.PostToFrame(ID_BUILD_VIEWS);
}

} // namespace loading
