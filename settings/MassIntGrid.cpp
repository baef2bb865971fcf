/*
 * Edits a component's target spectrum as rows of mass and intensity, writing accepted cells
 * directly into its pairs. A mass is compared with the other rows by ValidateNumericCellContents,
 * while SetCellValue stores what it is given without repeating that comparison. Typing into a row
 * with no pair appends one at the end of the list. Without a component, edits and deletions are
 * ignored.
 */
#include "settings/SettingsGrids.h"

#include "platform/PromptService.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace {
// A mass as the grid compares it: rounded to 2 decimals through its text.
double RoundedMass(double mass)
{
    // Going through text makes the comparison follow what two decimals can show: 100.001 and
    // 100.004 both become 100.
    QString text;
    OV_STRING_FORMAT_NumberToString(mass, text, 0, 2, OV_FMT_FIXED | OV_FMT_TRIM);
    return OV_STRING_FORMAT_StringToNumber(text);
}
} // namespace

CMassIntGrid::CMassIntGrid(QWidget* pParent) : COcxGrid(pParent)
{
    m_bKeepBlankRow = 1;
    SetRowLimit(kMaxMIPairs);
}

int CMassIntGrid::GetRecordCount(int)
{
    return m_pComponent ? m_pComponent->NumMIPairs() : -1;
}

int CMassIntGrid::GetCellNumericValue(double& value, int row, int col, int)
{
    // Stands in for a missing pair, so blank rows show the default values.
    CMIPair pair;
    if (const CMIPair* p = m_pComponent ? m_pComponent->GetMIPair(row) : nullptr)
        pair = *p;
    value = col == 0 ? pair.Mass() : col == 1 ? pair.Intensity() : 0.0;
    return 1;
}

int CMassIntGrid::SetCellValue(const QString& text, COcxCell& cell, int row, int col)
{
    if (!m_pComponent)
        return 0;
    CMIPair* pPair = m_pComponent->GetMIPair(row);
    // The new pair goes to the end of the list whatever row was typed in, so grid and list agree
    // only if the blank row directly follows the last pair.
    if (!pPair) {
        const int n = m_pComponent->NumMIPairs();
        // Refused when the list is full, or when a pair at mass 0 waits for its mass.
        if (!m_pComponent->InsertMIPair(n, CMIPair()))
            return 0;
        pPair = m_pComponent->GetMIPair(n);
    }
    const double value = OV_STRING_FORMAT_StringToNumber(text);
    if (col == 0)
        pPair->Mass(value);
    else if (col == 1)
        pPair->Intensity(value);
    cell.SetValue(value);
    if (m_pComponent->NumMIPairs() < kMaxMIPairs)
        AddRow(row);
    return 1;
}

int CMassIntGrid::ValidateNumericCellContents(double value, int row, int col, bool bShowMessage)
{
    if (col != 0 || !m_pComponent)
        return kOcxValid;
    const double entered = RoundedMass(value);
    for (int i = 0; i < m_pComponent->NumMIPairs(); ++i) {
        // Without this skip, retyping a row's own mass would be refused as a duplicate.
        if (i == row)
            continue;
        // The tolerance only absorbs binary rounding. Two masses that differ after rounding are
        // about 0.01 apart, far more than 1e-5.
        if (std::fabs(RoundedMass(m_pComponent->GetMIPair(i)->Mass()) - entered) < 1e-5) {
            if (bShowMessage)
                platform::MessageBox(QString::asprintf("Mass value <%.2f> already exist, please change Mass value", value),
                                     QString(), platform::kMB_OK);
            return kOcxInvalid;
        }
    }
    return kOcxValid;
}

bool CMassIntGrid::IsGridEmpty()
{
    // An empty selection also counts as empty, even when pairs exist. The null tests must stay
    // ahead of the calls they guard.
    return OcxGetSelectionCount() < 1 || !GetCurrentSheet() || GetCurrentSheet()->NumberOfRows() < 1 ||
           !m_pComponent || m_pComponent->NumMIPairs() == 0;
}

bool CMassIntGrid::OnDeleteRows()
{
    if (!m_pComponent)
        return false;
    const int count0 = m_pComponent->NumMIPairs();
    int activeRow = 0, activeCol = 0;
    OcxGetActiveCell(activeRow, activeCol);
    // Rows must arrive highest first, since each deletion moves the later pairs down by one.
    for (int row : GetRowsToDelete()) {
        if (row >= count0)
            continue;
        GetCurrentSheet()->DeleteRow(row);
        m_pComponent->DeleteMIPair(row);
    }
    // One more than the pairs, for the blank row. With three pairs left n is 4, and an active row
    // of 6 moves back to 3.
    const int n = m_pComponent->NumMIPairs() + 1;
    ResizeGrid(n, OcxGetSheet());
    if (activeRow >= n)
        activeRow = std::max(0, n - 1);
    OnOcxRowChange(activeRow, false);
    OcxSetActiveCell(activeRow, activeCol);
    InitializeColumnCells(0);
    return true;
}
