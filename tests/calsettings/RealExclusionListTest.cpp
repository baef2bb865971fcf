// The calibration exclusion list on a calibrated batch of the real SRM runs
// (tests/support/SrmCalibration.h): its rows are the bracket's standards with the %
// differences the reviewer's own fit gives, and a standard excluded and included again
// through the list's Exclude column and Apply is fitted without and then with it.
#include "compliance/ComplianceFixture.h"

#include "document/MerovanDoc.h"
#include "settings/CalExclusionList.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "tests/support/QtEnvironment.h"
#include "tests/support/SrmBatch.h"
#include "tests/support/SrmCalibration.h"

#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cmath>
#include <memory>

namespace {

using testsupport::CalBatch;
using testsupport::HandPoint;

const QString kArg = QStringLiteral("arg-L.arg-L_1.Light");  // linear, no weighting

class RealExclusionListTest : public ComplianceTest {
protected:
    void SetUp() override
    {
        if (m_batch->sequence.isEmpty())
            GTEST_SKIP() << m_batch->error.toStdString();
        ComplianceTest::SetUp();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        theApp.SetDocument(doc.get());
        doc->OnNewDocument();
        ASSERT_TRUE(testsupport::OpenCalBatch(*doc, *m_batch, prompts));
        doc->SetCurrentSampleIndex(4);  // "Unk 1"
        doc->m_strCurrentComponent = kArg;
        ASSERT_NE(doc->SelectComponentByName(kArg, true), nullptr);
        (void)theApp.m_complianceSession.DiscardAllRecords();
        list = new CCalExclusionList(nullptr);
        list->Create(CCalExclusionList::IDD_CAL_EXCLUSION_LIST, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    }
    void TearDown() override
    {
        delete list.data();
        theApp.SetDocument(nullptr);
        doc.reset();
        ComplianceTest::TearDown();
    }
    QTreeWidget* Tree() { return list->List(); }
    void ClickExclude(int row)
    {
        QTreeWidgetItem* item = Tree()->topLevelItem(row);
        const QRect r = Tree()->visualItemRect(item);
        const int col = CCalExclusionList::kColExclude;
        const int x = Tree()->header()->sectionViewportPosition(col) + Tree()->columnWidth(col) / 2;
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, r.center().y()));
    }
    void Apply()
    {
        auto* b = list->findChild<QPushButton*>(QStringLiteral("button%1").arg(CCalExclusionList::IDC_APPLY_EXCLUSIONS));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    double Response(const QString& sample) const { return *testsupport::ReviewerResponse(*m_batch, sample, kArg); }
    // The reviewer's line through the bracket's standards but the one left out.
    testsupport::HandCurve Line(const QString& without = {}) const
    {
        std::vector<HandPoint> points;
        CTalloFile* file = doc->GetTalloFile();
        for (int i = 0; i < file->NumSeqRows(); ++i) {
            const CSeqRow* s = file->SeqRow(i);
            if (IsStandardSampleType(s->SampleType()) && s->SampleName() != without)
                points.push_back({testsupport::CalLevelAmount(s->CalLevel()), Response(s->SampleName())});
        }
        return testsupport::FitByHand(m_batch->curveOf[kArg], points);
    }
    std::vector<QStringList> History()
    {
        return CommitAndQuery(QStringLiteral(
            "SELECT item, old_value, new_value, action, first_row, last_row, file_name, component FROM history ORDER BY seq"));
    }
    double UnknownAmount() const { return doc->GetCurrentComponent()->GetTalloResultsRow(4)->CalculatedAmount(); }

    const CalBatch* m_batch = &testsupport::SharedCalBatch();
    std::unique_ptr<CMerovanDoc> doc;
    QPointer<CCalExclusionList> list;
};

// One row per standard of the bracket, in level order, each with the % difference of
// the amount its response reads off the reviewer's line (a diluted standard's too).
TEST_F(RealExclusionListTest, ListsTheStandardsWithTheReviewersDifferences)
{
    const struct {
        const char* level;
        const char* sample;
    } rows[] = {{"L1", "Cal A"}, {"L2", "Cal B"}, {"L2", "Mid L2"}, {"L3", "Cal C"}, {"L4", "Cal D"}, {"L4", "Mid L4"}};
    ASSERT_EQ(Tree()->topLevelItemCount(), int(std::size(rows)));
    const testsupport::HandCurve line = Line();
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(rows[i].sample);
        const QTreeWidgetItem* item = Tree()->topLevelItem(i);
        const double expected = testsupport::CalLevelAmount(QString::fromLatin1(rows[i].level));
        EXPECT_EQ(item->text(CCalExclusionList::kColLevel), QString::fromLatin1(rows[i].level));
        EXPECT_EQ(item->text(CCalExclusionList::kColExpected), QString::asprintf("%.3f ng/mL", expected));
        const double amount = *line.Amount(Response(QString::fromLatin1(rows[i].sample)));
        EXPECT_EQ(item->text(CCalExclusionList::kColDiff), QString::asprintf("%.3f", (amount - expected) / expected * 100.0));
        EXPECT_EQ(item->text(CCalExclusionList::kColExclude), QString());
    }
}

// Cal D (the L4 standard of the other run) excluded through the list: the unknown's
// amount is read off the line without it, the record names the standard; included
// again, the amount is the first one's.
TEST_F(RealExclusionListTest, AStandardExcludedAndIncludedThroughTheListIsFittedWithoutAndWith)
{
    const double before = UnknownAmount();
    EXPECT_NEAR(before, *Line().Amount(Response("Unk 1")), 1e-7 * std::fabs(before));
    ClickExclude(4);
    Apply();
    CTalloResultsRow* calD = doc->GetCurrentComponent()->GetTalloResultsRow(3);
    EXPECT_EQ(calD->Excluded(), 1);
    const double without = *Line("Cal D").Amount(Response("Unk 1"));
    EXPECT_NEAR(UnknownAmount(), without, 1e-7 * std::fabs(without));
    const QString file = QDir(m_batch->folder + "/batch").filePath("s04.mzML");
    auto history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0], (QStringList{"Level Exclusion: L4;  Replicate # 0", "Include", "Exclude", "Edit", "4", "4", file, kArg}));

    list->Refresh();
    EXPECT_EQ(Tree()->topLevelItem(4)->text(CCalExclusionList::kColExclude), QStringLiteral("Yes"));
    ClickExclude(4);
    Apply();
    EXPECT_EQ(calD->Excluded(), 0);
    EXPECT_DOUBLE_EQ(UnknownAmount(), before);
    history = History();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].mid(0, 3), (QStringList{"Level Exclusion: L4;  Replicate # 0", "Exclude", "Include"}));
}

} // namespace

namespace {

// Standards whose amount the curve does not give (the runs alternate level by level, so
// a parabola's top lies below some of their ratios): the list shows "NA" as their %
// difference, as the results grid does, not a hundred-digit number made from the
// no-value mark. Every other row reads a difference of a real amount.
TEST_F(RealExclusionListTest, AStandardWithoutAnAmountHasNoDifference)
{
    CTalloFile* file = doc->GetTalloFile();
    int lists = 0, none = 0;
    for (const QString& name : m_batch->components) {
        if (!m_batch->curveOf.contains(name))
            continue;
        CTalloComponent* c = file->GetComponent(name);
        int withoutAmount = 0;
        for (int i = 0; i < file->NumSeqRows(); ++i) {
            const CTalloResultsRow* r = c->GetTalloResultsRow(file->SeqRow(i)->RowNumber());
            withoutAmount += r && r->ResultsType() == kResultsStandard && r->PeakStatus() != kPeakNotFound
                             && IsNoValue(r->CalculatedAmount());
        }
        if (!withoutAmount)
            continue;
        SCOPED_TRACE(name.toStdString());
        doc->m_strCurrentComponent = name;
        ASSERT_NE(doc->SelectComponentByName(name, true), nullptr);
        list->Refresh();
        ++lists;
        for (int i = 0; i < Tree()->topLevelItemCount(); ++i) {
            const QString diff = Tree()->topLevelItem(i)->text(CCalExclusionList::kColDiff);
            bool number = false;
            const double value = diff.toDouble(&number);
            EXPECT_TRUE(diff == u"NA" || (number && std::fabs(value) < 1e12)) << diff.left(40).toStdString();
            none += diff == u"NA";
        }
    }
    EXPECT_GE(lists, 10);
    EXPECT_GE(none, lists);
}

} // namespace
