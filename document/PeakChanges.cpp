// Peak changes of the current sample: a manual integration between two drawn baseline
// points, and the switch of its result between the method's peak, a user-settings peak
// and a manual peak. Both are repeated for the same sample in every other bracket that
// holds it (CSharedSampleWalk); the bracket in use is checked first, so that a change
// that cannot be made there is made nowhere, and it is changed and re-processed last.
#include "document/MerovanDoc.h"

#include "compliance/AuditTrail.h"
#include "document/ProcessingEngine.h"
#include "document/SharedSampleWalk.h"
#include "platform/WaitCursor.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/TalloFile.h"

namespace {

// The manual peak: a copy of the current peak (an empty one without), its edges at the
// drawn baseline ends, reworked, and the moved ends marked Manual.
CPeak BuildManualPeak(const CPeak* pCurrent, double x1, double y1, double x2, double y2, int nBaselineMode) {
    CPeak peak = pCurrent ? *pCurrent : CPeak();
    peak.m_left.rt = x1;
    peak.m_left.base = y1;
    peak.m_right.rt = x2;
    peak.m_right.base = y2;
    peak.SetDetectionMethod(kDetectReworked);
    switch (nBaselineMode) {
    case 0:
        peak.SetLeftEdgeType(kEdgeManual);
        break;
    case 2:
        peak.SetRightEdgeType(kEdgeManual);
        break;
    case 3:
        peak.SetLeftEdgeType(kEdgeManual);
        peak.SetRightEdgeType(kEdgeManual);
        break;
    default:
        break;
    }
    return peak;
}

// The manual settings a manual integration starts from: those the row used (a manual
// row keeps its own; the method settings stand in wherever the row has none).
void SeedManualSettings(CTalloComponent& component, CTalloResultsRow& row, int nRow) {
    const int nType = row.PeakType();
    if (nType == kPeakTypeManual) {
        if (!component.GetComponent(kPeakTypeManual, nRow))
            row.Component(&component.MethodSettings(), kPeakTypeManual);
        return;
    }
    const CComponentIO* pFrom = component.GetComponent(nType, nRow);
    row.Component(pFrom ? pFrom : &component.MethodSettings(), kPeakTypeManual);
}

// The row's status and retention time follow its peak in use, so that quantitation and
// every output read the row like any other: a peak the engine placed is found (a
// detected one that failed its thresholds stays below threshold), none is not found.
void TakeStatusOfPeakInUse(CTalloResultsRow& row) {
    const CPeak* pPeak = row.Peak();
    if (!pPeak || !pPeak->IsValid()) {
        row.PeakStatus(kPeakNotFound);
        row.RetentionTime(0.0);
        return;
    }
    const bool bBelow = row.PeakType() != kPeakTypeManual && pPeak->DetectThreshold() != 0;
    row.PeakStatus(bBelow ? kPeakBelowThreshold : kPeakFound);
    row.RetentionTime(pPeak->ApexRT());
}

// Makes the row a manual peak integrated by the engine from the built peak. The old
// type and peak in use are given back when asked for.
void IntegrateManualPeak(CMerovanDoc& doc, CTalloComponent& component, CTalloResultsRow& row, int nRow,
                         CPeak& peak, int* pOldType = nullptr, CPeak* pOldPeak = nullptr) {
    SeedManualSettings(component, row, nRow);
    if (pOldType)
        *pOldType = row.PeakType();
    if (pOldPeak)
        *pOldPeak = row.Peak() ? *row.Peak() : CPeak();
    row.PeakType(kPeakTypeManual);
    CComponentIO* pSettings = row.Component();
    pSettings->PeakDetectionAlgorithm(kAlgorithmNone);
    doc.Engine().ManualIntegrate(doc.GetTalloFile(), doc.GetRawfile(), &peak, pSettings, 0);
    peak.KeyName(pSettings->ComponentName());
    row.Peak(&peak, kPeakTypeManual);
    TakeStatusOfPeakInUse(row);
}

// The row switched to another peak type. A row made manual without manual settings
// starts from the method settings and the current peak. A method or user type that has
// no peak yet (a loaded batch gives every row user settings, a copy of the method's,
// but no user peak) is detected with its settings, so that the copy gives the method's
// peak and nothing is lost.
void SwitchPeakType(CMerovanDoc& doc, CTalloComponent& component, CTalloResultsRow& row, int nRow, int nNewType) {
    const CPeak* pCurrent = doc.GetCurrentPeak();
    if (nNewType == kPeakTypeManual && !component.GetComponent(kPeakTypeManual, nRow)) {
        row.Component(&component.MethodSettings(), kPeakTypeManual);
        const CPeak copy = pCurrent ? *pCurrent : CPeak();
        row.Peak(&copy, kPeakTypeManual);
    }
    row.ExpectedRT(pCurrent ? pCurrent->ApexRT() : 0.0);
    row.PeakType(nNewType);
    if (nNewType != kPeakTypeManual && !row.Peak(nNewType)) {
        if (nNewType == kPeakTypeUser && !component.GetComponent(kPeakTypeUser, nRow))
            row.Component(&component.MethodSettings(), kPeakTypeUser);
        if (CSeqRow* pSeqRow = doc.GetCurrentSeqRow())
            doc.Engine().DetectThisComponentThisSample(doc.GetTalloFile(), &component, pSeqRow, 0,
                                                       doc.GetStatusMode(), 0, 1);
    }
    TakeStatusOfPeakInUse(row);
    doc.SetCurrentPeak(row.Peak(nNewType));
}

} // namespace

void CMerovanDoc::ManualIntegrateCurrentPeak() {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!GetManualBaseline(x1, y1, x2, y2))
        return;
    platform::CWaitCursor wait;
    const int nRow = GetCurrentSampleIndex();
    const int nMode = m_nBaselineMode;
    // The baseline is taken; without the component's result row for the sample in the
    // bracket in use nothing is changed anywhere.
    m_bBaselinePending = false;
    CTalloComponent* pComponent = GetCurrentComponent();
    if (!pComponent || !pComponent->GetTalloResultsRow(nRow))
        return;

    {
        CSharedSampleWalk walk(*this);
        walk.ForEachOtherBracket([&](int, CTalloComponent& component, CTalloResultsRow& row, int nOtherRow) {
            CPeak peak = BuildManualPeak(GetCurrentPeak(), x1, y1, x2, y2, nMode);
            IntegrateManualPeak(*this, component, row, nOtherRow, peak);
            SetCurrentPeak(row.Peak());
            ReprocessAfterPeakChange(nullptr);
        });
        // Selected again also when no other bracket holds the sample: the current peak is
        // then the one the selection sets.
        walk.Restore(true);
    }

    pComponent = GetCurrentComponent();
    CTalloResultsRow* pResult = pComponent ? pComponent->GetTalloResultsRow(nRow) : nullptr;
    if (!pResult)
        return;
    CPeak peak = BuildManualPeak(GetCurrentPeak(), x1, y1, x2, y2, nMode);
    int nOldType = kPeakTypeMethod;
    CPeak oldPeak;
    IntegrateManualPeak(*this, *pComponent, *pResult, nRow, peak, &nOldType, &oldPeak);
    LogEvent(QStringLiteral("Manual integration"), QString(), QString(), QString());
    SetCurrentPeak(pResult->Peak());
    ReprocessAfterPeakChange(nullptr);
    // Recorded once the sample is quantitated again: the change's amount with its edges.
    pComponent = GetCurrentComponent();
    if (CTalloResultsRow* pRow = pComponent ? pComponent->GetTalloResultsRow(nRow) : nullptr)
        LogPeakChangeHistory(pRow, nOldType, &oldPeak, nRow, false);
}

void CMerovanDoc::SetCurrentRowPeakType(int nNewType, CView* pSender) {
    if (nNewType < kPeakTypeMethod || nNewType > kPeakTypeManual)
        return;
    const int nRow = GetCurrentSampleIndex();
    CTalloComponent* pComponent = GetCurrentComponent();
    CTalloResultsRow* pResult = pComponent ? pComponent->GetTalloResultsRow(nRow) : nullptr;
    if (!pResult)
        return;
    // Only the bracket in use records a switch, unless it has the type already: then
    // each other bracket that switches records its own row.
    const bool bInUseSwitches = pResult->PeakType() != nNewType;

    {
        CSharedSampleWalk walk(*this);
        walk.ForEachOtherBracket([&](int, CTalloComponent& component, CTalloResultsRow& row, int nOtherRow) {
            if (row.PeakType() == nNewType)
                return;
            const int nOldType = row.PeakType();
            const CPeak oldPeak = row.Peak() ? *row.Peak() : CPeak();
            SwitchPeakType(*this, component, row, nOtherRow, nNewType);
            ReprocessAfterPeakChange(pSender);
            if (!bInUseSwitches)
                LogPeakChangeHistory(&row, nOldType, &oldPeak, nOtherRow, false);
        });
    }

    pComponent = GetCurrentComponent();
    pResult = pComponent ? pComponent->GetTalloResultsRow(nRow) : nullptr;
    if (!pResult || pResult->PeakType() == nNewType)
        return;
    const int nOldType = pResult->PeakType();
    const CPeak oldPeak = pResult->Peak() ? *pResult->Peak() : CPeak();
    SwitchPeakType(*this, *pComponent, *pResult, nRow, nNewType);
    ReprocessAfterPeakChange(pSender);
    LogPeakChangeHistory(pResult, nOldType, &oldPeak, nRow, false);
}
