#include "ServerTestSupport.h"

#include <QDateTime>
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
    const ToolRun r = Mvadmin({QStringLiteral("server"), QStringLiteral("init"), Administrator()});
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

long long CommitOneEvent(ambrel::pg::Connection& c, const QString& user, const QString& event, QString* error)
{
    auto fail = [&](const ambrel::pg::Result& r) {
        *error = r.Message();
        (void)c.Exec(QStringLiteral("ROLLBACK"));
        return 0LL;
    };
    ambrel::pg::Result r = c.Exec(QStringLiteral("BEGIN"));
    if (!r.Ok())
        return fail(r);
    r = c.Exec(QStringLiteral("INSERT INTO merovan.sessions (computer, user_name, full_name, application, text1, "
                              "text2, text3, text4, device, process_id) VALUES ('LAB-PC', $1, '', 'Merovan', 'NA', "
                              "'NA', 'NA', 'NA', 'Device Name', 1) RETURNING seq"),
               {P(user)});
    if (!r.Ok())
        return fail(r);
    const long long session = r.Int(0, 0);
    r = c.Exec(QStringLiteral("INSERT INTO merovan.events (session_seq, event_type, record_time, computer, user_name, "
                              "full_name, application, data_set, extra1, event, extra2, detail) VALUES ($1, 0, 46000.5, "
                              "'LAB-PC', $2, '', 'Merovan', 'Study 1', 'NA', $3, 'NA', '')"),
               {P(qint64(session)), P(user), P(event)});
    if (!r.Ok())
        return fail(r);
    r = c.Exec(QStringLiteral("INSERT INTO merovan.commits (session_seq, kind, file_name, folder, prior_head, batch_id) "
                              "VALUES ($1, 'events', '', '', '', '')"),
               {P(qint64(session))});
    if (!r.Ok())
        return fail(r);
    r = c.Exec(QStringLiteral("COMMIT"));
    if (!r.Ok())
        return fail(r);
    return session;
}

} // namespace server_test
