#pragma once
// The report sample selection: which sequence rows of the bracket in use get sample
// reports. CSampleSelection is the working selection without widgets; the dialog shows
// it in two lists and hands it back on OK. The dialog runs through the prompt service
// under CMerovanDoc::kDlgSampleSelect; the document writes the answer into the bracket.

#include <QList>
#include <QString>
#include <QVariantMap>

#include "platform/PromptService.h"
#include "suite/kandor2/KWDialog.h"

class QTreeWidget;

class CSampleSelection {
public:
    struct Row {
        QString strRawFile;
        int nSampleType = 0;
    };
    // bViewAll false: only QCs and standards are offered. The stored selection keeps
    // its rows in ascending order; rows outside `rows`, and repeats, are dropped.
    CSampleSelection(QList<Row> rows, const QList<int>& selected, bool bViewAll);
    // From a request's "rows", "types", "selected" and "viewAll".
    static CSampleSelection FromRequest(const QVariantMap& in);

    // 0 "Unknown", 1 "Blank", 2 "QC", 3..7 "Standard", others "Undefined".
    static QString SampleTypeName(int nType);

    int NumRows() const { return int(m_rows.size()); }
    const Row& GetRow(int nRow) const { return m_rows[nRow]; }
    // The rows offered for choosing, in row order.
    QList<int> Choices() const;
    // The working selection, in the order of the selected list.
    const QList<int>& Selected() const { return m_arrSelected; }

    bool IsSampleSelected(int nRow) const { return m_arrSelected.contains(nRow); }
    // Appends a row not selected yet; false for a selected row or one outside the rows.
    bool SelectSample(int nRow);
    void SortSelection();
    // Selects each row in turn, then sorts.
    void Add(const QList<int>& rows);
    // The selection becomes every offered row, in row order.
    void AddAll();
    // Removes the rows (named by row index, never by list position).
    void Remove(const QList<int>& rows);
    void RemoveAll() { m_arrSelected.clear(); }

private:
    QList<Row> m_rows;
    bool m_bViewAll;
    QList<int> m_arrSelected;
};

// Dialog 10738, "Select Report Samples": the choices on the left, the working selection
// on the right; each item keeps its sequence row index as item data (Qt::UserRole).
class CSampleSelectDialog : public CKW_Dialog {
    Q_OBJECT
public:
    CSampleSelectDialog(const platform::DialogRequest& request, QWidget* pParent = nullptr);

    const CSampleSelection& Selection() const { return m_selection; }
    // The working selection as the request's out "selected".
    QVariantList SelectedList() const;

    void OnAdd();          // 10787
    void OnRemove();       // 10788
    void OnAddAll();       // 10789
    void OnRemoveAll();    // 10790

private:
    void OnInitDialog();
    void FillSelectedList();
    static QList<int> RowsOfSelectedItems(const QTreeWidget* pList);

    QTreeWidget* m_listSelected = nullptr;   // 10786
    QTreeWidget* m_listChoices = nullptr;    // 10783
    CSampleSelection m_selection;
};

// Runs the dialog modally for a request: on OK fills out "selected" and answers IDOK.
int RunSampleSelectDialog(platform::DialogRequest& request, QWidget* pParent);
// Registers the report dialogs with the prompt service.
void RegisterReportDialogs();
