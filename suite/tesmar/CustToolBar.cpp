/*
 * Shows a toolbar described by a list of indexes into the master buttons, with kSeparator between
 * groups, and rebuilds its actions from that list. The program first calls
 * GetStateSavedParameters, then SetMasterButtons, then SetButtons, which checks the saved layout
 * against the masters. Later changes go through SetLayout, which cleans the list, shows it, saves
 * it and tells listeners. The saved state, its key and the button size are static, so they are
 * shared by all toolbars of the process.
 */
#include "suite/tesmar/CustToolBar.h"

#include <QAction>
#include <QSet>

#include "suite/setlan/Setlan.h"

unsigned CCustToolBar::s_nMasterToolbarId = 0;
unsigned CCustToolBar::s_nRegularToolbarId = 0;
unsigned CCustToolBar::s_nLargeToolbarId = 0;
int CCustToolBar::s_nMasterBitmaps = 0;
bool CCustToolBar::s_bLargeButtons = false;
bool CCustToolBar::s_bCustomizable = false;
bool CCustToolBar::s_bSizeChanged = false;
bool CCustToolBar::s_bDialogDisplayed = false;
QList<int> CCustToolBar::s_savedLayout;
bool CCustToolBar::s_bSavedLarge = false;
QString CCustToolBar::s_strKey;

namespace {

QString StateKey(const QString& key) {
    return key + QStringLiteral("\\Toolbar");
}

} // namespace

bool CCustToolBar::GetStateSavedParameters(const QString& strKey) {
    s_strKey = strKey;
    s_savedLayout.clear();
    s_bSavedLarge = false;
    const CFRegKey key(HKEY_CURRENT_USER, StateKey(strKey), 0, 0);
    if (!key.IsValid())
        return false;
    // The size is read before the layout, so it is kept even when no layout was saved.
    int nLarge = 0;
    if (key.ReadInt(QStringLiteral("Large Buttons"), nLarge))
        s_bSavedLarge = nLarge != 0;
    QString text;
    if (!key.ReadStr(QStringLiteral("Layout"), text))
        return false;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        if (!ok)
            return false;   // a damaged entry: the default layout
        s_savedLayout.append(v);
    }
    return true;
}

CCustToolBar::CCustToolBar(QWidget* pParent) : QToolBar(pParent) {
    setObjectName(QStringLiteral("ToolBar"));
    setWindowTitle(QStringLiteral("Toolbar"));
}

void CCustToolBar::SetMasterButtons(const QList<CustToolButton>& masters) {
    m_masters = masters;
}

void CCustToolBar::SetButtons(const QList<int>& layout) {
    m_default = layout;
    m_layout = layout;
    // An empty saved list counts as none. The copy keeps SetLayout's argument apart from
    // s_savedLayout, which SaveState overwrites during that call.
    if (!s_savedLayout.isEmpty()) {
        QList<int> saved = s_savedLayout;
        m_layout.clear();
        SetLayout(saved);
        return;
    }
    // The default layout is shown as given, without the cleaning in SetLayout, so its indexes must
    // be valid for the masters.
    DisplayCurrentToolBar();
}

// With five masters, the list -1, 2, 2, -1, -1, 9, 4, -1 becomes 2, -1, 4.
void CCustToolBar::SetLayout(const QList<int>& layout) {
    QList<int> clean;
    QSet<int> seen;
    for (int v : layout) {
        if (v == kSeparator) {
            // No separator at the start or twice in a row.
            if (!clean.isEmpty() && clean.last() != kSeparator)
                clean.append(v);
        } else if (v >= 0 && v < m_masters.size() && !seen.contains(v)) {
            seen.insert(v);
            clean.append(v);
        }
    }
    while (!clean.isEmpty() && clean.last() == kSeparator)
        clean.removeLast();
    m_layout = clean;
    DisplayCurrentToolBar();
    SaveState();
    emit layoutChanged();
}

QIcon CCustToolBar::IconOf(int nMaster) const {
    return (nMaster >= 0 && nMaster < m_masters.size()) ? m_masters.at(nMaster).icon : QIcon();
}

void CCustToolBar::DisplayCurrentToolBar() {
    clear();
    // Clearing the toolbar only detaches the actions, so they are deleted here. Pointers obtained
    // earlier from ActionFor or CommandActions are invalid after this.
    qDeleteAll(m_actions);
    m_actions.clear();
    const int size = s_bLargeButtons ? kLargeSize : kRegularSize;
    setIconSize(QSize(size, size));
    for (int v : m_layout) {
        if (v == kSeparator) {
            addSeparator();
            continue;
        }
        const CustToolButton& b = m_masters.at(v);
        auto* action = new QAction(b.icon, b.strText, this);
        action->setObjectName(QStringLiteral("tb%1").arg(b.nId));
        action->setToolTip(b.strTip.isEmpty() ? b.strText : b.strTip);
        action->setStatusTip(b.strPrompt);
        action->setData(b.nId);
        // The id is copied for the lambda because b is only a reference into the list. onCommand
        // is looked up at the click, so it may be set after the buttons exist.
        const unsigned id = b.nId;
        connect(action, &QAction::triggered, this, [this, id] {
            if (onCommand)
                onCommand(id);
        });
        addAction(action);
        m_actions.append(action);
    }
}

// Goes through SetLayout, so the default replaces the user's saved layout too.
void CCustToolBar::ResetDefaultToolBar() {
    SetLayout(m_default);
}

void CCustToolBar::SwitchToolBarButtonSize() {
    const int size = s_bLargeButtons ? kLargeSize : kRegularSize;
    // Only the icon size changes; the actions stay, and with them the pointers to them.
    setIconSize(QSize(size, size));
    s_bSizeChanged = false;
    SaveState();
}

QAction* CCustToolBar::ActionFor(unsigned nId) const {
    for (QAction* a : m_actions) {
        if (a->data().toUInt() == nId)
            return a;
    }
    return nullptr;
}

// Writes the form that GetStateSavedParameters splits again, for example "2,-1,4". Without a key
// from that call nothing is saved.
void CCustToolBar::SaveState() const {
    if (s_strKey.isEmpty())
        return;
    CFRegKey key(HKEY_CURRENT_USER, StateKey(s_strKey), 1, 1);
    QStringList parts;
    for (int v : m_layout)
        parts << QString::number(v);
    key.WriteStr(QStringLiteral("Layout"), parts.join(u','));
    key.WriteInt(QStringLiteral("Large Buttons"), s_bLargeButtons ? 1 : 0);
    // The next start shows what this run left.
    s_savedLayout = m_layout;
    s_bSavedLarge = s_bLargeButtons;
}
