/*
 * Fills a results grid's model from one component: the fixed layout, the titles that follow the
 * component's settings, and the rows. ReloadRowsCore works out the calibration state once, sizes
 * the model and the sequence index list, then has FillRow write each row with that state. Which
 * result row a grid row stands for depends on the component, the grid's results type and the
 * view-all flag together. After a change to one of them the rows need a reload before
 * ResultRowOfGridRow agrees with what the grid shows.
 */
#include "views/core/ResultsGridRows.h"

#include <utility>

#include "compliance/AppServices.h"
#include "document/MerovanDoc.h"
#include "resources/StringTable.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/ResultCellRules.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TranslateText.h"
#include "views/core/BaseGridCore.h"

namespace {

CMerovanDoc* Doc() {
    return AppServices().GetDocument();
}

} // namespace

// A tab outside 0 to 4 gives -1, which ResultsTypeToTabIndex turns into tab 0.
int TabIndexToResultsType(int nTab) {
    static constexpr int kTypes[] = {kResultsAll, kResultsStandard, kResultsQC, kResultsBlank, kResultsUnknown};
    return nTab >= 0 && nTab < 5 ? kTypes[nTab] : -1;
}

int ResultsTypeToTabIndex(int nResultsType) {
    // The All tab comes first, so the single types sit one tab further on: QC is type 1 and tab 2.
    // Anything outside the four single types falls back to tab 0.
    return nResultsType >= kResultsStandard && nResultsType <= kResultsUnknown ? nResultsType + 1 : 0;
}

// The grid is held by reference and must outlive this object.
CResultsGridRows::CResultsGridRows(CBaseGridCore& grid) : m_grid(grid) {}

void CResultsGridRows::ApplyResultsLayout(CGridModel& model) {
    static const char* const kTitles[kResultsColumns] = {
        "File Name", "Sample Type", "Sample Name", "Integration Type", "Area", "ISTD Area", "Area Ratio",
        "Specified Amount", "Calculated Amount", "% Diff", "%RSD", "Peak Status", "Level", "Units", "RT",
        "Sample ID", "Exclude"};
    model.SetColCount(kResultsColumns);
    for (ROWCOL c = 1; c <= kResultsColumns; ++c)
        model.SetValue(0, c, QString::fromLatin1(kTitles[c - 1]));
    // The cell holds an index into this list, and FillRow stores the results type there directly.
    // The four texts must therefore stay in the order of the types, 0 Standard to 3 Unknown.
    model.SetStyleRange(CGridRange::Cols(kColSampleType, kColSampleType),
                        CGridStyle().SetControl(kGridComboIndex).SetChoiceList(QStringLiteral("Standard\nQC\nBlank\nUnknown\n")));
    // FillRow stores the row's PeakType() as the index, so the order of these texts must follow
    // its values.
    model.SetStyleRange(CGridRange::Cols(kColIntegrationType, kColIntegrationType),
                        CGridStyle().SetControl(kGridComboIndex)
                            .SetChoiceList(QStringLiteral("Method Settings\nUser Integration\nManual Integration\n")));
}

int CResultsGridRows::GetResultRowCount() const {
    if (!m_pComponent)
        return 0;
    const int t = m_grid.m_nResultsType;
    // A single type counts its own rows. For all types, standards and QCs always count, and blanks
    // and unknowns only with m_bViewAllSamples: 6 and 4 give 10 rows with it and 6 without.
    if (t >= kResultsStandard && t <= kResultsUnknown)
        return (*m_pComponent)[t].NumResultRows();
    return m_pComponent->NumStandardsQcs() + (m_bViewAllSamples ? m_pComponent->NumBlanksUnknowns() : 0);
}

void CResultsGridRows::LoadTitles() {
    CMerovanDoc* pDoc = Doc();
    if (!m_pComponent || !pDoc)
        return;
    const CComponentIO* pSettings =
        CMerovanDoc::GetSettingsInEffect(static_cast<const CTalloComponent*>(m_pComponent), pDoc->GetCurrentSampleIndex());
    // Returning here, as above without a component or document, leaves the titles as they were.
    if (!pSettings)
        return;
    const QString response = LoadStringRes(pSettings->response_index() == 1 ? 10217 : 10215);
    CGridModel& model = m_grid.GridModel();
    model.SetValue(0, kColResponse, response);
    model.SetValue(0, kColISTDResponse, LoadStringRes(10218) + u'\n' + response);
    model.SetValue(0, kColResponseRatio, response + u'\n' + LoadStringRes(10223));
    const COptions* pOptions = pDoc->GetOptions();
    // Without options the title names the amount as the basis.
    model.SetValue(0, kColPercentRSD,
                   pOptions && pOptions->RSDBasis() == 0 ? QStringLiteral("%RSD-RESP") : QStringLiteral("%RSD-AMT"));
}

void CResultsGridRows::ReloadRowsCore() {
    CGridModel& model = m_grid.GridModel();
    if (!m_pComponent) {
        model.SetRowCount(1);
        return;
    }
    // The curve is built aside: the document's own curve belongs to the calibration view.
    CMerovanDoc* pDoc = Doc();
    const resultcells::Context context =
        resultcells::ContextOf(pDoc ? pDoc->GetTalloFile() : nullptr, std::as_const(*m_pComponent));
    const bool bInternalStandard = context.bInternalStandard;
    // Both flags must be set before the loop below, since FillRow reads them from the members.
    m_bExternalCalibration = context.bExternalCalibration;
    m_bCurveValid = context.bCurveValid;

    const int n = GetResultRowCount();
    // The former lock state is kept and put back at the end, so a caller that already holds
    // updates still holds them afterwards.
    const bool bWasLocked = model.LockUpdate(true);
    // The row count has to be set before the rows are filled, because FillRow ignores a row beyond
    // it.
    model.SetRowCount(ROWCOL(n));
    // Old entries are wiped so that a row without a result row reads -1 and not the sample of an
    // earlier load. Three rows need four entries, as index 0 is unused.
    m_grid.m_aRowSeqIndex.fill(-1, n + 1);
    for (int i = 0; i < n; ++i)
        FillRow(ROWCOL(i + 1), m_pComponent->GetTalloResultsRow(m_grid.m_nResultsType, i, m_bViewAllSamples),
                bInternalStandard);
    model.LockUpdate(bWasLocked);
}

namespace {

// A standard excluded from the calibration is shown as the curve shows it: set apart,
// in grey, with the exclusion in the row's tooltip.
bool IsExcludedStandard(const CTalloResultsRow* pRow) {
    // Only standards count: a QC, blank or unknown with its exclusion set keeps the normal text
    // colour.
    return pRow && pRow->ResultsType() == kResultsStandard && pRow->Excluded() != 0;
}

// A number cell holds the double (the column's style gives its decimals), else its word.
QVariant CellValue(const resultcells::Cell& cell) {
    return cell.kind == resultcells::Kind::kValue ? QVariant(cell.value) : QVariant(resultcells::Word(cell.kind));
}

} // namespace

void CResultsGridRows::SetPlainRowStyle(ROWCOL nRow) {
    const CTalloResultsRow* pRow = ResultRowOfGridRow(nRow);
    const bool bUnreadable = !RawFileProblemOf(pRow).isEmpty();
    const bool bExcluded = IsExcludedStandard(pRow);
    // An unreadable raw file outranks the exclusion, so an excluded standard with such a file is
    // red, not grey. A grid row without a result row gets black text.
    m_grid.GridModel().SetStyleRange(CGridRange::Rows(nRow, nRow),
                                     CGridStyle()
                                         .SetInterior(nRow % 2 == 1 ? kColorRowOdd : kColorRowEven)
                                         .SetTextColor(bUnreadable ? kColorUnreadable
                                                       : bExcluded ? kColorExcludedText
                                                                   : kColorText));
}

QString CResultsGridRows::RawFileProblemOf(const CTalloResultsRow* pRow) const {
    const CMerovanDoc* pDoc = Doc();
    // The result row leads to its sequence row by index, and the document judges that row's file.
    // If one link is absent the text is empty, which callers take as no problem.
    const CSeqRow* pSeq = pRow && m_grid.m_pTalloFile ? m_grid.m_pTalloFile->SeqRow(pRow->SampleRowIndex()) : nullptr;
    return pDoc && pSeq ? pDoc->RawFileProblem(*pSeq) : QString();
}

void CResultsGridRows::FillRow(ROWCOL nRow, CTalloResultsRow* pRow, bool bInternalStandard) {
    CGridModel& model = m_grid.GridModel();
    if (!pRow || nRow < 1 || nRow > model.GetRowCount())
        return;
    const bool bExcluded = IsExcludedStandard(pRow);
    // The row's style goes in before the cell styles further down, so that the red text and
    // tooltip of an unreadable file name are set last. The tooltip is written even when empty, to
    // replace one left by an excluded standard shown here before.
    model.SetStyleRange(CGridRange::Rows(nRow, nRow),
                        CGridStyle()
                            .SetRowHeight(kResultRowHeight)
                            .SetInterior(nRow % 2 == 1 ? kColorRowOdd : kColorRowEven)
                            .SetTextColor(bExcluded ? kColorExcludedText : kColorText)
                            .SetUserAttribute(kGridAttrTooltip, bExcluded ? QString::fromUtf16(kExcludedRowTip) : QString()));
    // Makes room when the row is filled outside a full reload: row 5 needs 6 entries, and new ones
    // start at -1.
    if (m_grid.m_aRowSeqIndex.size() <= qsizetype(nRow))
        m_grid.m_aRowSeqIndex.resize(nRow + 1, -1);
    m_grid.m_aRowSeqIndex[nRow] = pRow->SampleRowIndex();

    // The context is put together again from the members and the argument, so a row filled on its
    // own uses the calibration state of the last reload.
    resultcells::Context context;
    context.bInternalStandard = bInternalStandard;
    context.bExternalCalibration = m_bExternalCalibration;
    context.bCurveValid = m_bCurveValid;
    const resultcells::Cells cells = resultcells::Of(*pRow, context);
    const int type = pRow->ResultsType();
    auto set = [&](ROWCOL c, const QVariant& v) { model.SetValue(nRow, c, v); };
    auto setCell = [&](ROWCOL c, const resultcells::Cell& cell) { set(c, CellValue(cell)); };

    // A sample whose raw file cannot be read shows the values of its result file: its
    // file name says so, the row is red and the cell's tooltip gives the reader's reason.
    const QString problem = RawFileProblemOf(pRow);
    if (!problem.isEmpty()) {
        set(kColFileName, pRow->RawfileName() + QStringLiteral(" (raw file unreadable)"));
        model.SetStyleRange(CGridRange::Cell(nRow, kColFileName),
                            CGridStyle().SetTextColor(kColorUnreadable).SetUserAttribute(kGridAttrTooltip, problem));
    } else {
        set(kColFileName, pRow->RawfileName());
    }
    set(kColSampleType, type);
    set(kColSampleName, pRow->SampleName());
    set(kColIntegrationType, pRow->PeakType());
    // Each of these cells carries a kind besides its number, and CellValue writes a word in place
    // of the number unless the kind is kValue.
    setCell(kColResponse, cells.response);
    setCell(kColISTDResponse, cells.istdResponse);
    setCell(kColResponseRatio, cells.ratio);
    setCell(kColSpecifiedAmount, cells.specified);
    setCell(kColCalculatedAmount, cells.amount);
    setCell(kColPercentDiff, cells.percentDiff);
    setCell(kColPercentRSD, cells.percentRsd);
    set(kColPeakStatus, TranslatePeakStatusToString(cells.peakStatus));

    // The choice list is set per row because QC rows and standards draw on different level lists.
    if (cells.level == resultcells::Kind::kValue) {
        const CLevelList* pList = type == kResultsQC ? m_grid.m_pQcLevelList.get() : m_grid.m_pCalLevelList.get();
        model.SetStyleRange(CGridRange::Cell(nRow, kColLevel), CGridStyle().SetControl(kGridComboIndex));
        m_grid.SetLevelChoiceList(nRow, kColLevel, pList);
        // A level the list does not hold shows its own text.
        if (pList->FindStringExact(pRow->LevelName()) >= 0)
            set(kColLevel, CBaseGridCore::FindLevelIndex(pList, pRow->LevelName()));
        else
            set(kColLevel, pRow->LevelName());
    } else {
        // The same grid row may have held a level combo for another sample, so the control is set
        // back to static explicitly.
        model.SetStyleRange(CGridRange::Cell(nRow, kColLevel), CGridStyle().SetControl(kGridStatic));
        set(kColLevel, resultcells::Word(resultcells::Kind::kNotApplicable));
    }
    set(kColUnits, pRow->Units());
    setCell(kColRT, cells.rt);
    set(kColSampleID, pRow->SampleID());
    // The check box appears only where the exclusion applies to the row; elsewhere the cell is
    // static and shows the word for its kind.
    if (cells.exclude == resultcells::Kind::kValue) {
        model.SetStyleRange(CGridRange::Cell(nRow, kColExclude), CGridStyle().SetControl(kGridCheckBox));
        set(kColExclude, pRow->Excluded() != 0 ? 1 : 0);
    } else {
        model.SetStyleRange(CGridRange::Cell(nRow, kColExclude), CGridStyle().SetControl(kGridStatic));
        set(kColExclude, resultcells::Word(cells.exclude));
    }
}

// The result counts from 0, so index 4 is grid row 5 when nResultsType is the grid's own type. The
// search uses the same view-all flag as the grid, passes over null rows and returns the first
// match.
int CResultsGridRows::FindRowOfSample(int nResultsType, int nSeqIndex) const {
    if (!m_pComponent)
        return -1;
    const int n = nResultsType >= kResultsStandard && nResultsType <= kResultsUnknown
                      ? (*m_pComponent)[nResultsType].NumResultRows()
                      : m_pComponent->NumSortDisplayItems();
    for (int i = 0; i < n; ++i) {
        const CTalloResultsRow* pRow = m_pComponent->GetTalloResultsRow(nResultsType, i, m_bViewAllSamples);
        if (pRow && pRow->SampleRowIndex() == nSeqIndex)
            return i;
    }
    return -1;
}

CTalloResultsRow* CResultsGridRows::ResultRowOfGridRow(ROWCOL nRow) const {
    // Row 0 holds the titles and has no result row; grid row 1 is result row 0.
    if (!m_pComponent || nRow < 1)
        return nullptr;
    return m_pComponent->GetTalloResultsRow(m_grid.m_nResultsType, int(nRow) - 1, m_bViewAllSamples);
}
