// The set-up script in a folder that stands in for the machine's root: on a fresh
// machine it writes the administrator's files and makes the audit database, whose
// identity the system profile then records; run again it changes nothing; on a machine
// an older set-up prepared (a sticky audit folder, store files of one user's umask, no
// recorded database) it mends the folder and the files and records the database that is
// there, its records kept. Where the machine has the password helper's group, the helper
// is installed set-group-id to it and a credential file left readable by everyone is made
// root's and that group's, 0640. The machine's own settings are never touched.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Profile.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditHead.h"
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
    int RunSetup(QString* output = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MEROVAN_SETUP_ROOT", m_root.path());
        env.insert("MEROVAN_MVADMIN", QStringLiteral(MV_MVADMIN_EXE));
        env.remove("SUDO_USER");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), {QStringLiteral(MV_SOURCE_DIR "/scripts/setup")});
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

} // namespace

#endif
