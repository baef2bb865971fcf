/*
 * Draws the two plots through a display set and shows a drawing in a widget that caches it. Each
 * draw function configures a display set on the stack from the plot description and the component
 * settings, then paints it into the given rectangle. The frame holds a painter function and a
 * pixmap: a new painter or a resize only marks the pixmap out of date, the next paint event
 * redraws it, and later paint events just copy it to the screen.
 */
#include "views/PeakInfoPlots.h"

#include <QPainter>
#include <QPixmap>

#include "suite/dorvex/ChroTrace.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/raw/DataObj.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/grolix/DisplaySet.h"

namespace peakinfo {

void DrawSpectrum(QPainter& painter, const QRect& rect, const CRawfile* pRawfile, int nDetector,
                  const CComponentIO* pSettings, const SpectrumPlot& plot) {
    // In any other state, or without a raw file, the rectangle is left as it was.
    if (plot.state != PlotState::kDraw || !pRawfile)
        return;
    CrawDisplaySet set(CrawDisplaySet::kSpectrumReport);
    set.SetTheDataObjToPlot(CDataObj(pRawfile, nDetector), 0, 0);
    set.Spec().SetDisplayDecimal(plot.decimals);
    // The scan kind of the component: a file with several kinds would otherwise show the
    // nearest scan of any kind.
    if (pSettings)
        set.Spec().SetFilter(pSettings->ScanFilter());
    // Start and end are the same time, so the range names one point in the run and not a span to
    // combine.
    set.SetTimeRange(plot.time, plot.time);
    set.DrawInto(painter, rect);
}

void DrawChromatogram(QPainter& painter, const QRect& rect, const CRawfile* pRawfile, int nDetector,
                      const CComponentIO& settings, const ChroPlot& plot) {
    if (plot.state != PlotState::kDraw || !pRawfile)
        return;
    CrawDisplaySet set(CrawDisplaySet::kChromatogramReport);
    CchroDisplay& chro = set.Chro();
    CChroTrace trace(0);
    if (!plot.bMassTrace) {
        // The component's own trace.
        trace.TraceType(settings.ChroTraceTypes());
        trace.SecondTrace(settings.SecondTraceFlag());
        trace.SecondTraceType(settings.SecondTraceType());
        // Without a second trace the operator is passed as -1, so one still stored in the settings
        // has no effect here.
        trace.Operator(settings.SecondTraceFlag() ? settings.TraceOperator() : -1);
        trace.Value(settings.TraceValue());
        const int type = settings.ChroTraceTypes();
        // For types 1 and 22 the settings' first mass ranges belong to the second trace. With type
        // 1 and a second trace, MassRanges() goes into MassRanges2() and the first trace gets
        // none; with type 0, each set of ranges goes to the trace of its own number.
        if (type != 1 && type != 22)
            trace.MassRanges1() = settings.MassRanges();
        if (settings.SecondTraceFlag())
            trace.MassRanges2() = type == 1 || type == 22 ? settings.MassRanges() : settings.MassRanges2();
    }
    trace.Filter(settings.ScanFilter());
    chro.SetChroTraceParms(trace, 0, -1);
    set.SetTheDataObjToPlot(CDataObj(pRawfile, nDetector), 0, 0);
    // A mass trace keeps the trace defaults except for the scan filter, and its range begins and
    // ends at the one mass.
    if (plot.bMassTrace)
        chro.SetMassRange(plot.mass, plot.mass);
    // A count of zero or less turns smoothing off.
    chro.SetSmoothingUsage(plot.smoothingPoints > 0 ? 1 : 0);
    chro.SetNumSmoothingPoints(plot.smoothingPoints);
    chro.Data().SetMassTolerance(settings.MassTolerance(), settings.ToleranceUnit());
    chro.Data().SetMassPrecision(settings.MassPrecision());
    set.SetTimeRange(plot.from, plot.to);
    set.ResetVertical();
    set.DrawInto(painter, rect);
}

} // namespace peakinfo

CPeakInfoPlotFrame::CPeakInfoPlotFrame(QWidget* pParent) : QWidget(pParent) {
    setMinimumSize(200, 150);
    // The image can be transparent, so Qt has to paint the background behind it before each paint
    // event.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CPeakInfoPlotFrame::SetPainter(Painter painter) {
    m_painter = std::move(painter);
    m_bDirty = true;
    update();
}

void CPeakInfoPlotFrame::resizeEvent(QResizeEvent* event) {
    m_bDirty = true;
    QWidget::resizeEvent(event);
}

void CPeakInfoPlotFrame::paintEvent(QPaintEvent*) {
    if (m_bDirty) {
        m_bDirty = false;
        m_image = QPixmap(size());
        m_image.fill(Qt::transparent);
        // Without a painter, or at an empty size, the image stays blank and the draw count does
        // not rise.
        if (m_painter && !size().isEmpty()) {
            QPainter p(&m_image);
            m_painter(p, rect());
            ++m_nDraws;
        }
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_image);
}
