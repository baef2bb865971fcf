/*
 * Decides from a loaded policy whether the current user may run an operation, collects the
 * electronic signatures the policy asks for, and records refusals and system events. Construction
 * fixes the paths and the user and loads the policy; the queries then read that state under one
 * mutex. LogSystemEvent and Impl::Write keep events in a pending list until SetAuditDatabase names
 * a database, and write them at once from then on. The mutex is not recursive, so dialogs,
 * password checks and database writes work on copies after it is released.
 */
#include "suite/sekvar/SecurityCheck.h"

#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerAdmin.h"
#include "suite/ambrel/Trail.h"
#include "suite/sekvar/Credentials.h"
#include "suite/sekvar/SecurityPolicy.h"
#include "suite/sekvar/Signing.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <mutex>
#include <vector>

namespace {

// Security events kept until the audit database is known; a run without one keeps
// no more than this many.
constexpr size_t kMaxPendingEvents = 1000;

const QString kCaption = QStringLiteral("Security");

// Carries the time it happened, so that an event written late still shows its own time. It holds
// no user: events that waited get the user and full name in force when they are written.
struct PendingEvent {
    QString application;
    QString event;
    QString extra1;
    QString extra2;
    double when = 0.0;
};

} // namespace

// The state behind CSecurityCheck. Outside construction, PolicySource, Load, RecordableSigner,
// RefreshIdentity and RightOf expect the caller to hold the mutex; Account and Write lock it
// themselves and would deadlock if called under it.
struct CSecurityCheck::Impl {
    mutable std::mutex mutex;
    QString policyPath;
    QString server;   // the compliance server that keeps the policy and credentials, or empty
    QString credentialPath;
    QString administrator;
    QString passwordHelper;
    sekvar::SecurityPolicy policy;
    bool loaded = false;
    QString policyError;

    // The full name and groups below are derived from this account and the policy; after a change
    // of either they are out of date until RefreshIdentity runs.
    QString user;
    QString fullName;
    QStringList groups;

    QString auditDatabase;  // empty: no audit database (yet)
    // Not the same as an empty auditDatabase: while this is false events are kept, but once it is
    // true an empty path means they are dropped.
    bool auditKnown = false;
    QString dataSet;
    QString application;
    std::vector<PendingEvent> pending;

    // Entry i of all four lists belongs to the same signature.
    QStringList signatures[4];
    std::function<QString()> signedFile;

    // Where the policy comes from, for messages and the trail.
    QString PolicySource() const
    {
        return server.isEmpty() ? QDir::toNativeSeparators(policyPath)
                                : QStringLiteral("compliance server (%1)").arg(server);
    }
    // Loads into a fresh policy and, after a failure, resets it again so that nothing half read
    // stays. A failed reload therefore does not fall back on the policy that was in force before.
    void Load()
    {
        policy = sekvar::SecurityPolicy();
        loaded = server.isEmpty() ? policy.Load(policyPath, administrator, &policyError)
                                  : policy.LoadFromServer(server, &policyError);
        // Only the first line of the error goes into the event; PolicyError still returns the
        // whole text.
        if (!loaded) {
            policy = sekvar::SecurityPolicy();
            // Written to the audit trail once it is known (or when the client ends).
            if (pending.size() < kMaxPendingEvents)
                pending.push_back({application, QStringLiteral("Rights policy not in force"),
                                   PolicySource(), policyError.section(QLatin1Char('\n'), 0, 0),
                                   AmbrelOleDateFromDateTime(QDateTime::currentDateTime())});
        } else {
            policyError.clear();
        }
        // Needed after success and failure alike, as the groups and full name would otherwise
        // still come from the former policy.
        RefreshIdentity();
    }
    // A signer's name goes into the trail only when it names a known account: what
    // was typed may be a password put into the wrong field.
    QString RecordableSigner(const QString& typed) const
    {
        if (policy.users.contains(typed) || sekvar::IsOsAccount(typed))
            return typed;
        return QStringLiteral("unknown user");
    }
    void RefreshIdentity()
    {
        groups = loaded ? policy.GroupsOf(user) : QStringList();
        QString fromPolicy = loaded ? policy.FullNameOf(user) : QString();
        fullName = !fromPolicy.isEmpty() ? fromPolicy : sekvar::OsFullName(user);
    }
    // Without a policy the answer is Greyed, so IsForbidden and IsControlGreyed give 1 and
    // IsControlHidden gives 0. The cached groups are the current user's; for a signer, Account
    // looks the groups up anew.
    sekvar::Right RightOf(unsigned op) const
    {
        if (!loaded)
            return sekvar::Right::Greyed;
        return policy.RightFor(user, groups, op);
    }
    // The credential check of a signer by the password helper (no server).
    sekvar::CredentialAnswer CheckCredential(const QString& signer, const QString& password, QString* why) const
    {
        // Setup sets these three members and nothing changes them later, so they are read without
        // the lock.
        return sekvar::CheckCredential({credentialPath, administrator, passwordHelper}, signer, password, why);
    }
    // The signature given on the compliance server, which checks the password and writes
    // it. Called without the lock held.
    sekvar::ServerSignature SignOnServer(const AmbrelServerSignRequest& request, QString* why) const
    {
        AmbrelServerSignAnswer answer;
        QString error;
        if (AmbrelServerSign(server, request, &answer, &error) != AMBREL_S_OK) {
            *why = QStringLiteral("The signature cannot be given now: %1").arg(error);
            return {sekvar::CredentialAnswer::Unusable, QString(), QString()};
        }
        // kRefused is passed on as Yes too, with name and time. The reason for a refusal travels
        // the other way, to the server, in the request's strRefusal.
        switch (answer.answer) {
        case AmbrelServerSignAnswer::kSigned:
        case AmbrelServerSignAnswer::kRefused:
            return {sekvar::CredentialAnswer::Yes, answer.strSignerName, AmbrelTimeText(answer.time)};
        case AmbrelServerSignAnswer::kLocked:
            return {sekvar::CredentialAnswer::Locked, QString(), QString()};
        case AmbrelServerSignAnswer::kExpired:
            *why = QStringLiteral("The signature could not be checked in time; sign again.");
            return {sekvar::CredentialAnswer::Unusable, QString(), QString()};
        case AmbrelServerSignAnswer::kWrong:
            break;
        }
        // kWrong ends here, and so would a value that has no case above: an answer that is not
        // recognised becomes No, not Yes.
        return {sekvar::CredentialAnswer::No, QString(), QString()};
    }
    // What a signature needs of a signer's account.
    sekvar::SignerAccount Account(const QString& signer, unsigned operation)
    {
        // Judges the signer, who may be someone other than the current user, by the signer's own
        // groups. Greyed, Hidden or a policy that is not loaded all leave mayOperate false.
        sekvar::SignerAccount a;
        {
            std::lock_guard lock(mutex);
            a.known = RecordableSigner(signer) == signer;
            a.mayOperate = loaded && policy.RightFor(signer, policy.GroupsOf(signer), operation) == sekvar::Right::Allowed;
            a.printedName = loaded ? policy.FullNameOf(signer) : QString();
        }
        // The policy's name goes first. The operating system is asked only when the policy has
        // none, and after the lock is released, since no guarded member is needed for it.
        if (a.printedName.isEmpty())
            a.printedName = sekvar::OsFullName(signer);
        return a;
    }
    // Security events of the user: written now when the audit database is known, kept
    // until it is otherwise. Called without the lock held.
    void Write(std::vector<PendingEvent> events, const QString& eventUser, const QString& eventFullName)
    {
        QString database, set;
        {
            std::lock_guard lock(mutex);
            // The test and the append share one lock, so SetAuditDatabase cannot take the pending
            // list in between and leave an event behind.
            if (!auditKnown) {
                for (const PendingEvent& e : events)
                    if (pending.size() < kMaxPendingEvents)
                        pending.push_back(e);
                return;
            }
            database = auditDatabase;
            set = dataSet;
        }
        WriteEvents(database, set, eventUser, eventFullName, events);
    }
    // Writes security events to the audit database, committed at once; what cannot be
    // written now waits in the local journal and the user is told. Called without the
    // client's lock held.
    static void WriteEvents(const QString& database, const QString& dataSet, const QString& user,
                            const QString& fullName, const std::vector<PendingEvent>& events)
    {
        // An empty list has to stop here because events.front() is used below. An empty path means
        // that the run has no audit database, and the events are dropped.
        if (database.isEmpty() || events.empty())
            return;
        // The settings supply the rest of the configuration, but the path is the caller's, which
        // may differ from the configured one.
        AmbrelConfig config = AmbrelConfig::FromSettings();
        config.strDatabasePath = database;
        const QString computer = QSysInfo::machineHostName();
        CDBEventArray batch;
        for (const PendingEvent& e : events)
            batch.Add(Record(computer, dataSet, user, fullName, e));
        // The batch goes in under one identity, whose application is that of the first event; each
        // record still carries its own.
        const long rc = AmbrelCommitEventsAtOnce(
            config,
            {computer, user, fullName, events.front().application, QString(), QString(), QString(), QString(),
             QStringLiteral("Security client")},
            batch);
        // AMBREL_E_NOT_IN_USE passes in silence, like success; other results bring up the
        // connection message.
        if (rc != AMBREL_S_OK && rc != AMBREL_E_NOT_IN_USE)
            AmbrelTellConnectionDown();
    }
    static DBEventRecord Record(const QString& computer, const QString& dataSet, const QString& user,
                                const QString& fullName, const PendingEvent& e)
    {
        DBEventRecord r;
        r.m_nEventType = 0;
        r.m_dtTimeStamp = e.when;
        r.m_strComputerName = computer;
        r.m_strUserName = user;
        r.m_strFullName = fullName;
        r.m_strApplication = e.application;
        r.m_strDataSetName = dataSet;
        r.m_strEvent = e.event;
        r.m_strExtra1 = e.extra1;
        r.m_strExtra2 = e.extra2;
        return r;
    }
};

CSecurityCheck::CSecurityCheck() : d(std::make_unique<Impl>())
{
    // With a compliance server, the policy and the credentials are the server's.
    d->server = AmbrelConfiguredServer();
    // Comes after server is set, because Load, at the end of Setup, chooses its source by it. The
    // other constructor leaves server empty and so reads the file.
    Setup(ConfiguredPolicyPath());
}

CSecurityCheck::CSecurityCheck(const QString& strPolicyPath) : d(std::make_unique<Impl>())
{
    Setup(strPolicyPath);
}

// Load comes last: it reads the policy path and the administrator, and through RefreshIdentity the
// user. No lock is taken, as no other thread can have the object while it is being constructed.
void CSecurityCheck::Setup(const QString& strPolicyPath)
{
    d->policyPath = strPolicyPath;
    d->credentialPath = ConfiguredCredentialPath();
    d->administrator = ConfiguredAdministrator();
    d->passwordHelper = ConfiguredPasswordHelper();
    d->user = sekvar::CurrentOsUser();
    d->Load();
}

CSecurityCheck::~CSecurityCheck()
{
    // Events of a run that never learnt its audit database (a refused start) go to
    // the configured one.
    if (!d->auditKnown && !d->pending.empty()) {
        // These events are written without a data set, since SetAuditDatabase, which names it, was
        // not called.
        const AmbrelConfig config = AmbrelConfig::FromSettings();
        if (!config.bNotInUse)
            Impl::WriteEvents(config.strDatabasePath, QString(), d->user, d->fullName, d->pending);
    }
}

namespace {
// An administrator's value of the system profile, else the default.
QString SystemValue(const char* name, const QString& fallback)
{
    // A blank value counts as not set: three spaces give the fallback, while a path with spaces
    // around it comes back without them.
    QString value;
    if (platform::ReadValue(platform::ProfileScope::MachineAdmin, QString::fromLatin1(kSekvarSettingsSection),
                            QString::fromLatin1(name), value) &&
        !value.trimmed().isEmpty())
        return value.trimmed();
    return fallback;
}
} // namespace

QString CSecurityCheck::ConfiguredPolicyPath()
{
    return SystemValue(kSekvarPolicyValue, platform::SystemProfile().policyFile);
}

QString CSecurityCheck::ConfiguredCredentialPath()
{
    return SystemValue(kSekvarCredentialValue, platform::SystemProfile().credentialFile);
}

QString CSecurityCheck::ConfiguredPasswordHelper()
{
    return SystemValue(kSekvarPasswordHelperValue, platform::SystemProfile().passwordHelper);
}

QString CSecurityCheck::ConfiguredAdministrator()
{
    return SystemValue(kSekvarAdministratorValue, platform::SystemProfile().administrator);
}

// Returns 1 in each case, even when the event is dropped: with 1000 events waiting, the first 1000
// stay and later ones are lost. A non-empty application name is also remembered for the events of
// later authorizations; an empty one leaves the former name in place.
int CSecurityCheck::LogSystemEvent(const QString& strApplication, const QString& strEvent, const QString& strExtra1,
                                   const QString& strExtra2)
{
    PendingEvent e{strApplication, strEvent, strExtra1, strExtra2,
                   AmbrelOleDateFromDateTime(QDateTime::currentDateTime())};
    QString database, dataSet, user, fullName;
    {
        std::lock_guard lock(d->mutex);
        if (!strApplication.isEmpty())
            d->application = strApplication;
        if (!d->auditKnown) {
            if (d->pending.size() < kMaxPendingEvents)
                d->pending.push_back(e);
            return 1;
        }
        database = d->auditDatabase;
        dataSet = d->dataSet;
        user = d->user;
        fullName = d->fullName;
    }
    Impl::WriteEvents(database, dataSet, user, fullName, {e});
    return 1;
}

// Takes the rights and the signature rule under the lock, collects signatures without it, stores
// the result under it again and then writes the events. The verdict is carried by refusal: the
// operation is allowed exactly when that text is still empty at the end, so a step that fails must
// set it.
int CSecurityCheck::IsAllowed(unsigned nOperation, unsigned nReserved, const QString& strAuthorization,
                              const QString& strDetail, int nWarn)
{
    (void)nReserved;
    QString refusal;          // why the operation is refused (empty: allowed)
    bool cancelled = false;   // the signer cancelled: no warning
    QStringList lists[4];
    std::vector<PendingEvent> events;
    QString user, fullName, application;
    // A copy of the rule, so a ReloadPolicy while the dialog is open does not change how this
    // operation is signed. Each signer's account, however, is judged by the policy in force when
    // Account is called.
    std::optional<sekvar::SignatureRule> sign;
    {
        std::lock_guard lock(d->mutex);
        // Cleared before anything is decided, so that a refused operation, or one that needs no
        // signature, does not leave the signatures of an earlier one to be read.
        for (QStringList& l : d->signatures)
            l.clear();
        user = d->user;
        fullName = d->fullName;
        application = d->application;
        if (!d->loaded)
            refusal = QStringLiteral("No valid security policy is in force.");
        else if (d->RightOf(nOperation) != sekvar::Right::Allowed)
            refusal = QStringLiteral("Your account has no right to this operation.");
        else
            sign = d->policy.SignatureFor(nOperation);
    }

    // Only gathers the event with its time; Write hands the gathered events on together near the
    // end.
    const auto record = [&](const QString& event, const QString& extra2) {
        events.push_back({application, event, strAuthorization, extra2,
                          AmbrelOleDateFromDateTime(QDateTime::currentDateTime())});
    };
    // An allowed operation without a signature rule skips this block and opens no dialog.
    if (refusal.isEmpty() && sign) {
        sekvar::SignatureCollector::Services services;
        services.checkPassword = [this](const QString& signer, const QString& password, QString* why) {
            return d->CheckCredential(signer, password, why);
        };
        services.account = [this, nOperation](const QString& signer) { return d->Account(signer, nOperation); };
        services.record = record;
        if (!d->server.isEmpty()) {
            // What is signed, named with its content's hash as it is on the disk now.
            QString file, sha256;
            std::function<QString()> provider;
            {
                // Only the copy is made under the lock. The provider runs without it, so it may
                // itself call methods of this object that lock.
                std::lock_guard lock(d->mutex);
                provider = d->signedFile;
            }
            if (provider)
                file = provider();
            if (!file.isEmpty()) {
                // Hashed once, before the first signer is asked, so all signers of this
                // authorization sign the same content. A file that cannot be read is still named,
                // with an empty hash.
                QFile f(file);
                QCryptographicHash h(QCryptographicHash::Sha256);
                if (f.open(QIODevice::ReadOnly) && h.addData(&f))
                    sha256 = QString::fromLatin1(h.result().toHex());
            }
            QString dataSet;
            {
                std::lock_guard lock(d->mutex);
                dataSet = d->dataSet;
            }
            // Must capture by copy: file, sha256 and dataSet go out of scope at the end of this
            // block, before the collector calls the function. The parameter refusal comes from the
            // collector and hides the local of that name.
            services.serverSign = [=, this](const QString& signer, QString& password, const QString& meaning,
                                            const QString& refusal, QString* why) {
                AmbrelServerSignRequest req;
                req.identity = {QSysInfo::machineHostName(), user, fullName, application, QString(), QString(),
                                QString(), QString(), QStringLiteral("Security client")};
                req.strDataSet = dataSet;
                req.strSigner = signer;
                req.strPassword = password;
                req.strRefusal = refusal;
                req.strMeaning = meaning;
                req.nOperation = nOperation;
                req.strAuthorization = strAuthorization;
                req.strFile = file;
                req.strFileSha256 = sha256;
                const sekvar::ServerSignature answer = d->SignOnServer(req, why);
                sekvar::WipeString(req.strPassword);
                return answer;
            };
        }
        // The verifier below refers to this local, so a dialog must not keep it for use after
        // IsAllowed has returned.
        sekvar::SignatureCollector collector(*sign, services);
        // The dialog may check each signer itself, on the GUI thread while this call waits
        // for its answer; the collector is the one record of what was checked.
        const SignatureVerifier verifier{[&collector](const QVariantMap& entries) {
            QString password = entries.value(QStringLiteral("password")).toString();
            return collector.Attempt(entries.value(QStringLiteral("user")).toString(), password,
                                     entries.value(QStringLiteral("meaning")).toString());
        }};
        // One pass for each dialog shown. With two signers and a dialog that hands the entries
        // back, the first pass asks signer 1 and proposes the current user, and once that
        // signature is accepted the next asks signer 2 with an empty name. A dialog that calls
        // verify can settle both in one pass. IDOK alone does not end the loop; the collector has
        // to be complete or failed.
        while (!collector.Complete() && !collector.Failed()) {
            platform::DialogRequest req;
            req.id = QString::fromLatin1(kAuthorizeDialogId);
            req.caption = strAuthorization;
            req.in.insert(QStringLiteral("operation"), nOperation);
            req.in.insert(QStringLiteral("authorization"), strAuthorization);
            req.in.insert(QStringLiteral("detail"), strDetail);
            req.in.insert(QStringLiteral("user"), collector.Current() == 0 ? user : QString());
            req.in.insert(QStringLiteral("signer"), collector.Current() + 1);
            req.in.insert(QStringLiteral("signers"), collector.Signers());
            req.in.insert(QStringLiteral("meanings"), collector.Meanings());
            req.in.insert(QStringLiteral("reason"), collector.Reason());
            req.in.insert(QStringLiteral("attemptsLeft"), collector.AttemptsLeft());
            req.in.insert(QStringLiteral("signed"), collector.SignedList());
            req.in.insert(QStringLiteral("verify"), QVariant::fromValue(verifier));
            const int answer = platform::Prompts().RunDialog(req);
            QString password = req.out.take(QStringLiteral("password")).toString();
            // Looked at before the dialog's answer, so that a final refusal given inside the
            // dialog is reported with its own reason, even if the dialog was then closed as
            // cancelled.
            if (collector.Failed())
                break;
            if (answer != platform::IDOK) {
                cancelled = true;
            } else if (!collector.Complete()) {
                // A dialog that handed the entries back: they are checked here.
                collector.Attempt(req.out.value(QStringLiteral("user")).toString(), password,
                                  req.out.value(QStringLiteral("meaning")).toString());
            }
            sekvar::WipeString(password);
            if (cancelled)
                break;
        }
        if (collector.Failed())
            refusal = collector.Refusal();
        else if (cancelled)
            refusal = QStringLiteral("The signature was cancelled.");
        // Filled after a refusal too, but only an allowed operation copies these lists into the
        // stored signatures below.
        for (const sekvar::Signature& s : collector.Signatures()) {
            lists[0] << s.user;
            lists[1] << s.printedName;
            lists[2] << s.meaning;
            lists[3] << s.time;
        }
    }

    const bool allowed = refusal.isEmpty();
    // A cancelled signature is a refusal as well and is recorded like one; only the message box is
    // left out for it.
    if (!allowed)
        record(QStringLiteral("Authorization refused"), refusal);
    {
        std::lock_guard lock(d->mutex);
        if (allowed)
            for (int i = 0; i < 4; ++i)
                d->signatures[i] = lists[i];
    }
    // Stands outside the locked block because Write locks the mutex itself, and before the message
    // box so that the record does not wait for the user to close it.
    d->Write(events, user, fullName);

    // Both texts go in through a single arg call, so a %2 inside the authorization text is not
    // taken for a placeholder.
    if (!allowed && nWarn && !cancelled) {
        platform::MessageBox(QStringLiteral("Operation: %1\n\nYou are not authorized to perform this operation.\n%2\n\n"
                                            "Contact your System Administrator for assistance.")
                                 .arg(strAuthorization, refusal),
                             kCaption, platform::kMB_OK | platform::kMB_ICONSTOP);
    }
    return allowed ? 1 : 0;
}

// Leaves the stored signatures alone, unlike IsAllowed, which clears them first.
void CSecurityCheck::RecordRefusal(unsigned nOperation, const QString& strAuthorization, const QString& strReason)
{
    (void)nOperation;
    QString user, fullName, application;
    {
        std::lock_guard lock(d->mutex);
        user = d->user;
        fullName = d->fullName;
        application = d->application;
    }
    d->Write({{application, QStringLiteral("Authorization refused"), strAuthorization, strReason,
               AmbrelOleDateFromDateTime(QDateTime::currentDateTime())}},
             user, fullName);
}

int CSecurityCheck::IsForbidden(unsigned nOperation, unsigned nReserved)
{
    (void)nReserved;
    std::lock_guard lock(d->mutex);
    // Hidden counts as forbidden just as Greyed does; only Allowed gives 0.
    return d->RightOf(nOperation) != sekvar::Right::Allowed ? 1 : 0;
}

int CSecurityCheck::IsControlHidden(unsigned nOperation, unsigned nReserved)
{
    (void)nReserved;
    std::lock_guard lock(d->mutex);
    return d->RightOf(nOperation) == sekvar::Right::Hidden ? 1 : 0;
}

int CSecurityCheck::IsControlGreyed(unsigned nOperation, unsigned nReserved)
{
    (void)nReserved;
    std::lock_guard lock(d->mutex);
    return d->RightOf(nOperation) == sekvar::Right::Greyed ? 1 : 0;
}

int CSecurityCheck::IsAuthorizationTurnedOn()
{
    // The conditional operator binds more loosely than ||, so the whole test below selects 1 or 0.
    std::lock_guard lock(d->mutex);
    // Without a valid policy authorization stays on: nothing is let through unchecked.
    return !d->loaded || d->policy.authorization ? 1 : 0;
}

QString CSecurityCheck::UserName() const
{
    std::lock_guard lock(d->mutex);
    return d->user;
}

QString CSecurityCheck::FullName() const
{
    std::lock_guard lock(d->mutex);
    return d->fullName;
}

// Marks the database as known and takes the waiting events in one locked step, then writes them
// without the lock. A null session makes the database known but empty, so waiting events and later
// ones are dropped by WriteEvents. Another call switches the database and data set for the events
// that follow.
int CSecurityCheck::SetAuditDatabase(CAmbrel* pSession, const QString& strDataSetName)
{
    std::vector<PendingEvent> pending;
    QString database, user, fullName;
    {
        std::lock_guard lock(d->mutex);
        d->auditDatabase = pSession ? pSession->GetDatabasePath() : QString();
        d->auditKnown = true;
        d->dataSet = strDataSetName;
        pending.swap(d->pending);
        database = d->auditDatabase;
        user = d->user;
        fullName = d->fullName;
    }
    Impl::WriteEvents(database, strDataSetName, user, fullName, pending);
    return 1;
}

void CSecurityCheck::SetSignedFileProvider(std::function<QString()> provider)
{
    std::lock_guard lock(d->mutex);
    d->signedFile = std::move(provider);
}

// Stricter than RequiresSignatures: there must also be a server, and the current user must have
// the right to the operation.
bool CSecurityCheck::SignsFileOnServer(unsigned nOperation) const
{
    std::lock_guard lock(d->mutex);
    return !d->server.isEmpty() && d->loaded && d->RightOf(nOperation) == sekvar::Right::Allowed &&
           d->policy.SignatureFor(nOperation).has_value();
}

QStringList CSecurityCheck::GetSignatureList(int nList) const
{
    // The lists count from 1 outside and from 0 inside, so nList 4 reads signatures[3]; 0 and 5
    // are turned away before the array is touched.
    if (nList < 1 || nList > 4)
        return QStringList();
    std::lock_guard lock(d->mutex);
    return d->signatures[nList - 1];
}

void CSecurityCheck::ClearSignatures()
{
    std::lock_guard lock(d->mutex);
    for (QStringList& l : d->signatures)
        l.clear();
}

// Does not look at the user's right, so it can be true for an operation that IsAllowed refuses
// without asking a signer.
bool CSecurityCheck::RequiresSignatures(unsigned nOperation) const
{
    std::lock_guard lock(d->mutex);
    return d->loaded && d->policy.SignatureFor(nOperation).has_value();
}

bool CSecurityCheck::IsPolicyLoaded() const
{
    std::lock_guard lock(d->mutex);
    return d->loaded;
}

QString CSecurityCheck::PolicyError() const
{
    std::lock_guard lock(d->mutex);
    return d->policyError;
}

// With a server this is a text for display that names the server, not a path that can be opened.
QString CSecurityCheck::PolicyPath() const
{
    std::lock_guard lock(d->mutex);
    return d->server.isEmpty() ? d->policyPath : d->PolicySource();
}

// The lock is held for the whole load, so other threads wait instead of seeing a policy that is
// half read. After a failure operations are refused until a later reload succeeds.
bool CSecurityCheck::ReloadPolicy()
{
    std::lock_guard lock(d->mutex);
    d->Load();
    return d->loaded;
}

// The identity is refreshed under the same lock; otherwise rights would be judged with the former
// user's groups.
void CSecurityCheck::SetUser(const QString& strUser)
{
    std::lock_guard lock(d->mutex);
    d->user = strUser;
    d->RefreshIdentity();
}

// The given name is set after RefreshIdentity, which would overwrite it. A later SetUser or
// ReloadPolicy replaces it again.
void CSecurityCheck::SetUserForTesting(const QString& strUser, const QString& strFullName)
{
    std::lock_guard lock(d->mutex);
    d->user = strUser;
    d->RefreshIdentity();
    if (!strFullName.isEmpty())
        d->fullName = strFullName;
}
