// A batch of records the server refuses for their own content (an event that claims an
// electronic signature, which only the server's own signing writes) is set aside, out of the analyst's journal, into the file of refused
// batches beside it: the commit that met it answers the refusal, the next commit of
// that analyst reaches the server, the refused records can still be read, and the
// administrator's tool says that they are there.

#include "ServerTestSupport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

#include "hooks/TestSystemProfile.h"
#include "platform/Profile.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/Journal.h"
#include "suite/ambrel/ServerAdmin.h"

using namespace server_test;

namespace {

class ServerRefused : public ServerDatabase {
protected:
    void SetUp() override
    {
        ServerDatabase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        AddMeAsAnalyst();
        ASSERT_TRUE(home.isValid());
        platform::SetProfileRoot(home.path());
        testhooks::SystemProfileValues v;
        v.auditServer = Workstation();
        const QString profile = home.filePath(QStringLiteral("merovan.ini"));
        ASSERT_TRUE(testhooks::WriteSystemProfile(profile, v));
        testhooks::SetTestSystemProfile(profile);
    }
    void TearDown() override
    {
        testhooks::SetTestSystemProfile(QString());
        platform::SetProfileRoot(QString());
    }
    long Commit(CAmbrel& s, const QString& user, const QString& text)
    {
        CDBEventArray a;
        a.Add(Event(user, text));
        if (const long rc = s.LogEventRecords(a))
            return rc;
        return s.CommitEventRecords();
    }
    QStringList TrailEvents()
    {
        QStringList out;
        for (const QStringList& row : Rows(QStringLiteral("SELECT user_name, event FROM merovan.events ORDER BY seq")))
            out << row.value(0) + QLatin1Char('|') + row.value(1);
        return out;
    }

    QTemporaryDir home;
};

struct RefusedCase {
    const char* name;
    // The forged record waits in the journal already (journaled while the server could
    // not be reached, before a good batch), rather than being met by the commit itself.
    bool fromJournal;
};

const RefusedCase kCases[] = {
    {"refused_when_committed", false},
    {"refused_when_replayed_from_the_journal", true},
};

TEST_F(ServerRefused, ARefusedBatchIsSetAsideAndLaterCommitsGoThrough)
{
    const QString journal = ambrel::ServerJournalName(Workstation());
    const QString me = Me();
    for (const RefusedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ambrel::JournalPath(journal));
        QFile::remove(ambrel::RefusedBatchesPath(journal));
        CAmbrel s;
        ASSERT_EQ(s.Init(), AMBREL_S_OK) << s.GetLastErrorText().toStdString();
        ASSERT_TRUE(s.IsOnServer());
        ASSERT_EQ(s.RegisterAppSession(QStringLiteral("WS1"), me, me, QStringLiteral("Merovan"), QString(), QString(),
                                       QString(), QString(), QStringLiteral("test")),
                  AMBREL_S_OK)
            << s.GetLastErrorText().toStdString();
        const QString tag = QLatin1String(c.name) + QLatin1Char(' ');
        ASSERT_EQ(Commit(s, me, tag + QStringLiteral("before")), AMBREL_S_OK) << s.GetLastErrorText().toStdString();

        long met = 0;
        if (c.fromJournal) {
            for (const QString& text : {QStringLiteral("Electronic signature"), QStringLiteral("journaled")}) {
                ambrel::JournalBatch b;
                b.events.push_back(Event(me, tag + text));
                QString error;
                ASSERT_TRUE(ambrel::AppendToJournal(journal, b, &error)) << error.toStdString();
            }
            met = Commit(s, me, tag + QStringLiteral("met"));
        } else {
            met = Commit(s, me, tag + QStringLiteral("Electronic signature"));
        }
        EXPECT_EQ(met, AMBREL_E_REFUSED);
        EXPECT_TRUE(s.GetLastErrorText().contains(QStringLiteral("set aside in %1").arg(ambrel::RefusedBatchesPath(journal))))
            << s.GetLastErrorText().toStdString();
        EXPECT_EQ(s.GetPendingEventCount(), 0);

        // The next commit reaches the server, with what waited in the journal.
        EXPECT_EQ(Commit(s, me, tag + QStringLiteral("after")), AMBREL_S_OK) << s.GetLastErrorText().toStdString();
        QStringList expected = {me + QLatin1Char('|') + tag + QStringLiteral("before")};
        if (c.fromJournal)
            expected << me + QLatin1Char('|') + tag + QStringLiteral("journaled")
                     << me + QLatin1Char('|') + tag + QStringLiteral("met");
        expected << me + QLatin1Char('|') + tag + QStringLiteral("after");
        QStringList trail = TrailEvents().filter(tag);
        EXPECT_EQ(trail, expected);
        EXPECT_FALSE(QFileInfo::exists(ambrel::JournalPath(journal)));

        // The refused records, with the server's reason, and only they.
        const std::vector<ambrel::RefusedBatch> refused = ambrel::ReadRefusedBatches(journal);
        ASSERT_EQ(refused.size(), 1u);
        ASSERT_EQ(refused[0].batch.events.size(), 1u);
        EXPECT_EQ(refused[0].batch.events[0].m_strEvent, tag + QStringLiteral("Electronic signature"));
        EXPECT_TRUE(refused[0].reason.contains(QLatin1String("the compliance server writes a signature only when it has "
                                                             "checked the signer's password")))
            << refused[0].reason.toStdString();
        EXPECT_EQ(QFile::permissions(ambrel::RefusedBatchesPath(journal)),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

        const ToolRun t = Mvadmin({QStringLiteral("verify"), QStringLiteral("--server"), Workstation()}, QByteArray(),
                                  home.path());
        EXPECT_EQ(t.code, 0) << t.out.toStdString() << t.err.toStdString();
        EXPECT_TRUE(t.out.contains(QStringLiteral("1 refused batch set aside in %1")
                                       .arg(ambrel::RefusedBatchesPath(journal))))
            << t.out.toStdString();
    }
}

} // namespace
