/*
 * Visits the current sample in the other brackets that also hold it, then brings the starting
 * selection back. The constructor records bracket, row and component and collects the other
 * brackets. The walk selects each of them in the document itself, so the document's current
 * selection has moved while the callback runs. Restoring, at the latest in the destructor, works
 * from the recorded values, so the document must outlive the walk.
 */
#include "document/SharedSampleWalk.h"

#include "document/MerovanDoc.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"

CSharedSampleWalk::CSharedSampleWalk(CMerovanDoc& doc) : m_doc(doc) {
    CKVRFile* pKvr = doc.GetKVRFile();
    if (!pKvr)
        return;
    m_nBracket = pKvr->GetBracketNumInUse();
    m_nRow = doc.GetCurrentSampleIndex();
    if (CTalloComponent* pComponent = doc.GetCurrentComponent())
        m_strComponent = pComponent->MethodSettings().ComponentName();
    // Returning early leaves m_brackets empty, so the walk visits nothing, though the recorded
    // selection can still be restored.
    if (pKvr->GetOptions().IsGroupMode() || pKvr->NumBrackets() < 2 || m_nBracket < 0)
        return;
    const int nNumber = pKvr->GetSampleListNum(m_nRow, m_nBracket);
    if (nNumber <= 0 || !pKvr->OccursInMultipleBrackets(nNumber))
        return;
    for (int b = 0; b < pKvr->NumBrackets(); ++b)
        if (b != m_nBracket && pKvr->GetSeqRowGivenSampleListNum(nNumber, b) != -1)
            m_brackets.push_back(b);
}

CSharedSampleWalk::~CSharedSampleWalk() {
    Restore();
}

int CSharedSampleWalk::ForEachOtherBracket(const Visit& visit) {
    CKVRFile* pKvr = m_doc.GetKVRFile();
    if (!pKvr || m_strComponent.isEmpty())
        return 0;
    // The sample list number finds the sample across brackets, as its row index can differ: row 4
    // here may be row 0 there.
    const int nNumber = pKvr->GetSampleListNum(m_nRow, m_nBracket);
    int nVisited = 0;
    for (int b : m_brackets) {
        const int nRow = pKvr->GetSeqRowGivenSampleListNum(nNumber, b);
        CBracket* pBracket = pKvr->Bracket(b);
        if (nRow < 0 || !pBracket)
            continue;
        // The sample's row first, so that selecting the bracket opens the sample's raw
        // file and takes its peak.
        pBracket->GetTalloFile()->GetTalloInfo().SetCurrentSeqRow(nRow);
        m_doc.SelectBracket(b);
        // Set before the component is checked, so that Restore() also undoes the selection of a
        // bracket that is skipped below.
        m_bLeft = true;
        CTalloComponent* pComponent = m_doc.GetCurrentComponent();
        if (!pComponent || pComponent->MethodSettings().ComponentName() != m_strComponent) {
            pComponent = nullptr;
            if (m_doc.GetComponent(m_strComponent)) {
                m_doc.SelectComponentByName(m_strComponent, true);
                pComponent = m_doc.GetCurrentComponent();
            }
        }
        CTalloResultsRow* pResult = pComponent ? pComponent->GetTalloResultsRow(nRow) : nullptr;
        if (!pResult)
            continue;
        ++nVisited;
        visit(b, *pComponent, *pResult, nRow);
    }
    return nVisited;
}

void CSharedSampleWalk::Restore(bool bAlways) {
    CKVRFile* pKvr = m_doc.GetKVRFile();
    if (!pKvr || m_nBracket < 0 || (!m_bLeft && !bAlways))
        return;
    // Cleared so that the destructor does not select everything again after an explicit call; a
    // later walk sets it again.
    m_bLeft = false;
    if (CBracket* pBracket = pKvr->Bracket(m_nBracket))
        pBracket->GetTalloFile()->GetTalloInfo().SetCurrentSeqRow(m_nRow);
    m_doc.SelectBracket(m_nBracket);
    CTalloComponent* pComponent = m_doc.GetCurrentComponent();
    if (!m_strComponent.isEmpty() && (!pComponent || pComponent->MethodSettings().ComponentName() != m_strComponent))
        m_doc.SelectComponentByName(m_strComponent, true);
}
