// Report output of a large batch, 96 samples x 20 components:
//   BM_SummaryReportPdf   the shipped summary template filled and written as PDF
//                         (a table per component, a row per sample);
//   BM_ShortSummaryXlsx   the short spreadsheet summary written;
//   BM_LongSummaryXlsx    the long spreadsheet summary (a sheet per component) written.
// Run: QT_QPA_PLATFORM=offscreen build/bench/reports/bench_reports
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "resources/ShippedTemplates.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/morlen/PageRenderer.h"
#include "suite/morlen/ReportDocument.h"
#include "suite/morlen/Summaries.h"
#include "suite/sprent/Excel.h"
#include "suite/tivrak/ReportData.h"
#include "suite/tivrak/ReportTemplate.h"

namespace {

constexpr int kSamples = 96;
constexpr int kComponents = 20;

// Points at the temporary folder that lives in main, which sets it before any benchmark runs. The
// benchmarks use it without a null check, so it must stay assigned ahead of
// RunSpecifiedBenchmarks.
QTemporaryDir* g_dir = nullptr;

CSeqRow Row(int i) {
    CSeqRow row;
    row.RowNumber(i);
    // The type repeats every eight rows: remainder 0 is a blank, 1 to 3 are standards and 4 to 7
    // unknowns. Over 96 rows that gives 12 blanks, 36 standards and 48 unknowns.
    row.SampleType(i % 8 == 0 ? kSampleBlank : i % 8 < 4 ? kSampleStdBracket : kSampleUnknown);
    row.SampleName(QStringLiteral("Sample %1").arg(i + 1));
    row.RawFile(QStringLiteral("Run_%1").arg(i + 1, 3, 10, QLatin1Char('0')));
    row.Path(QStringLiteral("/data/batch"));
    return row;
}

// Values depend on the sample and component index alone, so File and Data describe the same
// results and runs are comparable. For i = 2 and k = 3 the area is 1000 + 74 + 33 = 1107 and the
// amount 0.5 + 0.5 + 3 = 4.
CPeak Peak(int i, int k) {
    CPeak p;
    p.Area(1000.0 + 37.0 * i + 11.0 * k);
    p.Amount(0.5 + 0.25 * i + k);
    return p;
}

// Built by the lambda on the first call and kept until exit; both spreadsheet benchmarks share
// this one object. Components go in before the rows because the peak loop looks them up by
// position.
CTalloFile& File() {
    static CTalloFile file = [] {
        CTalloFile f;
        for (int k = 0; k < kComponents; ++k) {
            CComponentIO c;
            c.ComponentName(QStringLiteral("Component %1").arg(k + 1));
            f.AddOrReplaceComponent(&c);
        }
        for (int i = 0; i < kSamples; ++i) {
            const CSeqRow row = Row(i);
            f.AddSeqRow(row);
            for (int k = 0; k < kComponents; ++k) {
                const CPeak p = Peak(i, k);
                // CreatePeak may give back no row, so the calculated amount is set only when there
                // is one.
                if (CTalloResultsRow* r = f.GetComponentAt(k)->CreatePeak(&p, row.SampleType(), i))
                    r->CalculatedAmount(p.Amount());
            }
        }
        return f;
    }();
    return file;
}

CReportData Data() {
    CReportData data;
    data.bSummary = true;
    data.list.bSummary = true;
    data.list.strCreatedBy = QStringLiteral("jdoe;Jane Doe;12/19/26 9:00 AM;");
    for (int k = 0; k < kComponents; ++k)
        data.components << QStringLiteral("Component %1").arg(k + 1);
    for (int i = 0; i < kSamples; ++i) {
        CReportSample s;
        s.row = Row(i);
        s.components = data.components;
        for (int k = 0; k < kComponents; ++k) {
            // Peaks and found flags are appended together in component order, so index k means the
            // same component in both lists and in the component names.
            s.peaks.push_back(Peak(i, k));
            s.found.push_back(true);
        }
        data.samples.push_back(std::move(s));
    }
    data.fields.insert(QStringLiteral("NSAMPLES"), QString::number(kSamples));
    return data;
}

void BM_SummaryReportPdf(benchmark::State& state) {
    CReportTemplate t;
    QString error;
    if (!t.Parse(QString::fromUtf8(ShippedTemplate(QStringLiteral("SummaryReport.mrt"))), "SummaryReport.mrt", &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    // The template is parsed and the data built once, outside the loop; the timing covers only
    // filling a fresh document and writing it over the same PDF.
    const CReportData data = Data();
    const QString path = g_dir->filePath(QStringLiteral("summary.pdf"));
    for (auto _ : state) {
        CReportDocument doc;
        t.Fill(data, doc);
        if (!morlen::WriteReportPdf(doc, path, &error))
            state.SkipWithError(error.toStdString().c_str());
    }
}
BENCHMARK(BM_SummaryReportPdf)->Unit(benchmark::kMillisecond);

template <typename Summary>
void BM_Xlsx(benchmark::State& state, const char* name) {
    for (auto _ : state) {
        Summary summary;
        CExcel show, write;
        show.GetOpenExcel();
        write.GetNewExcel();
        summary.m_pTalloFile = &File();
        summary.m_pExcel1 = &show;
        summary.m_pExcel2 = &write;
        summary.m_strFileName = g_dir->filePath(QString::fromLatin1(name));
        summary.SetSignatures(QStringLiteral("CREATEDBY=jdoe;Jane Doe;12/19/26 9:00 AM;\n"));
        // Takes no arguments: the results, both Excel objects, the file name and the signatures
        // must all be set on the summary first.
        summary.DumpSummaryDataToExcel();
    }
}
void BM_ShortSummaryXlsx(benchmark::State& state) { BM_Xlsx<CShortSummary>(state, "short.xlsx"); }
void BM_LongSummaryXlsx(benchmark::State& state) { BM_Xlsx<CFullSummary>(state, "long.xlsx"); }
BENCHMARK(BM_ShortSummaryXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongSummaryXlsx)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is constructed, which is when Qt picks its platform plugin. A
    // value already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
