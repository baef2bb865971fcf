#pragma once
// The one top-level window: the menu filtered by the user's rights, the customizable
// toolbar, the status bar and, in the client area, the nested splitters of the four
// panes (component list, results, chromatogram and a companion plot). The document and
// the views reach it only by posted commands; it builds the title, answers the
// frame-level commands and asks whether to save when it closes.

#include <QAction>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <memory>

#include "app/StaticSplitters.h"
#include "suite/tesmar/CustToolbarDlg.h"
#include "platform/Commands.h"

class CMerovanDoc;
class CSecurityCheck;
class KWStatusBar;
class CCustToolBar;
class QMenu;

class CMainFrame : public QMainWindow, public platform::CommandMap {
    Q_OBJECT
public:
    // Messages of the toolbar customization dialog.
    enum : unsigned { kMsgCustomizeClosed = 0x4269, kMsgCustomizeReset = 0x426a };
    // Companion plot of the next pane build.
    enum : int { kCompanionCaliCurve = 0, kCompanionSpectrum = 1 };

    explicit CMainFrame(CMerovanDoc* pDocument, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Routes a command: the active view, the document, the frame, the application.
    bool RouteCommand(unsigned nId);
    // A passing message in the status bar's message area; "Ready" comes back after it.
    void ShowStatusMessage(const QString& strText, int nTimeoutMs);
    platform::CommandRouter& Router() { return m_router; }

    // The menu with the items the user may use (hidden ones removed, forbidden greyed);
    // the toolbar's buttons follow the same client.
    void LoadMenu(CSecurityCheck* pSecurity);
    void RefreshTitle();
    void OnUpdateFrameTitle(bool bAddToTitle);
    // Brings the state of every menu item and toolbar button up to date (idle time,
    // and before a menu opens), and the date and time panes.
    void UpdateCommandUI();
    void BringToFront();
    // Deletes the panes and their views (before the document goes).
    void ReleasePanes();

    // --- the panes ---
    void OnBuildViews();
    // 10908 (calibration curve) or 10909 (spectrum) as companion plot.
    void OnShowCompanion(unsigned nId);
    void OnBracketInUseChanged();
    void OnToggleSampleFilter();
    // Runs the Reports dialog (prompt id 10008, the main window as parent).
    void OnShowReportsDialog();
    CStaticSplitters* Splitters() const { return m_pSplitters.get(); }
    QWidget* ActiveView() const { return m_pActiveView; }
    void SetActiveView(QWidget* pView);
    int Companion() const { return m_nCompanion; }

    // --- close ---
    // The save question and the report jobs; true when the window may close.
    bool OnClose();

    // --- toolbar and status bar ---
    void OnViewToolbar();
    void OnToolbarLargeButtons();
    void OnToolbarCustomize();
    void OnCustomizeMessage(unsigned nMessage);
    KWStatusBar* StatusBar() const { return m_wndStatusBar; }
    CCustToolBar* ToolBar() const { return m_wndToolBar; }
    CCustToolbarDlg* CustomizeDialog() const { return m_pCustomizeDlg; }
    bool IsToolBarVisible() const { return m_bToolBarVisible; }
    bool IsLargeButtons() const { return m_bLargeButtons; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateToolBar();
    void CreateStatusBar();
    void RegisterCommands();
    void UpdateAction(QAction* action, unsigned nId, bool bMenuItem);
    // A key of the window's shortcuts: its command, when its menu item is there and enabled.
    void RunShortcut(unsigned nId);
    void FillRecentFiles(QMenu* pMenu);
    void OnLaunch(unsigned nId);
    void OnDeleteComponent();
    // Context help (F1, the Help button): the focused widget's "helpContext", else 11152.
    void OnCommandHelp();
    void OnFocusChanged(QWidget* pNow);
    CSecurityCheck* Security() const;

    CMerovanDoc* m_pDocument;
    CSecurityCheck* m_pMenuSecurity = nullptr;   // the client the menu was filtered with
    QList<QPair<QPointer<QAction>, unsigned>> m_commandActions;
    platform::CommandRouter m_router;
    QPointer<QWidget> m_pActiveView;
    QPointer<QMenu> m_recentMenu;
    QList<QAction*> m_recentActions;

    // The Parts' fields, in their order.
    KWStatusBar* m_wndStatusBar = nullptr;
    CCustToolBar* m_wndToolBar = nullptr;
    QPointer<CCustToolbarDlg> m_pCustomizeDlg;
    bool m_bSizeChanging = false;
    bool m_bLargeButtons = false;
    bool m_bToolBarVisible = true;
    bool m_bToolBarCommands = true;
    int m_nCompanion = kCompanionCaliCurve;
    QList<StaticSplitterStruct> m_splitterRecords;
    std::unique_ptr<CStaticSplitters> m_pSplitters;

    // The client size of the last resize (0 until the first).
    int m_nLastWidth = 0;
    int m_nLastHeight = 0;
};
