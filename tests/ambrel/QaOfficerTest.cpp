// A lab's QA officer, an analyst of the audit folder's group on a shared workstation,
// against the embedded trail (two OS users made where the tests run as the super-user):
// she rewrites one of her own records into a reviewer's name, deletes her three refused
// attempts and computes the hash chains and the head file anew, so that the trail
// verifies by itself; or she puts back an older copy of it, which drops the reviewer's
// signature. Every other user's program that verified past it reports it, and so does
// verify run by such a user; verify by someone who never verified it cannot know.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include "AmbrelTestSupport.h"
#include "LabUsers.h"
#include "suite/ambrel/AuditHead.h"
#include "suite/ambrel/AuditTables.h"
#include "suite/ambrel/Trail.h"

using namespace ambrel_test;
using namespace ambrel::tables;

namespace {

enum Answer { kOk = 0, kFailed = 1, kDown = 2, kBrokenForMe = 3 };

// What an analyst's copy of the tools can do to a database she may write: rows
// changed or deleted with the tables' refusals dropped, then every chain numbered and
// hashed anew from its first row, and the head file written to match.
bool Rechain(const QString& db, const QString& statements)
{
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    QString sql;
    for (const TableDef* t : AllTables())
        sql += QStringLiteral("DROP TRIGGER %1_no_update; DROP TRIGGER %1_no_delete; ").arg(QLatin1String(t->name));
    bool ok = sqlite3_exec(h, (sql + statements).toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    ambrel::HeadFile head;
    for (const TableDef* t : AllTables()) {
        QString columns = QStringLiteral("utc_time");
        for (const Column& c : t->columns)
            columns += QStringLiteral(", ") + QLatin1String(c.name);
        std::vector<std::pair<QString, Row>> rows;
        {
            Stmt q(h, QStringLiteral("SELECT %1 FROM %2 ORDER BY seq").arg(columns, QLatin1String(t->name)));
            while (ok && q.ok() && sqlite3_step(q.get()) == SQLITE_ROW) {
                Row row;
                for (size_t i = 0; i < t->columns.size(); ++i) {
                    const int col = int(i) + 1;
                    switch (t->columns[i].type) {
                    case Type::Text: row.push_back(TBytes(ColumnBytes(q.get(), col))); break;
                    case Type::Int: row.push_back(I(sqlite3_column_int64(q.get(), col))); break;
                    case Type::Real: row.push_back(R(sqlite3_column_double(q.get(), col))); break;
                    }
                }
                rows.emplace_back(ColumnText(q.get(), 0), row);
            }
        }
        ok = ok && sqlite3_exec(h, QStringLiteral("DELETE FROM %1").arg(QLatin1String(t->name)).toUtf8().constData(),
                                nullptr, nullptr, nullptr) == SQLITE_OK;
        QString prev = kGenesisHash;
        qint64 seq = 0;
        for (const auto& [utc, row] : rows) {
            const QString hash = RowHash(*t, ++seq, utc, row, prev);
            QString marks;
            for (size_t i = 0; i < row.size() + 4; ++i)
                marks += i ? QStringLiteral(", ?") : QStringLiteral("?");
            Stmt ins(h, QStringLiteral("INSERT INTO %1 (seq, %2, prev_hash, hash) VALUES (%3)")
                            .arg(QLatin1String(t->name), columns, marks));
            sqlite3_bind_int64(ins.get(), 1, seq);
            BindText(ins.get(), 2, utc);
            int k = 3;
            for (const Value& v : row) {
                if (v.type == Type::Text)
                    BindBytes(ins.get(), k++, v.text);
                else if (v.type == Type::Int)
                    sqlite3_bind_int64(ins.get(), k++, v.integer);
                else
                    sqlite3_bind_double(ins.get(), k++, v.real);
            }
            BindText(ins.get(), k++, prev);
            BindText(ins.get(), k, hash);
            ok = ok && ins.ok() && sqlite3_step(ins.get()) == SQLITE_DONE;
            prev = hash;
        }
        head.heads[QLatin1String(t->name)] = ambrel::ChainHead{seq, prev};
    }
    {
        Stmt id(h, QStringLiteral("SELECT value FROM meta WHERE key = 'store_id'"));
        if (id.ok() && sqlite3_step(id.get()) == SQLITE_ROW)
            head.storeId = ColumnText(id.get(), 0);
    }
    sqlite3_close(h);
    QString error;
    return ok && ambrel::WriteHeadFile(ambrel::HeadFilePath(db), head, &error);
}

class QaOfficer : public SharedWorkstation {
protected:
    static constexpr int kQa = 0;
    static constexpr int kReviewer = 1;

    // A session of user i as the program opens it at start-up (the whole trail checked),
    // with the events given committed: kOk, kDown (the trail is down for him) or kFailed.
    int Session(int i, const QStringList& events)
    {
        return RunAs(i, 007, [&] {
            AmbrelConfig c = ConfigFor(Db());
            c.nWholeTrailRecords = AmbrelConfig::kWholeTrailAtStartUp;
            CAmbrel s;
            if (s.Init(c) != 0)
                return int(kFailed);
            const QStringList id = Identity(i);
            const long reg = s.RegisterAppSession(id[0], id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8]);
            if (reg == AMBREL_E_CONNECTION_DOWN)
                return s.GetLastErrorText().contains(QLatin1String("this workstation")) ? int(kBrokenForMe) : int(kDown);
            if (reg != 0)
                return int(kFailed);
            for (const QString& text : events) {
                CDBEventArray e;
                DBEventRecord r = Event(text, QStringLiteral("\"/data/Batch.KVR\""));
                r.m_strUserName = User(i);
                e.Add(r);
                if (s.LogEventRecords(e) != 0 || s.CommitEventRecords() != 0)
                    return int(kFailed);
            }
            return int(kOk);
        });
    }
    // Verify as user i runs it: the trail by itself, and what he verified before.
    int VerifyAs(int i)
    {
        return RunAs(i, 007, [&] {
            AmbrelVerifyResult v;
            if (CAmbrel::VerifyDatabase(Db(), v) != 0)
                return int(kDown);
            QString why;
            return AmbrelCheckVerifiedBefore(Db(), &why) == 0 ? int(kOk) : int(kBrokenForMe);
        });
    }
    void Work()
    {
        // Her change, and three attempts the program refused her.
        ASSERT_EQ(Session(kQa, {"Exclusion changed", "Authorization refused", "Authorization refused",
                                "Authorization refused"}),
                  kOk);
        // The reviewer verifies what she did and signs; his program verifies again.
        ASSERT_EQ(Session(kReviewer, {"Electronic signature"}), kOk);
        ASSERT_EQ(Session(kReviewer, {}), kOk);
    }
};

TEST_F(QaOfficer, HerOwnRecordsRewrittenAndHerRefusalsDeletedAreReportedByTheReviewersProgram)
{
    Work();
    const QString rewrite = QStringLiteral(
        "UPDATE events SET user_name = '%1', full_name = 'Reviewer' WHERE event = 'Exclusion changed'; "
        "DELETE FROM events WHERE event = 'Authorization refused'; "
        "UPDATE commits SET event_count = (SELECT count(*) FROM events WHERE commit_seq = commits.seq);")
                                .arg(User(kReviewer));
    ASSERT_EQ(RunAs(kQa, 007, [&] { return Rechain(Db(), rewrite) ? 0 : 1; }), 0);
    // The trail by itself verifies: nobody who never verified it can tell.
    AmbrelVerifyResult v;
    EXPECT_EQ(CAmbrel::VerifyDatabase(Db(), v), 0) << v.strProblem.toStdString();
    EXPECT_EQ(VerifyAs(kQa), kOk) << "her own program: what she verified she could rewrite too";
    EXPECT_EQ(Session(kReviewer, {}), kBrokenForMe);
    EXPECT_EQ(VerifyAs(kReviewer), kBrokenForMe);
}

TEST_F(QaOfficer, AnOlderCopyPutBackIsReportedByTheReviewersProgram)
{
    ASSERT_EQ(Session(kQa, {"Exclusion changed"}), kOk);
    // Her copy of the trail before the reviewer signed.
    const QString copy = Folder() + QStringLiteral("/copy");
    ASSERT_EQ(RunAs(kQa, 007, [&] {
                  bool ok = QDir().mkpath(copy);
                  for (const QString& f : {Db(), ambrel::HeadFilePath(Db())})
                      ok = ok && QFile::copy(f, copy + QLatin1Char('/') + QFileInfo(f).fileName());
                  return ok ? 0 : 1;
              }),
              0);
    ASSERT_EQ(Session(kReviewer, {"Electronic signature"}), kOk);
    ASSERT_EQ(Session(kReviewer, {}), kOk);
    ASSERT_EQ(RunAs(kQa, 007, [&] {
                  bool ok = true;
                  for (const char* suffix : {"-wal", "-shm"})
                      QFile::remove(Db() + QLatin1String(suffix));
                  for (const QString& f : {Db(), ambrel::HeadFilePath(Db())}) {
                      ok = ok && QFile::remove(f);
                      ok = ok && QFile::copy(copy + QLatin1Char('/') + QFileInfo(f).fileName(), f);
                  }
                  return ok ? 0 : 1;
              }),
              0);
    AmbrelVerifyResult v;
    EXPECT_EQ(CAmbrel::VerifyDatabase(Db(), v), 0) << v.strProblem.toStdString();
    EXPECT_EQ(Session(kReviewer, {}), kBrokenForMe);
    EXPECT_EQ(VerifyAs(kReviewer), kBrokenForMe);
}

} // namespace
