// Edited identification, detection and integration settings made the user settings of
// every sample of the results type whose tab is in use, with their history, followed by
// the component's detection in all samples (with the records of the peaks it changed)
// and every component's calibration.
#include "document/MerovanDoc.h"
#include "document/NoticeDialogs.h"
#include "document/ProcessingEngine.h"
#include "resources/Hints.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/TalloResults.h"

bool CMerovanDoc::IsRowInApplySet(int nSampleType, int nSet) {
    switch (nSet) {
    case kResultsStandard:
    case kResultsQC:
    case kResultsBlank:
    case kResultsUnknown:
        return IsSampleOfResultsType(nSampleType, nSet);
    case kResultsAll:
        return true;
    default:
        return false;
    }
}

int CMerovanDoc::ApplySetDetectionMode(int nSet) {
    return nSet == kResultsStandard || nSet == kResultsQC || nSet == kResultsAll ? 0 : 1;
}

void CMerovanDoc::ApplyComponentSettings(CComponentIO* pSettings) {
    CTalloComponent* pComponent = GetCurrentComponent();
    CTalloFile* pFile = m_pTalloFile;
    if (!pSettings || !pComponent || !pFile)
        return;

    const int nSet = pFile->GetTalloInfo().GetWord(CTalloInfo::kResultsType);
    bool bAnyRow = false;
    bool bNoticeShown = false;
    bool bAnyRowLogged = false;
    for (int r = 0; r < pFile->NumSeqRows(); ++r) {
        const CSeqRow* pSeqRow = pFile->SeqRow(r);
        if (!pSeqRow || !IsRowInApplySet(pSeqRow->SampleType(), nSet))
            continue;
        CTalloResultsRow* pRow = pComponent->GetTalloResultsRow(r);
        // A standard whose result row was dropped (undefined level) has nothing to change.
        if (!pRow)
            continue;
        bAnyRow = true;
        const int nOldType = pRow->PeakType();
        const CPeak oldPeak = pRow->Peak() ? *pRow->Peak() : CPeak();

        if (!bNoticeShown && nOldType == kPeakTypeManual && IsWarningEnabled(kWarnManualToUser)) {
            CDlgManualToUserWarning notice(nullptr);
            notice.DoModal();   // the operation goes on whatever the answer
            bNoticeShown = true;
            if (notice.m_bDontShowAgain)
                SetWarningEnabled(kWarnManualToUser, false);
        }

        if (CComponentIO* pUser = pComponent->GetComponent(kPeakTypeUser, r)) {
            pRow->PeakType(kPeakTypeUser);
            CopyIdentificationSettings(pUser, pSettings);
        }
        // The set's first row carries the one "Peak Type" record of the set.
        LogPeakChangeHistory(pRow, nOldType, &oldPeak, r, true, !bAnyRowLogged);
        bAnyRowLogged = true;
    }

    LogApplyToAllHistory(pSettings);
    if (!bAnyRow)
        return;

    // The rows' peaks as the switch left them: every peak value the detection then
    // changes is recorded, as after every re-detection.
    struct Before {
        int nRow;
        int nType;
        CPeak peak;
    };
    std::vector<Before> before;
    for (int r = 0; r < pFile->NumSeqRows(); ++r)
        if (CTalloResultsRow* pRow = pComponent->GetTalloResultsRow(r))
            before.push_back({r, pRow->PeakType(), pRow->Peak() ? *pRow->Peak() : CPeak()});

    const int nMode = GetStatusMode();
    Engine().DetectThisComponentAllSamples(pFile, pComponent, ApplySetDetectionMode(nSet), nMode, 1);
    CalibrateAllComponents(nMode);
    for (const Before& b : before)
        LogPeakChangeHistory(pComponent->GetTalloResultsRow(b.nRow), b.nType, &b.peak, b.nRow, false);
    CTalloResultsRow* pCurrent = pComponent->GetTalloResultsRow(GetCurrentSampleIndex());
    SetCurrentPeak(pCurrent ? pCurrent->Peak() : nullptr);
    UpdateViews(nullptr, kHintResultsChanged);
    SetModifiedFlag(true);
}
