// Small services of the document for the views, the report sample selection and the
// settings grids.
#include "document/MerovanDoc.h"

#include "compliance/AppServices.h"
#include "document/ReviewViews.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"

namespace {

// The bracket in use of the application's document, or null.
CBracket* CurrentBracketOfTheDocument() {
    CMerovanDoc* pDoc = AppServices().GetDocument();
    CKVRFile* pKVR = pDoc ? pDoc->GetKVRFile() : nullptr;
    return pKVR ? pKVR->CurrentBracket() : nullptr;
}

// Returns the first view in list order that casts to T, or null when none does.
template <class T>
T* FindViewOf(const QList<CView*>& views) {
    for (CView* pView : views)
        if (T* p = dynamic_cast<T*>(pView))
            return p;
    return nullptr;
}

} // namespace

// Acts on the bracket in use of the application's document, not through this object's own members,
// and does nothing when there is none.
void CMerovanDoc::ClearSelectedSamples() {
    if (CBracket* pBracket = CurrentBracketOfTheDocument())
        pBracket->RemoveAllSelectedSamples();
}

void CMerovanDoc::AddSelectedSample(int nIndex) {
    AddSelectedSampleTo(CurrentBracketOfTheDocument(), nIndex);
}

// Adds a row index to the bracket's selected samples once. With 5 rows, 0 to 4 are accepted, while
// -1, 5, an index already selected or a null bracket leave the list unchanged.
void CMerovanDoc::AddSelectedSampleTo(CBracket* pBracket, int nIndex) {
    const CTalloFile* pFile = pBracket ? pBracket->GetTalloFile() : nullptr;
    if (!pFile || nIndex < 0 || nIndex >= pFile->NumSeqRows())
        return;
    for (int i = 0; i < pBracket->NumSelectedSamples(); ++i)
        if (pBracket->SelectedSample(i) == nIndex)
            return;
    pBracket->AppendSelectedSample(nIndex);
}

void CMerovanDoc::SetBracketTopRow(int nRow) {
    if (CBracket* pBracket = CurrentBracketOfTheDocument())
        pBracket->SetTopRow(nRow);
}

CResultsViewBase* CMerovanDoc::FindResultsView() const {
    return FindViewOf<CResultsViewBase>(m_views);
}

CComponentListViewBase* CMerovanDoc::FindComponentListView() const {
    return FindViewOf<CComponentListViewBase>(m_views);
}

// Hands out a test from the editable copy, or null without a copy or for a negative index. With 3
// tests, index 1 gives the second, while 3 and 8 both insert at 3 and return test 3, so the result
// need not sit at nIndex.
CIonRatioTest* CMerovanDoc::GetIonRatioTest(int nIndex) {
    if (!m_pComponentIO || nIndex < 0)
        return nullptr;
    const int nCount = m_pComponentIO->NumIonRatioConfirmIons();
    if (nIndex < nCount)
        return m_pComponentIO->IonRatioTest(nIndex);
    // Past the end: exactly one new test, at the end.
    m_pComponentIO->InsertIRCEntry(nCount);
    return m_pComponentIO->IonRatioTest(nCount);
}
