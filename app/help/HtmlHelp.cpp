/*
 * Turns a help request, given as a kind and a context number, into the URL of a local HTML page
 * and shows it. ShowHtmlHelp builds the URL, with DefaultHelpFile supplying the start page when
 * the caller names none, and passes it to the launcher in force: the one set through
 * SetHelpLauncher, or else the built-in one.
 */
#include "app/help/HtmlHelp.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/Profile.h"
#include "suite/setlan/Setlan.h"

namespace {

// The in-program help window: one for the process, raised on every request.
class CHelpWindow : public QWidget {
public:
    CHelpWindow() {
        setObjectName(QStringLiteral("HelpWindow"));
        setWindowTitle(QStringLiteral("Merovan Help"));
        resize(720, 560);
        auto* layout = new QVBoxLayout(this);
        m_browser = new QTextBrowser(this);
        m_browser->setObjectName(QStringLiteral("helpBrowser"));
        m_browser->setOpenLinks(true);
        m_browser->setOpenExternalLinks(true);
        layout->addWidget(m_browser);
    }
    void Show(const QUrl& url) {
        m_browser->setSource(url);
        // Read after setSource has loaded the page, so the title is that of the new page.
        setWindowTitle(QStringLiteral("Merovan Help - %1").arg(m_browser->documentTitle()));
        show();
        raise();
        activateWindow();
    }

private:
    QTextBrowser* m_browser;
};

class CProgramLauncher final : public CHelpLauncher {
public:
    void Open(const QUrl& url, QWidget*) override {
        // The desktop is tried only when the option is non-zero; if it cannot open the URL, the
        // help window is used instead.
        if (platform::GetProfileInt(QStringLiteral("Options"), QStringLiteral("HelpInBrowser"), 0) != 0
            && QDesktopServices::openUrl(url))
            return;
        if (!m_window)
            m_window = new CHelpWindow;
        m_window->Show(url);
    }

private:
    // Becomes null when the window is destroyed, so the next request creates a new one.
    QPointer<CHelpWindow> m_window;
};

CHelpLauncher* g_launcher = nullptr;

CHelpLauncher& Launcher() {
    static CProgramLauncher s_program;
    return g_launcher ? *g_launcher : s_program;
}

} // namespace

// Null brings the built-in launcher back. The launcher is not owned, so it must outlive its use
// here; the returned one lets the caller restore it.
CHelpLauncher* SetHelpLauncher(CHelpLauncher* pLauncher) {
    CHelpLauncher* previous = g_launcher;
    g_launcher = pLauncher;
    return previous;
}

QString DefaultHelpFile() {
    const QString configured = GetPelorixHTMLHelpFile();
    if (!configured.isEmpty())
        return configured;
    QStringList folders;
    if (qEnvironmentVariableIsSet("MEROVAN_HELP_DIR"))
        folders << qEnvironmentVariable("MEROVAN_HELP_DIR");
    // applicationDirPath needs an application object; without one only the environment folder is
    // searched.
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!exe.isEmpty())
        folders << exe + QStringLiteral("/help") << exe + QStringLiteral("/../share/merovan/help");
    for (const QString& folder : folders) {
        const QString start = QDir(folder).absoluteFilePath(QStringLiteral("index.html"));
        if (QFileInfo::exists(start))
            return QDir::cleanPath(start);
    }
    // No start page was found: the answer is the path expected in the first folder, so a non-empty
    // result does not prove that the file exists.
    return folders.isEmpty() ? QString() : QDir(folders.first()).absoluteFilePath(QStringLiteral("index.html"));
}

// With start page /h/index.html, context 12 gives /h/12.html if that exists, otherwise
// /h/index.html. Context 0 goes straight to the start page, and an unknown kind gives an empty
// URL, for which ShowHtmlHelp opens nothing.
QUrl HtmlHelpTopicUrl(int nKind, unsigned nContext, const QString& strHelpFile) {
    const QString start = strHelpFile.isEmpty() ? DefaultHelpFile() : strHelpFile;
    unsigned topic = 0;
    switch (nKind) {
    case kHelpContext: topic = nContext; break;
    case kHelpHelpOnHelp: topic = 1; break;
    case kHelpGlossary: topic = 2; break;
    default: return QUrl();
    }
    if (topic != 0) {
        const QString page = QFileInfo(start).absoluteDir().absoluteFilePath(QStringLiteral("%1.html").arg(topic));
        if (QFileInfo::exists(page))
            return QUrl::fromLocalFile(page);
    }
    // The default topic, and the place of a topic that has no page.
    return QUrl::fromLocalFile(QFileInfo(start).absoluteFilePath());
}

void ShowHtmlHelp(QWidget* pWnd, int nKind, unsigned nContext, const QString& strHelpFile) {
    const QUrl url = HtmlHelpTopicUrl(nKind, nContext, strHelpFile);
    if (url.isEmpty())
        return;
    Launcher().Open(url, pWnd);
}
