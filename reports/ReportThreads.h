#pragma once
// The two report jobs: the report generator job (COstrelReportThread, mutex
// "OstrelReportThread37913", string 10117: report sections and the two spreadsheet
// summaries) and the sample and summary report job (CMerovanReportThread, mutex
// "MerovanReportThread37913", string 10123: the templates of the processing method).
// A job is a heap object: its creator sets the flags and the document's abort event and
// starts it; from then on its worker thread owns it and deletes it.
//
// A job takes everything it reads of the document and the application on the UI thread
// when it is built (its own copy of the data, the e-signature lists, the identity, the
// component names); its worker then reads nothing of the document and talks to the user
// through the prompt service only. Its temporary files live in a folder of its own,
// removed whatever the outcome.

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

#include "document/AbortEvent.h"
#include "reports/ReportJobStatus.h"
#include "suite/ambrel/Trail.h"

class CTalloFile;
class CBracket;
class CProcMethod;
class CMerovanDoc;
class CGRD_WordDriver;
class CJQReportGenerator;
class CSummaryBase;
class QTemporaryDir;
struct CTemplatePlot;

// Jobs started and not yet ended, and a wait for them all (tests and shut-down).
int RunningReportJobs();
bool WaitForReportJobs(int nTimeoutMs);

// What a job takes of the document and the application when it is built.
struct CReportJobContext {
    QStringList signatures1, signatures2, signatures3, signatures4;
    QString strUserName;
    QString strFullName;
    QString strComponentName;       // of the document's information record
    QString strCurrentComponent;    // the document's current component (snapshots)
    int nCurrentRow = -1;           // the current sample's sequence row (snapshots)
    QString strDataSet;             // of the audit log report
    AmbrelTrailPlace auditTrail;    // where the session's trail is read
    QVariantMap printerSettings;    // the shared printer settings
    QString strBracket;             // the bracket in use, as every summary's heading names it
    // The signature text of the spreadsheet summaries and the cover page.
    QString SignatureText(const QDateTime& now) const;
    bool IsSigned() const { return !signatures1.isEmpty(); }
    static CReportJobContext FromDocument(const CMerovanDoc* pDoc);
};

// "_" and the stamp yymmddhhmmss of the time before the extension when a file of the
// path exists; when the stamped name is taken too, "_2", "_3" ... follow until free.
void MakeUniqueFileName(QString& strPath, const QDateTime& now = QDateTime::currentDateTime());

// The plots of a snapshot section (2 peak and calibration, 3 calibration, 4 peak) of a
// component, drawn by the views' plot classes on the GUI thread at print resolution.
// The program registers one; without one the snapshot sections fail with their plot
// message.
class CSnapshotRenderer {
public:
    virtual ~CSnapshotRenderer() = default;
    // nRow: the sequence row of the sample current when the job was built.
    virtual QList<QPair<QString, QImage>> Render(int nSection, const CTalloFile& file, const QString& strComponent,
                                                 int nRow) = 0;
};
CSnapshotRenderer* SetSnapshotRenderer(CSnapshotRenderer* pRenderer);
// The registered one (null when none).
CSnapshotRenderer* SnapshotRenderer();

// The audit log report's rows of a data set (header first, then the nLimit newest);
// false with the reason when the trail cannot be read (none in use, the compliance
// server not reached): never an empty log for one that could not be read.
bool ReadAuditRows(const AmbrelTrailPlace& place, const QString& strDataSet, QList<QStringList>* pRows,
                   QString* pError, int nLimit = 2000);

class COstrelReportThread {
public:
    // Refills the document's e-signature lists; signed reports of a modified document
    // need a successful Save As (then the modified flag is cleared), else the job
    // refuses: m_bConstructed stays false and the creator deletes it.
    COstrelReportThread(const CTalloFile& file, int nSignatureLineFlag);
    virtual ~COstrelReportThread();
    COstrelReportThread(const COstrelReportThread&) = delete;
    COstrelReportThread& operator=(const COstrelReportThread&) = delete;

    // Starts the worker (normal priority); false, starting nothing, for a refused job.
    // From a true answer on the job belongs to its thread.
    bool StartThread();

    // Job flags (all false after construction), set by the starter before the start.
    bool m_bComponentReport = false;
    bool m_bQCReport = false;
    bool m_bShortExcelSummary = false;
    bool m_bFullExcelSummary = false;
    bool m_bAuditReport = false;
    int m_nSignatureLineFlag = 0;
    bool m_bPrintShortSummary = false;
    bool m_bPeakAndCalibrationReport = false;
    bool m_bCalibrationReport = false;
    bool m_bPeakReport = false;
    bool m_bCoverPage = false;
    int m_nOutputMode = 0;               // 0 print only, 1 save only, 2 print and save
    // Recorded (LogEvent) once the printer is chosen and the job's turn has come.
    QString m_strStartedEvent;
    QString m_strStartedDetail;
    CAbortEventPtr m_hAbortEvent;        // the document's, set by the starter
    bool m_bConstructed = false;

    // The job's own copy of the quantitation file (null for a refused job).
    const CTalloFile* GetTalloFile() const { return m_pTalloFile.get(); }
    const CReportJobContext& Context() const { return m_context; }
    CReportJobStatusPtr Status() const { return m_pStatus; }

protected:
    // Creates the generator and asks for the printer as far as the flags need them;
    // false ends the job. Runs before the job waits for its turn.
    virtual bool Initialize();
    // The requested sections and summaries in their order; false when one failed.
    virtual bool GenerateAll();
    virtual void Shutdown();
    // One section (0 cover page ... 6 audit, 7 short, 8 long summary): true also when
    // skipped because of the abort event.
    virtual bool GenerateSection(int nSection);
    bool GenerateShortSummary();
    bool GenerateFullSummary();
    // One word-processor section (0-6): write, then save and / or print and close.
    bool GenerateWordSection(int nSection);
    // Replaces the printer settings; false when the user cancels.
    bool DoPrintSetup();
    bool FinishReport(unsigned nSuffix, bool bWritten);
    bool IsAborted() const;
    bool HasWordSections() const;

private:
    static void ThreadProc(COstrelReportThread* pJob);
    bool GenerateSummary(CSummaryBase& summary, const QString& strSuffix, unsigned nFailedId);
    // Report files are named after the document (folder and base name); a document
    // without a file ("ExcelExp") puts them into row 0's folder. Empty without a folder.
    QString ReportBasePath() const;
    std::unique_ptr<CTalloFile> m_pTalloFile;
    std::unique_ptr<CJQReportGenerator> m_pGenerator;
    CReportJobContext m_context;
    QVariantMap m_printerSettings;
    QList<QStringList> m_auditRows;
    QString m_auditError;   // why the audit log's rows could not be read
    CReportJobStatusPtr m_pStatus;
};

class CMerovanReportThread {
public:
    explicit CMerovanReportThread(const CBracket& bracket);
    virtual ~CMerovanReportThread();
    CMerovanReportThread(const CMerovanReportThread&) = delete;
    CMerovanReportThread& operator=(const CMerovanReportThread&) = delete;

    bool StartThread();

    CAbortEventPtr m_hAbortEvent;        // the document's, set by the starter
    bool m_bSampleReports = false;
    bool m_bSummaryReports = false;

    CBracket* GetBracket() const { return m_pBracket.get(); }
    const CReportJobContext& Context() const { return m_context; }
    CReportJobStatusPtr Status() const { return m_pStatus; }
    // Replaces the template driver (tests record its calls).
    void SetWordDriver(std::unique_ptr<CGRD_WordDriver> pDriver);
    // The job's temporary folder while a kind runs (empty otherwise).
    QString TempFolder() const;

    // The extension of a save-as code ("" for an unknown code or 0).
    static QString GetSaveAsExtension(int nCode);
    // In double quotes (quotes already there are kept).
    static void AddQuotes(QString& strText);
    // True when the template's extension equals the external program's, letter case
    // counting.
    static bool IsDremsaTemplate(const QString& strTemplate);

protected:
    // 1 when every kind asked for produced its reports (or the abort event stopped the
    // job before it began), 0 when a kind produced nothing.
    int Run();
    // One kind each: the number of reports produced.
    virtual int PrintSampleReports();
    virtual int PrintSummaryReports();
    // Runs the template through the driver; true when it made the report.
    virtual bool GenerateWordReport(const QString& strTemplate, const QString& strListFile,
                                    const QString& strKind, const QString& strSampleFile);
    // Runs the external program with the template and the list file as two arguments;
    // true when it ran and ended with 0.
    virtual bool RunDremsaProgram(const QString& strTemplate, const QString& strListFile);
    bool IsAborted() const;
    // The template's path: one named without a folder lies beside the method's file,
    // else in the raw data folder.
    QString ResolveTemplate(const QString& strTemplate, const QString& strRawFolder) const;
    // The job's temporary folder of a kind (removed with it); false when none can be made.
    bool MakeTempFolder();
    // A template's chromatogram or curve of the job's own bracket, drawn by the views'
    // plots (the registered snapshot renderer); null when there is none to draw.
    QImage DrawTemplatePlot(const CTemplatePlot& plot) const;

private:
    static void ThreadProc(CMerovanReportThread* pJob);
    // One report: list file, template or program, tracking; true when produced. False
    // in *pListFailed when the list file could not be written.
    bool ProduceReport(const QString& strName, int nSaveAs, const QString& strTarget, bool bSummary,
                       const QString& strRawFolder, const QString& strDataFile, const QString& strSampleFile,
                       bool* pListFailed);
    std::unique_ptr<CBracket> m_pBracket;
    CTalloFile* m_pTalloFile = nullptr;
    CProcMethod* m_pProcMethod = nullptr;
    std::unique_ptr<CGRD_WordDriver> m_wordDriver;
    std::unique_ptr<QTemporaryDir> m_pTempDir;
    CMerovanDoc* m_pDoc = nullptr;
    CReportJobContext m_context;
    CReportJobStatusPtr m_pStatus;
    int m_nProduced = 0;
};

// The document's starter of generator jobs (registered by the program at start-up).
void RegisterReportJobStarter();
