// An older copy of the compliance database put back over its later trail (a dump
// restored): its chains and seals check out by themselves, but every analyst's program
// that verified or wrote a later head reports it and writes nothing, and so does the
// administrator's verification. Once the administrator records the restore, they work on
// the trail as it is again.

#include "ServerTestSupport.h"

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerAdmin.h"

using namespace server_test;

namespace {

using ServerRestored = ServerWorkstations;

// Each analyst's program, in a child that has become him: starts (verifying the trail)
// and commits one event; its start's answer, and its error text, in the report.
int StartAndCommit(const QString& home, const QString& who, const QString& event, QString* out)
{
    Analyst a(home, who);
    *out = QStringLiteral("%1 %2").arg(Code(a.registered), a.session.GetLastErrorText());
    if (a.init != AMBREL_S_OK)
        return 1;
    return a.Commit(who, event) == AMBREL_S_OK ? 0 : 2;
}

TEST_F(ServerRestored, EveryAnalystsProgramAndTheAdministratorsVerificationReportIt)
{
    const auto everyone = [&](const QString& event, int expected, const QString& says) {
        for (const QString& who : {kAnna, kBert}) {
            QString report;
            const int rc = pgtest::RunAsAccount(
                who, [&](QString* out) { return StartAndCommit(HomeOf(who), who, event, out); }, &report);
            EXPECT_EQ(rc, expected) << who.toStdString() << " " << event.toStdString() << ": " << report.toStdString();
            EXPECT_TRUE(report.contains(says)) << who.toStdString() << ": " << report.toStdString();
        }
    };
    const auto verify = [&] {
        return Mvadmin({QStringLiteral("verify"), QStringLiteral("--server"), Administrator()});
    };
    everyone(QStringLiteral("before the copy"), 0, Code(AMBREL_S_OK));
    QString error;
    const QString copy = profileDir.filePath(QStringLiteral("compliance.dump"));
    ASSERT_TRUE(cluster->Dump(database, copy, &error)) << error.toStdString();
    everyone(QStringLiteral("after the copy"), 0, Code(AMBREL_S_OK));
    ASSERT_EQ(verify().code, 0);

    ASSERT_TRUE(cluster->Restore(database, copy, &error)) << error.toStdString();
    // By itself the copy checks out: its links and seals are whole.
    EXPECT_EQ(TrailEvents(), (QStringList{kAnna + QStringLiteral("|before the copy"),
                                          kBert + QStringLiteral("|before the copy")}));
    // Each program reports it at its start and writes nothing.
    everyone(QStringLiteral("after the restore"), 2,
             Code(AMBREL_E_CONNECTION_DOWN) + QStringLiteral(" The audit trail on the compliance server"));
    everyone(QStringLiteral("after the restore"), 2, QStringLiteral("no longer holds what this account verified"));
    EXPECT_EQ(TrailEvents().size(), 2);
    const ToolRun broken = verify();
    EXPECT_EQ(broken.code, 1) << broken.out.toStdString() << broken.err.toStdString();
    EXPECT_TRUE(broken.out.contains(QStringLiteral("it was rolled back: table"))) << broken.out.toStdString();

    // The administrator records the restore: the trail is taken as it is, and what the
    // programs kept meanwhile reaches it.
    const ToolRun recorded = Mvadmin({QStringLiteral("server"), QStringLiteral("record-restore"),
                                      QStringLiteral("dump of the morning put back after the disk failed"),
                                      QStringLiteral("--server"), Administrator()});
    EXPECT_EQ(recorded.code, 0) << recorded.err.toStdString();
    everyone(QStringLiteral("after the recorded restore"), 0, Code(AMBREL_S_OK));
    const QStringList trail = TrailEvents();
    for (const QString& who : {kAnna, kBert}) {
        EXPECT_EQ(trail.count(who + QStringLiteral("|after the restore")), 2) << who.toStdString();
        EXPECT_TRUE(trail.contains(who + QStringLiteral("|after the recorded restore"))) << who.toStdString();
        EXPECT_FALSE(trail.contains(who + QStringLiteral("|after the copy"))) << "lost with the restore";
    }
    EXPECT_EQ(verify().code, 0);
}

} // namespace
