// Detection, calibration and quantitation of the bracket in use through the engine,
// the settings in effect for a sample, and the audit history of peak changes.
#include "document/MerovanDoc.h"

#include <cmath>
#include <vector>

#include "compliance/AuditTrail.h"
#include "document/ProcessingEngine.h"
#include "resources/Hints.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TranslateText.h"

namespace {

// A reference peak must move by more than this (minutes) before its followers are
// detected again. Differences of retention times carry rounding noise far below a
// millionth of a minute: a move of exactly 0.0001 (3.2001 after 3.2) does not count.
constexpr double kFollowerMoveLimit = 0.0001;
// ReprocessAfterPeakChange takes the limit off the move first and wants more than this to remain.
// A move from 3.2 to 3.2001 leaves only rounding noise and is ignored; a move of 0.0002 leaves
// about 0.0001 and counts.
constexpr double kTimeNoise = 1e-9;

// Finds the component's counterpart in the current bracket by the name in its method settings. The
// result is null when the file, the bracket or the component is missing, and callers hand it to
// the engine unchecked.
CComponentIO* BracketComponentOf(CKVRFile* pKVR, const CTalloComponent* pComponent) {
    CBracket* pBracket = pKVR ? pKVR->CurrentBracket() : nullptr;
    return pBracket && pComponent ? pBracket->GetComponent(pComponent->MethodSettings().ComponentName()) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------
// Settings in effect

CComponentIO* CMerovanDoc::GetSettingsInEffect(CTalloComponent* pComponent, int nRow) {
    if (!pComponent)
        return nullptr;
    CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(nRow);
    if (!pResult)
        return nullptr;
    // A row on the method type has no settings of its own here: the pointer leads to the
    // component's shared method settings, so a write through it reaches beyond this one row. For
    // the other types the row's own settings come back, which can be null;
    // ReprocessAfterPeakChange falls back to the method settings then.
    if (pResult->PeakType() == kPeakTypeMethod)
        return &pComponent->MethodSettings();
    return pResult->Component();
}

// Read-only twin of the overload above, with the same choice. The cast only serves the row lookup;
// nothing is written through it.
const CComponentIO* CMerovanDoc::GetSettingsInEffect(const CTalloComponent* pComponent, int nRow) {
    if (!pComponent)
        return nullptr;
    const CTalloResultsRow* pResult = const_cast<CTalloComponent*>(pComponent)->GetTalloResultsRow(nRow);
    if (!pResult)
        return nullptr;
    if (pResult->PeakType() == kPeakTypeMethod)
        return &pComponent->MethodSettings();
    return pResult->Component(pResult->PeakType());
}

// The cast to a const component picks the read-only overload. Without a component, a result row or
// settings the answer is 0, which a caller can't tell from a stored type of 0.
int CMerovanDoc::GetCurrentDetectorType() {
    const CComponentIO* pSettings =
        GetSettingsInEffect(static_cast<const CTalloComponent*>(GetCurrentComponent()), GetCurrentSampleIndex());
    return pSettings ? pSettings->VirtualDeviceType() : 0;
}

// ---------------------------------------------------------------------------------
// Calibration and quantitation

void CMerovanDoc::CalibrateAllComponents(int nMode) {
    CTalloFile* pFile = m_pTalloFile;
    if (!pFile)
        return;
    // GetNextComponent moves pos on, so it must be called once per pass, even for an entry that is
    // then skipped as null. The count taken at the start bounds the loop.
    POSITION pos = pFile->GetStartComponentPos();
    for (int i = 0, n = pFile->NumComponents(); i < n; ++i) {
        CTalloComponent* pComponent = pFile->GetNextComponent(pos);
        if (!pComponent)
            continue;
        Engine().CalibrateThisComponent(pFile, pComponent, nMode, 0, BracketComponentOf(m_pKVRFile, pComponent));
    }
}

void CMerovanDoc::QuantitateSample(CSeqRow* pRow, int nMode) {
    if (!m_pTalloFile || !pRow)
        return;
    Engine().QuantitateAllComponentsThisSample(m_pTalloFile, pRow, nMode);
    // The RSDs come after the quantitation because they must be worked out from the new amounts.
    // Samples that are not QCs skip this step.
    if (pRow->SampleType() == kSampleQC)
        Engine().CalcPercentRSDsAllComponents(m_pTalloFile);
}

void CMerovanDoc::CalibrateCurrentComponent(void* /*pUnused*/, bool bNotify) {
    // Its callers have changed the method's calibration settings already: the document is
    // modified whatever follows. The calibration needs a current component only, not a
    // current sample.
    CTalloComponent* pComponent = GetCurrentComponent();
    if (!pComponent || !m_pTalloFile) {
        SetModifiedFlag(true);
        return;
    }
    Engine().CalibrateThisComponent(m_pTalloFile, pComponent, GetStatusMode(), 0,
                                    BracketComponentOf(m_pKVRFile, pComponent));
    // Only the view update depends on bNotify; a caller passing false has to refresh the views
    // itself. The calibration and the modified flag happen either way.
    if (bNotify)
        UpdateViews(nullptr, kHintResultsChanged);
    SetModifiedFlag(true);
}

// ---------------------------------------------------------------------------------
// Detection

void CMerovanDoc::RedetectCurrentComponent(int nScope) {
    // Scope 1 detects the current sample and scope 2 all samples of the component. With another
    // value the row is still switched to user settings and recorded, but nothing is detected or
    // calibrated.
    CTalloComponent* pComponent = GetCurrentComponent();
    CSeqRow* pRow = GetCurrentSeqRow();
    const int nIndex = GetCurrentSampleIndex();
    CTalloResultsRow* pResult = pComponent && pRow ? pComponent->GetTalloResultsRow(nIndex) : nullptr;
    // Leaves before anything is changed, so the modified flag stays as it was when the component,
    // the sample, its result row or the batch is missing.
    if (!pResult || !m_pTalloFile)
        return;

    // What the rows looked like before, so that every peak the detection changes (and
    // the switch to user settings) is recorded afterwards.
    struct Before {
        int nRow;
        int nType;
        CPeak peak;
    };
    std::vector<Before> before;
    for (int r = 0; r < m_pTalloFile->NumSeqRows(); ++r) {
        // Scope 2 takes a snapshot of every row that has a result; the other scopes take the
        // current row only, since no other row is touched.
        if (nScope != 2 && r != nIndex)
            continue;
        // The peak is copied by value because the row's own peak may be overwritten by the
        // detection. A row without a peak is kept as an empty one.
        if (CTalloResultsRow* pOld = pComponent->GetTalloResultsRow(r))
            before.push_back({r, pOld->PeakType(), pOld->Peak() ? *pOld->Peak() : CPeak()});
    }

    if (pResult->PeakType() != kPeakTypeUser) {
        // The apex has to be taken before m_pCurrentPeak is pointed at the user peak below, which
        // may not exist yet. Without a current peak the expected time becomes 0.
        pResult->ExpectedRT(m_pCurrentPeak ? m_pCurrentPeak->ApexRT() : 0.0);
        pResult->PeakType(kPeakTypeUser);
        // A row that never had settings of its own starts from the method's.
        if (!pResult->Component(kPeakTypeUser))
            pResult->Component(&pComponent->MethodSettings(), kPeakTypeUser);
        // This can be null until the detection has run; the pointer is set again at the end.
        m_pCurrentPeak = pResult->Peak(kPeakTypeUser);
    }

    const int nMode = GetStatusMode();
    if (nScope == 1 || nScope == 2) {
        if (nScope == 1)
            Engine().DetectThisComponentThisSample(m_pTalloFile, pComponent, pRow, 0, nMode, 0, 1);
        else
            Engine().DetectThisComponentAllSamples(m_pTalloFile, pComponent, 0, nMode, 1);
        // Calibration covers all components even though one was detected, and it runs before the
        // history is written, so that the recorded new amounts are the recalculated ones.
        CalibrateAllComponents(nMode);
    }

    // The rows are looked up again by index, and each new state is compared with its snapshot. For
    // the current row the old type is the one held before the switch to user settings.
    for (const Before& b : before)
        LogPeakChangeHistory(pComponent->GetTalloResultsRow(b.nRow), b.nType, &b.peak, b.nRow, false);

    // m_pCurrentPeak points into the row, so it is fetched afresh after the detection and before
    // the views read it.
    pResult = pComponent->GetTalloResultsRow(nIndex);
    m_pCurrentPeak = pResult ? pResult->Peak() : nullptr;
    UpdateViews(nullptr, kHintResultsChanged);
    SetModifiedFlag(true);
}

// Brings the results in line with a peak already changed. The caller must first have set the
// current peak to the row's new one, because its distance from the row's expected time decides
// whether followers are detected again. The order is followers, then calibration or quantitation,
// then views.
void CMerovanDoc::ReprocessAfterPeakChange(CView* pSender) {
    CTalloComponent* pComponent = GetCurrentComponent();
    CTalloFile* pFile = m_pTalloFile;
    CSeqRow* pRow = GetCurrentSeqRow();
    const int nIndex = GetCurrentSampleIndex();
    CTalloResultsRow* pResult = pComponent && pFile ? pComponent->GetTalloResultsRow(nIndex) : nullptr;
    if (!pResult)
        return;

    CComponentIO* pSettings = GetSettingsInEffect(pComponent, nIndex);
    if (!pSettings)
        pSettings = &pComponent->MethodSettings();
    const int nMode = GetStatusMode();
    const int nPreviousMode = GetPreviousStatusMode();
    // With external calibration only the changed component and its followers are recalculated. In
    // the other modes the components are recalculated together further down.
    const bool bExternal = pFile->GetOptions().CalibrationMode() == kExternalCalibration;
    const bool bQC = pResult->ResultsType() == kResultsQC;

    // Followers of a moved retention-time reference are detected first.
    const double dMoved = m_pCurrentPeak ? std::fabs(m_pCurrentPeak->ApexRT() - pResult->ExpectedRT())
                                         : pResult->ExpectedRT();
    if (pSettings->UseAsRTReference() && dMoved - kFollowerMoveLimit > kTimeNoise) {
        const QString strReference = pSettings->ComponentName();
        POSITION pos = pFile->GetStartComponentPos();
        for (int i = 0, n = pFile->NumComponents(); i < n; ++i) {
            CTalloComponent* pFollower = pFile->GetNextComponent(pos);
            if (!pFollower || pFollower == pComponent)
                continue;
            const CComponentIO& m = pFollower->MethodSettings();
            // Followers are matched by the reference's name in their method settings, and must
            // have the adjustment switched on. The reference itself was passed over above, so it
            // is not detected again here.
            if (!m.AdjustUsingRTReference() || m.RTReference() != strReference)
                continue;
            Engine().DetectThisComponentThisSample(pFile, pFollower, pRow, nPreviousMode, nMode, 0, 0);
            // Outside external calibration the detection is enough here: the calls for all
            // components below take in the followers' new peaks.
            if (!bExternal)
                continue;
            const CTalloResultsRow* pFollowerRow = pFollower->GetTalloResultsRow(nIndex);
            if (!pFollowerRow)
                continue;
            // A standard feeds the follower's curve, so the curve is calibrated again; otherwise
            // only this sample's amount is calculated from the existing curve.
            if (pFollowerRow->ResultsType() == kResultsStandard) {
                Engine().CalibrateThisComponent(pFile, pFollower, nMode, 0, BracketComponentOf(m_pKVRFile, pFollower));
            } else {
                Engine().QuantitateThisComponentThisSample(pFile, pFollower, pRow, nMode);
                if (bQC)
                    Engine().CalcPercentRSDsThisComponent(pFile, pFollower);
            }
        }
    }

    // A changed peak in a standard alters the curve, and a changed internal standard alters what
    // other components are measured against, so both need a calibration even if the sample is an
    // unknown. For an ordinary component in an unknown, quantitation of this sample is enough.
    const bool bCalibrate = pResult->ResultsType() == kResultsStandard || pSettings->ComponentType() == kComponentISTD;
    if (!bExternal) {
        if (bCalibrate) {
            CalibrateAllComponents(nMode);
        } else {
            Engine().QuantitateAllComponentsThisSample(pFile, pRow, nMode);
            if (bQC)
                Engine().CalcPercentRSDsAllComponents(pFile);
        }
    } else if (bCalibrate) {
        Engine().CalibrateThisComponent(pFile, pComponent, nMode, 0, BracketComponentOf(m_pKVRFile, pComponent));
    } else {
        Engine().QuantitateThisComponentThisSample(pFile, pComponent, pRow, nMode);
        if (bQC)
            Engine().CalcPercentRSDsThisComponent(pFile, pComponent);
    }

    UpdateViews(pSender, kHintResultsChanged);
    SetModifiedFlag(true);
}

void CMerovanDoc::AutoDetectPestraInitialValues(CComponentIO* pWorking) {
    // Only the working settings and the batch are required here; the current component and sample
    // are passed on as they are and may be null.
    if (!pWorking || !m_pTalloFile)
        return;
    Engine().AutoDetectPestraInitialValuesCurrentComponent(m_pTalloFile, pWorking, GetCurrentComponent(),
                                                          GetCurrentSeqRow());
}

// ---------------------------------------------------------------------------------
// Copying identification settings

void CMerovanDoc::CopyIdentificationSettings(CComponentIO* pDest, const CComponentIO* pSource) {
    // Copying onto itself must stop here: the MI pairs of the destination are emptied before the
    // source's are read, so the list would be lost. The component name, the component type and the
    // retention-time reference settings are not copied, so the destination keeps its identity.
    if (!pDest || !pSource || pDest == pSource)
        return;
    CComponentIO& d = *pDest;
    const CComponentIO& s = *pSource;
    d.ScanFilter(s.ScanFilter());
    d.ChroTraceTypes(s.ChroTraceTypes());
    d.SecondTraceFlag(s.SecondTraceFlag());
    d.SecondTraceType(s.SecondTraceType());
    d.TraceOperator(s.TraceOperator());
    d.DetectorType(s.DetectorType());
    d.Keys(s.Keys());
    d.ExpectedRT(s.ExpectedRT());
    d.RTWindow(s.RTWindow());
    d.RTViewWidth(s.RTViewWidth());
    d.peak_det_index(s.peak_det_index());
    d.MinPeakHeightSN(s.MinPeakHeightSN());

    // The list is emptied first because pairs are added one at a time: two old pairs and three new
    // ones would otherwise end up as five.
    d.NumMIPairs(0);
    for (int i = 0; i < s.NumMIPairs(); ++i)
        d.AddMIPair(*s.GetMIPair(i));
    // The count is set before the loop so that each index written exists in the destination. The
    // second set of ranges below follows the same order.
    d.NumMassRanges(s.NumMassRanges());
    for (int i = 0; i < s.NumMassRanges(); ++i)
        d[i].Set(s[i].Low(), s[i].High());
    d.NumMassRanges2(s.NumMassRanges2());
    for (int i = 0; i < s.NumMassRanges2(); ++i)
        d.MassRanges2(i).Set(s.MassRanges2(i).Low(), s.MassRanges2(i).High());
    d.SmoothingPoints(s.SmoothingPoints());

    d.SorvaneSNThreshold(s.SorvaneSNThreshold());
    d.SorvaneValley(s.SorvaneValley());
    d.SorvaneExpectedWidth(s.SorvaneExpectedWidth());
    d.SorvaneConstrain(s.SorvaneConstrain());
    d.SorvanePeakHeightPct(s.SorvanePeakHeightPct());
    d.SorvaneTailingFactor(s.SorvaneTailingFactor());
    d.SorvaneRiseFactor(s.SorvaneRiseFactor());
    d.SorvaneValleySN(s.SorvaneValleySN());
    d.SorvanePeakSNCutoffRecip(s.SorvanePeakSNCutoffRecip());

    d.NoiseRegionEnabled(s.NoiseRegionEnabled());
    d.NoiseRMS(s.NoiseRMS());
    d.NoiseRegion() = s.NoiseRegion();

    d.AreaThreshold(s.AreaThreshold());
    d.AreaPercentThreshold(s.AreaPercentThreshold());
    d.HeightThreshold(s.HeightThreshold());
    d.HeightPercentThreshold(s.HeightPercentThreshold());
    // The selected algorithm is copied together with the Sorvane, Kelvo and Pestra settings,
    // whichever of them is selected.
    d.PeakDetectionAlgorithm(s.PeakDetectionAlgorithm());

    d.KelvoNoiseMethod(s.KelvoNoiseMethod());
    d.KelvoMinPeakWidth(s.KelvoMinPeakWidth());
    d.KelvoPeakNoiseFactor(s.KelvoPeakNoiseFactor());
    d.KelvoBaselineWindow(s.KelvoBaselineWindow());
    d.KelvoMultipletResolution(s.KelvoMultipletResolution());
    d.KelvoAreaTailExtension(s.KelvoAreaTailExtension());
    d.KelvoAreaNoiseFactor(s.KelvoAreaNoiseFactor());
    d.KelvoAreaScanWindow(s.KelvoAreaScanWindow());
    d.KelvoConstrain(s.KelvoConstrain());
    d.KelvoPeakHeightPct(s.KelvoPeakHeightPct());
    d.KelvoTailingFactor(s.KelvoTailingFactor());

    d.ExtraValue1(s.ExtraValue1());
    d.ExtraValue2(s.ExtraValue2());
    d.PestraEventList(s.PestraEventList());
}

// ---------------------------------------------------------------------------------
// Audit history

void CMerovanDoc::LogPeakChangeHistory(CTalloResultsRow* pRow, int nOldType, const CPeak* pOldPeak, int nRowIndex,
                                       bool bApplyToAll, bool bFirstOfSet) {
    if (!pRow)
        return;
    // The name comes from the document's current component, not from the row, so the caller must
    // pass a row that belongs to that component.
    const QString strComponent = m_strCurrentComponent;
    QString strFile;
    if (!pRow->RawfileName().isEmpty()) {
        // The path is built from the sequence row when there is one; otherwise the name stored in
        // the result row is used. A result row without a raw file name leaves the file field
        // empty.
        const CSeqRow* pSeqRow = m_pTalloFile ? m_pTalloFile->SeqRow(nRowIndex) : nullptr;
        strFile = pSeqRow ? RecordRawFilePath(*pSeqRow) : pRow->RawfileName();
    }
    // A missing peak on either side is replaced by an empty one, so that a peak gained or lost
    // goes through the same comparisons as a moved one.
    const CPeak emptyPeak;
    const CPeak* pNew = pRow->Peak() ? pRow->Peak() : &emptyPeak;
    const CPeak* pOld = pOldPeak ? pOldPeak : &emptyPeak;
    // Records count rows from 1: index 0 is written as row 1.
    const int nRowNumber = nRowIndex + 1;

    const QString strNewType = TranslatePeakTypeToString(pRow->PeakType());
    // An apply-to-all writes one peak type record for the whole set, with row numbers 0 and the
    // old value "Sample specific". Later calls of the set skip that record but still write the
    // peak values below for their own row.
    if (bApplyToAll) {
        if (bFirstOfSet) {
            QString strOld = QStringLiteral("Sample specific");
            LogHistoryChange(strOld, strNewType, QStringLiteral("Peak Type"), QStringLiteral("Apply to all files"), false,
                             0, 0, QStringLiteral("All files"), strComponent, QString(), QString(), QString());
        }
    } else {
        QString strOld = TranslatePeakTypeToString(nOldType);
        LogHistoryChange(strOld, strNewType, QStringLiteral("Peak Type"), QStringLiteral("Edit"), false, nRowNumber,
                         nRowNumber, strFile, strComponent, QString(), QString(), QString());
    }

    // Pairs the recorded name with the CPeak getter that supplies the value, so one loop can read
    // the same value from the old and the new peak.
    struct Item {
        const char* name;
        double (CPeak::*value)() const;
    };
    static const Item kItems[] = {
        {"Left peak retention time", &CPeak::LeftRT},  {"Left Peak Base", &CPeak::LeftBase},
        {"Left Peak Height", &CPeak::LeftHeight},      {"Apex peak retention time", &CPeak::ApexRT},
        {"Apex peak base", &CPeak::ApexBase},          {"Apex peak height", &CPeak::ApexHeight},
        {"Right peak retention time", &CPeak::RightRT}, {"Right peak base", &CPeak::RightBase},
        {"Right peak height", &CPeak::RightHeight},
    };
    // These values, heights and bases included, are all passed with the retention-time precision.
    for (const Item& item : kItems)
        LogHistoryChangeDouble((pOld->*item.value)(), (pNew->*item.value)(), QString::fromLatin1(item.name),
                               QStringLiteral("Edit"), m_nRTPrecision, nRowNumber, nRowNumber, strFile, strComponent,
                               QString(), QString(), QString());
    // What the change did to the result: the peak's area and its calculated amount ("NA"
    // where none was calculated), which a re-detection changes as much as the edges.
    LogHistoryChangeDouble(pOld->Area(), pNew->Area(), QStringLiteral("Peak area"), QStringLiteral("Edit"),
                           m_nRTPrecision, nRowNumber, nRowNumber, strFile, strComponent, QString(), QString(),
                           QString());
    // Leaves the text empty when the amount is the no-value marker, so that the marker is never
    // printed as a number.
    const auto amountText = [this](double dAmount) {
        QString text;
        if (!IsNoValue(dAmount))
            OV_STRING_FORMAT_NumberToString(dAmount, text, 10, m_nRTPrecision, 0x10002, 0);
        return text;   // empty: recorded as "NA"
    };
    QString strOldAmount = amountText(pOld->Amount());
    LogHistoryChange(strOldAmount, amountText(pNew->Amount()), QStringLiteral("Calculated amount"),
                     QStringLiteral("Edit"), false, nRowNumber, nRowNumber, strFile, strComponent, QString(), QString(),
                     QString());
}

// The name is written both as the old value and as the component of the record. Row numbers of 0
// and an empty file show that the removal belongs to no single sample.
void CMerovanDoc::LogComponentRemoved(const QString& strName) {
    QString strOld = strName;
    LogHistoryChange(strOld, QStringLiteral("N/A"), QStringLiteral("Component Removed"), QStringLiteral("Delete"), false,
                     0, 0, QString(), strName, QString(), QString(), QString());
}
