#pragma once
// The sample-list grid's data and utilities, apart from its window: the sequence-row
// index of each grid row, the results type, the owning view, the bracket whose rows it
// shows and that bracket's two level lists; the level choice lists, tooltips and valid
// ranges of cells; the checks made before a row's sample type changes. The grid window
// (views/BaseGrid.h) is this plus the grid kit's window.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "platform/GridModel.h"

class CSeqRow;
class CTalloFile;
class CView;

// An ordered list of level names, kept in the data library's order; found by exact text
// without regard to case.
class CLevelList {
public:
    void Fill(const QStringList& items) { m_items = items; }
    int GetCount() const { return int(m_items.size()); }
    QString GetText(int i) const { return i >= 0 && i < m_items.size() ? m_items[i] : QString(); }
    // Index of the item equal to the text (case ignored), -1 when none.
    int FindStringExact(const QString& strText) const;
    const QStringList& Items() const { return m_items; }

private:
    QStringList m_items;
};

// The texts a valid range gives a cell: its tooltip and its range message.
struct CRangeTexts {
    QString strTooltip;
    QString strMessage;
};

class CBaseGridCore {
public:
    // The bracket in use of the application's document; both level lists filled from it.
    explicit CBaseGridCore(CGridModel& model);
    virtual ~CBaseGridCore();
    CBaseGridCore(const CBaseGridCore&) = delete;
    CBaseGridCore& operator=(const CBaseGridCore&) = delete;

    // Both level lists afresh from m_pTalloFile (empty without one).
    void FillLevelLists();

    // --- level lists ---
    // Position of the level (case ignored); 0 when it is not there, as for the first.
    static int FindLevelIndex(const CLevelList* pList, const QString& strLevel);
    static void GetListText(const CLevelList* pList, QString& strText, int nIndex);
    // The cell becomes a choice of the list's items; returns their number.
    int SetLevelChoiceList(ROWCOL nRow, ROWCOL nCol, const CLevelList* pList);
    int SetLevelChoiceList(ROWCOL nRow, ROWCOL nCol, bool bQc);

    // --- tooltips and valid ranges (row 0: the column, column 0: the row) ---
    void SetCellTooltip(ROWCOL nRow, ROWCOL nCol, unsigned nStringId);
    void SetCellValidRange(ROWCOL nRow, ROWCOL nCol, unsigned nTipStringId, bool bShowRange, double dMin,
                           double dMax, unsigned nFormat, unsigned nPlaces, double dShownMin, double dShownMax);
    // The tooltip and range message of a valid range (the tooltip text is never read as
    // a format).
    static CRangeTexts MakeRangeTexts(const QString& strTip, bool bShowRange, double dMin, double dMax,
                                      unsigned nPlaces, double dShownMin, double dShownMax);

    // --- sample-type change of a row (results type 0 Standard, 1 QC, 2 Blank, 3 Unknown) ---
    // FALSE refuses the change (its message shown); the row's sample type is not changed
    // here, only its level.
    bool OnSampleTypeChanged(int nNewResultsType, CSeqRow* pRow);
    bool CheckChangeToStandard(CSeqRow* pRow);
    bool CheckChangeToQC(CSeqRow* pRow);
    bool CheckChangeToOther(CSeqRow* pRow);
    // The level of a row becoming Standard or QC from the level dialog (run on a copy of
    // the row); cleared for any other type.
    static void ChangeSampleTypeAskLevel(int nResultsType, CSeqRow* pRow);

    CGridModel& GridModel() { return m_gridModel; }

    // --- fields ---
    QList<int> m_aRowSeqIndex;                  // by grid row (index 0 unused)
    int m_nResultsType = 0;
    CView* m_pView = nullptr;
    CTalloFile* m_pTalloFile = nullptr;
    std::unique_ptr<CLevelList> m_pCalLevelList;
    std::unique_ptr<CLevelList> m_pQcLevelList;

private:
    CGridModel& m_gridModel;
};
