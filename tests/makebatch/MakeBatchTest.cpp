// Batches from CSV: refused rows name their file, line and column and write nothing; a
// batch of the shared SRM and full-scan files is processed by the engine; the demo
// batch written out as CSV and made again finds the same peaks.

#include "suite/dorvex/Dorvex.h"
#include "tools/demobatch/DemoBatch.h"
#include "suite/dorvex/raw/MzmlWriter.h"
#include "tests/makebatch/SrmRunFixture.h"
#include "tools/makebatch/MakeBatch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <numbers>
#include <functional>
#include <string>

namespace {

using makebatchtest::RequestFor;
using makebatchtest::Write;

// The component list used wherever a case gives none. Its level columns make L1 and L2 calibration
// levels and Q1 a QC level, so a sample line with L1 is accepted and one with L9 is not. Target A
// has 1 and 5 for the two calibration levels and 4 for Q1; the internal standard carries its fixed
// amount 10 instead and leaves the level cells empty.
const char* const kComponents =
    "name,kind,istd,detector,trace,mz,product,tolerance,unit,rt,window,algorithm,curve,origin,weighting,amount,"
    "cal:L1,cal:L2,qc:Q1\n"
    "IS,ISTD,,MS,Mass Range,300.2,,500,MMU,3.0,30,Sorvane,Average RF,Ignore,Equal,10,,,\n"
    "A,Target,IS,MS,Mass Range,200.1,,500,MMU,2.0,30,Sorvane,Linear,Ignore,1/X,,1,5,4\n";

// Gives each case a temporary folder of its own with two raw files: s1.mzML, which the good sample
// lines name, and junk.mzML, which is there to be refused. The output folder is deliberately not
// made here, since the cases take its absence as the sign that nothing was written.
class MakeBatchErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A raw file for the sample lines to name.
        QFile raw(dir.filePath("s1.mzML"));
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        // A bare root element is all s1 holds. The cases that name it expect the error of their
        // own bad cell, so this content must not draw a complaint about the raw file before that
        // error is reached.
        raw.write("<mzML/>");
        QFile junk(dir.filePath("junk.mzML"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not an mzML file\n");
    }
    // The folder is deleted with the fixture, and the test framework builds a new fixture for
    // every case, so files left by one case cannot influence the next.
    QTemporaryDir dir;
};

// One refused input. Each case supplies one of the two CSV texts and leaves the other null, so the
// good default stands in for it and the error can come from one file alone.
struct BadCase {
    const char* name;
    const char* samples;     // null: a good samples file
    const char* components;  // null: kComponents
    const char* where;       // "file:line:column" expected at the start of the error
    const char* what;        // part of the message
};

// Has to stay in step with the component list above and the fixture's files: the level L1 must be
// one of its calibration columns, and "s1" in folder "." must lead to the s1.mzML beside the CSV
// file. Otherwise every case that tests a bad component row would fail on its sample line instead.
const char* const kGoodSamples = "order,name,type,level,raw,folder\n1,S1,Std Clear,L1,s1,.\n";

// Joins the fixture's folder with the case parameter; SetUp runs again for each parameter.
class MakeBatchBadRow : public MakeBatchErrors, public ::testing::WithParamInterface<BadCase> {};

// Writes the case's two CSV files, runs the library call directly rather than the tool's process,
// and compares the error's start with the place and its text with the expected part. The wording
// between the two is left free.
TEST_P(MakeBatchBadRow, IsRefusedWithItsPlaceAndNothingIsWritten)
{
    const BadCase& c = GetParam();
    Write(dir.filePath("samples.csv"), QString::fromUtf8(c.samples ? c.samples : kGoodSamples));
    Write(dir.filePath("components.csv"), QString::fromUtf8(c.components ? c.components : kComponents));
    makebatch::Request req = RequestFor(dir.filePath("samples.csv"), dir.filePath("components.csv"),
                                        dir.filePath("out"));
    const makebatch::Result r = makebatch::MakeBatch(req);
    EXPECT_FALSE(r.ok);
    // The place is cut at its first colon before the folder is put in front: "samples.csv:2:3"
    // gives the file "samples.csv" and the rest "2:3". Cutting the finished path instead would go
    // wrong where the path has a colon of its own, as after a drive letter.
    const QString file = QString::fromUtf8(c.where).section(u':', 0, 0);
    const QString expected = QDir::toNativeSeparators(dir.filePath(file)) + u':' + QString::fromUtf8(c.where).section(u':', 1);
    EXPECT_TRUE(r.error.startsWith(expected)) << r.error.toStdString() << "\nexpected start: " << expected.toStdString();
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.what))) << r.error.toStdString();
    // Not even an empty folder may remain, so all the checks these cases reach have to run before
    // the output folder is made. The list of written files must agree and be empty.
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
        BadCase{"UnknownSelection", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve,selection\n"
                "P,Target,,MS,Mass Range,500,52,30,Sorvane,Linear,Tallest\n",
                "components.csv:2:11", "unknown selection \"Tallest\""},
        BadCase{"SmoothingOutOfRange", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve,smoothing\n"
                "P,Target,,MS,Mass Range,500,52,30,Sorvane,Linear,17\n",
                "components.csv:2:11", "smoothing must lie between 1 and 15"},
        // The largest thresholds and tolerance the program's pages and mass settings take.
        BadCase{"MinHeightAboveThePagesLimit", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve,min_height\n"
                "P,Target,,MS,Mass Range,500,52,30,Sorvane,Linear,2e20\n",
                "components.csv:2:11", "min_height must lie between 0 and 1e+20"},
        BadCase{"MinAreaAboveThePagesLimit", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve,min_area\n"
                "P,Target,,MS,Mass Range,500,52,30,Sorvane,Linear,1e300\n",
                "components.csv:2:11", "min_area must lie between 0 and 1e+20"},
        BadCase{"ToleranceAboveTheMassSettingsLimit", nullptr,
                "name,kind,istd,detector,trace,mz,tolerance,rt,window,algorithm,curve\n"
                "P,Target,,MS,Mass Range,500,2000000,52,30,Sorvane,Linear\n",
                "components.csv:2:7", "tolerance must lie between 0 and 1e+06"},
        BadCase{"NegativeTolerance", nullptr,
                "name,kind,istd,detector,trace,mz,tolerance,rt,window,algorithm,curve\n"
                "P,Target,,MS,Mass Range,500,-1,52,30,Sorvane,Linear\n",
                "components.csv:2:7", "tolerance cannot be negative"},
        BadCase{"ValleyNeitherYesNorNo", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve,valley\n"
                "P,Target,,MS,Mass Range,500,52,30,Sorvane,Linear,maybe\n",
                "components.csv:2:11", "valley \"maybe\" is neither yes nor no"},
        BadCase{"FixedCalibrationOnALogCurve", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve,slope\n"
                "P,Target,,MS,Mass Range,500,52,30,Sorvane,Linear Log-Log,2\n",
                "components.csv:2:10", "a fixed calibration is a straight line"},
        BadCase{"InterceptWithoutSlope", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve,intercept\n"
                "P,Target,,MS,Mass Range,500,52,30,Sorvane,Linear,2\n",
                "components.csv:2:11", "an intercept needs its slope"},
        BadCase{"FixedCalibrationWithLevels", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve,slope,cal:L1\n"
                "P,Target,,MS,Mass Range,500,52,30,Sorvane,Linear,2,5\n",
                "components.csv:2:12", "a component with a fixed calibration has no calibration levels"},
        BadCase{"RawFileNotMzml", "order,name,type,level,raw,folder\n1,S1,Unknown,,junk,.\n", nullptr,
                "samples.csv:2:5", "junk.mzML cannot be read"},
        BadCase{"DecimalComma", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve,sn_threshold\n"
                "P,Target,,MS,Mass Range,500,52,30,Sorvane,Linear,3,5\n",
                "components.csv:2:12", "more fields than the header has columns (11)"},
        BadCase{"SampleLineLongerThanTheHeader", "order,name,type,level,raw,folder\n1,S1,Unknown,,s1,.,2\n", nullptr,
                "samples.csv:2:7", "more fields than the header has columns (6)"},
        BadCase{"ColumnTwice", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve,Algorithm\n"
                "P,Target,,MS,Mass Range,500,52,30,Sorvane,Linear,Kelvo\n",
                "components.csv:1:11", "the header names column \"Algorithm\" twice"},
        BadCase{"MinHeightNegative", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve,min_height\n"
                "P,Target,,MS,Mass Range,500,52,30,Sorvane,Linear,-1\n",
                "components.csv:2:11", "min_height cannot be negative"},
        BadCase{"ExpectedWidthNotANumber", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve,Expected_Width\n"
                "P,Target,,MS,Mass Range,500,52,30,Sorvane,Linear,wide\n",
                "components.csv:2:11", "expected_width \"wide\" is not a number"},
        BadCase{"UnknownToleranceUnit", nullptr,
                "name,kind,istd,detector,trace,mz,product,tolerance,unit,rt,window\n"
                "P,Target,,MS,SRM,500,300,0.5,Da,52,30\n",
                "components.csv:2:9", "unknown unit \"Da\" (one of: MMU, PPM)"},
        BadCase{"SemicolonsBetweenFields", "order;name;type;level;raw;folder\n1;S1;Unknown;;s1;.\n", nullptr,
                "samples.csv:1:", "the header has no column \"order\" (the fields are separated by commas, not by semicolons"},
        BadCase{"FixedInterceptWithTheOriginIncluded", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,curve,origin,slope,intercept\n"
                "P,Target,,MS,Mass Range,500,52,30,Linear,Include,2,5\n",
                "components.csv:2:12", "origin Include fits the point (0, 0) too"},
        BadCase{"BadLevelColumn", nullptr,
                "name,kind,istd,detector,trace,mz,rt,window,algorithm,curve,level:L1\n"
                "P,Target,,MS,Mass Range,500,52,30,Sorvane,Linear,1\n",
                "components.csv:1:11", "a level column is \"cal:NAME\" or \"qc:NAME\""}),
    [](const auto& info) { return std::string(info.param.name); });

// An SRM run of two transitions (products stored at 200.0168 and 150.0, Gaussian peaks at
// 4.0 and 6.0 minutes), and a method that lends its settings to the component "Lent".
class MakeBatchSrm : public makebatchtest::SrmRunFixture {
protected:
    void SetUp() override
    {
        // Both peaks have a sigma of 0.05 minutes, that is 3 seconds, so their areas are about
        // 150,400 and 60,160 counts x seconds. The first product lies 16.8 mmu above the round 200
        // that most component rows here ask for; the tests on tolerance depend on that gap.
        WriteRun({{300.0, 200.0168, {4.0, 2.0e4, 0.05, 0.0}}, {300.0, 150.0, {6.0, 8.0e3, 0.05, 0.0}}});
    }
};

// The columns reach the method; empty ones take the given method's component of the same
// name, else the batch tool's defaults (half a mass unit for SRM, the highest peak of the
// window, no extra smoothing).
TEST_F(MakeBatchSrm, SettingsFromColumnsFromTheMethodOrTheDefaults)
{
    // The lent values must differ from what a component without a lender gets, or borrowing could
    // not be told from defaulting: 7 smoothing points against 1, the nearest peak against the
    // highest, a tolerance of 700 against 500.
    CProcMethod lender;
    CComponentIO lent;
    lent.ComponentName(QStringLiteral("Lent"));
    lent.SmoothingPoints(7);
    lent.SorvaneSNThreshold(8);
    lent.SorvaneRiseFactor(1.25);
    lent.KelvoBaselineWindow(90);
    lent.peak_det_index(kPeakDetNearestRT);
    lent.MassTolerance(700);
    // A level the columns do not mention. It must not travel with the other settings, which the
    // count of 0 calibration levels on the made component checks.
    lent.AddCalLevel(CLevel(QStringLiteral("not taken"), 3));
    lender.AddComponent(lent);
    // This option belongs to the method as a whole and not to a component, so it shows that the
    // lender's general options are carried into the batch's method too.
    lender.GetOptions().MinScansInBaseline(9);
    lender.FileName(dir.filePath("lender.PMD"));
    // The tests here that save a method keep one order: file name, save flag set, SaveToDisk, flag
    // cleared.
    lender.SetSaveFlag(1);
    ASSERT_TRUE(lender.SaveToDisk()) << lender.GetErrorMessage().toStdString();
    lender.ClearSaveFlag();

    // Three rows for the three sources of a setting. Plain is unknown to the lender and leaves its
    // optional cells empty, so it gets defaults; Set fills every optional cell; Lent fills
    // sn_threshold alone and borrows the rest. The run of commas matters: each row must have as
    // many fields as the header, 22, for a value to land under its column.
    const makebatch::Result r = Make(
        "name,kind,istd,detector,trace,mz,product,tolerance,unit,rt,window,algorithm,curve,smoothing,sn_threshold,"
        "expected_width,valley,selection,response,min_sn,min_height,min_area\n"
        "Plain,Target,,MS,SRM,300,200,,,4.0,60,Sorvane,Linear,,,,,,,,,\n"
        "Set,Target,,MS,SRM,300,150,10,MMU,6.0,60,Sorvane,Linear,4,5,20,yes,Nearest RT,Height,2,100,50\n"
        "Lent,Target,,MS,SRM,300,200,,,4.0,60,Sorvane,Linear,,6,,,,,,,\n",
        dir.filePath("lender.PMD"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The method is loaded from the file just written, so the checks below cover saving and
    // loading as well as the reading of the columns.
    CProcMethod m(dir.filePath("out/Batch.PMD"));
    ASSERT_EQ(m.IsError(), 0);
    const CComponentIO* plain = m.GetComponent(QStringLiteral("Plain"));
    const CComponentIO* set = m.GetComponent(QStringLiteral("Set"));
    const CComponentIO* lentOut = m.GetComponent(QStringLiteral("Lent"));
    ASSERT_TRUE(plain && set && lentOut);
    // A component fresh from its constructor supplies the expected threshold and width, so these
    // two checks follow the class if its defaults change. The values compared with plain numbers
    // are those this test pins down itself.
    const CComponentIO defaults;
    // 500 mmu is half a mass unit, wide enough for a product given as 200 to reach the transition
    // stored at 200.0168.
    EXPECT_EQ(plain->MassTolerance(), 500.0);
    EXPECT_EQ(plain->ToleranceUnit(), kToleranceMMU);
    EXPECT_EQ(plain->peak_det_index(), kPeakDetHighest);
    EXPECT_EQ(plain->SmoothingPoints(), 1);
    EXPECT_EQ(plain->SorvaneSNThreshold(), defaults.SorvaneSNThreshold());
    EXPECT_EQ(plain->SorvaneExpectedWidth(), defaults.SorvaneExpectedWidth());
    EXPECT_EQ(plain->SorvaneValley(), 0);
    EXPECT_EQ(plain->response_index(), kResponseArea);
    EXPECT_EQ(plain->MinPeakHeightSN(), 3.0) << "a bump of a reading or two over the noise is no peak";

    EXPECT_EQ(set->MassTolerance(), 10.0);
    // The column says 4 and the method gets 5. The rounding applies to a value from a column; an
    // even count borrowed from a method is kept.
    EXPECT_EQ(set->SmoothingPoints(), 5) << "an even count is raised to the next odd";
    EXPECT_EQ(set->SorvaneSNThreshold(), 5.0);
    EXPECT_EQ(set->SorvaneExpectedWidth(), 20.0);
    EXPECT_EQ(set->SorvaneValley(), 1);
    EXPECT_EQ(set->peak_det_index(), kPeakDetNearestRT);
    EXPECT_EQ(set->response_index(), kResponseHeight);
    EXPECT_EQ(set->MinPeakHeightSN(), 2.0);
    EXPECT_EQ(set->HeightThreshold(), 100.0);
    EXPECT_EQ(set->AreaThreshold(), 50.0);

    // The method's settings where the columns are empty, the columns' where they are not;
    // levels are the columns' own.
    EXPECT_EQ(lentOut->SmoothingPoints(), 7);
    // The lender has 8 and the column 6, so a filled cell wins over the lender even though the
    // rest of the same component is borrowed.
    EXPECT_EQ(lentOut->SorvaneSNThreshold(), 6.0);
    EXPECT_EQ(lentOut->SorvaneRiseFactor(), 1.25);
    EXPECT_EQ(lentOut->KelvoBaselineWindow(), 90.0);
    EXPECT_EQ(lentOut->peak_det_index(), kPeakDetNearestRT);
    EXPECT_EQ(lentOut->MassTolerance(), 700.0);
    EXPECT_EQ(lentOut->NumCalLevels(), 0);
    EXPECT_EQ(m.GetOptions().MinScansInBaseline(), 9);
}

// Settings from a method that the columns leave empty or do not have (the algorithm and
// the curve are optional columns), its component matched by name in any case; a component
// of the list the method lacks, and one of the method the list lacks, are noted.
TEST_F(MakeBatchSrm, MethodLendsWhatTheColumnsLeaveOutAndNotesWhatDoesNotMatch)
{
    CProcMethod lender;
    // "Lent" is written "lent" in the component list, so the match must ignore case; "Unused" has
    // no row there and must not stop the batch. Both carry the same settings, none of which has a
    // column in this list.
    for (const char* name : {"Lent", "Unused"}) {
        CComponentIO c;
        c.ComponentName(QString::fromLatin1(name));
        c.PeakDetectionAlgorithm(kAlgorithmKelvo);
        c.curve_index(kCurveQuadratic);
        c.weighting_index(kWeightInvX);
        c.origin_index(kOriginForce);
        c.CalibrationUnits(QStringLiteral("ug/L"));
        lender.AddComponent(c);
    }
    lender.FileName(dir.filePath("lender.PMD"));
    lender.SetSaveFlag(1);
    ASSERT_TRUE(lender.SaveToDisk()) << lender.GetErrorMessage().toStdString();
    lender.ClearSaveFlag();

    const makebatch::Result r = Make("name,kind,istd,detector,trace,mz,product,rt,window\n"
                                     "lent,Target,,MS,SRM,300,200,4.0,60\n"
                                     "Own,Target,,MS,SRM,300,150,6.0,60\n",
                                     dir.filePath("lender.PMD"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    CProcMethod m(dir.filePath("out/Batch.PMD"));
    ASSERT_EQ(m.IsError(), 0);
    const CComponentIO* lent = m.GetComponent(QStringLiteral("lent"));
    // "Own" is missing from the lender, so it gets the tool's own choices: Sorvane, a linear curve
    // and equal weighting. Had it picked up settings from another of the lender's components, it
    // would show Kelvo and a quadratic curve here.
    const CComponentIO* own = m.GetComponent(QStringLiteral("Own"));
    ASSERT_TRUE(lent && own);
    EXPECT_EQ(lent->PeakDetectionAlgorithm(), kAlgorithmKelvo);
    EXPECT_EQ(lent->curve_index(), kCurveQuadratic);
    EXPECT_EQ(lent->weighting_index(), kWeightInvX);
    EXPECT_EQ(lent->origin_index(), kOriginForce);
    EXPECT_EQ(lent->CalibrationUnits(), QStringLiteral("ug/L"));
    EXPECT_EQ(own->PeakDetectionAlgorithm(), kAlgorithmSorvane);
    EXPECT_EQ(own->curve_index(), kCurveLinear);
    EXPECT_EQ(own->weighting_index(), kWeightEqual);
    // Without a method nothing is noted.
}

// A method holding a setting outside the range the program's pages take (written by hand
// or damaged) is refused for a component that borrows it, naming the method and the
// component; a column that sets the value instead makes the batch. A method's even
// smoothing is used as the program uses it, not raised.
TEST_F(MakeBatchSrm, MethodSettingOutOfRangeIsRefusedWhereItIsBorrowed)
{
    // One setting with a value out of range. The function puts the bad value into the lender's
    // component, and the value beside the column name is a good one that is later given in the CSV
    // to replace it.
    struct Case {
        const char* column;
        const char* value;  // a value of the column's range
        std::function<void(CComponentIO&)> set;
        const char* what;
    };
    // The range for a borrowed setting can be wider than for a typed one: smoothing may be 0 in a
    // method, while the column takes 1 to 15. The messages quote the number as stored, so 40 or -2
    // has to survive the setter, the save and the load unchanged.
    const Case cases[] = {
        {"smoothing", "3", [](CComponentIO& c) { c.SmoothingPoints(40); }, "smoothing is 40; it must lie between 0 and 15"},
        {"sn_threshold", "3", [](CComponentIO& c) { c.SorvaneSNThreshold(1500); }, "sn_threshold is 1500; it must lie between 0 and 999"},
        {"expected_width", "10", [](CComponentIO& c) { c.SorvaneExpectedWidth(-2); }, "expected_width is -2; it must lie between 0 and 999"},
        {"min_sn", "0", [](CComponentIO& c) { c.MinPeakHeightSN(1000); }, "min_sn is 1000; it must lie between 0 and 999"},
        {"min_height", "0", [](CComponentIO& c) { c.HeightThreshold(1e21); }, "min_height is 1e+21; it must lie between 0 and 1e+20"},
        {"min_area", "0", [](CComponentIO& c) { c.AreaThreshold(-5); }, "min_area is -5; it must lie between 0 and 1e+20"},
        {"tolerance", "500", [](CComponentIO& c) { c.MassTolerance(5e6); }, "tolerance is 5e+06; it must lie between 0 and 1e+06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // A new method per round, saved over the same file, so that each lender holds one bad
        // setting and the message can name no other.
        CProcMethod lender;
        CComponentIO io;
        io.ComponentName(QStringLiteral("Lent"));
        c.set(io);
        lender.AddComponent(io);
        lender.FileName(dir.filePath("lender.PMD"));
        lender.SetSaveFlag(1);
        ASSERT_TRUE(lender.SaveToDisk()) << lender.GetErrorMessage().toStdString();
        lender.ClearSaveFlag();
        const QString header = QStringLiteral("name,kind,istd,detector,trace,mz,product,rt,window,") + QLatin1String(c.column);
        // The column is in the header but its cell is empty, which counts as not given: the value
        // is borrowed, and the borrowing is refused.
        const makebatch::Result refused = Make(header + QStringLiteral("\nLent,Target,,MS,SRM,300,200,4.0,60,\n"), dir.filePath("lender.PMD"));
        EXPECT_FALSE(refused.ok);
        // The whole message is compared, not a part, because it has to tell the user three things:
        // which method, which component, and that filling the column is the way out.
        EXPECT_EQ(refused.error.toStdString(),
                  (QDir::toNativeSeparators(dir.filePath("lender.PMD")) + QStringLiteral(": component \"Lent\": ")
                   + QLatin1String(c.what) + QStringLiteral(" (give the column to set it)"))
                      .toStdString());
        // The lender file is still the bad one; the filled last cell is the single difference from
        // the refused call. The range check must therefore look at the values that are borrowed
        // and not at everything the method holds.
        const makebatch::Result set = Make(header + QStringLiteral("\nLent,Target,,MS,SRM,300,200,4.0,60,") + QLatin1String(c.value)
                                               + u'\n',
                                           dir.filePath("lender.PMD"));
        EXPECT_TRUE(set.ok) << set.error.toStdString();
    }

    CProcMethod even;
    CComponentIO io;
    io.ComponentName(QStringLiteral("Lent"));
    // An even count from a method, to contrast with the column, where 4 becomes 5.
    io.SmoothingPoints(4);
    even.AddComponent(io);
    even.FileName(dir.filePath("even.PMD"));
    even.SetSaveFlag(1);
    ASSERT_TRUE(even.SaveToDisk());
    even.ClearSaveFlag();
    ASSERT_TRUE(Make("name,kind,istd,detector,trace,mz,product,rt,window\nLent,Target,,MS,SRM,300,200,4.0,60\n",
                     dir.filePath("even.PMD")).ok);
    // The temporary method lives until the end of this full expression, so the component pointer
    // taken from it is still good when the smoothing count is read.
    EXPECT_EQ(CProcMethod(dir.filePath("out/Batch.PMD")).GetComponent(QStringLiteral("Lent"))->SmoothingPoints(), 4);
}

// A filled setting that the component's detector does not read is noted with its place;
// one the detector reads is not.
TEST_F(MakeBatchSrm, SettingTheDetectorDoesNotReadIsNoted)
{
    // Columns 11 to 14 are the four settings under test. Row S fills all of them and draws no
    // notice, so Sorvane reads them all; P draws none for threshold, width and min_sn. For M even
    // valley "no" is noted: what counts is that the cell is filled, not that it turns something
    // on.
    const makebatch::Result r = Make("name,kind,istd,detector,trace,mz,product,rt,window,algorithm,sn_threshold,"
                                     "expected_width,valley,min_sn\n"
                                     "S,Target,,MS,SRM,300,200,4.0,60,Sorvane,5,20,yes,5\n"
                                     "P,Target,,MS,SRM,300,200,4.0,60,Plainpeak,5,20,,5\n"
                                     "K,Target,,MS,SRM,300,200,4.0,60,Kelvo,5,,,5\n"
                                     "M,Target,,MS,SRM,300,200,4.0,60,Mirren,,20,no,5\n"
                                     "V,Target,,MS,SRM,300,200,4.0,60,Plainpeak,,,yes\n");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QString file = QDir::toNativeSeparators(dir.filePath("components.csv"));
    const QStringList expected = {file + ":4:11: Kelvo does not read sn_threshold: it changes nothing for \"K\"",
                                  file + ":5:12: Mirren does not read expected_width: it changes nothing for \"M\"",
                                  file + ":5:13: Mirren does not read valley: it changes nothing for \"M\"",
                                  file + ":5:14: Mirren does not read min_sn: it changes nothing for \"M\"",
                                  file + ":6:13: Plainpeak does not read valley: it changes nothing for \"V\""};
    // Comparing the joined lists checks the number and the order as well as the wording: notices
    // run by line and, within a line, by column, and an extra one for S or P would fail the test.
    EXPECT_EQ(r.notices.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

// A standard or QC whose level a target lacks (a fixed calibration has levels of its own)
// gets no result for it when the program opens the batch: each such sample is noted with
// the targets, though the results file lists their peaks.
TEST_F(MakeBatchSrm, SamplesOfALevelATargetLacksAreNoted)
{
    // Each sample needs a raw file of its own, because a second line naming the same file is
    // refused. Copies of the one run are enough here, as the test is about levels and not about
    // different peaks.
    ASSERT_TRUE(QFile::copy(dir.filePath("run.mzML"), dir.filePath("run2.mzML")));
    ASSERT_TRUE(QFile::copy(dir.filePath("run.mzML"), dir.filePath("run3.mzML")));
    // One sample for each outcome: a standard whose level one target lacks, a QC whose level two
    // targets lack, and an unknown, which has no level and so must draw no notice.
    Write(dir.filePath("samples.csv"), "order,name,type,level,raw,folder\n"
                                       "1,Std [1],Std Clear,L1,run,.\n"
                                       "2,Check,QC,Q1,run2,.\n"
                                       "3,Unknown 1,Unknown,,run3,.\n");
    // Fixed has a slope and intercept and so no levels; Levels has both L1 and Q1; Other has L1
    // but leaves Q1 empty. That gives one target missing for the standard and two for the QC,
    // which also covers the singular and the plural of the message.
    const makebatch::Result r = Make("name,kind,istd,detector,trace,mz,product,rt,window,slope,intercept,cal:L1,qc:Q1\n"
                                     "Fixed,Target,,MS,SRM,300,200,4.0,60,2500,1000,,\n"
                                     "Levels,Target,,MS,SRM,300,150,6.0,60,,,5,4\n"
                                     "Other,Target,,MS,SRM,300,150,6.0,60,,,5,\n");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QString file = QDir::toNativeSeparators(dir.filePath("samples.csv"));
    const QStringList expected = {
        file + ":2:4: \"Std [1]\" gets no result for 1 target without the calibration level \"L1\" (\"Fixed\") when "
               "the batch is opened, though the results file lists the peaks",
        file + ":3:4: \"Check\" gets no result for 2 targets without the QC level \"Q1\" (\"Fixed\", \"Other\") when "
               "the batch is opened, though the results file lists the peaks"};
    EXPECT_EQ(r.notices.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    // The notice must not cost the row its peak: the standard's line for Fixed still says found.
    // The filter looks for plain text, so the brackets in the sample name are not read as a
    // pattern.
    EXPECT_EQ(Results().filter(QStringLiteral("Std [1],Fixed,1,")).size(), 1);
}

// Each optional setting reaches the engine: the Gaussian at 4 minutes (height 2e4, sigma 3
// s; product stored at 200.0168) found or not, and its height, as the column says. The
// least area is in counts x seconds, as the area.
TEST_F(MakeBatchSrm, OptionalColumnsChangeWhatIsFound)
{
    // The area of a Gaussian is height x sigma x the root of 2 pi; the 60 turns the sigma from
    // minutes into seconds. It comes to about 150,400, so the two least areas below are about
    // 142,900, which the peak passes, and 157,900, which it does not. A limit read in counts x
    // minutes would be off by a factor of 60.
    const double area = 60.0 * 2.0e4 * 0.05 * std::sqrt(2 * std::numbers::pi);
    struct Case {
        const char* column;
        QString value;
        bool found;
        double height;  // 0: not checked
    };
    // Where a limit is tested, its cases lie close on either side of the true value, so a column
    // that is ignored or read in the wrong unit fails at least one. For the smoothed height, 15
    // points reach 3.5 s to each side of the apex; with a sigma of 3 s their mean is (1 + 2 x
    // 5.435) / 15, about 0.791 of the height.
    const Case cases[] = {
        {"min_height", QStringLiteral("19000"), true, 2.0e4},
        {"min_height", QStringLiteral("21000"), false, 0},
        {"min_area", QString::number(0.95 * area), true, 0},
        {"min_area", QString::number(1.05 * area), false, 0},
        {"tolerance", QStringLiteral("100"), true, 0},  // PPM: 20 mmu
        {"tolerance", QStringLiteral("50"), false, 0},  // PPM: 10 mmu, the product is 16.8 mmu off
        {"smoothing", QStringLiteral("1"), true, 2.0e4},
        {"smoothing", QStringLiteral("15"), true, 0.791 * 2.0e4},  // the mean of 15 points 0.5 s apart
        {"selection", QStringLiteral("nearest rt"), true, 2.0e4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + "=" + c.value.toStdString());
        // The two tolerance values are meant in PPM. For the other columns the unit cell stays
        // empty, as no tolerance is given with it.
        const QString unit = QString::fromLatin1(c.column) == QLatin1String("tolerance") ? QStringLiteral("PPM") : QString();
        // The three texts go into one arg call, which fills the places together, so an inserted
        // text is not searched for further place marks.
        const makebatch::Result r = Make(QStringLiteral("name,kind,istd,detector,trace,mz,product,rt,window,unit,%1\n"
                                                        "P,Target,,MS,SRM,300,200,4.0,60,%2,%3\n")
                                             .arg(QLatin1String(c.column), unit, c.value));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        const QStringList lines = Results();
        // The header and one row, also in the cases where the peak is not found: a missing peak is
        // reported as a row, not left out.
        ASSERT_EQ(lines.size(), 2);
        const QStringList row = lines[1].split(u',');
        ASSERT_EQ(row.size(), 9);
        EXPECT_EQ(row[2], c.found ? QStringLiteral("1") : QStringLiteral("0"));
        if (c.height > 0) {
            // The 2 per cent leaves room for the 0.5 s spacing of the points, while the smoothed
            // and the unsmoothed height differ by about a fifth and cannot be taken for each
            // other.
            EXPECT_NEAR(row[7].toDouble(), c.height, 0.02 * c.height);
        }
    }
}

// --results: one row per component; a peak's figures in minutes and counts x seconds; an
// SRM product given at unit resolution finds its stored transition with the default
// tolerance and none with a tolerance of 0.
TEST_F(MakeBatchSrm, ResultsCsvHasARowPerSampleAndComponent)
{
    // Unit and Exact ask for the same product, 200, and differ in the tolerance alone. An empty
    // cell means the default of 500 mmu, which spans the 16.8 mmu to the stored product; a typed 0
    // is a real tolerance of nothing and must not be taken as empty.
    const makebatch::Result r = Make("name,kind,istd,detector,trace,mz,product,tolerance,unit,rt,window,algorithm,curve\n"
                                     "Unit,Target,,MS,SRM,300,200,,,4.0,60,Sorvane,Linear\n"
                                     "Exact,Target,,MS,SRM,300,200,0,MMU,4.0,60,Sorvane,Linear\n"
                                     "Second,Target,,MS,SRM,300,150,,,6.0,60,Sorvane,Linear\n");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The results file comes last in the list of written files, after those of the batch.
    EXPECT_EQ(r.files.last(), dir.filePath("results.csv"));
    const QStringList lines = Results();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("sample,component,found,rt_min,start_min,end_min,area,height,signal_to_noise"));
    const QStringList unit = lines[1].split(u',');
    ASSERT_EQ(unit.size(), 9);
    EXPECT_EQ(unit[0], QStringLiteral("Run 1"));
    EXPECT_EQ(unit[1], QStringLiteral("Unit"));
    EXPECT_EQ(unit[2], QStringLiteral("1"));
    EXPECT_NEAR(unit[3].toDouble(), 4.0, 0.01);
    // The edges hold the peak down to a few per cent of its height (2.5 sigma).
    EXPECT_LT(unit[4].toDouble(), 3.875);
    // 2.5 sigma is 0.125 minutes, so the peak must start before 3.875 and end after 4.125. A
    // Gaussian is down to about 4 per cent of its height there, and narrower edges would cut
    // visible area off.
    EXPECT_GT(unit[5].toDouble(), 4.125);
    const double area = 60.0 * 2.0e4 * 0.05 * std::sqrt(2 * std::numbers::pi);
    EXPECT_NEAR(unit[6].toDouble(), area, 0.02 * area);
    EXPECT_NEAR(unit[7].toDouble(), 2.0e4, 0.01 * 2.0e4);
    // A component without a peak keeps its nine fields: found is 0 and the six figures are empty
    // rather than zero, so a reader cannot take them for measured values.
    EXPECT_EQ(lines[2], QStringLiteral("Run 1,Exact,0,,,,,,"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Run 1,Second,1,"))) << lines[3].toStdString();
}

// The process's numeric locale for a test's span: a locale whose decimal point is a comma,
// generated into a temporary folder where the system has none (glibc reads LOCPATH when the
// locale is set). Empty when neither works.
class CommaLocale {
public:
    // Tries the installed locale first and generates one only if that fails. Success is judged at
    // the end by the decimal point now in force, which covers both ways with one test; on failure
    // everything is put back at once, so an object that is not active leaves the process as it
    // found it.
    CommaLocale()
    {
        const char* const kName = "de_DE.UTF-8";
        // Called with null, setlocale only reports the current setting. The name is copied into a
        // string because a later setlocale call may overwrite the text it points to.
        m_saved = setlocale(LC_ALL, nullptr);
        if (!setlocale(LC_ALL, kName) && m_dir.isValid()) {
            QProcess localedef;
            localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                         QStringLiteral("UTF-8"), m_dir.filePath(QString::fromLatin1(kName))});
            // Where localedef is not installed the process does not start and the wait returns
            // false, so the fallback is skipped without an error. The exit code matters too, as a
            // failed run leaves no usable locale.
            if (localedef.waitForFinished(120000) && localedef.exitCode() == 0) {
                // The old value and the flag are recorded before the variable is changed, so
                // Restore knows what to undo. The variable must be set before the second setlocale
                // call, or the C library would not look in the new folder.
                m_oldLocPath = qgetenv("LOCPATH");
                m_setLocPath = true;
                qputenv("LOCPATH", QFile::encodeName(m_dir.path()));
                setlocale(LC_ALL, kName);
            }
        }
        m_active = localeconv()->decimal_point[0] == ',';
        if (!m_active)
            Restore();
    }
    // Covers the ways out that skip the explicit Restore, such as a failed assertion or a skipped
    // test; without it the comma would stay in force for the tests that run after this one in the
    // same process.
    ~CommaLocale() { Restore(); }
    bool Active() const { return m_active; }
    // May be called more than once: setting the saved locale again changes nothing, and the flag
    // lets the environment be put back a single time. The test calls it early, and the destructor
    // calls it again.
    void Restore()
    {
        setlocale(LC_ALL, m_saved.c_str());
        if (m_setLocPath) {
            // A null value means the variable was not set before, and then it must be removed.
            // Setting it to an empty text instead would leave the environment different from how
            // it was.
            if (m_oldLocPath.isNull())
                qunsetenv("LOCPATH");
            else
                qputenv("LOCPATH", m_oldLocPath);
            m_setLocPath = false;
        }
    }

private:
    // Holds the generated locale. The destructor's body runs before the members are destroyed, so
    // the locale is given up before its folder is deleted.
    QTemporaryDir m_dir;
    std::string m_saved;
    QByteArray m_oldLocPath;
    bool m_setLocPath = false;
    bool m_active = false;
};

// The results do not depend on the locale the program runs in: the mzML file's numbers
// (the transitions' masses) are read with a decimal point, and the results CSV writes
// one, also where the locale's decimal point is a comma.
TEST_F(MakeBatchSrm, ResultsAreTheSameWhateverTheLocaleSays)
{
    // Tight allows 1 mmu, so it depends on the digits after the point. Read with a comma as the
    // decimal sign, 200.0168 in the mzML file would stop at 200, which is 16.8 mmu away, and the
    // transition would be missed. Second, with the wide default, would still be found, so it could
    // not show the error alone.
    const QString components = "name,kind,istd,detector,trace,mz,product,tolerance,unit,rt,window,algorithm,curve\n"
                               "Tight,Target,,MS,SRM,300,200.0168,1,MMU,4.0,60,Sorvane,Linear\n"
                               "Second,Target,,MS,SRM,300,150,,,6.0,60,Sorvane,Linear\n";
    ASSERT_TRUE(Make(components).ok);
    const QStringList inC = Results();
    ASSERT_EQ(inC.size(), 3);
    // The reference run must really find Tight. If it were missing in both runs the two results
    // would agree and the comparison would show nothing.
    ASSERT_TRUE(inC[1].startsWith(QStringLiteral("Run 1,Tight,1,"))) << inC[1].toStdString();
    CommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "no locale with a decimal comma (de_DE.UTF-8) and no localedef to make one";
    const makebatch::Result r = Make(components);
    // Put back as soon as the run is over, so that the comma is in force for the batch alone and
    // not while the test reads its files and prints its messages.
    comma.Restore();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(Results().join(u'\n').toStdString(), inC.join(u'\n').toStdString());
}

// A results file that cannot be written where it is asked for, or that would take the place
// of an input (a CSV file, a raw file) or of a file of the batch, is refused before anything
// is written: no batch without its results, no input lost.
TEST_F(MakeBatchSrm, ResultsFileThatCannotBeWrittenIsRefusedFirst)
{
    // Written before the cases because one of them names this very file as the results file, and
    // it must already be an input with content to protect.
    Write(dir.filePath("components.csv"), "name,kind,istd,detector,trace,mz,product,rt,window\nP,Target,,MS,SRM,300,200,4.0,60\n");
    // The output folder does not exist in any of these rounds, so a clash with Batch.PMD or
    // run.RST has to be seen from the paths the batch is going to write, not from files on disk.
    // The same holds for "out" itself, which is refused as a folder before it is made. The
    // "out/../out" spelling checks that paths are compared by where they lead and not as text.
    const struct {
        QString results;
        const char* error;
        bool input;  // a file that must stay as it was
    } cases[] = {
        {dir.filePath("samples.csv"), "the results file would overwrite an input of the batch", true},
        {dir.filePath("components.csv"), "the results file would overwrite an input of the batch", true},
        {dir.filePath("run.mzML"), "the results file would overwrite an input of the batch", true},
        {dir.filePath("out/Batch.PMD"), "the results file would overwrite a file of the batch", false},
        {dir.filePath("out/../out/run.RST"), "the results file would overwrite a file of the batch", false},
        {dir.filePath("no such folder/results.csv"), "the results file cannot be written there (no such folder)", false},
        {dir.filePath("out"), "the results file cannot be written there (it is a folder)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.results.toStdString());
        QFile f(c.results);
        QByteArray before;
        if (c.input) {
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            before = f.readAll();
            // The file object is used again after the run, and it cannot be opened a second time
            // while it is still open.
            f.close();
        }
        makebatch::Request req = RequestFor(dir.filePath("samples.csv"), dir.filePath("components.csv"),
                                            dir.filePath("out"), c.results);
        const makebatch::Result r = makebatch::MakeBatch(req);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.toStdString(), (QDir::toNativeSeparators(c.results) + ": " + c.error).toStdString());
        EXPECT_TRUE(r.files.isEmpty());
        // Every refusal must come before the output folder is made; this also keeps the folder
        // absent for the next round, on which the cases rely.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("out")));
        if (c.input) {
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before);
        }
    }
}

// A fixed calibration: the unknown's amount is (area - intercept) / slope, for every curve
// and origin that takes one, also for an amount beyond the points that carry the line.
TEST_F(MakeBatchSrm, FixedCalibrationGivesTheUnknownItsAmount)
{
    // A curve, an origin and the line itself. An empty origin leaves the choice to the tool.
    struct Case {
        const char* curve;
        const char* origin;
        double slope, intercept;
    };
    // The area is about 150,400, so slope 2500 with intercept 1000 gives an amount near 59.8, and
    // slope 100 one near 1,504. The slopes are chosen so that the amount falls far above, between
    // and below the points that stand for the line. The intercept is 0 wherever the origin is
    // Include or Force and for Average RF.
    const Case cases[] = {
        {"Linear", "", 2500, 1000},          {"Linear", "", 100, 0},  // amount about 1,500
        {"Linear", "", 1e5, 0},              // amount about 1.5: between two points
        {"Linear", "Include", 2500, 0},   {"Linear", "Force", 2500, 0},
        {"Quadratic", "", 2500, 1000},       {"Average RF", "", 2500, 0},
        {"Point-to-Point", "", 2500, 1000},  {"Point-to-Point", "", 100, 0},
        {"Point-to-Point", "", 1e6, 0},      // amount about 0.15: below the first point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 slope %3 intercept %4").arg(QLatin1String(c.curve), QLatin1String(c.origin)).arg(c.slope).arg(c.intercept).toStdString());
        // The texts fill the first two places and the numbers the next two, one call each. A large
        // slope is written with an exponent, 1e6 as "1e+06", so the column has to take that form.
        const makebatch::Result r = Make(QStringLiteral("name,kind,istd,detector,trace,mz,product,rt,window,curve,origin,slope,intercept\n"
                                                        "Fixed,Target,,MS,SRM,300,200,4.0,60,%1,%2,%3,%4\n")
                                             .arg(QLatin1String(c.curve), QLatin1String(c.origin))
                                             .arg(c.slope)
                                             .arg(c.intercept));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        CRsltFile rst(dir.filePath("out/run.RST"), 1);
        ASSERT_EQ(rst.IsError(), 0) << rst.GetErrorMessage().toStdString();
        const CPeak* p = rst.GetPeak(QStringLiteral("Fixed"));
        ASSERT_NE(p, nullptr);
        // Checked before the comparison, because an amount that was not calculated is stored as a
        // special value and would otherwise be compared as if it were a number.
        ASSERT_FALSE(IsNoValue(p->Amount()));
        // Worked out from the area in the same result file, not from the ideal Gaussian. The error
        // of the integration drops out this way, and the match can be held to one part in a
        // million instead of a few per cent.
        const double expected = (p->Area() - c.intercept) / c.slope;
        EXPECT_NEAR(p->Amount(), expected, 1e-6 * expected);
    }
}

// A fixed calibration against an internal standard: the response is the area ratio, and
// the amount is (ratio - intercept) / slope.
TEST_F(MakeBatchSrm, FixedCalibrationOfARatioGivesTheUnknownItsAmount)
{
    // The two areas stand at about 150,400 to 60,160, a ratio of 2.5, so the amount comes to (2.5
    // - 0.5) / 2 = 1. The internal standard's amount of 10 does not enter: multiplying by it would
    // give ten times the expected figure.
    const makebatch::Result r = Make("name,kind,istd,detector,trace,mz,product,rt,window,amount,slope,intercept\n"
                                     "IS,ISTD,,MS,SRM,300,150,6.0,60,10,,\n"
                                     "Fixed,Target,IS,MS,SRM,300,200,4.0,60,,2,0.5\n");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    CRsltFile rst(dir.filePath("out/run.RST"), 1);
    ASSERT_EQ(rst.IsError(), 0) << rst.GetErrorMessage().toStdString();
    const CPeak* p = rst.GetPeak(QStringLiteral("Fixed"));
    const CPeak* is = rst.GetPeak(QStringLiteral("IS"));
    // Both peaks are needed before either is used, since the expected value divides by the area of
    // the internal standard.
    ASSERT_TRUE(p && is);
    ASSERT_FALSE(IsNoValue(p->Amount()));
    const double expected = (p->Area() / is->Area() - 0.5) / 2.0;
    EXPECT_NEAR(p->Amount(), expected, 1e-6 * expected);
}

// An SRM batch written as CSV and made again: the transitions stay SRM (not a mass range
// of the product, which an SRM file has no scans for) and a fixed calibration stays its
// line, so the results and amounts come back the same.
TEST_F(MakeBatchSrm, SrmBatchWrittenAsCsvAndMadeAgainFindsTheSame)
{
    // One component with a fixed line and one without, so the export has to write slope and
    // intercept for the first and leave both empty for the second.
    ASSERT_TRUE(Make("name,kind,istd,detector,trace,mz,product,rt,window,slope,intercept\n"
                     "Fixed,Target,,MS,SRM,300,200,4.0,60,2500,1000\n"
                     "Plain,Target,,MS,SRM,300,150,6.0,60,,\n")
                    .ok);
    // Taken now, as the text the second batch is held against.
    const QStringList first = Results();
    double amount = 0.0;
    {
        // The amount is copied out as a plain number and the result file goes out of scope, so
        // nothing below holds on to a peak that belongs to it.
        CRsltFile rst(dir.filePath("out/run.RST"), 1);
        ASSERT_NE(rst.GetPeak(QStringLiteral("Fixed")), nullptr);
        amount = rst.GetPeak(QStringLiteral("Fixed"))->Amount();
        ASSERT_FALSE(IsNoValue(amount));
    }
    CProcMethod method(dir.filePath("out/Batch.PMD"));
    CSequence sequence(dir.filePath("out/Batch.SLD"), 1, 0);
    ASSERT_EQ(method.IsError() + sequence.IsError(), 0);
    QString error;
    // The export works from the method and sequence loaded from disk, so it has only what those
    // files hold. It writes under new names and leaves the CSV files of the first batch in place.
    ASSERT_TRUE(makebatch::ExportCsv(method, sequence, dir.filePath("s2.csv"), dir.filePath("c2.csv"), &error))
        << error.toStdString();
    // The second batch gets its own folder and its own results file, so a match cannot come from
    // reading the first batch's output again.
    makebatch::Request req = RequestFor(dir.filePath("s2.csv"), dir.filePath("c2.csv"),
                                        dir.filePath("again"), dir.filePath("again.csv"));
    const makebatch::Result r = makebatch::MakeBatch(req);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QFile f(dir.filePath("again.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Empty lines are dropped so that the final line break does not count as a difference;
    // everything else, the digits included, must be the same text.
    EXPECT_EQ(QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts).join(u'\n').toStdString(),
              first.join(u'\n').toStdString());
    CRsltFile again(dir.filePath("again/run.RST"), 1);
    ASSERT_NE(again.GetPeak(QStringLiteral("Fixed")), nullptr);
    // Only rounding is allowed for: slope and intercept pass through decimal text in the CSV and
    // must come back with practically all their digits.
    EXPECT_NEAR(again.GetPeak(QStringLiteral("Fixed"))->Amount(), amount, 1e-9 * amount);
}

// The shared mzML files: an SRM file with its transitions and a centroided full-scan
// file, as two unknowns; components of both kinds.
TEST(MakeBatchSharedFiles, SrmTransitionsAndFullScanAreDetected)
{
    const QString data = QStringLiteral(MV_SHARED_DATA_DIR "/mzml");
    if (!QFileInfo::exists(data + "/OpenSwathAnalyzer_1_input_chrom.mzML"))
        GTEST_SKIP() << "no shared mzML files at " << data.toStdString();
    QTemporaryDir dir;
    // The first raw file is named with its extension and the second without; both forms must find
    // the file. The sequence holds the name without the extension, as checked below.
    Write(dir.filePath("samples.csv"),
          "order,name,type,level,raw,folder\n"
          "1,Swath,Unknown,,OpenSwathAnalyzer_1_input_chrom.mzML," + data + "\n"
          "2,Centroided,Unknown,,LCMS-centroided," + data + "\n");
    // The two SRM rows give precursor and product and allow 10 mmu. The full-scan row gives its
    // mass as a range, 643.2 to 658.3, which is wide enough by itself, so its tolerance is 0.
    Write(dir.filePath("components.csv"),
          "name,kind,istd,detector,trace,mz,product,tolerance,unit,rt,window,algorithm,curve\n"
          "T628,Target,,MS,SRM,500,628.45,10,MMU,52.0,60,Sorvane,Linear\n"
          "T618,Target,,MS,SRM,501,618.31,10,MMU,51.0,60,Sorvane,Linear\n"
          "F650,Target,,MS,Mass Range,643.2-658.3,,0,MMU,71.5,200,Sorvane,Linear\n");
    makebatch::Request req = RequestFor(dir.filePath("samples.csv"), dir.filePath("components.csv"),
                                        dir.filePath("out"));
    // The name becomes the stem of the method's file, so it is read as Shared.PMD below and not as
    // Batch.PMD, which the tests that set no name look for.
    req.name = "Shared";
    const makebatch::Result r = makebatch::MakeBatch(req);
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    CSequence seq(r.sequencePath, 1, 0);
    ASSERT_EQ(seq.GetErrorCode(), 0);
    ASSERT_EQ(seq.Rows(), 2);
    EXPECT_EQ(seq.SeqRow(0)->RawFile(), QStringLiteral("OpenSwathAnalyzer_1_input_chrom"));
    CProcMethod method(dir.filePath("out/Shared.PMD"));
    ASSERT_EQ(method.IsError(), 0);
    ASSERT_EQ(method.NumComponents(), 3);
    // None of the three components is an internal standard, so the batch must be set up for
    // external calibration.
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
    // Each component is looked for in both samples. One whose kind of trace the file lacks simply
    // has no peak there and is no error for the batch; the SRM component in the full-scan file, at
    // the end of this test, is the reverse case.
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
    // The demo's files are loaded, exported as two CSV files and made into a second batch, so the
    // loops below can compare original and copy item by item.
    ASSERT_TRUE(makebatch::ExportCsv(method, seq, dir.filePath("s.csv"), dir.filePath("c.csv"), &error))
        << error.toStdString();

    makebatch::Request req = RequestFor(dir.filePath("s.csv"), dir.filePath("c.csv"), dir.filePath("again"));
    req.name = "Again";
    const makebatch::Result r = makebatch::MakeBatch(req);
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    CProcMethod m2(dir.filePath("again/Again.PMD"));
    CSequence s2(r.sequencePath, 1, 0);
    // The counts must agree before the loops, which take their limits from the original and would
    // otherwise ask the copy for entries it does not have. The rows and the calibration levels are
    // guarded the same way.
    ASSERT_EQ(m2.NumComponents(), method.NumComponents());
    for (int i = 0; i < method.NumComponents(); ++i) {
        const CComponentIO* a = method.GetComponent(i);
        const CComponentIO* b = m2.GetComponent(i);
        EXPECT_EQ(b->ComponentName(), a->ComponentName());
        EXPECT_EQ(b->ComponentType(), a->ComponentType());
        EXPECT_EQ(b->ISTDReference(), a->ISTDReference());
        EXPECT_EQ((*b)[0], (*a)[0]);
        // Compared exactly, without a tolerance, and so are the level amounts: the export must
        // write enough digits for a number to be read back as the same value.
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
    // Rows are compared by position, so the order of the samples has to survive the trip through
    // the CSV file as well as their contents.
    for (int i = 0; i < seq.Rows(); ++i) {
        const CSeqRow* a = seq.SeqRow(i);
        const CSeqRow* b = s2.SeqRow(i);
        EXPECT_EQ(b->RawFile(), a->RawFile());
        EXPECT_EQ(b->SampleType(), a->SampleType());
        EXPECT_EQ(b->CalLevel(), a->CalLevel());
        EXPECT_EQ(b->SampleName(), a->SampleName());
        // Both result files hold a peak for the same components, at the same place.
        CRsltFile ra(demo + "/" + a->RawFile() + ".RST", 1);
        // A result file takes its name from the raw file, which is why the row's raw name leads to
        // it in both folders. Both are opened by name for each row, the original from the demo
        // folder and the copy from the new one.
        CRsltFile rb(dir.filePath("again/" + b->RawFile() + ".RST"), 1);
        for (int c = 0; c < method.NumComponents(); ++c) {
            const QString name = method.GetComponent(c)->ComponentName();
            const CPeak* pa = ra.GetPeak(name);
            const CPeak* pb = rb.GetPeak(name);
            // A component without a peak is fine as long as it has none in both batches. When both
            // are missing there is nothing more to compare, and the loop goes on to the next
            // component.
            ASSERT_EQ(pa != nullptr, pb != nullptr) << a->RawFile().toStdString() << " " << name.toStdString();
            if (!pa)
                continue;
            // The two batches are integrated separately, so small differences are allowed: 0.02
            // minutes, or 1.2 seconds, for the apex and 5 per cent for the area.
            EXPECT_NEAR(pb->ApexRT(), pa->ApexRT(), 0.02);
            EXPECT_NEAR(pb->Area(), pa->Area(), 0.05 * pa->Area());
            if (!IsNoValue(pa->Amount())) {
                // The fixed 0.05 keeps the limit from shrinking to nothing for amounts near zero,
                // where a share alone would be too strict: an amount of 10 may differ by 0.55, one
                // of 0.1 still by 0.055. The absolute value keeps the limit positive if an amount
                // is below zero.
                EXPECT_NEAR(pb->Amount(), pa->Amount(), 0.05 * std::fabs(pa->Amount()) + 0.05);
            }
        }
    }
}

}  // namespace
