#include "ServerTestSupport.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

#include "suite/ambrel/Ambrel.h"

using ambrel::pg::P;

namespace server_test {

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
    QString why;
    cluster = pgtest::Cluster::Get(&why);
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL cluster: " << why.toStdString();
    database = cluster->NewDatabase(&why);
    ASSERT_FALSE(database.isEmpty()) << why.toStdString();
    // The set-up's profile lines go to a profile of the test's own.
    const ToolRun r = Mvadmin({QStringLiteral("server"), QStringLiteral("init"), Administrator(),
                               QStringLiteral("--profile"), profileDir.filePath(QStringLiteral("set-up.ini"))});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
}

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

std::vector<QStringList> ServerDatabase::Rows(const QString& sql)
{
    std::vector<QStringList> rows;
    QString error;
    EXPECT_TRUE(cluster->Exec(database, sql, &rows, &error)) << error.toStdString();
    return rows;
}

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

QJsonObject RecordJson(const QDateTime& when, const QJsonObject& fields)
{
    QJsonObject o = fields;
    const QDateTime local = when.toLocalTime();
    o.insert(QStringLiteral("record_time"),
             QString::number(AmbrelOleDateFromDateTime(local), 'g', 17));
    o.insert(QStringLiteral("utc_offset"), local.offsetFromUtc());
    return o;
}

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
