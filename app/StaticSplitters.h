#pragma once
// The nested splitters of the main window, built from a list of records.
//
// A record describes one splitter with two panes. Each pane has a kind, a view class
// (or none), a size and six integers (1, the pane's index, 0, 0, -1, -1). Our reading:
//   kind 0 / 1: a row, above / below the other pane (the splitter is vertical);
//   kind 2 / 3: a column, right / left of the other pane (the splitter is horizontal);
//   a size between 0 and 1: the pane's share of the splitter;
//   a negative size -n: the other pane is n pixels wide (or high), this one the rest;
//   a pane without a view and index 0 holds the splitter of the next record.
// Panes keep their proportions when the window is resized (SplitterScaleX / Y).

#include <QList>
#include <QPointer>
#include <QSplitter>
#include <QString>

class CMerovanDoc;
class QMainWindow;

struct StaticSplitterPane {
    int nKind = 0;
    QString strViewClass;     // empty: no view
    float fSize = 0.5f;
    int anValues[6] = {1, 0, 0, 0, -1, -1};
};

struct StaticSplitterStruct {
    int nLeading = 0;
    StaticSplitterPane panes[2];
};

class CStaticSplitters {
public:
    CStaticSplitters() = default;
    ~CStaticSplitters();
    CStaticSplitters(const CStaticSplitters&) = delete;
    CStaticSplitters& operator=(const CStaticSplitters&) = delete;

    // Builds the panes anew from the records and makes them the frame's client area; the
    // views that were there go. nFlags is kept for the callers (1). False when the
    // records describe no splitter.
    bool Replace(CMerovanDoc* pDoc, QMainWindow* pFrame, const QList<StaticSplitterStruct>& records, int nFlags);
    // Swaps the view of class strRemove for a new one of class strPut, in the same place
    // and size. The new view, or null when no pane holds a view of class strRemove.
    QWidget* ReplaceSplitterView(const QString& strRemove, const QString& strPut);
    // Scales the positions of the horizontal (X) or vertical (Y) splitters.
    void SplitterScaleX(float fFactor);
    void SplitterScaleY(float fFactor);

    QSplitter* Root() const { return m_root; }
    QWidget* FindView(const QString& strClass) const;
    QList<QWidget*> Views() const;

private:
    QSplitter* Build(const QList<StaticSplitterStruct>& records, int nRecord, QWidget* pParent);
    void Scale(Qt::Orientation orientation, float fFactor);

    CMerovanDoc* m_pDoc = nullptr;
    QSize m_extent;
    QPointer<QSplitter> m_root;
    QList<QPointer<QSplitter>> m_splitters;
    QList<QPointer<QWidget>> m_views;
};
