// The calibration curve view and the results grid on a calibrated batch of the real SRM
// runs (tests/support/SrmCalibration.h): for components of every curve type, the points,
// the equation and the current sample's marker are the reviewer's own, the grid's
// amounts are those of the reviewer's fit, and a point excluded with the mouse through
// the point menu is fitted without. Offscreen, through the real widgets; the point is
// found by the graph's conversion of its data coordinates.

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "QtAppEnvironment.h"
#include "compliance/ComplianceFixture.h"
#include "document/MerovanDoc.h"
#include "resources/CommandIds.h"
#include "resources/Hints.h"
#include "suite/dorvex/CaliCurve.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/sekvar/SecurityCheck.h"
#include "tests/support/SrmBatch.h"
#include "tests/support/SrmCalibration.h"
#include "tests/app/core/PolicyFile.h"
#include "tests/support/ChroMenuChoice.h"
#include "views/CaliCurveView.h"
#include "views/PeakInfoPages.h"
#include "views/PeakInfoSheet.h"
#include "views/TalloChroSpecView.h"
#include "views/ResultsGridTab.h"
#include "views/ResultsView.h"
#include "views/core/ResultsGridRows.h"

namespace {

using testsupport::CalBatch;
using testsupport::HandCurve;
using testsupport::HandPoint;

class CaliCurveRealTest : public ComplianceTest {
protected:
    void SetUp() override
    {
        if (m_batch->sequence.isEmpty())
            GTEST_SKIP() << m_batch->error.toStdString();
        ComplianceTest::SetUp();
        security = std::make_unique<CSecurityCheck>(WriteTestPolicy(dir.path()));
        theApp.m_pSecurity = security.get();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        theApp.SetDocument(doc.get());
        doc->OnNewDocument();
        ASSERT_TRUE(testsupport::OpenCalBatch(*doc, *m_batch, prompts));
    }
    void TearDown() override
    {
        curveView.reset();
        resultsView.reset();
        theApp.SetDocument(nullptr);
        doc.reset();
        theApp.m_pSecurity = nullptr;
        ComplianceTest::TearDown();
    }
    // The component current with a sample of the first bracket.
    void Choose(const QString& component, int row)
    {
        doc->SetCurrentSampleIndex(row);
        doc->m_strCurrentComponent = component;
        ASSERT_NE(doc->SelectComponentByName(component, true), nullptr);
    }
    void MakeCurveView()
    {
        curveView = std::make_unique<CCaliCurveView>(doc.get());
        curveView->resize(800, 560);
        curveView->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(curveView.get()));
        curveView->repaint();
        QCoreApplication::processEvents();
    }
    // The results view on its tab of every sample (null when it is not shown).
    CResultsGridTab* MakeResultsGrid()
    {
        resultsView.reset(static_cast<CResultsView*>(CResultsView::CreateObject(doc.get(), nullptr)));
        resultsView->resize(1400, 600);
        resultsView->show();
        if (!QTest::qWaitForWindowExposed(resultsView.get()))
            return nullptr;
        CResultsGridTab* grid = resultsView->CurrentGrid();
        grid->ActivateTab(0);
        QCoreApplication::processEvents();
        return grid;
    }
    QPoint At(double amount, double response)
    {
        return QPointF(curveView->Graph().ValueToX(amount), curveView->Graph().ValueToY(response)).toPoint();
    }
    std::optional<double> Response(const QString& sample, const QString& component) const
    {
        return testsupport::ReviewerResponse(*m_batch, sample, component);
    }
    // The included standards of the bracket in use as the reviewer's points.
    std::vector<HandPoint> Points(const QString& component, const QString& without = {})
    {
        std::vector<HandPoint> points;
        CTalloFile* file = doc->GetTalloFile();
        for (int i = 0; i < file->NumSeqRows(); ++i) {
            const CSeqRow* s = file->SeqRow(i);
            const CTalloResultsRow* r = file->GetComponent(component)->GetTalloResultsRow(s->RowNumber());
            if (!r || r->ResultsType() != kResultsStandard || s->SampleName() == without)
                continue;
            if (const std::optional<double> y = Response(s->SampleName(), component))
                points.push_back({testsupport::CalLevelAmount(s->CalLevel()), *y});
        }
        return points;
    }

    const CalBatch* m_batch = &testsupport::SharedCalBatch();
    std::unique_ptr<CSecurityCheck> security;
    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CCaliCurveView> curveView;
    std::unique_ptr<CResultsView> resultsView;
};

// Numbers of an equation text ("y = 0.176196x + 79.1911  R^2 = ..."), in order.
std::vector<double> NumbersOf(const QString& text)
{
    std::vector<double> out;
    static const QRegularExpression number(QStringLiteral("[-+]?\\d+(\\.\\d+)?(e[-+]?\\d+)?"));
    const QString equation = text.section(QStringLiteral("R^2"), 0, 0).section(QStringLiteral("RF %RSD"), 0, 0);
    for (auto it = number.globalMatch(QString(equation).remove(u' ')); it.hasNext();)
        out.push_back(it.next().captured(0).toDouble());
    return out;
}

// Same to the 6 significant digits an equation shows.
bool SameShown(double shown, double mine)
{
    return std::fabs(shown - mine) <= 5e-6 * std::max(std::fabs(mine), 1e-300) + 1e-12;
}

// The first target of the batch whose settings are the case's, with its internal
// standard.
QString TargetOf(const CalBatch& batch, const char* curve, const char* origin, const char* weighting)
{
    for (const QString& name : batch.components)
        if (batch.curveOf.contains(name) && batch.istdOf.contains(name)) {
            const testsupport::CurveCase& c = batch.curveOf[name];
            if (qstrcmp(c.curve, curve) == 0 && qstrcmp(c.origin, origin) == 0 && qstrcmp(c.weighting, weighting) == 0)
                return name;
        }
    return QString();
}

TEST_F(CaliCurveRealTest, PointsEquationAndMarkerAreTheReviewersOnRealComponents)
{
    struct Case {
        const char *curve, *origin, *weighting;
    } const cases[] = {
        {"Linear", "Ignore", "Equal"},    {"Linear", "Force", "1/X"}, {"Linear", "Ignore", "1/Y^2"},
        {"Quadratic", "Ignore", "Equal"}, {"Average RF", "Ignore", "Equal"},
    };
    const int unknown = 4;  // "Unk 1", undiluted; "Unk 2" after it diluted 1:4
    for (const Case& c : cases) {
        const QString name = TargetOf(*m_batch, c.curve, c.origin, c.weighting);
        SCOPED_TRACE((name + u' ' + c.curve + u' ' + c.origin + u' ' + c.weighting).toStdString());
        ASSERT_FALSE(name.isEmpty());
        curveView.reset();
        Choose(name, unknown);
        MakeCurveView();
        CCaliCurveGraph& g = curveView->Graph();
        std::vector<HandPoint> mine = Points(name);
        std::vector<HandPoint> shown;
        for (const auto& p : g.PointMarkers()) {
            EXPECT_FALSE(p.excluded);
            shown.push_back({p.x, p.y});
        }
        const auto order = [](const HandPoint& a, const HandPoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
        std::sort(mine.begin(), mine.end(), order);
        std::sort(shown.begin(), shown.end(), order);
        ASSERT_EQ(shown.size(), mine.size());
        for (size_t i = 0; i < mine.size(); ++i) {
            EXPECT_DOUBLE_EQ(shown[i].x, mine[i].x);
            EXPECT_NEAR(shown[i].y, mine[i].y, 1e-12 * mine[i].y);
        }
        const HandCurve hand = testsupport::FitByHand(m_batch->curveOf[name], mine);
        ASSERT_TRUE(hand.fitted);
        // The equation: y = c2x^2 + c1x + c0 as far as each form shows it.
        const std::vector<double> numbers = NumbersOf(g.EquationText());
        std::vector<double> expected;
        if (qstrcmp(c.curve, "Quadratic") == 0)
            expected = {hand.coef[2], 2, hand.coef[1], hand.coef[0]};
        else if (qstrcmp(c.origin, "Force") == 0 || qstrcmp(c.curve, "Average RF") == 0)
            expected = {hand.coef[1]};
        else
            expected = {hand.coef[1], hand.coef[0]};
        ASSERT_EQ(numbers.size(), expected.size()) << g.EquationText().toStdString();
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(SameShown(numbers[i], expected[i])) << g.EquationText().toStdString() << ": " << expected[i];
        // The current unknown's marker on the curve: the amount its response reads off
        // the curve, also for one diluted 1:4 (whose own amount is four times that).
        for (const int row : {unknown, unknown + 1}) {
            const QString sample = doc->GetTalloFile()->SeqRow(row)->SampleName();
            SCOPED_TRACE(sample.toStdString());
            doc->SetCurrentSampleIndex(row);
            doc->SetCurrentPeak(doc->GetCurrentComponent()->GetTalloResultsRow(row)->Peak());
            curveView->OnUpdate(nullptr, kHintResultsChanged, nullptr);
            const std::optional<double> y = Response(sample, name);
            ASSERT_TRUE(y.has_value());
            const std::optional<double> amount = hand.Amount(*y);
            // A response beyond the parabola's top has no amount, and no marker.
            ASSERT_EQ(g.HasCalculatedAmountMarker(0), amount.has_value());
            if (!amount)
                continue;
            double mx = 0, my = 0;
            g.GetCalculatedAmountMarker(0, mx, my);
            EXPECT_NEAR(my, *y, 1e-12 * *y);
            EXPECT_NEAR(mx, *amount, 1e-7 * std::max(1.0, std::fabs(*amount)));
            EXPECT_NEAR(curveView->Curve()->ResponseAt(mx), my, 1e-7 * std::fabs(my));
        }
    }
}

// A standard excluded with the mouse: pointed at by its data coordinates, the point menu's
// first entry (Exclude) chosen with the keys; the equation is the reviewer's fit without
// the point, and the results grid's amounts follow it to the shown decimals.
TEST_F(CaliCurveRealTest, APointExcludedWithTheMouseIsFittedWithoutAndTheGridFollows)
{
    const QString name = TargetOf(*m_batch, "Linear", "Ignore", "Equal");
    Choose(name, 4);
    MakeCurveView();
    CTalloFile* file = doc->GetTalloFile();
    const double x = 50.0, y = *Response("Cal D", name);  // Cal D: L4 of the other run
    QTest::mouseMove(curveView.get(), At(x, y) + QPoint(30, 30));
    QTest::mouseMove(curveView.get(), At(x, y));
    ASSERT_TRUE(curveView->m_bPointHit);
    ASSERT_EQ(curveView->m_nHitRow, 3);
    QContextMenuEvent event(QContextMenuEvent::Mouse, At(x, y), curveView->mapToGlobal(At(x, y)));
    QApplication::sendEvent(curveView.get(), &event);
    QMenu* menu = curveView->ContextMenu();
    ASSERT_NE(menu, nullptr);
    QAction* first = menu->actions().value(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), QStringLiteral("&Exclude"));
    menu->setActiveAction(first);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_EQ(file->GetComponent(name)->GetTalloResultsRow(3)->Excluded(), 1);

    const HandCurve hand = testsupport::FitByHand(m_batch->curveOf[name], Points(name, "Cal D"));
    const std::vector<double> numbers = NumbersOf(curveView->Graph().EquationText());
    ASSERT_EQ(numbers.size(), 2u) << curveView->Graph().EquationText().toStdString();
    EXPECT_TRUE(SameShown(numbers[0], hand.coef[1])) << numbers[0] << " " << hand.coef[1];
    EXPECT_TRUE(SameShown(numbers[1], hand.coef[0])) << numbers[1] << " " << hand.coef[0];
    const auto& markers = curveView->Graph().PointMarkers();
    EXPECT_EQ(std::count_if(markers.begin(), markers.end(), [](const auto& m) { return m.excluded; }), 1);

    CResultsGridTab* grid = MakeResultsGrid();
    ASSERT_NE(grid, nullptr);
    int checked = 0;
    for (ROWCOL r = 1; r <= grid->GetRowCount(); ++r) {
        const CSeqRow* s = file->SeqRow(grid->m_aRowSeqIndex[r]);
        ASSERT_NE(s, nullptr);
        SCOPED_TRACE(s->SampleName().toStdString());
        const std::optional<double> response = Response(s->SampleName(), name);
        const QString cell = grid->Model().GetText(r, kColCalculatedAmount);
        const std::optional<double> amount = response ? hand.Amount(*response) : std::nullopt;
        if (!amount)
            continue;
        const double dilution = IsStandardSampleType(s->SampleType()) ? 1.0 : s->DilutionFactor();
        const QString mine = QString::number(*amount * dilution, 'f', cell.section(u'.', 1).size());
        EXPECT_EQ(cell, mine);
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

} // namespace

namespace {

// The highest points of a real curve lie at the top of the plot, where the equation is
// written: they are drawn over its box, not hidden under it. Read off the drawn view at
// the points' pixels (converted from their data coordinates by the graph).
TEST_F(CaliCurveRealTest, TheHighestPointsAreDrawnOverTheEquation)
{
    const QString name = TargetOf(*m_batch, "Linear", "Ignore", "Equal");
    Choose(name, 4);
    MakeCurveView();
    const QImage image = curveView->grab().toImage();
    double top = 0;
    for (const auto& p : curveView->Graph().PointMarkers())
        top = std::max(top, p.y);
    int drawn = 0, highest = 0;
    for (const auto& p : curveView->Graph().PointMarkers()) {
        if (p.y < top * (1 - 1e-9))
            continue;
        ++highest;
        const QPoint at = At(p.x, p.y) * image.devicePixelRatio();
        const QColor c = image.pixelColor(at);
        SCOPED_TRACE(QStringLiteral("(%1, %2): %3").arg(p.x).arg(p.y).arg(c.name()).toStdString());
        // The included points' blue, not the equation box's white over it.
        EXPECT_LT(c.red(), 60);
        EXPECT_LT(c.green(), 60);
        EXPECT_GT(c.blue(), 150);
        drawn += c.blue() > 150 && c.red() < 60;
    }
    ASSERT_GE(highest, 2);
    EXPECT_EQ(drawn, highest);
}

} // namespace

namespace {

// A component whose standards were found at two amounts only, on a quadratic: no curve
// can be fitted. The view says so and draws the points alone; the grid's amounts of its
// found samples are "NA" (no valid curve), not a number, and the sample has no marker.
TEST_F(CaliCurveRealTest, ACurveThatCannotBeFittedSaysSoAndLeavesNoAmount)
{
    QString name;
    for (const QString& n : m_batch->components)
        if (m_batch->curveOf.contains(n) && qstrcmp(m_batch->curveOf[n].curve, "Quadratic") == 0 && Response("Unk 1", n)) {
            Choose(n, 4);
            const std::vector<HandPoint> points = Points(n);
            if (!points.empty() && !testsupport::FitByHand(m_batch->curveOf[n], points).fitted) {
                name = n;
                break;
            }
        }
    ASSERT_FALSE(name.isEmpty());
    SCOPED_TRACE(name.toStdString());
    MakeCurveView();
    CCaliCurveGraph& g = curveView->Graph();
    EXPECT_EQ(g.EquationText(), QStringLiteral("No curve could be fitted"));
    EXPECT_EQ(g.NumCurvePoints(), 0);
    EXPECT_EQ(g.PointMarkers().size(), Points(name).size());
    EXPECT_FALSE(g.HasCalculatedAmountMarker(0));

    CResultsGridTab* grid = MakeResultsGrid();
    ASSERT_NE(grid, nullptr);
    int found = 0;
    for (ROWCOL r = 1; r <= grid->GetRowCount(); ++r) {
        const CSeqRow* s = doc->GetTalloFile()->SeqRow(grid->m_aRowSeqIndex[r]);
        SCOPED_TRACE(s->SampleName().toStdString());
        const QString amount = grid->Model().GetText(r, kColCalculatedAmount);
        const bool peak = m_batch->findings.at({s->SampleName(), name}).found;
        EXPECT_EQ(amount, peak ? QStringLiteral("NA") : QStringLiteral("NF"));
        found += amount == u"NA";
    }
    EXPECT_GE(found, 2);
}

} // namespace

namespace {

// A target with isotope contributions (1 % of the internal standard's signal in the
// target's, 0.1 % of the target's in the internal standard's): the curve is fitted on the
// corrected ratios, and the current sample's marker is drawn at its corrected ratio and
// its amount, on the curve, for a standard and for an unknown. The peak's internal
// standard area stays the one measured, so that the correction is not made twice.
TEST_F(CaliCurveRealTest, TheMarkerOfASampleWithIsotopeContributionsLiesOnTheCurve)
{
    const QString name = TargetOf(*m_batch, "Linear", "Ignore", "Equal");
    const QString heavy = m_batch->istdOf[name];
    const double p = 0.01, q = 0.001;
    Choose(name, 0);
    CComponentIO& settings = doc->GetCurrentComponent()->MethodSettings();
    settings.ISTDInTargetPercent(100 * p);
    settings.TargetInISTDPercent(100 * q);
    doc->CalibrateAllComponents(doc->GetStatusMode());
    MakeCurveView();
    const auto area = [&](const QString& sample, const QString& component) {
        return m_batch->findings.at({sample, component}).area;
    };
    for (const int row : {0, 4}) {  // "Cal A" (L1), "Unk 1"
        const QString sample = doc->GetTalloFile()->SeqRow(row)->SampleName();
        SCOPED_TRACE(sample.toStdString());
        const double A = area(sample, name), IA = area(sample, heavy);
        const double corrected = (A - p * IA) / (IA - q * A);
        CTalloResultsRow* r = doc->GetCurrentComponent()->GetTalloResultsRow(row);
        ASSERT_NEAR(r->ResponseRatio(), corrected, 1e-12 * std::fabs(corrected));
        EXPECT_DOUBLE_EQ(r->Peak()->ISTDArea(), IA);
        EXPECT_NEAR(r->Peak()->ResponseRatio(), corrected, 1e-12 * corrected);
        // Its calibration point is found by the standard's peak (exclusion list, the
        // point's removal from a bracket).
        if (IsStandardSampleType(doc->GetTalloFile()->SeqRow(row)->SampleType())) {
            const CLevel* level = settings.GetCalLevel(0);
            const CReplicate* point = nullptr;
            for (int i = 0; i < level->NumReplicates(); ++i)
                if (std::fabs((*level)[i].AreaResponse() - corrected) <= 1e-12 * std::fabs(corrected))
                    point = &(*level)[i];
            ASSERT_NE(point, nullptr);
            EXPECT_EQ(CMerovanDoc::FindSeqRowOfReplicate(doc->GetTalloFile(), doc->GetCurrentComponent(),
                                                         level->LevelName(), point, nullptr),
                      r);
        }
        doc->SetCurrentSampleIndex(row);
        doc->SetCurrentPeak(r->Peak());
        curveView->OnUpdate(nullptr, kHintResultsChanged, nullptr);
        ASSERT_TRUE(curveView->Graph().HasCalculatedAmountMarker(0));
        double mx = 0, my = 0;
        curveView->Graph().GetCalculatedAmountMarker(0, mx, my);
        EXPECT_NEAR(mx, r->CalculatedAmount(), 1e-9 * std::fabs(mx));
        EXPECT_NEAR(my, corrected, 1e-12 * corrected);
        EXPECT_NEAR(curveView->Curve()->ResponseAt(mx), my, 1e-9 * my);
    }
}

} // namespace

namespace {

// A target found beside an internal standard that was not: no ratio, so no amount. The
// grid reads ISTD area "0", ratio "0.000" and amount "Undefined"; the peak information,
// opened from the chromatogram's menu at the peak, says the same of the amount (it read
// "NA", the word of an amount without a valid curve) and shows the zero ISTD response and
// ratio with its own two decimals.
TEST_F(CaliCurveRealTest, ThePeakInformationOfATargetWithoutItsInternalStandardSaysUndefinedAsTheGrid)
{
    CTalloFile* file = doc->GetTalloFile();
    QString name;
    int row = -1;
    for (const QString& n : m_batch->components) {
        if (!m_batch->istdOf.contains(n) || !m_batch->curveOf.contains(n) || !*m_batch->curveOf[n].curve)
            continue;
        for (int i = 0; i < file->NumSeqRows() && row < 0; ++i) {
            const QString sample = file->SeqRow(i)->SampleName();
            if (m_batch->findings.at({sample, n}).found && !m_batch->findings.at({sample, m_batch->istdOf[n]}).found
                && std::unique_ptr<CCaliCurve>(file->GetComponent(n)->MethodSettings().BuildCaliCurve())->IsValid())
                row = file->SeqRow(i)->RowNumber();
        }
        if (row >= 0) {
            name = n;
            break;
        }
    }
    ASSERT_FALSE(name.isEmpty());
    SCOPED_TRACE((name + u' ' + file->SeqRow(row)->SampleName()).toStdString());
    Choose(name, row);
    CTalloResultsRow* r = doc->GetCurrentComponent()->GetTalloResultsRow(row);
    doc->SetCurrentPeak(r->Peak());

    CResultsGridTab* grid = MakeResultsGrid();
    ASSERT_NE(grid, nullptr);
    ROWCOL at = 0;
    for (ROWCOL g = 1; g <= grid->GetRowCount(); ++g)
        if (grid->m_aRowSeqIndex[g] == row)
            at = g;
    ASSERT_GT(at, 0u);
    EXPECT_EQ(grid->Model().GetText(at, kColISTDResponse), QStringLiteral("0"));
    EXPECT_EQ(grid->Model().GetText(at, kColResponseRatio), QStringLiteral("0.000"));
    EXPECT_EQ(grid->Model().GetText(at, kColCalculatedAmount), QStringLiteral("Undefined"));

    // The grid made its first row current: the sample again.
    Choose(name, row);
    doc->SetCurrentPeak(r->Peak());
    CTalloChroSpecView chro(doc.get());
    chro.resize(900, 500);
    chro.show();
    chro.OnUpdate(nullptr, kHintDataChanged, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chro));
    const CPeak* peak = doc->GetCurrentPeak();
    ASSERT_NE(peak, nullptr);
    QString shown;
    ASSERT_NE(testsupport::ChooseChroMenuItem(chro, peak->ApexRT(), 0.5 * peak->ApexHeight(), ID_SHOW_PEAK_INFO, &shown),
              nullptr)
        << shown.toStdString();
    CPeakInfoSheet* sheet = chro.m_pPeakInfoSheet.data();
    ASSERT_NE(sheet, nullptr);
    const auto text = [&](unsigned id) {
        const auto* edit = qobject_cast<const QLineEdit*>(sheet->Page(peakinfo::kInfo)->GetDlgItem(id));
        return edit ? edit->text() : QStringLiteral("<none>");
    };
    EXPECT_EQ(text(10047), QStringLiteral("Undefined"));
    EXPECT_EQ(text(10045).toDouble(), 0.0) << text(10045).toStdString();
    EXPECT_EQ(text(10046).toDouble(), 0.0) << text(10046).toStdString();
    delete sheet;
}

} // namespace
