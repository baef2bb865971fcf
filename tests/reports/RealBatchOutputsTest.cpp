// The outputs of a real batch: the shared SRM files (two runs, 324 transitions) made into
// a batch by the batch tool and opened as the program opens a sequence. Every report
// section, spreadsheet summary, sample and summary report and result file is written,
// read back (pdftotext, xlsx2csv, the data library) and held, for every sample and
// component, against the results the batch tool wrote.
#include "ReportFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "platform/System.h"
#include "resources/ShippedTemplates.h"
#include "suite/dorvex/RsltFile.h"
#include "suite/dorvex/Sequence.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/morlen/PrintTarget.h"
#include "tools/makebatch/MakeBatch.h"

namespace {

const QString kSrm = QStringLiteral(MV_SHARED_DATA_DIR "/srm");

QString Tool(const QString& program, const QStringList& args) {
    const platform::ProcessResult r = platform::RunProcess(program, args, 120000, QString(), true);
    EXPECT_TRUE(r.started && r.exitCode == 0) << program.toStdString() << ": " << r.error.toStdString();
    return QString::fromUtf8(r.output);
}

QString ReadText(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

// Text without any white space: cells wrapped on more lines read as one.
QString Squashed(QString text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.remove(blanks);
}

// One line of the batch tool's results CSV.
struct Finding {
    QString sample, component;
    bool found = false;
    double rt = 0.0, area = 0.0, sn = 0.0;
    QString Rt() const { return found ? QString::number(rt, 'f', 2) : QStringLiteral("NF"); }
    QString Area() const { return found ? QString::number(area, 'f', 0) : QStringLiteral("NF"); }
    QString SignalToNoise() const {
        return !found ? QStringLiteral("NF") : sn == -1.0 ? QStringLiteral("NA") : QString::number(sn, 'f', 2);
    }
};

class RealBatch : public ReportFixture {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(kSrm + "/components.csv"))
            GTEST_SKIP() << "no shared SRM data at " << kSrm.toStdString();
        ReportFixture::SetUp();
        makebatch::Request req;
        req.samplesCsv = kSrm + "/samples.csv";
        req.componentsCsv = kSrm + "/components.csv";
        req.outFolder = Path("batch");
        req.resultsCsv = Path("results.csv");
        const makebatch::Result r = makebatch::MakeBatch(req);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        sequence = r.sequencePath;
        Open();
        const QStringList lines = ReadText(Path("results.csv")).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines.mid(1)) {
            const QStringList f = line.split(u',');
            ASSERT_EQ(f.size(), 9) << line.toStdString();
            findings << Finding{f[0], f[1], f[2] == u"1", f[3].toDouble(), f[6].toDouble(), f[8].toDouble()};
        }
        ASSERT_EQ(findings.size(), 648);
        for (int i = 0; i < doc->GetTalloFile()->NumComponents(); ++i)
            components << doc->GetTalloFile()->GetComponentAt(i)->Name();
        ASSERT_EQ(components.size(), 324);
    }
    void Open() {
        prompts.ExpectDialog("10737", platform::IDOK);
        ASSERT_TRUE(doc->OpenSequenceFile(sequence));
        doc->CompleteOpen();
        doc->ReleaseReplacedDocument();
        bracket = doc->GetKVRFile()->CurrentBracket();
        ASSERT_NE(bracket, nullptr);
    }
    // The findings of one sample, in the batch's order of components.
    QList<Finding> Of(const QString& sample) const {
        QList<Finding> out;
        for (const Finding& f : findings)
            if (f.sample == sample)
                out << f;
        return out;
    }
    QStringList Samples() const {
        QStringList out;
        for (int i = 0; i < doc->GetTalloFile()->NumSeqRows(); ++i)
            out << doc->GetTalloFile()->SeqRow(i)->SampleName();
        return out;
    }
    // Runs the generator's sections and summaries: the sections printed as PDF.
    void RunGenerator(const QString& pdfFolder) {
        PdfPrintTarget printer(pdfFolder);
        morlen::SetPrintTarget(&printer);
        auto* job = new COstrelReportThread(*doc->GetTalloFile(), 0);
        ASSERT_TRUE(job->m_bConstructed);
        job->m_hAbortEvent = doc->GetAbortEvent();
        job->m_bComponentReport = true;
        job->m_bShortExcelSummary = true;
        job->m_bFullExcelSummary = true;
        prompts.ExpectDialog("PageSetup", platform::IDOK);
        ASSERT_TRUE(job->StartThread());
        ASSERT_TRUE(WaitForReportJobs(600000));
        morlen::SetPrintTarget(nullptr);
        ASSERT_EQ(printer.Count(), 1);
    }

    QString sequence;
    QList<Finding> findings;
    QStringList components;
};

// The peak integration report and both spreadsheets: a table or sheet per component with
// a row per sample; the results' RT and area, "NF" where nothing was found; no number cut,
// no row lost on 40-odd pages.
TEST_F(RealBatch, SectionsAndSpreadsheetsShowEveryFindingOfTheBatchTool) {
    QDir().mkpath(Path("printed"));
    RunGenerator(Path("printed"));

    // The report's text, cell after cell: each component's heading, then its samples.
    const QString report = Squashed(Tool("pdftotext", {"-raw", Path("printed/printed_1.pdf"), "-"}));
    qsizetype at = 0;
    for (const QString& component : components) {
        at = report.indexOf(component, at);
        ASSERT_GE(at, 0) << component.toStdString();
        for (const QString& sample : Samples()) {
            const Finding f = [&] {
                for (const Finding& x : Of(sample))
                    if (x.component == component)
                        return x;
                return Finding{};
            }();
            // Sample, raw file, type, (no level), RT, response (the area: no internal
            // standards), the ratio, amount and % difference "NF" or nothing.
            const QString row = sample + sample + "Unknown" + f.Rt() + f.Area() + (f.found ? "" : "NFNFNF");
            const qsizetype next = report.indexOf(row, at);
            ASSERT_GE(next, 0) << component.toStdString() << " in " << sample.toStdString() << ": "
                               << row.toStdString() << "\n near: " << report.mid(at, 300).toStdString();
            at = next + row.size();
        }
    }

    // The long summary: the sheet of each component named in its rows (a name longer
    // than a sheet's 31 characters is cut in the sheet's name).
    const QString file = Base() + "_Long_Summary.xlsx";
    const QString all = Tool("xlsx2csv", {"-a", file});
    QMap<QString, QStringList> rowsOf;
    QString header;
    for (const QString& line : all.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u"Sample,")) {
            header = line;
            continue;
        }
        const QStringList cells = line.split(u',');
        if (cells.size() == header.count(u',') + 1)
            rowsOf[cells.last()] << line;
    }
    const QStringList columns = header.split(u',');
    ASSERT_EQ(columns.last(), "Component");
    const qsizetype rt = columns.indexOf("RT"), response = columns.indexOf("Response"),
                    status = columns.indexOf("Peak Status");
    for (const QString& component : components) {
        ASSERT_EQ(rowsOf[component].size(), 2) << component.toStdString();
        for (int i = 0; i < 2; ++i) {
            const QStringList cells = rowsOf[component][i].split(u',');
            const QList<Finding> mine = Of(cells[0]);
            const Finding& f = mine[components.indexOf(component)];
            ASSERT_EQ(f.component, component);
            EXPECT_EQ(cells[rt], f.Rt()) << component.toStdString();
            if (f.found)
                EXPECT_NEAR(cells[response].toDouble(), f.area, 0.5) << component.toStdString();
            else
                EXPECT_EQ(cells[response], "NF") << component.toStdString();
            EXPECT_EQ(cells[status] == "Not Found", !f.found) << cells[status].toStdString();
        }
    }

    // The short summary: an amount per sample and component, "NF" where not found (the
    // batch is uncalibrated: no amount elsewhere).
    const QStringList shortRows =
        Tool("xlsx2csv", {"-n", "Short Summary", Base() + "_Short_Summary.xlsx"}).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(shortRows.size(), 3);
    EXPECT_EQ(shortRows[0].split(u',').mid(4), components);
    for (const QString& line : shortRows.mid(1)) {
        const QStringList cells = line.split(u',');
        const QList<Finding> mine = Of(cells[0]);
        for (int k = 0; k < components.size(); ++k)
            EXPECT_EQ(cells.value(4 + k), mine[k].found ? QString() : QStringLiteral("NF")) << components[k].toStdString();
    }
}

// The sample report of each sample, as text and as PDF: a row per component of the
// batch, in its order, the results' RT, area and S/N, "NF" for a peak not found (such a
// component was left out of the report before); the summary report lists every component.
TEST_F(RealBatch, SampleReportsListEveryComponentWithTheFindingsOfTheBatchTool) {
    WriteShippedTemplate(QStringLiteral("SampleReport.mrt"), Path("batch"));
    WriteShippedTemplate(QStringLiteral("SummaryReport.mrt"), Path("batch"));
    SetReports({Report(QStringLiteral("SampleReport.mrt"), kSaveAsText, true),
                Report(QStringLiteral("SampleReport.mrt"), kSaveAsPDF, true)},
               {Summary(QStringLiteral("SummaryReport.mrt"), kSaveAsText)});
    Select({0, 1});
    auto* job = new CMerovanReportThread(*bracket);
    job->m_bSampleReports = true;
    job->m_bSummaryReports = true;
    RunToEnd(job);
    for (int row = 0; row < 2; ++row) {
        const QString base = Path("batch/") + RawName(row) + "SampleReport";
        const QStringList lines = ReadText(base + ".txt").split(u'\n');
        const qsizetype dashes = lines.indexOf(QRegularExpression("^-+  -+.*"));
        ASSERT_GT(dashes, 0);
        EXPECT_EQ(lines[dashes - 1].simplified(), "Component RT (min) Area (counts x s) Response (counts x s) "
                                                  "Response Ratio Calculated Amount (ng/mL) S/N");
        const QList<Finding> mine = Of(doc->GetTalloFile()->SeqRow(row)->SampleName());
        QStringList expected, got;
        for (const Finding& f : mine) {
            // Component, RT, area, response (the area), no ratio or amount, S/N.
            expected << QStringList{f.component, f.Rt(), f.Area(), f.Area()}.join(u' ')
                            + (f.found ? QString() : QStringLiteral(" NF NF")) + u' ' + f.SignalToNoise();
        }
        for (qsizetype i = dashes + 1; i < lines.size() && !lines[i].trimmed().isEmpty(); ++i)
            got << lines[i].simplified();
        EXPECT_EQ(got, expected);
        // The PDF holds the same rows in the same order, none cut, over its pages.
        const QString pdf = Squashed(Tool("pdftotext", {"-raw", base + ".pdf", "-"}));
        qsizetype at = 0;
        for (const QString& r : expected) {
            const qsizetype next = pdf.indexOf(Squashed(r), at);
            ASSERT_GE(next, 0) << r.toStdString() << " in the PDF of " << RawName(row).toStdString();
            at = next;
        }
    }
    const QString summary = ReadText(Path("batch/SummarySummaryReport.txt"));
    const QString line = summary.split(u'\n').filter(QRegularExpression("^Components: ")).value(0);
    EXPECT_EQ(line, "Components: " + components.join(", "));
}

} // namespace
