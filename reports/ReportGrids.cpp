// The sample and summary report grids: cells read from and edits stored into the
// dialog's working copy of the processing method, each stored change recorded.
#include "reports/ReportGrids.h"

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "suite/dorvex/ProcMethod.h"

#include <algorithm>
#include <iterator>

namespace {

const QString kYes = QStringLiteral("Yes");

bool InRange(int col, int first, int last) {
    return col >= first && col <= last;
}

} // namespace

// --- shared -----------------------------------------------------------------------------

CReportTableGrid::CReportTableGrid(Layout layout, QWidget* pParent) : COcxGrid(pParent), m_layout(std::move(layout)) {}

QString CReportTableGrid::GetSaveAsName(int nCode) {
    static const char* const kNames[] = {"None", "Text", "Doc", "HTML", "PDF", "RTF", "XLS"};
    return InRange(nCode, 0, int(std::size(kNames)) - 1) ? QString::fromLatin1(kNames[nCode]) : QString();
}

int CReportTableGrid::FillSaveAsList(COcxListObject& list) {
    for (int code = 0; code <= 6; ++code)
        OcxObjAddItem(list, GetSaveAsName(code));
    return 7;
}

void CReportTableGrid::ShowStoredCell(int row, int col) {
    ResizeGrid(GetRecordCount(0), 0);   // a report appended keeps a blank row below
    OnOcxRowChange(row, true);
    InitializeColumnCells(OcxGetSheet());
    OcxSetActiveCell(row, col);
}

bool CReportTableGrid::RefreshCells() {
    int row = 0, col = 0;
    OcxGetActiveCell(row, col);
    ShowStoredCell(row, col);
    return true;
}

void CReportTableGrid::AddRecord(QString strOld, const QString& strNew, const QString& strItem,
                                 const QString& strAction, int nFirstRow, int nLastRow) {
    if (CDBHistoryArray* pBatch = Batch())
        AddHistoryChange(*pBatch, strOld, strNew, strItem, strAction, false, nFirstRow, nLastRow, QString(),
                         QString(), QString(), QString(), QString());
}

void CReportTableGrid::GetAuditTexts(QString& strValue, QString& strItem, int row, int col) {
    strValue.clear();
    GetCellListboxValue(strValue, row, col, 0);
    if (strValue.isEmpty() && InRange(col, 0, m_layout.nSwitches - 1))
        strValue = m_layout.strSwitchOff;
    strItem = InRange(col, 0, SaveAsColumn()) ? m_layout.items.value(col) : QString();
}

int CReportTableGrid::GetRecordCount(int) {
    return IsBound() ? Count() : 0;
}

int CReportTableGrid::GetCellNumericValue(double& value, int, int, int) {
    value = 0.0;
    return 0;
}

int CReportTableGrid::GetCellStringValue(QString& value, int row, int col, int) {
    value.clear();
    if (IsBound() && col == TemplateColumn())
        value = Read(row).strName;
    return 0;
}

int CReportTableGrid::GetCellListboxValue(QString& value, int row, int col, int) {
    value.clear();
    if (!IsBound())
        return 0;
    const CReportRow r = Read(row);
    if (InRange(col, 0, m_layout.nSwitches - 1))
        value = r.anSwitches[col] != 0 ? kYes : QString();
    else if (col == SaveAsColumn())
        value = GetSaveAsName(r.nSaveAs);
    return 1;
}

int CReportTableGrid::GetControlObjIndex(int row, int col) {
    if (!IsBound())
        return 0;
    const CReportRow r = Read(row);
    if (InRange(col, 0, m_layout.nSwitches - 1))
        return r.anSwitches[col] != 0 ? 1 : 0;
    return col == SaveAsColumn() ? r.nSaveAs : 0;
}

int CReportTableGrid::GetListboxObjData(int col, COcxListObject& list, int) {
    if (!IsBound())
        return 0;
    return col == SaveAsColumn() ? FillSaveAsList(list) : 0;
}

int CReportTableGrid::SetListboxObjData(int col, int row, int value) {
    if (!IsBound() || !InRange(col, 0, SaveAsColumn()))
        return 0;
    QString strOld, strNew, strItem;
    GetAuditTexts(strOld, strItem, row, col);
    // A report is added to the blank row only when the value changes.
    CReportRow r = Read(row);
    bool bChanged = false;
    if (col < m_layout.nSwitches) {
        if ((r.anSwitches[col] != 0) != (value != 0)) {
            r.anSwitches[col] = value;
            bChanged = true;
        }
        if (col == 0 && row < kReportGridRows - 1)
            AddRow(row);
    } else if (r.nSaveAs != value) {
        r.nSaveAs = value;
        bChanged = true;
    }
    if (bChanged)
        Write(row, r);
    GetAuditTexts(strNew, strItem, row, col);
    AddRecord(strOld, strNew, strItem, QStringLiteral("Edit"), row + 1, row + 1);
    if (bChanged)
        ShowStoredCell(row, col);
    return 1;
}

bool CReportTableGrid::SetTemplateName(int row, const QString& strName) {
    if (!IsBound())
        return false;
    CReportRow r = Read(row);
    if (r.strName == strName)
        return false;
    const QString strOld = r.strName;
    r.strName = strName;
    AddRecord(strOld, Write(row, r), m_layout.strTemplateItem, QStringLiteral("Edit"), row + 1, row + 1);
    ResizeGrid(GetRecordCount(0), 0);
    return true;
}

int CReportTableGrid::SetCellValue(const QString& text, COcxCell& cell, int row, int col) {
    if (!IsBound())
        return 0;
    if (col == TemplateColumn()) {
        SetTemplateName(row, text);
        cell.SetValue(text.left(kReportNameShown));
    }
    return 1;
}

// The marked rows, in the wrapper's order (highest index first): a record for each
// report with a template name, the row removed, the report deleted; then the grid
// sized to the reports left.
bool CReportTableGrid::OnDeleteRows() {
    if (!IsBound())
        return false;
    int activeRow = 0, activeCol = 0;
    OcxGetActiveCell(activeRow, activeCol);
    if (Count() <= 0)
        return true;
    const QList<int> rows = GetRowsToDelete();
    for (int index : rows) {
        QString name;
        GetCellStringValue(name, index, TemplateColumn(), 0);
        AddRecord(name, QString(), m_layout.strDeleteItem, QStringLiteral("Delete"), index + 1, 0);
        if (COcxSheet* pSheet = GetSheet(0))
            pSheet->DeleteRow(index);
        if (index < Count())
            DeleteRecord(index);
    }
    activeRow = std::min(activeRow, Count());
    ResizeGrid(Count(), 0);
    OnOcxRowChange(activeRow, false);
    OcxSetActiveCell(activeRow, activeCol);
    RefreshCells();
    return true;
}

// --- sample reports ---------------------------------------------------------------------

CReportGrid::CReportGrid(QWidget* pParent)
    : CReportTableGrid({5,
                        {"Sample reports: Enabled", "Sample reports: Std", "Sample reports: QC", "Sample reports: Unk",
                         "Sample reports: Other", "Sample reports: Save As"},
                        QStringLiteral("No "),
                        QStringLiteral("Sample Reports: Report Template Name"),
                        QStringLiteral("Sample Report: Delete row")},
                       pParent) {}

CReport* CReportGrid::GetReportForRow(int row) {
    if (!m_pProcMethod || row < 0)
        return nullptr;
    if (row < m_pProcMethod->NumReports())
        return m_pProcMethod->GetReport(row);
    // The blank row's report: every switch off.
    CReport blank;
    blank.Enabled(0);
    m_pProcMethod->InsertReport(row, blank);
    return m_pProcMethod->GetReport(std::min(row, m_pProcMethod->NumReports() - 1));
}

int CReportGrid::Count() const {
    return m_pProcMethod ? m_pProcMethod->NumReports() : 0;
}

CReportRow CReportGrid::Read(int row) const {
    CReportRow r;
    if (const CReport* p = m_pProcMethod ? m_pProcMethod->GetReport(row) : nullptr) {
        r.anSwitches[kColEnabled] = p->Enabled();
        r.anSwitches[kColStandards] = p->Standards();
        r.anSwitches[kColQCs] = p->QCs();
        r.anSwitches[kColUnknowns] = p->Unknowns();
        r.anSwitches[kColOther] = p->Other();
        r.nSaveAs = p->SaveAs();
        r.strName = p->Name();
    }
    return r;
}

QString CReportGrid::Write(int row, const CReportRow& values) {
    CReport* p = GetReportForRow(row);
    if (!p)
        return QString();
    p->Enabled(values.anSwitches[kColEnabled]);
    p->Standards(values.anSwitches[kColStandards]);
    p->QCs(values.anSwitches[kColQCs]);
    p->Unknowns(values.anSwitches[kColUnknowns]);
    p->Other(values.anSwitches[kColOther]);
    p->SaveAs(values.nSaveAs);
    p->Name(values.strName);
    return p->Name();
}

void CReportGrid::DeleteRecord(int index) {
    if (m_pProcMethod)
        m_pProcMethod->DeleteReport(index);
}

CDBHistoryArray* CReportGrid::Batch() {
    return AppServices().GetReportHistory();
}

// --- summary reports --------------------------------------------------------------------

CSummaryReportGrid::CSummaryReportGrid(QWidget* pParent)
    : CReportTableGrid({1,
                        {"Summary reports: Enabled", "Summary reports: Save As"},
                        QString(),
                        QStringLiteral("Summary Reports: Report Template Name"),
                        QStringLiteral("Summary Report: Delete row")},
                       pParent),
      m_pReportHistory(AppServices().GetReportHistory()) {}

CSummaryReport* CSummaryReportGrid::GetReportForRow(int row) {
    if (!m_pProcMethod || row < 0)
        return nullptr;
    if (row < m_pProcMethod->NumSummaryReports())
        return m_pProcMethod->GetSummaryReport(row);
    CSummaryReport blank;
    blank.Enabled(0);
    m_pProcMethod->InsertSummaryReport(row, blank);
    return m_pProcMethod->GetSummaryReport(std::min(row, m_pProcMethod->NumSummaryReports() - 1));
}

int CSummaryReportGrid::Count() const {
    return m_pProcMethod ? m_pProcMethod->NumSummaryReports() : 0;
}

CReportRow CSummaryReportGrid::Read(int row) const {
    CReportRow r;
    if (const CSummaryReport* p = m_pProcMethod ? m_pProcMethod->GetSummaryReport(row) : nullptr) {
        r.anSwitches[kColEnabled] = p->Enabled();
        r.nSaveAs = p->SaveAs();
        r.strName = p->Name();
    }
    return r;
}

QString CSummaryReportGrid::Write(int row, const CReportRow& values) {
    CSummaryReport* p = GetReportForRow(row);
    if (!p)
        return QString();
    p->Enabled(values.anSwitches[kColEnabled]);
    p->SaveAs(values.nSaveAs);
    p->Name(values.strName);
    return p->Name();
}

void CSummaryReportGrid::DeleteRecord(int index) {
    if (m_pProcMethod)
        m_pProcMethod->DeleteSummaryReport(index);
}
