// The chromatogram view's commands that open the peak information sheet, and the open
// sheet following the document's updates.

#include "views/TalloChroSpecView.h"

#include "document/MerovanDoc.h"
#include "resources/CommandIds.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/TalloResults.h"
#include "views/PeakInfoSheet.h"

void CTalloChroSpecView::MapPeakInfoCommands() {
    OnCommandId(ID_SHOW_PEAK_INFO, [this] { OnShowPeakInfo(); });
    // Each id of the range becomes an index counted from 0, so the first id asks for ion 0. The id
    // is captured by value; a reference would leave the handlers pointing at the finished loop's
    // variable.
    for (unsigned id = ID_QUALIFIER_ION_INFO_FIRST; id <= ID_QUALIFIER_ION_INFO_LAST; ++id)
        OnCommandId(id, [this, id] { ShowQualifierIonInfo(int(id - ID_QUALIFIER_ION_INFO_FIRST)); });
    for (unsigned id = ID_CANDIDATE_INFO_FIRST; id <= ID_CANDIDATE_INFO_LAST; ++id)
        OnCommandId(id, [this, id] { ShowCandidateInfo(int(id - ID_CANDIDATE_INFO_FIRST)); });
}

// The view keeps one sheet at a time. While it is open a new request gives it another subject, and
// a second window is not created.
void CTalloChroSpecView::OpenPeakInfoSheet(CPeak* pPeak, CQualifierIon* pIon, CIonRatioTest* pTest,
                                           CFindCandidate* pCandidate) {
    if (m_pPeakInfoSheet) {
        m_pPeakInfoSheet->SetPeak(pPeak, pIon, pTest, pCandidate);
        return;
    }
    auto* pSheet = new CPeakInfoSheet(10124, nullptr, 0, pPeak, pIon, pTest, pCandidate);
    // The pointer is set before Create, so that a request arriving while the window is being
    // created finds this sheet and does not open another.
    m_pPeakInfoSheet = pSheet;
    pSheet->Create(this, unsigned(-1), 0);
}

// Puts an open sheet back on the document's current peak and drops any ion, test or candidate it
// was showing. Without a raw file the subject becomes empty; with no sheet open nothing happens.
void CTalloChroSpecView::RetargetPeakInfoSheet() {
    if (m_pPeakInfoSheet)
        m_pPeakInfoSheet->SetPeak(m_pDoc->GetRawfile() ? m_pDoc->GetCurrentPeak() : nullptr, nullptr, nullptr,
                                  nullptr);
}

void CTalloChroSpecView::OnShowPeakInfo() {
    if (!m_pDoc)
        return;
    OpenPeakInfoSheet(m_pDoc->GetRawfile() ? m_pDoc->GetCurrentPeak() : nullptr, nullptr, nullptr, nullptr);
}

// Gathers the ion, a peak to show it with and its ratio test, each of which may be missing. The
// sheet is opened even when nothing was found, with an empty subject.
void CTalloChroSpecView::ShowQualifierIonInfo(int i) {
    if (!m_pDoc)
        return;
    CPeak* pPeak = nullptr;
    CQualifierIon* pIon = nullptr;
    CIonRatioTest* pTest = nullptr;
    CTalloComponent* pComponent = m_pDoc->GetCurrentComponent();
    const int row = m_pDoc->GetCurrentSampleIndex();
    if (CTalloResultsRow* pResult = pComponent ? pComponent->GetTalloResultsRow(row) : nullptr) {
        // The ion, its test and the menu's mass all belong to the row's peak type.
        const int type = pResult->PeakType();
        pIon = pResult->GetQualifierIon(type, i);
        if (pIon) {
            // The document's working peak carries the ion's record until the next request.
            if (CPeak* pEdit = m_pDoc->GetEditPeak()) {
                // The ion's record is copied, so the working peak and the ion do not share one and
                // a change to the peak leaves the ion as it was.
                pEdit->pPeakInfo(new _peak_info(*pIon->pPeakInfo()));
                pPeak = pEdit;
            }
            // Settings for the row's own peak type and sample come first; the component's entry at
            // 0, 0 stands in when there are none. The test is then taken by the same index as the
            // ion.
            CComponentIO* pSettings = pComponent->GetComponent(type, row);
            if (!pSettings)
                pSettings = pComponent->GetComponent(0, 0);
            pTest = pSettings ? pSettings->IonRatioTest(i) : nullptr;
        }
    }
    OpenPeakInfoSheet(pPeak, pIon, pTest, nullptr);
}

// A candidate is shown without a peak. Unlike the qualifier ion request, a missing result row ends
// the call here, and a sheet already open keeps its subject.
void CTalloChroSpecView::ShowCandidateInfo(int i) {
    if (!m_pDoc || !m_pDoc->GetCurrentSeqRow())
        return;
    CTalloComponent* pComponent = m_pDoc->GetCurrentComponent();
    CTalloResultsRow* pResult = pComponent ? pComponent->GetTalloResultsRow(m_pDoc->GetCurrentSampleIndex()) : nullptr;
    if (!pResult)
        return;
    OpenPeakInfoSheet(nullptr, nullptr, nullptr, pResult->GetFindCandidate(pResult->PeakType(), i));
}
