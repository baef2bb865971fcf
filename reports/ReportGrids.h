#pragma once
// The two report tables of the Reports dialog, each a grid bound to the dialog's working
// copy of the processing method: CReportGrid shows one sample report per row (enabled,
// the four sample-type switches, the save-as format and the template name),
// CSummaryReportGrid one summary report per row (enabled, save-as format, template name).
//
// Below the reports each grid keeps one blank row (up to 16 rows; a method with more
// reports shows them all). Reading the blank row shows a report with every switch off;
// storing a changed value into it appends a report at that index. Every change a grid
// stores is appended as a field-change record to the application's pending reports
// batch, which the dialog logs on OK and empties on Cancel.

#include "suite/ambrel/AuditRecords.h"
#include "suite/gravon/OcxGrid.h"

class CProcMethod;
class CReport;
class CSummaryReport;

// Template names longer than this are stored whole but shown cut.
inline constexpr int kReportNameShown = 260;
// Rows a grid grows to by adding reports.
inline constexpr int kReportGridRows = 16;

// The name of a save-as code (list order of the save-as column); "" for any other code.
QString ReportSaveAsName(int nCode);
// The save-as list: the name of every code 0 to 6 in order; answers 7.
int FillReportSaveAsList(COcxGrid& grid, COcxListObject& list);

class CReportGrid : public COcxGrid {
    Q_OBJECT
public:
    enum : int { kColEnabled = 0, kColStandards, kColQCs, kColUnknowns, kColOther, kColSaveAs, kColTemplate,
                 kColumns };

    explicit CReportGrid(QWidget* pParent = nullptr);

    void SetProcMethod(CProcMethod* pMethod) { m_pProcMethod = pMethod; }
    CProcMethod* GetProcMethod() const { return m_pProcMethod; }

    // The row's report; a row at or past the end appends a new (blank) report there.
    CReport* GetReportForRow(int row);
    static QString GetSaveAsName(int nCode) { return ReportSaveAsName(nCode); }
    // The row shown again from the working copy, the active cell kept.
    bool RefreshCells();
    int FillSaveAsList(COcxListObject& list) { return FillReportSaveAsList(*this, list); }
    // The value text of a check box or list cell ("No " for a box that is off) and the
    // item text of its column.
    void GetAuditTexts(QString& strValue, QString& strItem, int row, int col);
    // A typed or picked template name: stored (a blank row gaining a report) and
    // recorded when it differs from the row's; true when stored.
    bool SetTemplateName(int row, const QString& strName);

    int GetCellNumericValue(double& value, int row, int col, int sheet) override;
    int GetCellStringValue(QString& value, int row, int col, int sheet) override;
    int GetCellListboxValue(QString& value, int row, int col, int sheet) override;
    int SetListboxObjData(int col, int row, int value) override;
    int GetListboxObjData(int col, COcxListObject& list, int sheet) override;
    int GetControlObjIndex(int row, int col) override;
    bool IsGridEmpty() override { return false; }
    bool OnDeleteRows() override;
    int SetCellValue(const QString& text, COcxCell& cell, int row, int col) override;
    int GetRecordCount(int sheet) override;

private:
    // A copy of the row's report, or the blank report of a row past the end.
    CReport ReadReport(int row) const;
    CProcMethod* m_pProcMethod = nullptr;
};

class CSummaryReportGrid : public COcxGrid {
    Q_OBJECT
public:
    enum : int { kColEnabled = 0, kColSaveAs, kColTemplate, kColumns };

    explicit CSummaryReportGrid(QWidget* pParent = nullptr);

    void SetProcMethod(CProcMethod* pMethod) { m_pProcMethod = pMethod; }
    CProcMethod* GetProcMethod() const { return m_pProcMethod; }

    CSummaryReport* GetReportForRow(int row);
    static QString GetSaveAsName(int nCode) { return ReportSaveAsName(nCode); }
    bool RefreshCells();
    int FillSaveAsList(COcxListObject& list) { return FillReportSaveAsList(*this, list); }
    // As the sample grid, except that a box that is off reads "".
    void GetAuditTexts(QString& strValue, QString& strItem, int row, int col);
    // A typed or picked template name: stored (a blank row gaining a report) and
    // recorded when it differs from the row's; true when stored.
    bool SetTemplateName(int row, const QString& strName);

    int GetCellNumericValue(double& value, int row, int col, int sheet) override;
    int GetCellStringValue(QString& value, int row, int col, int sheet) override;
    int GetCellListboxValue(QString& value, int row, int col, int sheet) override;
    int SetListboxObjData(int col, int row, int value) override;
    int GetListboxObjData(int col, COcxListObject& list, int sheet) override;
    int GetControlObjIndex(int row, int col) override;
    bool IsGridEmpty() override { return false; }
    bool OnDeleteRows() override;
    int SetCellValue(const QString& text, COcxCell& cell, int row, int col) override;
    int GetRecordCount(int sheet) override;

private:
    CSummaryReport ReadReport(int row) const;
    CProcMethod* m_pProcMethod = nullptr;
    CDBHistoryArray* m_pReportHistory = nullptr;
};
