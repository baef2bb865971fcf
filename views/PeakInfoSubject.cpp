/*
 * Takes copies of the document's records into optional slots and keeps a separate raw file in step
 * with the document's. Set rewrites each slot, so nothing of the previous subject remains, even
 * where the new record is null. The word for a missing amount is worked out last, from the
 * document's own result row and not from the copies.
 */
#include "views/PeakInfoSubject.h"

#include "document/MerovanDoc.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/ResultCellRules.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/Rawfile.h"

namespace {

// A null source empties the slot. Assigning to a filled slot reuses its storage, so the address of
// the copy does not change.
template <typename T>
void CopyInto(std::optional<T>& slot, const T* p) {
    if (p)
        slot = *p;
    else
        slot.reset();
}

} // namespace

CPeakInfoSubject::CPeakInfoSubject() = default;
// Defined here because deleting the raw file needs the full CRawfile type, which the header only
// declares.
CPeakInfoSubject::~CPeakInfoSubject() = default;

// The returned pointer refers to the document's own data; copy it before the document can change.
const CComponentIO* CPeakInfoSubject::CurrentSettings(CMerovanDoc* pDoc) {
    CTalloComponent* pComponent = pDoc ? pDoc->GetCurrentComponent() : nullptr;
    if (!pComponent)
        return nullptr;
    const CComponentIO* pSettings = nullptr;
    if (pDoc->GetCurrentSeqRow()) {
        const int row = pDoc->GetCurrentSampleIndex();
        if (const CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(row))
            pSettings = pComponent->GetComponent(pResult->PeakType(), row);
    }
    // Used when there is no sequence row, no result for the sample, or no settings for the
    // result's peak type.
    return pSettings ? pSettings : pComponent->GetComponent(0, 0);
}

void CPeakInfoSubject::Set(CMerovanDoc* pDoc, const CPeak* pPeak, const CQualifierIon* pIon,
                           const CIonRatioTest* pTest, const CFindCandidate* pCandidate) {
    CopyInto(m_peak, pPeak);
    CopyInto(m_ion, pIon);
    CopyInto(m_test, pTest);
    CopyInto(m_candidate, pCandidate);
    CopyInto(m_settings, CurrentSettings(pDoc));
    FollowRawfile(pDoc ? pDoc->GetRawfile() : nullptr);
    m_strAmountWord.clear();
    CTalloComponent* pComponent = pDoc ? pDoc->GetCurrentComponent() : nullptr;
    CTalloResultsRow* pResult =
        pComponent && pDoc->GetCurrentSeqRow() ? pComponent->GetTalloResultsRow(pDoc->GetCurrentSampleIndex()) : nullptr;
    // This compares addresses, so the caller must pass the document's own peak; a copy with equal
    // values would get no word.
    if (pResult && pPeak && pResult->Peak() == pPeak && IsNoValue(pPeak->Amount())) {
        const resultcells::Context context = resultcells::ContextOf(pDoc->GetTalloFile(), std::as_const(*pComponent));
        m_strAmountWord = resultcells::Word(resultcells::Of(*pResult, context).amount.kind);
    }
}

void CPeakInfoSubject::Clear() {
    m_peak.reset();
    m_ion.reset();
    m_test.reset();
    m_candidate.reset();
    m_settings.reset();
    m_pRawfile.reset();
    m_strAmountWord.clear();
}

void CPeakInfoSubject::FollowRawfile(const CRawfile* pDocRawfile) {
    if (!pDocRawfile || pDocRawfile->IsError()) {
        m_pRawfile.reset();
        return;
    }
    // The name alone is not enough, since IsSameFile has to agree too. Keeping the object also
    // keeps pointers from Rawfile() valid.
    if (m_pRawfile && m_pRawfile->FileName() == pDocRawfile->FileName() && m_pRawfile->IsSameFile(*pDocRawfile))
        return;
    // Decoded once: a second raw file on the same path shares the decoded data.
    auto pOwn = std::make_unique<CRawfile>(pDocRawfile->FileName(), 0);
    // If opening fails, the subject has no raw file and the previous one is released below.
    if (pOwn->IsError())
        pOwn.reset();
    m_pRawfile = std::move(pOwn);
}
