// The identification sheet's two ways into the document: Apply (the current sample, in
// every bracket that holds it) and Apply To All (every sample of the current results
// tab).
#include "settings/IdentCompSheet.h"

#include <QApplication>

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "platform/WaitCursor.h"
#include "resources/Warnings.h"
#include "settings/CompPage.h"
#include "settings/SettingsNotices.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/TalloResults.h"

namespace {


// Only the options the advanced page edits go to the other brackets: each bracket keeps
// its own calibration mode and the rest of its record.
void CopyAdvancedOptions(const COptions& from, COptions& to) {
    to.BaselineNoiseTolerance(from.BaselineNoiseTolerance());
    to.MinScansInBaseline(from.MinScansInBaseline());
    to.BackgroundScans(from.BackgroundScans());
    to.BaselineNoiseRejection(from.BaselineNoiseRejection());
}

} // namespace

bool CIdentCompSheet::IsSharedInOtherBrackets(int nSample) const {
    const CKVRFile* pKVR = m_pDoc->GetKVRFile();
    // A negative sample number or a missing file counts as not shared.
    return pKVR && nSample >= 0 && pKVR->OccursInMultipleBrackets(nSample);
}

// Asks for consent only if the warning is enabled and a sample is shared; any answer but OK
// refuses. With bAnyRow the rows of the bracket in use are searched up to the first shared one,
// otherwise just the current row counts. Callers must have checked that the document and its KVR
// file exist, as both are used here without a test.
bool CIdentCompSheet::SharedSampleAccepted(bool bAnyRow) const {
    if (!m_pDoc->IsWarningEnabled(kWarnSharedSample))
        return true;
    const CKVRFile* pKVR = m_pDoc->GetKVRFile();
    const int nBracket = pKVR->GetBracketNumInUse();
    bool bShared = false;
    if (bAnyRow) {
        for (int i = 0; i < pKVR->SizeOfSampleList(nBracket) && !bShared; ++i)
            bShared = IsSharedInOtherBrackets(pKVR->GetSampleListNum(i, nBracket));
    } else {
        bShared = IsSharedInOtherBrackets(pKVR->GetSampleListNum(m_pDoc->GetCurrentSampleIndex(), nBracket));
    }
    return !bShared || CSharedSampleDlg(nullptr).DoModal() == platform::IDOK;
}

bool CIdentCompSheet::CheckModifiedPages(QList<CCompPage*>& modified) {
    // Only pages now in the sheet are checked, not those a swap took out. After a refusal the list
    // may already hold earlier pages, so callers must drop it when the result is false.
    for (int i = 0; i < GetPageCount(); ++i) {
        auto* pPage = static_cast<CCompPage*>(GetPage(i));
        if (!pPage->m_bModified)
            continue;
        if (!pPage->CheckEntries()) {
            // The control has told the user; its page is shown with the focus there.
            QWidget* pFocus = QApplication::focusWidget();
            // The focused control was noted above because showing the page can move the focus; it
            // gets the focus back only if it belongs to the refusing page.
            SetActivePage(pPage);
            pPage->SetValidationFailed(true);
            if (pFocus && pPage->isAncestorOf(pFocus))
                pFocus->setFocus(Qt::OtherFocusReason);
            return false;
        }
        pPage->SetValidationFailed(false);
        modified.append(pPage);
    }
    return true;
}

bool CIdentCompSheet::ApplyToOtherBracket(int nBracket, int nRow, const COptions& options) {
    // The name is taken before the switch because each bracket is searched for its own component
    // object by that name. From SelectBracket on, the other bracket stays selected, even when
    // false is returned, so the caller must select the original bracket again.
    const QString strComponent = m_pDoc->GetCurrentComponentName();
    m_pDoc->SelectBracket(nBracket);
    CTalloComponent* pComponent = m_pDoc->GetComponent(strComponent);
    if (!pComponent)
        return false;
    m_pDoc->SetCurrentComponent(pComponent, true);
    CComponentIO* pUser = pComponent->GetComponent(kPeakTypeUser, nRow);
    if (!pUser)
        return false;
    *pUser = *m_pWorkComponent;
    if (COptions* pOptions = m_pDoc->GetOptions())
        CopyAdvancedOptions(options, *pOptions);
    const int nKeptRow = m_pDoc->GetCurrentSampleIndex();
    // RedetectCurrentComponent is given no row, so the target row has to be the current one while
    // it runs.
    m_pDoc->SetCurrentSampleIndex(nRow);
    m_pDoc->RedetectCurrentComponent(1);
    m_pDoc->SetCurrentSampleIndex(nKeptRow);
    return true;
}

bool CIdentCompSheet::Apply() {
    // With nothing to apply to, the result is true, which lets OK close the sheet.
    if (!m_pDoc || !m_pDoc->GetKVRFile())
        return true;
    if (!m_pDoc->GetCurrentSeqRow()) {
        platform::MessageBox(tr("No sample is selected: the settings were not applied."), QString(),
                             platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return false;
    }
    // Asked before any page is applied, so a cancelled notice leaves the document and the history
    // as they were.
    if (!SharedSampleAccepted(false))
        return false;
    platform::CWaitCursor wait;
    const int nRow = m_pDoc->GetCurrentSampleIndex();

    QList<CCompPage*> modified;
    if (!CheckModifiedPages(modified))
        return false;
    // Reached only when every modified page has passed its check: a refusal on the last page
    // leaves the earlier ones unapplied and unlogged.
    for (CCompPage* pPage : modified) {
        pPage->OnOK();
        pPage->LogChangesForRow(nRow);
    }
    // Placed before the return below, so records already collected in the batch are logged even
    // when no page is modified now.
    if (CDBHistoryArray* pBatch = AppServices().GetSheetHistory())
        LogHistoryRecords(*pBatch);
    if (modified.isEmpty())
        return true;

    // A result not yet on user settings switches now (its record and re-processing, in
    // every bracket that holds the sample): a reload of the sheet only reloads.
    if (CTalloComponent* pComponent = m_pDoc->GetCurrentComponent())
        if (const CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(nRow);
            pResult && pResult->PeakType() != kPeakTypeUser)
            m_pDoc->SetCurrentRowPeakType(kPeakTypeUser, nullptr);

    COptions others;
    if (CComponentIO* pUser = CurrentUserSettings()) {
        *pUser = *m_pWorkComponent;
        if (COptions* pOptions = m_pDoc->GetOptions())
            *pOptions = *m_pWorkOptions;
        // The other brackets get this copy, so they receive the options as applied here even if a
        // reload refills the working copy in the meantime.
        others = *m_pWorkOptions;
        m_pDoc->RedetectCurrentComponent(1);
    }

    CKVRFile* pKVR = m_pDoc->GetKVRFile();
    const int nInUse = pKVR->GetBracketNumInUse();
    // The sample number identifies the sample across brackets; its row can differ from one bracket
    // to the next.
    const int nSample = pKVR->GetSampleListNum(nRow, nInUse);
    if (pKVR->GetOptions().BracketMode() == kBracketMode && pKVR->NumBrackets() > 1 && IsSharedInOtherBrackets(nSample)) {
        for (int b = 0; b < pKVR->NumBrackets(); ++b) {
            if (b == nInUse)
                continue;
            const int r = pKVR->GetSeqRowGivenSampleListNum(nSample, b);
            // -1 means that bracket b does not hold the sample. The return value is ignored, so a
            // bracket without the component does not stop the others.
            if (r != -1)
                ApplyToOtherBracket(b, r, others);
        }
        // Needed because ApplyToOtherBracket leaves another bracket selected.
        m_pDoc->SelectBracketAndRefresh(nInUse);
    }
    return true;
}

void CIdentCompSheet::OnApplyToAll() {
    if (!m_pDoc || !m_pDoc->GetKVRFile())
        return;
    if (!m_pDoc->GetCurrentSeqRow()) {
        platform::MessageBox(tr("No sample is selected: the settings were not applied."), QString(),
                             platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return;
    }
    if (!SharedSampleAccepted(true))
        return;
    platform::CWaitCursor wait;
    QList<CCompPage*> modified;
    if (!CheckModifiedPages(modified))
        return;
    // An empty list does not end the work here, unlike in Apply: the other samples may still hold
    // settings that differ from the working copy.
    for (CCompPage* pPage : modified)
        pPage->OnOK();

    COptions others;
    CComponentIO* pUser = CurrentUserSettings();
    // Without user settings for the current row it ends here, before this function writes to the
    // document's settings or options.
    if (!pUser)
        return;
    *pUser = *m_pWorkComponent;
    if (COptions* pOptions = m_pDoc->GetOptions())
        *pOptions = *m_pWorkOptions;
    others = *m_pWorkOptions;
    // The row's settings now hold the working copy's content.
    m_pDoc->ApplyComponentSettings(pUser);

    CKVRFile* pKVR = m_pDoc->GetKVRFile();
    if (pKVR->GetOptions().BracketMode() != kBracketMode || pKVR->NumBrackets() <= 1)
        return;
    // Both values are read before the loop starts switching brackets. Passing nInUse to each
    // lookup keeps i a row of the original bracket whichever one is selected.
    const int nInUse = pKVR->GetBracketNumInUse();
    const int nRows = pKVR->SizeOfSampleList(nInUse);
    bool bVisited = false;
    for (int b = 0; b < pKVR->NumBrackets(); ++b) {
        if (b == nInUse)
            continue;
        for (int i = 0; i < nRows; ++i) {
            const int nSample = pKVR->GetSampleListNum(i, nInUse);
            if (!IsSharedInOtherBrackets(nSample))
                continue;
            // For example, if row 1 in use holds shared sample 7 and bracket b has that sample in
            // row 0, the settings go to row 0 of b.
            const int r = pKVR->GetSeqRowGivenSampleListNum(nSample, b);
            if (r == -1)
                continue;
            // Set before the call, since even a failed ApplyToOtherBracket has already switched
            // brackets and the original must be selected again at the end.
            bVisited = true;
            if (!ApplyToOtherBracket(b, r, others))
                continue;
            // The current component is now the one of bracket b, which ApplyToOtherBracket has
            // just selected, so r is a row of that bracket.
            if (CTalloComponent* pComponent = m_pDoc->GetCurrentComponent())
                if (CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(r))
                    pResult->PeakType(kPeakTypeUser);
        }
    }
    if (bVisited)
        m_pDoc->SelectBracketAndRefresh(nInUse);
}
