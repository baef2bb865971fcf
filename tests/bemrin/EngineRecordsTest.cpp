// The engine on real records: a small bracket whose samples are synthetic mzML files
// with known amounts; detection, internal-standard calibration, quantitation, and the
// failure paths that must leave the records consistent.

#include "suite/bemrin/Bemrin.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/MzmlWriter.h"
#include "suite/dorvex/raw/Rawfile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

namespace {

constexpr double kIstdAmount = 10.0;
constexpr double kResponsePerAmount = 2e4;  // target height per amount unit

struct Sample {
    const char* name;
    int sampleType;
    const char* level;
    double amount;  // true target amount
};

const Sample kSamples[] = {
    {"std1", kSampleStdBracket, "L1", 1.0},
    {"std2", kSampleStdBracket, "L2", 5.0},
    {"std3", kSampleStdBracket, "L3", 10.0},
    {"qc1", kSampleQC, "Q1", 4.0},
    {"unk1", kSampleUnknown, "", 7.5},
};

CComponentIO Component(const QString& name, double mz, double rt, bool istd)
{
    CComponentIO c;
    c.ComponentName(name);
    c.ComponentType(istd ? kComponentISTD : kComponentTarget);
    c.DetectorType(kDeviceMS);
    c.ChroTraceTypes(kTraceMassRange);
    c.NumMassRanges(1);
    c[0].Set(mz, mz);
    c.MassTolerance(500);
    c.ExpectedRT(rt);
    c.RTWindow(30);
    c.peak_det_index(kPeakDetNearestRT);
    c.PeakDetectionAlgorithm(kAlgorithmSorvane);
    c.SmoothingPoints(3);
    c.SorvaneSNThreshold(5);
    c.SorvanePeakSNCutoffRecip(1e-4);
    c.MinPeakHeightSN(3);
    if (istd) {
        c.ISTDAmount(kIstdAmount);
        c.curve_index(kCurveAverageRF);
        c.AddCalLevel(CLevel(QStringLiteral("ISTD"), kIstdAmount));
    } else {
        c.ISTDReference(QStringLiteral("IS"));
        c.curve_index(kCurveLinear);
        c.AddCalLevel(CLevel(QStringLiteral("L1"), 1.0));
        c.AddCalLevel(CLevel(QStringLiteral("L2"), 5.0));
        c.AddCalLevel(CLevel(QStringLiteral("L3"), 10.0));
        c.AddQCLevel(CLevel(QStringLiteral("Q1"), 4.0));
    }
    return c;
}

class EngineRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const Sample& s : kSamples) {
            MzmlWriter w;
            w.options.numScans = 600;
            w.options.rtStart = 0.0;
            w.options.rtEnd = 6.0;
            w.options.gridPoints = 10;
            w.options.noiseLevel = 50.0;
            w.options.baseline = 100.0;
            w.AddAnalyte({QStringLiteral("A"), {200.1}, {1.0}, 2.0, kResponsePerAmount * s.amount, 0.03, 0.0});
            w.AddAnalyte({QStringLiteral("IS"), {300.2}, {1.0}, 3.0, 1e5, 0.03, 0.0});
            ASSERT_TRUE(w.Write(dir.path() + QLatin1Char('/') + QLatin1String(s.name) + QStringLiteral(".mzML")));
        }
        file.GetOptions().CalibrationMode(kInternalStandardCalibration);
        const CComponentIO is = Component(QStringLiteral("IS"), 300.2, 3.0, true);
        const CComponentIO a = Component(QStringLiteral("A"), 200.1, 2.0, false);
        file.AddOrReplaceComponent(&is);
        file.AddOrReplaceComponent(&a);
        int i = 0;
        for (const Sample& s : kSamples) {
            CSeqRow row;
            row.RowNumber(i);
            row.SampleType(s.sampleType);
            row.CalLevel(QLatin1String(s.level));
            row.RawFile(QLatin1String(s.name));
            row.Path(dir.path());
            file.AddSeqRow(row);
            ++i;
        }
        for (int r = 0; r < file.NumSeqRows(); ++r) {
            COstrelPeakDetection det;
            det.SetTallofile(&file);
            ASSERT_EQ(det.DetectAllComponentsThisSample(file.SeqRow(r), 0, 0, 1, 0, 0), 1)
                << det.GetErrorFilename().toStdString();
        }
    }

    CTalloComponent* Comp(const char* name) { return file.GetComponent(QLatin1String(name)); }
    CTalloResultsRow* Row(const char* comp, int row) { return Comp(comp)->GetTalloResultsRow(row); }

    void CalibrateAll()
    {
        COstrelQuantitation q(&file);
        q.CalibrateThisComponent(Comp("IS"), 0, 0, nullptr);
        q.CalibrateThisComponent(Comp("A"), 0, 0, nullptr);
    }

    QTemporaryDir dir;
    CTalloFile file;
};

}  // namespace

TEST_F(EngineRecords, DetectsEverySampleAndQuantitatesWithTheInternalStandard)
{
    CalibrateAll();
    for (int r = 0; r < file.NumSeqRows(); ++r) {
        const CTalloResultsRow* a = Row("A", r);
        const CTalloResultsRow* is = Row("IS", r);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(is, nullptr);
        EXPECT_EQ(a->PeakStatus(), kPeakFound) << r;
        EXPECT_NEAR(a->RetentionTime(), 2.0, 0.01) << r;
        EXPECT_NEAR(is->RetentionTime(), 3.0, 0.01) << r;
        const CPeak* p = a->Peak(a->PeakType());
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->IsValid());
        EXPECT_EQ(p->DetectionMethod(), kDetectNearestRT);
        EXPECT_EQ(p->KeyName(), QStringLiteral("A"));
        EXPECT_GT(p->Area(), 0);
        EXPECT_GT(a->ResponseRatio(), 0);
        EXPECT_NEAR(a->CalculatedAmount(), kSamples[r].amount, 0.02 * kSamples[r].amount) << kSamples[r].name;
    }
    // The method settings now hold the standards' replicates, and the curve that the data
    // library builds from them gives the same amounts.
    const CComponentIO& m = Comp("A")->MethodSettings();
    int reps = 0;
    for (int l = 0; l < m.NumCalLevels(); ++l)
        reps += m.GetCalLevel(l)->NumReplicates();
    EXPECT_EQ(reps, 3);
    const auto fit = dorvex::fit::Fit(m.CalibrationPoints(), {dorvex::fit::CurveType::Linear});
    dorvex::fit::AmountStatus st;
    EXPECT_NEAR(fit.Amount(Row("A", 4)->ResponseRatio(), st), Row("A", 4)->CalculatedAmount(), 1e-9);
    // The internal standard: one level, every standard a replicate, %RSD small.
    EXPECT_EQ(Comp("IS")->MethodSettings().GetCalLevel(0)->NumReplicates(), 3);
    EXPECT_LT(COstrelVavevidiHelper::CalcISTDPercentRSD(&Comp("IS")->MethodSettings()), 3.0);
    // QC % difference.
    EXPECT_NEAR(Row("A", 3)->AmountPercentDiff(), 0.0, 2.0);
}

TEST_F(EngineRecords, MissingRawFileFlagsTheSampleAndNamesTheFile)
{
    CalibrateAll();
    file.SeqRow(4)->RawFile(QStringLiteral("gone"));
    COstrelPeakDetection det;
    det.SetTallofile(&file);
    EXPECT_EQ(det.DetectAllComponentsThisSample(file.SeqRow(4), 0, 0, 1, 0, 1), 0);
    EXPECT_TRUE(det.GetErrorFilename().contains(QStringLiteral("gone")));
    for (const char* c : {"A", "IS"}) {
        const CTalloResultsRow* r = Row(c, 4);
        EXPECT_EQ(r->PeakStatus(), kPeakNotFound);
        EXPECT_TRUE(IsNoValue(r->CalculatedAmount()));
        EXPECT_FALSE(r->Peak(r->PeakType())->IsValid());
    }
    // The other samples keep their results.
    EXPECT_EQ(Row("A", 2)->PeakStatus(), kPeakFound);
    // The single-component roads report the failure too.
    EXPECT_EQ(det.DetectThisComponentThisSample(Comp("A"), file.SeqRow(4), 0, 0, 0, 1), 0);
    EXPECT_FALSE(det.GetErrorFilename().isEmpty());
    EXPECT_EQ(det.DetectThisComponentAllSamples(Comp("A"), 0, 0, 1), 0);
}

TEST_F(EngineRecords, TraceWithoutDataIsNotFoundButNoFailure)
{
    CalibrateAll();
    // A scan filter that selects no scan of the (readable) file: an empty trace.
    CComponentIO& m = Comp("A")->MethodSettings();
    m.ScanFilter(CFilter(QStringLiteral("FTMS - p NSI Full ms2 999.99@hcd30.00 [100.00-200.00]")));
    COstrelPeakDetection det;
    det.SetTallofile(&file);
    EXPECT_EQ(det.DetectThisComponentThisSample(Comp("A"), file.SeqRow(4), 0, 0, 0, 1), 1);
    EXPECT_TRUE(det.GetErrorFilename().isEmpty());
    EXPECT_EQ(Row("A", 4)->PeakStatus(), kPeakNotFound);
    EXPECT_TRUE(IsNoValue(Row("A", 4)->CalculatedAmount()));
    COstrelQuantitation q(&file);
    q.QuantitateAllComponentsThisSample(file.SeqRow(4), 0);
    EXPECT_TRUE(IsNoValue(Row("A", 4)->CalculatedAmount()));
}

TEST_F(EngineRecords, NullArgumentsAndRowsWithoutResultsAreRefusedWithoutAFileName)
{
    COstrelPeakDetection det;
    EXPECT_EQ(det.DetectAllComponentsThisSample(file.SeqRow(0), 0, 0, 1, 0, 0), 0);  // no file set
    det.SetTallofile(&file);
    EXPECT_EQ(det.DetectAllComponentsThisSample(nullptr, 0, 0, 1, 0, 0), 0);
    EXPECT_TRUE(det.GetErrorFilename().isEmpty());
    EXPECT_EQ(det.DetectThisComponentThisSample(nullptr, file.SeqRow(0), 0, 0, 0, 1), 0);
    EXPECT_EQ(det.DetectThisComponentAllSamples(nullptr, 0, 0, 1), 0);
    EXPECT_EQ(det.DetectSingleComponent(&Comp("A")->MethodSettings()), nullptr);  // no raw file
    EXPECT_EQ(det.ManualIntegrate(nullptr, nullptr, 0), 0);
    COstrelQuantitation q(nullptr);
    q.CalibrateThisComponent(nullptr, 0, 0, nullptr);
    q.QuantitateAllComponentsThisSample(nullptr, 0);
    q.CalcPercentRSDsAllComponents();
    int n = -1;
    EXPECT_EQ(COstrelVavevidiHelper::ComponentTableByRT(nullptr, &n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST_F(EngineRecords, ManualRowsKeepTheirPeakThroughAutomaticDetection)
{
    CTalloResultsRow* r = Row("A", 1);
    CPeak manual;
    manual.SetLeft(1.9, 0, 100);
    manual.SetApex(2.0, 5000, 100);
    manual.SetRight(2.1, 0, 100);
    manual.SetDetectionMethod(kDetectReworked);
    manual.Area(1234.5);
    r->Component(&Comp("A")->MethodSettings(), kPeakTypeManual);
    r->Peak(&manual, kPeakTypeManual);
    r->PeakType(kPeakTypeManual);
    COstrelPeakDetection det;
    det.SetTallofile(&file);
    det.DetectThisComponentAllSamples(Comp("A"), 0, 0, 1);
    det.DetectAllComponentsThisSample(file.SeqRow(1), 0, 0, 1, 0, 1);
    det.DetectThisComponentThisSample(Comp("A"), file.SeqRow(1), 0, 0, 0, 1);
    EXPECT_EQ(r->Peak()->Area(), 1234.5);
    EXPECT_EQ(r->Peak()->DetectionMethod(), kDetectReworked);
}

TEST_F(EngineRecords, ManualIntegrationBetweenDrawnPoints)
{
    CRawfile raw(dir.path() + QStringLiteral("/std2.mzML"));
    ASSERT_FALSE(raw.IsError());
    COstrelPeakDetection det;
    det.SetRawfile(&raw);
    det.SetTallofile(&file);
    CComponentIO settings = Comp("A")->MethodSettings();
    settings.PeakDetectionAlgorithm(kAlgorithmNone);
    CPeak p;
    p.SetLeft(1.8, 0, 100);
    p.SetRight(2.2, 0, 100);
    p.SetLeftEdgeType(kEdgeManual);
    p.SetRightEdgeType(kEdgeManual);
    p.SetDetectionMethod(kDetectReworked);
    EXPECT_EQ(det.ManualIntegrate(&p, &settings, 0), 1);
    EXPECT_NEAR(p.ApexRT(), 2.0, 0.01);
    EXPECT_EQ(p.LeftRT(), 1.8);
    EXPECT_EQ(p.RightRT(), 2.2);
    EXPECT_EQ(p.LeftBase(), 100);
    EXPECT_EQ(p.LeftEdgeType(), kEdgeManual);
    EXPECT_EQ(p.DetectionMethod(), kDetectReworked);
    // Gaussian area of height 1e5 (5 x 2e4) and sigma 0.03 min above the drawn line, in
    // signal x seconds.
    const double expected = 60.0 * 1e5 * 0.03 * std::sqrt(2 * M_PI);
    EXPECT_NEAR(p.Area(), expected, 0.03 * expected);
    // The extracted trace is nearly noise-free: S/N is large or, without measurable noise,
    // reported as none (-1).
    EXPECT_TRUE(p.SignalToNoise() > 10 || p.SignalToNoise() == -1.0) << p.SignalToNoise();
    // Without a raw file the peak keeps its edges and gets no area.
    COstrelPeakDetection none;
    CPeak q = p;
    EXPECT_EQ(none.ManualIntegrate(&q, &settings, 0), 0);
    EXPECT_EQ(q.LeftRT(), 1.8);
    EXPECT_EQ(q.Area(), 0.0);
    EXPECT_TRUE(std::isfinite(q.ApexRT()));
    // The single detection on the same raw file finds the peak.
    std::unique_ptr<CPeak> found(det.DetectSingleComponent(&Comp("A")->MethodSettings()));
    ASSERT_NE(found, nullptr);
    EXPECT_NEAR(found->ApexRT(), 2.0, 0.01);
}

TEST_F(EngineRecords, AddedSamplesJoinTheCurveWhenTheLastOneIsDetected)
{
    CalibrateAll();
    // Two new rows as the Add Sample road makes them: a template row (not the file's own
    // copy) with the next row number, detected with (row, prev, mode, last, last, 0).
    COstrelPeakDetection det;
    det.SetTallofile(&file);
    for (const bool last : {false, true}) {
        CSeqRow tmpl = *file.SeqRow(1);  // std2, level L2, amount 5
        tmpl.RowNumber(file.NumSeqRows());
        file.AddSeqRow(tmpl);
        ASSERT_EQ(det.DetectAllComponentsThisSample(&tmpl, 0, 0, last, last, 0), 1)
            << det.GetErrorFilename().toStdString();
        ASSERT_NE(Row("A", tmpl.RowNumber()), nullptr);
        EXPECT_EQ(Row("A", tmpl.RowNumber())->PeakStatus(), kPeakFound);
        if (!last) {
            EXPECT_TRUE(IsNoValue(Row("A", tmpl.RowNumber())->CalculatedAmount()));
        }
    }
    // After the last one both new standards are replicates of L2 and have their amounts.
    EXPECT_EQ(Comp("A")->MethodSettings().GetCalLevel(1)->NumReplicates(), 3);
    for (int r = 5; r < 7; ++r)
        EXPECT_NEAR(Row("A", r)->CalculatedAmount(), 5.0, 0.1) << r;
}

TEST_F(EngineRecords, DilutionFactorScalesTheAmountAndTheIstdCorrectionAmountDoesNot)
{
    // Unknown (true amount 7.5) diluted 1:2 and with an ISTD correction amount other than
    // the method's ISTD amount: 15, whatever the correction amount.
    file.SeqRow(4)->DilutionFactor(2.0);
    file.SeqRow(4)->ISTDCorrectionAmount(2 * kIstdAmount);
    CalibrateAll();
    EXPECT_NEAR(Row("A", 4)->CalculatedAmount(), 15.0, 0.02 * 15.0);
    EXPECT_EQ(Row("A", 4)->Peak()->Amount(), Row("A", 4)->CalculatedAmount());
    // The internal standard's own amount is not diluted.
    EXPECT_NEAR(Row("IS", 4)->CalculatedAmount(), kIstdAmount, 0.05 * kIstdAmount);
}

TEST_F(EngineRecords, DegenerateCalibrationsLeaveNoAmount)
{
    struct Case {
        const char* name;
        int curve, origin, weighting;
        int keepStandards;  // standards left included
    };
    const Case cases[] = {
        {"one calibration point, linear", kCurveLinear, kOriginIgnore, kWeightEqual, 1},
        {"no calibration point", kCurveLinear, kOriginIgnore, kWeightEqual, 0},
        {"two points, quadratic", kCurveQuadratic, kOriginIgnore, kWeightEqual, 2},
        {"one point, log-log", kCurveLinearLogLog, kOriginIgnore, kWeightEqual, 1},
        {"one point, 1/x", kCurveLinear, kOriginIgnore, kWeightInvX, 1},
    };
    for (const Case& c : cases) {
        CComponentIO& m = Comp("A")->MethodSettings();
        m.curve_index(c.curve);
        m.origin_index(c.origin);
        m.weighting_index(c.weighting);
        for (int r = 0; r < 3; ++r)
            Row("A", r)->Excluded(r >= c.keepStandards ? 1 : 0);
        CalibrateAll();
        for (int r = 0; r < file.NumSeqRows(); ++r) {
            const double a = Row("A", r)->CalculatedAmount();
            EXPECT_TRUE(IsNoValue(a)) << c.name << " row " << r << " amount " << a;
            EXPECT_FALSE(std::isnan(Row("A", r)->ResponseRatio())) << c.name;
        }
    }
    // A blank standard (amount 0) under 1/x: the zero-amount point is skipped, the rest fit.
    CComponentIO& m = Comp("A")->MethodSettings();
    m.curve_index(kCurveLinear);
    m.weighting_index(kWeightInvX);
    for (int r = 0; r < 3; ++r)
        Row("A", r)->Excluded(0);
    Row("A", 0)->SpecifiedAmount(0.0);
    m.GetCalLevel(0)->BaseAmount(0.0);
    CalibrateAll();
    EXPECT_FALSE(IsNoValue(Row("A", 4)->CalculatedAmount()));
    EXPECT_NEAR(Row("A", 4)->CalculatedAmount(), 7.5, 0.5);
}

TEST_F(EngineRecords, FollowersUseTheReferencesObservedTime)
{
    // B at 2.5 min in the method, but the reference (IS) is found at 3.0 instead of the
    // method's 2.5: the window moves to 3.0 and B is found in the IS's peak.
    CComponentIO b = Component(QStringLiteral("B"), 300.2, 2.5, false);
    b.RTWindow(10);
    b.AdjustUsingRTReference(1);
    b.RTReference(QStringLiteral("IS"));
    Comp("IS")->MethodSettings().ExpectedRT(2.5);
    CTalloComponent* cb = file.AddOrReplaceComponent(&b);
    cb->CreatePeak(nullptr, kSampleUnknown, 4);
    COstrelPeakDetection det;
    det.SetTallofile(&file);
    det.DetectThisComponentThisSample(cb, file.SeqRow(4), 0, 0, 0, 0);
    EXPECT_EQ(cb->GetTalloResultsRow(4)->PeakStatus(), kPeakFound);
    EXPECT_NEAR(cb->GetTalloResultsRow(4)->RetentionTime(), 3.0, 0.01);
    // Without the adjustment the 10 s window around 2.5 holds no peak.
    cb->MethodSettings().AdjustUsingRTReference(0);
    det.DetectThisComponentThisSample(cb, file.SeqRow(4), 0, 0, 0, 0);
    EXPECT_EQ(cb->GetTalloResultsRow(4)->PeakStatus(), kPeakNotFound);
    EXPECT_TRUE(IsNoValue(cb->GetTalloResultsRow(4)->CalculatedAmount()));
}

TEST_F(EngineRecords, AllSamplesDetectionByResultsTypeSet)
{
    // Settings that find nothing: set 1 re-detects blanks and unknowns only, set 0 every row.
    CComponentIO& m = Comp("A")->MethodSettings();
    m.ExpectedRT(4.5);
    COstrelPeakDetection det;
    det.SetTallofile(&file);
    EXPECT_EQ(det.DetectThisComponentAllSamples(Comp("A"), 1, 0, 1), 1);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(Row("A", r)->PeakStatus(), kPeakFound) << r;
    EXPECT_EQ(Row("A", 4)->PeakStatus(), kPeakNotFound);
    EXPECT_EQ(det.DetectThisComponentAllSamples(Comp("A"), 0, 0, 1), 1);
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(Row("A", r)->PeakStatus(), kPeakNotFound) << r;
    // Nothing to calibrate: every amount is empty, none is NaN.
    CalibrateAll();
    for (int r = 0; r < 5; ++r)
        EXPECT_TRUE(IsNoValue(Row("A", r)->CalculatedAmount())) << r;
}

TEST_F(EngineRecords, ComponentTableByRetentionTime)
{
    int n = 0;
    CTalloComponent** table = COstrelVavevidiHelper::ComponentTableByRT(&file, &n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(table[0]->Name(), QStringLiteral("A"));  // 2.0 before IS at 3.0
    EXPECT_EQ(table[1]->Name(), QStringLiteral("IS"));
    delete[] table;
}

TEST_F(EngineRecords, PercentRSDOfQCAndStandardLevels)
{
    CalibrateAll();
    // Three QC rows with amounts 9, 10, 11 give 10 %.
    CTalloComponent* a = Comp("A");
    for (int k = 0; k < 2; ++k) {
        CTalloResultsRow copy = *Row("A", 3);
        a->AddResults(kResultsQC, &copy, 10 + k);
    }
    CTalloResults& qc = (*a)[kResultsQC];
    ASSERT_EQ(qc.NumResultRows(), 3);
    qc[0]->CalculatedAmount(9);
    qc[1]->CalculatedAmount(10);
    qc[2]->CalculatedAmount(11);
    file.GetOptions().RSDBasis(1);
    COstrelQuantitation q(&file);
    q.CalcPercentRSDsThisComponent(a);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(qc[i]->PercentRSD(), 10.0, 1e-9);
    // An excluded row gets 0 and does not count.
    qc[2]->Excluded(1);
    q.CalcPercentRSDsThisComponent(a);
    EXPECT_EQ(qc[2]->PercentRSD(), 0.0);
    EXPECT_NEAR(qc[0]->PercentRSD(), 100.0 * std::sqrt(0.5) / 9.5, 1e-9);
}

TEST_F(EngineRecords, AutoInitialEventsComeFromTheTrace)
{
    CComponentIO w = Comp("A")->MethodSettings();
    w.PeakDetectionAlgorithm(kAlgorithmMirren);
    CPestraEventList list;
    list.Add(CPestraEvent(kPestraSplitPeak, 4.0, 0));
    list[0].Timed(1);
    w.PestraEventList(list);
    COstrelPeakDetection det;
    det.SetTallofile(&file);
    det.AutoDetectPestraInitialValuesCurrentComponent(&w, Comp("A"), file.SeqRow(2));
    const CPestraEventList& ev = w.PestraEventList();
    const CPestraEventDefinitions defs;
    int initial = 0;
    bool timedKept = false;
    double width = 0;
    for (int i = 0; i < ev.NumEvents(); ++i) {
        if (defs.IsOPCodeInitialEvent(ev[i].OPCode()))
            ++initial;
        if (ev[i].OPCode() == kPestraSplitPeak)
            timedKept = true;
        if (ev[i].OPCode() == kPestraInitPeakWidth)
            width = ev[i].Value();
    }
    EXPECT_EQ(initial, 8);
    EXPECT_TRUE(timedKept);
    // FWHM of a sigma 0.03 min Gaussian is 0.0706 min.
    EXPECT_NEAR(width, 2.3548 * 0.03, 0.01);
    // The event integrator with those values finds the peak.
    CRawfile raw(dir.path() + QStringLiteral("/std3.mzML"));
    COstrelPeakDetection single;
    single.SetRawfile(&raw);
    std::unique_ptr<CPeak> found(single.DetectSingleComponent(&w));
    ASSERT_NE(found, nullptr);
    EXPECT_NEAR(found->ApexRT(), 2.0, 0.01);
}
