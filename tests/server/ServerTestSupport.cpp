/*
 * Prepares a database and a user profile for each server test, and gives tests short ways to act
 * on the trail. A fixture first points the profile root at the test's folder, then takes a
 * database from the cluster and has the mvadmin tool initialise it. The workstation fixture builds
 * on that, adding two OS accounts as analysts and a system profile naming the server. Records then
 * reach the trail either through an application session or through direct SQL calls, where a
 * session must be opened before a commit can be appended to it.
 */
#include "ServerTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

#include "hooks/TestSystemProfile.h"
#include "platform/Profile.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerAdmin.h"

using ambrel::pg::P;

namespace server_test {

// The account is taken from the effective user id, and the name is empty when the system has no
// entry for it.
QString Me()
{
    // Once: getpwuid's buffer is shared by every thread that calls it.
    static const QString me = [] {
        const passwd* pw = ::getpwuid(::geteuid());
        return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
    }();
    return me;
}

DBEventRecord Event(const QString& user, const QString& text)
{
    DBEventRecord e;
    e.m_dtTimeStamp = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
    e.m_strComputerName = QStringLiteral("WS1");
    e.m_strUserName = user;
    e.m_strApplication = QStringLiteral("Merovan");
    e.m_strEvent = text;
    return e;
}

// When the tool is not built in, does not start within 20 seconds or does not finish within 120,
// the result is returned as it was constructed, with no output filled in.
ToolRun Mvadmin(const QStringList& args, const QByteArray& input, const QString& profileDir)
{
    ToolRun r;
#ifdef MV_MVADMIN_EXE
    // The tool's own profile folder, for the process: its system profile and trail.
    static QTemporaryDir profile;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MEROVAN_PROFILE_DIR"), profileDir.isEmpty() ? profile.path() : profileDir);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MV_MVADMIN_EXE), args);
    if (!p.waitForStarted(20000))
        return r;
    p.write(input);
    // Closing the channel gives the tool end of input; without it a tool reading standard input to
    // its end would wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
#else
    (void)args;
    (void)input;
    (void)profileDir;
#endif
    return r;
}

void ServerDatabase::SetUp()
{
    // What the test's own account journals and verifies stays in the test's folder.
    platform::SetProfileRoot(profileDir.filePath(QStringLiteral("home")));
    QString why;
    cluster = pgtest::Cluster::Get(&why);
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL cluster: " << why.toStdString();
    database = cluster->NewDatabase(&why);
    ASSERT_FALSE(database.isEmpty()) << why.toStdString();
    SetUpSchema();
}

// The assertion returns from this function only, so a caller has to check HasFatalFailure before
// relying on the schema.
void ServerDatabase::SetUpSchema()
{
    // The set-up's profile lines go to a profile of the test's own.
    const ToolRun r = Mvadmin({QStringLiteral("server"), QStringLiteral("init"), Administrator(),
                               QStringLiteral("--profile"), profileDir.filePath(QStringLiteral("set-up.ini"))});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
}

void ServerDatabase::AddMeAsAnalyst()
{
    QString error;
    ASSERT_EQ(AmbrelServerAddUser(Administrator(), Me(), &error), 0) << error.toStdString();
}

void ServerDatabase::TearDown()
{
    platform::SetProfileRoot(QString());
}

// Each OS account is ensured before the tool adds it as an analyst. The tool's exit code is
// checked with EXPECT because ASSERT cannot be used in a function that returns a value.
bool ServerDatabase::TwoAnalysts(QString* why)
{
    for (const QString& who : {kAnna, kBert}) {
        if (!pgtest::EnsureOsAccount(who, why))
            return false;
        const ToolRun r = Mvadmin({QStringLiteral("server"), QStringLiteral("add-user"), who,
                                   QStringLiteral("--server"), Administrator()});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        if (r.code != 0)
            return false;
    }
    return true;
}

// A failed query is a non-fatal failure: the test goes on with whatever rows were collected.
std::vector<QStringList> ServerDatabase::Rows(const QString& sql)
{
    std::vector<QStringList> rows;
    QString error;
    EXPECT_TRUE(cluster->Exec(database, sql, &rows, &error)) << error.toStdString();
    return rows;
}

void ServerWorkstations::SetUp()
{
    ServerDatabase::SetUp();
    // A skip or fatal failure in the base set-up returns only from that function, so it is tested
    // here before the database is used.
    if (IsSkipped() || HasFatalFailure())
        return;
    QString why;
    if (!TwoAnalysts(&why))
        GTEST_SKIP() << "two OS accounts are needed: " << why.toStdString();
    ASSERT_TRUE(dir.isValid());
    const QString profile = dir.filePath(QStringLiteral("merovan.ini"));
    testhooks::SystemProfileValues v;
    v.auditServer = Workstation();
    ASSERT_TRUE(testhooks::WriteSystemProfile(profile, v));
    // The two accounts are neither owner nor necessarily in the group, so they need the "other"
    // bits: enter and read the folder (0705), read but not change the profile (0604).
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(profile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    for (const QString& who : {kAnna, kBert}) {
        const QString home = HomeOf(who);
        ASSERT_TRUE(QDir().mkpath(home));
        // getpwnam may reuse its buffer, so the entry is used before the next account is looked
        // up.
        const passwd* pw = ::getpwnam(who.toLocal8Bit().constData());
        ASSERT_NE(pw, nullptr);
        ASSERT_EQ(::chown(QFile::encodeName(home).constData(), pw->pw_uid, pw->pw_gid), 0);
    }
    testhooks::SetTestSystemProfile(profile);
}

void ServerWorkstations::TearDown()
{
    testhooks::SetTestSystemProfile(QString());
    ServerDatabase::TearDown();
}

QStringList ServerWorkstations::TrailEvents()
{
    QStringList out;
    for (const QStringList& row : Rows(QStringLiteral("SELECT user_name, event FROM merovan.events ORDER BY seq")))
        out << row.value(0) + QLatin1Char('|') + row.value(1);
    return out;
}

// The profile root is set before Init so that the session starts with this analyst's home.
// Registration is tried only after Init succeeds; a claimed name replaces the account name in the
// second argument, while the third still carries the account.
Analyst::Analyst(const QString& home, const QString& who, const QString& claimed)
{
    platform::SetProfileRoot(home);
    init = session.Init();
    if (init == AMBREL_S_OK)
        registered = session.RegisterAppSession(QStringLiteral("WS1"), claimed.isEmpty() ? who : claimed, who,
                                                QStringLiteral("Merovan"), QString(), QString(), QString(), QString(),
                                                QStringLiteral("test"));
}

// An error from logging is returned at once and nothing is committed.
long Analyst::Commit(const QString& user, const QString& text)
{
    CDBEventArray a;
    a.Add(Event(user, text));
    if (const long rc = session.LogEventRecords(a))
        return rc;
    return session.CommitEventRecords();
}

// Pads to at least eight hex digits, so 5 gives 0x00000005.
QString Code(long rc)
{
    return QStringLiteral("0x%1").arg(static_cast<unsigned long>(rc), 8, 16, QLatin1Char('0'));
}

// Returns the number the server gives the session, or 0 with the SQLSTATE and message in error. A
// valid start time is converted to UTC, so 10:00 at +02:00 is sent as 08:00Z; otherwise start and
// current time are the same instant.
long long OpenSession(ambrel::pg::Connection& c, QString* error, const QString& fullName, const QDateTime& started)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const ambrel::pg::Result r =
        c.Exec(QStringLiteral("SELECT merovan.open_session('LAB-PC', $1, 'Merovan', 'NA', 'NA', 'NA', 'NA', "
                              "'Device Name', 1, $2, $3)"),
               {P(fullName), P((started.isValid() ? started : now).toUTC().toString(Qt::ISODateWithMs)),
                P(now.toString(Qt::ISODateWithMs))});
    if (!r.Ok()) {
        *error = r.State() + QLatin1Char(' ') + r.Message();
        return 0;
    }
    return r.Int(0, 0);
}

// Time and offset come from one local value so that they agree: at UTC+2 the offset is 7200
// seconds. Seventeen significant digits let the double be read back exactly. Both keys replace any
// of the same name in fields.
QJsonObject RecordJson(const QDateTime& when, const QJsonObject& fields)
{
    QJsonObject o = fields;
    const QDateTime local = when.toLocalTime();
    o.insert(QStringLiteral("record_time"),
             QString::number(AmbrelOleDateFromDateTime(local), 'g', 17));
    o.insert(QStringLiteral("utc_offset"), local.offsetFromUtc());
    return o;
}

// The arrays travel as compact JSON text that the server casts to jsonb; the file records are
// always an empty array. As with OpenSession, 0 means refused.
long long AppendCommit(ambrel::pg::Connection& c, long long session, const QJsonArray& history,
                       const QJsonArray& events, QString* error)
{
    const ambrel::pg::Result r = c.Exec(
        QStringLiteral("SELECT merovan.append_commit($1, 'LAB-PC', 'Merovan', 'all', '', '', '', '', $2::jsonb, "
                       "$3::jsonb, '[]'::jsonb)"),
        {P(qint64(session)), P(QJsonDocument(history).toJson(QJsonDocument::Compact)),
         P(QJsonDocument(events).toJson(QJsonDocument::Compact))});
    if (!r.Ok()) {
        *error = r.State() + QLatin1Char(' ') + r.Message();
        return 0;
    }
    return r.Int(0, 0);
}

// Returns the session's number, not the commit's, and 0 when either step fails.
long long CommitOneEvent(ambrel::pg::Connection& c, const QString& event, QString* error)
{
    const long long session = OpenSession(c, error);
    if (session == 0)
        return 0;
    const QJsonArray events{RecordJson(QDateTime::currentDateTime(),
                                       {{QStringLiteral("data_set"), QStringLiteral("Study 1")},
                                        {QStringLiteral("event"), event}})};
    return AppendCommit(c, session, {}, events, error) ? session : 0;
}

} // namespace server_test
