#include "app/MainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>

#include "app/core/AppTexts.h"
#include "app/core/MerovanApp.h"
#include "compliance/UserRights.h"
#include "document/MerovanDoc.h"

namespace {

QLabel* MakePane(const QString& name, QWidget* parent) {
    auto* pane = new QLabel(parent);
    pane->setObjectName(name);
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameShape(QFrame::StyledPanel);
    pane->setMinimumSize(120, 80);
    return pane;
}

} // namespace

CMainFrame::CMainFrame(CMerovanDoc* pDocument, QWidget* parent)
    : QMainWindow(parent), m_pDocument(pDocument) {
    setObjectName(QStringLiteral("MainFrame"));
    resize(1200, 800);
    // Components | (results above, chromatogram and companion plot below).
    m_outer = new QSplitter(Qt::Horizontal, this);
    m_outer->setObjectName(QStringLiteral("panes"));
    auto* right = new QSplitter(Qt::Vertical, m_outer);
    auto* plots = new QSplitter(Qt::Horizontal, right);
    m_panes << MakePane(QStringLiteral("componentPane"), m_outer);
    m_outer->insertWidget(0, m_panes.last());
    m_panes << MakePane(QStringLiteral("resultsPane"), right);
    right->insertWidget(0, m_panes.last());
    m_panes << MakePane(QStringLiteral("chromatogramPane"), plots);
    m_panes << MakePane(QStringLiteral("companionPane"), plots);
    m_outer->setStretchFactor(0, 1);
    m_outer->setStretchFactor(1, 4);
    setCentralWidget(m_outer);
    statusBar()->showMessage(tr("Ready"));

    // The frame's own commands.
    OnCommandId(app::kIdAppExit, [this] { close(); });
    OnCommandId(app::kIdBuildViews, [this] { BuildViews(); });
    OnCommandId(app::kIdRefreshTitle, [this] { RefreshTitle(); });

    m_router.SetTargets({m_pDocument, this, theApp.GetCommandTarget()});
    RefreshTitle();
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::RouteCommand(unsigned nId) {
    return m_router.OnCommand(nId);
}

void CMainFrame::LoadMenu(CSecurityCheck* pSecurity) {
    menuBar()->clear();
    m_commandActions.clear();
    m_pMenuSecurity = pSecurity;
    struct Item { unsigned id; const char* text; QKeySequence key; };
    const auto addMenu = [&](const QString& title, std::initializer_list<Item> items) {
        QMenu* menu = menuBar()->addMenu(title);
        for (const Item& it : items) {
            if (it.id == 0) {
                menu->addSeparator();
                continue;
            }
            // Hidden operations lose their item; forbidden or greyed ones are disabled.
            if (IsControlHidden(it.id, pSecurity) && IsCommandForbidden(it.id, pSecurity))
                continue;
            QAction* action = menu->addAction(tr(it.text));
            action->setObjectName(QStringLiteral("cmd%1").arg(it.id));
            if (!it.key.isEmpty())
                action->setShortcut(it.key);
            const unsigned id = it.id;
            connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
            connect(menu, &QMenu::aboutToShow, action, [this, action, id] { UpdateAction(action, id); });
            m_commandActions.append({QPointer<QAction>(action), id});
        }
    };
    addMenu(tr("&File"), {{app::kIdFileOpen, "&Open...", QKeySequence::Open},
                          {0, "", {}},
                          {app::kIdFilePrintSetup, "Print Set&up...", {}},
                          {0, "", {}},
                          {app::kIdAppExit, "E&xit", {}}});
    addMenu(tr("&Help"), {{app::kIdAppAbout, "&About Merovan...", {}}});
}

void CMainFrame::UpdateAction(QAction* action, unsigned nId) {
    const bool bBlocked = IsControlGreyed(nId, m_pMenuSecurity) && IsCommandForbidden(nId, m_pMenuSecurity);
    action->setEnabled(!bBlocked && m_router.Update(nId).IsEnabled());
}

void CMainFrame::UpdateCommandUI() {
    for (const auto& [action, id] : m_commandActions) {
        if (action)
            UpdateAction(action, id);
    }
}

void CMainFrame::RefreshTitle() {
    QString title = theApp.GetAppTitle().isEmpty() ? app::AppName() : theApp.GetAppTitle();
    if (m_pDocument && m_pDocument->GetCurrentFilePath() != QLatin1String("Uninitialized"))
        title += QStringLiteral(" - ") + QFileInfo(m_pDocument->GetCurrentFilePath()).fileName();
    if (theApp.m_bComplianceLogging && !theApp.GetDataSetName().isEmpty())
        title += QStringLiteral(" [%1]").arg(theApp.GetDataSetName());
    setWindowTitle(title);
}

void CMainFrame::BuildViews() {
    // The panes show the document's current selection; with nothing loaded they stay empty.
    for (QLabel* pane : m_panes)
        pane->clear();
    RefreshTitle();
}

void CMainFrame::BringToFront() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_pDocument && !m_pDocument->CanCloseFrame()) {
        event->ignore();
        return;
    }
    // The work goes with the window: records of changes the user chose not to save
    // are discarded.
    if (m_pDocument)
        m_pDocument->DropUnsavedWork();
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    // A dropped file opens like a recent-file entry (the first local file of the drop).
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            theApp.OpenDocumentFile(url.toLocalFile());
            return;
        }
    }
}
