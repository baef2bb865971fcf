/*
 * Opens the audit store, a database file or a server, and registers the program's session with it.
 * Init picks and opens the store; RegisterAppSession then hands it the user's identity, and
 * records can be staged for it. The session's state sits in Impl under one mutex, and outcomes are
 * answered through Succeed, Fail or FromStore. A store that is down still leaves a usable session,
 * while one that refuses leaves it unregistered. The static database calls work on a store of
 * their own and touch no session.
 */
#include "suite/ambrel/Ambrel.h"

#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "suite/ambrel/AmbrelSession.h"
#include "suite/ambrel/AuditHead.h"
#include "suite/ambrel/AuditStore.h"
#include "suite/ambrel/Journal.h"
#include "suite/ambrel/ServerStore.h"
#include "suite/ambrel/Trail.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <mutex>
#include <vector>

using ambrel::AuditStore;

const QString CAmbrel::csConnectionDown = QStringLiteral(
    "The connection to the compliance database is down.\n"
    "Audit records are kept by the application and written when the connection returns.\n"
    "Contact your System Administrator for assistance.");

// ---------------------------------------------------------------------------
// Configuration

QString AmbrelConfig::DefaultDatabasePath()
{
    return QDir(platform::SystemProfile().auditFolder).filePath(QStringLiteral("audit.db"));
}

AmbrelConfig AmbrelConfig::FromSettings()
{
    AmbrelConfig config;
    const ambrel::StoredSettings stored = ambrel::ReadStoredSettings();
    config.bNotInUse = stored.bNotInUse;
    config.strDatabasePath = stored.strDatabasePath;
    config.strExpectedId = stored.strDatabaseId;
    config.strServer = stored.strServer;
    // Zero or negative stored values leave the defaults in place. With those, a write to a busy
    // database can wait up to 12 attempts of 2000 ms each, 24 seconds in all.
    if (stored.nBusyTimeoutMs > 0)
        config.nBusyTimeoutMs = stored.nBusyTimeoutMs;
    if (stored.nWriteAttempts > 0)
        config.nWriteAttempts = stored.nWriteAttempts;
    return config;
}

// ---------------------------------------------------------------------------
// Session

std::unique_ptr<ambrel::Store> CAmbrel::Impl::OpenStore(ambrel::StoreResult* result) const
{
    // A configured server wins even when a database path is set as well.
    if (!config.strServer.isEmpty()) {
        // A server that cannot be reached now still gives a session: its records are
        // kept until a commit gets through.
        auto server = std::make_unique<ambrel::ServerStore>();
        *result = server->Open(config.strServer, config.nBusyTimeoutMs, config.nWriteAttempts, config.strExpectedId,
                               config.nWholeTrailRecords);
        return server;
    }
    auto file = std::make_unique<AuditStore>();
    *result = file->Open(config.strDatabasePath, config.nBusyTimeoutMs, config.nWriteAttempts, config.strExpectedId,
                         config.nWholeTrailRecords);
    return file;
}

void CAmbrel::Impl::ReopenWhenDown()
{
    // A store that could not be opened (a folder that could not be made, a file that
    // could not be opened, a database that stayed busy) is tried again; a broken trail
    // stays down until the program starts again after an administrator repaired it.
    if (!store || Down().isEmpty() || store->IsBroken())
        return;
    ambrel::StoreResult r;
    std::unique_ptr<ambrel::Store> fresh = OpenStore(&r);
    // The fresh store is dropped on an error or a refusal, and the session goes on with the one it
    // had.
    if (r.code != 0 || !fresh->RefusalText().isEmpty())
        return;
    // A store that is still merely down is no gain and is thrown away. A broken one is taken over,
    // so that the session reports the break from now on and the test at the top stops further
    // tries.
    if (fresh->DownText().isEmpty() || fresh->IsBroken())
        store = std::move(fresh);
}

CAmbrel::CAmbrel() : d(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares that type.
CAmbrel::~CAmbrel() = default;

long CAmbrel::Init()
{
    return Init(AmbrelConfig::FromSettings());
}

long CAmbrel::Init(const AmbrelConfig& config)
{
    std::lock_guard lock(d->mutex);
    d->config = config;
    // The old session state goes before anything can fail. After a failed Init there is no store
    // and initialised is false, so later calls answer AMBREL_E_NOT_INITIALISED instead of using
    // the previous database.
    d->store.reset();
    d->initialised = false;
    d->registered = false;
    d->sessionSeq = 0;
    // This mode succeeds without a store. Methods that use d->store must therefore test
    // initialised first and bNotInUse second; past both tests the pointer is set.
    if (config.bNotInUse) {
        d->initialised = true;
        return d->Succeed();
    }
    if (config.strDatabasePath.isEmpty() && config.strServer.isEmpty())
        return d->Fail(AMBREL_E_INIT_FAILED, QStringLiteral("No compliance database is configured."));
    ambrel::StoreResult r;
    std::unique_ptr<ambrel::Store> store = d->OpenStore(&r);
    if (r.code != 0 && r.code != AMBREL_E_REFUSED)
        return d->FromStore(r);
    // A database that refuses us (foreign or newer format, read-only) still gives a
    // session; its registration answers the refusal.
    d->store = std::move(store);
    d->initialised = true;
    return d->Succeed();
}

long CAmbrel::RegisterAppSession(const QString& strComputer, const QString& strUser, const QString& strFullName,
                                 const QString& strApplication, const QString& strText1, const QString& strText2,
                                 const QString& strText3, const QString& strText4, const QString& strDevice)
{
    // A non-zero answer does not by itself mean that the session is unregistered. When the store
    // is down or the write fails for a reason other than a refusal, registered stays true and the
    // caller can go on giving records. Only a refusal, or a session that is not initialised or not
    // in use, ends without a registration made here.
    std::lock_guard lock(d->mutex);
    if (!d->initialised)
        return d->Fail(AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance session has not been initialised."));
    if (d->config.bNotInUse)
        return d->Fail(AMBREL_E_NOT_IN_USE, QStringLiteral("No compliance database is in use."));
    if (!d->store->RefusalText().isEmpty()) {
        // Never a session of this store; what it is given is kept all the same (Commit).
        d->registered = false;
        d->refusedRegistration = AMBREL_E_REFUSED;
        d->refusedRegistrationText = d->store->RefusalText();
        d->session = ambrel::SessionInfo{strComputer, strUser, strFullName, strApplication,
                                         {strText1, strText2, strText3, strText4}, strDevice, QString()};
        return d->Fail(AMBREL_E_REFUSED, d->store->RefusalText());
    }

    // The identity is stored before the store's state is looked at, because a session row that
    // cannot be written now needs it later.
    d->session = ambrel::SessionInfo{strComputer, strUser, strFullName, strApplication,
                                     {strText1, strText2, strText3, strText4}, strDevice,
                                     d->store->OpenHeadsText()};
    d->registered = true;
    d->refusedRegistration = 0;
    d->refusedRegistrationText.clear();
    // No row exists yet for this registration, so an earlier registration's number must not
    // remain.
    d->sessionSeq = 0;
    // A store that is down keeps the session's records until it is back (next run).
    if (!d->Down().isEmpty()) {
        d->Kept().NoteAttempt(AMBREL_E_CONNECTION_DOWN, d->Down());
        return d->Fail(AMBREL_E_CONNECTION_DOWN, d->Down());
    }
    const ambrel::StoreResult r = d->store->WriteSession(d->session, &d->sessionSeq);
    if (r.code == AMBREL_E_REFUSED) {
        // Refused: the session never is one, but what it is given is kept (Commit).
        d->registered = false;
        d->refusedRegistration = r.code;
        d->refusedRegistrationText = r.text;
        return d->FromStore(r);
    }
    // Not written now (the store down, busy, full, failing): the session row is written
    // with the first commit that gets through, and what waits meanwhile is kept.
    if (r.code != 0)
        d->Kept().NoteAttempt(r.code, r.text);
    else
        ambrel::ConnectionBack();
    return d->FromStore(r);
}

long CAmbrel::LogHistoryRecords(CDBHistoryArray& records)
{
    return d->Stage(d->history, records);
}

long CAmbrel::LogEventRecords(CDBEventArray& records)
{
    return d->Stage(d->events, records);
}

long CAmbrel::LogFileTrackingRecord(DBFileTrackingRecord& record)
{
    // The single record is wrapped in a list so that it takes the same path as the arrays.
    return d->Stage(d->fileTracking, std::initializer_list<DBFileTrackingRecord>{record});
}

long CAmbrel::DiscardAllRecords()
{
    std::lock_guard lock(d->mutex);
    d->Drop(true, true, true);
    return d->Succeed();
}

long CAmbrel::DisplayMsgBoxForLastError()
{
    // Text and code are copied together under the lock, so they belong to the same error. The box
    // is shown after the lock is released; otherwise other threads using this session would wait
    // until the user answers.
    QString text;
    long code = 0;
    {
        std::lock_guard lock(d->mutex);
        text = d->lastErrorText;
        code = d->lastError;
    }
    if (text.isEmpty())
        text = QStringLiteral("The compliance database reported no error.");
    // The cast keeps a code with its top bit set from printing as a negative number where long has
    // 32 bits: AMBREL_E_REFUSED shows as 0x80002104. The arg call applies to the appended literal
    // only, so a percent sign in the error text is left alone.
    if (code != 0)
        text += QStringLiteral("\n\nError code 0x%1").arg(static_cast<unsigned long>(code), 8, 16, QLatin1Char('0'));
    platform::MessageBox(text, QStringLiteral("Compliance database"), platform::kMB_OK | platform::kMB_ICONSTOP);
    return 0;
}

long CAmbrel::GetLastError() const
{
    std::lock_guard lock(d->mutex);
    return d->lastError;
}

QString CAmbrel::GetLastErrorText() const
{
    std::lock_guard lock(d->mutex);
    return d->lastErrorText;
}

long CAmbrel::GetDataSetList(QStringList& names)
{
    std::lock_guard lock(d->mutex);
    // Emptied before the checks, so that a caller who gets one of their errors holds no names from
    // an earlier call.
    names.clear();
    if (!d->initialised)
        return d->Fail(AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance session has not been initialised."));
    if (d->config.bNotInUse)
        return d->Fail(AMBREL_E_NOT_IN_USE, QStringLiteral("No compliance database is in use."));
    if (!d->store->RefusalText().isEmpty())
        return d->Fail(AMBREL_E_REFUSED, d->store->RefusalText());
    if (!d->Down().isEmpty())
        return d->Fail(AMBREL_E_CONNECTION_DOWN, d->Down());
    return d->FromStore(d->store->DataSets(names));
}

long CAmbrel::CreateDataSet(const QString& strName, const QString& strDescription)
{
    std::lock_guard lock(d->mutex);
    if (!d->initialised)
        return d->Fail(AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance session has not been initialised."));
    if (d->config.bNotInUse)
        return d->Fail(AMBREL_E_NOT_IN_USE, QStringLiteral("No compliance database is in use."));
    if (!d->store->RefusalText().isEmpty())
        return d->Fail(AMBREL_E_REFUSED, d->store->RefusalText());
    if (!d->Down().isEmpty())
        return d->Fail(AMBREL_E_CONNECTION_DOWN, d->Down());
    // Surrounding blanks are not part of a name: " Lab A " is created as "Lab A", and a name of
    // blanks alone is turned down before the store is asked. Registration is not tested here; the
    // user passed on is the one the session holds.
    const QString name = strName.trimmed();
    if (name.isEmpty())
        return d->Fail(AMBREL_E_INVALID_ARGUMENT, QStringLiteral("A data set needs a name."));
    return d->FromStore(d->store->CreateDataSet(name, strDescription, d->session.user));
}

void CAmbrel::SetDataSetName(const QString& strName)
{
    std::lock_guard lock(d->mutex);
    d->dataSetName = strName;
}

QString CAmbrel::GetDataSetName() const
{
    std::lock_guard lock(d->mutex);
    return d->dataSetName;
}

long CAmbrel::VerifyAuditTrail(AmbrelVerifyResult& result)
{
    std::lock_guard lock(d->mutex);
    result = AmbrelVerifyResult();
    if (!d->initialised)
        return d->Fail(AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance session has not been initialised."));
    if (d->config.bNotInUse)
        return d->Fail(AMBREL_E_NOT_IN_USE, QStringLiteral("No compliance database is in use."));
    // Being down does not stop the check as long as the store is open, since a broken trail is
    // just what it has to examine. A refusal does not stop it either.
    if (!d->Down().isEmpty() && !d->store->IsOpen())
        return d->Fail(AMBREL_E_CONNECTION_DOWN, d->Down());
    return d->FromStore(d->store->Verify(result));
}

long CAmbrel::VerifyDatabase(const QString& strPath, AmbrelVerifyResult& result)
{
    // The reset leaves bIntact true, and it stays so when the file is missing or cannot be opened.
    // Callers must read the returned code before they trust the result; the same holds for
    // VerifyAuditTrail.
    result = AmbrelVerifyResult();
    if (!QFileInfo::exists(strPath))
        return AMBREL_E_INIT_FAILED;
    AuditStore store;
    ambrel::StoreResult r = store.OpenReadOnly(strPath);
    if (r.code != 0)
        return r.code;
    return store.Verify(result).code;
}

long CAmbrel::CreateDatabase(const QString& strPath, QString* pError)
{
    // A head file alone is enough to refuse, because it shows that a trail was here whose database
    // has gone.
    if (QFileInfo::exists(strPath) || QFileInfo::exists(ambrel::HeadFilePath(strPath))) {
        *pError = QStringLiteral("The compliance database %1 exists already, or existed (its head file is there).")
                      .arg(strPath);
        return AMBREL_E_EXISTS;
    }
    AuditStore store;
    const ambrel::StoreResult r = store.Open(strPath);
    // Open can answer 0 and still leave the store down. That counts as a failure here, with the
    // down text as the error and AMBREL_E_INIT_FAILED as the code. On success pError is not
    // touched.
    if (r.code != 0 || !store.DownText().isEmpty()) {
        *pError = r.code != 0 ? r.text : store.DownText();
        return r.code != 0 ? r.code : AMBREL_E_INIT_FAILED;
    }
    return AMBREL_S_OK;
}

long CAmbrel::SealDatabase(const QString& strPath, QString* pStoreId, QString* pError)
{
    if (!QFileInfo::exists(strPath)) {
        *pError = QStringLiteral("The compliance database %1 does not exist.").arg(strPath);
        return AMBREL_E_INIT_FAILED;
    }
    AuditStore store;
    ambrel::StoreResult r = store.OpenReadOnly(strPath);
    // Seal runs only on a database that could be opened, so pStoreId is left alone when opening
    // fails. The error text comes from whichever step failed.
    if (r.code == 0)
        r = store.Seal(pStoreId);
    if (r.code != 0)
        *pError = r.text;
    return r.code;
}

bool CAmbrel::IsInitialised() const
{
    std::lock_guard lock(d->mutex);
    return d->initialised;
}

bool CAmbrel::IsRegistered() const
{
    std::lock_guard lock(d->mutex);
    return d->registered;
}

bool CAmbrel::IsInUse() const
{
    std::lock_guard lock(d->mutex);
    // Before Init this answers true, since a default configuration counts as in use.
    return !d->config.bNotInUse;
}

QString CAmbrel::GetDatabasePath() const
{
    std::lock_guard lock(d->mutex);
    return d->config.bNotInUse ? QString() : d->config.strDatabasePath;
}

AmbrelTrailPlace CAmbrel::GetTrailPlace() const
{
    std::lock_guard lock(d->mutex);
    return AmbrelTrailPlaceOf(d->config);
}

bool CAmbrel::IsOnServer() const
{
    std::lock_guard lock(d->mutex);
    return !d->config.bNotInUse && !d->config.strServer.isEmpty();
}

long long CAmbrel::GetSessionId() const
{
    std::lock_guard lock(d->mutex);
    // Also 0 for a registered session whose row could not be written yet.
    return d->sessionSeq;
}

int CAmbrel::GetPendingHistoryCount() const
{
    std::lock_guard lock(d->mutex);
    // Counts this session's own list only; the records the program keeps for the trail are counted
    // by GetTrailStatus.
    return static_cast<int>(d->history.size());
}

int CAmbrel::GetPendingEventCount() const
{
    std::lock_guard lock(d->mutex);
    return static_cast<int>(d->events.size());
}

int CAmbrel::GetPendingFileTrackingCount() const
{
    std::lock_guard lock(d->mutex);
    return static_cast<int>(d->fileTracking.size());
}

void AmbrelTellConnectionDown(const QString& strCause)
{
    // The cause follows the fixed text after a blank line. Going through AmbrelTellTrailUnwritable
    // puts both messages under one shared limit, so showing either silences the other.
    AmbrelTellTrailUnwritable(strCause.isEmpty() ? CAmbrel::csConnectionDown
                                                 : CAmbrel::csConnectionDown + QStringLiteral("\n\n") + strCause);
}

void AmbrelTellTrailUnwritable(const QString& strText)
{
    // Asking also uses up the turn, so the call must stay directly tied to showing the box. A
    // write that gets through allows the next notice, as when RegisterAppSession calls
    // ConnectionBack.
    if (ambrel::FirstConnectionDownNotice())
        platform::MessageBox(strText, QStringLiteral("Compliance database"),
                             platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
}

QStringList AmbrelTakeJournalLosses()
{
    return ambrel::TakeJournalLosses();
}

void AmbrelConnectionDownShown()
{
    (void)ambrel::FirstConnectionDownNotice();
}
