/*
 * Edits the ion ratio tests of a component in place, one per row, with no copy held in between.
 * Column 0 is the mass; the window percentage is column 1, or column 2 when a target percentage
 * stands between them. Reading goes through GetTestForRow, which also supplies the values of blank
 * rows, and SetCellValue turns a blank row into a real entry.
 */
#include "settings/SettingsGrids.h"

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/tesmar/core/PostProcessingMassLimits.h"

#include <algorithm>

CIRCGrid::CIRCGrid(QWidget* pParent) : COcxGrid(pParent)
{
    m_bKeepBlankRow = 1;
    SetRowLimit(m_nMaxRows);
}

// Hands out a copy, so changing it does not reach the component. A row past the list gets a
// default test with the lowest allowed mass.
void CIRCGrid::GetTestForRow(int row, CIonRatioTest& test) const
{
    if (const CIonRatioTest* p = m_pComponent ? m_pComponent->IonRatioTest(row) : nullptr) {
        test = *p;
        return;
    }
    test = CIonRatioTest();
    test.Mass(CPostProcessingMassLimits().GetMinMassLimit());
}

// Without a component the count is -1, distinct from the 0 of an empty list.
int CIRCGrid::GetRecordCount(int)
{
    return m_pComponent ? m_pComponent->NumIonRatioConfirmIons() : -1;
}

int CIRCGrid::GetCellNumericValue(double& value, int row, int col, int)
{
    if (!m_pComponent)
        return 0;
    CIonRatioTest test;
    GetTestForRow(row, test);
    if (col == 0)
        value = test.Mass();
    else if (m_bThreeColumns && col == 1)
        value = test.TargetPercent();
    else if ((m_bThreeColumns && col == 2) || (!m_bThreeColumns && col == 1))
        value = test.WindowPercent();
    return 1;
}

int CIRCGrid::SetCellValue(const QString& text, COcxCell& cell, int row, int col)
{
    if (!m_pComponent)
        return 0;
    CIonRatioTest* pTest = m_pComponent->IonRatioTest(row);
    if (!pTest) {
        // A blank row: the fresh test it shows goes to the end of the list.
        const int n = m_pComponent->NumIonRatioConfirmIons();
        // The entry goes to the end whichever blank row was typed in: with 3 tests, typing in row
        // 5 creates index 3. The pointer is fetched after the insertion.
        CIonRatioTest fresh;
        GetTestForRow(row, fresh);
        if (!m_pComponent->InsertIRCEntry(n, fresh))
            return 0;   // the list is full
        pTest = m_pComponent->IonRatioTest(n);
    }
    const double value = OV_STRING_FORMAT_StringToNumber(text);
    if (col == 0) {
        pTest->Mass(value);
        cell.SetValue(text);
    } else if (m_bThreeColumns && col == 1) {
        pTest->TargetPercent(value);
        cell.SetValue(value);
    } else if ((m_bThreeColumns && col == 2) || (!m_bThreeColumns && col == 1)) {
        pTest->WindowPercent(value);
        cell.SetValue(value);
    }
    // Entering a mass adds a row, except on the last row the limit permits.
    if (col == 0 && row < m_nMaxRows - 1)
        AddRow(row);
    return 1;
}

bool CIRCGrid::OnDeleteRows()
{
    if (!m_pComponent)
        return false;
    int activeRow = 0, activeCol = 0;
    OcxGetActiveCell(activeRow, activeCol);
    for (int row : GetRowsToDelete()) {
        GetCurrentSheet()->DeleteRow(row);
        // A blank row has no test behind it, so it leaves just the sheet.
        if (row < m_pComponent->NumIonRatioConfirmIons())
            m_pComponent->DeleteIRCEntry(row);
    }
    const int count = m_pComponent->NumIonRatioConfirmIons();
    // Clamped to the first row after the remaining tests: deleting 2 of 5 with row 4 active moves
    // to row 3.
    activeRow = std::min(activeRow, count);
    ResizeGrid(count, 0);
    OnOcxRowChange(activeRow, false);
    OcxSetActiveCell(activeRow, activeCol);
    UpdateGrid();
    return true;
}

bool CIRCGrid::IsGridEmpty()
{
    return false;
}
