/*
 * Builds the application's top-level window and keeps its menus, toolbar and status bar in step
 * with what the command targets report. The constructor registers the pane views by class name,
 * creates the two bars, registers the command handlers and fills the router; the menus come
 * separately from LoadMenu, which takes the user's rights. Command items, toolbar buttons and the
 * window's shortcut keys all end in RouteCommand, which hands the id to the router's current list
 * of targets. State flows the other way: UpdateCommandUI asks the router about each command and
 * UpdateAction applies the answer to the menu item or button. That list of targets has to be reset
 * before a view or the document goes away, as ReleasePanes and the destructor do.
 */
#include "app/MainFrame.h"
#include "views/TalloChroSpecView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>

#include "app/ComponentListView.h"
#include "app/CalibrationWindows.h"
#include "app/PaneView.h"
#include "views/CaliCurveView.h"
#include "views/TalloSpecView.h"
#include "views/ResultsView.h"
#include "app/StatusBar.h"
#include "app/TrailIndicator.h"
#include "reports/ReportJobsWindow.h"
#include "app/ToolbarIcons.h"
#include "app/core/AppTexts.h"
#include "app/core/MainFrameState.h"
#include "app/core/MerovanApp.h"
#include "compliance/UserRights.h"
#include "platform/Feedback.h"
#include "document/MerovanDoc.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "suite/tesmar/CustToolBar.h"

namespace {

enum : unsigned {
    // Base for the object names of the recent-file actions: the first entry becomes "cmd57616",
    // the third "cmd57618".
    ID_FILE_MRU_FIRST = 57616,
    ID_ADD_NOISE_REGION = ID_ADD_NOISE_REGION_MODE,
};

struct MenuItem {
    // PromptAndTip and the router are not asked about id 0, because addItems in LoadMenu turns
    // such an entry into a separator and moves on.
    unsigned id;          // 0: separator
    const char* text;
};

// The 28 master buttons of the toolbar: command, drawing, name, menu.
struct MasterButton {
    unsigned id;
    const char* icon;
    const char* text;
    const char* category;
};
// The position in this array is the identity of a button: kDefaultLayout below refers to it by
// index. Inserting an entry in the middle would shift the buttons after it to other commands, so
// new ones belong at the end, together with the array size here and the 28 in CreateToolBar.
const MasterButton kMasters[28] = {
    {ID_FILE_OPEN, "open", "Open", "File"},                                        // 0
    {ID_FILE_SAVE, "save", "Save", "File"},                                        // 1
    {ID_SHOW_CALIBRATION_COMPANION, "calcurve", "Show Calibration Curve", "View"}, // 2
    {ID_SHOW_SPECTRUM_COMPANION, "spectrum", "Show Spectrum Plot", "View"},        // 3
    {ID_REPORTS_DIALOG, "reports", "Reports Dialog", "File"},                      // 4
    {ID_ZOOM_IN_Y, "zoominy", "Zoom In Y", "Zoom"},                                // 5
    {ID_ZOOM_OUT_Y, "zoomouty", "Zoom Out Y", "Zoom"},                             // 6
    {ID_AUTO_RANGE, "autorange", "Auto range", "Zoom"},                            // 7
    {ID_NORMALIZE, "normalize", "Normalize", "Zoom"},                              // 8
    {ID_ZOOM_IN_X, "zoominx", "Zoom In X", "Zoom"},                                // 9
    {ID_ZOOM_OUT_X, "zoomoutx", "Zoom Out X", "Zoom"},                             // 10
    {ID_DISPLAY_ALL, "displayall", "Display All", "Zoom"},                         // 11
    {ID_RESET_ZOOM, "reset", "Reset Scaling", "Zoom"},                             // 12
    {ID_HELP, "help", "Help", "Help"},                                             // 13
    {ID_FILE_SAVE_AS, "saveas", "Save As", "File"},                                // 14
    {ID_PRINT_ALL_REPORTS, "printall", "Print all reports", "File"},               // 15
    {ID_PRINT_SAMPLE_REPORTS, "printsample", "Print sample reports", "File"},      // 16
    {ID_PRINT_SUMMARY_REPORTS, "printsummary", "Print summary reports", "File"},   // 17
    {ID_AUDIT_TRAIL, "audit", "Audit Trail", "Tools"},                             // 18
    {ID_ADD_PEAK_MODE, "addpeak", "Add Peak", "Zoom"},                             // 19
    {ID_SHOW_PEAK_INFO, "peakinfo", "Show Peak Info", "Zoom"},                     // 20
    {ID_PEAK_DISPLAY_OPTIONS, "peaklabels", "Peak Labels", "Zoom"},                // 21
    {ID_EXPORT_METHOD, "exportmethod", "Export Processing Method", "File"},        // 22
    {ID_SAVE_ALL_RESULT_FILES, "saveresults", "Save all Result files", "File"},    // 23
    {ID_DELETE_COMPONENT, "deletecomponent", "Delete Component", "Options"},       // 24
    {ID_CHANGE_MASS_SETTINGS, "masses", "Masses", "Options"},                      // 25
    {ID_ADD_NOISE_REGION_MODE, "noise", "Manual Noise Region", "Zoom"},            // 26
    {ID_DELETE_NOISE_REGION_MODE, "deletenoise", "Delete Manual Noise Region", "Zoom"}, // 27
};
// The default layout: indexes into the masters, -1 a separator.
const QList<int> kDefaultLayout = {0, 1, -1, 2, 3, 4, -1, 5, 6, 7, 8, 9, 10, 11, 12, -1, 26, 27, -1, 13};

// "Prompt\nTip" of the string table; the command's name for both when it has none.
QPair<QString, QString> PromptAndTip(unsigned id, const QString& name) {
    const QString s = LoadStringRes(id);
    if (s.isEmpty())
        return {name, name};
    // Only the first newline splits the text: "Opens a file\nOpen" gives the prompt "Opens a file"
    // and the tip "Open", and a further newline would stay in the tip. A string without one serves
    // as both.
    const qsizetype nl = s.indexOf(u'\n');
    if (nl < 0)
        return {s, s};
    return {s.left(nl), s.mid(nl + 1)};
}

} // namespace

// The order in here matters at the end: the toolbar and the status bar exist before anything can
// ask for a command update, and the router gets its targets before the title is built. The panes
// are not created here; OnBuildViews does that when its command arrives.
CMainFrame::CMainFrame(CMerovanDoc* pDocument, QWidget* parent)
    : QMainWindow(parent), m_pDocument(pDocument), m_pSplitters(std::make_unique<CStaticSplitters>()) {
    setObjectName(QStringLiteral("MainFrame"));
    setWindowIcon(ToolbarIcon(QStringLiteral("calcurve")));
    resize(1280, 860);
    // The saved placement ("Settings" / "Window"); never written by the program.
    if (const std::optional<QRect> placement = ReadWindowPlacement())
        setGeometry(*placement);

    // The names registered here are the keys that OnBuildViews writes into its splitter records,
    // and by which FindView and ReplaceSplitterView look panes up. A name spelled differently in
    // the two places would leave the pane without its factory.
    RegisterPaneViewClass(QStringLiteral("CMerovanComponentList"), [](CMerovanDoc* pDoc, QWidget* pParent) -> QWidget* {
        return new CMerovanComponentList(pDoc, pParent);
    });
    RegisterPaneViewClass(QStringLiteral("CTalloChroSpecView"), &CTalloChroSpecView::CreateObject);
    RegisterPaneViewClass(QStringLiteral("CTalloSpecView"), &CTalloSpecView::CreateObject);
    RegisterPaneViewClass(QStringLiteral("CCaliCurveView"), &CCaliCurveView::CreateObject);
    RegisterCalibrationWindows();
    RegisterPaneViewClass(QStringLiteral("CResultsView"), &CResultsView::CreateObject);

    CreateToolBar();
    CreateStatusBar();
    RegisterCommands();
    // Until the first pane build the client area is the plain view.
    auto* plain = new QWidget(this);
    plain->setObjectName(QStringLiteral("plainView"));
    setCentralWidget(plain);

    // The signal covers the whole application, dialogs included, so OnFocusChanged sorts out
    // whether the widget lies inside one of the panes.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { RouteCommand(ID_HELP); });
    // Save, Open and Print (the Reports dialog) from anywhere in the window: the grid,
    // a plot or the list may have the focus. Each runs only when its menu item could.
    for (const auto& [key, id] : {std::pair{QKeySequence(QKeySequence::Save), unsigned(ID_FILE_SAVE)},
                                  std::pair{QKeySequence(QKeySequence::Open), unsigned(ID_FILE_OPEN)},
                                  std::pair{QKeySequence(QKeySequence::Print), unsigned(ID_REPORTS_DIALOG)}}) {
        // The "\tCtrl+S" in a menu text is display only and binds no key in Qt; these shortcut
        // objects are what makes the keys work. Being children of the window, they are deleted
        // with it.
        auto* shortcut = new QShortcut(key, this);
        shortcut->setObjectName(QStringLiteral("shortcut%1").arg(id));
        // A plain local copy, because a structured binding cannot be captured by a lambda before
        // C++20.
        const unsigned nId = id;
        connect(shortcut, &QShortcut::activated, this, [this, nId] { RunShortcut(nId); });
    }

    // No view is active yet, so the list starts with the document. SetActiveView later puts the
    // active view in front of these three.
    m_router.SetTargets({m_pDocument, this, theApp.GetCommandTarget()});
    RefreshTitle();
}

CMainFrame::~CMainFrame() {
    // The dialog was given the toolbar and a callback into this frame, so it goes first, while
    // both still exist. The pointer is null when no dialog is open, and deleting null does
    // nothing.
    delete m_pCustomizeDlg;
    // The application ends the document before its window: route to nothing while the
    // panes go, and never read the document again here.
    m_router.SetTargets({});
    m_pActiveView = nullptr;
    // takeCentralWidget hands ownership to the caller. Deleting the panes here, and not leaving
    // them to the base class, means they go while the frame's own members, the splitters among
    // them, are still alive.
    delete takeCentralWidget();
}

// Unlike the destructor, this leaves the window usable: document, frame and application stay in
// the routing list and only the view is dropped. That happens before the panes are deleted, so the
// router is not left with a pointer to a deleted view.
void CMainFrame::ReleasePanes() {
    m_pActiveView = nullptr;
    m_router.SetTargets({m_pDocument, this, theApp.GetCommandTarget()});
    if (QWidget* central = centralWidget(); central && central->objectName() != QLatin1String("plainView")) {
        delete takeCentralWidget();
        auto* plain = new QWidget(this);
        // The object name is the marker for "no panes here": the test above finds it on a second
        // call and leaves the widget in place.
        plain->setObjectName(QStringLiteral("plainView"));
        setCentralWidget(plain);
    }
}

// Asks for no command state first. RunShortcut makes those checks for the keys before it comes
// here.
bool CMainFrame::RouteCommand(unsigned nId) {
    return m_router.OnCommand(nId);
}

// Null until LoadMenu has been called with a client, so code that uses the result has to cope with
// null, as the Open and Save update handlers do.
CSecurityCheck* CMainFrame::Security() const {
    return m_pMenuSecurity;
}

// ---------------------------------------------------------------------------------
// Toolbar and status bar

void CMainFrame::CreateToolBar() {
    CCustToolBar::GetStateSavedParameters(app::AppName());
    m_bLargeButtons = CCustToolBar::SavedLargeButtons();
    CCustToolBar::s_bLargeButtons = m_bLargeButtons;
    CCustToolBar::s_nRegularToolbarId = IDB_TOOLBAR;
    CCustToolBar::s_nLargeToolbarId = IDB_TOOLBAR_LARGE;
    // The same choice of resource is made again in OnToolbarLargeButtons when the user switches
    // the size; the two have to agree.
    CCustToolBar::s_nMasterToolbarId = m_bLargeButtons ? IDB_TOOLBAR_LARGE : IDB_TOOLBAR;
    // Must equal the number of entries in kMasters.
    CCustToolBar::s_nMasterBitmaps = 28;
    CCustToolBar::s_bCustomizable = true;

    m_wndToolBar = new CCustToolBar(this);
    QList<CustToolButton> masters;
    for (const MasterButton& m : kMasters) {
        // The string table supplies the status bar prompt and the tooltip; the English name from
        // kMasters stands in for both when the table has no text for the id.
        const auto [prompt, tip] = PromptAndTip(m.id, QString::fromLatin1(m.text));
        masters.append({m.id, QString::fromLatin1(m.text), prompt, tip, ToolbarIcon(QString::fromLatin1(m.icon)),
                        QString::fromLatin1(m.category)});
    }
    m_wndToolBar->SetMasterButtons(masters);
    m_wndToolBar->onCommand = [this](unsigned nId) { RouteCommand(nId); };
    // The layout consists of indexes into the master buttons, so these have to be set first. Index
    // 26, for example, is the manual noise region button.
    m_wndToolBar->SetButtons(kDefaultLayout);
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    // A changed layout can bring in buttons that have had no state applied yet, so they are
    // updated at once.
    connect(m_wndToolBar, &CCustToolBar::layoutChanged, this, [this] { UpdateCommandUI(); });
}

void CMainFrame::ShowStatusMessage(const QString& strText, int nTimeoutMs) {
    // With a timeout of 0 QStatusBar keeps the message until it is replaced; the check below then
    // finds it still there and leaves it. The status bar is also the timer's context object, so
    // the callback is dropped if the bar is deleted first.
    m_wndStatusBar->showMessage(strText, nTimeoutMs);
    // "Ready" again once the message has run out (unless another took its place).
    QTimer::singleShot(nTimeoutMs, m_wndStatusBar, [bar = m_wndStatusBar] {
        if (bar->currentMessage().isEmpty())
            bar->showMessage(tr("Ready"));
    });
}

void CMainFrame::CreateStatusBar() {
    m_wndStatusBar = new KWStatusBar(this);
    const unsigned indicators[] = {ID_SEPARATOR, ID_INDICATOR_REPORT, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                                   ID_INDICATOR_SCRL};
    // The 5 is the length of the array above and has to change with it.
    m_wndStatusBar->SetupIndicators(indicators, 5, 0);
    // The trail's state, before the report indicator (shown only while it cannot take records).
    m_wndStatusBar->insertPermanentWidget(0, new CTrailIndicator(m_wndStatusBar));
    setStatusBar(m_wndStatusBar);
    connect(m_wndStatusBar, &KWStatusBar::reportIndicatorClicked, this, [this] { CReportJobsWindow::ShowWindow(this); });
    m_wndStatusBar->showMessage(tr("Ready"));
    // The handler is registered outside this object and can outlive the window. The QPointer turns
    // null when the frame is destroyed, and a late message is then ignored.
    platform::SetStatusMessageHandler([self = QPointer<CMainFrame>(this)](const QString& text, int nTimeoutMs) {
        if (self)
            self->ShowStatusMessage(text, nTimeoutMs);
    });
}

// ---------------------------------------------------------------------------------
// Menus

void CMainFrame::LoadMenu(CSecurityCheck* pSecurity) {
    // The old menus go with their items.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        delete menu;
    menuBar()->clear();
    m_commandActions.clear();
    // These are plain pointers to actions owned by the File menu deleted above. Without the clear,
    // FillRecentFiles would delete them a second time.
    m_recentActions.clear();
    // Set before the UpdateCommandUI call at the end, since UpdateAction and the update handlers
    // read the rights from this member and not from the parameter.
    m_pMenuSecurity = pSecurity;
    const auto addItems = [&](QMenu* menu, std::initializer_list<MenuItem> items) {
        for (const MenuItem& it : items) {
            if (it.id == 0) {
                menu->addSeparator();
                continue;
            }
            // Hidden operations lose their item; forbidden or greyed ones are disabled.
            if (IsControlHidden(it.id, pSecurity) && IsCommandForbidden(it.id, pSecurity))
                continue;
            // An item is left out only if it is both hidden and forbidden; one that is hidden but
            // still allowed gets here and is added.
            QAction* action = menu->addAction(QString::fromUtf8(it.text));
            action->setObjectName(QStringLiteral("cmd%1").arg(it.id));
            // When the string table has no prompt, the bare label is used: "&Open...\tCtrl+O"
            // loses its ampersand and the part from the tab on, which leaves "Open...".
            action->setStatusTip(PromptAndTip(it.id, action->text().remove(u'&').section(u'\t', 0, 0)).first);
            const unsigned id = it.id;
            connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
            // UpdateCommandUI walks this list. The guarded pointer lets it skip an action that was
            // deleted along with its menu.
            m_commandActions.append({QPointer<QAction>(action), id});
        }
    };
    const auto addMenu = [&](const QString& title, std::initializer_list<MenuItem> items) {
        QMenu* menu = menuBar()->addMenu(title);
        addItems(menu, items);
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
        return menu;
    };

    QMenu* file = addMenu(tr("&File"), {{ID_FILE_NEW, "&New"},
                                         {ID_FILE_OPEN, "&Open...\tCtrl+O"},
                                         {ID_FILE_SAVE, "&Save\tCtrl+S"},
                                         {ID_FILE_SAVE_AS, "Save &As..."},
                                         {0, ""},
                                         {ID_EXPORT_METHOD, "&Export Processing Method..."},
                                         {ID_SAVE_ALL_RESULT_FILES, "Save all &Result files"},
                                         {ID_FILE_SUMMARY_INFO, "Summary &Info..."},
                                         {ID_CHANGE_DATASET_NAME, "Change &Dataset Name..."},
                                         {0, ""}});
    QMenu* print = file->addMenu(tr("&Print"));
    print->setObjectName(QStringLiteral("printMenu"));
    addItems(print, {{ID_REPORTS_DIALOG, "&Reports Dialog...\tCtrl+P"},
                     {0, ""},
                     {ID_PRINT_ALL_REPORTS, "Print A&ll Enabled Reports"},
                     {ID_PRINT_SAMPLE_REPORTS, "Print Enabled S&ample Reports"},
                     {ID_PRINT_SUMMARY_REPORTS, "Print Enabled S&ummary Reports"},
                     {0, ""},
                     {ID_SHORT_EXCEL_REPORT, "S&hort spreadsheet summary"},
                     {ID_LONG_EXCEL_REPORT, "&Long spreadsheet summary"},
                     {0, ""},
                     // The active plot's or grid's snapshots of the current component.
                     {ID_PEAK_AND_CALIBRATION_REPORT, "P&eak and Calibration Report"},
                     {ID_SNAPSHOT_REPORT, "S&napshot Report"}});
    // The Print submenu is made directly on the File menu and not through addMenu, so it needs its
    // own update connection.
    connect(print, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
    addItems(file, {{ID_FILE_PRINT_SETUP, "Print Set&up..."}});
    // Recent files are inserted between this separator and the named one below. With an empty list
    // the two are neighbours, which QMenu by default draws as one.
    file->addSeparator();
    m_recentMenu = file;
    QAction* exitSeparator = file->addSeparator();
    // FillRecentFiles finds its insertion point by this name, so the name has to stay the same in
    // both places.
    exitSeparator->setObjectName(QStringLiteral("recentEnd"));
    addItems(file, {{ID_APP_EXIT, "E&xit"}});
    // The list is rebuilt at each opening of the menu, so files opened since the last time show up
    // without any notification.
    connect(file, &QMenu::aboutToShow, this, [this, file] { FillRecentFiles(file); });

    // The texts given here are starting values. An update handler can replace them, as the ones
    // for the sample filter and for deleting a component do.
    addMenu(tr("&View"), {{ID_TOGGLE_SAMPLE_FILTER, "&View All"},
                          {0, ""},
                          {ID_SHOW_CALIBRATION_COMPANION, "Show &Calibration Curve"},
                          {ID_SHOW_SPECTRUM_COMPANION, "Show &Spectrum Plot"},
                          {0, ""},
                          {ID_VIEW_TOOLBAR, "&Toolbar"},
                          {ID_TOOLBAR_LARGE_BUTTONS, "&Large Buttons"},
                          {ID_TOOLBAR_CUSTOMIZE, "C&ustomize..."}});
    addMenu(tr("&Zoom"), {{ID_ZOOM_IN_Y, "Zoom In &Y"},
                          {ID_ZOOM_OUT_Y, "Zoom &Out Y"},
                          {ID_ZOOM_IN_X, "Zoom In &X"},
                          {ID_ZOOM_OUT_X, "Zoom Ou&t X"},
                          {0, ""},
                          {ID_DISPLAY_ALL, "Display &All"},
                          {ID_NORMALIZE, "&Normalize"},
                          {ID_AUTO_RANGE, "A&uto range"},
                          {ID_RESET_ZOOM, "&Reset Scaling"},
                          {0, ""},
                          {ID_PEAK_DISPLAY_OPTIONS, "Peak &Labels..."}});
    addMenu(tr("&Options"), {{ID_CHANGE_MASS_SETTINGS, "&Masses..."},
                             {ID_ENABLE_WARNINGS, "Enable &Warnings"},
                             {0, ""},
                             {ID_DELETE_COMPONENT, "&Delete Component..."}});
    addMenu(tr("&Tools"), {{ID_AUDIT_TRAIL, "&Audit Trail..."},
                           {0, ""},
                           {ID_LAUNCH_HOME_PAGE, "Suite &Home Page"},
                           {ID_LAUNCH_VINSEL, "&Vinsel"},
                           {ID_LAUNCH_HESTOR, "H&estor"},
                           {ID_LAUNCH_LUDRIN, "&Ludrin"},
                           {ID_LAUNCH_TAMRICK, "&Tamrick"}});
    addMenu(tr("&Help"), {{ID_HELP_CONTENTS, "&Contents"},
                          {ID_HELP_GLOSSARY, "&Glossary"},
                          {ID_HELP_USING, "&Using Help"},
                          {0, ""},
                          {ID_APP_ABOUT, "&About Merovan..."}});
    UpdateCommandUI();
}

// Replaces the entries of the previous opening. The actions are kept out of m_commandActions, so
// UpdateCommandUI leaves their text and state alone.
void CMainFrame::FillRecentFiles(QMenu* pMenu) {
    for (QAction* a : m_recentActions)
        delete a;
    m_recentActions.clear();
    QAction* before = pMenu->findChild<QAction*>(QStringLiteral("recentEnd"));
    const QStringList files = theApp.GetRecentFileList();
    for (int i = 0; i < files.size(); ++i) {
        // The number is filled in before the file name, so a "%1" inside a file name is not taken
        // for a placeholder. The first entry reads "&1 name", with its digit as the access key.
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(files.at(i)).fileName()), pMenu);
        action->setObjectName(QStringLiteral("cmd%1").arg(ID_FILE_MRU_FIRST + unsigned(i)));
        action->setStatusTip(files.at(i));
        // Captures the position in the list and not the path, so the entry depends on the list
        // keeping its order while the menu is open.
        connect(action, &QAction::triggered, this, [i] { theApp.OnOpenRecentFile(i); });
        // Each action goes directly before the same separator, which keeps the files in list
        // order.
        pMenu->insertAction(before, action);
        m_recentActions.append(action);
    }
}

// Serves both menu items and toolbar buttons, so the two show the same state for a command.
void CMainFrame::UpdateAction(QAction* action, unsigned nId, bool bMenuItem) {
    const platform::CmdUI ui = m_router.Update(nId);
    // Greyed alone does not block: the command must be forbidden as well. A blocked command stays
    // disabled even if its update handler enabled it.
    const bool bBlocked = IsControlGreyed(nId, m_pMenuSecurity) && IsCommandForbidden(nId, m_pMenuSecurity);
    action->setEnabled(!bBlocked && ui.IsEnabled());
    // Only a command whose handler reported a check state becomes checkable; the others keep their
    // plain look. Of the reported values, 1 shows as checked.
    if (ui.CheckWasSet()) {
        action->setCheckable(true);
        action->setChecked(ui.Check() == 1);
    }
    // A button keeps its own name; only the menu item follows a text that changes with the state,
    // such as that of the sample filter.
    if (bMenuItem && ui.TextWasSet())
        action->setText(ui.Text());
    action->setVisible(ui.IsVisible());
}

// Repeats the tests that LoadMenu and UpdateAction apply to a menu item, because a shortcut is
// independent of the menu. A change to those rules has to be made here too.
void CMainFrame::RunShortcut(unsigned nId) {
    if (IsControlHidden(nId, m_pMenuSecurity) && IsCommandForbidden(nId, m_pMenuSecurity))
        return;   // no menu item
    const bool bBlocked = IsControlGreyed(nId, m_pMenuSecurity) && IsCommandForbidden(nId, m_pMenuSecurity);
    // The state is asked for afresh, as the one shown in the menu may date from the last update.
    const platform::CmdUI ui = m_router.Update(nId);
    if (bBlocked || !ui.IsEnabled() || !ui.IsVisible())
        return;
    RouteCommand(nId);
}

void CMainFrame::UpdateCommandUI() {
    for (const auto& [action, id] : m_commandActions) {
        if (action)
            UpdateAction(action, id, true);
    }
    // Toolbar actions carry their command id in data(), whereas the menu's ids are kept beside the
    // actions in m_commandActions.
    for (QAction* action : m_wndToolBar->CommandActions())
        UpdateAction(action, action->data().toUInt(), false);
    m_wndStatusBar->UpdateDateTimePanes();
}

// ---------------------------------------------------------------------------------
// Title, front, files dropped

void CMainFrame::RefreshTitle() {
    OnUpdateFrameTitle(true);
}

// Without a document, or when called with false, the present title stays as it is.
void CMainFrame::OnUpdateFrameTitle(bool bAddToTitle) {
    if (!bAddToTitle || !m_pDocument)
        return;
    setWindowTitle(BuildFrameTitle(theApp, *m_pDocument));
}

void CMainFrame::BringToFront() {
    // A minimized window has to be restored first; raising and activating alone would not bring
    // its contents back.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers the drop only if the drag was accepted here. The test is coarse, any URL will
    // do; dropEvent looks for a local file.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    // A dropped file opens like a recent-file entry (the first local file of the drop).
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            theApp.OpenDocumentFile(url.toLocalFile());
            // Ends after one file, so dropping three local files opens one. A drop of web links
            // alone runs through the loop and opens nothing.
            return;
        }
    }
}
