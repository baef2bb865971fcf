// Calibration on real data: the shared SRM runs made into a calibrated batch of two
// brackets by the batch tool (isotope dilution: every light transition against its
// compound's heavy one; standards of four levels and several dilutions, some shared by
// the brackets; unknowns, a QC, a blank; every curve type, origin and weighting in
// turn, and fixed calibrations). Every component and sample is held against a fit of
// the test's own from the batch tool's areas: responses, coefficients, amounts, after
// manual integration of a standard, after exclusion and inclusion of a point, and
// after save and reopen.
#include "BatchFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "suite/dorvex/CaliCurve.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/tesmar/core/FileDialogs.h"
#include "tests/support/PolicyFile.h"
#include "tests/support/SrmBatch.h"
#include "tests/support/SrmCalibration.h"

namespace {

using testsupport::CalBatch;
using testsupport::HandCurve;
using testsupport::HandPoint;

class RealCalibration : public BatchTest {
protected:
    void SetUp() override
    {
        if (m_batch->sequence.isEmpty())
            GTEST_SKIP() << m_batch->error.toStdString();
        BatchTest::SetUp();
        doc->OnNewDocument();
        ASSERT_TRUE(testsupport::OpenCalBatch(*doc, *m_batch, prompts));
        ASSERT_EQ(Kvr().NumBrackets(), 2);
        NewHistory();  // what the open wrote
    }

    // The area the reviewer takes for a sample's component: the batch tool's, or one
    // integrated since.
    std::optional<double> Area(const QString& sample, const QString& component) const
    {
        if (auto it = m_areas.find({sample, component}); it != m_areas.end())
            return it->second;
        const auto it = m_batch->findings.find({sample, component});
        if (it == m_batch->findings.end() || !it->second.found)
            return std::nullopt;
        return it->second.area;
    }
    // Light over heavy (tests/support/SrmCalibration.h), with the areas integrated since.
    std::optional<double> Response(const QString& sample, const QString& component) const
    {
        return testsupport::ReviewerResponse(*m_batch, sample, component, m_areas);
    }
    // The reviewer's curve of a target in a bracket: its included standards' points.
    HandCurve CurveByHand(CTalloFile& file, const QString& component) const
    {
        std::vector<HandPoint> points;
        CTalloComponent* c = file.GetComponent(component);
        for (int i = 0; i < file.NumSeqRows(); ++i) {
            const CSeqRow* s = file.SeqRow(i);
            const CTalloResultsRow* r = c->GetTalloResultsRow(s->RowNumber());
            if (!r || r->ResultsType() != kResultsStandard || r->Excluded())
                continue;
            if (const std::optional<double> y = Response(s->SampleName(), component))
                points.push_back({testsupport::CalLevelAmount(s->CalLevel()), *y});
        }
        return testsupport::FitByHand(m_batch->curveOf[component], points);
    }

    struct Tally {
        int amounts = 0, none = 0, ambiguous = 0;
    };
    // Every target of a bracket against the reviewer: the ratio and the ISTD response
    // of every row, the curve's coefficients, and the amount of every row (times its
    // dilution), none where a peak or its internal standard is not found.
    Tally CheckBracket(int bracket, const QStringList& only = {})
    {
        Tally t;
        CTalloFile& file = *Bracket(bracket);
        for (const QString& name : m_batch->components) {
            if (!m_batch->curveOf.contains(name) || (!only.isEmpty() && !only.contains(name)))
                continue;
            SCOPED_TRACE(QStringLiteral("bracket %1, %2").arg(bracket).arg(name).toStdString());
            CTalloComponent* c = file.GetComponent(name);
            const HandCurve hand = CurveByHand(file, name);
            const std::unique_ptr<CCaliCurve> curve(c->MethodSettings().BuildCaliCurve());
            EXPECT_EQ(curve && curve->IsFitted(), hand.fitted);
            if (hand.fitted && curve && curve->IsFitted() && hand.curve != u"Point-to-Point") {
                const double scale = std::max({std::fabs(hand.coef[0]), std::fabs(hand.coef[1]), std::fabs(hand.coef[2])});
                // An average response factor's third is its %RSD.
                for (size_t i = 0; i < (hand.curve == u"Average RF" ? 2u : 3u); ++i)
                    EXPECT_NEAR(curve->Fit().coef[i], hand.coef[i], 1e-8 * scale) << "coefficient " << i;
            }
            for (int i = 0; i < file.NumSeqRows(); ++i) {
                const CSeqRow* s = file.SeqRow(i);
                const CTalloResultsRow* r = c->GetTalloResultsRow(s->RowNumber());
                if (!r)
                    continue;
                SCOPED_TRACE(s->SampleName().toStdString());
                const std::optional<double> y = Response(s->SampleName(), name);
                // The internal standard's response is its area wherever it was found,
                // also beside a target that was not.
                if (m_batch->istdOf.contains(name)) {
                    const std::optional<double> is = Area(s->SampleName(), m_batch->istdOf[name]);
                    EXPECT_DOUBLE_EQ(r->ISTDResponse(), is.value_or(0.0));
                }
                if (!y) {
                    EXPECT_EQ(r->ResponseRatio(), 0.0);
                    EXPECT_TRUE(IsNoValue(r->CalculatedAmount())) << r->CalculatedAmount();
                    ++t.none;
                    continue;
                }
                if (m_batch->istdOf.contains(name)) {
                    EXPECT_NEAR(r->ResponseRatio(), *y, 1e-12 * std::fabs(*y));
                }
                const std::optional<double> amount = hand.Amount(*y);
                if (!amount) {
                    ++t.ambiguous;
                    continue;
                }
                // A standard's amount is where it lies on its own curve, whatever its
                // dilution: its level's amount is the one its point is fitted at.
                const bool standard = r->ResultsType() == kResultsStandard;
                const double expected = *amount * (standard ? 1.0 : s->DilutionFactor());
                EXPECT_NEAR(r->CalculatedAmount(), expected, 1e-7 * std::max(1.0, std::fabs(expected)))
                    << hand.curve.toStdString() << " " << hand.origin.toStdString() << " " << hand.weighting.toStdString()
                    << " response " << *y << " coefficients " << hand.coef[0] << " " << hand.coef[1] << " " << hand.coef[2];
                if (standard || r->ResultsType() == kResultsQC) {
                    const double level = standard ? testsupport::CalLevelAmount(s->CalLevel()) : testsupport::kQcAmount;
                    const double diff = (expected - level) / level * 100.0;
                    EXPECT_NEAR(r->AmountPercentDiff(), diff, 1e-7 * std::max(1.0, std::fabs(diff)));
                }
                ++t.amounts;
            }
        }
        return t;
    }
    // The internal standards: an average response factor of their areas over their
    // amount, through the bracket's standards.
    void CheckInternalStandards(int bracket)
    {
        CTalloFile& file = *Bracket(bracket);
        for (const auto& [name, amount] : m_batch->istdAmount.toStdMap()) {
            SCOPED_TRACE(name.toStdString());
            double sum = 0;
            int n = 0;
            for (int i = 0; i < file.NumSeqRows(); ++i)
                if (IsStandardSampleType(file.SeqRow(i)->SampleType()))
                    if (const std::optional<double> a = Area(file.SeqRow(i)->SampleName(), name)) {
                        sum += *a / amount;
                        ++n;
                    }
            const std::unique_ptr<CCaliCurve> curve(file.GetComponent(name)->MethodSettings().BuildCaliCurve());
            ASSERT_EQ(curve && curve->IsFitted(), n > 0);
            if (n > 0) {
                EXPECT_NEAR(curve->Fit().coef[1], sum / n, 1e-9 * sum / n);
            }
        }
    }
    // The standard's row and component made current, with the raw points of its trace.
    void Use(int bracket, const QString& sample, const QString& component)
    {
        doc->SelectBracketAndRefresh(bracket);
        CTalloFile& file = *doc->GetTalloFile();
        int row = -1;
        for (int i = 0; i < file.NumSeqRows(); ++i)
            if (file.SeqRow(i)->SampleName() == sample)
                row = file.SeqRow(i)->RowNumber();
        ASSERT_GE(row, 0);
        doc->SetCurrentSampleIndex(row);
        doc->m_strCurrentComponent = component;
        ASSERT_NE(doc->SelectComponentByName(component, true), nullptr);
        ASSERT_NE(doc->GetRawfile(), nullptr);
        trace = testsupport::TraceOf(*doc->GetRawfile(), *CMerovanDoc::GetSettingsInEffect(doc->GetCurrentComponent(), row));
        ASSERT_GT(trace.t.size(), 10u);
    }

    // The history records written since the last call.
    std::vector<QStringList> NewHistory()
    {
        std::vector<QStringList> all = History();
        std::vector<QStringList> fresh(all.begin() + std::ptrdiff_t(std::min(m_seen, all.size())), all.end());
        m_seen = all.size();
        return fresh;
    }

    size_t m_seen = 0;
    const CalBatch* m_batch = &testsupport::SharedCalBatch();
    std::map<std::pair<QString, QString>, double> m_areas;
    testsupport::RawTrace trace;
};

// Every target of both brackets and every internal standard as the reviewer computes
// them, the same after the batch is saved and opened again.
TEST_F(RealCalibration, EveryAmountIsTheOneOfTheReviewersOwnFit)
{
    Tally total;
    for (int b = 0; b < 2; ++b) {
        const Tally t = CheckBracket(b);
        total.amounts += t.amounts;
        total.none += t.none;
        CheckInternalStandards(b);
    }
    // Most rows have an amount to check; the not-found ones have none.
    EXPECT_GT(total.amounts, 1500);
    EXPECT_GT(total.none, 100);

    const QString path = dir.filePath(QStringLiteral("Calibrated.KVR"));
    ASSERT_TRUE(testsupport::WritePolicy(dir.filePath(QStringLiteral("policy.json")), {}));
    const auto security = std::make_unique<CSecurityCheck>(dir.filePath(QStringLiteral("policy.json")));
    theApp.m_pSecurity = security.get();
    prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgFileDialog), platform::IDOK, {{"path", path}});
    doc->OnFileSave();
    ASSERT_TRUE(QFileInfo::exists(path)) << doc->GetLastSaveError().toStdString();
    prompts.ExpectDialog(QStringLiteral("10737"), platform::IDOK);
    ASSERT_TRUE(doc->OpenKVRFile(path, false));
    doc->ReleaseReplacedDocument();
    theApp.m_pSecurity = nullptr;
    ASSERT_EQ(Kvr().NumBrackets(), 2);
    for (int b = 0; b < 2; ++b) {
        CheckBracket(b);
        CheckInternalStandards(b);
    }
}

} // namespace

namespace {

double RsdOf(const std::vector<double>& v)
{
    double mean = 0;
    for (double x : v)
        mean += x / double(v.size());
    double ss = 0;
    for (double x : v)
        ss += (x - mean) * (x - mean);
    return v.size() < 2 ? 0.0 : 100.0 * std::sqrt(ss / double(v.size() - 1)) / mean;
}

const QString kArg = QStringLiteral("arg-L.arg-L_1.Light");  // linear, no weighting

// The %RSD column of a standard's row in a bracket.
double RsdOfRow(CTalloFile& file, const QString& component, const QString& sample)
{
    for (int i = 0; i < file.NumSeqRows(); ++i)
        if (file.SeqRow(i)->SampleName() == sample)
            return file.GetComponent(component)->GetTalloResultsRow(file.SeqRow(i)->RowNumber())->PercentRSD();
    ADD_FAILURE() << sample.toStdString();
    return -1;
}

// A manual integration of a standard that both brackets share: the peak is the one
// integrated by hand in both, both curves are fitted again and every unknown's amount
// follows; the level's %RSD is that of the new responses; the records of the change
// are written once, by the bracket in use.
TEST_F(RealCalibration, AManualIntegrationOfASharedStandardRefitsBothBracketsCurves)
{
    std::map<QString, double> before;
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < Bracket(b)->NumSeqRows(); ++i)
            before[QStringLiteral("%1 %2").arg(b).arg(Bracket(b)->SeqRow(i)->SampleName())] =
                Bracket(b)->GetComponent(kArg)->GetTalloResultsRow(Bracket(b)->SeqRow(i)->RowNumber())->CalculatedAmount();
    EXPECT_NEAR(RsdOfRow(*Bracket(0), kArg, "Cal D"),
                RsdOf({*Area("Cal D", kArg), *Area("Mid L4", kArg)}), 1e-9);

    Use(0, "Mid L4", kArg);
    const size_t a = testsupport::NearestPoint(trace, 0.70), b = testsupport::NearestPoint(trace, 1.00);
    const testsupport::HandIntegration hand = testsupport::IntegrateByHand(trace, trace.t[a], trace.y[a], trace.t[b], trace.y[b]);
    ASSERT_GT(hand.area, 1e6);
    NewHistory();
    doc->m_nBaselineMode = 3;
    doc->SetManualBaseline(trace.t[a], trace.y[a], trace.t[b], trace.y[b]);
    doc->ManualIntegrateCurrentPeak();
    m_areas[{"Mid L4", kArg}] = hand.area;

    for (int br = 0; br < 2; ++br) {
        SCOPED_TRACE(br);
        CTalloFile& file = *Bracket(br);
        CTalloComponent* c = file.GetComponent(kArg);
        int changed = 0;
        for (int i = 0; i < file.NumSeqRows(); ++i) {
            CTalloResultsRow* r = c->GetTalloResultsRow(file.SeqRow(i)->RowNumber());
            if (file.SeqRow(i)->SampleName() == u"Mid L4") {
                EXPECT_EQ(r->PeakType(), kPeakTypeManual);
                EXPECT_NEAR(r->Peak()->Area(), hand.area, 1e-9 * hand.area);
            }
            if (r->ResultsType() == kResultsUnknown
                && r->CalculatedAmount() != before[QStringLiteral("%1 %2").arg(br).arg(file.SeqRow(i)->SampleName())])
                ++changed;
        }
        EXPECT_GE(changed, 2);
        const Tally t = CheckBracket(br, {kArg});
        EXPECT_GE(t.amounts, 7);
    }
    // Level L4 of the first bracket: Cal D and the integrated Mid L4.
    EXPECT_NEAR(RsdOfRow(*Bracket(0), kArg, "Cal D"), RsdOf({*Area("Cal D", kArg), hand.area}), 1e-9);
    EXPECT_NEAR(RsdOfRow(*Bracket(0), kArg, "Mid L4"), RsdOf({*Area("Cal D", kArg), hand.area}), 1e-9);

    const std::vector<QStringList> h = NewHistory();
    // The type, the nine points, then what the integration did to the result: the area
    // and the calculated amount of the standard, read once the curve was fitted again.
    ASSERT_EQ(h.size(), 12u);
    const QString file = QDir(m_batch->folder + "/batch").filePath("s09.mzML");
    EXPECT_EQ(h[0], (QStringList{"Peak Type", "Method Settings", "Manual Integration", "Edit", "9", "9", file, kArg}));
    const char* items[] = {"Left peak retention time", "Left Peak Base",  "Left Peak Height",
                           "Apex peak retention time", "Apex peak base",  "Apex peak height",
                           "Right peak retention time", "Right peak base", "Right peak height",
                           "Peak area",                "Calculated amount"};
    for (size_t i = 0; i < std::size(items); ++i) {
        EXPECT_EQ(h[i + 1][0], QString::fromLatin1(items[i]));
        EXPECT_EQ(h[i + 1].mid(3), (QStringList{"Edit", "9", "9", file, kArg}));
    }
    EXPECT_EQ(h[7][2], QString::number(trace.t[b], 'f', 2));
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM events WHERE event = 'Manual integration'")),
              (std::vector<QStringList>{{"1"}}));
}

// A standard excluded from the curve by the analyst and included again: the curve is
// fitted without it and then with it, the unknowns follow, the level's %RSD is that of
// the included rows (0 for the excluded one), and each change leaves its record.
TEST_F(RealCalibration, AStandardExcludedAndIncludedAgainRefitsTheCurve)
{
    CTalloFile& file = *Bracket(0);
    const double rsd = RsdOf({*Area("Cal D", kArg), *Area("Mid L4", kArg)});
    ASSERT_GT(rsd, 1.0);
    ASSERT_NEAR(RsdOfRow(file, kArg, "Mid L4"), rsd, 1e-9);
    Use(0, "Cal D", kArg);
    CTalloResultsRow* r = doc->GetCurrentComponent()->GetTalloResultsRow(3);
    ASSERT_EQ(r->LevelName(), QStringLiteral("L4"));
    const double unknown = doc->GetCurrentComponent()->GetTalloResultsRow(4)->CalculatedAmount();
    NewHistory();
    const QString record = QDir(m_batch->folder + "/batch").filePath("s04.mzML");

    doc->ToggleReplicateExclusion(50.0, r->ResponseRatio(), nullptr, 3);
    EXPECT_EQ(r->Excluded(), 1);
    EXPECT_GE(CheckBracket(0, {kArg}).amounts, 7);
    EXPECT_NE(doc->GetCurrentComponent()->GetTalloResultsRow(4)->CalculatedAmount(), unknown);
    EXPECT_EQ(RsdOfRow(file, kArg, "Cal D"), 0.0);
    EXPECT_EQ(RsdOfRow(file, kArg, "Mid L4"), kNoValue);   // alone in its level now: no %RSD (NA)
    std::vector<QStringList> h = NewHistory();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].mid(0, 3), (QStringList{"Level Exclusion: L4; Replicate #0", "Include", "Exclude"}));

    doc->ToggleReplicateExclusion(50.0, r->ResponseRatio(), nullptr, 3);
    EXPECT_EQ(r->Excluded(), 0);
    EXPECT_GE(CheckBracket(0, {kArg}).amounts, 7);
    EXPECT_DOUBLE_EQ(doc->GetCurrentComponent()->GetTalloResultsRow(4)->CalculatedAmount(), unknown);
    EXPECT_NEAR(RsdOfRow(file, kArg, "Cal D"), rsd, 1e-9);
    EXPECT_NEAR(RsdOfRow(file, kArg, "Mid L4"), rsd, 1e-9);
    h = NewHistory();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].mid(0, 3), (QStringList{"Level Exclusion: L4; Replicate #0", "Exclude", "Include"}));
    EXPECT_EQ(h[0].mid(3), (QStringList{"Edit", "4", "4", record, kArg}));
}

} // namespace

namespace {

// The internal standard's peak of a standard integrated by hand: every ratio of that
// sample follows its new area, and every target's curve and amounts are fitted anew.
TEST_F(RealCalibration, AManualIntegrationOfAnInternalStandardRefitsItsTargets)
{
    const QString heavy = m_batch->istdOf[kArg];
    Use(0, "Cal A", heavy);
    const size_t a = testsupport::NearestPoint(trace, 0.70), b = testsupport::NearestPoint(trace, 0.95);
    const testsupport::HandIntegration hand = testsupport::IntegrateByHand(trace, trace.t[a], trace.y[a], trace.t[b], trace.y[b]);
    ASSERT_GT(hand.area, 0.0);
    ASSERT_GT(std::fabs(hand.area - *Area("Cal A", heavy)), 0.01 * hand.area);
    doc->m_nBaselineMode = 3;
    doc->SetManualBaseline(trace.t[a], trace.y[a], trace.t[b], trace.y[b]);
    doc->ManualIntegrateCurrentPeak();
    m_areas[{"Cal A", heavy}] = hand.area;
    QStringList targets;
    for (auto it = m_batch->istdOf.begin(); it != m_batch->istdOf.end(); ++it)
        if (it.value() == heavy)
            targets << it.key();
    ASSERT_GE(targets.size(), 1);
    EXPECT_GE(CheckBracket(0, targets).amounts, 7);
}

} // namespace

namespace {

// Isotope contributions larger than the signals (2 % each way on arg-L_1): where the
// light area is more than fifty times the heavy one, the heavy response less the light's
// share in it is nothing or below. Such a row has no ratio and no amount, as one whose
// internal standard was not found; the others keep the corrected ratio.
TEST_F(RealCalibration, AnInternalStandardCorrectedToNoResponseGivesNoRatioNorAmount)
{
    const double p = 0.02, q = 0.02, d = 1.0 - p * q;
    const QString heavy = m_batch->istdOf[kArg];
    Use(0, "Cal A", kArg);
    CComponentIO& settings = doc->GetCurrentComponent()->MethodSettings();
    ASSERT_EQ(settings.response_index(), kResponseArea);
    settings.ISTDInTargetPercent(100 * p);
    settings.TargetInISTDPercent(100 * q);
    doc->CalibrateAllComponents(doc->GetStatusMode());
    CTalloFile& file = *doc->GetTalloFile();
    int without = 0, with = 0;
    for (int i = 0; i < file.NumSeqRows(); ++i) {
        const QString sample = file.SeqRow(i)->SampleName();
        const std::optional<double> A = Area(sample, kArg), IA = Area(sample, heavy);
        if (!A || !IA)
            continue;
        SCOPED_TRACE(sample.toStdString());
        CTalloResultsRow* r = file.GetComponent(kArg)->GetTalloResultsRow(file.SeqRow(i)->RowNumber());
        const double cA = (*A - p * *IA) / d, cIA = (*IA - q * *A) / d;
        if (cIA <= 0) {
            ++without;
            EXPECT_EQ(r->ResponseRatio(), 0.0) << "over " << cIA;
            EXPECT_EQ(r->ISTDResponse(), 0.0);
            EXPECT_TRUE(IsNoValue(r->CalculatedAmount())) << r->CalculatedAmount();
            EXPECT_DOUBLE_EQ(r->Peak()->ISTDArea(), *IA) << "the heavy peak as measured";
        } else {
            ++with;
            EXPECT_NEAR(r->ResponseRatio(), cA / cIA, 1e-12 * std::fabs(cA / cIA));
        }
    }
    EXPECT_GT(without, 0);
    EXPECT_GT(with, 0);
}

} // namespace
