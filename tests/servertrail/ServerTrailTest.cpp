// The trail read where the lab's workstations write it. With a system profile naming the
// compliance server, two analysts' records (each committed by his own OS account) are
// shown to a reviewer by the trail reader (mvadmin trail, each of its filters), by the
// audit log report's rows and by the Tools > Audit Trail... window; with the server
// down each of them says that the trail cannot be read, and none shows an empty trail
// as if it were the whole one.
#include "ServerTestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

#include "app/GuiShell.h"
#include "document/MerovanDoc.h"
#include "hooks/TestSystemProfile.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "platform/gui/QtPrompts.h"
#include "reports/ReportThreads.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerAdmin.h"
#include "suite/ambrel/Trail.h"
#include "suite/ambrel/gui/TrailWindow.h"
#include "suite/sekvar/SecurityPolicy.h"
#include "tests/support/QtEnvironment.h"

using namespace server_test;
using ambrel::pg::P;

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment("test_servertrail"));

QString Me()
{
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// One record of an analyst's, committed on its own as the client writes it.
struct Record {
    QString user;
    QString fullName;
    const char* table;   // "history" or "events"
    QString what;        // item or event
    QString dataSet;
    int minute;          // the action's time: 10:00 plus this many minutes, local
    QString detail;      // event: the quoted file; history: the file
};

// The actions' times: a few seconds apart, from when the fixture's trail was set up.
QDateTime& Base()
{
    static QDateTime base;
    return base;
}

QDateTime At(int minute)
{
    return Base().addSecs(minute);
}

const std::vector<Record> kRecords = {
    {"mvanna", "Anna Analyst", "history", "Area", "Study 1", 0, "S2.raw"},
    {"mvanna", "Anna Analyst", "events", "Open sample file", "Study 1", 1, "\"/data/A.KVR\""},
    {"mvbert", "Bert Analyst", "events", "Manual integration", "Study 1", 2, ""},
    {"mvbert", "Bert Analyst", "events", "Other study event", "Study 2", 3, ""},
};

// One record of an analyst's, committed on its own through the server's functions.
bool Commit(ambrel::pg::Connection& c, const Record& r, QString* error)
{
    const long long session = OpenSession(c, error, r.fullName, At(r.minute));
    if (session == 0)
        return false;
    QJsonArray history, events;
    if (QLatin1String(r.table) == QLatin1String("history"))
        history.append(RecordJson(At(r.minute), {{"data_set", r.dataSet}, {"first_row", "4"}, {"last_row", "6"},
                                                 {"action", "Edit"}, {"item", r.what}, {"old_value", "1200"},
                                                 {"new_value", "1350"}, {"file_name", r.detail},
                                                 {"component", "Caffeine"}, {"extra1", "NA"}, {"extra2", "NA"},
                                                 {"extra3", "NA"}}));
    else
        events.append(RecordJson(At(r.minute), {{"data_set", r.dataSet}, {"extra1", "NA"}, {"event", r.what},
                                                {"extra2", "NA"}, {"detail", r.detail}}));
    return AppendCommit(c, session, history, events, error) != 0;
}

// "Kind | User | Item / event | Data set" of a record as the trail shows it.
QString Line(const QStringList& cells)
{
    static const QStringList columns = AmbrelTrailColumns();
    QStringList out;
    for (const char* name : {"Kind", "User", "Item / event", "Data set"})
        out << cells.value(columns.indexOf(QLatin1String(name)));
    return out.join(QStringLiteral(" | "));
}

QString Line(const Record& r)
{
    return QStringLiteral("%1 | %2 (%3) | %4 | %5")
        .arg(QLatin1String(r.table) == QLatin1String("history") ? "History" : "Event", r.fullName, r.user, r.what,
             r.dataSet);
}

// The CSV's records (the header left out) as lines.
QStringList CsvLines(const QByteArray& csv)
{
    static const QRegularExpression cell(QStringLiteral("\"((?:[^\"]|\"\")*)\""));
    QStringList lines;
    const QStringList rows = QString::fromUtf8(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < rows.size(); ++i) {
        QStringList cells;
        for (auto it = cell.globalMatch(rows[i]); it.hasNext();)
            cells << it.next().captured(1).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        lines << Line(cells);
    }
    return lines;
}

QStringList TableLines(const QAbstractItemModel& model)
{
    QStringList lines;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << model.index(r, c).data().toString();
        lines << Line(cells);
    }
    return lines;
}

class ServerTrail : public ServerDatabase {
protected:
    void SetUp() override
    {
        ServerDatabase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QString why;
        if (!TwoAnalysts(&why))
            GTEST_SKIP() << "two OS accounts are needed: " << why.toStdString();
        ASSERT_TRUE(dir.isValid());
        Base() = QDateTime::currentDateTime().addSecs(1);
        Base().setTime(QTime(Base().time().hour(), Base().time().minute(), Base().time().second()));
        // Each analyst commits his own records, connected as himself.
        for (const Record& r : kRecords) {
            QString report;
            const int rc = pgtest::RunAsAccount(
                r.user,
                [&](QString* out) {
                    ambrel::pg::Connection c;
                    if (!c.Open(Workstation(), ambrel::pg::Who::Analyst, out))
                        return 1;
                    return Commit(c, r, out) ? 0 : 1;
                },
                &report);
            ASSERT_EQ(rc, 0) << r.user.toStdString() << ": " << report.toStdString();
        }
        // The reviewer (the account running the test) is an analyst of the server too,
        // on a workstation whose system profile names the server and nothing else.
        ASSERT_EQ(AmbrelServerAddUser(Administrator(), Me(), &why), 0) << why.toStdString();
        // The server's policy gives him every right, the Audit Trail's among them.
        ASSERT_EQ(AmbrelServerWritePolicy(Administrator(), sekvar::DefaultPolicyJson(Me()), &why), 0)
            << why.toStdString();
        profile = dir.filePath(QStringLiteral("tool/Dravell/Pelorix-system.ini"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(profile).absolutePath()));
        testhooks::SystemProfileValues v;
        v.auditServer = Workstation();
        ASSERT_TRUE(testhooks::WriteSystemProfile(profile, v));
        testhooks::SetTestSystemProfile(profile);
        platform::SetProfileRoot(dir.filePath(QStringLiteral("me")));
        ASSERT_EQ(session.Init(), AMBREL_S_OK) << session.GetLastErrorText().toStdString();
    }
    void TearDown() override
    {
        testhooks::SetTestSystemProfile(QString());
        ServerDatabase::TearDown();
    }

    // mvadmin ARGS as the reviewer, on the workstation's system profile (sudoBy: run as
    // root through sudo by that account).
    ToolRun Tool(const QStringList& args, const QString& sudoBy = QString())
    {
        ToolRun r;
#ifdef MV_MVADMIN_EXE
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("SUDO_USER"));
        if (!sudoBy.isEmpty())
            env.insert(QStringLiteral("SUDO_USER"), sudoBy);
        env.insert(QStringLiteral("MEROVAN_PROFILE_DIR"), dir.filePath(QStringLiteral("tool")));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MV_MVADMIN_EXE), args);
        if (!p.waitForStarted(20000) || !p.waitForFinished(120000))
            return r;
        r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
#else
        (void)args;
#endif
        return r;
    }
    ToolRun Trail(const QStringList& args) { return Tool(QStringList{QStringLiteral("trail")} + args); }

    static QStringList Lines(std::initializer_list<int> which)
    {
        QStringList out;
        for (int i : which)
            out << Line(kRecords[size_t(i)]);
        return out;
    }

    QTemporaryDir dir;
    QString profile;
    CAmbrel session;   // the reviewer's own session, as the application makes it
};

TEST_F(ServerTrail, TwoAnalystsRecordsAreShownByTheTrailReaderAndTheAuditLogRows)
{
#ifndef MV_MVADMIN_EXE
    GTEST_SKIP() << "the administrator's tool is not built";
#endif
    // The session writes to the server, and its trail is read there, not from a file.
    ASSERT_TRUE(session.IsOnServer());
    const AmbrelTrailPlace place = session.GetTrailPlace();
    EXPECT_EQ(place.strServer, Workstation());
    EXPECT_TRUE(place.strDatabasePath.isEmpty()) << place.strDatabasePath.toStdString();

    // The tool, with each filter decided by the server's query or by the reader.
    const struct {
        const char* name;
        QStringList args;
        QStringList expected;
    } cases[] = {
        {"all", {}, Lines({0, 1, 2, 3})},
        {"account", {"--user", "mvbert"}, Lines({2, 3})},
        {"full name", {"--user", "anna analyst"}, Lines({0, 1})},
        {"data set", {"--data-set", "Study 2"}, Lines({3})},
        {"time range",
         {"--from", At(1).toString("yyyy-MM-dd HH:mm:ss"), "--to", At(2).toString("yyyy-MM-dd HH:mm:ss")},
         Lines({1, 2})},
        {"file", {"--file", "A.KVR"}, Lines({1})},
        {"none", {"--user", "mvcarl"}, {}},
    };
    for (const auto& c : cases) {
        const ToolRun r = Trail(c.args + QStringList{"--csv", "-"});
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err.toStdString();
        EXPECT_EQ(CsvLines(r.out.toUtf8()), c.expected) << c.name;
    }
    const ToolRun table = Trail({});
    ASSERT_EQ(table.code, 0) << table.err.toStdString();
    EXPECT_TRUE(table.out.contains(QStringLiteral("Audit trail of compliance server (dbname=%1").arg(database)))
        << table.out.toStdString();
    EXPECT_TRUE(table.out.contains(QRegularExpression(QStringLiteral("Verification: intact \\(\\d+ records checked\\)"))))
        << table.out.toStdString();
    EXPECT_TRUE(table.out.contains(QStringLiteral("Records: 4\n"))) << table.out.toStdString();
    // The identity is the server's trail's own.
    const std::vector<QStringList> id = Rows(QStringLiteral("SELECT value FROM merovan.meta WHERE key = 'store_id'"));
    ASSERT_EQ(id.size(), 1u);
    EXPECT_TRUE(table.out.contains(QStringLiteral("Identity: ") + id[0].value(0))) << table.out.toStdString();

    // The audit log report's rows of the session's data set: both analysts', newest first.
    QList<QStringList> rows;
    QString error;
    ASSERT_TRUE(ReadAuditRows(place, QStringLiteral("Study 1"), &rows, &error)) << error.toStdString();
    QStringList shown;
    for (const QStringList& row : rows)
        shown << QStringList{row.value(1), row.value(2), row.value(3), row.value(4), row.value(5)}.join(" | ");
    EXPECT_EQ(shown, (QStringList{"User | Kind | What | File | Component", "mvbert | Event | Manual integration |  | ",
                                  "mvanna | Event | Open sample file | /data/A.KVR | ",
                                  "mvanna | Change | Area: 1200 -> 1350 | S2.raw | Caffeine"}));
    // Each row's time is its commit's, UTC, as the server stamped it.
    const std::vector<QStringList> stamped =
        Rows(QStringLiteral("SELECT utc_time FROM merovan.events WHERE event = 'Manual integration'"));
    ASSERT_EQ(stamped.size(), 1u);
    EXPECT_EQ(rows.value(1).value(0), stamped[0].value(0));
}

// The trail reader asks the right the program's window asks: an account the policy does
// not give the Audit Trail right (here one behind sudo) is refused, and told which.
TEST_F(ServerTrail, TheTrailReaderNeedsTheAuditTrailRight)
{
#ifndef MV_MVADMIN_EXE
    GTEST_SKIP() << "the administrator's tool is not built";
#endif
    if (::geteuid() != 0)
        GTEST_SKIP() << "the account behind sudo is asked for only when the tool runs as root";
    const ToolRun refused = Tool({"trail"}, kAnna);
    EXPECT_EQ(refused.code, 2) << refused.out.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("mvanna has no right to read the audit trail (operation 10584")))
        << refused.err.toStdString();
    EXPECT_FALSE(refused.out.contains(QStringLiteral("Records:"))) << refused.out.toStdString();
    const ToolRun allowed = Tool({"trail"}, Me());
    EXPECT_EQ(allowed.code, 0) << allowed.err.toStdString();
    EXPECT_TRUE(allowed.out.contains(QStringLiteral("Records: 4\n"))) << allowed.out.toStdString();
}

// The workstation's database file keeps no trail while the server does: the tool says
// so, and records no such file unless it is named.
TEST_F(ServerTrail, TheToolNeverTakesTheUnusedDatabaseFileForTheTrail)
{
#ifndef MV_MVADMIN_EXE
    GTEST_SKIP() << "the administrator's tool is not built";
#endif
    const ToolRun where = Tool({"where"});
    ASSERT_EQ(where.code, 0) << where.err.toStdString();
    EXPECT_TRUE(where.out.contains(QStringLiteral("(not used: the compliance server keeps the trail)")))
        << where.out.toStdString();
    // Recording the trail records the server's database, never the file.
    const ToolRun record = Tool({"record-audit"});
    EXPECT_EQ(record.code, 0) << record.err.toStdString();
    const std::vector<QStringList> id = Rows(QStringLiteral("SELECT value FROM merovan.meta WHERE key = 'store_id'"));
    ASSERT_EQ(id.size(), 1u);
    EXPECT_TRUE(record.out.contains(QStringLiteral("recorded as ") + id[0].value(0))) << record.out.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("tool/Dravell/Merovan/audit.db"))));
}

// Tools > Audit Trail... on the reviewer's workstation: the window the program shows
// (no viewer of the suite set up) lists every analyst's records of the server, and its
// filters are the server's query's.
TEST_F(ServerTrail, TheAuditTrailWindowListsEveryAnalystsRecords)
{
    RegisterAppDialogs();
    platform::QtPrompts screen;
    platform::ScopedPrompts scope{screen};
    const AmbrelTrailPlace place = session.GetTrailPlace();
    platform::DialogRequest request;
    request.id = QString::fromLatin1(CMerovanDoc::kDlgAuditTrail);
    request.in.insert("database", place.strDatabasePath);
    request.in.insert("server", place.strServer);
    request.in.insert("dataSet", "Study 1");
    request.in.insert("application", "Merovan");

    QStringList all, filtered, dataSets;
    QString source;
    bool steered = false;
    int waited = 0;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window && (waited += 10) < 20000)
            return;
        timer->stop();
        timer->deleteLater();
        if (!window)
            return;
        steered = true;
        auto* table = window->findChild<QTableView*>("records");
        auto* label = window->findChild<QLabel*>("source");
        auto* combo = window->findChild<QComboBox*>("dataSet");
        auto* user = window->findChild<QLineEdit*>("user");
        auto* show = window->findChild<QPushButton*>("show");
        if (!table || !label || !combo || !user || !show) {
            window->close();
            return;
        }
        all = TableLines(*table->model());
        source = label->text();
        for (int i = 0; i < combo->count(); ++i)
            dataSets << combo->itemText(i);
        QTest::keyClicks(user, QStringLiteral("mvbert"));
        combo->setCurrentText(QStringLiteral("Study 1"));
        QTest::mouseClick(show, Qt::LeftButton);
        filtered = TableLines(*table->model());
        window->close();
    });
    timer->start(10);
    EXPECT_EQ(screen.RunDialog(request), platform::IDOK);
    ASSERT_TRUE(steered) << "no trail window came up";
    EXPECT_EQ(all, Lines({0, 1, 2, 3}));
    EXPECT_EQ(filtered, Lines({2}));
    EXPECT_EQ(dataSets, (QStringList{"(all data sets)", "Study 1", "Study 2"}));
    EXPECT_TRUE(source.contains(QStringLiteral("compliance server (dbname=%1").arg(database))) << source.toStdString();
    EXPECT_TRUE(source.contains(QRegularExpression(QStringLiteral("Verification: intact \\(\\d+ records checked\\)"))))
        << source.toStdString();
    EXPECT_TRUE(source.contains(QStringLiteral("Records shown: 4 (all records)"))) << source.toStdString();
}

// The server down: the window tells it through the prompt service and shows no records
// and no count, with Export off, until a reading gets through; the tool fails with the
// reason; the audit log's rows are refused with it.
TEST_F(ServerTrail, AServerThatCannotBeReachedIsToldAndNoTrailIsShownAsComplete)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope{prompts};
    const AmbrelTrailPlace place = session.GetTrailPlace();
    ambrel::CTrailWindow window(place, QStringLiteral("Study 1"), QStringLiteral("Rita Reviewer (rita)"));
    auto* label = window.findChild<QLabel*>("source");
    auto* show = window.findChild<QPushButton*>("show");
    auto* exportButton = window.findChild<QPushButton*>("export");
    ASSERT_TRUE(label && show && exportButton);
    window.show();
    EXPECT_EQ(TableLines(window.Model()), Lines({0, 1, 2, 3}));
    EXPECT_TRUE(exportButton->isEnabled());

    QString error;
    ASSERT_TRUE(cluster->Kill(&error)) << error.toStdString();
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("The audit trail cannot be read now."));
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_EQ(prompts.Pending(), 0) << "the failed reading was not told";
    EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join("\n").toStdString();
    EXPECT_EQ(window.Model().rowCount(), 0);
    EXPECT_FALSE(window.IsRead());
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_TRUE(label->text().contains(QStringLiteral("No records are shown: The audit trail cannot be read now. "
                                                      "The compliance server cannot be reached")))
        << label->text().toStdString();
    EXPECT_FALSE(label->text().contains(QStringLiteral("Records shown"))) << label->text().toStdString();

    // A window opened while the server is down says so at once.
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("The compliance server cannot be reached"));
    ambrel::CTrailWindow later(place, QStringLiteral("Study 1"), QStringLiteral("Rita Reviewer (rita)"));
    EXPECT_EQ(prompts.Pending(), 0);
    EXPECT_EQ(later.Model().rowCount(), 0);
    EXPECT_TRUE(later.findChild<QLabel*>("source")->text().contains(QStringLiteral("Verification: not checked")));

    // The tool and the audit log's rows: the reason, never an empty trail.
    const ToolRun tool = Trail({});
#ifdef MV_MVADMIN_EXE
    EXPECT_EQ(tool.code, 2);
    EXPECT_TRUE(tool.err.contains(QStringLiteral("mvadmin: The audit trail cannot be read now. The compliance server "
                                                 "cannot be reached")))
        << tool.err.toStdString();
    EXPECT_FALSE(tool.out.contains(QStringLiteral("Records:"))) << tool.out.toStdString();
#endif
    QList<QStringList> rows;
    error.clear();
    EXPECT_FALSE(ReadAuditRows(place, QStringLiteral("Study 1"), &rows, &error));
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("The compliance server cannot be reached"))) << error.toStdString();

    // The server back: the same window reads the whole trail and its check again.
    ASSERT_TRUE(cluster->Start(&error)) << error.toStdString();
    QTest::mouseClick(later.findChild<QPushButton*>("show"), Qt::LeftButton);
    EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join("\n").toStdString();
    EXPECT_TRUE(later.IsRead());
    EXPECT_EQ(TableLines(later.Model()), Lines({0, 1, 2, 3}));
    EXPECT_TRUE(later.findChild<QLabel*>("source")->text().contains(QStringLiteral("Verification: intact")));
    EXPECT_TRUE(later.findChild<QPushButton*>("export")->isEnabled());
}

} // namespace
