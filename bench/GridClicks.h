#pragma once
// What the benchmarks that drive the main window share: a click on the results-grid row
// that shows a sample, as an analyst's mouse gives it.

#include <QPoint>
#include <QTest>
#include <QWidget>

#include "document/MerovanDoc.h"
#include "suite/dorvex/TalloResults.h"
#include "views/ResultsGridTab.h"
#include "views/ResultsView.h"

namespace benchsupport {

// Clicks the grid row of sequence row nSeqRow on the grid shown; true when the document
// then has that sample as its current one.
inline bool ClickGridRowOf(CResultsView* results, const CMerovanDoc* doc, int nSeqRow) {
    CResultsGridTab* grid = results ? results->CurrentGrid() : nullptr;
    if (!grid || !doc)
        return false;
    for (ROWCOL r = 1; r <= grid->GetRowCount(); ++r) {
        const CTalloResultsRow* row = grid->ResultRowOfGridRow(r);
        if (!row || row->SampleRowIndex() != nSeqRow)
            continue;
        grid->scrollTo(grid->Model().ToIndex(r, kColSampleName));
        const QPoint at = grid->CellCentre(r, kColSampleName);
        QWidget* target = grid->childAt(at);
        if (!target)
            return false;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(grid, at));
        return doc->GetCurrentSampleIndex() == nSeqRow;
    }
    return false;
}

} // namespace benchsupport
