// The main frame's commands: the pane build, the companion plot, the bracket and
// sample filter, warnings, component deletion, the toolbar, launching the suite's other
// programs, resizing and closing.

#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>

#include "app/MainFrame.h"
#include "app/StatusBar.h"
#include "app/help/HtmlHelp.h"
#include "app/core/AppTexts.h"
#include "app/core/MainFrameState.h"
#include "app/core/MerovanApp.h"
#include "compliance/AuditTrail.h"
#include "compliance/UserRights.h"
#include "document/MerovanDoc.h"
#include "document/ReviewViews.h"
#include "platform/PromptService.h"
#include "platform/Sync.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/Hints.h"
#include "suite/tesmar/CustToolBar.h"
#include "suite/tesmar/CustToolbarDlg.h"
#include "suite/tesmar/InvokeApp.h"

namespace {

// These must match the names registered in the CMainFrame constructor; they also serve as search
// keys for FindView and ReplaceSplitterView.
const QString kResultsView = QStringLiteral("CResultsView");
const QString kCaliCurveView = QStringLiteral("CCaliCurveView");
const QString kSpecView = QStringLiteral("CTalloSpecView");

// Describes one half of a splitter. An empty view name means that the pane holds no view of its
// own.
StaticSplitterPane Pane(int nKind, const QString& strView, float fSize, int nIndex) {
    StaticSplitterPane p;
    p.nKind = nKind;
    p.strViewClass = strView;
    p.fSize = fSize;
    // The pane's index goes into the second slot; the other five values are the same for all panes
    // built here. The copy needs room for six values in anValues.
    const int values[6] = {1, nIndex, 0, 0, -1, -1};
    std::copy(std::begin(values), std::end(values), p.anValues);
    return p;
}

// The results view's bracket selector, when it has one.
QWidget* BracketSelector(QWidget* pResults) {
    if (!pResults)
        return nullptr;
    // The selector is recognised by the end of its object name, the control id in decimal, so
    // whatever stands before the number does not matter. The first match is taken.
    const QString name = QString::number(IDC_BRACKET_IN_USE);
    for (QWidget* w : pResults->findChildren<QWidget*>()) {
        if (w->objectName().endsWith(name))
            return w;
    }
    return nullptr;
}

} // namespace

// OnCommandId sets what a command does, OnUpdateId how its menu item and button look. The lambdas
// read the frame's members when they run and not now, which is why this can be called before the
// menu, the panes or the rights exist.
void CMainFrame::RegisterCommands() {
    // Goes through closeEvent, so the Exit item asks the same questions as the window's close
    // button.
    OnCommandId(ID_APP_EXIT, [this] { close(); });
    // The snapshot item: the active plot names its own; with another pane active it is
    // greyed under its plain name.
    OnUpdateId(ID_SNAPSHOT_REPORT, [](platform::CmdUI& ui) { ui.SetText(QStringLiteral("S&napshot Report")); });
    // This and the next two are not in the menu or on the toolbar: they arrive as commands sent to
    // the frame.
    OnCommandId(ID_BUILD_VIEWS, [this] { OnBuildViews(); });
    OnCommandId(ID_REFRESH_TITLE, [this] { RefreshTitle(); });
    OnCommandId(ID_BRACKET_IN_USE_CHANGED, [this] { OnBracketInUseChanged(); });
    OnCommandId(ID_SHOW_CALIBRATION_COMPANION, [this] { OnShowCompanion(ID_SHOW_CALIBRATION_COMPANION); });
    OnCommandId(ID_SHOW_SPECTRUM_COMPANION, [this] { OnShowCompanion(ID_SHOW_SPECTRUM_COMPANION); });
    OnCommandId(ID_TOGGLE_SAMPLE_FILTER, [this] { OnToggleSampleFilter(); });
    // Not the id of the menu item, the button and Ctrl+P, which send ID_REPORTS_DIALOG.
    OnCommandId(ID_SHOW_REPORTS_DIALOG, [this] { OnShowReportsDialog(); });
    OnUpdateId(ID_TOGGLE_SAMPLE_FILTER, [this](platform::CmdUI& ui) {
        // Without a document the state is worked out as if the filter value were 1.
        const CommandState s = ViewSamplesState(Security(), m_pDocument ? m_pDocument->m_nViewAllSamples : 1);
        ui.SetText(s.text);
        ui.Enable(s.enabled);
    });
    OnCommandId(ID_ENABLE_WARNINGS, [this] {
        if (m_pDocument)
            m_pDocument->ResetWarnings();
    });
    OnUpdateId(ID_ENABLE_WARNINGS, [this](platform::CmdUI& ui) {
        ui.Enable(m_pDocument && m_pDocument->AreWarningsCustomized());
    });
    OnCommandId(ID_DELETE_COMPONENT, [this] { OnDeleteComponent(); });
    OnUpdateId(ID_DELETE_COMPONENT, [this](platform::CmdUI& ui) {
        // Without a document the item keeps its plain name and is disabled.
        const CommandState s = m_pDocument ? DeleteComponentState(*m_pDocument) : CommandState{"&Delete Component...", false};
        ui.SetText(s.text);
        ui.Enable(s.enabled);
    });
    // Open and Save: the button is hidden, the command greyed, as the user's rights say.
    for (unsigned id : {unsigned(ID_FILE_OPEN), unsigned(ID_FILE_SAVE)}) {
        OnUpdateId(id, [this, id](platform::CmdUI& ui) {
            CSecurityCheck* pSecurity = Security();
            // Asks the router's targets, since the frame registers only the look of Open and Save
            // and not what they do. Without a handler the command stays disabled whatever the
            // rights say.
            const bool bHandled = m_router.HasCommandHandler(id);
            if (!pSecurity) {
                ui.Enable(bHandled);
                return;
            }
            // Here hidden, or greyed in the next line, is enough by itself, while LoadMenu and
            // UpdateAction also require the command to be forbidden.
            ui.SetVisible(!IsControlHidden(id, pSecurity));
            ui.Enable(bHandled && !IsControlGreyed(id, pSecurity));
        });
    }
    OnCommandId(ID_VIEW_TOOLBAR, [this] { OnViewToolbar(); });
    OnUpdateId(ID_VIEW_TOOLBAR, [this](platform::CmdUI& ui) {
        ui.Enable(true);
        // Takes the real visibility and not m_bToolBarVisible, so the check mark is right even if
        // the toolbar was hidden in some other way.
        ui.SetCheck(m_wndToolBar->isVisible() ? 1 : 0);
    });
    OnCommandId(ID_TOOLBAR_LARGE_BUTTONS, [this] { OnToolbarLargeButtons(); });
    OnUpdateId(ID_TOOLBAR_LARGE_BUTTONS, [this](platform::CmdUI& ui) {
        // False while OnViewToolbar has the toolbar hidden, so the size and customize items are
        // greyed until it is shown again.
        ui.Enable(m_bToolBarCommands);
        ui.SetCheck(m_bLargeButtons ? 1 : 0);
    });
    OnCommandId(ID_TOOLBAR_CUSTOMIZE, [this] { OnToolbarCustomize(); });
    OnUpdateId(ID_TOOLBAR_CUSTOMIZE, [this](platform::CmdUI& ui) { ui.Enable(m_bToolBarCommands); });
    // Help: the start topic, the glossary, how to use help; F1 and the Help button the
    // topic of what has the focus (11152 when it names none).
    OnCommandId(ID_HELP_CONTENTS, [this] { ShowHtmlHelp(this, kHelpContext, 0); });
    OnCommandId(ID_HELP_GLOSSARY, [this] { ShowHtmlHelp(this, kHelpGlossary, 0); });
    OnCommandId(ID_HELP_USING, [this] { ShowHtmlHelp(this, kHelpHelpOnHelp, 0); });
    OnCommandId(ID_HELP, [this] { OnCommandHelp(); });
    // An id listed here also needs its case in OnLaunch, otherwise its command does nothing.
    for (unsigned id : {unsigned(ID_LAUNCH_HOME_PAGE), unsigned(ID_LAUNCH_VINSEL), unsigned(ID_LAUNCH_LUDRIN),
                        unsigned(ID_LAUNCH_HESTOR), unsigned(ID_LAUNCH_TAMRICK)})
        OnCommandId(id, [this, id] { OnLaunch(id); });
}

// ---------------------------------------------------------------------------------
// Panes

void CMainFrame::OnBuildViews() {
    // Override cursors are stacked in Qt, so this call and restoreOverrideCursor at the end belong
    // together; a return added in between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_pDocument)
        m_pDocument->m_nDisplayFlags = 0x230;
    // Otherwise a second build would add its three records to those of the first.
    m_splitterRecords.clear();
    const QString companion = m_nCompanion == kCompanionCaliCurve ? kCaliCurveView : kSpecView;
    // Each record is a splitter with two panes. Of the six panes four name a view and two are
    // empty, which leaves room for the nesting. The last argument numbers the views: results 1,
    // chromatogram 2, companion 3, component list 4; the companion has 3 whichever plot it is.
    m_splitterRecords.append({0, {Pane(2, QString(), -150.0f, 0), Pane(3, QStringLiteral("CMerovanComponentList"), 0.5f, 4)}});
    m_splitterRecords.append({0, {Pane(0, kResultsView, 0.5f, 1), Pane(1, QString(), 0.5f, 0)}});
    m_splitterRecords.append({0, {Pane(2, QStringLiteral("CTalloChroSpecView"), 0.5f, 2), Pane(3, companion, 0.5f, 3)}});
    // Replace exchanges the views, so the old active view is taken out of the frame and the router
    // first.
    m_pActiveView = nullptr;
    m_router.SetTargets({m_pDocument, this, theApp.GetCommandTarget()});
    m_pSplitters->Replace(m_pDocument, this, m_splitterRecords, 1);
    if (QWidget* pResults = m_pSplitters->FindView(kResultsView)) {
        // Made active before its selector gets the focus. The focus change then finds the right
        // view already active, and OnFocusChanged has nothing left to do.
        SetActiveView(pResults);
        if (QWidget* pSelector = BracketSelector(pResults))
            pSelector->setFocus();
    }
    RefreshTitle();
    QApplication::restoreOverrideCursor();
}

void CMainFrame::SetActiveView(QWidget* pView) {
    // The view that leaves and the one that comes are told, in that order.
    CView* pOld = dynamic_cast<CView*>(m_pActiveView.data());
    // Null for a null pointer and also for a widget that is not a CView; such a widget can be
    // active but is not notified.
    CView* pNew = dynamic_cast<CView*>(pView);
    if (pOld && pOld != pNew)
        pOld->OnActivateView(false, pNew, pOld);
    // The leaving view is told while this member still names it, the arriving one when it already
    // names the new view. Setting the same view again notifies nobody.
    m_pActiveView = pView;
    if (pNew && pNew != pOld)
        pNew->OnActivateView(true, pNew, pOld);
    // Order is priority: the view comes before the document, the frame and the application. A
    // widget that is no command target is left out, and the document then comes first.
    std::vector<platform::CommandTarget*> targets;
    if (auto* pTarget = dynamic_cast<platform::CommandTarget*>(pView))
        targets.push_back(pTarget);
    targets.push_back(m_pDocument);
    targets.push_back(this);
    targets.push_back(theApp.GetCommandTarget());
    m_router.SetTargets(targets);
}

void CMainFrame::OnFocusChanged(QWidget* pNow) {
    // The view that holds the focus is the active view.
    for (QWidget* w = pNow; w && w != this; w = w->parentWidget()) {
        // Climbs from the focused widget to the pane that contains it, so a cell editor deep
        // inside a grid activates the grid's pane. Focus on the toolbar, in a dialog or nowhere
        // matches no pane, and the last view stays active to receive commands.
        if (m_pSplitters->Views().contains(w)) {
            if (w != m_pActiveView)
                SetActiveView(w);
            return;
        }
    }
}

void CMainFrame::OnShowCompanion(unsigned nId) {
    const bool bCurve = nId == ID_SHOW_CALIBRATION_COMPANION;
    // The first name is the view to be replaced, the second the one to take its place. If null
    // comes back, the active view and m_nCompanion are left as they were.
    QWidget* pView = bCurve ? m_pSplitters->ReplaceSplitterView(kSpecView, kCaliCurveView)
                            : m_pSplitters->ReplaceSplitterView(kCaliCurveView, kSpecView);
    if (!pView)
        return;
    SetActiveView(pView);
    // Remembered so that the next OnBuildViews puts the same plot back.
    m_nCompanion = bCurve ? kCompanionCaliCurve : kCompanionSpectrum;
}

void CMainFrame::OnBracketInUseChanged() {
    // Every time: the results view takes the current component, becomes active and
    // its bracket selector takes the focus.
    if (QWidget* pResults = m_pSplitters->FindView(kResultsView)) {
        if (auto* pView = dynamic_cast<CResultsViewBase*>(pResults))
            pView->UpdateComponent();
        SetActiveView(pResults);
        if (QWidget* pSelector = BracketSelector(pResults))
            pSelector->setFocus();
    }
    // Sent after the results view has taken the new component, so that view is already up to date
    // when the hint goes out.
    if (m_pDocument)
        m_pDocument->UpdateViews(nullptr, kHintBracketChanged, nullptr);
    // The title names the bracket (or group) in use.
    RefreshTitle();
}

void CMainFrame::OnToggleSampleFilter() {
    if (!m_pDocument)
        return;
    ToggleSampleFilter(*m_pDocument);
    // A changed filter is handled like a changed bracket: component, active view, focus, hint and
    // title are all refreshed there.
    OnBracketInUseChanged();
}

void CMainFrame::OnShowReportsDialog() {
    // Modal over the main window; nothing is done with its result.
    platform::DialogRequest req;
    // The prompt service is given the dialog's resource id as decimal text.
    req.id = QString::number(IDD_REPORTS_DIALOG);
    platform::Prompts().RunDialog(req);
}

void CMainFrame::OnDeleteComponent() {
    const QString key = theApp.m_strAppKey;
    // The right is checked when the command runs and not just when the menu is drawn. A refusal
    // ends here, before the document is touched.
    if (!IsOperationAllowed(ID_DELETE_COMPONENT, GetUseSecurityWarnings(key) != 0, Security(),
                            QStringLiteral("Authorize Delete Component option"), QString()))
        return;
    if (m_pDocument)
        m_pDocument->DeleteCurrentComponent();
}

// ---------------------------------------------------------------------------------
// Resize and close

void CMainFrame::resizeEvent(QResizeEvent* event) {
    // The size while minimized is neither used nor stored, so on restoring, the panes are compared
    // with the last real size.
    if (!isMinimized()) {
        const int w = event->size().width();
        const int h = event->size().height();
        // The first resize has nothing to compare with and only stores its size; this also keeps a
        // zero out of the divisions below.
        if (m_nLastWidth >= 1 && m_nLastHeight >= 1) {
            // Width and height are scaled separately: going from 1280 x 860 to 1600 x 860 scales
            // the columns by 1.25 and leaves the rows alone.
            if (w != m_nLastWidth)
                m_pSplitters->SplitterScaleX(float(w) / float(m_nLastWidth));
            if (h != m_nLastHeight)
                m_pSplitters->SplitterScaleY(float(h) / float(m_nLastHeight));
        }
        m_nLastWidth = w;
        m_nLastHeight = h;
    }
    QMainWindow::resizeEvent(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (OnClose())
        event->accept();
    else
        event->ignore();
}

// Returning false at any step leaves the window open. Choosing to lose the changes is only noted
// in bGiveUp and carried out in the last step, because the report jobs may still stop the close.
bool CMainFrame::OnClose() {
    if (!m_pDocument)
        return true;
    // 1. The save question: the frame's own, or the document's for a user who may not
    // save. Nothing is given up yet.
    bool bGiveUp = false;
    if (m_pDocument->IsModified()) {
        if (!IsCommandForbidden(ID_FILE_SAVE, Security())) {
            const int answer = platform::MessageBox(QStringLiteral("Save changes before exiting?\n"), app::AppName(),
                                                    platform::kMB_YESNOCANCEL | platform::kMB_ICONQUESTION);
            if (answer == platform::IDCANCEL)
                return false;
            if (answer == platform::IDYES) {
                RouteCommand(ID_FILE_SAVE);
                // Still modified after the save command means that the work was not saved, so the
                // window stays open and the changes are kept.
                if (m_pDocument->IsModified())
                    return false;
            } else {
                bGiveUp = true;
            }
        } else {
            // The document asks its own question here; whether the user chose to lose the work has
            // to be read from it afterwards.
            if (!m_pDocument->SaveModified())
                return false;
            bGiveUp = m_pDocument->IsUnsavedWorkGivenUp();
        }
    }
    // 2. The running report jobs; a No there keeps the work as it is, modified flag
    // and records included.
    if (!m_pDocument->CanCloseFrame(false))
        return false;
    // 3. The work is abandoned: its waiting records go with it.
    if (bGiveUp) {
        // Records are looked up by the quoted path; a document without a path passes an empty
        // string, not a pair of quotes.
        const QString path = m_pDocument->GetCurrentFilePath();
        (void)DiscardWaitingRecords(path.isEmpty() ? QString() : QuoteString(path));
        // Once the flag is cleared, another pass through here does not ask about the same work
        // again.
        m_pDocument->SetModifiedFlag(false);
    }
    return true;
}

// ---------------------------------------------------------------------------------
// Toolbar

void CMainFrame::OnViewToolbar() {
    bool bVisible = m_wndToolBar->isVisible();
    if (m_wndToolBar->isFloating()) {
        // A floating toolbar docks again and counts as hidden.
        addToolBar(Qt::TopToolBarArea, m_wndToolBar);
        // Makes the lines below show the toolbar: one that was floating ends up docked and
        // visible, not hidden.
        bVisible = false;
    }
    m_wndToolBar->setVisible(!bVisible);
    m_bToolBarVisible = !bVisible;
    // Also greys or enables the Large Buttons and Customize items through their update handlers.
    m_bToolBarCommands = m_bToolBarVisible;
}

void CMainFrame::OnToolbarLargeButtons() {
    m_bSizeChanging = true;
    m_bLargeButtons = !m_bLargeButtons;
    // SwitchToolBarButtonSize below takes no argument; the new size is passed in these class-wide
    // values, so they have to be set before it.
    CCustToolBar::s_nMasterToolbarId = m_bLargeButtons ? IDB_TOOLBAR_LARGE : IDB_TOOLBAR;
    CCustToolBar::s_bLargeButtons = m_bLargeButtons;
    CCustToolBar::s_bSizeChanged = true;
    // An open customize dialog shows the buttons too, so its lists are filled again in the new
    // size.
    if (m_pCustomizeDlg) {
        m_pCustomizeDlg->SetLargeButtons(m_bLargeButtons);
        m_pCustomizeDlg->DisplayCommandsInListCtrl();
        m_pCustomizeDlg->OnSelchangeCtbCategorLboxView();
    }
    m_wndToolBar->SwitchToolBarButtonSize();
    m_bSizeChanging = false;
}

void CMainFrame::OnToolbarCustomize() {
    CCustToolBar::s_bDialogDisplayed = true;
    // The dialog does not block the window, so the command can come again while it is open; the
    // existing one is then refreshed and raised instead of a second being made.
    if (!m_pCustomizeDlg) {
        m_pCustomizeDlg = new CCustToolbarDlg(m_wndToolBar, this, kMsgCustomizeClosed, kMsgCustomizeReset);
        // Set before Create, so the close and reset messages have somewhere to go from the start.
        m_pCustomizeDlg->onMessage = [this](unsigned nMessage) { OnCustomizeMessage(nMessage); };
        m_pCustomizeDlg->SetMainMenuID(IDR_MAINFRAME);
        m_pCustomizeDlg->SetLargeButtons(m_bLargeButtons);
        m_pCustomizeDlg->Create();
    }
    m_pCustomizeDlg->DisplayCommandsInListCtrl();
    m_pCustomizeDlg->show();
    m_pCustomizeDlg->raise();
}

void CMainFrame::OnCustomizeMessage(unsigned nMessage) {
    if (nMessage == kMsgCustomizeClosed) {
        // One idle pass brings the buttons' states up to date; the dialog is forgotten.
        CCustToolBar::s_bDialogDisplayed = false;
        UpdateCommandUI();
        if (m_pCustomizeDlg) {
            m_pCustomizeDlg->onMessage = nullptr;
            // The message comes from the dialog itself, which may still be running its own code;
            // deleteLater removes it only once control is back in the event loop.
            m_pCustomizeDlg->deleteLater();
            // Lets OnToolbarCustomize build a new dialog next time, even before the old one has
            // really been deleted.
            m_pCustomizeDlg = nullptr;
        }
    } else if (nMessage == kMsgCustomizeReset) {
        m_wndToolBar->ResetDefaultToolBar();
    }
}

void CMainFrame::OnCommandHelp() {
    unsigned nContext = 0;
    // Climbs through the parents until one has a context other than 0. A widget without the
    // property yields 0, so a cell without a topic takes that of the view around it.
    for (QWidget* w = QApplication::focusWidget(); w && !nContext; w = w->parentWidget())
        nContext = w->property("helpContext").toUInt();
    ShowHtmlHelp(this, kHelpContext, nContext ? nContext : unsigned(ID_CONTEXT_HELP_DEFAULT));
}

// ---------------------------------------------------------------------------------
// The suite's other programs

void CMainFrame::OnLaunch(unsigned nId) {
    int nProgram = 0;
    switch (nId) {
    case ID_LAUNCH_HOME_PAGE: nProgram = tesmar::kProgramHomePage; break;
    case ID_LAUNCH_VINSEL: nProgram = tesmar::kProgramVinsel; break;
    case ID_LAUNCH_LUDRIN: nProgram = tesmar::kProgramLudrin; break;
    case ID_LAUNCH_HESTOR: nProgram = tesmar::kProgramHestor; break;
    case ID_LAUNCH_TAMRICK: nProgram = tesmar::kProgramTamrick; break;
    // An id outside the five launches nothing.
    default: return;
    }
    InvokeApp(nProgram, 0);
}
