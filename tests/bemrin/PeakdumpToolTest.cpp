// The peakdump tool: outputs and exit codes for good and bad input.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace {

// Runs the built peakdump program once for each row of a table and checks its exit code and a
// piece of text in each of its two output streams. Peakdump() starts the process and hands back a
// ToolRun, which the test compares with the row. A code still at -1 means that the program did not
// start or did not finish in time; no row expects -1, so such a run fails its row.
struct ToolRun {
    int code = -1;
    QString out, err;
};

ToolRun Peakdump(const QStringList& args)
{
    ToolRun r;
    QProcess p;
    p.start(QStringLiteral(MV_BINARY_DIR "/tools/peakdump/peakdump"), args);
    // Waits up to 20 s, and is false for a failed start as well; a process still running is killed
    // when p goes out of scope.
    if (!p.waitForFinished(20000))
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace

TEST(Peakdump, OutputsAndErrors)
{
    const QString tool = QStringLiteral(MV_BINARY_DIR "/tools/peakdump/peakdump");
    // Without this check a build that leaves the tool out would fail every row with -1 instead of
    // skipping.
    if (!QFileInfo::exists(tool))
        GTEST_SKIP() << "peakdump not built";
    const QString file = QStringLiteral(MV_SHARED_DATA_DIR "/mzml/mini.chrom.mzML");
    if (!QFileInfo::exists(file))
        GTEST_SKIP() << "shared mzML file not present";
    struct Case {
        const char* name;
        QStringList args;
        int code;
        const char* inOut;  // text the standard output must hold
        const char* inErr;  // text the error output must hold
    };
    // The rows expect 0 for a result, 1 where the named file or chromatogram does not exist
    // (chromatogram 99), and 2 where the arguments themselves are refused, as with --detect beside
    // --from and --to.
    const Case cases[] = {
        {"detection", {file, "--chromatogram", "0", "--detect", "sorvane", "--set", "sn_threshold=3"}, 0,
         "apex_rt\t", ""},
        {"manual integration", {file, "--chromatogram", "0", "--from", "61.5", "--to", "62.1"}, 0,
         "left_edge\tManual", ""},
        {"area unit line", {file, "--chromatogram", "0", "--detect", "2"}, 0, "area_unit\tsignal x seconds", ""},
        {"missing file", {"/no/such/file.mzML", "--trace", "--detect", "kelvo"}, 1, "", "not found"},
        {"unknown setting", {file, "--chromatogram", "0", "--detect", "sorvane", "--set", "bogus=1"}, 2, "",
         "unknown setting"},
        {"bad setting value", {file, "--chromatogram", "0", "--detect", "sorvane", "--set", "sn_cutoff=0"}, 2, "",
         "sn_cutoff"},
        {"bad event", {file, "--chromatogram", "0", "--detect", "mirren", "--set", "event=55:1:2"}, 2, "", "opcode"},
        {"unknown algorithm", {file, "--chromatogram", "0", "--detect", "fancy"}, 2, "", "unknown algorithm"},
        {"no chromatogram", {file, "--chromatogram", "99", "--detect", "sorvane"}, 1, "", "no chromatogram"},
        {"both modes", {file, "--chromatogram", "0", "--detect", "sorvane", "--from", "1", "--to", "2"}, 2, "",
         "either"},
    };
    for (const Case& c : cases) {
        const ToolRun r = Peakdump(c.args);
        // EXPECT rather than ASSERT, so a failing row does not hide those after it; the tool's
        // error text is printed with a wrong code.
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QLatin1String(c.inOut))) << c.name << ": " << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.inErr))) << c.name << ": " << r.err.toStdString();
    }
}
