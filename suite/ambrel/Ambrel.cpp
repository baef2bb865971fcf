#include "suite/ambrel/Ambrel.h"

#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "suite/ambrel/AuditStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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
    // Tests that redirect the profile get their database below the profile root too.
    const QString root = platform::ProfileRoot();
    if (!root.isEmpty())
        return QDir(root).filePath(QStringLiteral("Dravell/Merovan/audit.db"));
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Dravell/Merovan/audit.db");
}

AmbrelConfig AmbrelConfig::FromSettings()
{
    AmbrelConfig config;
    const QByteArray env = qgetenv(kAmbrelDatabaseEnv);
    const ambrel::StoredSettings stored = ambrel::ReadStoredSettings();
    config.bNotInUse = stored.bNotInUse;
    if (!env.isEmpty())
        config.strDatabasePath = QString::fromLocal8Bit(env);
    else if (!stored.strDatabasePath.isEmpty())
        config.strDatabasePath = stored.strDatabasePath;
    else
        config.strDatabasePath = DefaultDatabasePath();
    return config;
}

// ---------------------------------------------------------------------------
// Session

struct CAmbrel::Impl {
    mutable std::mutex mutex;
    AmbrelConfig config;
    std::unique_ptr<AuditStore> store;
    bool initialised = false;
    bool registered = false;
    long long sessionSeq = 0;      // the session's row once written
    ambrel::SessionInfo session;   // identity given at registration
    QString dataSetName;

    std::vector<DBHistoryRecord> history;
    std::vector<DBEventRecord> events;
    std::vector<DBFileTrackingRecord> fileTracking;

    long lastError = 0;
    QString lastErrorText;

    long Fail(long code, const QString& text)
    {
        lastError = code;
        lastErrorText = text;
        return code;
    }
    // Records wait in the session until a commit or a discard; a session whose database
    // is not in use takes them and drops them.
    template <class Pending, class Records>
    long Stage(Pending& pending, const Records& records)
    {
        std::lock_guard lock(mutex);
        if (!(config.bNotInUse && initialised))
            for (const auto& r : records)
                pending.push_back(r);
        return Succeed();
    }
    long Succeed()
    {
        lastError = 0;
        lastErrorText.clear();
        return 0;
    }
    long FromStore(const ambrel::StoreResult& r)
    {
        return r.code == 0 ? Succeed() : Fail(r.code, r.text);
    }
    // Commits the chosen kinds; on success the committed records leave the session.
    long Commit(bool withHistory, bool withEvents, bool withFiles, const QString& file, const QString& folder);
};

CAmbrel::CAmbrel() : d(std::make_unique<Impl>()) {}
CAmbrel::~CAmbrel() = default;

long CAmbrel::Init()
{
    return Init(AmbrelConfig::FromSettings());
}

long CAmbrel::Init(const AmbrelConfig& config)
{
    std::lock_guard lock(d->mutex);
    d->config = config;
    d->store.reset();
    d->initialised = false;
    d->registered = false;
    d->sessionSeq = 0;
    if (config.bNotInUse) {
        d->initialised = true;
        return d->Succeed();
    }
    if (config.strDatabasePath.isEmpty())
        return d->Fail(AMBREL_E_INIT_FAILED, QStringLiteral("No compliance database is configured."));
    auto store = std::make_unique<AuditStore>();
    const ambrel::StoreResult r = store->Open(config.strDatabasePath, config.nBusyTimeoutMs, config.nWriteAttempts);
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
    std::lock_guard lock(d->mutex);
    if (!d->initialised)
        return d->Fail(AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance session has not been initialised."));
    if (d->config.bNotInUse)
        return d->Fail(AMBREL_E_NOT_IN_USE, QStringLiteral("No compliance database is in use."));
    if (!d->store->RefusalText().isEmpty())
        return d->Fail(AMBREL_E_REFUSED, d->store->RefusalText());

    d->session = ambrel::SessionInfo{strComputer, strUser, strFullName, strApplication,
                                     {strText1, strText2, strText3, strText4}, strDevice};
    d->registered = true;
    d->sessionSeq = 0;
    const ambrel::StoreResult r = d->store->WriteSession(d->session, &d->sessionSeq);
    if (r.code == AMBREL_E_CONNECTION_DOWN) {
        // The session row is written with the first commit that gets through.
        return d->Fail(r.code, r.text);
    }
    if (r.code != 0) {
        d->registered = false;
        return d->FromStore(r);
    }
    return d->Succeed();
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
    return d->Stage(d->fileTracking, std::initializer_list<DBFileTrackingRecord>{record});
}

long CAmbrel::Impl::Commit(bool withHistory, bool withEvents, bool withFiles, const QString& file,
                           const QString& folder)
{
    if (!initialised)
        return Fail(AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance session has not been initialised."));
    if (config.bNotInUse)
        return Succeed();
    if (!registered)
        return Fail(AMBREL_E_NOT_REGISTERED, QStringLiteral("The compliance session has not been registered."));

    ambrel::CommitBatch batch;
    batch.session = &session;
    batch.sessionSeq = &sessionSeq;
    batch.fileName = file;
    batch.folder = folder;
    batch.kind = withHistory && withEvents ? QStringLiteral("all")
                 : withHistory            ? QStringLiteral("history")
                                          : QStringLiteral("events");
    if (withHistory)
        batch.history = &history;
    if (withEvents)
        batch.events = &events;
    if (withFiles)
        batch.fileTracking = &fileTracking;
    const ambrel::StoreResult r = store->Commit(batch);
    if (r.code != 0)
        return Fail(r.code, r.text); // the records stay in the session
    if (withHistory)
        history.clear();
    if (withEvents)
        events.clear();
    if (withFiles)
        fileTracking.clear();
    return Succeed();
}

long CAmbrel::CommitEventRecords()
{
    std::lock_guard lock(d->mutex);
    return d->Commit(false, true, false, QString(), QString());
}

long CAmbrel::CommitHistoryRecords(const QString& strFileName, const QString& strFolder)
{
    std::lock_guard lock(d->mutex);
    return d->Commit(true, false, false, strFileName, strFolder);
}

long CAmbrel::CommitAllRecords(const QString& strFileName, const QString& strFolder)
{
    std::lock_guard lock(d->mutex);
    return d->Commit(true, true, true, strFileName, strFolder);
}

long CAmbrel::DiscardAllRecords()
{
    std::lock_guard lock(d->mutex);
    d->history.clear();
    d->events.clear();
    d->fileTracking.clear();
    return d->Succeed();
}

long CAmbrel::DisplayMsgBoxForLastError()
{
    QString text;
    long code = 0;
    {
        std::lock_guard lock(d->mutex);
        text = d->lastErrorText;
        code = d->lastError;
    }
    if (text.isEmpty())
        text = QStringLiteral("The compliance database reported no error.");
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
    names.clear();
    if (!d->initialised)
        return d->Fail(AMBREL_E_NOT_INITIALISED, QStringLiteral("The compliance session has not been initialised."));
    if (d->config.bNotInUse)
        return d->Fail(AMBREL_E_NOT_IN_USE, QStringLiteral("No compliance database is in use."));
    if (!d->store->RefusalText().isEmpty())
        return d->Fail(AMBREL_E_REFUSED, d->store->RefusalText());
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
    return d->FromStore(d->store->Verify(result));
}

long CAmbrel::VerifyDatabase(const QString& strPath, AmbrelVerifyResult& result)
{
    result = AmbrelVerifyResult();
    if (!QFileInfo::exists(strPath))
        return AMBREL_E_INIT_FAILED;
    AuditStore store;
    ambrel::StoreResult r = store.OpenReadOnly(strPath);
    if (r.code != 0)
        return r.code;
    return store.Verify(result).code;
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
    return !d->config.bNotInUse;
}

QString CAmbrel::GetDatabasePath() const
{
    std::lock_guard lock(d->mutex);
    return d->config.bNotInUse ? QString() : d->config.strDatabasePath;
}

long long CAmbrel::GetSessionId() const
{
    std::lock_guard lock(d->mutex);
    return d->sessionSeq;
}

int CAmbrel::GetPendingHistoryCount() const
{
    std::lock_guard lock(d->mutex);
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
