#pragma once
// The suite's customizable toolbar: a set of master buttons (command id, icon, texts)
// of which the user's layout shows some, in an order of their choice, with separators;
// regular or large buttons. The layout and the size are kept per user under the
// program's key.

#include <QIcon>
#include <QList>
#include <QString>
#include <QToolBar>
#include <functional>

struct CustToolButton {
    unsigned nId = 0;
    QString strText;       // the command's name (menu text without '&')
    QString strPrompt;     // fly-by help
    QString strTip;        // tooltip
    QIcon icon;
    QString strCategory;   // the menu it belongs to
};

class CCustToolBar : public QToolBar {
    Q_OBJECT
public:
    enum : int { kSeparator = -1 };
    enum : int { kRegularSize = 16, kLargeSize = 28 };

    // Class-wide settings, as the program sets them before it creates the toolbar.
    static unsigned s_nMasterToolbarId;   // the bitmap set of the current size
    static unsigned s_nRegularToolbarId;
    static unsigned s_nLargeToolbarId;
    static int s_nMasterBitmaps;          // number of master buttons
    static bool s_bLargeButtons;
    static bool s_bCustomizable;
    static bool s_bSizeChanged;
    static bool s_bDialogDisplayed;

    // Reads the saved state under the program's key; true when a layout was saved.
    // The large-buttons state is then SavedLargeButtons().
    static bool GetStateSavedParameters(const QString& strKey);
    static bool SavedLargeButtons() { return s_bSavedLarge; }

    explicit CCustToolBar(QWidget* pParent = nullptr);

    void SetMasterButtons(const QList<CustToolButton>& masters);
    const QList<CustToolButton>& MasterButtons() const { return m_masters; }
    // The default layout (indexes into the masters, kSeparator for a separator). The
    // saved layout, when there is one, is shown in its place.
    void SetButtons(const QList<int>& layout);
    QList<int> Layout() const { return m_layout; }
    QList<int> DefaultLayout() const { return m_default; }
    // Changes the layout (invalid indexes and repeated buttons are dropped), shows it
    // and saves it.
    void SetLayout(const QList<int>& layout);

    // Shows the current layout.
    void DisplayCurrentToolBar();
    // Back to the default layout (saved).
    void ResetDefaultToolBar();
    // Takes the class-wide size (s_bLargeButtons); saved.
    void SwitchToolBarButtonSize();

    // The button of a command (null when it is not on the toolbar).
    QAction* ActionFor(unsigned nId) const;
    QList<QAction*> CommandActions() const { return m_actions; }
    QIcon IconOf(int nMaster) const;

    // Runs a button's command.
    std::function<void(unsigned nId)> onCommand;

signals:
    void layoutChanged();

private:
    void SaveState() const;
    static QList<int> s_savedLayout;
    static bool s_bSavedLarge;
    static QString s_strKey;

    QList<CustToolButton> m_masters;
    QList<int> m_layout;
    QList<int> m_default;
    QList<QAction*> m_actions;
};
