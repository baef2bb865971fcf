// Batches from CSV: refused rows name their file, line and column and write nothing; a
// batch of the shared SRM and full-scan files is processed by the engine; the demo
// batch written out as CSV and made again finds the same peaks.

#include "suite/dorvex/Dorvex.h"
#include "tests/support/DemoBatch.h"
#include "tools/makebatch/MakeBatch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

void Write(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

const char* const kComponents =
    "name,kind,istd,detector,trace,mz,product,tolerance,unit,rt,window,algorithm,curve,origin,weighting,amount,"
    "cal:L1,cal:L2,qc:Q1\n"
    "IS,ISTD,,MS,Mass Range,300.2,,500,MMU,3.0,30,Sorvane,Average RF,Ignore,Equal,10,,,\n"
    "A,Target,IS,MS,Mass Range,200.1,,500,MMU,2.0,30,Sorvane,Linear,Ignore,1/X,,1,5,4\n";

class MakeBatchErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A raw file for the sample lines to name.
        QFile raw(dir.filePath("s1.mzML"));
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        raw.write("<mzML/>");
    }
    QTemporaryDir dir;
};

struct BadCase {
    const char* name;
    const char* samples;     // null: a good samples file
    const char* components;  // null: kComponents
    const char* where;       // "file:line:column" expected at the start of the error
    const char* what;        // part of the message
};

const char* const kGoodSamples = "order,name,type,level,raw,folder\n1,S1,Std Clear,L1,s1,.\n";

class MakeBatchBadRow : public MakeBatchErrors, public ::testing::WithParamInterface<BadCase> {};

TEST_P(MakeBatchBadRow, IsRefusedWithItsPlaceAndNothingIsWritten)
{
    const BadCase& c = GetParam();
    Write(dir.filePath("samples.csv"), QString::fromUtf8(c.samples ? c.samples : kGoodSamples));
    Write(dir.filePath("components.csv"), QString::fromUtf8(c.components ? c.components : kComponents));
    makebatch::Request req;
    req.samplesCsv = dir.filePath("samples.csv");
    req.componentsCsv = dir.filePath("components.csv");
    req.outFolder = dir.filePath("out");
    const makebatch::Result r = makebatch::MakeBatch(req);
    EXPECT_FALSE(r.ok);
    const QString file = QString::fromUtf8(c.where).section(u':', 0, 0);
    const QString expected = QDir::toNativeSeparators(dir.filePath(file)) + u':' + QString::fromUtf8(c.where).section(u':', 1);
    EXPECT_TRUE(r.error.startsWith(expected)) << r.error.toStdString() << "\nexpected start: " << expected.toStdString();
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.what))) << r.error.toStdString();
    EXPECT_FALSE(QDir(dir.filePath("out")).exists());
    EXPECT_TRUE(r.files.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeBatchBadRow,
    ::testing::Values(
        BadCase{"UnknownSampleType", "order,name,type,level,raw,folder\n1,S1,Standard,L1,s1,.\n", nullptr,
                "samples.csv:2:3", "unknown sample type \"Standard\""},
        BadCase{"LevelNoComponentHas", "order,name,type,level,raw,folder\n1,S1,Std Clear,L9,s1,.\n", nullptr,
                "samples.csv:2:4", "no component has the calibration level \"L9\""},
        BadCase{"QcWithoutLevel", "order,name,type,level,raw,folder\n1,S1,QC,,s1,.\n", nullptr, "samples.csv:2:4",
                "a QC needs its QC level"},
        BadCase{"RawNameIsAPath", "order,name,type,level,raw,folder\n1,S1,Unknown,,../s1,.\n", nullptr,
                "samples.csv:2:5", "must be a file name, not a path"},
        BadCase{"RawFileMissing", "order,name,type,level,raw,folder\n1,S1,Unknown,,gone,.\n", nullptr,
                "samples.csv:2:5", "raw file \"gone\" is not in"},
        BadCase{"RawFileTwice", "order,name,type,level,raw,folder\n1,S1,Unknown,,s1,.\n2,S2,Unknown,,s1.mzML,.\n",
                nullptr, "samples.csv:3:5", "is used by line 2 too"},
        BadCase{"OrderTwice", "order,name,type,level,raw,folder\n1,S1,Unknown,,s1,.\n\n# a comment\n1,S2,Blank,,s2,.\n",
                nullptr, "samples.csv:5:1", "order 1 is used by line 2 too"},
        BadCase{"DilutionNotANumber", "order,name,type,level,raw,folder,dilution\n1,S1,Unknown,,s1,.,two\n", nullptr,
                "samples.csv:2:7", "dilution \"two\" is not a number"},
        BadCase{"QuotedFieldOverTwoLines", "order,name,type,level,raw,folder\n1,\"S1\nsecond line\",Bad,,s1,.\n",
                nullptr, "samples.csv:3:3", "unknown sample type \"Bad\""},
        BadCase{"UnclosedQuote", "order,name,type,level,raw,folder\n1,\"S1,Unknown,,s1,.\n", nullptr,
                "samples.csv:2:2", "a quoted field is not closed"},
        BadCase{"MissingColumn", "order,name,type,level,folder\n1,S1,Unknown,,.\n", nullptr, "samples.csv:1:",
                "the header has no column \"raw\""},
        BadCase{"UnknownCurve", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve,amount\n"
                "IS,ISTD,,MS,Mass Range,300.2,3.0,30,Sorvane,Cubic,10\n",
                "components.csv:2:10", "unknown curve \"Cubic\""},
        BadCase{"TargetNamesNoInternalStandard", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve,amount,cal:L1\n"
                "IS,ISTD,,MS,Mass Range,300.2,3.0,30,Sorvane,Average RF,10,\n"
                "A,Target,ISX,MS,Mass Range,200.1,2.0,30,Sorvane,Linear,,1\n",
                "components.csv:3:3", "\"ISX\" is not an internal standard"},
        BadCase{"SrmWithoutProduct", nullptr,
                "name,kind,istd,detector,trace,mz,product,rt,window,algorithm,curve\n"
                "P,Target,,MS,SRM,500,,52,30,Sorvane,Linear\n",
                "components.csv:2:7", "the product m/z is missing"},
        BadCase{"WindowOutOfRange", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve\n"
                "P,Target,,MS,Mass Range,500,52,0,Sorvane,Linear\n",
                "components.csv:2:8", "window must lie between 1 and 999 seconds"},
        BadCase{"ComponentTwice", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve\n"
                "P,Target,,MS,Mass Range,500,52,30,Sorvane,Linear\np,Target,,MS,Mass Range,501,52,30,Sorvane,Linear\n",
                "components.csv:3:1", "is listed twice"},
        BadCase{"BadLevelColumn", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve,level:L1\n"
                "P,Target,,MS,Mass Range,500,52,30,Sorvane,Linear,1\n",
                "components.csv:1:11", "a level column is \"cal:NAME\" or \"qc:NAME\""}),
    [](const auto& info) { return std::string(info.param.name); });

// The shared mzML files: an SRM file with its transitions and a centroided full-scan
// file, as two unknowns; components of both kinds.
TEST(MakeBatchSharedFiles, SrmTransitionsAndFullScanAreDetected)
{
    const QString data = QStringLiteral(MV_SHARED_DATA_DIR "/mzml");
    if (!QFileInfo::exists(data + "/OpenSwathAnalyzer_1_input_chrom.mzML"))
        GTEST_SKIP() << "no shared mzML files at " << data.toStdString();
    QTemporaryDir dir;
    Write(dir.filePath("samples.csv"),
          "order,name,type,level,raw,folder\n"
          "1,Swath,Unknown,,OpenSwathAnalyzer_1_input_chrom.mzML," + data + "\n"
          "2,Centroided,Unknown,,LCMS-centroided," + data + "\n");
    Write(dir.filePath("components.csv"),
          "name,kind,istd,detector,trace,mz,product,tolerance,unit,rt,window,algorithm,curve\n"
          "T628,Target,,MS,SRM,500,628.45,10,MMU,52.0,60,Sorvane,Linear\n"
          "T618,Target,,MS,SRM,501,618.31,10,MMU,51.0,60,Sorvane,Linear\n"
          "F650,Target,,MS,Mass Range,643.2-658.3,,0,MMU,71.5,200,Sorvane,Linear\n");
    makebatch::Request req{dir.filePath("samples.csv"), dir.filePath("components.csv"), dir.filePath("out"), "Shared", {}};
    const makebatch::Result r = makebatch::MakeBatch(req);
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    CSequence seq(r.sequencePath, 1, 0);
    ASSERT_EQ(seq.GetErrorCode(), 0);
    ASSERT_EQ(seq.Rows(), 2);
    EXPECT_EQ(seq.SeqRow(0)->RawFile(), QStringLiteral("OpenSwathAnalyzer_1_input_chrom"));
    CProcMethod method(dir.filePath("out/Shared.PMD"));
    ASSERT_EQ(method.IsError(), 0);
    ASSERT_EQ(method.NumComponents(), 3);
    EXPECT_EQ(method.GetOptions().CalibrationMode(), kExternalCalibration);

    // The raw files are linked next to the result files, never copied.
    const QFileInfo link(dir.filePath("out/OpenSwathAnalyzer_1_input_chrom.mzML"));
    EXPECT_TRUE(link.isSymLink());
    CRsltFile swath(dir.filePath("out/OpenSwathAnalyzer_1_input_chrom.RST"), 1);
    ASSERT_EQ(swath.IsError(), 0) << swath.GetErrorMessage().toStdString();
    EXPECT_NE(swath.HasQuantitation(), 0);
    const CPeak* p628 = swath.GetPeak("T628");
    ASSERT_NE(p628, nullptr);
    EXPECT_NEAR(p628->ApexRT(), 52.0, 0.05);
    const CPeak* p618 = swath.GetPeak("T618");
    ASSERT_NE(p618, nullptr);
    EXPECT_GT(p618->Area(), 0.0);
    EXPECT_EQ(swath.GetPeak("F650"), nullptr) << "the SRM file has no full scans";

    CRsltFile centroided(dir.filePath("out/LCMS-centroided.RST"), 1);
    ASSERT_EQ(centroided.IsError(), 0);
    const CPeak* full = centroided.GetPeak("F650");
    ASSERT_NE(full, nullptr);
    EXPECT_GT(full->Area(), 0.0);
    EXPECT_EQ(centroided.GetPeak("T628"), nullptr);
}

// The demo batch as CSV and back: the same samples, components and levels, and the
// result files hold the same peaks and amounts.
TEST(MakeBatchRoundTrip, DemoBatchWrittenAsCsvAndMadeAgain)
{
    QTemporaryDir dir;
    const QString demo = dir.filePath("demo");
    ASSERT_TRUE(demobatch::WriteDemoBatch(demo).ok);
    CProcMethod method(demo + "/Demo.PMD");
    CSequence seq(demo + "/Demo.SLD", 1, 0);
    ASSERT_EQ(method.IsError() + seq.IsError(), 0);
    QString error;
    ASSERT_TRUE(makebatch::ExportCsv(method, seq, dir.filePath("s.csv"), dir.filePath("c.csv"), &error))
        << error.toStdString();

    makebatch::Request req{dir.filePath("s.csv"), dir.filePath("c.csv"), dir.filePath("again"), "Again", {}};
    const makebatch::Result r = makebatch::MakeBatch(req);
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    CProcMethod m2(dir.filePath("again/Again.PMD"));
    CSequence s2(r.sequencePath, 1, 0);
    ASSERT_EQ(m2.NumComponents(), method.NumComponents());
    for (int i = 0; i < method.NumComponents(); ++i) {
        const CComponentIO* a = method.GetComponent(i);
        const CComponentIO* b = m2.GetComponent(i);
        EXPECT_EQ(b->ComponentName(), a->ComponentName());
        EXPECT_EQ(b->ComponentType(), a->ComponentType());
        EXPECT_EQ(b->ISTDReference(), a->ISTDReference());
        EXPECT_EQ((*b)[0], (*a)[0]);
        EXPECT_EQ(b->ExpectedRT(), a->ExpectedRT());
        EXPECT_EQ(b->curve_index(), a->curve_index());
        EXPECT_EQ(b->weighting_index(), a->weighting_index());
        ASSERT_EQ(b->NumCalLevels(), a->NumCalLevels());
        for (int l = 0; l < a->NumCalLevels(); ++l) {
            EXPECT_EQ(b->GetCalLevel(l)->LevelName(), a->GetCalLevel(l)->LevelName());
            EXPECT_EQ(b->GetCalLevel(l)->BaseAmount(), a->GetCalLevel(l)->BaseAmount());
        }
        EXPECT_EQ(b->NumQCLevels(), a->NumQCLevels());
    }
    ASSERT_EQ(s2.Rows(), seq.Rows());
    for (int i = 0; i < seq.Rows(); ++i) {
        const CSeqRow* a = seq.SeqRow(i);
        const CSeqRow* b = s2.SeqRow(i);
        EXPECT_EQ(b->RawFile(), a->RawFile());
        EXPECT_EQ(b->SampleType(), a->SampleType());
        EXPECT_EQ(b->CalLevel(), a->CalLevel());
        EXPECT_EQ(b->SampleName(), a->SampleName());
        // Both result files hold a peak for the same components, at the same place.
        CRsltFile ra(demo + "/" + a->RawFile() + ".RST", 1);
        CRsltFile rb(dir.filePath("again/" + b->RawFile() + ".RST"), 1);
        for (int c = 0; c < method.NumComponents(); ++c) {
            const QString name = method.GetComponent(c)->ComponentName();
            const CPeak* pa = ra.GetPeak(name);
            const CPeak* pb = rb.GetPeak(name);
            ASSERT_EQ(pa != nullptr, pb != nullptr) << a->RawFile().toStdString() << " " << name.toStdString();
            if (!pa)
                continue;
            EXPECT_NEAR(pb->ApexRT(), pa->ApexRT(), 0.02);
            EXPECT_NEAR(pb->Area(), pa->Area(), 0.05 * pa->Area());
            if (!IsNoValue(pa->Amount())) {
                EXPECT_NEAR(pb->Amount(), pa->Amount(), 0.05 * std::fabs(pa->Amount()) + 0.05);
            }
        }
    }
}

}  // namespace
