// Scan filters, the raw-file information record, the header file, and rawdump.

#include "RawTestUtil.h"

#include "suite/dorvex/raw/Filter.h"
#include "suite/dorvex/raw/HeaderFile.h"
#include "suite/dorvex/raw/NameEscapes.h"
#include "suite/dorvex/raw/MzmlWriter.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/dorvex/raw/RawfileInfo.h"

#include <gtest/gtest.h>

#include <QCborValue>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

using namespace rawtest;

namespace {

// Exercises the raw layer from filter text to command-line tool: filters are matched against scan
// strings, the information record passes through CBOR and a variant map, the header block is read
// from freshly written mzML files, and rawdump runs as a child process. Where a test needs a run,
// MzmlWriter puts one into a temporary directory, so expected numbers follow from the writer's
// options or its peak model. Tables of cases are walked by a loop that streams the row into the
// failure message. ASSERT guards what later lines depend on, EXPECT the independent checks.
TEST(Filter, MatchingTable)
{
    // Masses are compared as text rounded to precision decimals: at 2, 445.1234 becomes 445.12 and
    // matches, while 445.1290 becomes 445.13 and does not. Words match without regard to case and
    // may skip words of the scan, as "ms1 full" skips the plus sign. A repeated filter word needs
    // its own partner, so "Full Full" fails against a single Full.
    struct Case {
        const char* filter;
        const char* scan;
        int precision;
        bool match;
    } cases[] = {
        {"", "MS1 + Full [100.00-1000.00]", 2, true},
        {"MS1", "MS1 + Full [100.00-1000.00]", 2, true},
        {"ms1 full", "MS1 + Full [100.00-1000.00]", 2, true},
        {"MS2", "MS1 + Full [100.00-1000.00]", 2, false},
        {"MS1 + Full [100.00-1000.00]", "MS1 + Full [100.00-1000.00]", 2, true},
        {"MS1 + Full [100.00-999.00]", "MS1 + Full [100.00-1000.00]", 2, false},
        {"MS2 + SRM 445.12", "MS2 + SRM 445.1234 [300.10-300.10]", 2, true},
        {"MS2 + SRM 445.12", "MS2 + SRM 445.1290 [300.10-300.10]", 2, false},
        {"MS2 + SRM 445.1", "MS2 + SRM 445.1234 [300.10-300.10]", 1, true},
        {"-", "MS1 + Full", 2, false},
        {"Full Full", "MS1 + Full", 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFilter(QString::fromLatin1(c.filter), c.precision).Matches(QString::fromLatin1(c.scan)), c.match)
            << c.filter << " vs " << c.scan;
}

TEST(Filter, TextPrecisionAssignment)
{
    CFilter f(QStringLiteral("MS2 + SRM 445.1234 [300.1-300.15]"));
    // The last argument is the precision used while the filter has none of its own. At 2 decimals
    // 445.1234 is cut to 445.12 and 300.1 is padded to 300.10.
    EXPECT_EQ(f.GetFilterString(-1, -1, 2), QStringLiteral("MS2 + SRM 445.12 [300.10-300.15]"));
    // From here the filter's own precision of 3 wins over the 2 passed in, yet a passed 0 still
    // returns the text as it was written.
    f.FilterMassPrecision(3);
    EXPECT_EQ(f.FilterMassPrecision(), 3);
    EXPECT_EQ(f.GetFilterString(-1, -1, 2), QStringLiteral("MS2 + SRM 445.123 [300.100-300.150]"));
    EXPECT_EQ(f.GetFilterString(-1, -1, 0), QStringLiteral("MS2 + SRM 445.1234 [300.1-300.15]"));
    EXPECT_DOUBLE_EQ(f.PrecursorMz(), 445.1234);
    // An MS1 scan has no precursor, so the number after Full is not taken for one and the answer
    // is 0.
    EXPECT_DOUBLE_EQ(CFilter(QStringLiteral("MS1 + Full 445.1 [1-2]")).PrecursorMz(), 0.0);
    // Out-of-range precision is clamped rather than refused: 99 becomes 8.
    f.FilterMassPrecision(99);
    EXPECT_EQ(f.FilterMassPrecision(), 8);
    CFilter g;
    g = f;
    EXPECT_EQ(g, f);
    // Assigning a string replaces the trimmed text only. The precision of 8 copied from f stays,
    // so g now differs from f by its text alone.
    g = QStringLiteral("  MS1  ");
    EXPECT_EQ(g.Text(), QStringLiteral("MS1"));
    EXPECT_EQ(g.FilterMassPrecision(), 8);
    EXPECT_NE(g, f);
    EXPECT_TRUE(CFilter().IsEmpty());
}

// A record whose values are easily damaged on the way: a size beyond 32 bits, milliseconds, a
// non-ASCII letter, a line break and doubles without a short decimal form.
CRawfileInfo SampleInfo()
{
    CRawfileInfo i;
    i.fileName = QStringLiteral("/data/S1.mzML");
    i.fileSize = 123456789012;
    i.fileModified = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
    i.acquisitionDate = QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59), Qt::UTC);
    i.sampleName = QStringLiteral("Cal \u00e9 1");
    i.sampleComment = QStringLiteral("a\nb");
    i.sampleId = QStringLiteral("S1");
    i.instrument = QStringLiteral("Synthetic");
    i.runId = QStringLiteral("run");
    // 0.1 + 0.2 is not the same double as 0.3, and a third needs up to 17 significant digits, so a
    // detour through shortened text would break the equality checks.
    i.runStart = 0.1 + 0.2;
    i.runEnd = 1.0 / 3.0;
    i.lowMass = 100.0000001;
    i.highMass = 2000.5;
    i.numSpectra = 3000;
    i.numChromatograms = 2;
    // 9 is binary 1001: bits 0 and 3 are set and bit 1 is clear, which is what the HasDetector
    // checks rely on.
    i.detectorMask = 9;
    i.massPrecision = 4;
    i.headerValue = 8;
    return i;
}

TEST(RawfileInfo, RoundTripsExactly)
{
    const CRawfileInfo i = SampleInfo();
    CRawfileInfo a, b;
    // The map is serialized to bytes and parsed again, so the comparison covers the encoded form
    // and not just a map in memory.
    ASSERT_TRUE(a.FromCbor(QCborValue::fromCbor(QCborValue(i.ToCbor()).toCbor()).toMap()));
    EXPECT_EQ(a, i);
    ASSERT_TRUE(b.FromVariantMap(i.ToVariantMap()));
    EXPECT_EQ(b, i);
    CRawfileInfo none;
    CRawfileInfo c;
    // A default record must be readable too: its missing date comes back as an invalid QDateTime,
    // where unparsable date text is refused.
    ASSERT_TRUE(c.FromCbor(none.ToCbor()));
    EXPECT_FALSE(c.acquisitionDate.isValid());
    EXPECT_TRUE(c.HasDetector(0) == false);
    EXPECT_TRUE(i.HasDetector(0) && i.HasDetector(3) && !i.HasDetector(1));
}

TEST(RawfileInfo, BadInputIsRefusedAndLeavesTheRecord)
{
    struct Case {
        const char* name;
        // Lambdas without captures convert to a plain function pointer, so each row can carry its
        // own edit.
        void (*edit)(QCborMap&);
        const char* reason;
    } cases[] = {
        {"newer version", [](QCborMap& m) { m[QStringLiteral("version")] = 99; }, "version 99"},
        {"wrong format", [](QCborMap& m) { m[QStringLiteral("format")] = QStringLiteral("x"); }, "unknown format"},
        {"missing field", [](QCborMap& m) { m.remove(QStringLiteral("runEnd")); }, "runEnd"},
        {"wrong type", [](QCborMap& m) { m[QStringLiteral("numSpectra")] = QStringLiteral("many"); }, "numSpectra"},
        {"bad date", [](QCborMap& m) { m[QStringLiteral("acquisitionDate")] = QStringLiteral("today"); }, "acquisitionDate"},
    };
    for (const Case& c : cases) {
        // Every row starts from a fresh valid map and spoils one key, so a refusal can come from
        // that key alone.
        QCborMap m = SampleInfo().ToCbor();
        c.edit(m);
        CRawfileInfo r;
        // The map holds another sample name. If FromCbor stored fields before all of them had been
        // checked, this marker would be overwritten despite the failure.
        r.sampleName = QStringLiteral("kept");
        QString err;
        EXPECT_FALSE(r.FromCbor(m, &err)) << c.name;
        EXPECT_TRUE(err.contains(QLatin1String(c.reason))) << c.name << ": " << err.toStdString();
        EXPECT_EQ(r.sampleName, QStringLiteral("kept")) << c.name;
    }
}

TEST(RawfileInfo, OleDates)
{
    // OLE dates count days from 30 December 1899, with the time of day as the fraction: noon on 1
    // January 1900 is two and a half days later, 2.5.
    EXPECT_DOUBLE_EQ(RawDateTimeToOleDate(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)), 0.0);
    EXPECT_DOUBLE_EQ(RawDateTimeToOleDate(QDateTime(QDate(1900, 1, 1), QTime(12, 0), Qt::UTC)), 2.5);
    EXPECT_EQ(RawOleDateToDateTime(2.5), QDateTime(QDate(1900, 1, 1), QTime(12, 0), Qt::UTC));
    // An invalid date also gives 0, so callers cannot tell it from day zero by the number.
    EXPECT_DOUBLE_EQ(RawDateTimeToOleDate(QDateTime()), 0.0);
    CRawfileInfo i;
    i.acquisitionDate = QDateTime(QDate(1850, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_DOUBLE_EQ(i.AcquisitionOleDate(), 0.0);   // before 1900: no date
    i.acquisitionDate = QDateTime(QDate(2024, 3, 1), QTime(6, 0), Qt::UTC);
    // 1 March 2024 is day 45352, and six hours add 6/24 = 0.25.
    EXPECT_DOUBLE_EQ(i.AcquisitionOleDate(), 45352.25);
}

TEST(HeaderFile, TagAndAcquisitionTime)
{
    QTemporaryDir dir;
    MzmlWriter w;
    w.options.numScans = 2;
    w.options.startTimeStamp = QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10), Qt::UTC);
    ASSERT_TRUE(w.Write(dir.filePath(QStringLiteral("H.mzML"))));
    // The same writer goes on with two options changed. The invalid time stamp makes a run without
    // a date, which must read back as file time 0 and an invalid acquisition time.
    w.options.startTimeStamp = QDateTime();
    w.options.gzip = true;
    ASSERT_TRUE(w.Write(dir.filePath(QStringLiteral("nodate.mzML.gz"))));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("junk.mzML")), "<html/>"));

    // Opened the way the sort opens it: folder, backslash, name, ".RAW".
    CHeaderFile h(QString(dir.path()).replace('/', '\\') + "\\H.RAW", 0);
    ASSERT_FALSE(h.IsError()) << h.GetErrorMessage().toStdString();
    // The size has to hold before going on, because the reads below use a raw pointer at offsets 0
    // and 0x28.
    ASSERT_EQ(h.HeaderBlock().size(), CHeaderFile::kHeaderBlockSize);
    EXPECT_EQ(qFromLittleEndian<quint16>(h.HeaderBlock().constData()), 0xA101);
    EXPECT_EQ(h.HeaderValue(), 8);
    const quint64 ft = qFromLittleEndian<quint64>(h.HeaderBlock().constData() + 0x28);
    EXPECT_EQ(CHeaderFile::FileTimeToDateTime(ft), QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10), Qt::UTC));
    // FILETIME of the Unix epoch.
    EXPECT_EQ(CHeaderFile::DateTimeToFileTime(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)), 116444736000000000ull);

    // The path has no extension; the lookup has to find nodate.mzML.gz by itself.
    CHeaderFile n(dir.filePath(QStringLiteral("nodate")), 0);
    ASSERT_FALSE(n.IsError()) << n.GetErrorMessage().toStdString();
    EXPECT_EQ(n.FileTime(), 0u);
    EXPECT_FALSE(n.AcquisitionTime().isValid());

    // Two different failures: junk.mzML exists but holds no mzML, while none has no file at all
    // and must leave an empty header block.
    EXPECT_TRUE(CHeaderFile(dir.filePath(QStringLiteral("junk")), 0).IsError());
    EXPECT_TRUE(CHeaderFile(dir.filePath(QStringLiteral("none")), 0).IsError());
    EXPECT_TRUE(CHeaderFile(dir.filePath(QStringLiteral("none")), 0).HeaderBlock().isEmpty());
}

// ---------------------------------------------------------------------------------

QString RawdumpPath()
{
    // MV_BINARY_DIR is a string literal from the build, joined to the rest at compile time.
    return QStringLiteral(MV_BINARY_DIR "/tools/rawdump/rawdump");
}

struct ToolRun {
    int code;
    QString out, err;
};

// Both output streams are collected after the process ends. A crash gives code -1, so it cannot
// pass for the success code 0.
ToolRun Rawdump(const QStringList& args)
{
    QProcess p;
    p.start(RawdumpPath(), args);
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(Rawdump, SummaryTraceSpectrumAndErrors)
{
    if (!QFileInfo(RawdumpPath()).isExecutable())
        GTEST_SKIP() << "rawdump is not built";
    QTemporaryDir dir;
    MzmlWriter w;
    // Eleven scans from 1 to 2 minutes lie 0.1 apart, which puts index 5 at 1.5, the apex of the
    // analyte. Times are stored in seconds, yet the tool must print minutes.
    w.options.numScans = 11;
    w.options.rtStart = 1.0;
    w.options.rtEnd = 2.0;
    w.options.timeInSeconds = true;
    w.AddAnalyte({QStringLiteral("a"), {300.0}, {}, 1.5, 1000.0, 0.2, 0.0});
    const QString p = dir.filePath(QStringLiteral("d.mzML"));
    ASSERT_TRUE(w.Write(p));

    const ToolRun s = Rawdump({p});
    ASSERT_EQ(s.code, 0) << s.err.toStdString();
    EXPECT_TRUE(s.out.contains(QLatin1String("spectra\t11\n")));
    EXPECT_TRUE(s.out.contains(QLatin1String("chromatograms\t1\n")));
    EXPECT_TRUE(s.out.contains(QLatin1String("ms levels\t1\n")));
    EXPECT_TRUE(s.out.contains(QLatin1String("filter\tMS1 + Full [100.00-1000.00]\n")));
    EXPECT_TRUE(s.out.contains(QLatin1String("run start\t1\n")));
    EXPECT_TRUE(s.out.contains(QLatin1String("run end\t2\n")));
    EXPECT_TRUE(s.out.contains(QLatin1String("acquisition date\t2024-03-01T09:30:00Z\n")));
    // Each intensity is narrowed to float before adding, as the reader holds it, so the sum agrees
    // in the 10 digits printed.
    double total = 0;
    for (int i = 0; i < 11; ++i)
        total += double(float(w.ExpectedIntensity(0, 0, w.ScanTime(i))));
    EXPECT_TRUE(s.out.contains(QStringLiteral("total signal\t%1\n").arg(QString::number(total, 'g', 10)))) << s.out.toStdString();

    const ToolRun t = Rawdump({p, QStringLiteral("--trace"), QStringLiteral("--mass"), QStringLiteral("300"),
                           QStringLiteral("--tolerance"), QStringLiteral("5"), QStringLiteral("--filter"), QStringLiteral("MS1")});
    ASSERT_EQ(t.code, 0) << t.err.toStdString();
    const QStringList lines = t.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 11);
    // Index 5 is the scan at 1.0 + 5 * 0.1 = 1.5, where the peak has its full height.
    EXPECT_EQ(lines[5], QStringLiteral("1.5\t1000"));

    const ToolRun c = Rawdump({p, QStringLiteral("--chromatogram"), QStringLiteral("0")});
    ASSERT_EQ(c.code, 0);
    EXPECT_EQ(c.out.split('\n', Qt::SkipEmptyParts).size(), 11);
    EXPECT_TRUE(c.out.startsWith(QLatin1String("1\t")));

    // 1.52 falls between the scans at 1.5 and 1.6, and the nearer one is printed.
    const ToolRun sp = Rawdump({p, QStringLiteral("--spectrum-at"), QStringLiteral("1.52")});
    ASSERT_EQ(sp.code, 0);
    EXPECT_EQ(sp.out, QStringLiteral("300\t1000\n"));

    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("bad.mzML")), "<mzML><run>"));
    struct Bad {
        QStringList args;
        const char* text;
    } bad[] = {
        {{dir.filePath(QStringLiteral("bad.mzML"))}, "truncated"},
        {{dir.filePath(QStringLiteral("missing.mzML"))}, "not found"},
        {{p, QStringLiteral("--chromatogram"), QStringLiteral("5")}, "no chromatogram 5"},
        {{p, QStringLiteral("--trace"), QStringLiteral("--mass"), QStringLiteral("abc")}, "bad value"},
        {{p, QStringLiteral("--bogus")}, "Unknown option 'bogus'"},
    };
    for (const Bad& b : bad) {
        const ToolRun r = Rawdump(b.args);
        EXPECT_NE(r.code, 0) << b.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(b.text))) << r.err.toStdString();
    }
}

}  // namespace

namespace {

// Names written into mzML ids as XML names: "_xHHHH_" escapes decoded, anything that is
// not a whole escape left as it is.
TEST(NameEscapes, DecodedWhereWholeLeftOtherwise)
{
    struct Case { const char* id; QString name; };
    // A whole escape is "_x", four or eight hex digits and a closing underscore. Neighbours do not
    // share an underscore: "_x0031__x0032_" is two full escapes and gives "12".
    const Case cases[] = {
        {"_x0031_70808_yeast_1x-170808_Jonathan_yeast_Sacc2_1x", "170808_yeast_1x-170808_Jonathan_yeast_Sacc2_1x"},
        {"Std_x0020_A_x0020_Cal1", "Std A Cal1"},
        {"_x00e9_chantillon", QString::fromUtf8("\xC3\xA9") + "chantillon"},   // lower-case digits
        {"_x0001F600_", QString::fromUcs4(U"\U0001F600", 1)},                       // beyond the first plane
        {"_x0031__x0032_", "12"},
        {"plain_name", "plain_name"},
        {"_x003_", "_x003_"},          // three digits
        {"_x00G1_", "_x00G1_"},        // not hex
        {"_x0031", "_x0031"},          // no closing underscore
        {"_x0000_", "_x0000_"},        // no character
        {"_xD800_", "_xD800_"},        // half a surrogate pair
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeNameEscapes(QString::fromUtf8(c.id)), c.name) << c.id;
}

// The run header's text from the run id, as the chromatogram heading shows it.
TEST(NameEscapes, TheRunHeaderShowsTheDecodedRunId)
{
    QTemporaryDir dir;
    MzmlWriter writer;
    writer.options.numScans = 20;
    // An XML name may not begin with a digit, hence the escape: hex 31 is the character 1, and the
    // header text starts with 170808.
    writer.options.runId = QStringLiteral("_x0031_70808_yeast_1x-Sacc2");
    writer.AddAnalyte({"a", {200.0}, {1.0}, 0.5, 1e4, 0.05});
    const QString path = dir.filePath(QStringLiteral("R.mzML"));
    ASSERT_TRUE(writer.Write(path));
    CRawfile raw(path, 0);
    ASSERT_FALSE(raw.IsError());
    EXPECT_EQ(raw.GetRunHeader().text2, QStringLiteral("170808_yeast_1x-Sacc2"));
    EXPECT_EQ(raw.Info().runId, writer.options.runId);   // the file's own id is kept
}

} // namespace
