#include "app/core/MerovanApp.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QMutexLocker>
#include <mutex>
#include <utility>


#include "app/core/AppShell.h"
#include "app/core/AppTexts.h"
#include "app/core/DataSetListDlg.h"
#include "app/core/StartupServices.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "platform/Feedback.h"
#include "platform/Profile.h"
#include "platform/Progress.h"
#include "platform/PromptService.h"
#include "suite/sekvar/SecurityCheck.h"

CMerovanApp theApp;

namespace {
const QString kRecentSection = QStringLiteral("Recent File List");
const QString kUninitialized = QStringLiteral("Uninitialized");
} // namespace

// ---------------------------------------------------------------------------------
// Command line

CCommandLineInfo CCommandLineInfo::Parse(const QStringList& arguments) {
    CCommandLineInfo info;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a.isEmpty() || a.startsWith(u'-'))
            continue;
        if (info.m_strFileName.isEmpty())
            info.m_strFileName = a;
    }
    return info;
}

// ---------------------------------------------------------------------------------
// Construction and end

// An open under way: File Open or an open by path. Its questions run event loops of
// their own, in which a later instance's request arrives; such a request waits. When the
// last open under way returns, the waiting requests are run from the event loop, after
// the open's caller has finished with the document too.
class CMerovanApp::COpenRun {
public:
    explicit COpenRun(CMerovanApp& app) : m_app(app) { ++m_app.m_nOpensRunning; }
    ~COpenRun() {
        if (--m_app.m_nOpensRunning > 0 || !m_app.m_bReadyForOpen || m_app.m_pendingOpens.isEmpty())
            return;
        if (!m_app.m_pOpenQueue)
            m_app.m_pOpenQueue = std::make_unique<QObject>();
        QMetaObject::invokeMethod(m_app.m_pOpenQueue.get(), [app = &m_app] { app->RunPendingOpens(); },
                                  Qt::QueuedConnection);
    }
    COpenRun(const COpenRun&) = delete;
    COpenRun& operator=(const COpenRun&) = delete;

private:
    CMerovanApp& m_app;
};

CMerovanApp::CMerovanApp()
    : m_strAppKey(app::AppName())
    , m_pSheetHistory(new CDBHistoryArray)
    , m_pReportHistory(new CDBHistoryArray)
    , m_pReportEvents(new CDBEventArray) {
    m_commands.OnCommandId(app::kIdAppAbout, [this] { OnAppAbout(); });
    m_commands.OnCommandId(app::kIdFilePrintSetup, [this] { OnFilePrintSetup(); });
    m_commands.OnCommandId(app::kIdFileOpen, [this] { OnFileOpen(); });
    m_commands.OnCommandId(app::kIdFileNew, [this] { OnFileNew(); });
    m_pPreviousServices = RegisterAppServices(this);
    m_pPreviousViewServices = RegisterViewServices(this);
    m_pPreviousReportServices = RegisterReportServices(this);
}

CMerovanApp::~CMerovanApp() {
    Terminate();
    // Put back the application registered before this one (when this one still is).
    CAppServices* pCurrent = RegisterAppServices(m_pPreviousServices);
    if (pCurrent != this)
        RegisterAppServices(pCurrent);
    CViewServices* pCurrentViews = RegisterViewServices(m_pPreviousViewServices);
    if (pCurrentViews != this)
        RegisterViewServices(pCurrentViews);
    CReportServices* pCurrentReports = RegisterReportServices(m_pPreviousReportServices);
    if (pCurrentReports != this)
        RegisterReportServices(pCurrentReports);
}

void CMerovanApp::Terminate() {
    if (m_bTerminated)
        return;
    m_bTerminated = true;
    // Changes whose records still wait (work that left the document unmodified, as the
    // report options of the Reports dialog) go with the run: that is recorded, as for
    // work given up at the save question.
    if (m_bComplianceLogging && m_complianceSession.GetPendingHistoryCount() > 0) {
        const QString path = m_pDocument ? m_pDocument->GetCurrentFilePath() : QString();
        (void)DiscardWaitingRecords(path.isEmpty() || path == kUninitialized ? QString() : QuoteString(path));
    }
    // The document goes with the main window; its destructor writes its profile values.
    if (m_pOwnedDocument) {
        // The views leave the document first.
        if (m_pShell)
            m_pShell->ReleasePanes();
        // The display options are written when the document goes.
        SaveChroDisplayOptions();
        SaveSpecDisplayOptions();
        if (m_pDocument == m_pOwnedDocument.get())
            m_pDocument = nullptr;
        m_pOwnedDocument.reset();
    }
    if (m_pSecurity) {
        Services().LogSystemEvent(m_pSecurity, m_strAppTitle, QStringLiteral("Application stopped"));
        delete m_pSecurity;
        m_pSecurity = nullptr;
    }
    delete m_pSheetHistory;
    delete m_pReportHistory;
    delete m_pReportEvents;
    m_pSheetHistory = nullptr;
    m_pReportHistory = nullptr;
    m_pReportEvents = nullptr;
}

CStartupServices& CMerovanApp::Services() {
    if (m_pServices)
        return *m_pServices;
    if (!m_pDefaultServices)
        m_pDefaultServices = std::make_unique<CStartupServices>();
    return *m_pDefaultServices;
}

void CMerovanApp::PostToMainWindow(unsigned nId) {
    if (m_pShell)
        m_pShell->PostCommand(nId);
}

// ---------------------------------------------------------------------------------
// Start-up

bool CMerovanApp::InitInstance(const QStringList& arguments) {
    CStartupServices& svc = Services();

    // 1. The command line; the application name is the per-user key.
    m_cmdInfo = CCommandLineInfo::Parse(arguments);
    m_strAppKey = app::AppName();
    platform::SetProfileAppName(m_strAppKey);

    // 2. One instance: a later one hands its path to the running one and ends, without
    // a security client and without logging anything.
    if (m_pShell && !m_pShell->ClaimSingleInstance(m_cmdInfo.m_strFileName))
        return false;

    // 3. The security client; "Application started".
    m_pSecurity = svc.CreateSecurityClient();
    m_strAppTitle = app::AppName();
    svc.LogSystemEvent(m_pSecurity, m_strAppTitle, QStringLiteral("Application started"));

    // 4. The right to run the application (the refusal message is the check's own).
    if (!svc.AuthorizeOperation(app::kOpRunApplication, true, m_strAppKey, m_pSecurity,
                                QStringLiteral("Authorize Application"), QString()))
        return false;

    // 5. At least one of the two view rights.
    const bool bStdsForbidden = svc.IsCommandForbidden(app::kOpViewStdsAndQCs, m_pSecurity);
    const bool bAllForbidden = svc.IsCommandForbidden(app::kOpViewAll, m_pSecurity);
    if (bStdsForbidden && bAllForbidden) {
        platform::MessageBox(app::ViewOptionsDisallowedText());
        return false;
    }

    // 6. Embedding support and the profile root.
    if (m_pShell && !m_pShell->InitOle()) {
        platform::MessageBox(app::OleInitFailedText());
        return false;
    }

    // 7. The view rights decide what the results grids show.
    if (bStdsForbidden)
        platform::WriteProfileInt(QStringLiteral("Options"), QStringLiteral("ViewAllSamples"), 9);
    else if (bAllForbidden)
        platform::WriteProfileInt(QStringLiteral("Options"), QStringLiteral("ViewAllSamples"), 0);

    // 8. The recent-file list.
    LoadRecentFileList();

    // 9, 10. The single-document template's File New: the document, the main frame and
    // its view. A path on the command line is opened only once the identity, the
    // compliance session and the data set exist (below), so that its audit records
    // carry the user's identity and go to a registered session.
    m_pOwnedDocument = std::make_unique<CMerovanDoc>(this);
    // The display options are read when the document is made.
    ChroDisplayOptionsStored();
    LoadChroDisplayOptions();
    LoadSpecDisplayOptions();
    if (!m_pOwnedDocument->OnNewDocument())
        return false;
    if (m_pShell && !m_pShell->CreateMainFrame(m_pOwnedDocument.get()))
        return false;

    // 11. The menu filtered by the user's rights.
    if (m_pShell)
        m_pShell->LoadMenu(m_pSecurity);

    // 12. The mark by which a later instance finds this one.
    if (m_pShell)
        m_pShell->MarkMainWindow();

    // 13. Without a path: File New is posted, dropped files are accepted and the
    // document's path says that nothing is loaded.
    if (!m_cmdInfo.HasPath()) {
        PostToMainWindow(app::kIdFileNew);
        if (m_pShell)
            m_pShell->DragAcceptFiles();
        m_pOwnedDocument->SetCurrentFilePath(kUninitialized);
    }

    // 14. Identity.
    InitIdentity();

    // 15. The compliance session.
    m_bComplianceLogging = true;
    if (svc.ComplianceInit(m_complianceSession) != 0) {
        platform::MessageBox(app::ComplianceServiceFailedText());
        return false;
    }

    // 16. Registration.
    const long lResult = svc.ComplianceRegister(
        m_complianceSession,
        {m_strComputerName, m_strUserName, m_strFullName, m_strAppTitle, app::NotApplicable(),
         app::NotApplicable(), app::NotApplicable(), app::NotApplicable(), app::DeviceName()});
    switch (lResult) {
    case app::kRegisterOk:
        break;
    case app::kRegisterNotInUse:
        m_bComplianceLogging = false;
        break;
    case app::kRegisterConnectionDown:
        // Says which: a trail that cannot be reached, or one that is broken, and why.
        platform::MessageBox(svc.ConnectionDownText(m_complianceSession));
        break;
    case app::kRegisterRefused:
        platform::MessageBox(svc.ConnectFailedText(m_complianceSession));
        return false;
    default:
        svc.ComplianceLastErrorBox(m_complianceSession);
        return false;
    }

    // 17. The pending batches start empty.
    m_pSheetHistory->RemoveAll();
    m_pReportHistory->RemoveAll();
    m_pReportEvents->RemoveAll();

    // 18, 19. The data set.
    SetDataSetName(svc.ReadSelectedDataSet());
    if (!SelectDataSet(false))
        return false;

    // 20. The title.
    if (m_pShell)
        m_pShell->RefreshTitle();

    // 21. With a path: open it now (a failure ends the application, the open path has
    // shown its messages). Then the open requests of later instances that came during
    // start-up. Without a path and with nothing opened: the File Open dialog at once.
    m_bReadyForOpen = true;
    const QStringList pending = std::exchange(m_pendingOpens, QStringList());
    if (m_cmdInfo.HasPath()) {
        if (!OpenDocumentFile(m_cmdInfo.m_strFileName))
            return false;
    }
    for (const QString& path : pending)
        OpenDocumentFile(path);
    if (!m_cmdInfo.HasPath() && IsNothingLoaded())
        OnFileOpen();
    return true;
}

void CMerovanApp::InitIdentity() {
    CStartupServices& svc = Services();
    m_strFullName.clear();
    m_strUserName.clear();
    m_strComputerName.clear();
    m_strAppTitle.clear();
    m_strUserName = svc.OsUserName();
    m_strComputerName = svc.ComputerName();
    if (m_pSecurity) {
        m_strUserName = svc.SecurityUserName(m_pSecurity);
        m_strFullName = svc.SecurityFullName(m_pSecurity);
    }
    m_strAppTitle = app::AppName();
}

// ---------------------------------------------------------------------------------
// Data set

bool CMerovanApp::SelectDataSet(bool bFromMenu) {
    CStartupServices& svc = Services();
    svc.DataSetLibraryInit();
    if (!m_bComplianceLogging)
        return true;
    bool bShow = bFromMenu;
    if (!bFromMenu) {
        bShow = svc.IsAuthorizationTurnedOn(m_pSecurity)
                && !svc.IsCommandForbidden(app::kOpDataSetDialog, m_pSecurity);
    }
    if (bShow) {
        CDataSetListDlg dlg(&m_complianceSession);
        const bool bNewForbidden = svc.IsCommandForbidden(app::kOpNewDataSet, m_pSecurity);
        dlg.SetNewButton(!bNewForbidden,
                         bNewForbidden && svc.IsControlHidden(app::kOpNewDataSet, m_pSecurity));
        dlg.LaunchedFromMenu(bFromMenu);
        dlg.SetSelectedName(m_strDataSetName);
        if (dlg.DoModal() != platform::IDOK)
            return false;
        SetDataSetName(dlg.GetSelectedName());
        svc.WriteSelectedDataSet(m_strDataSetName);
        if (m_pShell)
            m_pShell->RefreshTitle();
    }
    m_complianceSession.SetDataSetName(m_strDataSetName);
    svc.SetAuditDatabase(m_pSecurity, &m_complianceSession, m_strDataSetName);
    return true;
}

// ---------------------------------------------------------------------------------
// Commands

QString CMerovanApp::AboutProductText(const QString& strFullTitle, const QString& strAppName) {
    QString text = strFullTitle;
    const QString maker = app::MakerWord();
    const qsizetype m = text.indexOf(maker);
    if (m >= 0)
        text.remove(m, maker.size());
    text = text.trimmed();
    const qsizetype a = strAppName.isEmpty() ? -1 : text.indexOf(strAppName);
    if (a >= 0) {
        text.truncate(a);
    } else {
        const qsizetype b = text.indexOf(u' ');
        if (b >= 0)
            text.truncate(b);
    }
    return text.trimmed();
}

void CMerovanApp::OnAppAbout() {
    if (m_pShell)
        m_pShell->ShowAboutBox(app::AppName(), AboutProductText(app::FullTitle(), app::AppName()));
}

CPrintDialog* CMerovanApp::DoPageSetupDialog() {
    // The lock is held while the dialog is open, so a report job and the user never
    // change the shared printer settings at once. Dialogs run on the GUI thread: while
    // a worker holds the lock its dialog waits for the GUI thread, so the GUI thread
    // must keep handling events while it waits for the lock, or neither could go on.
    QCoreApplication* qapp = QCoreApplication::instance();
    if (qapp && QThread::currentThread() == qapp->thread()) {
        while (!m_csPageSetup.tryLock(10))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } else {
        m_csPageSetup.lock();
    }
    std::unique_lock<QMutex> lock(m_csPageSetup, std::adopt_lock);
    platform::DialogRequest req;
    req.id = QString::fromLatin1(app::kDlgPageSetup);
    if (!m_devMode.isEmpty())
        req.in.insert(QStringLiteral("devMode"), m_devMode);
    if (platform::Prompts().RunDialog(req) != platform::IDOK)
        return nullptr;
    auto* pDlg = new CPrintDialog;
    pDlg->m_devMode = req.out.value(QStringLiteral("devMode")).toMap();
    m_devMode = pDlg->m_devMode;
    return pDlg;
}

QVariantMap CMerovanApp::GetPrinterSettings() const {
    QMutexLocker lock(&m_csPageSetup);
    return m_devMode;
}

bool CMerovanApp::RunPageSetup(QVariantMap& printerSettings) {
    std::unique_ptr<CPrintDialog> pDialog(DoPageSetupDialog());
    if (!pDialog)
        return false;
    printerSettings = pDialog->m_devMode;
    return true;
}

void CMerovanApp::OnFilePrintSetup() {
    delete DoPageSetupDialog();
}

bool CMerovanApp::OnIdle(long lCount) {
    // The first idle pass after a message updates the commands' states and asks for one
    // more step, which ends the pass. Free heap memory goes back to the system only after
    // seconds without input (the idle driver's quiet step): on a fragmented heap that
    // costs far too long for the path of an event.
    if (lCount <= 0) {
        if (m_pShell)
            m_pShell->IdleUpdateCommandUI();
        return true;
    }
    return false;
}

void CMerovanApp::OnFileNew() {
    if (m_pDocument)
        m_pDocument->OnFileNew();
}

bool CMerovanApp::IsNothingLoaded() const {
    return !m_pDocument || m_pDocument->GetCurrentFilePath() == kUninitialized;
}

// A job with progress (an open's reading of its samples, the re-processing of every
// sample) works on the document while its steps turn the event loop; an open started
// then would free the brackets the job holds. The window takes no input meanwhile
// (platform/gui/JobInputGate.h); what reaches an open otherwise (a posted command) is
// refused here and says so in the log.
bool CMerovanApp::OpenWouldEnterAJob() const {
    if (platform::JobsRunning() == 0)
        return false;
    qWarning("An open was asked for while a job ran; nothing was opened.");
    return true;
}

// The save question was answered Yes but the save did not happen (its Summary
// Information cancelled, the write failed): the document stays as it was, and the
// analyst, who asked for an open, is told that it was not done. A Cancel in the question
// itself needs no word.
void CMerovanApp::SayOpenNotDone(const QString& strPath) const {
    CMerovanDoc* pDoc = m_pDocument;
    if (!pDoc || !pDoc->WasSaveAskedForNotDone())
        return;
    QString name = QFileInfo(!pDoc->GetPathName().isEmpty() ? pDoc->GetPathName() : pDoc->GetCurrentFilePath()).fileName();
    if (name.isEmpty() || name == QLatin1String("Uninitialized"))
        name = QStringLiteral("Untitled");
    platform::MessageBox(strPath.isEmpty() ? app::FileOpenNotDoneText().arg(name)
                                           : app::OpenNotDoneText().arg(name, QFileInfo(strPath).fileName()));
}

void CMerovanApp::OnFileOpen() {
    CMerovanDoc* pDoc = m_pDocument;
    if (!pDoc || OpenWouldEnterAJob())
        return;
    const COpenRun run(*this);
    // 1. The document's save prompt.
    if (!pDoc->QuerySaveModified()) {
        SayOpenNotDone(QString());
        return;
    }
    // 2. The file dialog.
    platform::DialogRequest req;
    req.id = QString::fromLatin1(app::kDlgFileOpen);
    req.in.insert(QStringLiteral("filter"), app::OpenFilter());
    req.in.insert(QStringLiteral("folder"), pDoc->GetMethodPath());
    req.in.insert(QStringLiteral("flags"), 0x1004);
    const bool bConfirmed = platform::Prompts().RunDialog(req) == platform::IDOK;
    const QString path = bConfirmed ? req.out.value(QStringLiteral("path")).toString() : QString();
    if (bConfirmed && !path.isEmpty()) {
        // The chosen file's folder becomes the method folder.
        const QString folder = QFileInfo(path).absolutePath() + u'/';
        pDoc->SetMethodPath(folder);
        platform::WriteProfileString(QStringLiteral("Options"), QStringLiteral("MethodPath"), folder);
    }
    if (path.isEmpty()) {
        // 7. Cancelled with nothing loaded ends the application.
        if (IsNothingLoaded()) {
            pDoc->SetModifiedFlag(false);
            PostToMainWindow(app::kIdAppExit);
        }
        return;
    }
    // 5. By type; the save question was asked above.
    const OpenOutcome outcome = OpenByType(path, false, true);
    if (outcome == OpenOutcome::Failed) {
        // 6. A loader failed: the error dialog while nothing is loaded.
        if (!IsNothingLoaded())
            return;
        ShowOpenErrorDialog();
    }
    // 8. The recent-file list (an opened file is there already).
    AddToRecentFileList(path);
}

CMerovanApp::OpenOutcome CMerovanApp::OpenByType(const QString& strPath, bool bAskSave, bool bFromDialog) {
    CMerovanDoc* pDoc = m_pDocument;
    if (!pDoc)
        return OpenOutcome::Failed;
    const QString ext = QFileInfo(strPath).suffix().toUpper();
    enum { kKVR, kSLD, kRST } type;
    if (ext == QLatin1String("KVR")) {
        type = kKVR;
    } else if (ext == QLatin1String("SLD")) {
        type = kSLD;
    } else if (ext == QLatin1String("RST")) {
        type = kRST;
    } else if (ext == QLatin1String("HVD")) {
        platform::MessageBox(app::HvdRefusedText());
        ShowOpenErrorDialog();
        return OpenOutcome::Refused;
    } else {
        platform::MessageBox(app::UnsupportedTypeText());
        if (bFromDialog)
            ShowOpenErrorDialog();
        return OpenOutcome::Refused;
    }
    // One save question for every type and road (the dialog road asked it already).
    if (bAskSave && !pDoc->QuerySaveModified()) {
        SayOpenNotDone(strPath);
        return OpenOutcome::Cancelled;
    }
    bool bOk = false;
    switch (type) {
    case kKVR:
        bOk = pDoc->OpenKVRFile(strPath, false);
        if (bOk)
            pDoc->m_nSource = 3;
        break;
    case kSLD:
        bOk = pDoc->OpenSequenceFile(strPath);
        if (bOk) {
            pDoc->m_nSource = 1;
            pDoc->CompleteOpen();
        }
        break;
    case kRST:
        bOk = pDoc->OpenResultFile(strPath);
        if (bOk) {
            pDoc->m_nSource = 2;
            pDoc->CompleteOpen();
        }
        break;
    }
    if (!bOk)
        return OpenOutcome::Failed;
    // The work the user chose not to save is gone now: so are its records.
    pDoc->DropUnsavedWork();
    pDoc->SetPathName(type == kKVR ? strPath : QString());
    pDoc->SetCurrentFilePath(strPath);
    pDoc->SetModifiedFlag(false);
    AddToRecentFileList(strPath);
    return OpenOutcome::Opened;
}

CMerovanDoc* CMerovanApp::OpenDocumentFile(const QString& strPath) {
    if (OpenWouldEnterAJob()) {
        m_lastOpenOutcome = OpenOutcome::Cancelled;
        return nullptr;
    }
    const COpenRun run(*this);
    m_lastOpenOutcome = OpenOutcome::Failed;
    CMerovanDoc* pDoc = m_pDocument;
    if (!pDoc)
        return nullptr;
    QFileInfo fi(strPath);
    if (strPath.isEmpty() || !fi.exists()) {
        platform::MessageBox(app::CannotLocateText().arg(strPath));
        return nullptr;
    }
    m_lastOpenOutcome = OpenByType(strPath, true, false);
    switch (m_lastOpenOutcome) {
    case OpenOutcome::Opened:
        return pDoc;
    case OpenOutcome::Failed:
        // The loader has said why, in a box of its own: one is enough.
        return nullptr;
    case OpenOutcome::Cancelled:
    case OpenOutcome::Refused:
        return nullptr;
    }
    return nullptr;
}

void CMerovanApp::OpenRequestFromOtherInstance(const QString& strPath) {
    if (strPath.isEmpty())
        return;
    if (!m_bReadyForOpen || m_nOpensRunning > 0 || platform::JobsRunning() > 0) {
        m_pendingOpens.append(strPath);
        // A job (re-processing every sample) is no open: nothing runs the waiting
        // requests when it ends, so they look again a moment later.
        if (m_bReadyForOpen && m_nOpensRunning == 0)
            RetryPendingOpensLater();
        return;
    }
    OpenDocumentFile(strPath);
}

void CMerovanApp::RunPendingOpens() {
    if (platform::JobsRunning() > 0) {
        RetryPendingOpensLater();
        return;
    }
    while (m_bReadyForOpen && m_nOpensRunning == 0 && platform::JobsRunning() == 0 && !m_pendingOpens.isEmpty())
        OpenDocumentFile(m_pendingOpens.takeFirst());
}

void CMerovanApp::RetryPendingOpensLater() {
    if (!m_pOpenQueue)
        m_pOpenQueue = std::make_unique<QObject>();
    QTimer::singleShot(100, m_pOpenQueue.get(), [this] { RunPendingOpens(); });
}

CMerovanDoc* CMerovanApp::OnOpenRecentFile(int nIndex) {
    if (nIndex < 0 || nIndex >= m_recentFiles.size())
        return nullptr;
    const QString path = m_recentFiles.at(nIndex);
    CMerovanDoc* pDoc = OpenDocumentFile(path);
    // A cancelled save question opened nothing but refused nothing either.
    if (!pDoc && m_lastOpenOutcome != OpenOutcome::Cancelled) {
        RemoveFromRecentFileList(path);
        // The loader's box told why it failed; the status line says what became of the
        // entry (a file that is not there has a box that says it).
        if (m_lastOpenOutcome == OpenOutcome::Failed && QFileInfo::exists(path))
            platform::StatusMessage(app::RemovedFromRecentText().arg(path), 15000);
    }
    return pDoc;
}

void CMerovanApp::ShowOpenErrorDialog() {
    CMerovanDoc* pDoc = m_pDocument;
    if (!pDoc)
        return;
    // The dialog works on the document's value; it is read from the profile when the
    // dialog opens and written back when it closes, whatever the answer.
    const int nRead = platform::GetProfileInt(QStringLiteral("Options"), QStringLiteral("ExitOnOpenError"), 1);
    pDoc->m_nExitOnOpenError = nRead;
    platform::DialogRequest req;
    req.id = QString::fromLatin1(app::kDlgOpenError);
    req.caption = QStringLiteral("Error opening file");
    req.in.insert(QStringLiteral("exitOnOpenError"), nRead);
    if (platform::Prompts().RunDialog(req) == platform::IDOK && req.out.contains(QStringLiteral("exitOnOpenError")))
        pDoc->m_nExitOnOpenError = req.out.value(QStringLiteral("exitOnOpenError")).toInt() ? 1 : 0;
    platform::WriteProfileInt(QStringLiteral("Options"), QStringLiteral("ExitOnOpenError"), pDoc->m_nExitOnOpenError);
    PostToMainWindow(pDoc->m_nExitOnOpenError ? app::kIdAppExit : app::kIdFileOpen);
}

// ---------------------------------------------------------------------------------
// Recent files

void CMerovanApp::LoadRecentFileList() {
    m_recentFiles.clear();
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString p = platform::GetProfileString(kRecentSection, QStringLiteral("File%1").arg(i));
        if (!p.isEmpty() && !m_recentFiles.contains(p))
            m_recentFiles.append(p);
    }
}

void CMerovanApp::SaveRecentFileList() const {
    for (int i = 1; i <= kRecentFileCount; ++i) {
        platform::WriteProfileString(kRecentSection, QStringLiteral("File%1").arg(i),
                                     i <= m_recentFiles.size() ? m_recentFiles.at(i - 1) : QString());
    }
}

void CMerovanApp::AddToRecentFileList(const QString& strPath) {
    if (strPath.isEmpty())
        return;
    const QString full = QFileInfo(strPath).absoluteFilePath();
    m_recentFiles.removeAll(full);
    m_recentFiles.prepend(full);
    while (m_recentFiles.size() > kRecentFileCount)
        m_recentFiles.removeLast();
    SaveRecentFileList();
}

void CMerovanApp::RemoveFromRecentFileList(const QString& strPath) {
    if (strPath.isEmpty())
        return;
    const QString full = QFileInfo(strPath).absoluteFilePath();
    if (m_recentFiles.removeAll(full) > 0 || m_recentFiles.removeAll(strPath) > 0)
        SaveRecentFileList();
}
