#pragma once
// The grid kit's data: a table of cells counted from 1, with row 0 the column titles and
// column 0 the row headers, as the program's grids address them. Each cell holds one
// value (text, integer or double) and may carry its own control (static text, combo box
// whose value is the zero-based index of its choice, check box); rows carry their
// height and colours, columns their tooltip, valid range, range message and number
// style. Styles are set on a range the way the kit does it: row 0 of a range stands for
// the whole column, column 0 for the whole row.
//
// The model is what a QTableView shows (the conversion to model indices is done here,
// in ToIndex / FromIndex); it links QtCore only, so the program's grid logic runs and is
// tested without a display.

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

using ROWCOL = unsigned int;

// Cell controls.
enum eGridControl : int {
    kGridInherit = -1,     // the column's control
    kGridStatic = 0,       // read-only text
    kGridEdit = 1,         // editable text
    kGridComboIndex = 2,   // drop-down list, value = zero-based index, shows the choice
    kGridCheckBox = 3,     // 3-d check box, value 0 or 1
};

// User attributes of a style.
enum eGridUserAttribute : unsigned {
    kGridAttrValidMin = 0xC743,
    kGridAttrValidMax = 0xC744,
    kGridAttrRangeMessage = 0xC745,
    kGridAttrTooltip = 0xC74E,
};

// Colours as 0xRRGGBB; kGridNoColor leaves the default.
inline constexpr uint32_t kGridNoColor = 0xFFFFFFFFu;
inline constexpr uint32_t GridRgb(int r, int g, int b) {
    return (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF);
}

// A rectangle of cells, 1-based; top 0 means whole columns, left 0 whole rows.
struct CGridRange {
    ROWCOL top = 0;
    ROWCOL left = 0;
    ROWCOL bottom = 0;
    ROWCOL right = 0;
    static CGridRange Cell(ROWCOL r, ROWCOL c) { return {r, c, r, c}; }
    static CGridRange Rows(ROWCOL from, ROWCOL to) { return {from, 0, to, 0}; }
    static CGridRange Cols(ROWCOL from, ROWCOL to) { return {0, from, 0, to}; }
    // The range the kit's style calls mean by (row, column): row 0 the whole column,
    // column 0 the whole row, else the cell.
    static CGridRange ByRowCol(ROWCOL r, ROWCOL c) {
        if (r == 0)
            return Cols(c, c);
        if (c == 0)
            return Rows(r, r);
        return Cell(r, c);
    }
    bool IsWholeColumns() const { return top == 0; }
    bool IsWholeRows() const { return left == 0; }
    bool IsSingleCell() const { return top != 0 && left != 0 && top == bottom && left == right; }
    bool Contains(ROWCOL r, ROWCOL c) const {
        const bool bRow = top == 0 || (r >= top && r <= bottom);
        const bool bCol = left == 0 || (c >= left && c <= right);
        return bRow && bCol;
    }
    bool operator==(const CGridRange&) const = default;
};
using CGridRangeList = QList<CGridRange>;

// What a style call sets; unset fields keep what the range has.
struct CGridStyle {
    std::optional<QVariant> value;
    std::optional<int> control;
    std::optional<QStringList> choices;
    std::optional<int> rowHeight;
    std::optional<uint32_t> interior;
    std::optional<uint32_t> textColor;
    std::optional<int> format;     // number format code (2: fixed decimals)
    std::optional<int> places;
    QHash<unsigned, QVariant> userAttributes;

    CGridStyle& SetValue(const QVariant& v) { value = v; return *this; }
    CGridStyle& SetControl(int c) { control = c; return *this; }
    // "a\nb\n" or a list: the combo's choices in order.
    CGridStyle& SetChoiceList(const QString& strList);
    CGridStyle& SetChoiceList(const QStringList& list) { choices = list; return *this; }
    CGridStyle& SetInterior(uint32_t rgb) { interior = rgb; return *this; }
    CGridStyle& SetTextColor(uint32_t rgb) { textColor = rgb; return *this; }
    CGridStyle& SetRowHeight(int h) { rowHeight = h; return *this; }
    CGridStyle& SetFormat(int f) { format = f; return *this; }
    CGridStyle& SetPlaces(int p) { places = p; return *this; }
    CGridStyle& SetUserAttribute(unsigned id, const QVariant& v) { userAttributes.insert(id, v); return *this; }
};

class CGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Roles the grid window reads beside the standard ones.
    enum Role {
        kRoleControl = Qt::UserRole + 1,
        kRoleChoices,
        kRoleInterior,
        kRoleTextColor,
        kRoleValue,
    };

    explicit CGridModel(QObject* pParent = nullptr);

    // --- size ---
    void SetRowCount(ROWCOL nRows);
    void SetColCount(ROWCOL nCols);
    ROWCOL GetRowCount() const { return m_nRows; }
    ROWCOL GetColCount() const { return m_nCols; }
    // Removes rows from..to (1-based, inclusive); false when outside the grid.
    bool RemoveRows(ROWCOL nFrom, ROWCOL nTo);

    // --- values (row 0: column titles) ---
    bool SetValueRange(const CGridRange& range, const QVariant& value);
    bool SetValue(ROWCOL r, ROWCOL c, const QVariant& value) { return SetValueRange(CGridRange::Cell(r, c), value); }
    QVariant GetValue(ROWCOL r, ROWCOL c) const;
    // The value read as an integer (0 when it is not a number).
    int GetValueInt(ROWCOL r, ROWCOL c) const;
    // What the cell shows: the choice of a combo, the number in the column's style, the text.
    QString GetText(ROWCOL r, ROWCOL c) const;

    // --- styles ---
    void SetStyleRange(const CGridRange& range, const CGridStyle& style);
    int GetControl(ROWCOL r, ROWCOL c) const;
    QStringList GetChoiceList(ROWCOL r, ROWCOL c) const;
    uint32_t GetInterior(ROWCOL r) const;
    uint32_t GetTextColor(ROWCOL r) const;
    int GetRowHeight(ROWCOL r) const;
    // A cell's tooltip: its own, its row's or its column's.
    QString GetTooltip(ROWCOL r, ROWCOL c) const;
    QVariant GetUserAttribute(ROWCOL r, ROWCOL c, unsigned id) const;
    int GetFormat(ROWCOL c) const;
    int GetPlaces(ROWCOL c) const;
    // Checks a value typed into a cell against its valid range; false with the range
    // message when it is outside.
    bool CheckValidRange(ROWCOL r, ROWCOL c, const QVariant& value, QString* pMessage) const;

    // The title as the header shows it (a long title broken on two lines); empty: the
    // title itself. A new title drops it. GetValue (r 0) still answers the title.
    void SetShownTitle(ROWCOL c, const QString& strShown);

    // --- hidden columns ---
    void HideCols(ROWCOL nFrom, ROWCOL nTo, bool bHide = true);
    bool IsColHidden(ROWCOL c) const;

    // --- updates ---
    // While locked, value and style changes send no signals; unlocking tells the views
    // that everything changed. Returns the previous state.
    bool LockUpdate(bool bLock = true);
    bool IsLockUpdate() const { return m_bLocked; }

    // --- 1-based addresses and model indices ---
    QModelIndex ToIndex(ROWCOL r, ROWCOL c) const { return index(int(r) - 1, int(c) - 1); }
    static ROWCOL RowOf(const QModelIndex& i) { return i.isValid() ? ROWCOL(i.row() + 1) : 0; }
    static ROWCOL ColOf(const QModelIndex& i) { return i.isValid() ? ROWCOL(i.column() + 1) : 0; }

    // --- the view's side ---
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // A cell's value was changed through the view (an editor or a click).
    void CellEdited(ROWCOL r, ROWCOL c);

private:
    struct Cell {
        QVariant value;
        int control = kGridInherit;
        int choices = -1;        // index into m_choiceLists
        QString tooltip;
    };
    struct RowStyle {
        int height = -1;
        uint32_t interior = kGridNoColor;
        uint32_t textColor = kGridNoColor;
        QString tooltip;
    };
    struct ColStyle {
        QVariant title;
        QString shownTitle;
        int control = kGridStatic;
        int choices = -1;
        int format = -1;
        int places = -1;
        bool hidden = false;
        QHash<unsigned, QVariant> attributes;
    };

    Cell* CellAt(ROWCOL r, ROWCOL c);
    const Cell* CellAt(ROWCOL r, ROWCOL c) const;
    int InternChoices(const QStringList& list);
    void Changed(const CGridRange& range, bool bHeader = false);
    ROWCOL LastRow(const CGridRange& range) const;
    ROWCOL LastCol(const CGridRange& range) const;
    QString FormatNumber(double d, ROWCOL c) const;

    ROWCOL m_nRows = 0;
    ROWCOL m_nCols = 0;
    std::vector<Cell> m_cells;           // m_nRows x m_nCols, row-major
    std::vector<RowStyle> m_rowStyles;   // by row - 1
    std::vector<ColStyle> m_colStyles;   // by column - 1
    QList<QStringList> m_choiceLists;
    bool m_bLocked = false;
};
