// Drawing speed of the chromatogram plot, offscreen:
//   BM_Trace3000   a 3,000-point trace with its found-peak marker, noise region,
//                  spectrum position and peak labels, markers handed over and drawn;
//   BM_Redraw1M    a 1,000,000-point trace redrawn (its points handed over once);
//   BM_Zoom1M      a zoom step on the 1,000,000-point trace and its redraw;
//   BM_View...     the chromatogram view's updates and zoom commands (ViewBench.cpp).
// Run: QT_QPA_PLATFORM=offscreen build/bench/plot/bench_plot
//      ... bench_plot --snapshot=/tmp/plot.png   writes the 3,000-point scene with a heading
//      as an image and exits.
#include "suite/dorvex/raw/DataObj.h"
#include "suite/dorvex/raw/MzmlWriter.h"
#include "suite/grolix/DisplaySet.h"
#include "suite/grolix/Grid.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Points at a local of main, set before any scene is built. Files written there are reused by
// later runs and vanish with the folder when main returns.
QTemporaryDir* g_dir = nullptr;

// One plot in a host widget over one raw file. The destructor body deletes grid first, then the
// members go in reverse order, so raw, declared first, outlives everything that was given its
// pointer.
struct Scene {
    std::unique_ptr<CRawfile> raw;
    QWidget host;
    Cgrid* grid = nullptr;
    CrawDisplaySet* set = nullptr;
    CcursorInput input;

    Scene(const QString& path, const CChroTrace& trace)
    {
        raw = std::make_unique<CRawfile>(path);
        host.resize(1100, 600);
        grid = new Cgrid(1, 1, &host);
        set = new CrawDisplaySet(CrawDisplaySet::kChromatogramReport);
        grid->SetClient(0, 0, set);
        // Within the 1100 x 600 host this leaves 10 pixels at the left, right and bottom, and 60
        // at the top.
        grid->SetGeometry(QRect(10, 60, 1080, 530));
        input.SetHost(&host);
        set->SetCursorInput(&input);
        set->SetTheDataObjToPlot(CDataObj(raw.get(), CRawfile::kDetectorMS));
        set->Chro().SetChroTraceParms(trace, 0, 0);
        host.show();
        // Delivers the events queued by show() here, so they do not fall into a timed loop.
        QApplication::processEvents();
    }
    ~Scene() { delete grid; }
};

QString Write3000()
{
    const QString path = g_dir->filePath(QStringLiteral("t3000.mzML"));
    // The library may call a benchmark function several times while it settles on an iteration
    // count, so the file is written once and then reused.
    if (QFile::exists(path))
        return path;
    MzmlWriter w;
    w.options.numScans = 3000;
    w.options.gridPoints = 2;
    w.options.noiseLevel = 300.0;
    w.options.baseline = 200.0;
    // The positions run 1.0, 2.1, 3.2, 4.3 and so on up to 8.7, and the heights from 2e4 to 9e4.
    // The marker that Annotate places from about 4.2 to 4.6 thus straddles the fourth peak.
    for (int i = 0; i < 8; ++i)
        w.AddAnalyte({QStringLiteral("a%1").arg(i), {250.0}, {1.0}, 1.0 + i * 1.1, 2e4 + 1e4 * i, 0.04});
    w.Write(path);
    return path;
}

QString Write1M()
{
    const QString path = g_dir->filePath(QStringLiteral("m1.mzML"));
    if (QFile::exists(path))
        return path;
    MzmlWriter w;
    w.options.numScans = 0;
    w.options.srmPoints = 1000000;
    w.options.writeTic = false;
    // All twenty calls give the same 410.2 / 205.1 pair and differ in position (0.4 to 8.95) and
    // height. BM_Redraw1M checks that they come back as one trace of 1,000,000 points.
    for (int i = 0; i < 20; ++i)
        w.AddSrm({410.2, 205.1, {0.4 + i * 0.45, 1e5 + 5e3 * i, 0.01, 0.0}});
    w.Write(path);
    return path;
}

CChroTrace MassTrace(double mz)
{
    CChroTrace t(0);
    // For 250.0 the window is 249.5 to 250.5, which takes in the 250.0 used for every analyte in
    // Write3000.
    t.MassRanges1() = {CMassRange(mz - 0.5, mz + 0.5)};
    return t;
}

CChroTrace SrmTrace()
{
    CChroTrace t(0);
    // The range has zero width, and together with the filter text it repeats the pair written by
    // Write1M. Change the numbers in both places or the trace will not be found.
    t.MassRanges1() = {CMassRange(205.1, 205.1)};
    t.Filter(CFilter(QStringLiteral("MS2 + SRM 410.20")));
    return t;
}

// A new sample's annotations, as every update hands them over.
void Annotate(Scene& s, CpeaksTrace* trace, double left)
{
    // Clearing comes first so that repeated calls replace the annotations instead of piling them
    // up, which would make each timed draw heavier than the last.
    s.set->ClearAnnotations();
    const double r = 4.6;
    // The heights at both ends come from the trace, and the FindPeak results are dereferenced
    // directly, so the trace must already hold points.
    s.set->Markers().Add(0, 0, 200.0, 210.0, left, r, 0, 0, 0, 0xFF0000, 0xFF0000, Csymbol::kFoundPeak, 1,
                         trace->FindPeak(left)->intensity, trace->FindPeak(r)->intensity, 0);
    s.set->Markers().Add(0, 0, 150.0, 450.0, 8.0, 9.0, 0, 0, 0, 0x0000FF, 0x0000FF, Csymbol::kNoiseRegion, 1, 0, 0, 0);
    CCellLink link;
    // Equal start and end times mark a single position, not a span.
    link.m_dTime1 = link.m_dTime2 = 5.5;
    s.set->NewMarker(link);
}

void BM_Trace3000(benchmark::State& state)
{
    Scene s(Write3000(), MassTrace(250.0));
    CchroDisplay& chro = s.set->Chro();
    chro.SetPeakDetectionAlgorithmAllTraces(0);
    chro.Look().m_nLabelArea = 1;
    // This first draw is outside the timed loop, so any one-time work it does is not measured. The
    // point count is then checked, so that an empty or partial trace is not timed as a fast one.
    s.set->Draw();
    CpeaksTrace* trace = s.set->GetCurrentDisplayTrace(0);
    if (!trace || trace->NumPoints() != 3000) {
        state.SkipWithError("trace not read");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        // The left edge cycles through 4.200 to 4.206, so no two successive iterations hand over
        // the same marker.
        Annotate(s, trace, 4.2 + 0.001 * (i++ % 7));
        s.set->Draw();
    }
    state.counters["labels"] = s.set->NumLabelItems();
    state.counters["markers"] = s.set->Markers().GetCount();
}

void BM_Redraw1M(benchmark::State& state)
{
    Scene s(Write1M(), SrmTrace());
    s.set->Chro().SetPeakDetectionAlgorithmAllTraces(-1);
    s.set->Draw();
    CpeaksTrace* trace = s.set->GetCurrentDisplayTrace(0);
    if (!trace || trace->NumPoints() != 1000000) {
        state.SkipWithError("trace not read");
        return;
    }
    for (auto _ : state)
        s.set->Draw();
    state.counters["points"] = trace->NumPoints();
}

void BM_Zoom1M(benchmark::State& state)
{
    Scene s(Write1M(), SrmTrace());
    s.set->Chro().SetPeakDetectionAlgorithmAllTraces(-1);
    s.set->Draw();
    int i = 0;
    for (auto _ : state) {
        // The first step zooms and the next expands, so the range stays near its starting extent
        // however many iterations run.
        if (i++ % 2)
            s.set->RangeExpand();
        else
            s.set->RangeZoom();
        s.set->Draw();
    }
}

}  // namespace

BENCHMARK(BM_Trace3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zoom1M)->Unit(benchmark::kMillisecond);

// The 3,000-point scene under a heading, as an image.
int Snapshot(const QString& path)
{
    // The result becomes the exit code of the process: 1 when there is no trace or the image
    // cannot be saved, otherwise 0.
    Scene s(Write3000(), MassTrace(250.0));
    s.set->Chro().SetPeakDetectionAlgorithmAllTraces(0);
    CpeaksTrace* trace = s.set->GetCurrentDisplayTrace(0);
    if (!trace)
        return 1;
    Annotate(s, trace, 4.2);
    const CfontAttributes font(-10, 0, 0, 0, 600, 0, 0, 0, 0, 4, 0, 2, 36, QStringLiteral("Arial"), 9);
    CtextBlock heading(90.0, 2.2, font);
    heading.Add(QStringLiteral("t3000   (Method Settings)"), 0.2, 0.1, 0x2960000);
    heading.Add(QStringLiteral("01/03/2024 09:30:00"), 40.1, 0.1, 0x2960000);
    heading.Add(QStringLiteral("Sample"), 60.1, 0.1, 0x2960000);
    heading.Add(QStringLiteral("first comment line"), 0.1, 1.1, 0x2960000);
    // Append takes no horizontal position, unlike Add. It is given the same 1.1 as the first
    // comment line.
    heading.Append(QStringLiteral("second comment line"), 1.1, 0x2960000);
    heading.UnderLine(1);
    // The tile receives the heading by pointer, so heading is declared earlier and outlives it.
    Ctile tile(90, 25, 10, 10, 0.084, 0.15, font, &heading, nullptr, nullptr);
    tile.SetClient(s.host.rect(), s.grid);
    // The range 3.0 to 7.0 shows the peaks at 3.2, 4.3, 5.4 and 6.5 with the found-peak marker and
    // the 5.5 position. The noise region at 8.0 to 9.0 falls outside it.
    s.set->SetTimeRange(3.0, 7.0);
    s.set->Chro().Look().m_nLabelArea = 1;
    QApplication::processEvents();
    QImage image(s.host.size(), QImage::Format_RGB32);
    // A new QImage holds uninitialized pixels, so whatever the tile leaves unpainted would
    // otherwise be garbage.
    image.fill(Qt::white);
    QPainter p(&image);
    tile.Draw(p, nullptr, true);
    // Painting must be finished before the image is saved.
    p.end();
    return image.save(path) ? 0 : 1;
}

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first. A
    // value set by the user is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    // Handled before the benchmark library sees the arguments, since a snapshot runs no
    // benchmarks. The prefix is 11 characters long, so --snapshot=/tmp/plot.png yields
    // /tmp/plot.png.
    for (int i = 1; i < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]).startsWith(QLatin1String("--snapshot=")))
            return Snapshot(QString::fromLocal8Bit(argv[i]).mid(11));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
