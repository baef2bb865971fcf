#pragma once
// The calibration curve companion pane: the current component's calibration curve from
// its method settings, its calibration points (each replicate of each level; excluded
// points drawn apart), the current sample's calculated amount, the equation and, for an
// internal standard, its response line with the %RSD. The analyst zooms with a rubber
// band, picks a point to select its sample, excludes or includes a point, opens the
// calibration settings sheet and the exclusion list, copies the graph and saves a
// calibration file.
//
// The curve is the document's: the view takes it from the document for every build and
// paint and never keeps it across an update. Its zoom lives in the bracket's saved
// record (words 40 to 48).
//
// Files: CaliCurveView.cpp (life, updates, painting), CaliCurveBuild.cpp (the builds),
// CaliCurveMouse.cpp (mouse, band zoom, pop-up menus), CaliCurveCommands.cpp (commands,
// Copy Graph, Save Calibration File).

#include <QByteArray>
#include <QImage>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "document/View.h"
#include "platform/Commands.h"
#include "suite/grolix/CaliCurveGraph.h"
#include "suite/grolix/CursorInput.h"
#include "views/CalibrationSheets.h"
#include "views/CompanionMenus.h"

class CCaliCurve;
class CComponentIO;
class CLevel;
class CMerovanDoc;
class CPeak;
class CTalloFile;
class CReplicate;
class CTalloComponent;
class CTalloInfo;

class CCaliCurveView : public QWidget, public CView, public platform::CommandMap {
    Q_OBJECT
public:
    explicit CCaliCurveView(CMerovanDoc* pDoc, QWidget* pParent = nullptr);
    ~CCaliCurveView() override;
    // The maker the main frame's pane build calls by class name.
    static QWidget* CreateObject(CMerovanDoc* pDoc, QWidget* pParent);

    void OnUpdate(CView* pSender, long lHint, CTalloGlobalData* pHint) override;
    // The framework's drawing request into a given painter (printing, pictures).
    void OnDraw(QPainter& painter);

    // The document's curve of the current component (null: none).
    CCaliCurve* Curve() const;

    // Builds (also run by OnUpdate).
    void BuildCurve();
    void BuildIstdCurve();
    // One marker per replicate of each level; the highest response shown comes back.
    void BuildCalibrationPointMarkers(CComponentIO* pSettings, double& dTopResponse);

    // Mouse handlers (client points).
    void OnMouseMove(const QPoint& point);
    void OnLButtonDown(const QPoint& point);
    void OnLButtonUp(const QPoint& point);
    bool ApplyBandZoom();
    // The pop-up menu that a right click would show now (10147 over a point, else 10144).
    platform::CPopupMenuModel BuildContextMenu() const;
    // The pop-up menu while it is shown.
    QMenu* ContextMenu() const { return m_pContextMenu; }

    // Commands.
    void OnDisplayAll();
    void OnNormalize();
    void OnResetScaling();
    void OnCopyGraph();
    void OnCalibrationSettings();
    void OnToggleExclusion();
    void OnExclusionList();
    void OnShowSpectrumPlot();
    void OnSaveCalibrationFile();

    // The graph as a picture: SVG ("Dravell Graphic", sized in millimetres) and an image.
    QByteArray RenderSvg();
    QImage RenderImage();

    // A report's picture of the curve of a component of a quantitation file that is not
    // the document's (a print job's copy), with the calculated-amount markers of the
    // sample row nRow: built and drawn as the pane builds and draws the document's, the
    // graph laid out at `size` and drawn `scale` times as large. A null image when the
    // file has no such component or no curve can be built.
    static QImage DrawSnapshot(CTalloFile& file, const QString& strComponent, int nRow, const QSize& size,
                               double scale);

    // For the calibration settings sheet and the exclusion list.
    void ResetCursor();
    void OnCalSheetDestroyed();
    void OnExclusionListDestroyed();

    CCaliCurveGraph& Graph() { return m_graph; }
    CcursorInput& CursorInput() { return m_cursorInput; }

    // The Part's fields, in their order (the curve is read from the document).
    std::vector<_ov_data_peak> m_pPoints;
    int m_nPoints = 251;
    CtextLabel m_label;
    CCaliCurveGraph m_graph;
    CcursorInput m_cursorInput;
    CcrossHair m_crossHair{10};
    CcursorPick m_cursorPick;
    bool m_bTracking = false;
    bool m_bDragged = false;
    QPoint m_ptDown;
    bool m_bPointHit = false;
    bool m_bMenuShown = false;
    double m_dHitX = 0.0;
    double m_dHitY = 0.0;
    // The sample row of the point hit (-1: a replicate carried from elsewhere).
    int m_nHitRow = -1;
    bool m_bZoomX = false;
    bool m_bZoomY = false;
    double m_dZoomX1 = 0.0;
    double m_dZoomX2 = 0.0;
    double m_dZoomY1 = 0.0;
    double m_dZoomY2 = 0.0;
    CCalSheetWindow* m_pCalSheet = nullptr;
    CCalSheetWindow* m_pExclusionList = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // What the view draws when it is not the document's (DrawSnapshot).
    struct Subject;
    explicit CCaliCurveView(std::unique_ptr<Subject> pSubject);
    // The quantitation file, the component, the sample's peak and the calibration mode
    // the builds read: the document's, or the subject's.
    CTalloFile* SubjectFile() const;
    CTalloComponent* SubjectComponent() const;
    const CPeak* SubjectPeak() const;
    // The dilution the peak's amount carries (1 when its row is not found).
    double MarkerDilution(CTalloComponent* pComponent, const CPeak* pPeak) const;
    // The largest calculated amount of the component's samples, without their dilution
    // (0 when none has one).
    double LargestCurveAmount(CTalloComponent* pComponent) const;
    bool IsInternalStandardCalibration() const;
    // The current component's curve built anew (the document keeps it; a subject too).
    CCaliCurve* BuildSubjectCurve();

    void MapCommands();
    CTalloInfo* Record() const;
    // Writes the kept zoom into the record (words 40 to 48) while a bracket is in use.
    void StoreZoom();
    void SetStatusText(const QString& strText);
    // The sample row of a replicate of the component's level (-1: none of the bracket's).
    int RowOfReplicate(CTalloComponent* pComponent, const CComponentIO& settings, const CLevel& level,
                       const CReplicate& replicate) const;
    // Both builds: the curve of a target (false) or of an internal standard (true).
    void BuildWith(bool bIstd);
    // The parts both builds share: the markers, the trace, labels and texts.
    void FinishBuild(CComponentIO* pSettings, bool bFitted, bool bIstd, const QString& strEquation);
    void SetRanges(double dUpper);

    CMerovanDoc* m_pDoc;
    std::unique_ptr<Subject> m_pSubject;
    bool m_bDestroying = false;
    QPointer<QMenu> m_pContextMenu;
};
