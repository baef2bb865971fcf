#pragma once
// A recording engine for batches of several brackets: besides its own record it notes
// each manual integration, calibration and quantitation as a line that starts with the
// bracket the call was made in ("b2 Calibrate T", "b0 Quantitate u0"; "b-1" for a file
// of no bracket).

#include "platform/WaitCursor.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/TalloFile.h"
#include "tests/support/RecordingEngine.h"

#include <QStringList>

class BracketEngine : public CRecordingEngine {
public:
    // "b<bracket> ManualIntegrate method <detection method> algorithm <algorithm> flags
    // <flags> depth <wait cursor depth>"
    int ManualIntegrate(CTalloFile* pFile, CRawfile* pRaw, CPeak* pPeak, CComponentIO* pSettings, int nFlags) override
    {
        calls << QStringLiteral("b%1 ManualIntegrate method %2 algorithm %3 flags %4 depth %5")
                     .arg(BracketOf(pFile))
                     .arg(pPeak ? pPeak->DetectionMethod() : -9)
                     .arg(pSettings ? pSettings->PeakDetectionAlgorithm() : -9)
                     .arg(nFlags)
                     .arg(platform::WaitCursorDepth());
        return CRecordingEngine::ManualIntegrate(pFile, pRaw, pPeak, pSettings, nFlags);
    }
    // "b<bracket> Calibrate <component>"
    void CalibrateThisComponent(CTalloFile* pFile, CTalloComponent* pComponent, int nMode, int nReserved,
                                CComponentIO* pBracketComponent) override
    {
        calls << QStringLiteral("b%1 Calibrate %2").arg(BracketOf(pFile)).arg(pComponent->MethodSettings().ComponentName());
        CRecordingEngine::CalibrateThisComponent(pFile, pComponent, nMode, nReserved, pBracketComponent);
    }
    // "b<bracket> Quantitate <raw file of the row>"
    void QuantitateAllComponentsThisSample(CTalloFile* pFile, CSeqRow* pRow, int nMode) override
    {
        calls << QStringLiteral("b%1 Quantitate %2").arg(BracketOf(pFile)).arg(pRow->RawFile());
        CRecordingEngine::QuantitateAllComponentsThisSample(pFile, pRow, nMode);
    }
    int BracketOf(const CTalloFile* pFile) const
    {
        for (int b = 0; kvr && b < kvr->NumBrackets(); ++b)
            if (kvr->Bracket(b)->GetTalloFile() == pFile)
                return b;
        return -1;
    }

    CKVRFile* kvr = nullptr;
    QStringList calls;
};
