// Options > Masses: the document's mass tolerance, unit and precision changed, their
// history and event written, and the change pushed into every sample of every bracket
// (user settings carrying the new values, masses rounded, each changed sample detected
// again once for all its components).
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "document/NoticeDialogs.h"
#include "document/ProcessingEngine.h"
#include "platform/Progress.h"
#include "platform/PromptService.h"
#include "resources/Hints.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/MassRange.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/tesmar/core/MassesOptions.h"

namespace {

// Zero is the only value shown as MMU; every other unit number reads as PPM.
QString ToleranceUnitText(int nUnit) { return nUnit == 0 ? QStringLiteral("MMU") : QStringLiteral("PPM"); }

} // namespace

// Scales, adds a half and floors, so an exact half goes up towards positive infinity: with one
// decimal 1.25 gives 1.3, but -1.25 gives -1.2. A count of decimals outside 0 to 10 returns the
// value unrounded.
double CMerovanDoc::RoundToDecimals(double dValue, int nDecimals) {
    if (nDecimals < 0 || nDecimals > 10)
        return dValue;
    double dScale = 1.0;
    for (int i = 0; i < nDecimals; ++i)
        dScale *= 10.0;
    return std::floor(dValue * dScale + 0.5) / dScale;
}

// Writes into the record it is given, so every row sharing that record sees the change; pass a
// copy when the source must stay as it is. Rounding drops digits for good: a later call with a
// higher precision does not bring them back.
void CMerovanDoc::ApplyMassSettings(CComponentIO* pSettings, int nPrecision, double dTolerance, int nUnit) {
    if (!pSettings)
        return;
    pSettings->MassPrecision(nPrecision);
    pSettings->MassTolerance(dTolerance);
    pSettings->ToleranceUnit(nUnit);
    // The two ends are rounded independently, so a narrow range can close up: 100.121 to 100.124
    // at two decimals becomes 100.12 to 100.12.
    for (CMassRange& r : pSettings->MassRanges())
        r.Set(RoundToDecimals(r.Low(), nPrecision), RoundToDecimals(r.High(), nPrecision));
    for (CMassRange& r : pSettings->MassRanges2())
        r.Set(RoundToDecimals(r.Low(), nPrecision), RoundToDecimals(r.High(), nPrecision));
    for (int i = 0; i < pSettings->NumMIPairs(); ++i) {
        CMIPair* pPair = pSettings->GetMIPair(i);
        pPair->Mass(RoundToDecimals(pPair->Mass(), nPrecision));
    }
    for (int i = 0; i < pSettings->NumIonRatioConfirmIons(); ++i) {
        CIonRatioTest* pTest = pSettings->IonRatioTest(i);
        pTest->Mass(RoundToDecimals(pTest->Mass(), nPrecision));
    }
}

// Takes only the old values as arguments and reads the new ones from the members, so the members
// must be assigned before the call. A positive index is logged one higher, so index 3 is written
// as row 4.
void CMerovanDoc::LogMassSettingsChange(int nRowIndex, int nOldPrecision, double dOldTolerance, int nOldUnit) {
    // Row index 0 is the document as a whole, not its first row.
    const int nRow = nRowIndex > 0 ? nRowIndex + 1 : 0;
    const QString strEdit = QStringLiteral("Edit");
    LogHistoryChangeDouble(dOldTolerance, m_dMassTolerance, QStringLiteral("Mass Tolerance"), strEdit, 1, nRow, nRow,
                           QString(), QString(), QString(), QString(), QString());
    QString strOldUnit = ToleranceUnitText(nOldUnit);
    LogHistoryChange(strOldUnit, ToleranceUnitText(m_nToleranceUnit), QStringLiteral("Mass Tolerance Units"), strEdit,
                     false, nRow, nRow, QString(), QString(), QString(), QString(), QString());
    LogHistoryChangeInt(nOldPrecision, m_nMassPrecision, QStringLiteral("Mass Precision (decimals)"), strEdit, nRow,
                        nRow, QString(), QString(), QString(), QString(), QString());
}

// The dialog edits its own copies of the three values, so cancelling it, or declining the
// precision notice after it, leaves the document and its history untouched.
void CMerovanDoc::OnChangeMassSettings() {
    CMassesOptions dlg(nullptr);
    dlg.m_dMassTolerance = m_dMassTolerance;
    dlg.m_nToleranceUnit = m_nToleranceUnit;
    dlg.m_nMassPrecision = m_nMassPrecision;
    const double dOldTolerance = m_dMassTolerance;
    const int nOldUnit = m_nToleranceUnit;
    const int nOldPrecision = m_nMassPrecision;
    if (dlg.DoModal() != platform::IDOK)
        return;
    if (IsWarningEnabled(kWarnMassPrecision)) {
        CMassPrecisionChangeWarning notice(*this, nullptr);
        if (notice.DoModal() != platform::IDOK)
            return;
    }

    m_dMassTolerance = dlg.m_dMassTolerance;
    m_nToleranceUnit = dlg.m_nToleranceUnit;
    m_nMassPrecision = dlg.m_nMassPrecision;
    // Has to follow the assignments above, or old and new values would be logged as equal.
    LogMassSettingsChange(0, nOldPrecision, dOldTolerance, nOldUnit);
    LogEvent(QStringLiteral("Mass settings changed; re-quantitate"), QString(), QString(), QString());
    App().SetSpecLabelDecimals(m_nMassPrecision);
    ApplyMassSettingsToAllSamples(m_nMassPrecision, m_dMassTolerance, m_nToleranceUnit);
}

// Works on the document that TheDocument() returns; a call on another object is handed over to
// that one.
void CMerovanDoc::ApplyMassSettingsToAllSamples(int nPrecision, double dTolerance, int nUnit) {
    CMerovanDoc& doc = TheDocument();
    if (&doc != this)
        return doc.ApplyMassSettingsToAllSamples(nPrecision, dTolerance, nUnit);
    if (!m_pKVRFile)
        return;
    // The loop below selects one bracket after another, so the bracket and component in use are
    // remembered here for the end.
    const int nBracketInUse = m_pKVRFile->GetBracketNumInUse();
    const QString strComponent = GetCurrentComponentName();
    bool bAnyChanged = false;

    // Every sample's settings first; then the changed samples of the bracket detected
    // together (on the engine's workers) and quantitated, as one after the other would be.
    int nTotal = 0;
    // Progress counts rows, not components. Of 10 rows with 7 changed, the loop counts 3 itself
    // and leaves 7 to the engine, which is handed the same counter.
    for (int b = 0; b < m_pKVRFile->NumBrackets(); ++b)
        nTotal += m_pKVRFile->Bracket(b)->GetTalloFile()->NumSeqRows();
    platform::ProgressScope progress(QStringLiteral("Re-processing all samples..."), nTotal);
    std::atomic<int> nDone{0};
    // Cancelling is tested between brackets here and passed to the engine as a flag. Rows already
    // converted keep their new settings.
    for (int b = 0; b < m_pKVRFile->NumBrackets() && !progress.Cancelled(); ++b) {
        CTalloFile* pFile = SelectBracket(b);
        if (!pFile)
            continue;
        // Each row becomes current in turn; the bracket's own current row comes back.
        const int nCurrentRow = GetCurrentSampleIndex();
        std::vector<CSeqRow*> changed;
        // Rows that used one settings record get one new record: the same copy with the
        // same masses rounded (a thousand samples do not make a thousand copies).
        std::map<const CComponentIO*, std::shared_ptr<CComponentIO>> converted;
        // The map is keyed by address. If a row's replaced record were freed while still a key, a
        // new record could get the same address and be matched with the wrong copy. Method
        // settings need no such hold, as the loop does not replace them.
        std::vector<std::shared_ptr<CComponentIO>> keep;
        for (int r = 0; r < pFile->NumSeqRows(); ++r) {
            bool bChanged = false;
            // The position starts over for each row, and GetNextComponent advances it, so that
            // call must come before any continue.
            POSITION pos = pFile->GetStartComponentPos();
            for (int c = 0, n = pFile->NumComponents(); c < n; ++c) {
                CTalloComponent* pComponent = pFile->GetNextComponent(pos);
                if (!pComponent)
                    continue;
                SetCurrentSampleIndex(r);
                CTalloResultsRow* pRow = pComponent->GetTalloResultsRow(r);
                const CTalloResultsRow* pHeld = pRow;
                // A row without a user settings record is passed over and keeps what it has.
                if (!pRow || !pHeld->Component(kPeakTypeUser))
                    continue;
                // The settings the row uses: the method's, or the row's own.
                const int nInUse = pRow->PeakType();
                const CComponentIO* source =
                    nInUse == kPeakTypeMethod ? &static_cast<const CTalloComponent*>(pComponent)->MethodSettings()
                                              : pHeld->Component(nInUse == kPeakTypeManual ? kPeakTypeManual
                                                                                           : kPeakTypeUser);
                // A manual row's settings take an algorithm from elsewhere (below): its
                // record is its own.
                if (source && source->PeakDetectionAlgorithm() >= 0) {
                    // The entry is empty the first time a source is met and is filled below. If
                    // rows 0 to 2 use the method's settings and row 3 its own, two copies are
                    // made, and rows 1 and 2 take the one made for row 0.
                    std::shared_ptr<CComponentIO>& done = converted[source];
                    if (!done) {
                        // The source stays alive while it is a key here.
                        if (nInUse != kPeakTypeMethod)
                            keep.push_back(pRow->SharedComponent(nInUse == kPeakTypeManual ? kPeakTypeManual
                                                                                            : kPeakTypeUser));
                        done = std::make_shared<CComponentIO>(*source);
                        ApplyMassSettings(done.get(), nPrecision, dTolerance, nUnit);
                    }
                    pRow->ShareComponent(done, kPeakTypeUser);
                    // Without this a row of the method type would go on using the method's
                    // settings, which keep their old masses.
                    pRow->PeakType(kPeakTypeUser);
                    bChanged = true;
                    continue;
                }
                // Reached when the settings in use are absent or name no algorithm. This row gets
                // no shared copy; its user record is changed directly.
                CComponentIO* pUser = pComponent->GetComponent(kPeakTypeUser, r);
                if (pRow->PeakType() != kPeakTypeUser) {
                    if (const CComponentIO* pInUse = pComponent->GetComponent(pRow->PeakType(), r)) {
                        CComponentIO copy(*pInUse);
                        // A manual row's settings name no detection algorithm: the row
                        // is detected again with its user settings' algorithm, else the
                        // method's.
                        if (copy.PeakDetectionAlgorithm() < 0)
                            copy.PeakDetectionAlgorithm(pUser->PeakDetectionAlgorithm() >= 0
                                                            ? pUser->PeakDetectionAlgorithm()
                                                            : pComponent->MethodSettings().PeakDetectionAlgorithm());
                        pRow->Component(&copy, kPeakTypeUser);
                    }
                    // Fetched again, since the user record was just set and the earlier pointer
                    // may not be the one the row now holds.
                    pUser = pComponent->GetComponent(kPeakTypeUser, r);
                }
                pRow->PeakType(kPeakTypeUser);
                ApplyMassSettings(pUser, nPrecision, dTolerance, nUnit);
                bChanged = true;
            }
            // Tested after the component loop, so a sample with several changed components is
            // queued once. The current row is row r here, because a changed component has made it
            // current.
            if (bChanged && GetCurrentSeqRow())
                changed.push_back(GetCurrentSeqRow());
            else
                ++nDone;
        }
        if (!changed.empty()) {
            bAnyChanged = true;
            const int nMode = GetStatusMode();
            // The lambda borrows the list of rows and the counters by reference, so it must have
            // finished before this block ends.
            progress.RunAside([&] { Engine().DetectAllComponentsTheseSamples(pFile, changed, nMode,
                                                                             progress.CancelFlag(), &nDone); },
                              nDone);
            // The current peak becomes that of the first component in the last changed sample, or
            // null when there is no such component or row.
            POSITION first = pFile->GetStartComponentPos();
            CTalloComponent* pFirst = pFile->NumComponents() > 0 ? pFile->GetNextComponent(first) : nullptr;
            CTalloResultsRow* pFirstRow = pFirst ? pFirst->GetTalloResultsRow(changed.back()->RowNumber()) : nullptr;
            SetCurrentPeak(pFirstRow ? pFirstRow->Peak() : nullptr);
        }
        SetCurrentSampleIndex(nCurrentRow);
    }

    // Also runs after a cancel if some bracket had changed rows, so the document is still marked
    // as modified.
    if (bAnyChanged) {
        UpdateViews(nullptr, kHintResultsChanged);
        SetModifiedFlag(true);
    }
    // Put back before the refresh, so that the refresh finds the component that was current at the
    // start.
    m_strCurrentComponent = strComponent;
    SelectBracketAndRefresh(nBracketInUse);
}
