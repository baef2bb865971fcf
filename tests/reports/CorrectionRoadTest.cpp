// The demo's Unk_03, Caffeine, through the main window: Set Peak to Not Found, then
// Manually Add Peak and a baseline drawn under the peak with the mouse (points given in
// data coordinates and converted by the plot). The results grid's row, the peak
// information sheet and the printed sample report all show the row's figures. With
// MEROVAN_SHOT_DIR set, the test also leaves a picture of the three side by side.
#include "ReportFixture.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include "app/ComponentListView.h"
#include "app/MainFrame.h"
#include "app/ReportSnapshots.h"
#include "app/StaticSplitters.h"
#include "platform/System.h"
#include "resources/CommandIds.h"
#include "resources/Hints.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/TalloResults.h"
#include "tests/support/ChroMenuChoice.h"
#include "views/PeakInfoPages.h"
#include "views/PeakInfoSheet.h"
#include "views/ResultsGridTab.h"
#include "views/ResultsView.h"
#include "views/TalloChroSpecView.h"
#include "views/core/ResultsGridRows.h"

namespace {

// The first number of a text ("1,234.5" reads as 1234.5); NaN without one.
double NumberIn(QString text) {
    text.remove(u',');
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?")).match(text);
    return m.hasMatch() ? m.captured(0).toDouble() : std::nan("");
}

// Equal as far as the shorter of the two shown forms goes.
void ExpectShown(double shown, double value, const char* what) {
    EXPECT_NEAR(shown, value, std::max(1e-3 * std::fabs(value), 0.006)) << what;
}

class CorrectionRoadTest : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        if (HasFatalFailure())
            return;
        QDir().mkpath(Path("printed"));
        target = std::make_unique<PdfPrintTarget>(Path("printed"));
        morlen::SetPrintTarget(target.get());
        RegisterReportJobStarter();
        // The template's chromatograms drawn by the views, as the program does it.
        RegisterReportSnapshotRenderer();
        frame = std::make_unique<CMainFrame>(doc.get());
        frame->resize(1180, 800);
        frame->move(0, 0);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        frame->OnBuildViews();
    }
    void TearDown() override {
        frame.reset();
        ReportFixture::TearDown();
        SetSnapshotRenderer(nullptr);
        SetReportJobStarter(nullptr);
        morlen::SetPrintTarget(nullptr);
    }
    CTalloChroSpecView* Chro() const {
        return dynamic_cast<CTalloChroSpecView*>(frame->Splitters()->FindView("CTalloChroSpecView"));
    }
    CResultsView* Results() const {
        return dynamic_cast<CResultsView*>(frame->Splitters()->FindView("CResultsView"));
    }
    QPoint At(double t, double y) const {
        CrawDisplaySet* pSet = Chro()->DisplaySet();
        return QPointF(pSet->ValueToX(t), pSet->ValueToY(y)).toPoint();
    }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(p), QPointF(Chro()->mapToGlobal(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(Chro(), &event);
    }
    void Choose(unsigned id, double t, double y) {
        QString shown;
        const QAction* chosen = testsupport::ChooseChroMenuItem(*Chro(), t, y, id, &shown);
        ASSERT_NE(chosen, nullptr) << id << ": " << shown.toStdString();
        ASSERT_TRUE(chosen->isEnabled()) << chosen->text().toStdString();
    }
    // The text of a column in the grid row of a raw file, on the tab in use.
    QString GridText(const QString& raw, int column) const {
        CResultsGridTab* g = Results()->CurrentGrid();
        for (ROWCOL r = 1; g && r <= g->GetRowCount(); ++r)
            if (g->Model().GetText(r, kColFileName) == raw)
                return g->Model().GetText(r, column);
        return QString();
    }
    QString InfoText(unsigned id) const {
        auto* edit = qobject_cast<QLineEdit*>(Chro()->m_pPeakInfoSheet->Page(peakinfo::kInfo)->GetDlgItem(id));
        return edit ? edit->text() : QString();
    }

    std::unique_ptr<PdfPrintTarget> target;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(CorrectionRoadTest, APeakDrawnAfterNotFoundShowsTheSameFiguresEverywhere) {
    CTalloFile* file = bracket->GetTalloFile();
    int row = -1;
    for (int r = 0; r < file->NumSeqRows() && row < 0; ++r)
        if (file->SeqRow(r)->RawFile() == QStringLiteral("Unk_03"))
            row = r;
    ASSERT_GE(row, 0);
    ASSERT_NE(Chro(), nullptr);
    ASSERT_NE(Results(), nullptr);
    // Caffeine chosen in the component list, the Unknowns tab, a click on the sample's row.
    auto* list = dynamic_cast<CMerovanComponentList*>(frame->Splitters()->FindView("CMerovanComponentList"));
    ASSERT_NE(list, nullptr);
    const QList<QListWidgetItem*> names = list->List()->findItems(QStringLiteral("Caffeine"), Qt::MatchExactly);
    ASSERT_EQ(names.size(), 1);
    const QRect item = list->List()->visualItemRect(names[0]);
    QTest::mouseClick(list->List()->viewport(), Qt::LeftButton, {}, item.center());
    ASSERT_EQ(doc->GetCurrentComponentName(), QStringLiteral("Caffeine"));
    CResultsGridTab* grid = nullptr;
    for (int n = 0; n < 5 && !grid; ++n)
        if (Results()->Grid(n) && Results()->Grid(n)->m_nResultsType == kResultsUnknown) {
            Results()->SwitchTab(n);
            grid = Results()->CurrentGrid();
        }
    ASSERT_NE(grid, nullptr);
    ROWCOL gridRow = 0;
    for (ROWCOL r = 1; r <= grid->GetRowCount() && !gridRow; ++r)
        if (grid->Model().GetText(r, kColFileName) == QStringLiteral("Unk_03"))
            gridRow = r;
    ASSERT_GT(gridRow, 0u);
    grid->scrollTo(grid->Model().ToIndex(gridRow, kColSampleName));
    const QPoint cell = grid->CellCentre(gridRow, kColSampleName);
    QWidget* under = grid->childAt(cell);
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(grid, cell));
    QApplication::processEvents();
    ASSERT_EQ(doc->GetCurrentSampleIndex(), row);
    ASSERT_EQ(doc->GetCurrentComponentName(), QStringLiteral("Caffeine"));
    ASSERT_NE(doc->GetCurrentPeak(), nullptr);
    const CPeak found = *doc->GetCurrentPeak();
    Chro()->DisplaySet()->Draw();

    // Not found, from the chromatogram's right-button menu.
    Choose(ID_SET_PEAK_NOT_FOUND, found.ApexRT(), 0.5 * found.ApexHeight());
    CTalloResultsRow* result = file->GetComponent(QStringLiteral("Caffeine"))->GetTalloResultsRow(row);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(doc->GetCurrentSampleIndex(), row);
    EXPECT_EQ(doc->GetCurrentComponentName(), QStringLiteral("Caffeine"));
    ASSERT_EQ(result->PeakStatus(), kPeakNotFound);
    Chro()->DisplaySet()->Draw();

    // Manually Add Peak, and the baseline drawn between the old peak's edges along the
    // plot's top (each end comes down onto the signal).
    Choose(ID_ADD_PEAK_MODE, found.ApexRT(), 0.5 * found.ApexHeight());
    ASSERT_TRUE(Chro()->m_bAddPeakMode);
    Chro()->DisplaySet()->Draw();
    const int top = int(Chro()->DisplaySet()->PlotArea().top()) + 2;
    const QPoint a(At(found.LeftRT(), 0.0).x(), top), b(At(found.RightRT(), 0.0).x(), top);
    Mouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, (a + b) / 2, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    result = file->GetComponent(QStringLiteral("Caffeine"))->GetTalloResultsRow(row);
    ASSERT_EQ(result->PeakType(), kPeakTypeManual);
    ASSERT_EQ(result->PeakStatus(), kPeakFound);
    ASSERT_NE(result->Peak(), nullptr);
    const double area = result->Peak()->Area(), istd = result->ISTDResponse(), amount = result->CalculatedAmount();
    ASSERT_GT(istd, 0.0);
    ASSERT_GT(amount, 0.0);

    // The grid's row.
    EXPECT_EQ(GridText(QStringLiteral("Unk_03"), kColPeakStatus), QStringLiteral("Found"));
    ExpectShown(NumberIn(GridText(QStringLiteral("Unk_03"), kColResponse)), result->Response(), "grid response");
    ExpectShown(NumberIn(GridText(QStringLiteral("Unk_03"), kColISTDResponse)), istd, "grid ISTD response");
    ExpectShown(NumberIn(GridText(QStringLiteral("Unk_03"), kColCalculatedAmount)), amount, "grid amount");

    // The peak information.
    const CPeak drawn = *result->Peak();
    Choose(ID_SHOW_PEAK_INFO, drawn.ApexRT(), 0.5 * drawn.ApexHeight());
    ASSERT_FALSE(Chro()->m_pPeakInfoSheet.isNull());
    CPeakInfoSheet* sheet = Chro()->m_pPeakInfoSheet.data();
    sheet->move(frame->frameGeometry().topRight() + QPoint(8, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    ExpectShown(NumberIn(InfoText(10036)), area, "peak info area");
    ExpectShown(NumberIn(InfoText(10045)), istd, "peak info ISTD response");
    ExpectShown(NumberIn(InfoText(10047)), amount, "peak info amount");

    // The printed sample report of the sample.
    SetReports({Report(QStringLiteral("SampleReport.mrt"), kSaveAsPDF, true)});
    Select({row});
    doc->OnCommand(ID_PRINT_SAMPLE_REPORTS);
    // Events are handled meanwhile: the chromatograms are drawn on this thread.
    ASSERT_TRUE(QTest::qWaitFor([] { return RunningReportJobs() == 0; }, 120000));
    ASSERT_TRUE(WaitForReportJobs(120000));
    const QString pdf = RowFolder(row) + u'/' + RawName(row) + QStringLiteral("SampleReport.pdf");
    ASSERT_TRUE(QFile::exists(pdf)) << pdf.toStdString();
    const platform::ProcessResult text = platform::RunProcess("pdftotext", {"-layout", pdf, "-"}, 60000, QString(), true);
    ASSERT_TRUE(text.started && text.exitCode == 0) << text.error.toStdString();
    QStringList cells;
    // The table's row (the chromatogram's caption "Caffeine in ..." comes after it).
    for (const QString& line : QString::fromUtf8(text.output).split(u'\n'))
        if (cells.isEmpty() && line.trimmed().startsWith(QStringLiteral("Caffeine ")))
            cells = line.simplified().split(u' ');
    EXPECT_TRUE(text.output.contains("Caffeine in Unk_03")) << "the chromatogram of the drawn peak";
    // component, rt, area, response, ratio, amount, sn
    ASSERT_GE(cells.size(), 6) << text.output.toStdString();
    ExpectShown(NumberIn(cells[2]), area, "report area");
    ExpectShown(NumberIn(cells[5]), amount, "report amount");
    // The S/N as the peak information shows it.
    ASSERT_GE(cells.size(), 7) << text.output.toStdString();
    EXPECT_EQ(cells[6], InfoText(10041));

    // The long summary's row of the sample, on the component's sheet.
    auto* job = new COstrelReportThread(*file, 0);
    ASSERT_TRUE(job->m_bConstructed);
    job->m_hAbortEvent = doc->GetAbortEvent();
    job->m_bFullExcelSummary = true;
    ASSERT_TRUE(job->StartThread());
    ASSERT_TRUE(WaitForReportJobs(120000));
    const platform::ProcessResult csv =
        platform::RunProcess("xlsx2csv", {"-n", "Caffeine", Base() + "_Long_Summary.xlsx"}, 60000, QString(), true);
    ASSERT_TRUE(csv.started && csv.exitCode == 0) << csv.error.toStdString();
    const QStringList lines = QString::fromUtf8(csv.output).split(u'\n', Qt::SkipEmptyParts);
    // The bracket's row, the titles, then a row per sample.
    ASSERT_GT(lines.size(), row + 2);
    const QStringList header = lines[1].split(u','), summary = lines[row + 2].split(u',');
    ASSERT_EQ(summary.size(), header.size()) << lines[row + 2].toStdString();
    const auto column = [&](const char* name) { return summary.value(header.indexOf(QLatin1String(name))); };
    EXPECT_EQ(column("Raw File"), QStringLiteral("Unk_03"));
    ExpectShown(NumberIn(column("Response")), result->Response(), "long summary response");
    ExpectShown(NumberIn(column("ISTD Response")), istd, "long summary ISTD response");
    ExpectShown(NumberIn(column("Calculated Amount")), amount, "long summary amount");

    const QString shots = qEnvironmentVariable("MEROVAN_SHOT_DIR");
    if (shots.isEmpty())
        return;
    // The main window and the sheet as drawn, the report's page beside them.
    QTest::qWait(500);
    const QString pagePrefix = shots + QStringLiteral("/unk03-caffeine-report");
    platform::RunProcess("pdftoppm", {"-png", "-r", "80", "-f", "1", "-l", "1", "-singlefile", pdf, pagePrefix}, 60000,
                         QString(), true);
    const QImage window = frame->grab().toImage(), info = sheet->grab().toImage();
    const QImage page(pagePrefix + QStringLiteral(".png"));
    EXPECT_FALSE(page.isNull());
    const int height = std::max({window.height(), info.height(), page.height()});
    QImage all(window.width() + info.width() + page.width() + 16, height, QImage::Format_RGB32);
    all.fill(Qt::white);
    QPainter painter(&all);
    painter.drawImage(0, 0, window);
    painter.drawImage(window.width() + 8, 0, info);
    painter.drawImage(window.width() + info.width() + 16, 0, page);
    painter.end();
    EXPECT_TRUE(all.save(shots + QStringLiteral("/unk03-caffeine.png")));
}

} // namespace
