// The processing methods the document writes: the method in effect for one sample (the
// one its result file carries) and the method of the current sample (the export).
//
// Both read only the bracket they work on and build on copies: a report worker calls
// the first one on its own copy of a bracket while the UI thread edits the document.
#include "document/MerovanDoc.h"

#include <memory>

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"

namespace {

// A new method with the bracket file's options and peak options.
std::unique_ptr<CProcMethod> NewMethod(const CTalloFile& file) {
    auto method = std::make_unique<CProcMethod>();
    if (method->IsError())
        return nullptr;
    method->SetOptions(file.GetOptions());
    method->SetPeakOptions(file.GetPeakOptions());
    method->ExtraWord(0);
    return method;
}

// The record's levels become copies of the method settings' levels.
void TakeMethodLevels(CComponentIO& record, const CComponentIO& method) {
    record.NumCalLevels(0);
    record.NumQCLevels(0);
    for (int i = 0; i < method.NumCalLevels(); ++i)
        record.AddCalLevel(*method.GetCalLevel(i));
    for (int i = 0; i < method.NumQCLevels(); ++i)
        record.AddQCLevel(*method.GetQCLevel(i));
}

} // namespace

CProcMethod* CMerovanDoc::BuildSampleProcessingMethod(CBracket* pBracket, int nRow) const {
    if (!pBracket)
        return nullptr;
    CTalloFile& file = *pBracket->GetTalloFile();
    // The peak options are the bracket file's: for the bracket in use they are the
    // document's, for a job's copy the ones it had when the job was made.
    std::unique_ptr<CProcMethod> method = NewMethod(file);
    if (!method)
        return nullptr;
    POSITION pos = file.GetStartComponentPos();
    while (CTalloComponent* pComponent = file.GetNextComponent(pos)) {
        const CComponentIO& methodSettings = pComponent->MethodSettings();
        CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(nRow);
        if (pResult && pResult->PeakType() != 0) {
            const CComponentIO* pOwn = pResult->Component();
            if (!pOwn)
                continue;
            // The row's own settings with the method's levels, on a copy: the row's
            // record in the document stays as it is.
            auto settings = std::make_unique<CComponentIO>(*pOwn);
            TakeMethodLevels(*settings, methodSettings);
            method->UserSettingsFlag(1);
            method->AddComponent(settings.release());
        } else {
            method->AddComponent(new CComponentIO(methodSettings));
        }
    }
    return method.release();
}

CProcMethod* CMerovanDoc::BuildProcessingMethod(const QString& strPath) {
    if (!m_pTalloFile)
        return nullptr;
    std::unique_ptr<CProcMethod> method = NewMethod(*m_pTalloFile);
    if (!method)
        return nullptr;
    method->FileName(strPath);
    const CSeqRow* pRow = GetCurrentSeqRow();
    if (!pRow)
        return method.release();
    POSITION pos = m_pTalloFile->GetStartComponentPos();
    while (CTalloComponent* pComponent = m_pTalloFile->GetNextComponent(pos)) {
        CTalloResultsRow* pResult = pComponent->GetTalloResultsRow(pRow->RowNumber());
        if (!pResult)
            continue;
        if (pResult->PeakType() != 0) {
            const CComponentIO* pOwn = pResult->Component();
            if (!pOwn)
                continue;
            method->UserSettingsFlag(1);
            method->AddComponent(new CComponentIO(*pOwn));
        } else {
            method->AddComponent(new CComponentIO(pComponent->MethodSettings()));
        }
    }
    return method.release();
}
