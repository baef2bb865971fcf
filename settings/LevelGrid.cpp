/*
 * Lets the user edit a component's calibration or QC levels in place, with m_nLevelKind choosing
 * which of the two lists the private helpers reach. The grid holds no levels itself: cells are
 * read from the component, and an accepted edit goes straight into it, after appending a level if
 * the row had none. Until both a component and a valid kind are set, reads and edits do nothing.
 * Deleting removes a row from the sheet and the component together, then resizes the grid and
 * restores the active cell.
 */
#include "settings/SettingsGrids.h"

#include "platform/PromptService.h"
#include "resources/StringTable.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/NumberFormat.h"

#include <algorithm>

namespace {
constexpr unsigned IDS_LEVEL_EXISTS = 10856;
}

CLevelGrid::CLevelGrid(QWidget* pParent) : COcxGrid(pParent)
{
    m_bKeepBlankRow = 1;
    SetRowLimit(m_nMaxRows);
}

int CLevelGrid::NumLevels() const
{
    if (!Bound())
        return 0;
    return m_nLevelKind == kCalLevels ? m_pComponent->NumCalLevels() : m_pComponent->NumQCLevels();
}

CLevel* CLevelGrid::Level(int i)
{
    if (!Bound())
        return nullptr;
    return m_nLevelKind == kCalLevels ? m_pComponent->GetCalLevel(i) : m_pComponent->GetQCLevel(i);
}

CLevel* CLevelGrid::AppendLevel()
{
    const int n = NumLevels();
    // NumLevels gives 0 for an unbound grid, which would pass the limit test, so the binding is
    // tested as well.
    if (!Bound() || n >= m_nMaxRows)
        return nullptr;
    if (m_nLevelKind == kCalLevels)
        m_pComponent->InsertCalLevel(n, CLevel());
    else
        m_pComponent->InsertQCLevel(n, CLevel());
    // Fetched again because the caller must write to the stored level, not to the temporary that
    // was passed in.
    return Level(n);
}

// There is no binding test here, and any kind other than kCalLevels goes to the QC list, so
// callers must check Bound() first.
void CLevelGrid::DeleteLevel(int i)
{
    if (m_nLevelKind == kCalLevels)
        m_pComponent->CalDeleteOne(i);
    else
        m_pComponent->QCDeleteOne(i);
}

int CLevelGrid::GetRecordCount(int)
{
    // -1 marks an unbound grid, as distinct from 0 for a bound one with no levels.
    return Bound() ? NumLevels() : -1;
}

int CLevelGrid::GetCellNumericValue(double& value, int row, int col, int)
{
    if (!Bound())
        return 0;
    // A blank row shows the amounts of a default level.
    CLevel level;
    if (const CLevel* p = Level(row))
        level = *p;
    value = col == 1 ? level.BaseAmount() : col == 2 ? level.SecondAmount() : 0.0;
    return 0;
}

int CLevelGrid::GetCellStringValue(QString& value, int row, int col, int)
{
    if (!Bound())
        return 0;
    if (col == 0) {
        const CLevel* p = Level(row);
        value = p ? p->LevelName() : QString();
    } else {
        value = QStringLiteral("<New>");
    }
    return 0;
}

int CLevelGrid::SetCellValue(const QString& text, COcxCell& cell, int row, int col)
{
    if (!Bound())
        return 0;
    if (col == 0) {
        // A name any level of the kind already has (this row's own included) is refused
        // before anything is appended; the cell shows the stored name again.
        for (int i = 0; i < NumLevels(); ++i) {
            if (Level(i)->LevelName().compare(text, Qt::CaseInsensitive) == 0) {
                platform::MessageBox(LoadStringRes(IDS_LEVEL_EXISTS), QString(), platform::kMB_OK);
                const CLevel* own = Level(row);
                cell.SetValue(own ? own->LevelName() : QString());
                GetVisualComponents()->SetActiveCell(row + 1, 1);
                return 0;
            }
        }
    }
    // An amount that is not a finite number changes nothing: the cell shows the old one.
    bool number = true;
    // The name column skips the parse, so number stays true and any text gets past the test below.
    const double amount = col == 0 ? 0.0 : OV_STRING_FORMAT_StringToNumber(text, &number);
    if (!number) {
        CLevel old;
        if (const CLevel* p = Level(row))
            old = *p;
        cell.SetValue(col == 1 ? old.BaseAmount() : old.SecondAmount());
        return 0;
    }
    // Appending waits until the name and amount checks have passed, so refused text never leaves
    // an empty level behind.
    CLevel* pLevel = Level(row);
    if (!pLevel && !(pLevel = AppendLevel()))
        return 0;   // the list is full
    switch (col) {
    case 0:
        pLevel->LevelName(text);
        cell.SetValue(text);
        // Naming a level is what brings up the next blank row, as long as the list has space for
        // it.
        if (NumLevels() < m_nMaxRows)
            AddRow(row);
        return 1;
    case 1:
        pLevel->BaseAmount(amount);
        // The cell is filled from the level rather than from the typed amount, so it shows what
        // was actually stored.
        cell.SetValue(pLevel->BaseAmount());
        return 1;
    case 2:
        pLevel->SecondAmount(amount);
        cell.SetValue(pLevel->SecondAmount());
        return 1;
    default:
        return 1;
    }
}

bool CLevelGrid::OnDeleteRows()
{
    if (!Bound())
        return false;
    const int count0 = NumLevels();
    int activeRow = 0, activeCol = 0;
    OcxGetActiveCell(activeRow, activeCol);
    // Each index is applied to a list that earlier deletions have already shortened, so the rows
    // must come highest first. Removing index 1 and then index 3 would take out the level that
    // began at index 4.
    for (int row : GetRowsToDelete()) {
        // The trailing blank row can be selected too, but has no level to delete.
        if (row >= count0)
            continue;
        GetCurrentSheet()->DeleteRow(row);
        DeleteLevel(row);
    }
    int n = NumLevels();
    // Counts the blank row: 49 levels give 50, while a full list of 50 gets none.
    if (n < m_nMaxRows)
        ++n;
    ResizeGrid(n - 1, OcxGetSheet());
    if (activeRow >= n)
        activeRow = std::max(0, n - 1);
    if (n > 0) {
        OnOcxRowChange(activeRow, false);
        OcxSetActiveCell(activeRow, activeCol);
    }
    InitializeColumnCells(0);
    return true;
}

bool CLevelGrid::IsGridEmpty()
{
    return false;
}
