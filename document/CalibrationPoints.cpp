// Calibration points of the current component: whether a point is excluded, toggling its
// exclusion (recalibration and audit record), selecting its sample in the results grid,
// and the exclusion list's look-ups.
//
// A point is one of the bracket's own standards, named by its sample row, or a replicate
// that the bracket component carries from elsewhere, found by its values.
#include "document/MerovanDoc.h"

#include "compliance/AuditTrail.h"
#include "document/CalibrationRows.h"
#include "document/ProcessingEngine.h"
#include "resources/Hints.h"
#include "suite/dorvex/CalibrationFile.h"
#include "suite/dorvex/CalibrationMatch.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloGlobalData.h"

namespace {

// Points into a component's levels without owning anything; the default state means not found.
// Since a recalibration can rebuild the replicates, what is needed from them must be read before
// it.
struct ReplicateRef {
    CLevel* level = nullptr;
    int index = -1;
    CReplicate* Get() const { return level ? level->GetReplicate(index) : nullptr; }
};

// The replicate of a standard of the bracket: in the level of the row's name (exact
// first, then ignoring case), the replicate of the row's raw file.
ReplicateRef FindRowReplicate(CComponentIO& settings, const CTalloResultsRow& row, const CSeqRow& seq) {
    // The exact match goes first so that two levels whose names differ only in case are kept
    // apart.
    int l = CMerovanDoc::FindLevelIndex(&settings, row.LevelName(), false);
    if (l < 0)
        l = settings.FindCalLevel(row.LevelName());
    // An internal standard keeps its replicates in its one level.
    if (l < 0 && settings.ComponentType() == kComponentISTD && settings.NumCalLevels() == 1)
        l = 0;
    CLevel* pLevel = settings.GetCalLevel(l);
    if (!pLevel)
        return {};
    for (int r = 0; r < pLevel->NumReplicates(); ++r)
        if (dorvex::SameFileNamePart((*pLevel)[r].ResultFileName(), seq.RawFile()))
            return {pLevel, r};
    return {};
}

// A replicate by its values: the first level whose base amount is the amount, and in it
// the first replicate whose response (by the settings' response kind) is the response.
ReplicateRef FindValueReplicate(CComponentIO& settings, double dAmount, double dResponse) {
    for (int l = 0; l < settings.NumCalLevels(); ++l) {
        CLevel* pLevel = settings.GetCalLevel(l);
        if (!dorvex::CalValuesMatch(pLevel->BaseAmount(), dAmount))
            continue;
        // If a level of the right amount holds no such response, the search goes on to later
        // levels with the same amount.
        for (int r = 0; r < pLevel->NumReplicates(); ++r)
            if (dorvex::CalValuesMatch((*pLevel)[r].Response(settings.response_index()), dResponse))
                return {pLevel, r};
    }
    return {};
}

} // namespace

int CMerovanDoc::IsCalibrationPointExcluded(double dAmount, double dResponse, int nRow) {
    CTalloComponent* c = GetCurrentComponent();
    if (!c)
        return 0;
    // A row number settles the point by itself, and the amount and response are then ignored. A
    // negative nRow means a replicate carried by the bracket, found by its values. An unknown
    // point or a row that is no standard counts as not excluded.
    if (nRow >= 0) {
        const CTalloResultsRow* r = c->GetTalloResultsRow(nRow);
        return r && r->ResultsType() == kResultsStandard ? r->Excluded() : 0;
    }
    CBracket* pBracket = m_pKVRFile ? m_pKVRFile->CurrentBracket() : nullptr;
    CComponentIO* pOwn = pBracket ? pBracket->GetComponent(c->MethodSettings().ComponentName()) : nullptr;
    if (!pOwn)
        return 0;
    const CReplicate* pRep = FindValueReplicate(*pOwn, dAmount, dResponse).Get();
    return pRep ? pRep->Excluded() : 0;
}

void CMerovanDoc::ToggleReplicateExclusion(double dAmount, double dResponse, CView* pSender, int nRow) {
    CTalloComponent* c = GetCurrentComponent();
    if (!c || !m_pTalloFile)
        return;
    CComponentIO* pMethod = c->GetComponent(kPeakTypeMethod, 0);
    CBracket* pBracket = m_pKVRFile ? m_pKVRFile->CurrentBracket() : nullptr;
    CComponentIO* pOwn = pBracket && pMethod ? pBracket->GetComponent(pMethod->ComponentName()) : nullptr;

    CTalloResultsRow* pResult = nullptr;
    const CSeqRow* pSeq = nullptr;
    // Nothing has been changed up to the replicate check below, so each early return leaves the
    // document as it was.
    if (nRow >= 0) {
        pResult = c->GetTalloResultsRow(nRow);
        pSeq = calrows::SeqRowOf(m_pTalloFile, nRow);
        if (!pResult || pResult->ResultsType() != kResultsStandard || !pSeq)
            return;
    }
    // The bracket's own standards live in the method component, carried replicates in the
    // bracket's component. pOwn is looked up through pMethod, so once pSettings is set pMethod
    // cannot be null, and the log call at the end relies on that.
    CComponentIO* pSettings = pResult ? pMethod : pOwn;
    if (!pSettings)
        return;
    const ReplicateRef ref = pResult ? FindRowReplicate(*pSettings, *pResult, *pSeq)
                                     : FindValueReplicate(*pSettings, dAmount, dResponse);
    CReplicate* pRep = ref.Get();
    if (!pRep)
        return;

    // For an own standard the results row holds the deciding state, and the replicate is brought
    // into line with it.
    const bool bOld = pResult ? pResult->Excluded() != 0 : pRep->Excluded() != 0;
    const int nNew = bOld ? 0 : 1;
    // The results row must change too: RebuildReplicatesFromResults copies the flag from there,
    // and a flag set on the replicate alone would be lost at the next rebuild.
    if (pResult)
        pResult->Excluded(nNew);
    pRep->Excluded(nNew);
    // Saved before the recalibration rebuilds the replicates.
    const QString strFile = pResult ? RecordRawFilePath(*pSeq) : pRep->ResultFileName();
    const int nReplicate = ref.index;

    // pOwn may be null when an own standard is toggled and the bracket carries no such component.
    Engine().CalibrateThisComponent(m_pTalloFile, c, GetStatusMode(), 0, pOwn);
    UpdateViews(pSender, kHintResultsChanged);
    SetModifiedFlag(true);
    // A carried replicate has no row or level name here, so it is logged with row -1 and an empty
    // level.
    LogReplicateExclusionChange(pResult ? nRow : -1, bOld, pMethod->ComponentName(),
                                pResult ? pResult->LevelName() : QString(), strFile, nReplicate);
}

void CMerovanDoc::SelectCalibrationPoint(double, double, int nRow) {
    CTalloComponent* c = GetCurrentComponent();
    if (!c || !c->GetComponent(kPeakTypeMethod, 0) || nRow < 0)
        return;
    // A point that the bracket component carries has no row here to select.
    int nType = -1;
    // The look-up turns the row number into a position within its results type, and the hint needs
    // both.
    const int nPos = c->GetTalloResultsRowIndex(nRow, &nType);
    if (nPos < 0 || nType < 0)
        return;
    // For a target component only standards can be selected; other component types accept a row of
    // another results type.
    if (c->MethodSettings().ComponentType() == kComponentTarget && nType != kResultsStandard)
        return;
    // The hint lives on the stack, so views may use it only during the UpdateViews call.
    CTalloGlobalData hint(nType, nPos, QString());
    UpdateViews(nullptr, kHintSelectResultRow, &hint);
}

void CMerovanDoc::LogReplicateExclusionChange(int nRow, bool bOldExcluded, const QString& strComponent,
                                              const QString& strLevel, const QString& strFile, int nReplicate) {
    const QString strExclude = QStringLiteral("Exclude");
    const QString strInclude = QStringLiteral("Include");
    QString strOld = bOldExcluded ? strExclude : strInclude;
    // The replicate number is the zero-based index, so the first replicate of level L2 is logged
    // as "Level Exclusion: L2; Replicate #0".
    const QString strItem = QStringLiteral("Level Exclusion: %1; Replicate #%2").arg(strLevel).arg(nReplicate);
    // The new value is the opposite of the old one. Rows are logged counting from one, so index 4
    // becomes 5 and the -1 of a carried replicate becomes 0.
    LogHistoryChange(strOld, bOldExcluded ? strInclude : strExclude, strItem, QStringLiteral("Edit"), false,
                     nRow + 1, nRow + 1, strFile, strComponent, QString(), QString(), QString());
}

// Goes from a replicate back to the standard it came from. File name, level, amount and response
// must all agree, since one raw file name alone may not tell two replicates apart.
CTalloResultsRow* CMerovanDoc::FindSeqRowOfReplicate(CTalloFile* pFile, CTalloComponent* pComponent,
                                                     const QString& strLevel, const CReplicate* pReplicate,
                                                     int* pRow) {
    if (!pFile || !pComponent || !pReplicate)
        return nullptr;
    for (int i = 0; i < pFile->NumSeqRows(); ++i) {
        // The position is written on each pass, so it is meaningful only when a row is returned.
        // It is the index in the sequence, not the row number.
        if (pRow)
            *pRow = i;
        const CSeqRow* pSeq = pFile->SeqRow(i);
        if (!calrows::IsStandardRow(pSeq))
            continue;
        CTalloResultsRow* r = pComponent->GetTalloResultsRow(pSeq->RowNumber());
        if (!r)
            continue;
        // The settings in effect for this row decide whether the replicate's area or height
        // response is compared with the peak's ratio.
        const CComponentIO* pSettings = GetSettingsInEffect(static_cast<const CTalloComponent*>(pComponent), pSeq->RowNumber());
        const double dResponse = pSettings ? pReplicate->Response(pSettings->response_index()) : 0.0;
        if (pSeq->RawFile().isEmpty())
            continue;
        const CPeak* pk = r->Peak();
        const double dRatio = pk ? pk->ResponseRatio() : 0.0;
        if (dorvex::SameFileNamePart(pSeq->RawFile(), pReplicate->ResultFileName()) && r->LevelName() == strLevel
            && dorvex::CalValuesMatch(dorvex::ResultAmount(pComponent->MethodSettings(), *r), pReplicate->Amount())
            && dorvex::CalValuesMatch(dRatio, dResponse))
            return r;
    }
    return nullptr;
}

void CMerovanDoc::SetExternalReplicateExcluded(const QString& strComponent, const QString& strRawFile,
                                               const QString& strLevel, double dAmount, double dRatio,
                                               int nExcluded) {
    if (!m_pExternalCalFile || !m_pExternalCalFile->NumComponents())
        return;
    const CCalibrationData* pEntry = m_pExternalCalFile->GetComponent(strComponent);
    if (!pEntry || !pEntry->NumReplicateTables())
        return;
    // The file hands out its entry as const, so the flags are changed in a copy that is put back
    // at the end.
    CCalibrationData copy = *pEntry;
    for (int t = 0; t < copy.NumReplicateTables(); ++t) {
        CReplicateTable& table = copy[t];
        // The loop does not stop at a match: each table with these values gets the new state. A
        // later BuildCalibrationFile for the first bracket then copies it along, unless that
        // bracket starts a new calibration.
        if (table.LevelName() == strLevel && dorvex::CalValuesMatch(table.Amount(), dAmount)
            && dorvex::CalValuesMatch(table.Peak().ResponseRatio(), dRatio)
            && dorvex::SameFileNamePart(strRawFile, table.RawFileName(), Qt::CaseSensitive))
            table.Excluded(nExcluded);
    }
    m_pExternalCalFile->AddComponent(copy);
}
