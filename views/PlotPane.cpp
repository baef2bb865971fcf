/*
 * Sets up what a plot pane draws with: the heading's font, text and tile, and a one-cell grid
 * around a new display set.
 */
#include "views/PlotPane.h"

#include <QApplication>
#include <QPalette>

// Members are initialised in declaration order, so m_font must stay declared before m_heading, and
// m_heading before m_tile.
CPlotPane::CPlotPane()
    : m_font(-10, 0, 0, 0, 600, 0, 0, 0, 0, 4, 0, 2, 36, QStringLiteral("Arial"), 9),
      m_heading(90.0, 2.2, m_font),
      m_tile(90, 25, 10, 10, 0.084, 0.15, m_font, &m_heading, nullptr, nullptr) {}

CrawDisplaySet* CPlotPane::BuildGrid(QWidget* pPane, int nReportKind) {
    auto* pSet = new CrawDisplaySet(nReportKind);
    m_pGrid = std::make_unique<Cgrid>(1, 1, pPane);
    m_pGrid->SetZoomFullHeight(true);
    m_pGrid->SetClient(0, 0, pSet);
    const QColor c = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const COLORREF caption = RGB(c.red(), c.green(), c.blue());
    m_pGrid->SetFrame(5, caption, caption, 0);
    pSet->SetOwner(pPane);
    return pSet;
}
