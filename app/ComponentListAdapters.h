#pragma once
// The document's component lists filled into real controls.

#include <QComboBox>
#include <QListWidget>

#include "document/ComponentList.h"

class CComboBoxTarget : public CComponentListTarget {
public:
    explicit CComboBoxTarget(QComboBox* combo) : m_combo(combo) {}
    void ResetContent() override { m_combo->clear(); }
    void AddString(const QString& text) override { m_combo->addItem(text); }
    void SetCurSel(int i) override { m_combo->setCurrentIndex(i < m_combo->count() ? i : -1); }
private:
    QComboBox* m_combo;
};

class CListWidgetTarget : public CComponentListTarget {
public:
    explicit CListWidgetTarget(QListWidget* list) : m_list(list) {}
    void ResetContent() override { m_list->clear(); }
    // The whole name is each entry's tooltip (a narrow pane cuts it).
    void AddString(const QString& text) override {
        m_list->addItem(text);
        m_list->item(m_list->count() - 1)->setToolTip(text);
    }
    void SetCurSel(int i) override { m_list->setCurrentRow(i < m_list->count() ? i : -1); }
private:
    QListWidget* m_list;
};
