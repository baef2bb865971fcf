#include "document/ProcessingEngine.h"

#include "suite/bemrin/OstrelQuantitation.h"

void CBemrinEngine::Prepare(COstrelPeakDetection& detection, CTalloFile* pFile) const
{
    detection.SetTallofile(pFile);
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

int CBemrinEngine::DetectThisComponentAllSamples(CTalloFile* pFile, CTalloComponent* pComponent, int nSampleSet,
                                                 int nMode, int nReserved)
{
    COstrelPeakDetection detection;
    Prepare(detection, pFile);
    return detection.DetectThisComponentAllSamples(pComponent, nSampleSet, nMode, nReserved);
}

int CBemrinEngine::DetectAllComponentsThisSample(CTalloFile* pFile, CSeqRow* pRow, int nPreviousMode, int nMode,
                                                 int nQuantitate, int nCalibrate, int nKeepRows,
                                                 QString* pErrorFile)
{
    COstrelPeakDetection detection;
    Prepare(detection, pFile);
    const int nResult =
        detection.DetectAllComponentsThisSample(pRow, nPreviousMode, nMode, nQuantitate, nCalibrate, nKeepRows);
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
    detection.SetRawfile(pRaw);
    return detection.ManualIntegrate(pPeak, pSettings, nFlags);
}

void CBemrinEngine::CalibrateThisComponent(CTalloFile* pFile, CTalloComponent* pComponent, int nMode, int nReserved,
                                           CComponentIO* pBracketComponent)
{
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
