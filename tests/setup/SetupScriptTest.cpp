// The set-up script in a folder that stands in for the machine's root: on a fresh
// machine it writes the administrator's files and makes the audit database, whose
// identity the system profile then records; run again it changes nothing; on a machine
// an older set-up prepared (a sticky audit folder, store files of one user's umask, no
// recorded database) it mends the folder and the files and records the database that is
// there, its records kept. Where the machine has the password helper's group, the helper
// is installed set-group-id to it and a credential file left readable by everyone is made
// root's and that group's, 0640. With --server (the README's one command) it sets up the
// compliance server too (a private PostgreSQL cluster standing in for the machine's), and
// the installing user's program writes there and the administrator's check finds the
// trail intact. The machine's own settings are never touched.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QDateTime>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hooks/TestSystemProfile.h"
#include "pgcluster/PgCluster.h"
#include "platform/Profile.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditHead.h"
#include "suite/sekvar/SecurityCheck.h"
#include "tests/auditquery/AuditQuery.h"

#ifdef MV_MVADMIN_EXE

namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

unsigned Mode(const QString& path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

// A file's owner and group ids; (-1, -1) when it is not there.
std::pair<uid_t, gid_t> Owner(const QString& path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {uid_t(-1), gid_t(-1)};
    return {st.st_uid, st.st_gid};
}

// The password helper's group: made on the machine by the real set-up (a stand-in root
// makes none, and without it gets no helper).
constexpr const char* kAuthGroup = "merovan-auth";

class SetupScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the set-up script installs root's files: it runs as the super-user only";
        ASSERT_TRUE(m_root.isValid());
        platform::SetProfileRoot(m_root.filePath("profile"));
    }
    void TearDown() override { platform::SetProfileRoot(QString()); }
    // Runs scripts/setup on the stand-in root; its exit code and output.
    // extra: the script's arguments and further environment.
    int RunSetup(QString* output = nullptr, const QStringList& args = {},
                 const QList<std::pair<QString, QString>>& extra = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MEROVAN_SETUP_ROOT", m_root.path());
        env.insert("MEROVAN_MVADMIN", QStringLiteral(MV_MVADMIN_EXE));
        env.remove("SUDO_USER");
        for (const auto& [k, v] : extra)
            env.insert(k, v);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), QStringList{QStringLiteral(MV_SOURCE_DIR "/scripts/setup")} + args);
        if (!p.waitForStarted(30000) || !p.waitForFinished(180000))
            return -1;
        if (output)
            *output = QString::fromLocal8Bit(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString Path(const QString& rel) const { return m_root.filePath(rel); }
    QString Profile() const { return Path("etc/merovan/merovan.ini"); }
    QString Audit() const { return Path("var/lib/merovan/audit"); }
    QString Db() const { return Audit() + "/audit.db"; }
    QString RecordedId() const { return QSettings(Profile(), QSettings::IniFormat).value("Compliance/DatabaseId").toString(); }
    QString StoreId() const
    {
        const auto rows = auditquery::Query(Db(), QStringLiteral("SELECT value FROM meta WHERE key = 'store_id'"));
        return rows.empty() ? QString() : rows.front().value(0);
    }
    // The files an administrator's set-up leaves, each as it must be.
    void ExpectSetUp()
    {
        EXPECT_EQ(Mode(Profile()), 0644u);
        EXPECT_EQ(QSettings(Profile(), QSettings::IniFormat).value("Compliance/AuditFolder").toString(), Audit());
        EXPECT_EQ(Mode(Path("etc/merovan/security-policy.json")), 0644u);
        EXPECT_EQ(Mode(Audit()), 02770u);
        for (const QString& f : {Db(), ambrel::HeadFilePath(Db())})
            EXPECT_EQ(Mode(f), 0660u) << f.toStdString();
        EXPECT_FALSE(RecordedId().isEmpty());
        EXPECT_EQ(RecordedId(), StoreId());
        AmbrelVerifyResult v;
        EXPECT_EQ(CAmbrel::VerifyDatabase(Db(), v), 0) << v.strProblem.toStdString();
        // The signers' credentials: read by the set-group-id helper of their own group only.
        const group* auth = ::getgrnam(kAuthGroup);
        if (!auth) {
            EXPECT_FALSE(QFile::exists(Helper()));
            return;
        }
        EXPECT_EQ(Mode(Helper()), 02755u);
        EXPECT_EQ(Owner(Helper()), std::make_pair(uid_t(0), auth->gr_gid));
        if (QFile::exists(Credentials())) {
            EXPECT_EQ(Mode(Credentials()), 0640u);
            EXPECT_EQ(Owner(Credentials()), std::make_pair(uid_t(0), auth->gr_gid));
        }
        // The helper's record of the checks and its lock: the group's to write, nobody else's.
        for (const char* suffix : {".attempts", ".lock"}) {
            EXPECT_EQ(Mode(Credentials() + suffix), 0660u) << suffix;
            EXPECT_EQ(Owner(Credentials() + suffix), std::make_pair(uid_t(0), auth->gr_gid)) << suffix;
        }
    }
    QString Helper() const { return Path("usr/local/libexec/merovan/merovan-chkpwd"); }
    QString Credentials() const { return Path("etc/merovan/credentials"); }
    QTemporaryDir m_root;
};

TEST_F(SetupScript, OnAFreshMachineMakesAndRecordsTheAuditDatabaseAndRunAgainChangesNothing)
{
    QString out;
    ASSERT_EQ(RunSetup(&out), 0) << out.toStdString();
    ExpectSetUp();
    QStringList files = {Profile(), Path("etc/merovan/security-policy.json"), Db(), ambrel::HeadFilePath(Db())};
    if (::getgrnam(kAuthGroup))
        files << Helper();
    QList<QByteArray> before;
    for (const QString& f : files)
        before << Bytes(f);
    ASSERT_EQ(RunSetup(&out), 0) << out.toStdString();
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(Bytes(files[i]), before[i]) << files[i].toStdString();
    ExpectSetUp();
}

TEST_F(SetupScript, OnAMachineSetUpBeforeMendsTheFolderAndRecordsTheDatabaseThatIsThere)
{
    // What the older set-up and a first user's run left: the profile without a recorded
    // database, a sticky folder, the store's files with that user's umask.
    ASSERT_TRUE(QDir().mkpath(Path("etc/merovan")));
    {
        QFile f(Profile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Compliance]\nAuditFolder=%1\n").arg(Audit()).toUtf8());
    }
    ASSERT_EQ(::chmod(QFile::encodeName(Profile()).constData(), 0644), 0);
    ASSERT_TRUE(QDir().mkpath(Audit()));
    ASSERT_EQ(::chmod(QFile::encodeName(Audit()).constData(), 03770), 0);
    {
        CAmbrel s;
        AmbrelConfig c;
        c.strDatabasePath = Db();
        ASSERT_EQ(s.Init(c), 0);
        ASSERT_EQ(s.RegisterAppSession("PC", "anna", "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"), 0);
        CDBEventArray e;
        DBEventRecord r;
        r.m_strEvent = QStringLiteral("Application started");
        e.Add(r);
        ASSERT_EQ(s.LogEventRecords(e), 0);
        ASSERT_EQ(s.CommitEventRecords(), 0);
    }
    for (const QString& f : QDir(Audit()).entryList(QDir::Files))
        ASSERT_EQ(::chmod(QFile::encodeName(Audit() + '/' + f).constData(), 0644), 0);
    // A credential file an older set-up left readable by everyone.
    {
        QFile f(Credentials());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("anna:$y$j9T$salt$hash\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(Credentials()).constData(), 0644), 0);

    QString out;
    ASSERT_EQ(RunSetup(&out), 0) << out.toStdString();
    ExpectSetUp();
    for (const QString& f : QDir(Audit()).entryList(QDir::Files))
        EXPECT_EQ(Mode(Audit() + '/' + f), 0660u) << f.toStdString();
    EXPECT_EQ(auditquery::Query(Db(), QStringLiteral("SELECT event FROM events")),
              std::vector<QStringList>{{"Application started"}});
    // Recorded, the database must be there: deleted with its head file, it is refused.
    for (const QString& f : QDir(Audit()).entryList(QDir::Files))
        QFile::remove(Audit() + '/' + f);
    AmbrelConfig c;
    c.strDatabasePath = Db();
    c.strExpectedId = RecordedId();
    CAmbrel s;
    ASSERT_EQ(s.Init(c), 0);
    EXPECT_EQ(s.RegisterAppSession("PC", "anna", "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"),
              AMBREL_E_CONNECTION_DOWN);
    EXPECT_FALSE(QFile::exists(Db()));
}

// The README's server set-up on a fresh machine, as a new user follows it: "sudo
// scripts/setup --server" run by the lab's analyst. The profile names the server (no user)
// and its identity, the server holds the policy the script wrote; the analyst's program,
// as his own OS account, writes to the server, and "mvadmin verify --server" finds the
// trail intact. Run again, it changes nothing set up already.
TEST_F(SetupScript, TheReadmesServerSetUpOnAFreshMachineGivesATrailTheWorkstationWritesTo)
{
    QString why;
    pgtest::Cluster* cluster = pgtest::Cluster::Get(&why);
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL cluster: " << why.toStdString();
    const QString analyst = QStringLiteral("mvanna");
    ASSERT_TRUE(pgtest::EnsureOsAccount(analyst, &why)) << why.toStdString();
    // The stand-in root is the analyst's to read, as the machine's is.
    ASSERT_EQ(::chmod(QFile::encodeName(m_root.path()).constData(), 0755), 0);
    const QList<std::pair<QString, QString>> env = {
        {"MEROVAN_SETUP_SERVER", cluster->Conninfo(QStringLiteral("merovan"), QLatin1String(pgtest::kSuperUser))},
        {"SUDO_USER", analyst}};
    QString out;
    ASSERT_EQ(RunSetup(&out, {QStringLiteral("--server")}, env), 0) << out.toStdString();
    ExpectSetUp();
    QSettings profile(Profile(), QSettings::IniFormat);
    const QString server = profile.value("Compliance/Server").toString();
    const QString recorded = profile.value("Compliance/ServerId").toString();
    EXPECT_FALSE(server.contains(QLatin1String("user"))) << server.toStdString();
    std::vector<QStringList> id;
    ASSERT_TRUE(cluster->Exec(QStringLiteral("merovan"), QStringLiteral("SELECT value FROM merovan.meta WHERE key = 'store_id'"),
                              &id, &why))
        << why.toStdString();
    ASSERT_EQ(id.size(), 1u);
    EXPECT_EQ(recorded, id[0].value(0));

    // The analyst's program, as him: its system profile is the one the script wrote.
    const QString home = m_root.filePath(QStringLiteral("home-") + analyst);
    ASSERT_TRUE(QDir().mkpath(home));
    const passwd* pw = ::getpwnam(analyst.toLocal8Bit().constData());
    ASSERT_NE(pw, nullptr);
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), pw->pw_uid, pw->pw_gid), 0);
    QString report;
    const int rc = pgtest::RunAsAccount(
        analyst,
        [&](QString* text) {
            testhooks::SetTestSystemProfile(Profile());
            platform::SetProfileRoot(home);
            CAmbrel s;
            long r = s.Init();
            if (r == 0)
                r = s.RegisterAppSession(QStringLiteral("WS1"), analyst, QString(), QStringLiteral("Merovan"), "NA",
                                         "NA", "NA", "NA", QStringLiteral("Device Name"));
            CDBEventArray e;
            DBEventRecord ev;
            ev.m_dtTimeStamp = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
            ev.m_strEvent = QStringLiteral("Save Tallo file");
            e.Add(ev);
            if (r == 0)
                r = s.LogEventRecords(e);
            if (r == 0)
                r = s.CommitEventRecords();
            // His rights come from the server's policy: the script's, his every right.
            CSecurityCheck security;
            *text = s.GetLastErrorText() + QLatin1Char(' ') + security.PolicyError();
            return r == 0 && s.IsOnServer() && security.IsPolicyLoaded() && !security.IsForbidden(57603, 0) ? 0 : 1;
        },
        &report);
    EXPECT_EQ(rc, 0) << report.toStdString();
    std::vector<QStringList> rows;
    ASSERT_TRUE(cluster->Exec(QStringLiteral("merovan"),
                              QStringLiteral("SELECT user_name, event FROM merovan.events ORDER BY seq"), &rows, &why))
        << why.toStdString();
    EXPECT_EQ(rows.back(), (QStringList{analyst, QStringLiteral("Save Tallo file")}));
    EXPECT_EQ(rows.front().value(1), QStringLiteral("Compliance server set up")) << "the administrator's record";

#ifdef MV_MVADMIN_TEST_EXE
    // The administrator's road on the system profile the script wrote (sudo mvadmin ...):
    // each change is his own record, and the trail stays intact.
    const QString toolRoot = m_root.filePath(QStringLiteral("admin-tool"));
    ASSERT_TRUE(QDir().mkpath(toolRoot + QStringLiteral("/Dravell")));
    ASSERT_TRUE(QFile::copy(Profile(), toolRoot + QStringLiteral("/Dravell/Pelorix-system.ini")));
    const auto admin = [&](const QStringList& args, const QByteArray& input = QByteArray()) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("MEROVAN_PROFILE_DIR"), toolRoot);
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(MV_MVADMIN_TEST_EXE), args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()));
    };
    for (const auto& [args, input] : std::vector<std::pair<QStringList, QByteArray>>{
             {{"grant", analyst, "57604"}, {}},
             {{"credential", "mvsigner"}, "signer-password-1\n"},
             {{"passwords", "--lock-after", "4"}, {}},
             {{"unlock", "mvsigner"}, {}}}) {
        const auto [code, err] = admin(args, input);
        EXPECT_EQ(code, 0) << args.join(' ').toStdString() << ": " << err.toStdString();
    }
    ASSERT_TRUE(cluster->Exec(QStringLiteral("merovan"),
                              QStringLiteral("SELECT user_name, event FROM merovan.events WHERE application = 'mvadmin' "
                                             "ORDER BY seq"),
                              &rows, &why))
        << why.toStdString();
    const QString me = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    EXPECT_EQ(rows, (std::vector<QStringList>{{me, "Compliance server set up"}, {me, "Rights granted"},
                                               {me, "Credential changed"}, {me, "Password settings changed"},
                                               {me, "Account unlocked"}}));
#endif

    // The administrator's check of the server the profile names.
    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start(QStringLiteral(MV_MVADMIN_EXE), {QStringLiteral("verify"), QStringLiteral("--server"), server});
    ASSERT_TRUE(verify.waitForFinished(120000));
    const QString said = QString::fromLocal8Bit(verify.readAll());
    EXPECT_EQ(verify.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.startsWith(QStringLiteral("intact: "))) << said.toStdString();

    ASSERT_EQ(RunSetup(&out, {QStringLiteral("--server")}, env), 0) << out.toStdString();
    EXPECT_EQ(QSettings(Profile(), QSettings::IniFormat).value("Compliance/ServerId").toString(), recorded);
    EXPECT_EQ(QSettings(Profile(), QSettings::IniFormat).value("Compliance/Server").toString(), server);
}

} // namespace

#endif
