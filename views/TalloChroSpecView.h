#pragma once
// The chromatogram pane: the current sample's chromatogram of the current component,
// with the found peak's marker, the noise region, the spectrum position and a heading
// above the plot. The view owns no results: it reads the document on every hint and
// hands every change back to it. While it is the active pane it is the first command
// target of the main window (zoom, scale and display commands).
//
// The zoom it holds lives in the bracket's saved record (words 30, 32, 34, 36, 38, 51),
// so it survives a pane rebuild and a save and reopen (except in view mode 1).
//
// Files: TalloChroSpecView.cpp (life, updates, painting, heading), ChroPlotSetup.cpp
// (the plot set-up), ChroZoomCommands.cpp (zoom, scale and display commands),
// ChroPeakCommands.cpp (peak type, expected retention time, not found, their history
// records), ChroContextMenu.cpp (the right-button menu), ChroMouse.cpp (the mouse
// gestures and their modes), PeakInfoCommands.cpp (the peak information sheet's
// commands), ChroSnapshot.cpp (the pane's drawing of one result into an image).

#include <QDateTime>
#include <QImage>
#include <QMenu>
#include <QStringList>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "document/CellLink.h"
#include "document/View.h"
#include "platform/Commands.h"
#include "platform/gui/PopupMenu.h"
#include "suite/dorvex/Options.h"
#include "views/PlotPane.h"

class CComponentIO;
class CFindCandidate;
class CIdentCompSheet;
class CIonRatioTest;
class CMerovanDoc;
class CPeak;
class CPeakInfoSheet;
class CQualifierIon;
class CRawfile;
class CTalloInfo;
class CTalloResultsRow;

class CTalloChroSpecView : public QWidget, public CView, public platform::CommandMap, public CPlotPane {
    Q_OBJECT
public:
    explicit CTalloChroSpecView(CMerovanDoc* pDoc, QWidget* pParent = nullptr);
    ~CTalloChroSpecView() override;
    // The maker the main frame's pane build calls by class name.
    static QWidget* CreateObject(CMerovanDoc* pDoc, QWidget* pParent);

    void OnUpdate(CView* pSender, long lHint, CTalloGlobalData* pHint) override;
    void OnActivateView(bool bActivate, CView* pActivateView, CView* pDeactiveView) override;
    // What the pane says while no raw file is open: that none is, or why the current
    // sample's raw file cannot be read.
    QString NoRawFileText() const;

    // Prepares the display set for one component of the current sample; TRUE when a peak
    // was put on the plot. Arguments 8 and 10 are not read. Without a kept zoom the plot
    // shows the settings' view width about the peak's apex or, without a peak, about
    // dExpectedRT, the time the peak was looked for at (negative: the settings' expected
    // time).
    static bool SetupChromatogram(CrawDisplaySet* pSet, CPeak* pPeak, CcursorInput* pInput, CComponentIO* pSettings,
                                  CRawfile* pRawfile, unsigned nDisplayFlags, int ePeakType, CPeakOptions options,
                                  CrawDisplaySet::CellLink link, int nInfoWord50, bool bZoomX, double dFrom,
                                  double dTo, double dExpectedRT = -1.0);
    // The found peak's baseline from edge to edge, shaded up to the signal.
    static void AddFoundPeakMarker(CrawDisplaySet* pSet, const CPeak* pPeak, int nKind);
    // One result drawn as this pane draws it, into an image (reports): the run's display
    // options, the component's trace about its peak, the peak shaded with its baseline
    // and labelled. scale > 1 enlarges texts and lines for print resolution. Null when
    // the raw file gives no trace of the component.
    static QImage DrawSnapshot(CRawfile* pRawfile, CComponentIO* pSettings, const CPeak* pPeak, int ePeakType,
                               const QSize& size, double scale);
    // A peak the plot marks and labels: not the empty record of a result whose peak was
    // not found.
    static bool IsDrawnPeak(const CPeak& peak, const CTalloResultsRow* pResult);
    // The display of a set by its type word (0 spectrum, 1 chromatogram), else null.
    static Cdisplay* GetActiveDisplay(CrawDisplaySet* pSet);

    // Commands (also reachable by id through the command map).
    void OnZoomInY();
    void OnZoomOutY();
    void OnZoomInX();
    void OnZoomOutX();
    void OnDisplayAll();
    void OnNormalize();
    void OnAutoRange();
    void OnResetZoom();
    void OnPeakDisplayOptions();
    void OnSpectrumPosition();

    // Mouse gestures (client points) and the three drawing modes.
    void OnLButtonDown(const QPoint& point);
    void OnMouseMove(const QPoint& point);
    void OnLButtonUp(const QPoint& point);
    void OnAddPeak();
    void OnAddNoiseRegion();
    void OnDeleteNoiseRegion();
    void OnSetCursor();
    // The live baseline of an edge drag, into the document.
    void TrackEdgeBaseline();
    // The edited peak's marker at the end of an edge drag.
    void ShowEditedPeakMarker();
    // Completes a drawn gesture (baseline, noise region, zoom); true when a zoom applied.
    bool CompleteGesture();
    void SetSpectrumPositionAt(const QPoint& point);

    // Peak commands: the result's peak type, the user identification settings, the
    // expected retention time from the user peak, not found.
    void OnMethodSettings();
    void OnUserSettings();
    void OnManualIntegration();
    void OnLButtonDblClk();
    void OnUserPeakDetectionSettings();
    void OnExpectedRTComponent();
    void OnExpectedRTAllComponents();
    void OnSetNotFound();
    void LogExpectedRTChange(double dOld, double dNew, const QString& strComponent, int nRow);
    void LogPeakNotFound(int ePreviousType, int nRow);
    // The shared-sample notice when the current sample sits in several brackets and
    // its warning is on; true to go on.
    bool ConfirmSharedSample();

    // The right-button menu as it would be shown now (peak-view menu, or its label menu
    // in view mode 1); nothing when no menu is shown.
    std::optional<platform::CPopupMenuModel> BuildContextMenu() const;
    // Shows the menu at a global point; the chosen item runs as a command of this view.
    void OnContextMenu(const QPoint& globalPos);
    QMenu* ContextMenu() const { return m_pContextMenu; }
    // The peak information sheet on the current peak, on qualifier ion i (0..4) or on
    // spectrum-search candidate i (0, 1) of the current result.
    void OnShowPeakInfo();
    void ShowQualifierIonInfo(int i);
    void ShowCandidateInfo(int i);
    // Holds a time range (x) and an intensity range in percent of the full scale (y).
    void RememberZoom(double x1, double x2, double y1, double y2);
    void StoreSpectrumRange(CrawDisplaySet* pSet, bool bNotify, bool bLimits);
    // The heading's lines for the current sample.
    void BuildHeading();
    // Its pieces: the file split into folder (with a trailing backslash when not empty)
    // and base name without extension; the acquisition date (the time value 0 for none
    // or one before 1900); the second sample text's lines (its first 4095 characters,
    // split at line ends, blank lines dropped).
    static void SplitHeadingPath(const QString& path, QString* folder, QString* base);
    static QString HeadingDate(const QDateTime& when);
    static QStringList HeadingSampleLines(const QString& text);

    // The plot's members are the pane's (CPlotPane).
    QPointer<CIdentCompSheet> m_pIdentSheet;
    QPointer<CPeakInfoSheet> m_pPeakInfoSheet;
    QPoint m_ptDown;
    bool m_bTracking = false;
    bool m_bEdgeDrag = false;
    // The end of the peak's baseline that an edge drag leaves in place, as the peak
    // has it (time in minutes, base).
    double m_dFixedEndTime = 0.0;
    double m_dFixedEndBase = 0.0;
    bool m_bDragged = false;
    CRawfile* m_pBoundRawfile = nullptr;
    bool m_bZoomX = false;
    bool m_bZoomY = false;
    double m_dZoomStart = 0.0;
    double m_dZoomEnd = 0.0;
    bool m_bCanAddPeak = false;
    bool m_bAddPeakMode = false;
    bool m_bAddNoiseMode = false;
    bool m_bDeleteNoiseMode = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void MapCommands();
    void MapPeakCommands();
    void MapMouseCommands();
    // A noise region edited on a user or manual result: detected or integrated again.
    void ReprocessNoiseEdit(CTalloResultsRow& result);
    // The record of the bracket in use, or null.
    CTalloInfo* Record() const;
    bool HasRawfile() const;
    bool IsChroCurrent() const;
    void BindDisplaySet(CrawDisplaySet* pSet);
    void UpdateDisplaySet(CrawDisplaySet* pSet, long lHint, CTalloGlobalData* pHint);
    void ApplyIdentSheetOnUpdate();
    void MapPeakInfoCommands();
    // The open sheet re-targeted on the current peak, or a new sheet on the subject.
    void OpenPeakInfoSheet(CPeak* pPeak, CQualifierIon* pIon, CIonRatioTest* pTest, CFindCandidate* pCandidate);
    void RetargetPeakInfoSheet();
    void Repaint();
    // An X or Y zoom step: remembers the result and redraws when it moved.
    void ZoomStep(bool (CrawDisplaySet::*step)(), bool bX, int nSpectrumRange);

    CMerovanDoc* m_pDoc;
    bool m_bIdentQueued = false;
    QPointer<QMenu> m_pContextMenu;
};
