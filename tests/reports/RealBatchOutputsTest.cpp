// The outputs of a real batch: the shared SRM files (two runs, 324 transitions) made into
// a batch by the batch tool and opened as the program opens a sequence. Every report
// section, spreadsheet summary, sample and summary report and result file is written,
// read back (pdftotext, xlsx2csv, the data library) and held, for every sample and
// component, against the results the batch tool wrote.
#include "ReportFixture.h"

#include <QDir>
#include <QFile>
#include <QCborMap>
#include <QCborValue>
#include <QRegularExpression>
#include <QSet>

#include "platform/System.h"
#include "resources/ShippedTemplates.h"
#include "suite/dorvex/RsltFile.h"
#include "suite/dorvex/Sequence.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/morlen/PrintTarget.h"
#include "tools/makebatch/MakeBatch.h"
#include "resources/Hints.h"
#include "views/PeakInfoModel.h"
#include "views/ResultsGridTab.h"
#include "views/ResultsView.h"
#include "views/core/ResultsGridRows.h"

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
        Inputs(&req.samplesCsv, &req.componentsCsv);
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
    // The batch tool's two files.
    virtual void Inputs(QString* samples, QString* components) {
        *samples = kSrm + "/samples.csv";
        *components = kSrm + "/components.csv";
    }
    // A notice the open shows before the sample types (none).
    virtual void ExpectOpenNotices() {}
    void Open() {
        ExpectOpenNotices();
        prompts.ExpectDialog("10737", platform::IDOK);
        ASSERT_TRUE(doc->OpenSequenceFile(sequence));
        doc->m_nSource = kSourceSequence;   // as the open's dispatch sets it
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
    void RunGenerator(const QString& pdfFolder) { PrintGeneratorJob(pdfFolder, true); }

    // The results grid's texts of every sample row of a component, "NA" and "Undefined"
    // as the empty cells of the reports, by sample name.
    struct GridRow {
        QString rt, response, istd, ratio, specified, amount, diff;
    };
    QMap<QString, GridRow> GridRows(CResultsView& view, const QString& component) {
        doc->SelectComponentByName(component, true);
        doc->UpdateViews(nullptr, kHintComponentChanged);
        QCoreApplication::processEvents();
        CResultsGridTab* g = view.CurrentGrid();
        QMap<QString, GridRow> rows;
        const auto text = [g](ROWCOL r, ROWCOL c) {
            const QString t = g->Model().GetText(r, c);
            return t == u"NA" || t == u"Undefined" ? QString() : t;
        };
        for (ROWCOL r = 1; r <= g->GetRowCount(); ++r)
            rows[g->Model().GetText(r, kColSampleName)] =
                GridRow{text(r, kColRT),           text(r, kColResponse),         text(r, kColISTDResponse),
                        text(r, kColResponseRatio), text(r, kColSpecifiedAmount), text(r, kColCalculatedAmount),
                        text(r, kColPercentDiff)};
        return rows;
    }
    std::unique_ptr<CResultsView> MakeView() {
        doc->m_nViewAllSamples = 1;
        std::unique_ptr<CResultsView> view(static_cast<CResultsView*>(CResultsView::CreateObject(doc.get(), nullptr)));
        view->resize(1400, 600);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->SwitchTab(0);
        return view;
    }

    // Every result row of the document: status, RT, edges, area, heights, S/N, response,
    // ratio and amount, to the last digit.
    QStringList Snapshot() const {
        QStringList out;
        const CTalloFile* file = doc->GetTalloFile();
        for (int k = 0; k < file->NumComponents(); ++k) {
            CTalloComponent* c = const_cast<CTalloFile*>(file)->GetComponentAt(k);
            for (int i = 0; i < file->NumSeqRows(); ++i) {
                CTalloResultsRow* r = c->GetTalloResultsRow(file->SeqRow(i)->RowNumber());
                if (!r)
                    continue;
                QStringList v{c->Name(), file->SeqRow(i)->SampleName(), QString::number(r->PeakStatus())};
                for (double d : {r->RetentionTime(), r->Response(), r->ISTDResponse(), r->ResponseRatio(),
                                 r->CalculatedAmount()})
                    v << QString::number(d, 'g', 17);
                if (const CPeak* p = r->Peak())
                    for (double d : {p->LeftRT(), p->ApexRT(), p->RightRT(), p->Area(), p->ApexHeight(), p->ApexBase(),
                                     p->SignalToNoise()})
                        v << QString::number(d, 'g', 17);
                out << v.join(u' ');
            }
        }
        return out;
    }
    // The long summary's rows by component (the last column), each as its cells, and the
    // header's columns.
    QMap<QString, QList<QStringList>> LongSummary(QStringList* columns) const {
        const QString all = Tool("xlsx2csv", {"-a", Base() + "_Long_Summary.xlsx"});
        QMap<QString, QList<QStringList>> rowsOf;
        for (const QString& line : all.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList cells = line.split(u',');
            if (line.startsWith(u"Sample,Raw File,")) {
                *columns = cells;
                continue;
            }
            if (!columns->isEmpty() && cells.size() == columns->size())
                rowsOf[cells.last()] << cells;
        }
        return rowsOf;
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
    QStringList columns;
    const QMap<QString, QList<QStringList>> rowsOf = LongSummary(&columns);
    ASSERT_EQ(columns.value(columns.size() - 1), "Component");
    const qsizetype rt = columns.indexOf("RT"), response = columns.indexOf("Response"),
                    status = columns.indexOf("Peak Status");
    for (const QString& component : components) {
        ASSERT_EQ(rowsOf.value(component).size(), 2) << component.toStdString();
        for (int i = 0; i < 2; ++i) {
            const QStringList cells = rowsOf.value(component).value(i);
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
    // The bracket, the titles (the components, then the excluded standards' column), a
    // row per sample.
    ASSERT_EQ(shortRows.size(), 4);
    EXPECT_TRUE(shortRows[0].contains(doc->BracketHeading())) << shortRows[0].toStdString();
    EXPECT_EQ(shortRows[1].split(u',').mid(4), components + QStringList{"Excluded Standard Of"});
    for (const QString& line : shortRows.mid(2)) {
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

namespace {

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// "Save all Result files" on the real batch: each sample's result file read back holds
// the batch tool's peaks to the last digit (a component not found keeps its entry with no
// peak), and the batch opened again from its files has the same results. A damaged or
// newer result file is refused naming the file and its fault, and the document and the
// file stay as they were.
TEST_F(RealBatch, ResultFilesWrittenReadBackAndOpenedAgainKeepEveryNumber) {
    const QStringList before = Snapshot();
    ASSERT_EQ(before.size(), 648);
    doc->OnSaveAllResultFiles();
    for (int row = 0; row < 2; ++row) {
        const QString path = Path("batch/") + RawName(row) + ".RST";
        CRsltFile rst(path, 1);
        ASSERT_EQ(rst.IsError(), 0) << rst.GetErrorMessage().toStdString();
        QStringList entries;
        for (int i = 0; i < rst.NumComponentEntries(); ++i)
            entries << rst.ComponentEntryName(i);
        EXPECT_EQ(entries, components);
        const QStringList lines = ReadText(Path("results.csv")).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            const QStringList f = line.split(u',');
            if (f[0] != rst.GetSeqRow()->SampleName())
                continue;
            const CPeak* p = rst.GetPeak(f[1]);
            ASSERT_EQ(p != nullptr, f[2] == u"1") << f[1].toStdString();
            if (!p)
                continue;
            EXPECT_EQ(p->ApexRT(), f[3].toDouble()) << f[1].toStdString();
            EXPECT_EQ(p->LeftRT(), f[4].toDouble()) << f[1].toStdString();
            EXPECT_EQ(p->RightRT(), f[5].toDouble()) << f[1].toStdString();
            EXPECT_NEAR(p->Area(), f[6].toDouble(), 1e-9 * f[6].toDouble()) << f[1].toStdString();
            EXPECT_NEAR(p->ApexHeight() - p->ApexBase(), f[7].toDouble(), 1e-9 * f[7].toDouble()) << f[1].toStdString();
            EXPECT_NEAR(p->SignalToNoise(), f[8].toDouble(), 1e-9 * std::abs(f[8].toDouble())) << f[1].toStdString();
        }
    }
    Open();
    EXPECT_EQ(Snapshot(), before);

    const QString path = Path("batch/") + RawName(1) + ".RST";
    const QByteArray good = ReadBytes(path);
    const auto newer = [](const QByteArray& g) {
        QCborValue v = QCborValue::fromCbor(g);
        if (v.isTag())
            v = v.taggedValue();
        QCborMap top = v.toMap();
        top.insert(QStringLiteral("version"), 99);
        return QCborValue(top).toCbor();
    };
    const struct {
        const char* name;
        QByteArray bytes;
        const char* why;
    } cases[] = {{"truncated", good.left(good.size() / 2), "truncated"},
                 {"newer version", newer(good), "newer than this program reads"},
                 {"not a result file", ReadBytes(sequence), "not a Merovan .RST"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, c.bytes);
        prompts.ExpectMessage(platform::IDOK, QDir::toNativeSeparators(path));
        EXPECT_FALSE(doc->OpenSequenceFile(sequence));
        const QString message = prompts.Questions().isEmpty() ? QString() : prompts.Questions().last().text;
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.why))) << message.toStdString();
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(ReadBytes(path), c.bytes) << "the file is left as it is";
    }
    WriteBytes(path, good);
}

// The same files as a calibrated batch: the first run a standard of one level, the
// second an unknown diluted twofold; each compound's first heavy transition the
// internal standard of its light ones; every third target a fixed slope and intercept
// (so that the unknown gets amounts), the others the level's amount.
class CalibratedRealBatch : public RealBatch {
protected:
    void Inputs(QString* samples, QString* components) override {
        *samples = Path("cal-samples.csv");
        *components = Path("cal-components.csv");
        QFile s(*samples);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write(QStringLiteral("order,name,type,level,raw,folder,dilution\n"
                               "1,Std Sacc2,Std Clear,L1,170808_Jonathan_yeast_Sacc2_1x.mzML,%1,1\n"
                               "2,Sacc3 [x2],Unknown,,170808_Jonathan_yeast_Sacc3_1x.mzML,%1,2\n")
                    .arg(kSrm)
                    .toUtf8());
        const QStringList lines = ReadText(kSrm + "/components.csv").split(u'\n', Qt::SkipEmptyParts);
        ASSERT_TRUE(lines[0].startsWith("name,kind,istd,"));
        QMap<QString, QString> heavy;
        for (const QString& line : lines.mid(1)) {
            const QString name = line.section(u',', 0, 0);
            if (name.endsWith(u".Heavy") && !heavy.contains(name.section(u'.', 0, 0)))
                heavy[name.section(u'.', 0, 0)] = name;
        }
        QStringList out{lines[0] + ",slope,intercept,amount,cal:L1,qc:Q1"};
        for (int i = 1; i < lines.size(); ++i) {
            QStringList f = lines[i].split(u',');
            const QString name = f[0];
            const QString istd = heavy.value(name.section(u'.', 0, 0));
            if (name.endsWith(u".Heavy")) {
                f[1] = "ISTD";
                f << "" << "" << "10" << "" << "";
            } else {
                f[2] = istd;
                if (i % 3 == 1)
                    f << (istd.isEmpty() ? "2500" : "0.05") << (istd.isEmpty() ? "100" : "0.001") << "" << "" << "";
                else
                    f << "" << "" << "" << "5" << "4";
            }
            out << f.join(u',');
        }
        QFile c(*components);
        ASSERT_TRUE(c.open(QIODevice::WriteOnly));
        c.write((out.join(u'\n') + u'\n').toUtf8());
    }
    // Components of a fixed calibration have no level L1: the standard gets no result row
    // for them.
    void ExpectOpenNotices() override { prompts.ExpectMessage(platform::IDOK, "matching level"); }
};

// Same within the last decimal a text shows ("" and "NF" exactly).
bool SameNumber(const QString& cell, const QString& shown) {
    if (shown.isEmpty() || shown == u"NF" || cell.isEmpty() || cell == u"NF")
        return cell == shown;
    const qsizetype dot = shown.indexOf(u'.');
    const int decimals = dot < 0 ? 0 : int(shown.size() - dot - 1);
    return std::abs(cell.toDouble() - shown.toDouble()) <= 0.5 * std::pow(10.0, -decimals) + 1e-9 * std::abs(shown.toDouble());
}

// Grid, peak integration report, both spreadsheets and the peak information show, for
// every sample and component, the same RT, responses, ratio, amounts and % difference,
// and the RT, area and S/N of the batch tool.
TEST_F(CalibratedRealBatch, GridSectionsSpreadsheetsAndPeakInformationShowTheSameNumbers) {
    QDir().mkpath(Path("printed"));
    RunGenerator(Path("printed"));
    const QString report = Squashed(Tool("pdftotext", {"-raw", Path("printed/printed_1.pdf"), "-"}));
    QStringList columns;
    const QMap<QString, QList<QStringList>> longRows = LongSummary(&columns);
    const QStringList shortRows =
        Tool("xlsx2csv", {"-n", "Short Summary", Base() + "_Short_Summary.xlsx"}).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(shortRows.size(), 4);
    const std::unique_ptr<CResultsView> view = MakeView();
    CTalloFile* file = doc->GetTalloFile();
    int amounts = 0, rows = 0;
    qsizetype at = 0;
    for (int k = 0; k < components.size(); ++k) {
        const QString& component = components[k];
        SCOPED_TRACE(component.toStdString());
        const QMap<QString, GridRow> grid = GridRows(*view, component);
        at = report.indexOf(component, at);
        ASSERT_GE(at, 0);
        CTalloComponent* pComponent = file->GetComponent(component);
        for (int i = 0; i < file->NumSeqRows(); ++i) {
            const CSeqRow& row = *file->SeqRow(i);
            SCOPED_TRACE(row.SampleName().toStdString());
            CTalloResultsRow* r = pComponent->GetTalloResultsRow(row.RowNumber());
            ASSERT_EQ(grid.contains(row.SampleName()), r != nullptr);
            const QList<QStringList> longOf = longRows.value(component);
            const QStringList cells = i < longOf.size() ? longOf[i] : QStringList();
            ASSERT_EQ(cells.value(0), row.SampleName());
            if (!r)
                continue;
            ++rows;
            const GridRow g = grid[row.SampleName()];
            const Finding f = Of(row.SampleName()).value(k);
            ASSERT_EQ(f.component, component);
            EXPECT_EQ(g.rt, f.Rt());
            EXPECT_EQ(g.response, f.Area());
            // The report's row, cell after cell.
            const QString pdfRow = Squashed(row.SampleName() + row.RawFile() + SampleTypeText(row.SampleType())
                                            + row.CalLevel() + g.rt + g.response + g.istd + g.ratio + g.specified
                                            + g.amount + g.diff);
            const qsizetype next = report.indexOf(pdfRow, at);
            ASSERT_GE(next, 0) << pdfRow.toStdString() << "\n near: " << report.mid(at, 400).toStdString();
            at = next + pdfRow.size();
            // The long summary's cells.
            const struct {
                const char* column;
                QString shown;
            } values[] = {{"RT", g.rt},
                          {"Response", g.response},
                          {"ISTD Response", g.istd},
                          {"Response Ratio", g.ratio},
                          {"Specified Amount", g.specified},
                          {"Calculated Amount", g.amount},
                          {"% Diff", g.diff}};
            for (const auto& v : values)
                EXPECT_TRUE(SameNumber(cells.value(columns.indexOf(v.column)), v.shown))
                    << v.column << ": " << cells.value(columns.indexOf(v.column)).toStdString() << " for "
                    << v.shown.toStdString();
            EXPECT_TRUE(SameNumber(shortRows[i + 2].split(u',').value(4 + k), g.amount))
                << shortRows[i + 2].split(u',').value(4 + k).toStdString() << " for " << g.amount.toStdString();
            // The peak information of the row's peak.
            if (const CPeak* p = r->Peak()) {
                const CComponentIO* pSettings = std::as_const(*pComponent).GetComponent(r->PeakType(), row.RowNumber());
                const peakinfo::InfoValues info =
                    peakinfo::InfoPageValues(p, pSettings ? pSettings : &pComponent->MethodSettings(), true, doc->m_nRTPrecision, 3);
                QMap<QString, QString> field;
                for (const peakinfo::NumberField& nf : info.fields)
                    field[nf.label] = peakinfo::FieldText(nf);
                EXPECT_EQ(field["Apex (min)"], g.rt);
                EXPECT_EQ(field["Area (cts-sec)"], QString::number(f.area, 'f', 2));
                EXPECT_EQ(info.signalToNoise, f.SignalToNoise());
                // The page shows two decimals, and the amount the peak record holds: an
                // internal standard's own (the grid's "NA") too.
                const QString amount = field["Calculated Amount"];
                if (pComponent->ComponentType() != kComponentISTD) {
                    EXPECT_TRUE(g.amount.isEmpty() ? amount == u"NA" : SameNumber(g.amount, amount))
                        << amount.toStdString() << " for " << g.amount.toStdString();
                }
            }
            if (!g.amount.isEmpty() && g.amount != u"NF")
                ++amounts;
        }
    }
    EXPECT_EQ(rows, 648 - 81);   // the standard has no row for the 81 targets of a fixed calibration
    EXPECT_GT(amounts, 50);
}


// The long summary's expected response and its % difference belong to an amount, as the
// amount's % difference does: a row whose amount is not there (no valid curve, an
// unknown, an internal standard not found) shows neither, not 0.000 and 0.00, and a
// peak not found reads "NF" in both.
TEST_F(CalibratedRealBatch, LongSummaryGivesAnExpectedResponseOnlyBesideAnAmount) {
    auto* job = new COstrelReportThread(*doc->GetTalloFile(), 0);
    ASSERT_TRUE(job->m_bConstructed);
    job->m_hAbortEvent = doc->GetAbortEvent();
    job->m_bFullExcelSummary = true;
    ASSERT_TRUE(job->StartThread());
    ASSERT_TRUE(WaitForReportJobs(600000));
    QStringList columns;
    const QMap<QString, QList<QStringList>> rowsOf = LongSummary(&columns);
    const qsizetype diff = columns.indexOf("% Diff"), expected = columns.indexOf("Expected Response"),
                    responseDiff = columns.indexOf("Response % Diff"), status = columns.indexOf("Peak Status");
    ASSERT_GT(diff, 0);
    ASSERT_GT(expected, 0);
    ASSERT_GT(responseDiff, 0);
    int rows = 0, notFound = 0;
    for (const QString& component : components)
        for (const QStringList& cells : rowsOf.value(component)) {
            if (cells.value(status).isEmpty())
                continue;   // no result row
            SCOPED_TRACE((component + u' ' + cells[0]).toStdString());
            // Nothing, "NF" or a number, as the % difference is.
            const auto kind = [](const QString& cell) { return cell.isEmpty() || cell == u"NF" ? cell : QString("number"); };
            EXPECT_EQ(kind(cells[expected]), kind(cells[diff])) << cells[expected].toStdString();
            EXPECT_EQ(kind(cells[responseDiff]), kind(cells[diff])) << cells[responseDiff].toStdString();
            ++rows;
            notFound += cells[diff] == u"NF";
        }
    EXPECT_EQ(rows, 648 - 81);
    EXPECT_GT(notFound, 50);
}

// The printed short summary of the batch: a column per component is far wider than a
// page, so the table is set in parts, each with the samples' columns: every component's
// title and every amount whole (they were squeezed to a character or two a line).
TEST_F(CalibratedRealBatch, PrintedShortSummaryShowsEveryAmountWhole) {
    QDir().mkpath(Path("printed"));
    PdfPrintTarget printer(Path("printed"));
    morlen::SetPrintTarget(&printer);
    auto* job = new COstrelReportThread(*doc->GetTalloFile(), 0);
    ASSERT_TRUE(job->m_bConstructed);
    job->m_hAbortEvent = doc->GetAbortEvent();
    job->m_bShortExcelSummary = true;
    job->m_bPrintShortSummary = true;
    prompts.ExpectDialog("PageSetup", platform::IDOK);
    ASSERT_TRUE(job->StartThread());
    ASSERT_TRUE(WaitForReportJobs(600000));
    morlen::SetPrintTarget(nullptr);
    ASSERT_EQ(printer.Count(), 1);
    const QString text = Tool("pdftotext", {"-raw", Path("printed/printed_1.pdf"), "-"});
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList tokens = text.split(blanks, Qt::SkipEmptyParts);
    const QSet<QString> words(tokens.begin(), tokens.end());
    CTalloFile* file = doc->GetTalloFile();
    int amounts = 0;
    for (const QString& component : components) {
        EXPECT_TRUE(words.contains(component)) << component.toStdString();
        for (int i = 0; i < file->NumSeqRows(); ++i) {
            const CTalloResultsRow* r = file->GetComponent(component)->GetTalloResultsRow(file->SeqRow(i)->RowNumber());
            if (!r || file->GetComponent(component)->ComponentType() == kComponentISTD || IsNoValue(r->CalculatedAmount()))
                continue;
            const QString amount = QString::number(r->CalculatedAmount(), 'f', 3);
            EXPECT_TRUE(words.contains(amount)) << component.toStdString() << ": " << amount.toStdString();
            ++amounts;
        }
    }
    EXPECT_GT(amounts, 50);
}

} // namespace
