// The sample and summary report grids: cells read from and edits stored into the
// dialog's working copy of the processing method, each stored change recorded.
#include "reports/ReportGrids.h"

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "suite/dorvex/ProcMethod.h"

#include <algorithm>
#include <functional>

namespace {

const QString kYes = QStringLiteral("Yes");
const QString kEdit = QStringLiteral("Edit");

const char* const kSampleItems[] = {"Sample reports: Enabled", "Sample reports: Std", "Sample reports: QC",
                                    "Sample reports: Unk",     "Sample reports: Other", "Sample reports: Save As"};
const char* const kSummaryItems[] = {"Summary reports: Enabled", "Summary reports: Save As"};

// The blank row's record: every switch off, no format, no template.
CReport BlankReport() {
    CReport r;
    r.Enabled(0);
    return r;
}
CSummaryReport BlankSummaryReport() {
    CSummaryReport r;
    r.Enabled(0);
    return r;
}

// The sample report's switch of a check box column (0 to 4).
int Switch(const CReport& r, int col) {
    switch (col) {
    case CReportGrid::kColEnabled: return r.Enabled();
    case CReportGrid::kColStandards: return r.Standards();
    case CReportGrid::kColQCs: return r.QCs();
    case CReportGrid::kColUnknowns: return r.Unknowns();
    case CReportGrid::kColOther: return r.Other();
    default: return 0;
    }
}
void SetSwitch(CReport& r, int col, int value) {
    switch (col) {
    case CReportGrid::kColEnabled: r.Enabled(value); break;
    case CReportGrid::kColStandards: r.Standards(value); break;
    case CReportGrid::kColQCs: r.QCs(value); break;
    case CReportGrid::kColUnknowns: r.Unknowns(value); break;
    case CReportGrid::kColOther: r.Other(value); break;
    default: break;
    }
}

void AddRecord(CDBHistoryArray* pBatch, QString strOld, const QString& strNew, const QString& strItem,
               const QString& strAction, int nFirstRow, int nLastRow) {
    if (!pBatch)
        return;
    AddHistoryChange(*pBatch, strOld, strNew, strItem, strAction, false, nFirstRow, nLastRow, QString(), QString(),
                     QString(), QString(), QString());
}

// After a stored check box or list value: the row again from the hooks, the cell active.
void ShowStoredCell(COcxGrid& grid, int row, int col) {
    grid.ResizeGrid(grid.GetRecordCount(0), 0);   // a report appended keeps a blank row below
    grid.OnOcxRowChange(row, true);
    grid.InitializeColumnCells(grid.OcxGetSheet());
    grid.OcxSetActiveCell(row, col);
}

bool RefreshGridCells(COcxGrid& grid) {
    int row = 0, col = 0;
    grid.OcxGetActiveCell(row, col);
    ShowStoredCell(grid, row, col);
    return true;
}

// The marked rows, in the wrapper's order (highest index first): a record for each
// report with a template name, the row removed, the report deleted; then the grid
// sized to the reports left.
struct DeleteWalk {
    int nTemplateCol;
    QString strItem;
    std::function<int()> count;
    std::function<void(int)> deleteRecord;
};
bool DeleteMarkedRows(COcxGrid& grid, CDBHistoryArray* pBatch, const DeleteWalk& walk) {
    int activeRow = 0, activeCol = 0;
    grid.OcxGetActiveCell(activeRow, activeCol);
    if (walk.count() <= 0)
        return true;
    const QList<int> rows = grid.GetRowsToDelete();
    for (int index : rows) {
        QString name;
        grid.GetCellStringValue(name, index, walk.nTemplateCol, 0);
        AddRecord(pBatch, name, QString(), walk.strItem, QStringLiteral("Delete"), index + 1, 0);
        if (COcxSheet* pSheet = grid.GetSheet(0))
            pSheet->DeleteRow(index);
        if (index < walk.count())
            walk.deleteRecord(index);
    }
    const int nLeft = walk.count();
    activeRow = std::min(activeRow, nLeft);
    grid.ResizeGrid(nLeft, 0);
    grid.OnOcxRowChange(activeRow, false);
    grid.OcxSetActiveCell(activeRow, activeCol);
    RefreshGridCells(grid);
    return true;
}

} // namespace

QString ReportSaveAsName(int nCode) {
    static const char* const kNames[] = {"None", "Text", "Doc", "HTML", "PDF", "RTF", "XLS"};
    return (nCode >= 0 && nCode < int(std::size(kNames))) ? QString::fromLatin1(kNames[nCode]) : QString();
}

int FillReportSaveAsList(COcxGrid& grid, COcxListObject& list) {
    for (int code = 0; code <= 6; ++code)
        grid.OcxObjAddItem(list, ReportSaveAsName(code));
    return 7;
}

// --- sample reports ---------------------------------------------------------------------

CReportGrid::CReportGrid(QWidget* pParent) : COcxGrid(pParent) {}

CReport CReportGrid::ReadReport(int row) const {
    const CReport* p = m_pProcMethod ? m_pProcMethod->GetReport(row) : nullptr;
    return p ? *p : BlankReport();
}

CReport* CReportGrid::GetReportForRow(int row) {
    if (!m_pProcMethod || row < 0)
        return nullptr;
    if (row < m_pProcMethod->NumReports())
        return m_pProcMethod->GetReport(row);
    m_pProcMethod->InsertReport(row, BlankReport());
    return m_pProcMethod->GetReport(std::min(row, m_pProcMethod->NumReports() - 1));
}

bool CReportGrid::RefreshCells() {
    return RefreshGridCells(*this);
}

void CReportGrid::GetAuditTexts(QString& strValue, QString& strItem, int row, int col) {
    strValue.clear();
    GetCellListboxValue(strValue, row, col, 0);
    if (strValue.isEmpty())
        strValue = QStringLiteral("No ");
    strItem = (col >= 0 && col <= kColSaveAs) ? QString::fromLatin1(kSampleItems[col]) : QString();
}

int CReportGrid::GetRecordCount(int) {
    return m_pProcMethod ? m_pProcMethod->NumReports() : 0;
}

int CReportGrid::GetCellNumericValue(double& value, int, int, int) {
    value = 0.0;
    return 0;
}

int CReportGrid::GetCellStringValue(QString& value, int row, int col, int) {
    value.clear();
    if (!m_pProcMethod)
        return 0;
    if (col == kColTemplate)
        value = ReadReport(row).Name();
    return 0;
}

int CReportGrid::GetCellListboxValue(QString& value, int row, int col, int) {
    value.clear();
    if (!m_pProcMethod)
        return 0;
    const CReport r = ReadReport(row);
    if (col >= kColEnabled && col <= kColOther)
        value = Switch(r, col) != 0 ? kYes : QString();
    else if (col == kColSaveAs)
        value = GetSaveAsName(r.SaveAs());
    return 1;
}

int CReportGrid::GetControlObjIndex(int row, int col) {
    if (!m_pProcMethod)
        return 0;
    const CReport r = ReadReport(row);
    if (col >= kColEnabled && col <= kColOther)
        return Switch(r, col) != 0 ? 1 : 0;
    return col == kColSaveAs ? r.SaveAs() : 0;
}

int CReportGrid::GetListboxObjData(int col, COcxListObject& list, int) {
    if (!m_pProcMethod)
        return 0;
    return col == kColSaveAs ? FillSaveAsList(list) : 0;
}

int CReportGrid::SetListboxObjData(int col, int row, int value) {
    if (!m_pProcMethod || col < kColEnabled || col > kColSaveAs)
        return 0;
    QString strOld, strNew, strItem;
    GetAuditTexts(strOld, strItem, row, col);
    // A report is added to the blank row only when the value changes.
    const CReport shown = ReadReport(row);
    bool bChanged = false;
    if (col <= kColOther) {
        if ((Switch(shown, col) != 0) != (value != 0)) {
            SetSwitch(*GetReportForRow(row), col, value);
            bChanged = true;
        }
        if (col == kColEnabled && row < kReportGridRows - 1)
            AddRow(row);
    } else if (shown.SaveAs() != value) {
        GetReportForRow(row)->SaveAs(value);
        bChanged = true;
    }
    GetAuditTexts(strNew, strItem, row, col);
    AddRecord(AppServices().GetReportHistory(), strOld, strNew, strItem, kEdit, row + 1, row + 1);
    if (bChanged)
        ShowStoredCell(*this, row, col);
    return 1;
}

bool CReportGrid::SetTemplateName(int row, const QString& strName) {
    if (!m_pProcMethod)
        return false;
    const QString strOld = ReadReport(row).Name();
    if (strOld == strName)
        return false;
    CReport* pReport = GetReportForRow(row);
    pReport->Name(strName);
    AddRecord(AppServices().GetReportHistory(), strOld, pReport->Name(),
              QStringLiteral("Sample Reports: Report Template Name"), kEdit, row + 1, row + 1);
    ResizeGrid(GetRecordCount(0), 0);
    return true;
}

int CReportGrid::SetCellValue(const QString& text, COcxCell& cell, int row, int col) {
    if (!m_pProcMethod)
        return 0;
    if (col == kColTemplate) {
        SetTemplateName(row, text);
        cell.SetValue(text.left(kReportNameShown));
    }
    return 1;
}

bool CReportGrid::OnDeleteRows() {
    if (!m_pProcMethod)
        return false;
    return DeleteMarkedRows(*this, AppServices().GetReportHistory(),
                            {kColTemplate, QStringLiteral("Sample Report: Delete row"),
                             [this] { return m_pProcMethod->NumReports(); },
                             [this](int i) { m_pProcMethod->DeleteReport(i); }});
}

// --- summary reports --------------------------------------------------------------------

CSummaryReportGrid::CSummaryReportGrid(QWidget* pParent)
    : COcxGrid(pParent), m_pReportHistory(AppServices().GetReportHistory()) {}

CSummaryReport CSummaryReportGrid::ReadReport(int row) const {
    const CSummaryReport* p = m_pProcMethod ? m_pProcMethod->GetSummaryReport(row) : nullptr;
    return p ? *p : BlankSummaryReport();
}

CSummaryReport* CSummaryReportGrid::GetReportForRow(int row) {
    if (!m_pProcMethod || row < 0)
        return nullptr;
    if (row < m_pProcMethod->NumSummaryReports())
        return m_pProcMethod->GetSummaryReport(row);
    m_pProcMethod->InsertSummaryReport(row, BlankSummaryReport());
    return m_pProcMethod->GetSummaryReport(std::min(row, m_pProcMethod->NumSummaryReports() - 1));
}

bool CSummaryReportGrid::RefreshCells() {
    return RefreshGridCells(*this);
}

void CSummaryReportGrid::GetAuditTexts(QString& strValue, QString& strItem, int row, int col) {
    strValue.clear();
    GetCellListboxValue(strValue, row, col, 0);
    strItem = (col == kColEnabled || col == kColSaveAs) ? QString::fromLatin1(kSummaryItems[col]) : QString();
}

int CSummaryReportGrid::GetRecordCount(int) {
    return m_pProcMethod ? m_pProcMethod->NumSummaryReports() : 0;
}

int CSummaryReportGrid::GetCellNumericValue(double& value, int, int, int) {
    value = 0.0;
    return 0;
}

int CSummaryReportGrid::GetCellStringValue(QString& value, int row, int col, int) {
    value.clear();
    if (m_pProcMethod && col == kColTemplate)
        value = ReadReport(row).Name();
    return 0;
}

int CSummaryReportGrid::GetCellListboxValue(QString& value, int row, int col, int) {
    value.clear();
    if (!m_pProcMethod)
        return 0;
    const CSummaryReport r = ReadReport(row);
    if (col == kColEnabled)
        value = r.Enabled() != 0 ? kYes : QString();
    else if (col == kColSaveAs)
        value = GetSaveAsName(r.SaveAs());
    return 1;
}

int CSummaryReportGrid::GetControlObjIndex(int row, int col) {
    if (!m_pProcMethod)
        return 0;
    const CSummaryReport r = ReadReport(row);
    if (col == kColEnabled)
        return r.Enabled() != 0 ? 1 : 0;
    return col == kColSaveAs ? r.SaveAs() : 0;
}

int CSummaryReportGrid::GetListboxObjData(int col, COcxListObject& list, int) {
    if (!m_pProcMethod)
        return 0;
    return col == kColSaveAs ? FillSaveAsList(list) : 0;
}

int CSummaryReportGrid::SetListboxObjData(int col, int row, int value) {
    if (!m_pProcMethod || (col != kColEnabled && col != kColSaveAs))
        return 0;
    QString strOld, strNew, strItem;
    GetAuditTexts(strOld, strItem, row, col);
    const CSummaryReport shown = ReadReport(row);
    bool bChanged = false;
    if (col == kColEnabled) {
        if ((shown.Enabled() != 0) != (value != 0)) {
            GetReportForRow(row)->Enabled(value);
            bChanged = true;
        }
        if (row < kReportGridRows - 1)
            AddRow(row);
    } else if (shown.SaveAs() != value) {
        GetReportForRow(row)->SaveAs(value);
        bChanged = true;
    }
    GetAuditTexts(strNew, strItem, row, col);
    AddRecord(m_pReportHistory, strOld, strNew, strItem, kEdit, row + 1, row + 1);
    if (bChanged)
        ShowStoredCell(*this, row, col);
    return 1;
}

bool CSummaryReportGrid::SetTemplateName(int row, const QString& strName) {
    if (!m_pProcMethod)
        return false;
    const QString strOld = ReadReport(row).Name();
    if (strOld == strName)
        return false;
    CSummaryReport* pReport = GetReportForRow(row);
    pReport->Name(strName);
    AddRecord(m_pReportHistory, strOld, pReport->Name(), QStringLiteral("Summary Reports: Report Template Name"), kEdit,
              row + 1, row + 1);
    ResizeGrid(GetRecordCount(0), 0);
    return true;
}

int CSummaryReportGrid::SetCellValue(const QString& text, COcxCell& cell, int row, int col) {
    if (!m_pProcMethod)
        return 0;
    if (col == kColTemplate) {
        SetTemplateName(row, text);
        cell.SetValue(text.left(kReportNameShown));
    }
    return 1;
}

bool CSummaryReportGrid::OnDeleteRows() {
    if (!m_pProcMethod)
        return false;
    return DeleteMarkedRows(*this, m_pReportHistory,
                            {kColTemplate, QStringLiteral("Summary Report: Delete row"),
                             [this] { return m_pProcMethod->NumSummaryReports(); },
                             [this](int i) { m_pProcMethod->DeleteSummaryReport(i); }});
}
