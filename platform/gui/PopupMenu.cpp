#include "platform/gui/PopupMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace platform {

namespace {

CMenuItem* FindIn(std::vector<CMenuItem>& items, unsigned id) {
    for (CMenuItem& item : items) {
        if (item.kind == CMenuItem::kCommand && item.id == id)
            return &item;
        if (item.kind == CMenuItem::kPopup)
            if (CMenuItem* p = FindIn(item.items, id))
                return p;
    }
    return nullptr;
}

// The list that holds the item `id`, or null.
std::vector<CMenuItem>* ListOf(std::vector<CMenuItem>& items, unsigned id) {
    for (CMenuItem& item : items) {
        if (item.kind == CMenuItem::kCommand && item.id == id)
            return &items;
        if (item.kind == CMenuItem::kPopup)
            if (std::vector<CMenuItem>* p = ListOf(item.items, id))
                return p;
    }
    return nullptr;
}

void CollectIds(const std::vector<CMenuItem>& items, std::vector<unsigned>& ids) {
    for (const CMenuItem& item : items) {
        if (item.kind == CMenuItem::kCommand)
            ids.push_back(item.id);
        else if (item.kind == CMenuItem::kPopup)
            CollectIds(item.items, ids);
    }
}

void Fill(QMenu* menu, const std::vector<CMenuItem>& items, const std::function<void(unsigned)>& chosen) {
    QActionGroup* group = nullptr;
    for (const CMenuItem& item : items) {
        switch (item.kind) {
        case CMenuItem::kSeparator:
            menu->addSeparator();
            group = nullptr;
            break;
        case CMenuItem::kPopup: {
            QMenu* sub = menu->addMenu(item.text);
            sub->setEnabled(item.enabled);
            Fill(sub, item.items, chosen);
            group = nullptr;
            break;
        }
        case CMenuItem::kCommand: {
            QAction* action = menu->addAction(item.text);
            action->setData(item.id);
            action->setEnabled(item.enabled);
            if (item.radio) {
                if (!group) {
                    group = new QActionGroup(menu);
                    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
                }
                group->addAction(action);
                action->setCheckable(true);
                action->setChecked(item.checked);
            } else if (item.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            const unsigned id = item.id;
            QObject::connect(action, &QAction::triggered, menu, [chosen, id] { chosen(id); });
            break;
        }
        }
    }
}

} // namespace

CMenuItem* CPopupMenuModel::Find(unsigned id) { return FindIn(m_items, id); }

const CMenuItem* CPopupMenuModel::Find(unsigned id) const {
    return FindIn(const_cast<std::vector<CMenuItem>&>(m_items), id);
}

void CPopupMenuModel::CheckRadioItem(unsigned first, unsigned last, unsigned id) {
    std::vector<CMenuItem>* list = ListOf(m_items, id);
    if (!list)
        return;
    for (CMenuItem& item : *list) {
        if (item.kind != CMenuItem::kCommand || item.id < first || item.id > last)
            continue;
        item.radio = true;
        item.checked = item.id == id;
    }
}

void CPopupMenuModel::EnableItem(unsigned id, bool bEnable) {
    if (CMenuItem* item = Find(id))
        item->enabled = bEnable;
}

void CPopupMenuModel::CheckItem(unsigned id, bool bCheck) {
    if (CMenuItem* item = Find(id))
        item->checked = bCheck;
}

void CPopupMenuModel::SetItemText(unsigned id, const QString& text) {
    if (CMenuItem* item = Find(id))
        item->text = text;
}

bool CPopupMenuModel::InsertBefore(unsigned beforeId, const CMenuItem& item) {
    std::vector<CMenuItem>* list = ListOf(m_items, beforeId);
    if (!list)
        return false;
    for (auto it = list->begin(); it != list->end(); ++it) {
        if (it->kind == CMenuItem::kCommand && it->id == beforeId) {
            list->insert(it, item);
            return true;
        }
    }
    return false;
}

std::vector<unsigned> CPopupMenuModel::CommandIds() const {
    std::vector<unsigned> ids;
    CollectIds(m_items, ids);
    return ids;
}

QMenu* CPopupMenuModel::CreateMenu(QWidget* pParent, std::function<void(unsigned)> chosen) const {
    auto* menu = new QMenu(pParent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("PopupMenu%1").arg(m_nResourceId));
    Fill(menu, m_items, chosen);
    return menu;
}

} // namespace platform
