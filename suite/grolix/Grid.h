#pragma once
// The layout grid of plot areas: rows and columns of display sets drawn in one plot
// widget, with a scroll bar beside each, a frame that shows whether the grid is active,
// a current cell and X links between cells.

#include <QPoint>
#include <QRect>

#include <memory>
#include <vector>

class CrawDisplaySet;
class QWidget;

class Cgrid {
public:
    struct Position {
        int index = -1;
    };

    Cgrid(int rows = 1, int cols = 1, QWidget* parent = nullptr);
    ~Cgrid();
    Cgrid(const Cgrid&) = delete;
    Cgrid& operator=(const Cgrid&) = delete;

    int Rows() const { return m_nRows; }
    int Cols() const { return m_nCols; }
    // Cells share the full height of the grid (one row fills the widget).
    void SetZoomFullHeight(bool on) { m_bZoomFullHeight = on; }
    // Puts a display set in a cell; the grid owns it from then on (null empties the cell).
    void SetClient(int row, int col, CrawDisplaySet* set);
    CrawDisplaySet* Client(int row, int col) const;
    CrawDisplaySet* FirstClient(Position& pos) const;
    CrawDisplaySet* NextClient(Position& pos) const;
    // The current cell's display set.
    CrawDisplaySet* GetCurrent() const;
    // Frame: its width, the colours of an active and an inactive grid (colour words).
    void SetFrame(int width, unsigned activeColor, unsigned inactiveColor, int spacing);
    void SetActive(int active);
    int IsActive() const { return m_bActive; }
    // Makes the cell under a point (host coordinates of its first set's cursor input)
    // current; true when another cell became current. *linkToPosition: that cell follows
    // the spectrum position.
    bool SelectCell(const QPointF& p, int* linkToPosition = nullptr);
    // The index of the cell under a point (host coordinates), -1 outside every cell.
    int CellAt(const QPointF& p) const;
    // Links a cell's X range to the current cell's; 2 also follows the spectrum position.
    void SetLink(int row, int col, int link);
    bool IsCurrentLinked() const;
    // The linked cells take the current cell's X range; true when one moved.
    bool UpdateLinks();

    // The widget holding the plot and scroll bars.
    QWidget* Widget() const;
    // Draws every cell now.
    void Draw();
    void SetGeometry(const QRect& r);

    struct Impl;  // the plot library's objects (inside the library)

private:
    friend class CrawDisplaySet;
    int Index(int row, int col) const { return row * m_nCols + col; }

    int m_nRows, m_nCols;
    bool m_bZoomFullHeight = false;
    int m_bActive = 0;
    int m_nCurrent = 0;
    std::vector<std::unique_ptr<CrawDisplaySet>> m_cells;
    std::vector<int> m_links;
    std::unique_ptr<Impl> d;
};
