/*
 * Fills a document with calculated results from a sequence and a processing method on disk. The
 * demo entry point makes sure its batch exists, then hands over to the general loader. That one
 * builds each bracket's rows, components and empty results, then runs the engine over them, and
 * finally selects what the document shows.
 */
#include "tests/support/DemoDocument.h"

#include <QDir>
#include <QFileInfo>

#include "document/MerovanDoc.h"
#include "document/ProcessingEngine.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/dorvex/Sequence.h"
#include "suite/dorvex/TalloFile.h"
#include "tools/demobatch/DemoBatch.h"

namespace testsupport {

namespace {

// Always returns false, so a caller can store the message and leave in one statement; error may be
// null.
bool Fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

} // namespace

bool LoadDemoBatch(CMerovanDoc& doc, const QString& folder, QString* error) {
    const QDir dir(folder);
    // Only the sequence file is looked for, so a folder that already has it is reused without
    // rewriting the batch.
    if (!QFileInfo::exists(dir.filePath(QStringLiteral("Demo.SLD")))) {
        const demobatch::Result written = demobatch::WriteDemoBatch(folder);
        if (!written.ok)
            return Fail(error, written.error);
    }
    return LoadBatch(doc, dir.filePath(QStringLiteral("Demo.SLD")), dir.filePath(QStringLiteral("Demo.PMD")), error);
}

bool LoadBatch(CMerovanDoc& doc, const QString& sequencePath, const QString& methodPath, QString* error) {
    const CSequence sequence(sequencePath, 1);
    if (sequence.GetErrorCode())
        return Fail(error, sequence.GetErrorMessage());
    const CProcMethod method(methodPath);
    if (method.IsError())
        return Fail(error, method.GetErrorMessage());

    CKVRFile* pKVR = doc.GetKVRFile();
    if (!pKVR)
        return Fail(error, QStringLiteral("the document has no quantitation file"));
    // Both input files have been read by now, so a sequence or method that reports an error leaves
    // the document's brackets untouched.
    doc.EmptyBrackets();
    const int nBrackets = pKVR->CountBrackets(&sequence);
    if (nBrackets <= 0)
        return Fail(error, QStringLiteral("the sequence has no brackets"));

    CBemrinEngine engine;
    for (int b = 0; b < nBrackets; ++b) {
        CBracket* pBracket = pKVR->Bracket(b);
        CTalloFile* pFile = pBracket->GetTalloFile();
        doc.CopyBracketRows(&sequence, pFile, true, b);
        pFile->SetOptions(method.GetOptions());
        // Must follow SetOptions: the bracket mode comes from the sequence, not from the method's
        // options.
        pFile->GetOptions().BracketMode(sequence.GetOptions().BracketMode());
        pFile->GetPeakOptions() = method.GetPeakOptions();
        pBracket->ProcMethod(&method);
        for (int c = 0; c < method.NumComponents(); ++c) {
            const CComponentIO* pSettings = method.GetComponent(c);
            CTalloComponent* pComponent = pFile->AddOrReplaceComponent(pSettings);
            pBracket->AddOrReplaceComponent(pSettings);
            for (int r = 0; r < pFile->NumSeqRows(); ++r) {
                const CSeqRow* pRow = pFile->SeqRow(r);
                // Results are indexed by sequence row: 2 components and 5 rows give 10 results,
                // all created before detection starts.
                CTalloResultsRow* pResult = pComponent->CreatePeak(nullptr, pRow->SampleType(), r);
                pResult->LevelName(pRow->CalLevel());
                pResult->RawfileName(pRow->RawFile());
                pResult->SampleName(pRow->SampleName());
                pResult->SampleID(pRow->SampleId());
            }
        }
        // Detection covers all samples before calibration, and calibration all components before
        // quantitation, because a sample's amount depends on a curve built from other samples'
        // peaks.
        for (int r = 0; r < pFile->NumSeqRows(); ++r)
            engine.DetectAllComponentsThisSample(pFile, pFile->SeqRow(r), 0, 0, 0, 0, 1, nullptr);
        POSITION pos = pFile->GetStartComponentPos();
        for (int c = 0; c < pFile->NumComponents(); ++c) {
            CTalloComponent* pComponent = pFile->GetNextComponent(pos);
            engine.CalibrateThisComponent(pFile, pComponent, 0, 0,
                                          pBracket->GetComponent(pComponent->MethodSettings().ComponentName()));
        }
        for (int r = 0; r < pFile->NumSeqRows(); ++r)
            engine.QuantitateAllComponentsThisSample(pFile, pFile->SeqRow(r), 0);
        engine.CalcPercentRSDsAllComponents(pFile);
    }

    doc.m_strCurrentComponent = method.NumComponents() ? method.GetComponent(0)->ComponentName() : QString();
    if (!doc.SelectBracket(0))
        return Fail(error, QStringLiteral("bracket 0 cannot be selected"));
    doc.SetCurrentSampleIndex(0);
    doc.ReloadCurrentComponent();
    // Cleared last, so that the steps above don't leave the fresh document marked as changed.
    doc.SetModifiedFlag(false);
    return true;
}

} // namespace testsupport
