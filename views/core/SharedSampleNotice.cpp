/*
 * Runs prompt 10740 and returns its answer unchanged; DontShowAgain switches kWarnSharedSample off
 * in the current document only if the answer is IDOK, so cancelling leaves the warning enabled.
 */
#include "views/core/SharedSampleNotice.h"

#include "compliance/AppServices.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "resources/Warnings.h"

int AskSharedSampleNotice() {
    platform::DialogRequest req;
    req.id = QStringLiteral("10740");
    const int nResult = platform::Prompts().RunDialog(req);
    if (nResult == platform::IDOK && req.out.value(QStringLiteral("DontShowAgain")).toBool())
        if (CMerovanDoc* pDoc = AppServices().GetDocument())
            pDoc->SetWarningEnabled(kWarnSharedSample, false);
    return nResult;
}
