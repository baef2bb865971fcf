// Calibration data upkeep: internal standards prepared for a new method, replicates
// rebuilt from the standards, carried between brackets, merged from an external
// calibration file, dropped results with undefined levels, and the level %RSD.
#include "document/MerovanDoc.h"

#include "compliance/AppServices.h"
#include "document/CalibrationRows.h"
#include "document/ProcessingEngine.h"
#include "platform/PromptService.h"
#include "suite/bemrin/OstrelQuantitation.h"
#include "suite/dorvex/CalibrationFile.h"
#include "suite/dorvex/CalibrationMatch.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/FixedCalibration.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/PeakHeight.h"
#include "suite/dorvex/TalloFile.h"

#include <cmath>
#include <vector>

namespace calrows {

// The test goes by results type, so a row counts as a standard whenever SampleTypeToResultsType
// maps its sample type to kResultsStandard. A null row is simply no standard, which lets callers
// pass in the result of SeqRow(i) unchecked.
bool IsStandardRow(const CSeqRow* pRow) {
    return pRow && SampleTypeToResultsType(pRow->SampleType()) == kResultsStandard;
}

bool IsQCRow(const CSeqRow* pRow) {
    return pRow && SampleTypeToResultsType(pRow->SampleType()) == kResultsQC;
}

// Finds a row by its number, which need not be its index. The row at index nRowNumber is tried
// first and accepted only if it carries that number; otherwise the rows are scanned in order. A
// row numbered 5 that sits at index 3 is found by the scan. Null means there is no file or no such
// row.
CSeqRow* SeqRowOf(CTalloFile* pFile, int nRowNumber) {
    if (!pFile)
        return nullptr;
    CSeqRow* pRow = pFile->SeqRow(nRowNumber);
    if (pRow && pRow->RowNumber() == nRowNumber)
        return pRow;
    for (int i = 0; i < pFile->NumSeqRows(); ++i)
        if (pFile->SeqRow(i)->RowNumber() == nRowNumber)
            return pFile->SeqRow(i);
    return nullptr;
}



}  // namespace calrows

namespace {

constexpr int kIstdCurve = kCurveAverageRF;

// The components of a bracket file in its own order.
std::vector<CTalloComponent*> ComponentsOf(const CTalloFile* pFile) {
    std::vector<CTalloComponent*> list;
    // A null file gives an empty list, so callers can loop over the result without a check of
    // their own.
    if (!pFile)
        return list;
    POSITION pos = pFile->GetStartComponentPos();
    // GetNextComponent moves pos on by itself, so a null entry is skipped without stalling the
    // loop.
    while (pos)
        if (CTalloComponent* c = pFile->GetNextComponent(pos))
            list.push_back(c);
    return list;
}

} // namespace

// ---------------------------------------------------------------------------------
// Internal standards and replicates

void CMerovanDoc::PrepareInternalStandards(CTalloFile* pFile) {
    for (CTalloComponent* c : ComponentsOf(pFile)) {
        CComponentIO* m = c->GetComponent(kPeakTypeMethod, 0);
        if (!m || m->ComponentType() != kComponentISTD)
            continue;
        // An internal standard is calibrated against itself: one level at its own amount.
        m->curve_index(kIstdCurve);
        m->origin_index(kOriginIgnore);
        m->weighting_index(kWeightEqual);
        // The old levels go before the new one is added, and the calibration comes last because it
        // works on the curve settings and the level set up here. FindRowReplicate later relies on
        // an internal standard having a single level.
        m->CalDeleteAll();
        m->QCDeleteAll();
        if (m->NumCalLevels() == 0)
            m->AddCalLevel(CLevel(QStringLiteral("ISTD"), m->ISTDAmount()));
        // The engine of the application's document (the built-in one without a document).
        static CBemrinEngine s_engine;
        // The static engine is built once, on the first pass through here, and serves only while
        // the application has no document.
        CMerovanDoc* pDocument = AppServices().GetDocument();
        CProcessingEngine& engine = pDocument ? pDocument->Engine() : s_engine;
        engine.CalibrateThisComponent(pFile, c, pFile->GetTalloInfo().GetStatusMode(), 0, nullptr);
    }
}

// Refills the method components of the bracket in use from its results rows. All components are
// cleared in a first pass and filled in a second; without the clearing, a repeated call would add
// the same standards again.
void CMerovanDoc::RebuildReplicatesFromResults() {
    CTalloFile* pFile = m_pTalloFile;
    if (!pFile)
        return;
    const std::vector<CTalloComponent*> components = ComponentsOf(pFile);
    // A fixed calibration keeps its line: it has no standards to rebuild it from.
    for (CTalloComponent* c : components)
        if (CComponentIO* m = c->GetComponent(kPeakTypeMethod, 0); m && !dorvex::FixedCalibration(*m))
            m->ClearAllCalLevels();
    for (CTalloComponent* c : components) {
        CComponentIO* m = c->GetComponent(kPeakTypeMethod, 0);
        if (!m || dorvex::FixedCalibration(*m))
            continue;
        for (int i = 0; i < pFile->NumSeqRows(); ++i) {
            const CSeqRow* pRow = pFile->SeqRow(i);
            if (!calrows::IsStandardRow(pRow))
                continue;
            CTalloResultsRow* r = c->GetTalloResultsRow(pRow->RowNumber());
            if (!r)
                continue;
            const CPeak* pk = r->Peak();
            CReplicate rep;
            rep.Amount(dorvex::ResultAmount(*m, *r));
            // Responses are ratios to the internal standard: an area of 5000 over an internal
            // standard area of 2000 is stored as 2.5. A missing peak or a zero internal standard
            // gives 0.0 instead of a division by zero, and the replicate is still added.
            rep.HeightResponse(pk && pk->ISTDHeight() != 0.0 ? dorvex::ResponseHeight(*pk) / pk->ISTDHeight() : 0.0);
            rep.AreaResponse(pk && pk->ISTDArea() != 0.0 ? pk->Area() / pk->ISTDArea() : 0.0);
            rep.Excluded(r->Excluded());
            rep.ResultFileName(dorvex::ReplicateFilePath(pRow->Path(), pRow->RawFile()));
            // The level is the one named by the sequence row, not the name held in the results
            // row.
            m->AddCalReplicate(rep, pRow->CalLevel());
        }
    }
}

// Takes the standards of pFile out of pSettings, which may be the file's own method component or
// the one a bracket carries. The rows and results come from pFile and pComponent; only pSettings
// loses replicates. Level, amount, response ratio and exclusion state must agree as well as the
// file name, so a replicate that differs in one of them stays.
void CMerovanDoc::DeleteFileReplicates(CTalloFile* pFile, CTalloComponent* pComponent, CComponentIO* pSettings) {
    if (!pFile || !pComponent || !pSettings)
        return;
    for (int i = 0; i < pFile->NumSeqRows(); ++i) {
        const CSeqRow* pRow = pFile->SeqRow(i);
        if (!pRow || pRow->RawFile().isEmpty() || !calrows::IsStandardRow(pRow))
            continue;
        CTalloResultsRow* r = pComponent->GetTalloResultsRow(pRow->RowNumber());
        if (!r)
            continue;
        const CPeak* pk = r->Peak(r->PeakType());
        // A row without a peak is looked up with ratio 0.0, the same response that
        // RebuildReplicatesFromResults stores when there is no peak.
        const double dRatio = pk ? pk->ResponseRatio() : 0.0;
        const double dAmount = dorvex::ResultAmount(pComponent->MethodSettings(), *r);
        // The replicates carry a path; the row names its raw file alone: they are matched
        // by the file's name part.
        if (pSettings->FindReplicate(pRow->RawFile(), r->LevelName(), dAmount, dRatio, r->Excluded()))
            pSettings->DeleteCalReplicate(pRow->RawFile(), r->LevelName(), dAmount, dRatio, r->Excluded());
    }
}

// With bFromBracket false the replicates leave the method components of pFile itself. With true
// they leave the components of the current bracket, which need not be the bracket pFile belongs
// to: RemoveSharedCalibrationReplicates passes the files of later brackets to clean the current
// one.
void CMerovanDoc::RemoveFileReplicates(CTalloFile* pFile, bool bFromBracket) {
    CBracket* pBracket = m_pKVRFile ? m_pKVRFile->CurrentBracket() : nullptr;
    for (CTalloComponent* c : ComponentsOf(pFile)) {
        CComponentIO* m = c->GetComponent(kPeakTypeMethod, 0);
        if (!m)
            continue;
        if (!bFromBracket) {
            DeleteFileReplicates(pFile, c, m);
            continue;
        }
        if (CComponentIO* pOwn = pBracket ? pBracket->GetComponent(m->ComponentName()) : nullptr)
            DeleteFileReplicates(pFile, c, pOwn);
    }
}

void CMerovanDoc::CopyComponentsToBracket(int nBracket, const QString&) {
    CBracket* pBracket = m_pKVRFile ? m_pKVRFile->Bracket(nBracket) : nullptr;
    if (!pBracket)
        return;
    CTalloFile* pFile = pBracket->GetTalloFile();
    for (CTalloComponent* c : ComponentsOf(pFile)) {
        CComponentIO* m = c->GetComponent(kPeakTypeMethod, 0);
        if (!m)
            continue;
        // The bracket carries the method's replicates less those of its own standards.
        CComponentIO* pStored = pBracket->AddOrReplaceComponent(m);
        // The rows of the bracket's own file tell which replicates to take out, and they are taken
        // from the component the bracket returned, not through m.
        DeleteFileReplicates(pFile, c, pStored);
    }
}

// ---------------------------------------------------------------------------------
// External calibration

void CMerovanDoc::SetExternalCalFile(CCalibrationFile* pFile) {
    // The document owns the external file and deletes the one it held. Setting the same pointer
    // again must therefore return early, or the object would be deleted and then kept. Null is
    // accepted and just lets go of the current file.
    if (pFile == m_pExternalCalFile)
        return;
    if (m_pExternalCalFile)
        m_pExternalCalFile->ClearSaveFlag();    // only read: never written back
    delete m_pExternalCalFile;
    m_pExternalCalFile = pFile;
}

// Separates two signals that leak into each other. With p the internal standard's share in the
// target and q the target's share in the internal standard, the measured areas are A = a + p x ia
// and IA = ia + q x a, solved for a and ia. For p = 0.1, q = 0.05, A = 120 and IA = 205, d is
// 0.995, which gives a = 99.5 / 0.995 = 100 and ia = 199 / 0.995 = 200. Heights go the same way.
bool CMerovanDoc::CorrectIsotopeContributions(const CComponentIO* pSettings, const CPeak* pPeak, double& dArea,
                                              double& dHeight, double& dISTDArea, double& dISTDHeight,
                                              double dFactor) {
    // These values stand when there is no peak: no signal, and an internal standard of 1 so that a
    // caller can still divide by it.
    dArea = 0.0;
    dHeight = 0.0;
    dISTDArea = 1.0;
    dISTDHeight = 1.0;
    if (!pPeak)
        return false;
    dArea = pPeak->Area();
    dHeight = dorvex::ResponseHeight(*pPeak);
    dISTDArea = pPeak->ISTDArea() * dFactor;
    dISTDHeight = pPeak->ISTDHeight() * dFactor;
    // Without settings both shares are 0 and d is 1, so the values pass through unchanged and the
    // result is true.
    const double p = pSettings ? pSettings->ISTDInTargetPercent() / 100.0 : 0.0;
    const double q = pSettings ? pSettings->TargetInISTDPercent() / 100.0 : 0.0;
    const double d = 1.0 - p * q;
    // Contributions that cancel each other (p x q = 1) cannot be taken out: the values
    // stay as measured and the caller learns that no correction was made.
    if (!std::isfinite(d) || std::fabs(d) < 1e-12)
        return false;
    // The measured values are kept aside because each pair of results needs both of them, and
    // dArea and dHeight are overwritten first.
    const double A = dArea, H = dHeight, IA = dISTDArea, IH = dISTDHeight;
    dArea = (A - p * IA) / d;
    dISTDArea = (IA - q * A) / d;
    dHeight = (H - p * IH) / d;
    dISTDHeight = (IH - q * H) / d;
    return true;
}

void CMerovanDoc::MergeExternalCalibration(const QString& strPath) {
    // The file passes to the document before any check, so it replaces the previous external file
    // even when nothing is merged below. BuildCalibrationFile reads it from there later.
    SetExternalCalFile(new CCalibrationFile(strPath, 0));
    CCalibrationFile* pExternal = m_pExternalCalFile;
    CBracket* pBracket = m_pKVRFile ? m_pKVRFile->CurrentBracket() : nullptr;
    if (!pExternal->NumComponents() || !pBracket || !m_pTalloFile)
        return;
    POSITION pos = pExternal->GetStartComponentPos();
    while (pos) {
        const CCalibrationData* pEntry = pExternal->GetNextComponent(pos);
        CTalloComponent* c = pEntry ? m_pTalloFile->GetComponent(pEntry->ComponentName()) : nullptr;
        CComponentIO* m = c ? c->GetComponent(kPeakTypeMethod, 0) : nullptr;
        if (!m)
            continue;
        CComponentIO* pOwn = pBracket->GetComponent(m->ComponentName());
        // A component the bracket does not carry yet starts from the method's component, including
        // the replicates that one holds.
        if (!pOwn)
            pOwn = pBracket->AddOrReplaceComponent(m);
        for (int t = 0; t < pEntry->NumReplicateTables(); ++t) {
            const CReplicateTable& table = (*pEntry)[t];
            const QString level = table.LevelName();
            // The amount comes from the method's level of the same name, ignoring case, not from
            // the amount in the calibration file. It stays 0.0 if the method has no such level.
            double dAmount = 0.0;
            for (int l = 0; l < m->NumCalLevels(); ++l)
                if (m->GetCalLevel(l)->LevelName().compare(level, Qt::CaseInsensitive) == 0)
                    dAmount = m->GetCalLevel(l)->BaseAmount();
            const CPeak& pk = table.Peak();
            double dAreaResponse = pk.Area();
            double dHeightResponse = dorvex::ResponseHeight(pk);
            // A table without any internal standard signal keeps its plain area and height as
            // responses; the others become ratios.
            if (pk.ISTDArea() != 0.0 || pk.ISTDHeight() != 0.0) {
                double A = 0, H = 0, IA = 0, IH = 0;
                if (!CorrectIsotopeContributions(m, &pk, A, H, IA, IH, 1.0))
                    qWarning("Merovan: isotope correction of %s in %s left out (the contributions cancel)",
                             qPrintable(m->ComponentName()), qPrintable(table.RawFileName()));
                // Contributions larger than the signals take the internal standard's
                // response to nothing or below: no ratio stands over it, and the point is
                // left out, as the engine gives such a standard no calibration point.
                const double dIstd = m->response_index() == kResponseHeight ? IH : IA;
                // Written as a negated comparison so that NaN is left out too. With an area of
                // 1000, an internal standard area of 100, p = 0 and q = 0.2, the corrected
                // internal standard is 100 - 200 = -100 and the point is dropped.
                if (!(dIstd > 0.0)) {
                    qWarning("Merovan: calibration point of %s in %s left out (the isotope correction leaves its "
                             "internal standard no response)",
                             qPrintable(m->ComponentName()), qPrintable(table.RawFileName()));
                    continue;
                }
                // Only the response kind in use was checked above, so the other one may still have
                // no usable internal standard and then becomes 0.0.
                dAreaResponse = IA > 0.0 ? A / IA : 0.0;
                dHeightResponse = IH > 0.0 ? H / IH : 0.0;
            }
            CReplicate rep;
            rep.Amount(dAmount);
            rep.AreaResponse(dAreaResponse);
            rep.HeightResponse(dHeightResponse);
            rep.Excluded(table.Excluded());
            rep.ResultFileName(table.RawFileName());
            const double dResponse = m->response_index() == kResponseHeight ? dHeightResponse : dAreaResponse;
            // A replicate the bracket already carries is not added again, so repeating the merge
            // does not double the points.
            if (!pOwn->FindReplicate(rep.ResultFileName(), level, dAmount, dResponse, rep.Excluded()))
                pOwn->AddCalReplicate(rep, level);
        }
    }
}

// ---------------------------------------------------------------------------------
// Group mode

QString& CMerovanDoc::GetFirstRowCalibrationFilePath(QString& strPath) const {
    // The path is empty when there is no file or no first row. The returned reference is the
    // caller's own string.
    const CSeqRow* pFirst = m_pTalloFile ? m_pTalloFile->SeqRow(0) : nullptr;
    strPath = pFirst ? GetCalibrationFilePath(pFirst) : QString();
    return strPath;
}

void CMerovanDoc::RemoveSharedCalibrationReplicates() {
    if (!m_pKVRFile)
        return;
    QString strMine;
    GetFirstRowCalibrationFilePath(strMine);
    // Only brackets after the one in use are looked at. When the first row of one names the same
    // calibration file, its standards may have come in through the merge, so they are removed from
    // the current bracket.
    for (int b = m_pKVRFile->GetBracketNumInUse() + 1; b < m_pKVRFile->NumBrackets(); ++b) {
        CTalloFile* pFile = m_pKVRFile->Bracket(b)->GetTalloFile();
        const CSeqRow* pFirst = pFile->SeqRow(0);
        if (pFirst && GetCalibrationFilePath(pFirst).compare(strMine, Qt::CaseInsensitive) == 0)
            RemoveFileReplicates(pFile, true);
    }
}

void CMerovanDoc::RebuildGroupCalibration() {
    if (!m_pKVRFile)
        return;
    for (int b = 0; b < m_pKVRFile->NumBrackets(); ++b) {
        CBracket* pBracket = m_pKVRFile->Bracket(b);
        // The helpers below read m_pTalloFile and the current bracket instead of taking them as
        // arguments, so both must be switched together before the first call. The last bracket
        // remains in use when the loop ends.
        m_pTalloFile = pBracket->GetTalloFile();
        m_pKVRFile->SetBracketNumInUse(b);
        RebuildReplicatesFromResults();
        const CSeqRow* pFirst = m_pTalloFile->SeqRow(0);
        if (pFirst && pFirst->SampleType() == kSampleStdNewCalibration) {
            // The group starts its calibration afresh.
            for (CTalloComponent* c : ComponentsOf(m_pTalloFile))
                if (CComponentIO* pOwn = pBracket->GetComponent(c->MethodSettings().ComponentName());
                    pOwn && !dorvex::FixedCalibration(*pOwn))
                    pOwn->ClearAllCalLevels();
            continue;
        }
        // This clears what the bracket still carries of its own standards before the merge; the
        // second removal takes out those the file brings in.
        RemoveFileReplicates(m_pTalloFile, true);
        QString strPath;
        GetFirstRowCalibrationFilePath(strPath);
        MergeExternalCalibration(strPath);
        // The group's own standards must not also enter through the calibration file.
        RemoveFileReplicates(m_pTalloFile, true);
        RemoveSharedCalibrationReplicates();
    }
}

// ---------------------------------------------------------------------------------
// Levels

int CMerovanDoc::FindLevelIndex(const CComponentIO* pSettings, const QString& strLevel, bool bQC) {
    // The name must match exactly, case included, and the index counts within the list that bQC
    // selects. Missing settings and an unknown name both give -1.
    if (!pSettings)
        return -1;
    const int n = bQC ? pSettings->NumQCLevels() : pSettings->NumCalLevels();
    for (int i = 0; i < n; ++i) {
        const CLevel* pLevel = bQC ? pSettings->GetQCLevel(i) : pSettings->GetCalLevel(i);
        if (pLevel && pLevel->LevelName() == strLevel)
            return i;
    }
    return -1;
}

void CMerovanDoc::DropResultsWithUndefinedLevels(CTalloFile* pFile) {
    if (!pFile)
        return;
    for (CTalloComponent* c : ComponentsOf(pFile)) {
        CComponentIO* m = c->GetComponent(kPeakTypeMethod, 0);
        // Internal standards are left alone: PrepareInternalStandards gives them a level of their
        // own that the rows' level names need not match.
        if (!m || m->ComponentType() == kComponentISTD)
            continue;
        for (int i = 0; i < pFile->NumSeqRows(); ++i) {
            const CSeqRow* pRow = pFile->SeqRow(i);
            const bool bStandard = calrows::IsStandardRow(pRow);
            if (!bStandard && !calrows::IsQCRow(pRow))
                continue;
            if (!c->GetTalloResultsRow(pRow->RowNumber()) || FindLevelIndex(m, pRow->CalLevel(), !bStandard) >= 0)
                continue;
            // The flags belong to the document, so each kind of warning is shown once and not
            // again for every component or row. The flag is set before the box opens. The results
            // are deleted whether or not the box appears.
            bool& bShown = bStandard ? m_bStdLevelWarningShown : m_bQCLevelWarningShown;
            if (!bShown) {
                bShown = true;
                platform::MessageBox(bStandard
                    ? QStringLiteral("The level defined for one or more Standards does not have a matching level "
                                     "defined for the component.\nNo Result rows will be created for the affected samples.")
                    : QStringLiteral("The level defined for one or more QCs does not have a matching level "
                                     "defined for the component.\nNo result rows will be created for the affected samples."),
                    QString(), platform::kMB_OK);
            }
            c->DeleteResults(pRow->RowNumber());
        }
    }
}

void CMerovanDoc::CalcLevelPercentRSD(CTalloComponent* pComponent, int nResultsType, const QString& strLevel) {
    if (!pComponent)
        return;
    // Without options the responses are the basis, as with RSDBasis 0; otherwise the calculated
    // amounts are.
    const bool bResponseBasis = !GetOptions() || GetOptions()->RSDBasis() == 0;
    std::vector<double> values;
    for (int pos = 0; const CTalloResultsRow* r = pComponent->GetTalloResultsRow(nResultsType, pos); ++pos) {
        if (r->LevelName() != strLevel || r->Excluded())
            continue;
        const double v = bResponseBasis ? r->Response() : r->CalculatedAmount();
        if (!IsNoValue(v) && std::isfinite(v))
            values.push_back(v);
    }
    // With no usable value the rows keep whatever %RSD they had.
    if (values.empty())
        return;
    const double dRSD = PercentRSD(values.data(), int(values.size()));
    // The result goes to each row of the level, including those whose own value could not be used.
    // If rows of 10, 12 and 14 share a level and 14 is excluded, the first two get the %RSD of 10
    // and 12, and the excluded one gets 0.0.
    for (int pos = 0; CTalloResultsRow* r = pComponent->GetTalloResultsRow(nResultsType, pos); ++pos)
        if (r->LevelName() == strLevel)
            r->PercentRSD(r->Excluded() ? 0.0 : dRSD);
}
