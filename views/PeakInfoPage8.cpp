/*
 * Plots a chromatogram for the sheet's subject, with the ion-ratio test as an extra input to the
 * choice of trace. The exchange only settles whether the frame or the message is shown, and each
 * paint works out the plot afresh from the sheet.
 */
#include "views/PeakInfoPages.h"

#include "suite/kandor2/DataExchange.h"
#include "views/PeakInfoPlots.h"
#include "views/PeakInfoSheet.h"

CPeakInfoPage8::CPeakInfoPage8()
    : CPeakInfoPlotPage(peakinfo::kChro, 11306, 11307, QString::fromLatin1(peakinfo::kNoRawfileChro)) {}

void CPeakInfoPage8::DoDataExchange(CDataExchange* pDX) {
    if (!Fills(pDX))
        return;
    TakeSheetFields();
    ShowPlotState(
        peakinfo::ChroPlotValues(m_pPeak, m_pCandidate, m_pRawfile != nullptr, m_pSettings, m_pIonRatioTest).state);
}

void CPeakInfoPage8::DrawPlot(QPainter& painter, const QRect& rect) {
    const CPeakInfoSheet* pSheet = InfoSheet();
    // The settings are handed to DrawChromatogram by dereferencing the pointer, so a null one has
    // to stop here.
    if (!pSheet || !pSheet->m_pSettings)
        return;
    // Read from the sheet and not from the page's copies, which may date from before a change of
    // subject.
    const peakinfo::ChroPlot plot = peakinfo::ChroPlotValues(pSheet->m_pPeak, pSheet->m_pCandidate,
                                                             pSheet->m_pRawfile != nullptr, pSheet->m_pSettings,
                                                             pSheet->m_pIonRatioTest);
    peakinfo::DrawChromatogram(painter, rect, pSheet->m_pRawfile, pSheet->DetectorType(), *pSheet->m_pSettings, plot);
}
