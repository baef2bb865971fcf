// Three writers on one embedded trail, each killed with SIGKILL at a random moment of
// every round: two GUI-free sessions (commits one after another, and now and then an
// event through a short-lived session of their own, as the program's report jobs write
// theirs) and the real program, which a driver inside it works with the mouse and Ctrl+S
// (tests/drivenapp). After every round the trail verifies and opens for writing; after
// the last, every commit a writer acknowledged is in it, and so is every record the
// journal took.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <fcntl.h>
#include <iostream>
#include <unistd.h>

#include "ambrel/KillRounds.h"
#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "hooks/TestSystemProfile.h"
#include "platform/Profile.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/AuditHead.h"
#include "tests/auditquery/AuditQuery.h"
#include "suite/sekvar/SecurityPolicy.h"
#include "tests/support/DemoDocument.h"

namespace {

using storekill::Started;
using storekill::Tell;

QStringList Identity()
{
    return {QStringLiteral("bench-07"), sekvar::CurrentOsUser(), QString(), QStringLiteral("Merovan"), "NA", "NA",
            "NA",  "NA", QStringLiteral("Device Name")};
}

class StoreKill : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef MV_DRIVEN_EXE
        GTEST_SKIP() << "the program is not built";
#endif
        ASSERT_TRUE(dir.isValid());
        // MEROVAN_KILL_KEEP keeps the folder (the trail, the program's logs) to look at.
        dir.setAutoRemove(qEnvironmentVariableIsEmpty("MEROVAN_KILL_KEEP"));
        profile = dir.filePath(QStringLiteral("profile"));
        db = dir.filePath(QStringLiteral("audit/audit.db"));
        platform::SetProfileRoot(profile);
        testhooks::SystemProfileValues values;
        values.auditDatabase = db;
        ASSERT_TRUE(testhooks::WriteSystemProfile(QDir(profile).filePath(QStringLiteral("Dravell/Pelorix-system.ini")),
                                                  values));
        // Everyone may do everything, and nothing asks (no data-set question).
        QJsonObject policy = QJsonDocument::fromJson(sekvar::DefaultPolicyJson(sekvar::CurrentOsUser())).object();
        policy.insert(QStringLiteral("authorization"), false);
        ASSERT_TRUE(testhooks::WriteProtectedFile(platform::SystemProfile().policyFile,
                                                  QJsonDocument(policy).toJson()));
        // The batch the program opens, saved as a quantitation file.
        {
            CMerovanDoc doc(&theApp);
            ASSERT_TRUE(doc.OnNewDocument());
            QString error;
            ASSERT_TRUE(testsupport::LoadDemoBatch(doc, dir.filePath(QStringLiteral("demo")), &error))
                << error.toStdString();
            kvr = dir.filePath(QStringLiteral("demo/Demo.KVR"));
            ASSERT_TRUE(doc.OnSaveDocument(kvr));
        }
        theApp.SetDocument(nullptr);
        config.strDatabasePath = db;
    }
    void TearDown() override { platform::SetProfileRoot(QString()); }

    Started StartProgram(int round)
    {
#ifdef MV_DRIVEN_EXE
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        const QByteArray exe = MV_DRIVEN_EXE;
        const QByteArray file = QFile::encodeName(kvr);
        const QByteArray log = QFile::encodeName(dir.filePath(QStringLiteral("program-%1.log").arg(round)));
        QStringList env = QProcessEnvironment::systemEnvironment().toStringList();
        env << QStringLiteral("QT_QPA_PLATFORM=offscreen") << QStringLiteral("MEROVAN_PROFILE_DIR=") + profile
            << QStringLiteral("MEROVAN_INSTANCE_DIR=") + dir.filePath(QStringLiteral("instance-%1").arg(round))
            << QStringLiteral("MEROVAN_SAVE_LOOP=20");
        std::vector<QByteArray> envBytes;
        for (const QString& e : env)
            envBytes.push_back(e.toLocal8Bit());
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            const int err = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0)
                ::dup2(err, STDERR_FILENO);
            std::vector<char*> envp;
            for (QByteArray& e : envBytes)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            char* argv[] = {const_cast<char*>(exe.constData()), const_cast<char*>(file.constData()), nullptr};
            ::execve(exe.constData(), argv, envp.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        return Started{pid, fds[0]};
#else
        (void)round;
        return {};
#endif
    }

    Started StartWriter(const QString& name, int round)
    {
        const AmbrelConfig c = config;
        return storekill::Fork([c, name, round](int out) { storekill::WriteUntilKilled(out, c, Identity(), name, round); });
    }

    // The trail verifies, and opens for writing as at the program's start-up.
    QString Broken()
    {
        AmbrelVerifyResult v;
        const long rc = CAmbrel::VerifyDatabase(db, v);
        if (rc != 0)
            return QStringLiteral("verify 0x%1: table %2, record %3: %4")
                .arg(static_cast<unsigned long>(rc), 8, 16, QLatin1Char('0'))
                .arg(v.strTable)
                .arg(v.nSequence)
                .arg(v.strProblem);
        AmbrelConfig startUp = config;
        startUp.nWholeTrailRecords = AmbrelConfig::kWholeTrailAtStartUp;
        CAmbrel s;
        if (s.Init(startUp) != 0)
            return s.GetLastErrorText();
        const QStringList id = Identity();
        if (s.RegisterAppSession(id[0], id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8]) != 0)
            return s.GetLastErrorText();
        return QString();
    }

    QTemporaryDir dir;
    QString profile;
    QString db;
    QString kvr;
    AmbrelConfig config;
};

TEST_F(StoreKill, ThreeWritersKilledAtRandomLoseNoAcknowledgedCommitAndBreakNoTrail)
{
    const int rounds = storekill::Rounds();
    const unsigned seed = storekill::Seed();
    std::cout << "kill rounds: " << rounds << ", seed " << seed << " (MEROVAN_KILL_SEED)" << std::endl;
    std::mt19937 random(seed);
    const std::vector<storekill::WriterKind> writers = {
        {QStringLiteral("program"), [this](int r) { return StartProgram(r); }, 250, 2200},
        {QStringLiteral("w1"), [this](int r) { return StartWriter(QStringLiteral("w1"), r); }, 50, 1800},
        {QStringLiteral("w2"), [this](int r) { return StartWriter(QStringLiteral("w2"), r); }, 50, 1800},
    };
    storekill::Told told;
    QStringList broken;
    int round = 0;
    for (; round < rounds && broken.isEmpty(); ++round) {
        storekill::RunRound(writers, round, random, &told);
        const QString why = Broken();
        if (!why.isEmpty()) {
            broken << QStringLiteral("round %1: %2").arg(round).arg(why);
            // What to look at: the folder stays, and the head file and the trail's ends are told.
            dir.setAutoRemove(false);
            QFile head(ambrel::HeadFilePath(db));
            broken << QStringLiteral("kept in %1; the head file:").arg(dir.path())
                   << (head.open(QIODevice::ReadOnly) ? QString::fromLatin1(head.readAll()) : QStringLiteral("(none)"));
            for (const char* table : {"sessions", "commits"})
                for (const QStringList& row : auditquery::Query(
                         db, QStringLiteral("SELECT '%1', seq, utc_time, hash FROM %1 ORDER BY seq DESC LIMIT 3").arg(
                                 QLatin1String(table))))
                    broken << row.join(QLatin1Char(' '));
        }
    }

    // A later session writes what the journal holds.
    {
        CAmbrel s;
        const QStringList id = Identity();
        if (s.Init(config) != 0 ||
            s.RegisterAppSession(id[0], id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8]) != 0 ||
            s.CommitAllRecords(QString(), QString()) != 0)
            broken << QStringLiteral("after the last round: %1").arg(s.GetLastErrorText());
    }
    const storekill::Outcome o = storekill::Compare(db, told);
    std::cout << "kill test: " << round << " rounds, " << o.acked << " commits acknowledged (" << o.programAcks
              << " saves of the program), " << o.kept << " kept in the journal, " << o.lost << " acknowledged lost, "
              << o.lostKept << " kept lost, " << broken.size() << " trails broken" << std::endl;
    EXPECT_TRUE(broken.isEmpty()) << broken.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(o.lost, 0) << o.missing.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(o.lostKept, 0);
    EXPECT_GT(o.programAcks, 0) << "the program never saved: see " << dir.filePath("program-0.log").toStdString();
    EXPECT_GT(o.acked, rounds);
}

} // namespace
