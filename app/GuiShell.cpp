/*
 * Implements the start-up interface over real Qt windows and ties the prompt service's dialog ids
 * to the functions that run them. The shell's state is two members: the instance claim, kept only
 * by the process that obtained it, and a guarded pointer to the main frame. ClaimSingleInstance
 * comes first, then CreateMainFrame, while MarkMainWindow starts answering later instances and
 * needs the claim. The dialog functions hold no shell state: they read their input from the
 * request's "in" map, run modally, and fill "out" only when the user accepts.
 */
#include "app/GuiShell.h"
#include "app/ReportSnapshots.h"

#include "document/MerovanDoc.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/DataSetListDialog.h"
#include "app/OpenErrorDlg.h"
#include "app/help/HtmlHelp.h"
#include "app/notices/NoticeForms.h"
#include "app/core/AppTexts.h"
#include "app/core/MerovanApp.h"
#include "app/instance/SingleInstance.h"
#include "platform/Feedback.h"
#include "platform/gui/QtPrompts.h"
#include "platform/gui/QtProgress.h"
#include "reports/ReportThreads.h"
#include "reports/SampleSelectDialog.h"
#include "reports/ReportsDlg.h"
#include "settings/SettingsNotices.h"
#include "compliance/AuditTrail.h"
#include "suite/ambrel/gui/TrailWindow.h"
#include "suite/kandor2/KWDialog.h"
#include "suite/sekvar/gui/SignatureDialog.h"
#include "suite/tesmar/FileDialogWindows.h"
#include "suite/tesmar/InvokeApp.h"
#include "suite/tesmar/MassesOptionsWindow.h"
#include "views/SampleListDialogs.h"
#include "views/ResultsDialogs.h"

CGuiShell::CGuiShell() = default;

CGuiShell::~CGuiShell() {
    // The command target is the frame's own router, so it is cleared before the frame is deleted;
    // in the other order the platform layer would briefly hold a dangling pointer.
    platform::SetMainCommandTarget(nullptr);
    delete m_frame;
}

// True tells the caller to go on starting, false to end because another instance has taken over
// the request. m_instance outlives this call only after a successful claim.
bool CGuiShell::ClaimSingleInstance(const QString& path) {
    m_instance = std::make_unique<merovan::CSingleInstance>(app::AppName());
    switch (m_instance->TryClaimEx()) {
    case merovan::CSingleInstance::Claim::Claimed:
        return true;
    case merovan::CSingleInstance::Claim::Failed:
        // Without a usable lock folder the program still runs (it cannot tell whether
        // another instance runs, and it will not answer later ones).
        qWarning("Merovan: single-instance check unavailable: %s", qPrintable(m_instance->ClaimError()));
        // Dropped only after its error text has been logged. With m_instance null, MarkMainWindow
        // returns at once and no listening starts.
        m_instance.reset();
        return true;
    case merovan::CSingleInstance::Claim::HeldByOther:
        break;
    }
    // Another instance runs: it comes forward and opens the path; this one ends. A
    // relative path is made absolute here: the running instance has its own folder.
    m_instance->HandOver(path.isEmpty() ? path : QFileInfo(path).absoluteFilePath());
    m_instance.reset();
    return false;
}

bool CGuiShell::CreateMainFrame(CMerovanDoc* pDocument) {
    m_frame = new CMainFrame(pDocument);
    // Closing the window must not free it: the frame stays this shell's to delete, in the
    // destructor.
    m_frame->setAttribute(Qt::WA_DeleteOnClose, false);
    platform::SetMainCommandTarget(&m_frame->Router());
    m_frame->show();
    return true;
}

// Does nothing before CreateMainFrame or once the frame is gone, because the QPointer turns null
// when its window is destroyed. DragAcceptFiles, RefreshTitle, IdleUpdateCommandUI and
// ReleasePanes keep the same rule.
void CGuiShell::LoadMenu(CSecurityCheck* pSecurity) {
    if (m_frame)
        m_frame->LoadMenu(pSecurity);
}

void CGuiShell::MarkMainWindow() {
    if (!m_instance)
        return;
    // Both callbacks are set before Listen, so a request that arrives as soon as listening starts
    // finds them in place. They capture this, which is sound because m_instance is a member and
    // goes with the shell.
    m_instance->onActivate = [this] { BringToFront(); };
    m_instance->onOpenFile = [this](const QString& path) {
        BringToFront();
        theApp.OpenRequestFromOtherInstance(path);
    };
    m_instance->Listen();
}

void CGuiShell::PostCommand(unsigned nId) {
    // The qualification is needed: a plain PostCommand(nId) would find this method again and
    // recurse without end.
    platform::PostCommand(nId);
}

void CGuiShell::DragAcceptFiles() {
    if (m_frame)
        m_frame->setAcceptDrops(true);
}

void CGuiShell::RefreshTitle() {
    if (m_frame)
        m_frame->RefreshTitle();
}

// The frame is raised first and the modal dialog last, so the dialog ends up on top; the reverse
// order could leave it hidden behind a frame that it blocks.
void CGuiShell::BringToFront() {
    if (m_frame)
        m_frame->BringToFront();
    // Then the dialog that the window runs, if any (it holds the user's attention).
    if (QWidget* popup = QApplication::activeModalWidget(); popup && popup != m_frame) {
        popup->raise();
        popup->activateWindow();
    }
}

void CGuiShell::IdleUpdateCommandUI() {
    if (m_frame)
        m_frame->UpdateCommandUI();
}

void CGuiShell::ReleasePanes() {
    if (m_frame)
        m_frame->ReleasePanes();
}

void CGuiShell::ShowAboutBox(const QString& appName, const QString& productText) {
    // A null m_frame is acceptable as the parent: the box is then a top-level window of its own.
    QMessageBox box(m_frame);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setWindowTitle(QObject::tr("About %1").arg(appName));
    // The name goes into rich text, so it is escaped; a name such as "A<B" would otherwise be read
    // as markup.
    box.setText(QStringLiteral("<b>%1</b>").arg(appName.toHtmlEscaped()));
    box.setInformativeText(QStringLiteral("%1\nVersion %2").arg(productText, QCoreApplication::applicationVersion()));
    box.exec();
}

QString ConvertFileFilter(const QString& filter) { return tesmar::ToQtFilter(filter); }

namespace {

int RunDataSetDialog(platform::DialogRequest& r, QWidget* parent) {
    CDataSetListDialog dlg(
        r.in.value("dataSets").toStringList(), r.in.value("selected").toString(),
        r.in.value("newEnabled").toBool(), r.in.value("newHidden").toBool(),
        [](const QString& name) -> QString {
            // Runs while the dialog is still open, when New is pressed, not on OK. A result of 0
            // becomes an empty string, which the dialog takes as success and answers by adding the
            // name to its list. Cancelling the dialog afterwards does not undo the creation.
            const long result = theApp.m_complianceSession.CreateDataSet(name);
            return result == 0 ? QString() : theApp.m_complianceSession.GetLastErrorText();
        },
        parent);
    if (dlg.exec() != QDialog::Accepted)
        return platform::IDCANCEL;
    r.out.insert("selected", dlg.SelectedName());
    return platform::IDOK;
}

// The output key depends on the mode: "paths" holds a string list when "multiple" is set, "path" a
// single string otherwise. A caller must read the key that matches its request.
int RunFileOpenDialog(platform::DialogRequest& r, QWidget* parent) {
    // Several files at once: every chosen path, in the dialog's order, in "paths".
    if (r.in.value("multiple").toBool()) {
        QFileDialog dlg(parent);
        dlg.setObjectName(QStringLiteral("FileOpenDlg"));
        tesmar::SetUpFileDialog(dlg, r.in);
        // Set after the shared set-up, so that multiple selection holds whatever file mode the
        // set-up chose.
        dlg.setFileMode(QFileDialog::ExistingFiles);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return platform::IDCANCEL;
        r.out.insert("paths", dlg.selectedFiles());
        return platform::IDOK;
    }
    const QString path = QFileDialog::getOpenFileName(parent, QObject::tr("Open"), r.in.value("folder").toString(),
                                                      ConvertFileFilter(r.in.value("filter").toString()));
    // getOpenFileName has no separate result code: an empty path is how it reports Cancel.
    if (path.isEmpty())
        return platform::IDCANCEL;
    r.out.insert("path", path);
    return platform::IDOK;
}

// The search for a result file's raw file: the caption names the file looked for.
int RunLocateRawFileDialog(platform::DialogRequest& r, QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(parent, r.caption, r.in.value("folder").toString(),
                                                      ConvertFileFilter(r.in.value("filter").toString()));
    if (path.isEmpty())
        return platform::IDCANCEL;
    r.out.insert("path", path);
    return platform::IDOK;
}

int RunOpenErrorDialog(platform::DialogRequest& r, QWidget* parent) {
    COpenErrorDlg dlg(parent);
    // The choice is normalised to 0 or 1: a missing value gives 0, and 5 gives 1.
    dlg.m_nExitOnOpenError = r.in.value("exitOnOpenError").toInt() ? 1 : 0;
    if (dlg.DoModal() != 1)
        return platform::IDCANCEL;
    r.out.insert("exitOnOpenError", dlg.m_nExitOnOpenError);
    return platform::IDOK;
}

// Tools > Audit Trail: the suite's viewer when the administrator set one up (it gets
// "/App" and the application title), else the trail in a window of the program's own.
int RunAuditTrail(platform::DialogRequest& r, QWidget* parent) {
    const QString viewer = QStringLiteral("Pomark");
    const QString application = r.in.value("application").toString();
    // Once a viewer is found, its start alone decides the result: a failed start returns IDCANCEL
    // and does not fall back to the program's own window.
    if (!tesmar::ProgramPath(viewer).isEmpty())
        return InvokeApp(viewer, {QStringLiteral("/App"), application}) ? platform::IDOK : platform::IDCANCEL;
    // The trail where the session writes it: the compliance server, else its database.
    AmbrelTrailPlace place;
    place.strServer = r.in.value("server").toString();
    place.strDatabasePath = r.in.value("database").toString();
    if (place.IsEmpty()) {
        platform::MessageBox(QObject::tr("No compliance database is in use: there is no audit trail to show."));
        return platform::IDCANCEL;
    }
    ambrel::CTrailWindow window(place, r.in.value("dataSet").toString(),
                                QStringLiteral("%1 (%2)").arg(theApp.GetFullName(), theApp.GetUserName()), parent);
    // A copy of the trail that leaves the program is a file it wrote.
    window.SetExportHook([](const QString& path) {
        theApp.LogFileTrackingCommitted(path, kFileTrackingNew);
        LogEventCommitted(QStringLiteral("Export audit trail"), QuoteString(path), QString(), QString());
    });
    // However the window is closed, the result is IDOK; IDCANCEL means here that no trail could be
    // shown.
    window.exec();
    return platform::IDOK;
}

// Carries the page set-up through a "devMode" map whose enum values are stored as Qt's integers.
// For example, orientation 1 is cast to QPageLayout::Landscape, shown in the dialog, and returned
// as 1 if left alone. A missing key leaves the printer object's default in place.
int RunPageSetupDialog(platform::DialogRequest& r, QWidget* parent) {
    QPrinter printer;
    const QVariantMap in = r.in.value("devMode").toMap();
    if (in.contains("printer"))
        printer.setPrinterName(in.value("printer").toString());
    if (in.contains("orientation"))
        printer.setPageOrientation(static_cast<QPageLayout::Orientation>(in.value("orientation").toInt()));
    if (in.contains("paper"))
        printer.setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(in.value("paper").toInt())));
    QPageSetupDialog dlg(&printer, parent);
    if (dlg.exec() != QDialog::Accepted)
        return platform::IDCANCEL;
    // Built afresh rather than copied from the input, so an accepted dialog returns all four keys
    // even when the request had no "devMode".
    QVariantMap out;
    out.insert("printer", printer.printerName());
    out.insert("orientation", int(printer.pageLayout().orientation()));
    out.insert("paper", int(printer.pageLayout().pageSize().id()));
    out.insert("copies", printer.copyCount());
    r.out.insert("devMode", out);
    return platform::IDOK;
}

} // namespace

// Needs neither a CGuiShell nor a main frame: the handlers are free functions and the hooks set
// here capture nothing, so they stay valid whatever windows come and go.
void RegisterAppDialogs() {
    platform::RegisterDialog(QString::fromLatin1(app::kDlgDataSetList), RunDataSetDialog);
    platform::RegisterDialog(QString::fromLatin1(app::kDlgFileOpen), RunFileOpenDialog);
    platform::RegisterDialog(QString::fromLatin1(app::kDlgOpenError), RunOpenErrorDialog);
    platform::RegisterDialog(QString::fromLatin1(CMerovanDoc::kDlgLocateRawFile), RunLocateRawFileDialog);
    platform::RegisterDialog(QString::fromLatin1(app::kDlgPageSetup), RunPageSetupDialog);
    platform::RegisterDialog(QString::fromLatin1(CMerovanDoc::kDlgAuditTrail), RunAuditTrail);
    // The security client's signature dialog.
    sekvar::RegisterSignatureDialog();
    RegisterNoticeDialogs();
    RegisterSettingsNotices();
    tesmar::RegisterFileDialogs();
    tesmar::RegisterMassesOptionsDialog();
    RegisterSampleListDialogs();
    RegisterResultsDialogs();
    RegisterReportDialogs();
    RegisterReportsDialog();
    // The dialogs' Help buttons, the default beep and the document's report jobs.
    CKW_Dialog::SetHelpHook([](QWidget* w, int kind, unsigned context, const QString& file) {
        ShowHtmlHelp(w, kind, context, file);
    });
    platform::SetBeepHandler([] { QApplication::beep(); });
    // Long jobs of the document show a progress dialog with Cancel.
    platform::InstallQtProgressDialog();
    RegisterReportJobStarter();
    RegisterReportSnapshotRenderer();
}
