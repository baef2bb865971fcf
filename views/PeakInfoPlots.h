#pragma once
// The two plots of the peak information sheet, drawn into a frame of a page: the
// spectrum at the peak's apex and the chromatogram about it. Each drawing makes its
// display set, binds it to the sheet's raw file, paints and drops it, so no plot
// outlives the subject it was made for.

#include <QWidget>

#include <functional>

#include "views/PeakInfoModel.h"

class CComponentIO;
class CRawfile;

namespace peakinfo {

// The spectrum of the scan nearest plot.time among the settings' scan filter (every scan
// without settings).
void DrawSpectrum(QPainter& painter, const QRect& rect, const CRawfile* pRawfile, int nDetector,
                  const CComponentIO* pSettings, const SpectrumPlot& plot);
// The chromatogram of the test's mass, or of the component's own trace, over plot's range.
void DrawChromatogram(QPainter& painter, const QRect& rect, const CRawfile* pRawfile, int nDetector,
                      const CComponentIO& settings, const ChroPlot& plot);

} // namespace peakinfo

// The frame a plot page draws in: it paints what its painter function draws, kept as an
// image until the page asks for a new drawing or the frame's size changes.
class CPeakInfoPlotFrame : public QWidget {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const QRect&)>;
    explicit CPeakInfoPlotFrame(QWidget* pParent = nullptr);

    void SetPainter(Painter painter);
    // Drawings made (for tests).
    int DrawCount() const { return m_nDraws; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Painter m_painter;
    QPixmap m_image;
    bool m_bDirty = true;
    int m_nDraws = 0;
};
