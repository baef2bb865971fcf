#pragma once
// The modeless toolbar customization dialog: the master buttons by category on the
// left, the toolbar's buttons on the right; Add, Remove, Separator, Move Up, Move Down,
// Reset and Close. It changes the toolbar's layout directly; closing and resetting are
// told to the owner as messages.

#include <QDialog>
#include <functional>

class CCustToolBar;
class QListWidget;
class QPushButton;

class CCustToolbarDlg : public QDialog {
    Q_OBJECT
public:
    // nClosedMessage is sent when the dialog closes, nResetMessage when the user asks for
    // the default toolbar.
    CCustToolbarDlg(CCustToolBar* pToolBar, QWidget* pParent, unsigned nClosedMessage, unsigned nResetMessage);

    void SetMainMenuID(unsigned nId) { m_nMainMenuId = nId; }
    unsigned MainMenuID() const { return m_nMainMenuId; }
    void SetLargeButtons(bool bLarge);
    // Builds the controls (once).
    bool Create();
    // Fills the command list with the current category's buttons and the toolbar list
    // with the toolbar's layout, in the current button size.
    void DisplayCommandsInListCtrl();
    // The category's commands after a change of category.
    void OnSelchangeCtbCategorLboxView();

    std::function<void(unsigned nMessage)> onMessage;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void AddSelected();
    void RemoveSelected();
    void AddSeparator();
    void Move(int nDelta);
    void Send(unsigned nMessage);

    CCustToolBar* m_pToolBar;
    unsigned m_nClosedMessage;
    unsigned m_nResetMessage;
    unsigned m_nMainMenuId = 0;
    bool m_bLarge = false;
    bool m_bCreated = false;
    QListWidget* m_categories = nullptr;
    QListWidget* m_commands = nullptr;
    QListWidget* m_buttons = nullptr;
};
