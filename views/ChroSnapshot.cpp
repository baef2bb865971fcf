// The chromatogram pane's drawing of one result into an image, for the reports: the same
// plot set-up as the pane's, without its window, zoom or markers of the mouse.

#include "views/TalloChroSpecView.h"

#include <QPainter>

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/grolix/DisplaySet.h"
#include "views/core/ViewServices.h"

QImage CTalloChroSpecView::DrawSnapshot(CRawfile* pRawfile, CComponentIO* pSettings, const CPeak* pPeak,
                                        int ePeakType, const QSize& size, double scale) {
    if (!pRawfile || !pSettings || size.isEmpty())
        return QImage();
    CrawDisplaySet set(CrawDisplaySet::kChromatogramReport);
    // The run's options once they were stored (as the pane takes them), else the plot's own.
    if (ViewServices().AreChroDisplayOptionsStored())
        set.Chro().SetDisplayOptions(ViewServices().GetChroDisplayOptions());
    set.Chro().SetPeakDetectionAlgorithmAllTraces(pSettings->PeakDetectionAlgorithm());
    // No spectrum position (display flag 0x1) and a peak whose edges are not handles.
    CCellLink none;
    none.m_dTime1 = -1.0;
    std::optional<CPeak> peak;
    if (pPeak && IsDrawnPeak(*pPeak, nullptr))
        peak = *pPeak;
    SetupChromatogram(&set, peak ? &*peak : nullptr, nullptr, pSettings, pRawfile, 0, ePeakType, CPeakOptions(), none,
                      0, false, 0.0, 0.0);
    set.ResetVertical();
    set.Chro().Data().SetMassPrecision(pSettings->MassPrecision());
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    set.DrawInto(painter, QRect(QPoint(0, 0), size), scale);
    painter.end();
    return set.ShownMessage().isEmpty() ? image : QImage();
}
