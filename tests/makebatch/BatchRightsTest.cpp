// The batch tool under the program's rules, run as shipped but with the test's system
// profile, policy and audit trail: it writes over an existing batch or result file only
// with the right the window asks for it, writes nothing while the audit trail cannot
// take records, and records every file it wrote and the batch in the account's name.

#include "tests/auditquery/AuditQuery.h"
#include "suite/dorvex/raw/MzmlWriter.h"
#include "tests/support/PolicyFile.h"
#include "tests/support/TrailTamper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "hooks/TestSystemProfile.h"

#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

struct ToolRun {
    int code = -1;
    QString err;
};

class BatchRights : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(Trail()));
        MzmlWriter w;
        w.options.numScans = 0;
        w.options.srmPoints = 401;
        w.AddSrm({300.0, 200.0, {4.0, 2.0e4, 0.05, 0.0}});
        ASSERT_TRUE(w.Write(dir.filePath("run.mzML")));
        Write("samples.csv", "order,name,type,level,raw,folder\n1,Run 1,Unknown,,run,.\n");
        Write("components.csv", "name,kind,istd,detector,trace,mz,product,tolerance,unit,rt,window\n"
                                "Plain,Target,,MS,SRM,300,200,,,4.0,60\n");
        Policy({});
    }
    void Write(const QString& name, const QByteArray& text)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The test's trail and policy lie where the tool's test system profile puts them.
    QString Trail() const { return dir.filePath("profile/Dravell/Merovan"); }
    QString Db() const { return Trail() + "/audit.db"; }
    void Policy(const QList<QPair<unsigned, QString>>& rights)
    {
        ASSERT_TRUE(testsupport::WritePolicy(Trail() + "/security-policy.json", rights));
    }
    // limit: the tool's file-size limit (ulimit -f) in bytes, 0 none; it starts with
    // SIGXFSZ at its default, as a shell leaves it.
    ToolRun Make(rlim_t limit = 0)
    {
        QProcess p;
        if (limit)
            p.setChildProcessModifier([limit] {
                std::signal(SIGXFSZ, SIG_DFL);
                rlimit r{limit, limit};
                setrlimit(RLIMIT_FSIZE, &r);
            });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MEROVAN_PROFILE_DIR", dir.filePath("profile"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MV_MAKEBATCH_TEST_EXE),
                {dir.filePath("samples.csv"), dir.filePath("components.csv"), dir.filePath("out")});
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardError())};
    }
    std::vector<QStringList> Audit(const QString& sql) const { return auditquery::Query(Db(), sql); }
    QByteArray Bytes(const QString& name) const
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

// On a terminal the tool's line shows its two stages: the samples, then the result files
// (a batch of a thousand samples spends seconds on them after its last sample).
TEST_F(BatchRights, OnATerminalTheLineShowsTheSamplesThenTheResultFilesWritten)
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "no script(1) to give the tool a terminal";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MEROVAN_PROFILE_DIR", dir.filePath("profile"));
    p.setProcessEnvironment(env);
    const auto quoted = [](const QString& s) { return u'\'' + s + u'\''; };
    const QString command = QStringList{quoted(QStringLiteral(MV_MAKEBATCH_TEST_EXE)), quoted(dir.filePath("samples.csv")),
                                        quoted(dir.filePath("components.csv")), quoted(dir.filePath("out"))}
                                .join(u' ');
    p.start(script, {"-q", "-e", "-c", command, "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString shown = QString::fromLocal8Bit(p.readAllStandardOutput());
    ASSERT_EQ(p.exitCode(), 0) << shown.toStdString();
    // Each drawing starts with a carriage return and ends by clearing the rest of the line.
    QStringList drawn;
    for (const QString& piece : shown.split(u'\r'))
        if (piece.startsWith(QLatin1String("makebatch: ")))
            drawn << piece.section(QStringLiteral("\033[K"), 0, 0);
    ASSERT_GE(drawn.size(), 2) << shown.toStdString();
    EXPECT_TRUE(drawn.first().startsWith(QLatin1String("makebatch: 1/1 samples"))) << drawn.first().toStdString();
    EXPECT_FALSE(drawn.first().contains(QLatin1String("result files"))) << drawn.first().toStdString();
    EXPECT_TRUE(drawn.last().startsWith(QLatin1String("makebatch: 1/1 samples"))) << drawn.last().toStdString();
    EXPECT_TRUE(drawn.last().endsWith(QLatin1String("; 1/1 result files written"))) << drawn.last().toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("out/run.RST")));
}

TEST_F(BatchRights, ANewBatchIsRecordedFileByFileInTheAccountsName)
{
    // Writing a new batch takes no right of the window's: every save right refused.
    Policy({{57603, "forbidden"}, {57604, "forbidden"}, {10916, "forbidden"}});
    const ToolRun r = Make();
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(Audit("SELECT file_name, tracking_action, user_name, application FROM file_tracking ORDER BY seq"),
              (std::vector<QStringList>{{"run.mzML", "0", testhooks::CurrentAccount(), "makebatch"},
                                        {"run.RST", "0", testhooks::CurrentAccount(), "makebatch"},
                                        {"Batch.PMD", "0", testhooks::CurrentAccount(), "makebatch"},
                                        {"Batch.SLD", "0", testhooks::CurrentAccount(), "makebatch"}}));
    const auto events = Audit("SELECT event, detail, extra1, extra2, user_name FROM events WHERE event = 'Make batch'");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0][1], '"' + dir.filePath("out/Batch.SLD") + '"');
    EXPECT_EQ(events[0][2], "method \"" + dir.filePath("out/Batch.PMD") + '"');
    EXPECT_TRUE(events[0][3].contains(dir.filePath("samples.csv"))) << events[0][3].toStdString();
    EXPECT_EQ(events[0][4], testhooks::CurrentAccount());
}

// Written over an existing batch: each right the window asks, refused, leaves every file
// as it was and its refusal in the trail; granted, the files are recorded as replaced.
TEST_F(BatchRights, AnExistingBatchIsWrittenOverOnlyWithTheWindowsRights)
{
    ASSERT_EQ(Make().code, 0);
    struct Case {
        const char* name;
        QList<QPair<unsigned, QString>> rights;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"File Save forbidden", {{57603, "forbidden"}}, 1, "Batch.SLD needs the right File Save (57603)"},
        {"Save all result files forbidden", {{10916, "greyed"}}, 1, "needs the right Save all result files (10916)"},
        {"both granted", {}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Policy(c.rights);
        const QByteArray sequence = Bytes("out/Batch.SLD");
        const QByteArray result = Bytes("out/run.RST");
        const auto refusals = Audit("SELECT count(*) FROM events WHERE event = 'Authorization refused'");
        const auto batches = Audit("SELECT count(*) FROM events WHERE event = 'Make batch'");
        const ToolRun r = Make();
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        if (c.says) {
            EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
            EXPECT_EQ(Bytes("out/Batch.SLD"), sequence);
            EXPECT_EQ(Bytes("out/run.RST"), result);
            EXPECT_EQ(Audit("SELECT count(*) FROM events WHERE event = 'Authorization refused'")[0][0].toInt(),
                      refusals[0][0].toInt() + 1);
            EXPECT_EQ(Audit("SELECT count(*) FROM events WHERE event = 'Make batch'"), batches);
        } else {
            EXPECT_EQ(Audit("SELECT file_name, tracking_action FROM file_tracking WHERE file_name IN "
                            "('Batch.PMD', 'Batch.SLD', 'run.RST') ORDER BY seq DESC LIMIT 3"),
                      (std::vector<QStringList>{{"Batch.SLD", "16"}, {"Batch.PMD", "16"}, {"run.RST", "16"}}));
        }
    }
}

// A trail whose last commit was cut off: nothing is written, and the tool says the trail
// is broken and what to do.
TEST_F(BatchRights, NothingIsWrittenWhileTheTrailIsBroken)
{
    ASSERT_EQ(Make().code, 0);
    ASSERT_TRUE(QDir(dir.filePath("out")).removeRecursively());
    QString error;
    ASSERT_TRUE(testsupport::CutLastCommit(Db(), &error)) << error.toStdString();
    const ToolRun r = Make();
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("The audit trail is broken")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("mvadmin verify")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out")));
}

// Under a file-size limit smaller than a file it writes, the tool is not ended by the
// system's signal: it says which file it could not write and why in the system's words,
// ends with its failure code and leaves no new file beside any of its files.
TEST_F(BatchRights, AFileSizeLimitRefusesTheWriteInsteadOfEndingTheTool)
{
    // Components enough for the method and the result file to be large: the limit lies
    // between them and the audit trail's files, so that the trail takes its records.
    QByteArray components = "name,kind,istd,detector,trace,mz,product,tolerance,unit,rt,window\n";
    for (int c = 0; c < 300; ++c)
        components += "Plain " + QByteArray::number(c) + ",Target,,MS,SRM,300,200,,,4.0,60\n";
    Write("components.csv", components);
    ASSERT_EQ(Make().code, 0);
    const qint64 method = QFileInfo(dir.filePath("out/Batch.PMD")).size();
    ASSERT_GT(method, 256 << 10);
    ASSERT_TRUE(QDir(dir.filePath("out")).removeRecursively());
    const ToolRun r = Make(rlim_t(method / 2));
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << r.err.toStdString();
    QStringList left;
    for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        if (const QString f = it.next(); f.endsWith(QLatin1String(".new")))
            left << f;
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

} // namespace
