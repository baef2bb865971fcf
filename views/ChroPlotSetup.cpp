// The chromatogram plot set-up: what is plotted, its axis labelling, markers, time range
// and the peak handed to the plot.

#include "views/TalloChroSpecView.h"

#include <QDir>
#include <QFileInfo>

#include "compliance/AppServices.h"
#include "document/MerovanDoc.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/RsltFile.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/setlan/Setlan.h"

namespace {

constexpr COLORREF kRed = 0x0000FF;

// The result file beside a raw file: its folder and base name with ".rst" in any case.
QString ResultFileBeside(const QString& rawPath) {
    const QFileInfo raw(rawPath);
    const QDir dir = raw.absoluteDir();
    const QString wanted = raw.completeBaseName() + QStringLiteral(".rst");
    const QStringList found = dir.entryList({raw.completeBaseName() + QStringLiteral(".*")}, QDir::Files);
    for (const QString& name : found)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return {};
}

bool ResultFileOpens(const QString& rawPath) {
    const QString path = ResultFileBeside(rawPath);
    if (path.isEmpty())
        return false;
    const CRsltFile file(path, 1);
    return !file.IsError() && file.GetErrorCode() == 0;
}

} // namespace

bool CTalloChroSpecView::SetupChromatogram(CrawDisplaySet* pSet, CPeak* pPeak, CcursorInput* pInput,
                                           CComponentIO* pSettings, CRawfile* pRawfile, unsigned nDisplayFlags,
                                           int ePeakType, CPeakOptions, CrawDisplaySet::CellLink link, int,
                                           bool bZoomX, double dFrom, double dTo, double dExpectedRT) {
    // 1.
    if (!pRawfile || !pSet)
        return false;
    CchroDisplay& chro = pSet->Chro();
    // 2.
    CChroTrace trace(0);
    chro.SetChroTraceParms(trace, 0, -1);
    // 3.
    const int detector = pSettings ? pSettings->VirtualDeviceType() : 0;
    const CDataObj data(pRawfile, detector);
    pSet->SetTheDataObjToPlot(data, 0, 0);
    // 4. The detector's axis defaults, only when the detector changed.
    // The document keeps the detector last plotted (a set-up without one keeps its own).
    static int s_nLastChroDetector = -1;
    CMerovanDoc* pDoc = AppServices().GetDocument();
    int* pLast = pDoc ? &pDoc->m_nLastChroDetector : &s_nLastChroDetector;
    if (data.DetectorType() != *pLast) {
        *pLast = data.DetectorType();
        CgraphReport& report = pSet->ChroReport();
        const bool fromDetector = GetPelorixDefaultIsLabelFromDetectorForDevice(detector) != 0;
        const bool defaultScaling = GetPelorixDefaultScalingForDevice(detector) == 0;
        report.SetLabelFromDetector(fromDetector);
        report.SetDefaultScaling(defaultScaling);
        pSet->SpecReport().SetLabelFromDetector(fromDetector);
        pSet->SpecReport().SetDefaultScaling(defaultScaling);
        report.SetYAxisName(0, GetPelorixDefaultUserLabelForDevice(detector));
    }
    // 5.
    pSet->SetCursorInput(pInput);
    pSet->ClearAnnotations();
    chro.ActionsClearAll(0);
    chro.SetFlags(1, 1);
    // 6.
    if ((nDisplayFlags & 0x1) && link.m_dTime1 >= 0.0)
        pSet->NewMarker(link);
    // 7.
    if (!pSettings) {
        chro.SetChroTraceParms(trace, 0, 0);
        return false;
    }
    // 8.
    const int smoothing = pSettings->SmoothingPoints();
    chro.SetSmoothingUsage(smoothing > 0 ? 1 : 0);
    chro.SetNumSmoothingPoints(smoothing > 0 ? smoothing : 0);
    // 9.
    trace.TraceType(pSettings->ChroTraceTypes());
    trace.SecondTrace(pSettings->SecondTraceFlag());
    trace.SecondTraceType(pSettings->SecondTraceType());
    trace.Operator(pSettings->SecondTraceFlag() ? pSettings->TraceOperator() : -1);
    trace.Value(pSettings->TraceValue());
    // 10.
    if (detector == CRawfile::kDetectorMS || detector == CRawfile::kDetectorPDA) {
        const int type = pSettings->ChroTraceTypes();
        const bool second = pSettings->SecondTraceFlag() != 0;
        if (type == 1 || type == 22) {
            trace.MassRanges1().clear();
            trace.MassRanges2() = second ? pSettings->MassRanges() : QList<CMassRange>();
        } else {
            trace.MassRanges1() = pSettings->MassRanges();
            trace.MassRanges2() = second ? pSettings->MassRanges2() : QList<CMassRange>();
        }
    }
    // 11.
    trace.Filter(pSettings->ScanFilter());
    // 12.
    const int kind = (nDisplayFlags & 0x20) ? Csymbol::kFoundPeak : Csymbol::kFoundPeakFixed;
    chro.Markers().Remove(kind);

    bool bResult = false;
    double runStart = 0.0, runEnd = 0.0;
    {
        const CRawRunHeader header = data.GetRunHeader();
        runStart = header.startTime;
        runEnd = header.endTime;
    }
    // The view width about a time, cut at the run's start and end; false for a width of
    // 0 or less.
    const auto window = [&](double centre, double& from, double& to) {
        const double half = 0.5 * pSettings->RTViewWidth();
        if (!(half > 0.0))
            return false;
        from = centre - half;
        to = centre + half;
        if (runEnd > runStart) {
            if (from <= runStart)
                from = runStart;
            if (to >= runEnd)
                to = runEnd;
        }
        return to > from;
    };
    if (pPeak) {
        // 13. Noise region.
        chro.Markers().Remove(Csymbol::kNoiseRegion);
        if (pPeak->m_bUsedNoiseRegion && pSettings->NoiseRegionEnd() > 0.0)
            chro.Markers().Add(0, 0, pPeak->m_dNoiseLevel1, pPeak->m_dNoiseLevel2, pSettings->NoiseRegionStart(),
                               pSettings->NoiseRegionEnd(), 0, 0, 0, kRed, kRed, Csymbol::kNoiseRegion, 1, 0.0, 0.0,
                               0);
        // Time range: the kept zoom, a window about the apex, or edge to edge (a width of
        // 0 would give the empty range apex..apex).
        double from = dFrom, to = dTo;
        if (!bZoomX && !window(pPeak->ApexRT(), from, to)) {
            from = pPeak->LeftRT();
            to = pPeak->RightRT();
        }
        if (to > from)
            pSet->SetTimeRange(from, to);
        else
            pSet->RangeFull();
        AddFoundPeakMarker(pSet, pPeak, kind);
        bResult = true;
        // Peak purity: the result file beside the raw file must open.
        if (pSettings->PurityEnabled() && ResultFileOpens(pRawfile->FileName())) {
            PeakPurityInfo info;
            info.enabled = pSettings->PurityEnabled();
            info.a = pSettings->PurityInt1();
            info.b = pSettings->PurityInt2();
            info.value = pSettings->PurityValue();
            const OV_Pair<double> wave = pSettings->GetWaveRange().Get(0);
            info.waveLow = wave.first;
            info.waveHigh = wave.second;
            chro.Data().SetPeakPurityInfo(info);
        }
    } else {
        // 14. The kept zoom, else the window the peak was looked for in, as a found peak's
        // would be: a trace without a peak is read where the peak should have been.
        double from = dFrom, to = dTo;
        const double expected = dExpectedRT >= 0.0 ? dExpectedRT : pSettings->ExpectedRT();
        if (bZoomX ? dTo > dFrom : window(expected, from, to))
            pSet->SetTimeRange(from, to);
        else
            pSet->RangeFull();
    }
    // 15.
    chro.Data().SetFlag(1);
    chro.Data().SetMassTolerance(pSettings->MassTolerance(), pSettings->ToleranceUnit());
    chro.Data().SetMassPrecision(pSettings->MassPrecision());
    chro.SetChroTraceParms(trace, 0, detector);
    // 16.
    if (pPeak) {
        chro.ReadDataSetupDraw();
        chro.ActionsClearAll(0);
        const bool purity = pSettings->PurityEnabled() != 0;
        if (ePeakType == 2) {
            chro.Data().AddPeak(new CPeak(*pPeak));
            if (purity)
                chro.Data().ManualPeakPurity(*pPeak);
            chro.SetPurityFlag(purity ? 1 : 0);
        } else if (purity) {
            chro.Data().AutomaticPeakPurity(*pPeak);
            chro.SetPurityFlag(1);
        } else {
            chro.Data().AddAutoPeak(new CPeak(*pPeak));
            chro.SetPurityFlag(0);
        }
    }
    return bResult;
}

void CTalloChroSpecView::AddFoundPeakMarker(CrawDisplaySet* pSet, const CPeak* pPeak, int nKind) {
    if (!pSet || !pPeak)
        return;
    // The shading runs up to the signal at each edge. A peak record's edge height is
    // that signal level itself (the engine's smoothed trace there), not a height above
    // the baseline: adding the baseline would lift the shading off the trace by it.
    // The shading is the trace's colour, lighter (the plot lays it on translucent); the
    // baseline takes the second trace colour, which the palette keeps apart from the first.
    const ChroDisplayOptions& look = pSet->Chro().Look();
    pSet->Markers().Add(0, 0, pPeak->LeftBase(), pPeak->RightBase(), pPeak->LeftRT(), pPeak->RightRT(), 0, 0, 0,
                        look.m_crTrace[1], look.m_crTrace[0], nKind, 1, pPeak->LeftHeight(), pPeak->RightHeight(),
                        pPeak->m_nFillDirection);
}
