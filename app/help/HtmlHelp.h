#pragma once
// The program's context help: HTML pages shipped with the program, one topic per
// context id (<id>.html beside the start page index.html), shown in the in-program help
// window or, with the profile value "Options" / "HelpInBrowser" set, in the user's
// browser. A topic that has no page opens the start page.

#include <QString>
#include <QUrl>

class QWidget;

// Kinds of a help request.
enum : int {
    kHelpContext = 1,      // the topic of a context id (0: the start page)
    kHelpHelpOnHelp = 4,   // how to use help (context 1)
    kHelpGlossary = 11,    // the glossary (context 2)
};

// Opens the pages it is given (the GUI's window or browser; tests record).
class CHelpLauncher {
public:
    virtual ~CHelpLauncher() = default;
    virtual void Open(const QUrl& url, QWidget* pParent) = 0;
};

// Installs a launcher (null: the program's own); answers the previous one.
CHelpLauncher* SetHelpLauncher(CHelpLauncher* pLauncher);

// The start page of the shipped help: the suite's "HTML Help File" setting when set,
// else index.html in MEROVAN_HELP_DIR, beside the program ("help" folder), or in the
// installed share folder.
QString DefaultHelpFile();

// The page a request shows; empty for a kind that shows nothing.
QUrl HtmlHelpTopicUrl(int nKind, unsigned nContext, const QString& strHelpFile = QString());

// Shows the page of a request over pWnd. strHelpFile empty: the suite's help.
void ShowHtmlHelp(QWidget* pWnd, int nKind, unsigned nContext, const QString& strHelpFile = QString());
