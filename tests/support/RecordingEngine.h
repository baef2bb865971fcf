#pragma once
// An engine for the document's tests: records every call (operation and arguments, in
// order) as a line of text and, when given a real engine, hands the call on to it.
//
//   "DetectThisComponentThisSample(Caffeine, row 3, 0, 2, 0, 1)"
//   "CalibrateThisComponent(Caffeine, 2, 0, bracket Caffeine)"
//
// A component is written by name, a sequence row as "row <row number>", a bracket
// component as "bracket <name>" or "none", a settings record or peak as "settings" /
// "peak" (or "none").

#include <QStringList>

#include "document/ProcessingEngine.h"

class CRecordingEngine : public CProcessingEngine {
public:
    explicit CRecordingEngine(CProcessingEngine* pForward = nullptr) : m_pForward(pForward) {}

    const QStringList& Calls() const { return m_calls; }
    // The calls whose text starts with the operation's name.
    QStringList CallsOf(const QString& strOperation) const;
    void Clear() { m_calls.clear(); }
    // The answer of detections and manual integration when nothing is forwarded.
    void SetResult(int nResult) { m_nResult = nResult; }

    int DetectThisComponentThisSample(CTalloFile* pFile, CTalloComponent* pComponent, CSeqRow* pRow,
                                      int nPreviousMode, int nMode, int nReserved, int nRedetect) override;
    int DetectThisComponentAllSamples(CTalloFile* pFile, CTalloComponent* pComponent, int nSampleSet, int nMode,
                                      int nReserved) override;
    int DetectAllComponentsThisSample(CTalloFile* pFile, CSeqRow* pRow, int nPreviousMode, int nMode,
                                      int nQuantitate, int nCalibrate, int nKeepRows, QString* pErrorFile) override;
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

private:
    void Record(const QString& strOperation, const QStringList& args);

    CProcessingEngine* m_pForward;
    QStringList m_calls;
    int m_nResult = 1;
};
