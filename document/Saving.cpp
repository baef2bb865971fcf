// Saving the quantitation document: File Save, Save As, the framework's save entry and
// file writer, the save prompt, closing while report jobs run, and what happens to the
// waiting audit records when work is saved or given up.
#include "document/MerovanDoc.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "compliance/AppServices.h"
#include "suite/ambrel/Ambrel.h"
#include "compliance/AuditTrail.h"
#include "compliance/UserRights.h"
#include "platform/Feedback.h"
#include "platform/KillPoints.h"
#include "platform/PromptService.h"
#include "platform/Sync.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "suite/dorvex/KVRFile.h"
#include "document/SaveTarget.h"
#include "suite/tesmar/core/FileDialogs.h"

namespace {

// String 10667.
constexpr unsigned kIdsAbortPrinting = 10667;
// Mutex names of the two report jobs (strings 10117 and 10123).
constexpr unsigned kIdsGeneratorMutex = 10117;
constexpr unsigned kIdsDriverMutex = 10123;

const QString kNotAllowedToSave = QStringLiteral("User not allowed to save files. \n Do you still want to exit?\n");

// The document's file holds another save than the one this window opened or wrote.
QString ChangedSinceText(const QString& strPath) {
    return QStringLiteral("%1 was saved by another program or user since you opened or last saved it here.\n"
                          "Saving here would replace that work.\n\n"
                          "Do you want to save your work under another name?")
        .arg(QDir::toNativeSeparators(strPath));
}

// A name beside strPath that no file has yet: "Demo (2).KVR", "Demo (3).KVR", ...
QString FreeNameBeside(const QString& strPath) {
    const QFileInfo info(strPath);
    for (int n = 2;; ++n) {
        const QString name = QStringLiteral("%1 (%2).%3").arg(info.completeBaseName()).arg(n).arg(info.suffix());
        if (!QFileInfo::exists(info.dir().filePath(name)))
            return name;
    }
}

QString NotReplacedText(const QString& strPath) {
    return QStringLiteral("Error saving file <%1>: it was saved by another program or user since you opened or "
                          "last saved it here, so it was not replaced. Save your work under another name.")
        .arg(QDir::toNativeSeparators(strPath));
}

} // namespace

void CMerovanDoc::MapSavingCommands() {
    OnCommandId(ID_FILE_SAVE, [this] { OnFileSave(); });
    OnCommandId(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
    OnCommandId(ID_EXPORT_METHOD, [this] { OnExportMethod(); });
    OnUpdateId(ID_EXPORT_METHOD, [this](platform::CmdUI& ui) { OnUpdateExportMethod(ui); });
    OnCommandId(ID_SAVE_ALL_RESULT_FILES, [this] { OnSaveAllResultFiles(); });
    OnCommandId(ID_SHORT_EXCEL_REPORT, [this] { OnShortExcelReport(); });
    OnCommandId(ID_LONG_EXCEL_REPORT, [this] { OnLongExcelReport(); });
    OnCommandId(ID_CHANGE_DATASET_NAME, [this] { OnChangeDataSetName(); });
    OnUpdateId(ID_CHANGE_DATASET_NAME, [this](platform::CmdUI& ui) { OnUpdateChangeDataSetName(ui); });
    OnCommandId(ID_AUDIT_TRAIL, [this] { OnAuditTrail(); });
    OnUpdateId(ID_AUDIT_TRAIL, [this](platform::CmdUI& ui) { OnUpdateAuditTrail(ui); });
    OnCommandId(ID_FILE_SUMMARY_INFO, [this] { OnFileSummaryInfo(); });
    OnCommandId(ID_REPORTS_DIALOG, [this] { OnReportsDialog(); });
    OnCommandId(ID_PRINT_ALL_REPORTS, [this] { OnPrintAllReports(); });
    OnCommandId(ID_PRINT_SAMPLE_REPORTS, [this] { OnPrintSampleReports(); });
    OnCommandId(ID_PRINT_SUMMARY_REPORTS, [this] { OnPrintSummaryReports(); });
    for (unsigned id : {unsigned(ID_PRINT_ALL_REPORTS), unsigned(ID_PRINT_SAMPLE_REPORTS),
                        unsigned(ID_PRINT_SUMMARY_REPORTS), unsigned(ID_FILE_PRINT_SETUP), unsigned(ID_FILE_PRINT),
                        unsigned(ID_REPORTS_DIALOG)})
        OnUpdateId(id, [this](platform::CmdUI& ui) { OnUpdateReportCommands(ui); });
}

// ---------------------------------------------------------------------------------
// File Save and Save As

void CMerovanDoc::OnFileSave() {
    // The forbidden check with its message comes before any authorization prompt.
    if (m_nSource == kSourceKVR) {
        SaveInPlace();
        return;
    }
    if (!AuthorizeGuardedCommand(ID_FILE_SAVE))
        return;
    // A document built from a sequence or a result file has no .KVR yet.
    CDocSaveTarget target(*this);
    if (!KWFileDialog::OnFileSaveAs(&target))
        return;
    CompleteSave();
}

bool CMerovanDoc::SaveInPlace() {
    if (!AuthorizeGuardedCommand(ID_FILE_SAVE))
        return false;
    CDocSaveTarget target(*this);
    // Another window's save of the same file is never replaced unseen: the user may save
    // under another name, or not at all (the work stays in the window).
    if (m_pKVRFile && !GetPathName().isEmpty() && m_pKVRFile->ChangedOnDisk(GetPathName())) {
        if (platform::MessageBox(ChangedSinceText(GetPathName()), QStringLiteral("Save"),
                                 platform::kMB_YESNO | platform::kMB_ICONEXCLAMATION) != platform::IDYES)
            return false;
        CDocSaveTarget elsewhere(*this, FreeNameBeside(GetPathName()));
        if (!KWFileDialog::OnFileSaveAs(&elsewhere))
            return false;
        CompleteSave();
        return true;
    }
    if (!KWFileDialog::OnFileSave(&target))
        return false;
    CompleteSave();
    return true;
}

void CMerovanDoc::OnFileSaveAs() {
    SaveDocumentAs();
}

bool CMerovanDoc::SaveDocumentAs() {
    if (!AuthorizeGuardedCommand(ID_FILE_SAVE_AS))
        return false;
    if (!m_pKVRFile)
        return false;
    CHeader& header = m_pKVRFile->GetHeader();
    CSummaryInfoDlg dlg(header, nullptr, QString());
    header.WriteDesc(dlg.m_strDescription);
    header.WhoCreatedId(dlg.m_strCreator);
    if (dlg.DoModal() != platform::IDOK)
        return false;
    bool bHeaderChanged = false;
    if (header.ReadDesc() != dlg.m_strDescription) {
        QString strOld = header.ReadDesc();
        LogHistoryChange(strOld, dlg.m_strDescription, QStringLiteral("File Summary Info."), QStringLiteral("Edit"),
                         true, 0, 0, QString(), QString(), QString(), QString(), QString());
        header.WriteDesc(dlg.m_strDescription);
        bHeaderChanged = true;
    }
    if (header.WhoCreatedId() != dlg.m_strCreator) {
        header.WhoCreatedId(dlg.m_strCreator);
        bHeaderChanged = true;
    }
    // The header changed: should the file dialog be cancelled, the change is still
    // saved or prompted for later.
    if (bHeaderChanged)
        SetModifiedFlag(true);
    CDocSaveTarget target(*this);
    if (!KWFileDialog::OnFileSaveAs(&target))
        return false;
    CompleteSave();
    return true;
}

void CMerovanDoc::CompleteSave() {
    SetModifiedFlag(false);
    m_bWorkGivenUp = false;
    m_nSource = kSourceKVR;
    SetCurrentFilePath(GetPathName());
    PostToMainWindow(ID_REFRESH_TITLE);
    platform::StatusMessage(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(GetPathName())));
    // A journaled save has its event and its history committed (or waiting in the
    // journal) with its file-tracking record already.
    if (m_bSaveJournaled) {
        m_bSaveJournaled = false;
        return;
    }
    LogEventCommitted(QStringLiteral("Save Tallo file"), QuoteString(GetPathName()), QString(), QString());
    // The history of the work saved; when the database refuses, the user learns why and
    // the records wait for the next commit.
    CAmbrel& session = App().GetComplianceSession();
    if (session.CommitHistoryRecords(QString(), QString()) != 0 && App().IsComplianceLogging())
        session.DisplayMsgBoxForLastError();
}

bool CMerovanDoc::DoSave(const QString& strPathName, bool bReplace) {
    (void)bReplace;
    if (strPathName.isEmpty())
        SaveDocumentAs();
    else
        OnFileSave();
    return !IsModified();
}

bool CMerovanDoc::OnSaveDocument(const QString& strPathName) {
    m_strLastSaveError.clear();
    if (!m_pKVRFile)
        return false;
    // Whatever road led here (Save As onto the same name among them), a file another
    // program saved since this one read or wrote it is not replaced.
    if (m_pKVRFile->ChangedOnDisk(strPathName)) {
        m_strLastSaveError = NotReplacedText(strPathName);
        return false;
    }
    const bool bExisted = QFileInfo::exists(strPathName);
    const QString strPreviousName = m_pKVRFile->FileName();
    m_pKVRFile->FileName(strPathName);
    m_pKVRFile->SetSaveFlag(1);
    m_pKVRFile->SetSecondFlag(0);
    const int nAction = bExisted ? kFileTrackingReplaced : kFileTrackingNew;
    // The save's audit records (the history of the work, the save event, the file
    // record) go into the journal before the new file replaces the old one, so that a
    // kill at any moment leaves the document and the trail agreeing.
    int nRecords = CAppServices::kSavePlain;
    QString strRefused;
    const int nWritten = m_pKVRFile->SaveToDisk([&](const QByteArray& sha256) {
        nRecords = App().BeginDocumentSave(strPathName, sha256, nAction, &strRefused);
        platform::PassKillPoint("save: journaled");
        return nRecords != CAppServices::kSaveRefused;
    });
    // The save flag goes again in either case: deleting the object later writes nothing.
    m_pKVRFile->ClearSaveFlag();
    if (nWritten)
        platform::PassKillPoint("save: written");
    if (nRecords == CAppServices::kSaveJournaled)
        App().EndDocumentSave(strPathName, nWritten != 0);
    if (!nWritten) {
        // The document in memory is whole; only the write failed. Its name stays the
        // one it had, so nothing later takes the failed path for its file.
        m_strLastSaveError = nRecords == CAppServices::kSaveRefused ? strRefused : m_pKVRFile->GetErrorMessage();
        m_pKVRFile->ClearError();
        m_pKVRFile->FileName(strPreviousName);
        return false;
    }
    m_bSaveJournaled = nRecords == CAppServices::kSaveJournaled;
    if (!m_bSaveJournaled)
        App().LogFileTracking(strPathName, nAction);
    return true;
}

// ---------------------------------------------------------------------------------
// The save prompt and closing

bool CMerovanDoc::SaveModified() {
    m_bWorkGivenUp = false;
    m_bSaveNotDone = false;
    if (IsCommandForbidden(ID_FILE_SAVE, App().GetSecurityClient())) {
        if (!IsModified())
            return true;
        if (platform::MessageBox(kNotAllowedToSave, QString(), platform::kMB_YESNO) != platform::IDYES)
            return false;
        m_bWorkGivenUp = true;
        return true;
    }
    if (!IsModified())
        return true;
    // The framework's question.
    QString name = QFileInfo(!GetPathName().isEmpty() ? GetPathName() : GetCurrentFilePath()).fileName();
    if (name.isEmpty() || name == QLatin1String("Uninitialized"))
        name = QStringLiteral("Untitled");
    const int nAnswer = platform::MessageBox(QStringLiteral("Save changes to %1?").arg(name), LoadStringRes(AFX_IDS_APP_TITLE),
                                             platform::kMB_YESNOCANCEL | platform::kMB_ICONEXCLAMATION);
    if (nAnswer == platform::IDCANCEL)
        return false;
    if (nAnswer == platform::IDYES) {
        if (DoSave(GetPathName()))
            return true;
        m_bSaveNotDone = true;
        return false;
    }
    m_bWorkGivenUp = true;
    return true;
}

void CMerovanDoc::DropUnsavedWork() {
    if (!m_bWorkGivenUp)
        return;
    m_bWorkGivenUp = false;
    (void)DiscardWaitingRecords(GetCurrentFilePath().isEmpty() ? QString() : QuoteString(GetCurrentFilePath()));
    SetModifiedFlag(false);
}

bool CMerovanDoc::CanCloseFrame(bool bAskSave) {
    const QString names[] = {LoadStringRes(kIdsGeneratorMutex), LoadStringRes(kIdsDriverMutex)};
    bool bJobs = false;
    for (const QString& name : names)
        bJobs = bJobs || platform::NamedMutex::Exists(name);
    bool bAborted = false;
    if (bJobs) {
        if (platform::MessageBox(LoadStringRes(kIdsAbortPrinting), QString(), platform::kMB_YESNO) != platform::IDYES)
            return false;
        m_hAbortEvent->Set();
        bAborted = true;
        // Both kinds of job read the document: wait for each to end at its next abort
        // test. The event loop runs meanwhile, so a job's question can be answered.
        const QDeadlineTimer deadline{qint64(m_nJobWaitLimitMs)};
        for (const QString& name : names) {
            platform::NamedMutex mutex = platform::NamedMutex::Open(name);
            if (!mutex.IsValid())
                continue;
            if (mutex.WaitProcessingEvents(unsigned(std::max<qint64>(0, deadline.remainingTime()))) != platform::WAIT_OBJECT_0) {
                m_hAbortEvent->Reset();
                platform::MessageBox(QStringLiteral("The report jobs have not ended yet. The window stays open; "
                                                    "close it again to wait once more."));
                return false;
            }
            mutex.Release();
        }
    }
    if (bAskSave && !SaveModified()) {
        // The window stays: later report jobs must run.
        if (bAborted)
            m_hAbortEvent->Reset();
        return false;
    }
    return true;
}
