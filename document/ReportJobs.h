#pragma once
// What the document asks of the report jobs: starting a generator job for its commands.
// The reports library implements the starter and registers it when the program starts;
// without one the commands start nothing.

#include <QString>

class CTalloFile;
class CBracket;

// The generator job's flags a starter sets before the start (the others stay 0).
struct CGeneratorJobFlags {
    bool bComponentReport = false;
    bool bQCReport = false;
    bool bShortExcelSummary = false;
    bool bFullExcelSummary = false;
    bool bAuditReport = false;
    bool bPrintShortSummary = false;
    bool bCoverPage = false;
    bool bPeakAndCalibrationReport = false;
    bool bCalibrationReport = false;
    bool bPeakReport = false;
    int nOutputMode = 0;     // 0 print only, 1 save only, 2 print and save
    // An event the job records once it has its printer and its turn (none when the Page
    // Setup is cancelled): "Print all views" of the snapshots, with its detail.
    QString strStartedEvent;
    QString strStartedDetail;
};

class CReportJobStarter {
public:
    virtual ~CReportJobStarter() = default;
    // Creates a generator job on the quantitation file with the signature-line flag,
    // sets the flags and the document's abort event and starts it. False when the job
    // refused at construction (it has then been deleted) or did not start.
    virtual bool StartGeneratorJob(const CTalloFile& file, int nSignatureLineFlag,
                                   const CGeneratorJobFlags& flags) = 0;
    // Starts a sample and summary report job on a copy of the bracket with the
    // document's abort event.
    virtual bool StartSampleJob(const CBracket& bracket, bool bSampleReports, bool bSummaryReports) = 0;
};

// The registered starter (null: none); answers the previous one.
CReportJobStarter* SetReportJobStarter(CReportJobStarter* pStarter);
CReportJobStarter* GetReportJobStarter();
