// Real report files from the shipped templates of the demo method, read back with the
// system's tools: PDF pages and text, the printed copy, text, HTML, RTF and workbooks.
#include "ReportFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <mutex>

#include "app/ReportSnapshots.h"
#include "compliance/AuditTrail.h"
#include "platform/System.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/morlen/PrintTarget.h"
#include "suite/morlen/PageRenderer.h"
#include "suite/morlen/ReportDocument.h"
#include "suite/tivrak/ReportData.h"
#include "suite/tivrak/ReportTemplate.h"
#include "tools/demobatch/DemoBatch.h"
#include "suite/dorvex/RsltFile.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/tivrak/DataSampleList.h"

namespace {


QString Tool(const QString& program, const QStringList& args) {
    const platform::ProcessResult r = platform::RunProcess(program, args, 60000, QString(), true);
    EXPECT_TRUE(r.started && r.exitCode == 0) << program.toStdString() << ": " << r.error.toStdString();
    return QString::fromUtf8(r.output);
}

class ReportOutput : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        QDir().mkpath(Path("printed"));
        // The templates' plots drawn by the views, as the program does it.
        RegisterReportSnapshotRenderer();
        target = std::make_unique<PdfPrintTarget>(Path("printed"));
        morlen::SetPrintTarget(target.get());
    }
    void TearDown() override {
        ReportFixture::TearDown();
        SetSnapshotRenderer(nullptr);
        morlen::SetPrintTarget(nullptr);
    }
    // The shipped templates that the demo method names.
    QString SampleTemplate() const { return bracket->ProcMethod()->GetReport(0)->Name(); }
    QString SummaryTemplate() const { return bracket->ProcMethod()->GetSummaryReport(0)->Name(); }
    // The amount of a component in a row, as the results show it.
    QString Amount(const QString& component, int row) const {
        CTalloComponent* c = doc->GetTalloFile()->GetComponent(component);
        const CTalloResultsRow* r = c ? c->GetTalloResultsRow(row) : nullptr;
        return r ? FormatReportNumber(r->CalculatedAmount(), 3) : QString();
    }
    void Run(bool bSamples, bool bSummaries) {
        auto* job = new CMerovanReportThread(*bracket);
        job->m_bSampleReports = bSamples;
        job->m_bSummaryReports = bSummaries;
        RunToEnd(job);
    }
    std::unique_ptr<PdfPrintTarget> target;
};

struct OutputCase {
    const char* name;
    int saveAs;
    const char* ext;
};

class ReportFiles : public ReportOutput, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(ReportFiles, AreWrittenFromTheShippedTemplateAndReadBack) {
    const OutputCase& c = GetParam();
    const int row = 10;
    SetReports({Report(QStringLiteral("SampleReport.mrt"), c.saveAs, true)});
    Select({row});
    Run(true, false);
    const QString file = RowFolder(row) + '/' + RawName(row) + "SampleReport" + c.ext;
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_EQ(target->Count(), 0);   // saved only
    const QString amount = Amount("Caffeine", row);
    ASSERT_FALSE(amount.isEmpty());
    QString text;
    const QString ext = QString::fromLatin1(c.ext);
    if (ext == ".pdf") {
        const QString info = Tool("pdfinfo", {file});
        EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+[1-9]"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression("Creator:\\s+Merovan"))) << info.toStdString();
        text = Tool("pdftotext", {"-layout", file, "-"});
    } else if (ext == ".xlsx") {
        text = Tool("xlsx2csv", {"-a", file});
    } else {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        text = QString::fromUtf8(f.readAll());
    }
    EXPECT_TRUE(text.contains(amount)) << amount.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains("Caffeine"));
    if (ext != ".xlsx") {
        EXPECT_TRUE(text.contains(RawName(row)));
        EXPECT_TRUE(text.contains("Created by jdoe (Jane Doe)"));
    }
    if (ext == ".pdf" && qEnvironmentVariableIsSet("MEROVAN_REPORT_PAGES"))
        Tool("pdftoppm", {"-r", "60", "-png", file, qEnvironmentVariable("MEROVAN_REPORT_PAGES") + "/sample"});
    if (ext == ".htm") {
        EXPECT_TRUE(text.contains("<table"));
    }
    if (ext == ".rtf" || ext == ".doc") {
        EXPECT_TRUE(text.startsWith("{\\rtf1"));
    }
    EXPECT_EQ(Events("Saved Report file"), (QList<QStringList>{{"Saved Report file", QuoteString(file)}}));
    EXPECT_EQ(Count("file_tracking", QStringLiteral("file_name = '%1'").arg(QFileInfo(file).fileName())), 1);
    ExpectCleanState();
}

INSTANTIATE_TEST_SUITE_P(Formats, ReportFiles,
                         ::testing::Values(OutputCase{"text", kSaveAsText, ".txt"}, OutputCase{"doc", kSaveAsDoc, ".doc"},
                                           OutputCase{"html", kSaveAsHTML, ".htm"}, OutputCase{"pdf", kSaveAsPDF, ".pdf"},
                                           OutputCase{"rtf", kSaveAsRTF, ".rtf"}, OutputCase{"xls", kSaveAsXLS, ".xlsx"}),
                         [](const ::testing::TestParamInfo<OutputCase>& i) { return std::string(i.param.name); });

TEST_F(ReportOutput, SignedReportIsSavedAsPdfAndPrintedWithEachSigner) {
    // Two signers, as the security client hands them (the document fills its lists crosswise).
    doc->m_signatures1 = QStringList{"Jane Doe", "Rick Roe"};
    doc->m_signatures2 = QStringList{"jdoe", "rroe"};
    doc->m_signatures3 = QStringList{"12/19/26 9:01 AM", "12/19/26 9:02 AM"};
    doc->m_signatures4 = QStringList{"Reviewed", "Approved"};
    SetReports({Report(QStringLiteral("SampleReport.mrt"), kSaveAsNone, true)});
    Select({10});
    Run(true, false);
    const QString file = RowFolder(10) + '/' + RawName(10) + "SampleReport.pdf";
    ASSERT_TRUE(QFile::exists(file));
    ASSERT_EQ(target->Count(), 1);
    for (const QString& pdf : {file, Path("printed/printed_1.pdf")}) {
        const QString text = Tool("pdftotext", {"-layout", pdf, "-"});
        for (const char* s : {"Signatures", "jdoe", "Jane Doe", "Reviewed", "rroe", "Rick Roe", "Approved"})
            EXPECT_TRUE(text.contains(s)) << s << " in " << pdf.toStdString();
    }
}

TEST_F(ReportOutput, UnsignedCodeZeroIsPrintedOnlyAndWithoutSigners) {
    SetReports({Report(QStringLiteral("SampleReport.mrt"), kSaveAsNone, true)});
    Select({10});
    Run(true, false);
    ASSERT_EQ(target->Count(), 1);
    EXPECT_FALSE(QFile::exists(RowFolder(10) + '/' + RawName(10) + "SampleReport.pdf"));
    const QString text = Tool("pdftotext", {"-layout", Path("printed/printed_1.pdf"), "-"});
    EXPECT_TRUE(text.contains(Amount("Caffeine", 10)));
    EXPECT_FALSE(text.contains("Signatures"));
    EXPECT_EQ(Events("Saved Report file"), QList<QStringList>{});
    EXPECT_EQ(Events("Print Sample Reports").size(), 1);
}

TEST_F(ReportOutput, NoPrinterIsSaid) {
    morlen::SetPrintTarget(nullptr);
    // Without a print server and printers there is no default printer.
    if (!Tool("sh", {"-c", "lpstat -d 2>/dev/null || true"}).trimmed().isEmpty())
        GTEST_SKIP() << "a printer is set up on this machine";
    SetReports({Report(QStringLiteral("SampleReport.mrt"), kSaveAsNone, true)});
    Select({10});
    prompts.ExpectMessage(platform::IDOK, "No printer is available.");
    Run(true, false);
    EXPECT_EQ(Events("Print Sample Reports"), QList<QStringList>{});
}

TEST_F(ReportOutput, SummaryReportHasATablePerComponentAndARowPerSample) {
    SetReports({}, {Summary(QStringLiteral("SummaryReport.mrt"), kSaveAsPDF)});
    Run(false, true);
    const QString file = RowFolder(0) + "/SummarySummaryReport.pdf";
    ASSERT_TRUE(QFile::exists(file));
    const QString text = Tool("pdftotext", {"-layout", file, "-"});
    for (const char* c : {"Caffeine", "Theobromine", "Paracetamol"})
        EXPECT_TRUE(text.contains(c)) << c;
    for (int row : {0, 5, 10})
        EXPECT_TRUE(text.contains(RawName(row))) << row;
    EXPECT_TRUE(text.contains(Amount("Caffeine", 10)));
    // A blank's analytes were not found: their rows read "NF", as in the results grid, not
    // the zeros of the empty peak a not-found row holds.
    bool blankNotFound = false;
    for (const QString& line : text.split(u'\n'))
        blankNotFound = blankNotFound || (line.contains(RawName(0)) && line.contains(QStringLiteral("NF")));
    EXPECT_TRUE(blankNotFound) << text.toStdString();
    // Page images of the demo's reports (kept in $MEROVAN_REPORT_PAGES when set).
    const QString images = qEnvironmentVariableIsSet("MEROVAN_REPORT_PAGES") ? qEnvironmentVariable("MEROVAN_REPORT_PAGES")
                                                                           : Path("pages");
    QDir().mkpath(images);
    Tool("pdftoppm", {"-r", "40", "-png", file, images + "/summary"});
    EXPECT_FALSE(QDir(images).entryList({"summary*.png"}).isEmpty());
}

// A summary covers the bracket in use (21 of the demo's 35 samples): the heading of
// every page names it, in every format and also under a template of the user's that
// does not ask for it.
TEST_F(ReportOutput, EverySummaryNamesItsBracketInItsHeading) {
    const QString heading = doc->BracketHeading();
    ASSERT_TRUE(heading.startsWith("Bracket 1 of 2: samples 1 to 21 of 35, ")) << heading.toStdString();
    const CTalloFile* pFile = bracket->GetTalloFile();
    EXPECT_TRUE(heading.endsWith(QStringLiteral("%1 to %2").arg(pFile->SeqRow(0)->SampleName(),
                                                             pFile->SeqRow(pFile->NumSeqRows() - 1)->SampleName())))
        << heading.toStdString();
    const QString own = Template("Own.mrt", "page Our lab's summary\ntitle Results\ntable sample, amount\n");
    struct Case {
        const char* name;
        int saveAs;
        const char* ext;
        bool own;              // the user's template, which names no bracket
        const char* shown;     // what the heading reads before the bracket
    };
    const Case cases[] = {{"pdf", kSaveAsPDF, ".pdf", false, "Summary report  -  "},
                          {"text", kSaveAsText, ".txt", false, "Summary report  -  "},
                          {"html", kSaveAsHTML, ".htm", false, "Summary report  -  "},
                          {"own_pdf", kSaveAsPDF, ".pdf", true, "Our lab's summary  -  "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetReports({}, {Summary(c.own ? own : QStringLiteral("SummaryReport.mrt"), c.saveAs)});
        Run(false, true);
        const QString base = c.own ? QStringLiteral("SummaryOwn") : QStringLiteral("SummarySummaryReport");
        const QString file = RowFolder(0) + '/' + base + c.ext;
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        QString text;
        int pages = 1;
        if (QByteArray(c.ext) == ".pdf") {
            text = Tool("pdftotext", {"-layout", file, "-"});
            const QRegularExpressionMatch m =
                QRegularExpression("Pages:\\s+(\\d+)").match(Tool("pdfinfo", {file}));
            ASSERT_TRUE(m.hasMatch());
            pages = m.captured(1).toInt();
        } else {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            text = QString::fromUtf8(f.readAll());
        }
        // Blanks as one (the PDF's text is laid out again by pdftotext).
        const auto squeeze = [](QString t) { return t.replace(QRegularExpression("[ \\t]+"), " "); };
        const QString expected = squeeze(QString::fromUtf8(c.shown) +
                                         (QByteArray(c.ext) == ".htm" ? heading.toHtmlEscaped() : heading));
        EXPECT_EQ(int(squeeze(text).count(expected)), pages) << text.left(2000).toStdString();
        QFile::remove(file);
    }
}

// The PDF's images (pdfimages -list: two header lines, then one line per image).
int ImageCount(const QString& pdf) {
    const QStringList lines = Tool("pdfimages", {"-list", pdf}).split(u'\n', Qt::SkipEmptyParts);
    return std::max(0, int(lines.size()) - 2);
}

// The shipped sample report: its table's titles carry their units, and each component's
// chromatogram with its integrated peak follows, the first one on the first page.
TEST_F(ReportOutput, TheSampleReportShowsUnitsAndAChromatogramPerComponent) {
    const int row = 10;
    SetReports({Report(QStringLiteral("SampleReport.mrt"), kSaveAsPDF, true)});
    Select({row});
    Run(true, false);
    const QString file = RowFolder(row) + '/' + RawName(row) + "SampleReport.pdf";
    ASSERT_TRUE(QFile::exists(file));
    const QString text = Tool("pdftotext", {"-layout", file, "-"});
    // The titles are whole (a unit on a line of its own where the column is narrow).
    for (const char* s : {"RT", "(min)", "Area", "(counts x s)", "Calculated", "(ng/mL)"})
        EXPECT_TRUE(text.contains(s)) << s << "\n" << text.toStdString();
    EXPECT_FALSE(text.section("Caffeine-d9", 0, 0).contains(QChar(0x2026))) << "no title is cut";
    const int components = doc->GetTalloFile()->NumComponents();
    ASSERT_GT(components, 1);
    EXPECT_EQ(ImageCount(file), components);
    EXPECT_TRUE(text.contains("Caffeine in " + RawName(row)));
    const QString first = Tool("pdftotext", {"-f", "1", "-l", "1", "-layout", file, "-"});
    EXPECT_EQ(Tool("pdfimages", {"-f", "1", "-l", "1", "-list", file}).split(u'\n', Qt::SkipEmptyParts).size() > 2, true)
        << "a chromatogram on the first page";
    // Page images of the demo's report (kept in $MEROVAN_REPORT_PAGES when set).
    if (qEnvironmentVariableIsSet("MEROVAN_REPORT_PAGES"))
        Tool("pdftoppm", {"-r", "80", "-png", "-f", "1", "-l", "1", file,
                          qEnvironmentVariable("MEROVAN_REPORT_PAGES") + "/sample-report"});
}

// The shipped summary report ends with a calibration curve a component, each named.
TEST_F(ReportOutput, TheSummaryReportShowsTheCurveOfEachComponent) {
    SetReports({}, {Summary(QStringLiteral("SummaryReport.mrt"), kSaveAsPDF)});
    Run(false, true);
    const QString file = RowFolder(0) + "/SummarySummaryReport.pdf";
    ASSERT_TRUE(QFile::exists(file));
    const QString text = Tool("pdftotext", {"-layout", file, "-"});
    for (const char* c : {"Caffeine", "Theobromine", "Paracetamol"})
        EXPECT_TRUE(text.contains(QStringLiteral("Calibration curve of %1\n").arg(c))) << c;
    const int curves = int(text.count(QStringLiteral("Calibration curve of ")));
    EXPECT_GE(curves, 3);
    EXPECT_EQ(ImageCount(file), curves);
    EXPECT_TRUE(text.contains("(ng/mL)"));
}

TEST(ReportTemplate, ErrorsNameTheFileAndTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"title A\nbogus line\n", "T.mrt:2: unknown directive \"bogus\""},
        {"# c\n\ntable component, nonsense\n", "T.mrt:3: unknown column \"nonsense\""},
        {"text {NOFIELD}\n", "T.mrt:1: unknown field {NOFIELD}"},
        {"table\n", "T.mrt:1: a table needs at least one column"},
        {"signatures now\n", "T.mrt:1: \"signatures\" takes nothing after it"},
        {"chromatogram Caffeine\n", "T.mrt:1: \"chromatogram\" takes nothing after it"},
        {"curve all\n", "T.mrt:1: \"curve\" takes nothing after it"},
    };
    for (const auto& c : cases) {
        CReportTemplate t;
        QString error;
        EXPECT_FALSE(t.Parse(QString::fromUtf8(c.text), "T.mrt", &error)) << c.text;
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << error.toStdString();
    }
}

// The sample and the summary report show a row as the results grid does: an internal
// standard has no ratio and no amount (the grid's "NA"), and ratios and amounts have the
// grid's decimals.
TEST_F(ReportOutput, TheReportsShowTheInternalStandardAndTheDecimalsAsTheGridDoes) {
    const int row = 10;
    SetReports({Report(QStringLiteral("SampleReport.mrt"), kSaveAsPDF, true)},
               {Summary(QStringLiteral("SummaryReport.mrt"), kSaveAsPDF)});
    Select({row});
    Run(true, true);
    const QString sample = Tool("pdftotext", {"-layout", RowFolder(row) + '/' + RawName(row) + "SampleReport.pdf", "-"});
    const QString summary = Tool("pdftotext", {"-layout", RowFolder(0) + "/SummarySummaryReport.pdf", "-"});
    const auto cellsOf = [](const QString& text, const QString& first) {
        for (const QString& line : text.split(u'\n'))
            if (line.trimmed().startsWith(first + u' '))
                return line.simplified().split(u' ');
        return QStringList();
    };
    // component, rt, area, response, ratio, amount, sn: the internal standard's row goes
    // from its response to its S/N.
    const QStringList istd = cellsOf(sample, QStringLiteral("Caffeine-d9"));
    ASSERT_GE(istd.size(), 4) << sample.toStdString();
    EXPECT_LE(istd.size(), 5) << sample.toStdString();
    const QRegularExpression zeroRatio(QStringLiteral("(^|\\s)0\\.0+(\\s|$)"));
    EXPECT_FALSE(istd.join(u' ').contains(zeroRatio)) << sample.toStdString();
    const CTalloResultsRow* caffeine = doc->GetTalloFile()->GetComponent("Caffeine")->GetTalloResultsRow(row);
    const QStringList target = cellsOf(sample, QStringLiteral("Caffeine"));
    ASSERT_GE(target.size(), 6) << sample.toStdString();
    EXPECT_EQ(target[4], QString::number(caffeine->ResponseRatio(), 'f', 3));
    EXPECT_EQ(target[5], Amount("Caffeine", row));
    // The summary's table of the internal standard: no ratio in any row.
    const qsizetype from = summary.indexOf(QStringLiteral("\nCaffeine-d9\n"));
    const qsizetype to = summary.indexOf(QStringLiteral("\nCaffeine\n"));
    ASSERT_TRUE(from >= 0 && to > from) << summary.toStdString();
    const QString istdTable = summary.mid(from, to - from);
    EXPECT_FALSE(istdTable.contains(zeroRatio)) << istdTable.toStdString();
    const QStringList summaryRow = cellsOf(summary.mid(to), QStringLiteral("Patient sample 1"));
    EXPECT_TRUE(summaryRow.contains(QString::number(caffeine->ResponseRatio(), 'f', 3))) << summary.toStdString();
}

// Two rows with one raw file name in different folders: their temporary result files
// have names of their own, and the summary report still prints each row's results.
TEST_F(ReportOutput, TheSummaryPrintsBothRowsOfARawNameInTwoFolders) {
    CTalloFile* file = bracket->GetTalloFile();
    QList<int> unknowns;
    for (int i = 0; i < file->NumSeqRows(); ++i)
        if (file->SeqRow(i)->SampleType() == kSampleUnknown)
            unknowns << i;
    ASSERT_GE(unknowns.size(), 2);
    const int first = unknowns[0], second = unknowns[1];
    // The second unknown's raw data under the first one's name, in a folder of its own.
    const QString other = Path("other");
    ASSERT_TRUE(QDir().mkpath(other));
    const QStringList raw = QDir(RowFolder(second)).entryList({RawName(second) + ".*"});
    ASSERT_FALSE(raw.isEmpty());
    const QString suffix = raw.first().mid(RawName(second).size());
    ASSERT_TRUE(QFile::copy(RowFolder(second) + '/' + raw.first(), other + '/' + RawName(first) + suffix));
    file->SeqRow(second)->Path(other);
    file->SeqRow(second)->RawFile(RawName(first));
    ASSERT_NE(CMerovanDoc::TempResultFileName(bracket, first), RawName(first));

    SetReports({}, {Summary(QStringLiteral("SummaryReport.mrt"), kSaveAsPDF)});
    Run(false, true);
    const QString pdf = RowFolder(0) + "/SummarySummaryReport.pdf";
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = Tool("pdftotext", {"-layout", pdf, "-"});
    // The Caffeine table: both rows of the name, each with its own amount.
    const qsizetype from = text.indexOf(QStringLiteral("\nCaffeine\n"));
    ASSERT_GE(from, 0) << text.toStdString();
    QStringList amounts;
    for (const QString& line : text.mid(from).split(u'\n')) {
        const QStringList cells = line.simplified().split(u' ');
        if (cells.contains(RawName(first)))
            amounts << cells.last();
        if (line.trimmed().isEmpty() && !amounts.isEmpty())
            break;
    }
    EXPECT_EQ(amounts, (QStringList{Amount("Caffeine", first), Amount("Caffeine", second)})) << text.toStdString();
    EXPECT_NE(Amount("Caffeine", first), Amount("Caffeine", second));
    ExpectCleanState();
}

// Components that do not share their amounts' unit: the title has none and each amount
// carries its own; a column whose unit is fixed (RT) keeps it; a shared response kind
// gives the response its unit. Without a plot source the plot lines add nothing.
TEST(ReportTemplate, UnitsInTheTitlesOrInTheCells) {
    CReportTemplate t;
    QString error;
    ASSERT_TRUE(t.Parse("table component, rt, response, amount\nchromatogram\ncurve\n", "T.mrt", &error))
        << error.toStdString();
    CReportData data;
    CReportSample s;
    s.components = {"A", "B"};
    for (double amount : {1.5, 2.25}) {
        CPeak p;
        p.Amount(amount);
        s.peaks.push_back(p);
        s.found.push_back(true);
        s.heightResponse.push_back(false);
    }
    s.units = {"ng/mL", "ug/L"};
    data.samples.push_back(s);
    data.components = s.components;
    CReportDocument doc;
    t.Fill(data, doc);
    ASSERT_EQ(doc.m_blocks.size(), 1u);
    const CReportBlock& table = doc.m_blocks.front();
    EXPECT_EQ(table.header, (QStringList{"Component", "RT (min)", "Response (counts x s)", "Calculated Amount"}));
    EXPECT_EQ(table.rows[0][3], QStringLiteral("1.500 ng/mL"));
    EXPECT_EQ(table.rows[1][3], QStringLiteral("2.250 ug/L"));

    // One unit for both: it goes into the title; a height response gives counts.
    data.samples[0].units = {"ng/mL", "ng/mL"};
    data.samples[0].heightResponse = {true, true};
    CReportDocument shared;
    int asked = 0;
    t.Fill(data, shared, [&](const CTemplatePlot& plot) {
        ++asked;
        EXPECT_EQ(plot.pRow, &data.samples[0].row);
        return plot.kind == CTemplatePlot::kCurve && plot.strComponent == "B" ? QImage() : QImage(8, 4, QImage::Format_RGB32);
    });
    EXPECT_EQ(shared.m_blocks[0].header[2], QStringLiteral("Response (counts)"));
    EXPECT_EQ(shared.m_blocks[0].header[3], QStringLiteral("Calculated Amount (ng/mL)"));
    EXPECT_EQ(shared.m_blocks[0].rows[0][3], QStringLiteral("1.500"));
    EXPECT_EQ(asked, 4);   // a chromatogram and a curve of each component
    ASSERT_EQ(shared.m_blocks.size(), 4u);   // the table, two chromatograms, one curve (B has none)
    EXPECT_EQ(shared.m_blocks[1].kind, CReportBlock::kImage);
    EXPECT_EQ(shared.m_blocks[3].strText, QStringLiteral("Calibration curve of A"));
}

// The S/N column prints a peak's ratio as the peak information shows it: "NA" for a peak
// without one (a manual peak on a trace without measurable noise), "INF" without noise,
// the ratio with two decimals; nothing for a component without a peak.
TEST(ReportTemplate, TheSignalToNoiseReadsAsThePeakInformationShowsIt) {
    CReportTemplate t;
    QString error;
    ASSERT_TRUE(t.Parse("table component, sn\n", "T.mrt", &error)) << error.toStdString();
    const struct {
        double ratio;
        bool found;
        const char* text;
    } cases[] = {{-1.0, true, "NA"}, {0.0, true, "INF"}, {12.3456, true, "12.35"}, {250.0, true, "250.00"},
                 {12.3456, false, "NF"}};
    CReportData data;
    CReportSample s;
    for (const auto& c : cases) {
        CPeak p;
        p.SignalToNoise(c.ratio);
        s.components << QString::number(s.components.size());
        s.peaks.push_back(p);
        s.found.push_back(c.found);
        s.heightResponse.push_back(false);
        s.units << QString();
    }
    data.samples.push_back(s);
    data.components = s.components;
    CReportDocument doc;
    t.Fill(data, doc);
    ASSERT_EQ(doc.m_blocks.size(), 1u);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(doc.m_blocks.front().rows[int(i)][1], QString::fromLatin1(cases[i].text)) << cases[i].ratio;
}

// The response ratio column is empty where the results grid shows "NA": for an internal
// standard, and for every target of a batch calibrated without internal standards (such a
// target's stored ratio of 0 printed as 0.000). Read from the demo's result file and from a
// copy whose method calibrates externally.
TEST(ReportTemplate, TheResponseRatioIsEmptyWhereTheResultsShowNA) {
    QTemporaryDir dir;
    ASSERT_TRUE(demobatch::WriteDemoBatch(dir.filePath("demo")).ok);
    QString rstPath;
    for (const QString& name : QDir(dir.filePath("demo")).entryList({QStringLiteral("Std*.RST")}, QDir::Files, QDir::Name)) {
        rstPath = dir.filePath("demo/" + name);
        break;
    }
    ASSERT_FALSE(rstPath.isEmpty());
    {
        CRsltFile rst(rstPath, 1);
        ASSERT_EQ(rst.IsError(), 0);
        for (int i = 0; i < rst.GetProcMethod()->NumComponents(); ++i)
            rst.GetProcMethod()->GetComponent(i)->ISTDReference(QString());
        rst.GetProcMethod()->GetOptions().CalibrationMode(kExternalCalibration);
        rst.FileName(dir.filePath("external.RST"));
        rst.SetSaveFlag(1);
        ASSERT_TRUE(rst.SaveToDisk()) << rst.GetErrorMessage().toStdString();
    }
    CReportTemplate t;
    QString error;
    ASSERT_TRUE(t.Parse("table component, ratio\n", "T.mrt", &error)) << error.toStdString();
    for (const QString& path : {rstPath, dir.filePath("external.RST")}) {
        SCOPED_TRACE(path.toStdString());
        const bool external = path.endsWith(QLatin1String("external.RST"));
        CDataSampleList list;
        list.strDataFile = path;
        list.strCreatedBy = QStringLiteral("analyst1;Lab Analyst;12/17/26 1:17 PM;");
        ASSERT_TRUE(list.Write(dir.filePath("DSList.txt")));
        CReportData data;
        ASSERT_TRUE(data.Read(dir.filePath("DSList.txt"), &error)) << error.toStdString();
        ASSERT_EQ(data.samples.size(), 1u);
        const CReportSample& s = data.samples.front();
        CReportDocument doc;
        t.Fill(data, doc);
        ASSERT_EQ(doc.m_blocks.size(), 1u);
        int targetsWithRatio = 0;
        for (int i = 0; i < s.components.size(); ++i) {
            const QString cell = doc.m_blocks.front().rows[i][1];
            SCOPED_TRACE(s.components[i].toStdString());
            if (external || s.internalStandard[size_t(i)] || !s.found[size_t(i)]) {
                EXPECT_EQ(cell, QString());
            } else {
                EXPECT_FALSE(cell.isEmpty());
                ++targetsWithRatio;
            }
        }
        if (!external) {
            EXPECT_GT(targetsWithRatio, 0);
        }
    }
}

} // namespace
