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

// One report as its grid row shows it: the switch columns first, then the save-as code
// and the template name.
struct CReportRow {
    int anSwitches[5] = {0, 0, 0, 0, 0};
    int nSaveAs = 0;
    QString strName;
};

// What the two report grids share: the hooks on report rows, the records, deleting.
class CReportTableGrid : public COcxGrid {
    Q_OBJECT
public:
    // The name of a save-as code (list order of the save-as column); "" for any other code.
    static QString GetSaveAsName(int nCode);
    // The save-as list: the name of every code 0 to 6 in order; answers 7.
    int FillSaveAsList(COcxListObject& list);
    // The rows shown again from the working copy, the active cell kept.
    bool RefreshCells();
    // The value text of a check box or list cell and the item text of its column.
    void GetAuditTexts(QString& strValue, QString& strItem, int row, int col);
    // A typed or picked template name: stored (a blank row gaining a report) and
    // recorded when it differs from the row's; true when stored.
    bool SetTemplateName(int row, const QString& strName);

    int TemplateColumn() const { return m_layout.nSwitches + 1; }
    int SaveAsColumn() const { return m_layout.nSwitches; }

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

protected:
    struct Layout {
        int nSwitches;                 // columns 0 .. nSwitches - 1; then save-as, template
        QStringList items;             // record items of the switch and save-as columns
        QString strSwitchOff;          // value text of a box that is off
        QString strTemplateItem;
        QString strDeleteItem;
    };
    CReportTableGrid(Layout layout, QWidget* pParent);

    virtual bool IsBound() const = 0;
    virtual int Count() const = 0;
    // The row's report, or the blank report of a row past the end.
    virtual CReportRow Read(int row) const = 0;
    // Stores the row (a row at or past the end appends a report there); answers the
    // template name as the report now gives it.
    virtual QString Write(int row, const CReportRow& values) = 0;
    virtual void DeleteRecord(int index) = 0;
    virtual CDBHistoryArray* Batch() = 0;

private:
    void AddRecord(QString strOld, const QString& strNew, const QString& strItem, const QString& strAction,
                   int nFirstRow, int nLastRow);
    void ShowStoredCell(int row, int col);
    Layout m_layout;
};

class CReportGrid : public CReportTableGrid {
    Q_OBJECT
public:
    enum : int { kColEnabled = 0, kColStandards, kColQCs, kColUnknowns, kColOther, kColSaveAs, kColTemplate,
                 kColumns };

    explicit CReportGrid(QWidget* pParent = nullptr);

    void SetProcMethod(CProcMethod* pMethod) { m_pProcMethod = pMethod; }
    CProcMethod* GetProcMethod() const { return m_pProcMethod; }
    // The row's report; a row at or past the end appends a new (blank) report there.
    CReport* GetReportForRow(int row);

protected:
    bool IsBound() const override { return m_pProcMethod != nullptr; }
    int Count() const override;
    CReportRow Read(int row) const override;
    QString Write(int row, const CReportRow& values) override;
    void DeleteRecord(int index) override;
    // Fetched from the application at every record.
    CDBHistoryArray* Batch() override;

private:
    CProcMethod* m_pProcMethod = nullptr;
};

class CSummaryReportGrid : public CReportTableGrid {
    Q_OBJECT
public:
    enum : int { kColEnabled = 0, kColSaveAs, kColTemplate, kColumns };

    explicit CSummaryReportGrid(QWidget* pParent = nullptr);

    void SetProcMethod(CProcMethod* pMethod) { m_pProcMethod = pMethod; }
    CProcMethod* GetProcMethod() const { return m_pProcMethod; }
    CSummaryReport* GetReportForRow(int row);

protected:
    bool IsBound() const override { return m_pProcMethod != nullptr; }
    int Count() const override;
    CReportRow Read(int row) const override;
    QString Write(int row, const CReportRow& values) override;
    void DeleteRecord(int index) override;
    CDBHistoryArray* Batch() override { return m_pReportHistory; }

private:
    CProcMethod* m_pProcMethod = nullptr;
    CDBHistoryArray* m_pReportHistory = nullptr;   // taken at construction
};
