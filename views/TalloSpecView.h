#pragma once
// The spectrum companion pane: the spectrum of the current sample at a retention time
// (the current peak's apex, one of its edges on request, or a position picked in the
// chromatogram), with a heading from the raw file. It reads scans through a raw file
// object of its own on the document's current raw file (decoded data is shared through
// the data library's cache), so reading never disturbs the document's.
//
// Its zoom is its own (m_bZoomedX / m_bZoomedY enable Reset Scaling); it never writes
// the chromatogram's kept zoom in the bracket's record.
//
// Files: TalloSpecView.cpp (life, updates, painting), SpecViewMouse.cpp (mouse and the
// pop-up menu), SpecViewCommands.cpp (the commands).

#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "document/CellLink.h"
#include "document/View.h"
#include "platform/Commands.h"
#include "views/CompanionMenus.h"
#include "views/PlotPane.h"

class CMerovanDoc;
class CRawfile;

class CTalloSpecView : public QWidget, public CView, public platform::CommandMap, public CPlotPane {
    Q_OBJECT
public:
    explicit CTalloSpecView(CMerovanDoc* pDoc, QWidget* pParent = nullptr);
    ~CTalloSpecView() override;
    // The maker the main frame's pane build calls by class name.
    static QWidget* CreateObject(CMerovanDoc* pDoc, QWidget* pParent);

    void OnUpdate(CView* pSender, long lHint, CTalloGlobalData* pHint) override;

    // Keeps the own raw file on the document's (the same file on disk), opens it anew
    // for another file, drops it without one or when it cannot be read.
    void SyncRawFile();
    CRawfile* OwnRawfile() const { return m_pRawfile.get(); }

    // Commands (also reachable by id through the command map).
    void OnSpectrumAtApex();
    void OnSpectrumAtLeftEdge();
    void OnSpectrumAtRightEdge();
    void OnResetScaling();
    void OnZoomInY();
    void OnZoomOutY();
    void OnZoomInX();
    void OnZoomOutX();
    void OnDisplayAll();
    void OnNormalize();
    void OnAutoRange();
    void OnDisplayOptions();
    void OnShowCalibrationView();

    // Mouse handlers (client points).
    void OnLButtonDown(const QPoint& point);
    void OnMouseMove(const QPoint& point);
    void OnLButtonUp(const QPoint& point);
    void OnLButtonDblClk(const QPoint& point);
    // The pop-up menu 10739 as it would be shown now.
    platform::CPopupMenuModel BuildContextMenu() const;
    // The pop-up menu while it is shown.
    QMenu* ContextMenu() const { return m_pContextMenu; }

    bool SelectPositionAtPoint(const QPoint& point);
    bool FinishZoomDrag();
    void SetZoomFlags(double x1, double x2, double y1, double y2);

    // The plot's members are the pane's (CPlotPane).
    std::unique_ptr<CRawfile> m_pRawfile;
    QPoint m_ptPress;
    bool m_bFollowPosition = false;
    bool m_bOwnCommand = false;
    bool m_bMouseDown = false;
    bool m_bDragged = false;
    bool m_bCrossHairEnabled = false;
    bool m_bZoomedX = false;
    bool m_bZoomedY = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void MapCommands();
    void BindDisplaySet(CrawDisplaySet* pSet);
    void UpdateDisplaySet(CrawDisplaySet* pSet, long lHint);
    void ShowSpectrumAtPeakTime(int nWhich);
    // A zoom step on the first cell's set; marks the zoom flags from the new range.
    void ZoomStep(bool (CrawDisplaySet::*step)(), bool bX);
    void Repaint();
    bool HasDocRawfile() const;
    // The plot's mouse events come to the view.
    void PassMouseToView();

    CMerovanDoc* m_pDoc;
    QPointer<QMenu> m_pContextMenu;
};
