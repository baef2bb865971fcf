#pragma once
// The application object: one for the process (theApp). It owns the compliance session,
// the security client, the identity texts, the pending audit batches, the shared printer
// settings and the one document, and it runs start-up.
//
// Start-up (InitInstance) is a headless decision procedure: every question goes through
// the prompt service and every window operation through the registered CAppShell, so
// the whole procedure runs in tests without a display.

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

#include "compliance/AppServices.h"
#include "platform/Commands.h"
#include "reports/core/ReportServices.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditRecords.h"
#include "suite/grolix/DisplayOptions.h"
#include "views/core/ViewServices.h"

class CSecurityCheck;
class CMerovanDoc;
class CAppShell;
class CStartupServices;

// The command line by the framework's rules: nothing, or one file path. Arguments that
// start with '-' are options of the toolkit and are skipped; a second path is ignored.
struct CCommandLineInfo {
    QString m_strFileName;
    bool HasPath() const { return !m_strFileName.isEmpty(); }
    static CCommandLineInfo Parse(const QStringList& arguments);   // arguments[0] = program
};

// A confirmed print set-up: the printer settings the user chose (printer name,
// orientation, paper, copies ... as the GUI's dialog reports them). The caller deletes it.
struct CPrintDialog {
    QVariantMap m_devMode;
};

// The application implements what the core (CAppServices), the views (CViewServices)
// and the reports (CReportServices) need of it and registers itself there while it exists.
class CMerovanApp : public CAppServices, public CViewServices, public CReportServices {
public:
    CMerovanApp();
    ~CMerovanApp() override;
    CMerovanApp(const CMerovanApp&) = delete;
    CMerovanApp& operator=(const CMerovanApp&) = delete;

    // --- start-up ---
    // The windowing side and the services start-up asks (neither is owned; a null
    // services pointer means the real ones). Set before InitInstance.
    void SetShell(CAppShell* pShell) { m_pShell = pShell; }
    CAppShell* GetShell() const { return m_pShell; }
    void SetStartupServices(CStartupServices* pServices) { m_pServices = pServices; }

    // Runs start-up with the process arguments (arguments[0] = program). False: the
    // process ends (the reason has been shown, or nothing is shown where none is due).
    bool InitInstance(const QStringList& arguments);
    const CCommandLineInfo& CommandLine() const { return m_cmdInfo; }

    // Ends the run: the document goes (it writes its profile values), the security
    // client logs "Application stopped" when it exists and is deleted, the batches are
    // dropped. Runs once; the destructor runs it when nobody did.
    void Terminate();

    // --- identity (copies, read afresh for every audit record) ---
    QString GetComputerName() const override { return m_strComputerName; }
    QString GetUserName() const override { return m_strUserName; }
    QString GetFullName() const override { return m_strFullName; }
    QString GetAppTitle() const override { return m_strAppTitle; }
    // The data set can change on the UI thread (Change Dataset Name) while a report
    // worker builds a committed record, so it is read and set under a lock.
    QString GetDataSetName() const override { QMutexLocker lock(&m_csIdentity); return m_strDataSetName; }
    void SetDataSetName(const QString& name) { QMutexLocker lock(&m_csIdentity); m_strDataSetName = name; }
    void InitIdentity();

    // --- the one document ---
    CMerovanDoc* GetDocument() const override { return m_pDocument; }
    void SetDocument(CMerovanDoc* pDocument) override { m_pDocument = pDocument; }

    // --- what the core reads of the application (CAppServices) ---
    QString GetAppKey() const override { return m_strAppKey; }
    CAmbrel& GetComplianceSession() override { return m_complianceSession; }
    CSecurityCheck* GetSecurityClient() const override { return m_pSecurity; }
    CDBHistoryArray* GetSheetHistory() override { return m_pSheetHistory; }
    CDBHistoryArray* GetReportHistory() override { return m_pReportHistory; }
    CDBEventArray* GetReportEvents() override { return m_pReportEvents; }
    // Post a command to the main window (nothing without a shell).
    void PostToMainWindow(unsigned nId) override;

    // --- file tracking (app/core/FileTracking.cpp) ---
    // A file-tracking record (nAction 0 new, 16 replaced) logged into the application's
    // session, then everything waiting there committed. Nothing while logging is off.
    void LogFileTracking(const QString& strPath, int nAction) override;
    // The same record written and committed through a short-lived session of its own
    // (the application's session is not touched). Safe from a worker thread.
    void LogFileTrackingCommitted(const QString& strPath, int nAction) override;
    int BeginDocumentSave(const QString& strPath, const QByteArray& sha256, int nAction, QString* pError) override;
    void EndDocumentSave(const QString& strPath, bool bWritten) override;
    // The record both build: identity, local time, action, name and folder of the path.
    DBFileTrackingRecord MakeFileTrackingRecord(const QString& strPath, int nAction) const;

    // --- data set ---
    // False when the user cancelled the data-set dialog.
    bool SelectDataSet(bool bFromMenu) override;
    bool IsComplianceLogging() const override { return m_bComplianceLogging; }

    // --- commands of the application object ---
    void OnAppAbout();
    void OnFilePrintSetup();
    void OnFileOpen();
    void OnFileNew();
    // Opens a file by path (a recent-file entry, the command line, a dropped file, a later
    // instance's request): the save question, then the loader of the file's type. The
    // document, or null when nothing was opened. An opened file joins the recent files.
    CMerovanDoc* OpenDocumentFile(const QString& strPath);
    // The open request of a later instance. Until start-up has chosen the data set the
    // path waits (the open's audit records need the identity, the registered session and
    // the data set); start-up then opens it in place of the File Open dialog. While an
    // open runs (its questions keep the events going) the path waits too, and is opened
    // once that open has returned to the event loop.
    void OpenRequestFromOtherInstance(const QString& strPath);
    QStringList PendingOpenRequests() const { return m_pendingOpens; }
    // A recent-file entry (0 = newest): opened by path; an entry that does not open
    // leaves the list.
    CMerovanDoc* OnOpenRecentFile(int nIndex);
    void ShowOpenErrorDialog();
    // The product text of the About box, made from the full title and the application name.
    static QString AboutProductText(const QString& strFullTitle, const QString& strAppName);

    // Print set-up under the page-setup lock; the confirmed dialog (the caller deletes
    // it) or null when cancelled. Safe to call from a worker thread.
    CPrintDialog* DoPageSetupDialog();
    QVariantMap GetPrinterSettings() const override;
    // The same for the reports: the confirmed settings, or false when cancelled.
    bool RunPageSetup(QVariantMap& printerSettings) override;

    // The application's command target (routed last: view, document, frame, application).
    platform::CommandTarget* GetCommandTarget() { return &m_commands; }

    // Idle processing, run by the event loop when it has nothing else to do; lCount counts
    // the calls since the last message (from 0). True when more idle time is wanted.
    bool OnIdle(long lCount);

    // --- display options (one settings key per group, read and written whole) ---
    // What the views read and keep (CViewServices).
    ChroDisplayOptions& GetChroDisplayOptions() override { return m_chroDisplayOptions; }
    SpecDisplayOptions& GetSpecDisplayOptions() override { return m_specDisplayOptions; }
    bool AreChroDisplayOptionsStored() const override { return m_bChroOptionsStored; }
    // Saves the chromatogram groups and sets m_bChroOptionsStored.
    void StoreChroDisplayOptions() override;
    // True when all five chromatogram keys exist (nothing is created); sets
    // m_bChroOptionsStored.
    bool ChroDisplayOptionsStored();
    // Groups with a key are read (a group with a missing or unreadable value keeps all
    // its members); groups without one are created from the current values.
    void LoadChroDisplayOptions();
    void LoadSpecDisplayOptions();
    void SaveChroDisplayOptions();
    void SaveSpecDisplayOptions();
    // Writes only "LabelDecimals" of the spectrum labels and sets the record's decimals.
    void SetSpecLabelDecimals(int nDecimals) override;
    void LoadChroLabels();
    void LoadChroStyle();
    void LoadChroColors();
    void LoadChroNormalization();
    void LoadChroAxes();
    void SaveChroLabels();
    void SaveChroStyle();
    void SaveChroColors();
    void SaveChroNormalization();
    void SaveChroAxes();
    void LoadSpecLabels();
    void LoadSpecStyle();
    void LoadSpecColors();
    void LoadSpecNormalization();
    void LoadSpecAxes();
    void SaveSpecLabels();
    void SaveSpecStyle();
    void SaveSpecColors();
    void SaveSpecNormalization();
    void SaveSpecAxes();

    // --- recent files (4 entries, newest first, kept in the profile) ---
    void AddToRecentFileList(const QString& strPath);
    void RemoveFromRecentFileList(const QString& strPath);
    QStringList GetRecentFileList() const { return m_recentFiles; }
    static constexpr int kRecentFileCount = 4;

    // --- fields (declaration order as the program defines them) ---
    QString m_strAppKey;                   // the application name ("Merovan"); per-user key
    mutable QMutex m_csPageSetup;          // guards the shared printer settings
    CMerovanDoc* m_pDocument = nullptr;    // the one document (registered by its OnNewDocument)
    bool m_bChroOptionsStored = false;     // chromatogram display-option keys existed
    ChroDisplayOptions m_chroDisplayOptions;
    SpecDisplayOptions m_specDisplayOptions;
    CAmbrel m_complianceSession;           // the application's compliance session (UI thread)
    bool m_bComplianceLogging = false;     // compliance logging on
    QString m_strFullName;
    QString m_strUserName;
    QString m_strComputerName;
    QString m_strAppTitle;
    QString m_strDataSetName;
    mutable QMutex m_csIdentity;          // guards m_strDataSetName against worker reads
    CSecurityCheck* m_pSecurity = nullptr; // the security client, owned

    // Pending batches. They exist for the whole life of the object (start-up empties
    // them after registration), so no caller ever meets a null batch.
    CDBHistoryArray* m_pSheetHistory = nullptr;
    CDBHistoryArray* m_pReportHistory = nullptr;
    CDBEventArray* m_pReportEvents = nullptr;

private:
    CStartupServices& Services();
    void LoadRecentFileList();
    void SaveRecentFileList() const;
    bool IsNothingLoaded() const;
    // The one dispatch by type behind File Open and every open by path.
    enum class OpenOutcome { Opened, Cancelled, Refused, Failed };
    OpenOutcome OpenByType(const QString& strPath, bool bAskSave, bool bFromDialog);
    OpenOutcome m_lastOpenOutcome = OpenOutcome::Failed;

    CAppShell* m_pShell = nullptr;
    CStartupServices* m_pServices = nullptr;
    std::unique_ptr<CStartupServices> m_pDefaultServices;
    std::unique_ptr<CMerovanDoc> m_pOwnedDocument;   // the template's document
    CCommandLineInfo m_cmdInfo;
    QStringList m_recentFiles;
    QVariantMap m_devMode;                 // shared printer settings (empty: none yet)
    bool m_bTerminated = false;
    bool m_bReadyForOpen = false;          // identity, session and data set exist
    QStringList m_pendingOpens;            // open requests that came before that, or during an open
    int m_nOpensRunning = 0;               // opens under way (File Open, by path)
    std::unique_ptr<QObject> m_pOpenQueue; // receives the queued run of the waiting requests
    class COpenRun;
    void RunPendingOpens();
    void RetryPendingOpensLater();
    bool OpenWouldEnterAJob() const;
    void SayOpenNotDone(const QString& strPath) const;
    platform::CommandMap m_commands;
    CAppServices* m_pPreviousServices = nullptr;   // registered before this one
    CViewServices* m_pPreviousViewServices = nullptr;
    CReportServices* m_pPreviousReportServices = nullptr;
};

extern CMerovanApp theApp;
