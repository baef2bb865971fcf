#pragma once
// A right-button menu as plain data: items with their ids, texts, enabled and checked
// states, separators and submenus. A view prepares the model (the way a loaded menu
// resource is prepared before it is tracked), tests read it as it is, and only showing
// it turns it into a QMenu whose chosen item goes back to the view by its id.

#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

class QMenu;
class QWidget;

namespace platform {

struct CMenuItem {
    enum Kind { kCommand, kSeparator, kPopup };
    Kind kind = kCommand;
    unsigned id = 0;          // 0 for separators and submenus
    QString text;
    bool enabled = true;
    bool checked = false;     // a tick, or the radio mark when `radio`
    bool radio = false;
    std::vector<CMenuItem> items;  // the submenu's items

    static CMenuItem Command(unsigned id, const QString& text) { return {kCommand, id, text, true, false, false, {}}; }
    static CMenuItem Separator() { return {kSeparator, 0, QString(), true, false, false, {}}; }
    static CMenuItem Popup(const QString& text, std::initializer_list<CMenuItem> items) {
        return {kPopup, 0, text, true, false, false, items};
    }
};

class CPopupMenuModel {
public:
    CPopupMenuModel() = default;
    CPopupMenuModel(unsigned nResourceId, std::initializer_list<CMenuItem> items)
        : m_nResourceId(nResourceId), m_items(items) {}

    unsigned ResourceId() const { return m_nResourceId; }
    const std::vector<CMenuItem>& Items() const { return m_items; }

    // The item with this command id, searched through the submenus; null when absent.
    CMenuItem* Find(unsigned id);
    const CMenuItem* Find(unsigned id) const;

    // The radio mark on `id`, off every other item of first..last in the same list.
    void CheckRadioItem(unsigned first, unsigned last, unsigned id);
    void EnableItem(unsigned id, bool bEnable);
    void CheckItem(unsigned id, bool bCheck);
    void SetItemText(unsigned id, const QString& text);
    // Inserts `item` in front of the item `beforeId` (in the list that holds it); false
    // when there is no such item.
    bool InsertBefore(unsigned beforeId, const CMenuItem& item);

    // The command ids in menu order, submenus included (separators and submenus left out).
    std::vector<unsigned> CommandIds() const;

    // A QMenu of the model, deleted when it closes; choosing an item calls `chosen` with
    // its id. Greyed items cannot be chosen.
    QMenu* CreateMenu(QWidget* pParent, std::function<void(unsigned)> chosen) const;

private:
    unsigned m_nResourceId = 0;
    std::vector<CMenuItem> m_items;
};

} // namespace platform
