/*
 * Plots a spectrum for the sheet's peak or candidate. The exchange works out the plot values only
 * to choose between frame and message; when the frame paints, DrawPlot works them out again from
 * the sheet and hands them to the drawing code.
 */
#include "views/PeakInfoPages.h"

#include "suite/kandor2/DataExchange.h"
#include "views/PeakInfoPlots.h"
#include "views/PeakInfoSheet.h"

CPeakInfoPage3::CPeakInfoPage3()
    : CPeakInfoPlotPage(peakinfo::kSpectrum, 10033, 10885, QString::fromLatin1(peakinfo::kNoRawfileSpectrum)) {}

void CPeakInfoPage3::DoDataExchange(CDataExchange* pDX) {
    if (!Fills(pDX))
        return;
    TakeSheetFields();
    const CPeakInfoSheet* pSheet = InfoSheet();
    // Of the whole record only the state is used here, so the scan time and decimals are not kept
    // between exchange and painting.
    ShowPlotState(peakinfo::SpectrumPlotValues(m_pPeak, m_pCandidate, m_pRawfile != nullptr, m_pSettings,
                                               pSheet ? pSheet->DocMassPrecision() : 2)
                      .state);
}

void CPeakInfoPage3::DrawPlot(QPainter& painter, const QRect& rect) {
    // The sheet's subject as it is now: a page that was not refreshed never reads what
    // it copied before.
    const CPeakInfoSheet* pSheet = InfoSheet();
    if (!pSheet)
        return;
    const peakinfo::SpectrumPlot plot = peakinfo::SpectrumPlotValues(
        pSheet->m_pPeak, pSheet->m_pCandidate, pSheet->m_pRawfile != nullptr, pSheet->m_pSettings,
        pSheet->DocMassPrecision());
    // The settings go on as a pointer that may be null, and the state goes on inside the plot
    // record, so both are left to DrawSpectrum.
    peakinfo::DrawSpectrum(painter, rect, pSheet->m_pRawfile, pSheet->DetectorType(), pSheet->m_pSettings, plot);
}
