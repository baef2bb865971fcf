// No output without its records: while the audit trail cannot take records (broken,
// down, its disk full), the analyst goes on working in memory, is told so once, and
// Save, Save As, Save all Result files, the exports, printing and signing are refused
// with a message that says which it is and what to do; once the trail takes records
// again what the program kept arrives first, and then Save works.
#include "SaveFixture.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

#include "compliance/TrailGate.h"
#include "compliance/UserRights.h"
#include "pgcluster/PgCluster.h"
#include "resources/CommandIds.h"
#include "suite/ambrel/Journal.h"
#include "suite/ambrel/ServerAdmin.h"
#include "tests/support/FileLimits.h"
#include "tests/support/TrailTamper.h"

namespace {

class TrailGate : public SaveFixture {
protected:
    void UseTrail(const testhooks::SystemProfileValues& values) {
        ASSERT_TRUE(testhooks::WriteSystemProfile(m_dir.filePath("merovan.ini"), values));
    }
    AmbrelTrailStatus Status() const { return theApp.m_complianceSession.GetTrailStatus(); }

    // The first save of the document, under Batch.KVR.
    QString SaveOnce() {
        Edit();
        ExpectSaveDialog(Path("Batch.KVR"));
        doc->OnFileSave();
        EXPECT_FALSE(doc->IsModified());
        return Path("Batch.KVR");
    }

    // Every command whose output depends on audit records, each refused with the head
    // of the trail's state and its command named; nothing written, nobody asked to sign.
    void ExpectEveryOutputRefused(const QString& head, const QString& kvr) {
        delete theApp.m_pSecurity;
        ASSERT_TRUE(testsupport::WritePolicy(Path("policy.json"), {}, {ops::kDeleteSampleRows}));
        theApp.m_pSecurity = new CSecurityCheck(Path("policy.json"));
        const QByteArray before = FileBytes(kvr);
        const int records = Count("events") + Count("history") + Count("file_tracking");
        struct Case {
            const char* command;
            std::function<void()> run;
        };
        const Case cases[] = {
            {"File Save is refused", [&] { doc->OnFileSave(); }},
            {"File Save As is refused", [&] { doc->OnFileSaveAs(); }},
            {"Save all result files is refused", [&] { doc->OnSaveAllResultFiles(); }},
            {"Export the processing method is refused", [&] { doc->OnExportMethod(); }},
            {"Short Excel report is refused", [&] { doc->OnShortExcelReport(); }},
            {"Long Excel report is refused", [&] { doc->OnLongExcelReport(); }},
            {"Print reports is refused", [&] { EXPECT_FALSE(doc->AuthorizePrintReports()); }},
            // An authorization that asks for a signature: nobody is asked to sign.
            {"Delete sample rows is refused", [&] {
                 EXPECT_FALSE(IsOperationAllowed(ops::kDeleteSampleRows, false, theApp.m_pSecurity,
                                                 QStringLiteral("Authorize Delete sample rows"), QString()));
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.command);
            prompts.ExpectMessage(platform::IDOK, head);
            const int asked = int(prompts.Questions().size());
            c.run();
            ASSERT_EQ(int(prompts.Questions().size()), asked + 1);
            const QString text = prompts.Questions().last().text;
            EXPECT_TRUE(text.contains(QLatin1String(c.command))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Nothing can be saved, printed, exported or signed")))
                << text.toStdString();
        }
        EXPECT_EQ(FileBytes(kvr), before);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_TRUE(QDir(m_dir.path()).entryList({"*.pmd", "*.xlsx", "*.RST"}).isEmpty());
        EXPECT_EQ(Count("events") + Count("history") + Count("file_tracking"), records);
    }
};

// "records are missing at its end": the last commit of the trail removed by hand.
TEST_F(TrailGate, ABrokenTrailRefusesEveryOutputSaysItIsBrokenAndWhatToDoWhileWorkGoesOn) {
    const QString kvr = SaveOnce();
    QString error;
    ASSERT_TRUE(testsupport::CutLastCommit(DbPath(), &error)) << error.toStdString();

    EXPECT_EQ(ReopenTrail(), AMBREL_E_CONNECTION_DOWN);
    AmbrelTrailStatus status = Status();
    EXPECT_EQ(status.state, AmbrelTrailState::Broken);
    EXPECT_TRUE(status.cause.contains(QStringLiteral("head file"))) << status.cause.toStdString();
    EXPECT_EQ(TrailStateHead(status), QStringLiteral("The audit trail is broken: nothing can be written to it."));

    // The analyst goes on working, and is told once, at the first change.
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("The audit trail is broken"));
    Edit(QStringLiteral("13"));
    Edit(QStringLiteral("14"));
    ASSERT_EQ(prompts.Questions().size(), 2u);   // the first save's dialog, then the notice
    EXPECT_TRUE(prompts.Questions().last().text.contains(QStringLiteral("You can go on working")));
    EXPECT_TRUE(prompts.Questions().last().text.contains(QStringLiteral("mvadmin verify")));
    EXPECT_EQ(PendingHistory(), 2);
    EXPECT_EQ(CurrentTrailStatusText(), QStringLiteral("Audit trail broken: nothing can be saved"));

    ExpectEveryOutputRefused(QStringLiteral("The audit trail is broken"), kvr);
    EXPECT_TRUE(prompts.Questions().last().text.contains(QStringLiteral("until an administrator repairs the audit "
                                                                        "trail: mvadmin verify")));
    EXPECT_EQ(PendingHistory(), 2) << "the work's records are kept";
}

// The trail's disk full: the records of an open are kept, Save is refused; room made,
// the kept records arrive first, then the save with its own.
TEST_F(TrailGate, AFullDiskRefusesSaveUntilRoomIsMadeAndThenTheKeptRecordsArriveFirst) {
    testsupport::SmallFileSystem disk(Path("small"), 512);
    if (!disk.IsMounted())
        GTEST_SKIP() << disk.WhyNot().toStdString();
    testhooks::SystemProfileValues values;
    values.auditDatabase = disk.Path("audit.db");
    UseTrail(values);
    ASSERT_EQ(ReopenTrail(), 0) << theApp.m_complianceSession.GetLastErrorText().toStdString();

    disk.Fill();
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("You can go on working"));
    LogEvent(QStringLiteral("Open quantitation file"), QStringLiteral("\"/data/Batch.KVR\""), QString(), QString());
    EXPECT_FALSE(Status().CanWrite());
    EXPECT_EQ(Status().nKeptRecords, 1);
    Edit();
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("File Save is refused"));
    doc->OnFileSave();
    EXPECT_TRUE(prompts.Questions().last().text.contains(QStringLiteral("No space left on device")))
        << prompts.Questions().last().text.toStdString();
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(QFileInfo::exists(Path("Batch.KVR")));

    disk.Empty();
    ExpectSaveDialog(Path("Batch.KVR"));
    doc->OnFileSave();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(Status().CanWrite());
    EXPECT_EQ(Status().nKeptRecords, 0);
    EXPECT_EQ(QueryAudit(disk.Path("audit.db"), "SELECT event FROM events ORDER BY seq"),
              (QList<QStringList>{{"Open quantitation file"}, {"Save Tallo file"}}));
    EXPECT_EQ(QueryAudit(disk.Path("audit.db"), "SELECT count(*) FROM history"), (QList<QStringList>{{"1"}}));
}

// The compliance server stopped and started again (a private cluster), with a kept
// record taken out of the journal meanwhile.
TEST_F(TrailGate, AServerThatGoesDownRefusesSaveAndWhenItIsBackTheRecordsArriveAndARemovedOneIsReported) {
    PGTEST_CLUSTER_OR_SKIP(cluster);
    QString error;
    const QString database = cluster->NewDatabase(&error);
    ASSERT_FALSE(database.isEmpty()) << error.toStdString();
    const QString admin = cluster->Conninfo(database, QLatin1String(pgtest::kSuperUser));
    QString id;
    ASSERT_EQ(AmbrelServerInit(admin, QString(), &id, &error), 0) << error.toStdString();
    ASSERT_EQ(AmbrelServerAddUser(admin, testhooks::CurrentAccount(), &error), 0) << error.toStdString();
    testhooks::SystemProfileValues values;
    values.auditServer = cluster->Conninfo(database);
    UseTrail(values);
    // The server takes records only in the connected account's name.
    theApp.m_strUserName = testhooks::CurrentAccount();
    ASSERT_EQ(ReopenTrail(), 0) << theApp.m_complianceSession.GetLastErrorText().toStdString();
    auto events = [&] {
        std::vector<QStringList> rows;
        QString why;
        EXPECT_TRUE(cluster->Exec(database, "SELECT event, extra2 FROM merovan.events ORDER BY seq", &rows, &why))
            << why.toStdString();
        return rows;
    };

    Edit();
    ASSERT_TRUE(cluster->Kill(&error)) << error.toStdString();
    prompts.ExpectMessage(platform::IDOK, CAmbrel::csConnectionDown);
    LogEvent(QStringLiteral("Manual integration"), QString(), QString(), QString());
    LogEvent(QStringLiteral("Peak type changed"), QString(), QString(), QString());
    EXPECT_EQ(Status().state, AmbrelTrailState::Unreachable);
    EXPECT_EQ(TrailStateHead(Status()), QStringLiteral("The audit trail is down: its records cannot be written now."));
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("The audit trail is down"));
    doc->OnFileSave();
    EXPECT_TRUE(prompts.Questions().last().text.contains(QStringLiteral("File Save is refused")));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(QFileInfo::exists(Path("Batch.KVR")));

    // The first kept record taken out of the journal by hand.
    const QString journal = ambrel::JournalPath(ambrel::ServerJournalName(values.auditServer));
    QFile f(journal);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    lines.removeAll(QByteArray());
    ASSERT_EQ(lines.size(), 2);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(lines.at(1) + '\n');
    f.close();

    ASSERT_TRUE(cluster->Start(&error)) << error.toStdString();
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("were removed from the journal"));
    ExpectSaveDialog(Path("Batch.KVR"));
    doc->OnFileSave();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(QFileInfo::exists(Path("Batch.KVR")));
    const auto rows = events();
    QStringList names;
    for (const QStringList& r : rows)
        names << r.at(0);
    EXPECT_EQ(names, (QStringList{"Journal records missing", "Manual integration", "Peak type changed",
                                  "Save Tallo file"}));
    EXPECT_TRUE(rows.at(0).at(1).contains(QStringLiteral("written from its memory")));
    EXPECT_TRUE(Status().CanWrite());
    EXPECT_FALSE(QFileInfo::exists(journal));
}

} // namespace
