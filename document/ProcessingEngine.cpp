/*
 * Carries each engine operation of the document to a detection or quantitation object that lives
 * for that one call, so between calls only the trace provider and the thread count persist.
 * Detections first go through Prepare, which ties the fresh detector to the quantitation file. The
 * two roads over many samples collect their rows and hand them to DetectSamples with a batch
 * control and m_threads. The all-components road then quantitates, one after another, the samples
 * its callback marked as detected. The base class default reaches the same end by calling the
 * virtual single-sample operation row by row.
 */
#include "document/ProcessingEngine.h"

#include "suite/bemrin/OstrelQuantitation.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"

void CBemrinEngine::Prepare(COstrelPeakDetection& detection, CTalloFile* pFile) const
{
    detection.SetTallofile(pFile);
    // An unset provider is not handed on, so the detector keeps its own way to the raw data.
    if (m_provider)
        detection.SetTraceProvider(m_provider);
}

int CBemrinEngine::DetectThisComponentThisSample(CTalloFile* pFile, CTalloComponent* pComponent, CSeqRow* pRow,
                                                 int nPreviousMode, int nMode, int nReserved, int nRedetect)
{
    COstrelPeakDetection detection;
    Prepare(detection, pFile);
    return detection.DetectThisComponentThisSample(pComponent, pRow, nPreviousMode, nMode, nReserved, nRedetect);
}

// Works on the samples for which the component has a result row; without a file or a component it
// answers 0 before a detector is made. The last two arguments have no influence on this road.
int CBemrinEngine::DetectThisComponentAllSamples(CTalloFile* pFile, CTalloComponent* pComponent, int nSampleSet,
                                                 int, int)
{
    if (!pFile || !pComponent)
        return 0;
    // The samples of the set, detected in parallel (1: blanks and unknowns only).
    std::vector<const CSeqRow*> rows;
    for (int i = 0; i < pFile->NumSeqRows(); ++i) {
        const CSeqRow* pRow = pFile->SeqRow(i);
        // The result is looked up by the row's own number, not by the loop index.
        const CTalloResultsRow* pResult = pRow ? pComponent->GetTalloResultsRow(pRow->RowNumber()) : nullptr;
        if (!pResult)
            continue;
        // With nSampleSet 1, a standard, a blank and an unknown leave two rows in the list; with
        // another value all three go in.
        if (nSampleSet == 1 && pResult->ResultsType() != kResultsBlank && pResult->ResultsType() != kResultsUnknown)
            continue;
        rows.push_back(pRow);
    }
    COstrelPeakDetection detection;
    Prepare(detection, pFile);
    // Each sample's decoded data is let go once it is done: a thousand raw files are not
    // kept in memory (one a view or the document holds stays).
    bemrin::BatchControl control;
    control.releaseRawData = true;
    detection.SetBatchControl(control);
    // The detector gets a pointer to the local list, so it must be finished with the rows when it
    // returns.
    return detection.DetectSamples(&rows, pComponent, m_threads);
}

void CProcessingEngine::DetectAllComponentsTheseSamples(CTalloFile* pFile, const std::vector<CSeqRow*>& rows,
                                                        int nMode, const std::atomic<bool>* pCancel,
                                                        std::atomic<int>* pDone)
{
    for (CSeqRow* pRow : rows) {
        // Asked before each sample only: one that has started is finished, and those already done
        // keep their new results.
        if (pCancel && pCancel->load())
            return;
        // Previous mode 0, quantitate 1, calibrate 0, keep rows 1. The result is not looked at, so
        // a sample that fails still counts in *pDone.
        DetectAllComponentsThisSample(pFile, pRow, 0, nMode, 1, 0, 1, nullptr);
        if (pDone)
            ++*pDone;
    }
}

void CBemrinEngine::DetectAllComponentsTheseSamples(CTalloFile* pFile, const std::vector<CSeqRow*>& rows, int nMode,
                                                    const std::atomic<bool>* pCancel, std::atomic<int>* pDone)
{
    if (!pFile)
        return;
    COstrelPeakDetection detection;
    Prepare(detection, pFile);
    // Which samples were detected (by row number): after a cancel only those are
    // quantitated again, the others keep what they had.
    std::vector<char> detected(size_t(pFile->NumSeqRows()), 0);
    bemrin::BatchControl control;
    control.cancel = pCancel;
    control.releaseRawData = true;
    // May run on several worker threads at once. Each row number has its own char, so different
    // samples write different memory; the packed bits of a vector<bool> would be shared between
    // neighbours.
    control.sampleDetected = [pDone, &detected](const CSeqRow& row, const CRawfile*) {
        // With 5 rows in the file, numbers 0 to 4 are marked; a row outside that range is counted
        // as done but not quantitated below.
        if (row.RowNumber() >= 0 && size_t(row.RowNumber()) < detected.size())
            detected[size_t(row.RowNumber())] = 1;
        if (pDone)
            ++*pDone;
    };
    detection.SetBatchControl(control);
    const std::vector<const CSeqRow*> samples(rows.begin(), rows.end());
    detection.DetectSamples(&samples, nullptr, m_threads);
    // The curves are not fitted again: each sample's amounts come from them as they are.
    COstrelQuantitation quantitation(pFile);
    // Runs after the detection has returned, in the caller's thread and in the order of rows. If
    // rows 0 and 2 were detected before a cancel, the marks read 1, 0, 1 and row 1 is passed over.
    for (CSeqRow* pRow : rows)
        if (pRow && pRow->RowNumber() >= 0 && size_t(pRow->RowNumber()) < detected.size()
            && detected[size_t(pRow->RowNumber())])
            quantitation.QuantitateAllComponentsThisSample(pRow, nMode);
}

int CBemrinEngine::DetectAllComponentsThisSample(CTalloFile* pFile, CSeqRow* pRow, int nPreviousMode, int nMode,
                                                 int nQuantitate, int nCalibrate, int nKeepRows,
                                                 QString* pErrorFile)
{
    COstrelPeakDetection detection;
    Prepare(detection, pFile);
    const int nResult =
        detection.DetectAllComponentsThisSample(pRow, nPreviousMode, nMode, nQuantitate, nCalibrate, nKeepRows);
    // Zero means failure here: only then is the detector asked for the file name, and it must be
    // asked before it goes out of scope. A nonzero result clears what the caller's string held.
    if (pErrorFile)
        *pErrorFile = nResult ? QString() : detection.GetErrorFilename();
    return nResult;
}

void CBemrinEngine::AutoDetectPestraInitialValuesCurrentComponent(CTalloFile* pFile, CComponentIO* pWorking,
                                                                  CTalloComponent* pComponent, CSeqRow* pRow)
{
    COstrelPeakDetection detection;
    Prepare(detection, pFile);
    detection.AutoDetectPestraInitialValuesCurrentComponent(pWorking, pComponent, pRow);
}

int CBemrinEngine::ManualIntegrate(CTalloFile* pFile, CRawfile* pRaw, CPeak* pPeak, CComponentIO* pSettings,
                                   int nFlags)
{
    COstrelPeakDetection detection;
    Prepare(detection, pFile);
    // The caller's raw file is given to the detector before the integration, which takes no
    // sequence row to find one by.
    detection.SetRawfile(pRaw);
    return detection.ManualIntegrate(pPeak, pSettings, nFlags);
}

void CBemrinEngine::CalibrateThisComponent(CTalloFile* pFile, CTalloComponent* pComponent, int nMode, int nReserved,
                                           CComponentIO* pBracketComponent)
{
    // The quantitation object is a temporary that ends with this statement; trace provider and
    // thread count play no part in it.
    COstrelQuantitation(pFile).CalibrateThisComponent(pComponent, nMode, nReserved, pBracketComponent);
}

void CBemrinEngine::QuantitateThisComponentThisSample(CTalloFile* pFile, CTalloComponent* pComponent,
                                                      CSeqRow* pRow, int nMode)
{
    COstrelQuantitation(pFile).QuantitateThisComponentThisSample(pComponent, pRow, nMode);
}

void CBemrinEngine::QuantitateAllComponentsThisSample(CTalloFile* pFile, CSeqRow* pRow, int nMode)
{
    COstrelQuantitation(pFile).QuantitateAllComponentsThisSample(pRow, nMode);
}

void CBemrinEngine::CalcPercentRSDsThisComponent(CTalloFile* pFile, CTalloComponent* pComponent)
{
    COstrelQuantitation(pFile).CalcPercentRSDsThisComponent(pComponent);
}

void CBemrinEngine::CalcPercentRSDsAllComponents(CTalloFile* pFile)
{
    COstrelQuantitation(pFile).CalcPercentRSDsAllComponents();
}
