// The calibration file of the bracket in use: its standards and those of the earlier
// brackets back to the one that started the calibration, each replicate once.
#include "document/MerovanDoc.h"

#include "document/CalibrationRows.h"
#include "suite/dorvex/CalibrationFile.h"
#include "suite/dorvex/CalibrationMatch.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/TalloFile.h"

#include <utility>

namespace {

// Only the first row decides. A null file or one without rows does not start a calibration, so the
// walk back through the brackets goes on past it.
bool StartsNewCalibration(const CTalloFile* pFile) {
    const CSeqRow* pFirst = pFile ? pFile->SeqRow(0) : nullptr;
    return pFirst && pFirst->SampleType() == kSampleStdNewCalibration;
}

// Amounts and ratios are compared exactly, without the tolerant CalValuesMatch used for look-ups.
// The folder is ignored, so the same raw file listed under two paths counts as one replicate.
bool SameReplicate(const CReplicateTable& a, const CReplicateTable& b) {
    return a.LevelName() == b.LevelName() && a.Amount() == b.Amount()
        && a.Peak().ResponseRatio() == b.Peak().ResponseRatio()
        && dorvex::SameFileNamePart(a.RawFileName(), b.RawFileName(), Qt::CaseSensitive)
        && a.Excluded() == b.Excluded();
}

} // namespace

bool CMerovanDoc::BuildCalibrationFile(CCalibrationFile* pFile) {
    if (!pFile || !m_pKVRFile || !m_pTalloFile)
        return false;
    const int nInUse = m_pKVRFile->GetBracketNumInUse();
    // If the bracket in use itself starts the calibration, neither the external file nor an
    // earlier bracket contributes.
    bool bStop = StartsNewCalibration(m_pTalloFile);
    // The external calibration feeds the first bracket of a running calibration. It
    // stays with the document: a build from another bracket leaves it for later builds.
    if (nInUse == 0 && !bStop && m_pExternalCalFile) {
        POSITION pos = m_pExternalCalFile->GetStartComponentPos();
        while (pos)
            if (const CCalibrationData* pEntry = m_pExternalCalFile->GetNextComponent(pos))
                pFile->AddComponent(*pEntry);
    }
    bool bOk = AddBracketStandardsToCalibrationFile(pFile, m_pTalloFile);
    if (!bOk)
        return false;
    // The stop test follows the adding, so the bracket that started the calibration still gives
    // its standards. With bracket 4 in use and bracket 2 starting the calibration, 4, 3 and 2 are
    // added, while 1 and 0 are not.
    for (int b = nInUse - 1; b >= 0 && !bStop; --b) {
        CTalloFile* pEarlier = m_pKVRFile->Bracket(b)->GetTalloFile();
        bOk = AddBracketStandardsToCalibrationFile(pFile, pEarlier);
        bStop = StartsNewCalibration(pEarlier);
    }
    // Standards shared by neighbouring brackets were added once from each.
    if (bOk)
        RemoveDuplicateReplicates(pFile);
    return true;
}

// Adds one bracket's standards to pFile, one entry per component. A null pBracketFile means the
// file in use. Internal standards and peaks that were not found give no replicate.
bool CMerovanDoc::AddBracketStandardsToCalibrationFile(CCalibrationFile* pFile, CTalloFile* pBracketFile) {
    CTalloFile* pSource = pBracketFile ? pBracketFile : m_pTalloFile;
    if (!pFile || !pSource)
        return false;
    POSITION pos = pSource->GetStartComponentPos();
    while (pos) {
        CTalloComponent* c = pSource->GetNextComponent(pos);
        if (!c)
            continue;
        CCalibrationData entry;
        bool bCopied = false;
        bool bAdded = false;
        for (int i = 0; i < pSource->NumSeqRows(); ++i) {
            const CSeqRow* pRow = pSource->SeqRow(i);
            if (!calrows::IsStandardRow(pRow))
                continue;
            CTalloResultsRow* r = c->GetTalloResultsRow(pRow->RowNumber());
            if (!r || r->PeakStatus() == kPeakNotFound)
                continue;
            const CComponentIO* pSettings = std::as_const(*c).GetComponent(r->PeakType(), pRow->RowNumber());
            if (!pSettings || pSettings->ComponentType() == kComponentISTD)
                continue;
            // The component name is known only from the settings of a usable row, so the look-up
            // waits for the first one. Replicates already held in pFile are taken over once and
            // the new ones appended: 3 held and 2 new make an entry of 5.
            if (!bCopied)
                if (const CCalibrationData* pHeld = pFile->GetComponent(pSettings->ComponentName())) {
                    entry = *pHeld;
                    bCopied = true;
                }
            CReplicateTable table;
            table.LevelName(r->LevelName());
            if (const CPeak* pk = r->Peak(r->PeakType()))
                table.Peak(*pk);
            table.Excluded(r->Excluded());
            // The results row's raw file name goes first; the sequence row fills in when it is
            // empty.
            const QString raw = r->RawfileName().isEmpty() ? pRow->RawFile() : r->RawfileName();
            table.RawFileName(dorvex::ReplicateFilePath(pRow->Path(), raw));
            table.Amount(dorvex::ResultAmount(c->MethodSettings(), *r));
            entry.AddReplicate(table);
            entry.ComponentName(pSettings->ComponentName());
            bAdded = true;
        }
        // A component without a usable standard leaves its entry in pFile as it was.
        if (bAdded)
            pFile->AddComponent(entry);
    }
    return true;
}

void CMerovanDoc::RemoveDuplicateReplicates(CCalibrationFile* pFile) {
    if (!pFile || !pFile->NumComponents())
        return;
    // The names are gathered first because AddComponent changes the file, which must not happen
    // while a position is walking through it.
    QStringList names;
    POSITION pos = pFile->GetStartComponentPos();
    while (pos)
        if (const CCalibrationData* pEntry = pFile->GetNextComponent(pos))
            names << pEntry->ComponentName();
    for (const QString& name : names) {
        const CCalibrationData* pEntry = pFile->GetComponent(name);
        if (!pEntry)
            continue;
        CCalibrationData copy = *pEntry;
        bool bLost = false;
        // Every duplicate of table j that comes before j was already removed while j's
        // twin was the table in hand, so only later tables can go.
        for (int j = 0; j < copy.NumReplicateTables(); ++j)
            for (int i = j + 1; i < copy.NumReplicateTables();) {
                // After a removal the next table moves into place i, so i advances only when
                // nothing was removed. For a, b, a, a the first pass removes place 2 twice and
                // leaves a, b.
                if (SameReplicate(copy[j], copy[i])) {
                    copy.DeleteReplicate(i);
                    bLost = true;
                } else {
                    ++i;
                }
            }
        // Only a changed entry is written back.
        if (bLost)
            pFile->AddComponent(copy);
    }
}
