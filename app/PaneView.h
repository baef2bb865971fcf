#pragma once
// The views of the main window's panes. A view class is known by its name (the
// splitter records name the class of each pane); a view registers a maker for its class
// and the splitters make it for the document. A class without a maker gets a
// placeholder pane that names it and follows the current component.

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QString>
#include <functional>

#include "document/View.h"

class CMerovanDoc;

// The name of a pane widget's view class (set by CreatePaneView).
QString ViewClassOf(const QWidget* pWidget);

using PaneViewMaker = std::function<QWidget*(CMerovanDoc* pDoc, QWidget* pParent)>;
// Registers (or replaces) the maker of a view class.
void RegisterPaneViewClass(const QString& strClass, PaneViewMaker maker);
// Makes a view of the class for the document: the registered maker's, or a placeholder.
QWidget* CreatePaneView(const QString& strClass, CMerovanDoc* pDoc, QWidget* pParent);

// A pane whose view comes with a later part of the program: it shows the view's title
// and the document's current component, and keeps the hints it received.
class CPlaceholderView : public QFrame, public CView {
    Q_OBJECT
public:
    CPlaceholderView(const QString& strClass, CMerovanDoc* pDoc, QWidget* pParent);
    ~CPlaceholderView() override;
    void OnUpdate(CView* pSender, long lHint, CTalloGlobalData* pHint) override;
    QList<long> m_hints;

private:
    void ShowCurrent();
    CMerovanDoc* m_pDoc;
    QLabel* m_title;
    QLabel* m_detail;
};
