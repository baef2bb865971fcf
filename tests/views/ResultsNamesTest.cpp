// Names an analyst can tell apart in the results grid, offscreen through the real
// widgets: columns as wide as their names and titles, a name the user's narrower column
// cuts in the middle with the whole name as its tooltip, titles that fit on one or two
// lines, and a standard excluded from the curve set apart in grey.
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "compliance/ComplianceFixture.h"

#include "app/core/PolicyFile.h"
#include "document/MerovanDoc.h"
#include "resources/Hints.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/sekvar/SecurityCheck.h"
#include "tests/support/DemoDocument.h"
#include "views/ResultsGridTab.h"
#include "views/ResultsView.h"

namespace {

class ResultsNamesTest : public ComplianceTest {
protected:
    static void SetUpTestSuite() { s_folder = new QTemporaryDir; }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override {
        ComplianceTest::SetUp();
        security = std::make_unique<CSecurityCheck>(WriteTestPolicy(dir.path()));
        theApp.m_pSecurity = security.get();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        QString error;
        ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, s_folder->path(), &error)) << error.toStdString();
        doc->SelectComponentByName(QStringLiteral("Caffeine"), true);
    }
    void TearDown() override {
        view.reset();
        doc.reset();
        theApp.m_pSecurity = nullptr;
        security.reset();
        ComplianceTest::TearDown();
    }
    void MakeView() {
        view.reset(static_cast<CResultsView*>(CResultsView::CreateObject(doc.get(), nullptr)));
        view->resize(1500, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // Names of a real batch: alike up to their ends.
    void GiveLongNames() {
        CTalloComponent* c = doc->GetCurrentComponent();
        for (int i = 0; i < (*c)[kResultsStandard].NumResultRows(); ++i) {
            CTalloResultsRow* r = c->GetTalloResultsRow(kResultsStandard, i, false);
            r->RawfileName(QStringLiteral("170808_Jonathan_yeast_Sacc%1_1x").arg(i + 1));
            r->SampleName(QStringLiteral("170808_Jonathan_yeast_Sacc%1_1x").arg(i + 1));
        }
    }
    CResultsGridTab* Grid() const { return view->CurrentGrid(); }
    // Drags the right edge of a column's header section by dx pixels, as a user does.
    void DragColumnEdge(ROWCOL c, int dx) {
        QHeaderView* h = Grid()->horizontalHeader();
        const int x = h->sectionViewportPosition(int(c) - 1) + h->sectionSize(int(c) - 1) - 1;
        const QPoint from(x, h->height() / 2), to(x + dx, h->height() / 2);
        QWidget* vp = h->viewport();
        auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(p), QPointF(vp->mapToGlobal(p)), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(vp, &e);
        };
        send(QEvent::MouseMove, from, Qt::NoButton);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // The tooltip the grid shows for a cell when the pointer rests on it.
    QString TooltipAt(ROWCOL r, ROWCOL c) {
        QToolTip::hideText();
        QWidget* vp = Grid()->viewport();
        const QPoint p = Grid()->CellRect(r, c).center();
        QHelpEvent e(QEvent::ToolTip, p, vp->mapToGlobal(p));
        QApplication::sendEvent(vp, &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
    void Click(ROWCOL r, ROWCOL c) {
        Grid()->scrollTo(Grid()->Model().ToIndex(r, c));
        const QPoint pt = Grid()->CellCentre(r, c);
        QWidget* target = Grid()->childAt(pt);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(Grid(), pt));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    static QTemporaryDir* s_folder;
    std::unique_ptr<CSecurityCheck> security;
    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CResultsView> view;
};
QTemporaryDir* ResultsNamesTest::s_folder = nullptr;

TEST_F(ResultsNamesTest, NameColumnsFitTheirNamesAndANarrowedOneCutsInTheMiddle) {
    GiveLongNames();
    MakeView();
    CResultsGridTab* g = Grid();
    ASSERT_GE(g->GetRowCount(), 2u);
    const QString second = QStringLiteral("170808_Jonathan_yeast_Sacc2_1x");
    for (ROWCOL c : {kColFileName, kColSampleName}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(g->ShownCellText(2, c), second) << "the load sizes the column to its names";
        EXPECT_GE(g->columnWidth(int(c) - 1), g->fontMetrics().horizontalAdvance(second));
    }

    // The user narrows the file name column: names are cut in the middle, each keeps its
    // own end, and the tooltip gives the whole name.
    DragColumnEdge(kColFileName, -(g->columnWidth(int(kColFileName) - 1) - 110));
    ASSERT_LT(g->columnWidth(int(kColFileName) - 1), 130);
    const QString shown1 = g->ShownCellText(1, kColFileName), shown2 = g->ShownCellText(2, kColFileName);
    EXPECT_NE(shown2, second);
    EXPECT_TRUE(shown2.startsWith(QStringLiteral("1708"))) << shown2.toStdString();
    EXPECT_TRUE(shown2.endsWith(QStringLiteral("c2_1x"))) << shown2.toStdString();
    EXPECT_NE(shown1, shown2) << "two rows stay apart";
    EXPECT_EQ(TooltipAt(2, kColFileName).section(u'\n', 0, 0), second);
    // A name shown whole has the column's own tooltip.
    EXPECT_EQ(TooltipAt(2, kColSampleName), QStringLiteral("Sample Name"));

    // A reload (a results hint) fits the columns again, but leaves the user's width.
    const int narrowed = g->columnWidth(int(kColFileName) - 1);
    doc->UpdateViews(nullptr, kHintResultsChanged);
    EXPECT_EQ(g->columnWidth(int(kColFileName) - 1), narrowed);
    EXPECT_EQ(g->ShownCellText(2, kColSampleName), second);
}

// Every title is whole in its column: on one line, or on two lines broken at a blank
// when the column's cells are narrower than the title (its text as the kit keeps it).
TEST_F(ResultsNamesTest, TitlesFitOnOneOrTwoLines) {
    MakeView();
    CResultsGridTab* g = Grid();
    QHeaderView* h = g->horizontalHeader();
    const QFontMetrics fm = h->fontMetrics();
    for (ROWCOL c = 1; c <= kResultsColumns; ++c) {
        if (g->IsColHidden(c))
            continue;
        const QString shown = g->Model().headerData(int(c) - 1, Qt::Horizontal).toString();
        const QStringList lines = shown.split(u'\n');
        SCOPED_TRACE(shown.toStdString());
        EXPECT_LE(lines.size(), 2);
        for (const QString& line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), g->columnWidth(int(c) - 1));
    }
    EXPECT_EQ(g->Model().headerData(int(kColSpecifiedAmount) - 1, Qt::Horizontal).toString(),
              QStringLiteral("Specified\nAmount"));
    EXPECT_EQ(g->Model().GetValue(0, kColSpecifiedAmount).toString(), QStringLiteral("Specified Amount"));
    // The header is tall enough for two lines.
    EXPECT_GE(h->height(), 2 * fm.height());
}

// An excluded standard reads grey with the exclusion in its tooltip, away from the
// current row as well as after the highlight has left it; included again it is black.
TEST_F(ResultsNamesTest, AnExcludedStandardIsGreyWithItsExclusionInTheTooltip) {
    MakeView();
    CResultsGridTab* g = Grid();
    ROWCOL r = 0;
    for (ROWCOL k = 2; k <= g->GetRowCount() && !r; ++k)
        if (g->GetControl(k, kColExclude) == kGridCheckBox && !doc->IsSampleShared(g->m_aRowSeqIndex[k]))
            r = k;
    ASSERT_NE(r, 0u);
    EXPECT_EQ(g->Model().GetTextColor(r), kColorText);
    Click(r, kColExclude);
    ASSERT_EQ(g->Model().GetValueInt(r, kColExclude), 1);
    Click(1, kColRT);   // the highlight moves away
    EXPECT_EQ(g->Model().GetTextColor(r), kColorExcludedText);
    EXPECT_TRUE(TooltipAt(r, kColRT).contains(QStringLiteral("Excluded from the calibration curve")));
    EXPECT_EQ(g->Model().GetTextColor(1), kColorText);

    Click(r, kColExclude);
    Click(1, kColRT);
    EXPECT_EQ(g->Model().GetValueInt(r, kColExclude), 0);
    EXPECT_EQ(g->Model().GetTextColor(r), kColorText);
    EXPECT_FALSE(TooltipAt(r, kColRT).contains(QStringLiteral("Excluded")));
}

} // namespace
