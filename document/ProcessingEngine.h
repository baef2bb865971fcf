#pragma once
// The document's road to the peak-detection and quantitation engine: one call per
// engine operation the document uses, each naming the bracket file it works on. The
// built-in engine makes the engine object for one operation; tests install a recording
// stand-in (CMerovanDoc::SetEngine).

#include <QString>

#include <atomic>
#include <vector>

#include "suite/bemrin/OstrelPeakDetection.h"

class CComponentIO;
class CPeak;
class CRawfile;
class CSeqRow;
class CTalloComponent;
class CTalloFile;

class CProcessingEngine {
public:
    virtual ~CProcessingEngine() = default;

    // --- detection ---
    virtual int DetectThisComponentThisSample(CTalloFile* pFile, CTalloComponent* pComponent, CSeqRow* pRow,
                                              int nPreviousMode, int nMode, int nReserved, int nRedetect) = 0;
    virtual int DetectThisComponentAllSamples(CTalloFile* pFile, CTalloComponent* pComponent, int nSampleSet,
                                              int nMode, int nReserved) = 0;
    // *pErrorFile (when given) receives the file of a failure, empty without one.
    virtual int DetectAllComponentsThisSample(CTalloFile* pFile, CSeqRow* pRow, int nPreviousMode, int nMode,
                                              int nQuantitate, int nCalibrate, int nKeepRows,
                                              QString* pErrorFile) = 0;
    // Every component detected again in each of the samples (rows that exist are kept)
    // and each sample quantitated with the curves as they stand. The samples may be
    // detected in parallel; the results are those of one DetectAllComponentsThisSample
    // (row, 0, nMode, 1, 0, 1) after another, which is what this default does. Once
    // *pCancel is set no further sample is started; pDone (when given) counts the
    // samples detected, from any thread.
    virtual void DetectAllComponentsTheseSamples(CTalloFile* pFile, const std::vector<CSeqRow*>& rows, int nMode,
                                                 const std::atomic<bool>* pCancel, std::atomic<int>* pDone);
    virtual void AutoDetectPestraInitialValuesCurrentComponent(CTalloFile* pFile, CComponentIO* pWorking,
                                                               CTalloComponent* pComponent, CSeqRow* pRow) = 0;
    // Completes a manual peak from its two edges with the raw file's trace.
    virtual int ManualIntegrate(CTalloFile* pFile, CRawfile* pRaw, CPeak* pPeak, CComponentIO* pSettings,
                                int nFlags) = 0;

    // --- calibration and quantitation ---
    virtual void CalibrateThisComponent(CTalloFile* pFile, CTalloComponent* pComponent, int nMode, int nReserved,
                                        CComponentIO* pBracketComponent) = 0;
    virtual void QuantitateThisComponentThisSample(CTalloFile* pFile, CTalloComponent* pComponent, CSeqRow* pRow,
                                                   int nMode) = 0;
    virtual void QuantitateAllComponentsThisSample(CTalloFile* pFile, CSeqRow* pRow, int nMode) = 0;
    virtual void CalcPercentRSDsThisComponent(CTalloFile* pFile, CTalloComponent* pComponent) = 0;
    virtual void CalcPercentRSDsAllComponents(CTalloFile* pFile) = 0;
};

// The engine of the program: an engine object per call.
class CBemrinEngine : public CProcessingEngine {
public:
    int DetectThisComponentThisSample(CTalloFile* pFile, CTalloComponent* pComponent, CSeqRow* pRow,
                                      int nPreviousMode, int nMode, int nReserved, int nRedetect) override;
    int DetectThisComponentAllSamples(CTalloFile* pFile, CTalloComponent* pComponent, int nSampleSet, int nMode,
                                      int nReserved) override;
    int DetectAllComponentsThisSample(CTalloFile* pFile, CSeqRow* pRow, int nPreviousMode, int nMode,
                                      int nQuantitate, int nCalibrate, int nKeepRows, QString* pErrorFile) override;
    void DetectAllComponentsTheseSamples(CTalloFile* pFile, const std::vector<CSeqRow*>& rows, int nMode,
                                         const std::atomic<bool>* pCancel, std::atomic<int>* pDone) override;
    void AutoDetectPestraInitialValuesCurrentComponent(CTalloFile* pFile, CComponentIO* pWorking,
                                                       CTalloComponent* pComponent, CSeqRow* pRow) override;
    int ManualIntegrate(CTalloFile* pFile, CRawfile* pRaw, CPeak* pPeak, CComponentIO* pSettings,
                        int nFlags) override;
    void CalibrateThisComponent(CTalloFile* pFile, CTalloComponent* pComponent, int nMode, int nReserved,
                                CComponentIO* pBracketComponent) override;
    void QuantitateThisComponentThisSample(CTalloFile* pFile, CTalloComponent* pComponent, CSeqRow* pRow,
                                           int nMode) override;
    void QuantitateAllComponentsThisSample(CTalloFile* pFile, CSeqRow* pRow, int nMode) override;
    void CalcPercentRSDsThisComponent(CTalloFile* pFile, CTalloComponent* pComponent) override;
    void CalcPercentRSDsAllComponents(CTalloFile* pFile) override;

    // Raw-data access of the detections (benchmarks holding decoded traces); empty:
    // the samples' raw files.
    void SetTraceProvider(bemrin::TraceProvider provider) { m_provider = std::move(provider); }
    // Workers of the roads over many samples (a component detected in all samples, every
    // component in many samples); 0: one per core.
    void SetThreads(int threads) { m_threads = threads; }

private:
    void Prepare(COstrelPeakDetection& detection, CTalloFile* pFile) const;
    bemrin::TraceProvider m_provider;
    int m_threads = 0;
};
