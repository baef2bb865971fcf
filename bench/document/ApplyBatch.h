#pragma once
// The engine benchmark's batch (96 samples x 20 components, 3,000-point traces already
// decoded) in a document, detected and calibrated, component C7 and sample 3 current,
// every row on user settings of its own: what the apply-to-all benchmarks start from.

#include "SyntheticBatch.h"
#include "document/MerovanDoc.h"
#include "document/ProcessingEngine.h"
#include "platform/Profile.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/TalloResults.h"

#include <QTemporaryDir>

#include <memory>

namespace applybench {

inline const QString kComponent = QStringLiteral("C7");

// Puts the batch into the document's first bracket (every sample in it) on the batch's
// traces and detects every component in every sample.
inline void DetectInFirstBracket(CMerovanDoc& doc, CBemrinEngine& engine, const synth::Batch& batch) {
    engine.SetTraceProvider(batch.Provider());
    doc.SetEngine(&engine);
    CBracket* pBracket = doc.GetKVRFile()->Bracket(0);
    CTalloFile& file = *pBracket->GetTalloFile();
    file = batch.file;
    for (int r = 0; r < file.NumSeqRows(); ++r)
        pBracket->AppendBracketSample(CBracketSample(r + 1, r + 1, 0));
    POSITION pos = file.GetStartComponentPos();
    for (int c = 0; c < file.NumComponents(); ++c)
        engine.DetectThisComponentAllSamples(&file, file.GetNextComponent(pos), 0, 0, 1);
}

struct ApplyBatch {
    QTemporaryDir profile;
    synth::Batch batch;
    CBemrinEngine engine;
    std::unique_ptr<CMerovanDoc> doc;

    ApplyBatch() {
        platform::SetProfileRoot(profile.path());
        doc = std::make_unique<CMerovanDoc>();
        doc->OnNewDocument();
        DetectInFirstBracket(*doc, engine, batch);
        CTalloFile& file = *doc->GetKVRFile()->Bracket(0)->GetTalloFile();
        doc->SelectBracket(0);
        doc->CalibrateAllComponents(0);
        doc->m_strCurrentComponent = kComponent;
        doc->SetCurrentSampleIndex(3);
        doc->SelectBracket(0);
        // Every row gets user settings of its own, as the identification sheet leaves them.
        file.GetTalloInfo().SetWord(CTalloInfo::kResultsType, kResultsAll);
        POSITION p = file.GetStartComponentPos();
        for (int c = 0; c < file.NumComponents(); ++c) {
            CTalloComponent* pComponent = file.GetNextComponent(p);
            for (int r = 0; r < file.NumSeqRows(); ++r)
                if (CTalloResultsRow* pRow = pComponent->GetTalloResultsRow(r))
                    pRow->Component(&pComponent->MethodSettings(), kPeakTypeUser);
        }
    }
};

} // namespace applybench
