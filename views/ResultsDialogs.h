#pragma once
// The windows of the results view's two dialogs, run through the prompt service:
// "10158" the result column hiding dialog (one box per column, OK only while a column is
// shown) and "10631" the sample level dialog (the levels, the component amounts of the
// highlighted level, OK as the only way out).

#include "suite/kandor2/KWDialog.h"

#include <QVariantMap>

class QCheckBox;
class QListWidget;
class QPushButton;
class QTreeWidget;

class CResultColumnHidingWindow : public CKW_Dialog {
    Q_OBJECT
public:
    CResultColumnHidingWindow(uint32_t nHidden, QWidget* pParent = nullptr);
    uint32_t Hidden() const { return m_nHidden; }
    QCheckBox* Box(int nColumn) const;   // 1 to 17
    QPushButton* OkButton() const { return m_pOk; }

private:
    void OnToggleColumn(uint32_t nBit);
    uint32_t m_nHidden;
    QList<QCheckBox*> m_boxes;
    QPushButton* m_pOk;
};

class CSampleLevelsWindow : public CKW_Dialog {
    Q_OBJECT
public:
    CSampleLevelsWindow(const QVariantMap& in, const QString& strCaption, QWidget* pParent = nullptr);
    QString SelectedLevel() const;
    QListWidget* LevelList() const { return m_pLevels; }
    QTreeWidget* AmountList() const { return m_pAmounts; }

protected:
    void reject() override;          // Escape and the close box leave it open

private:
    void FillAmounts();
    QVariantMap m_amounts;
    QListWidget* m_pLevels;
    QTreeWidget* m_pAmounts;
};

// Registers both windows with the prompt service.
void RegisterResultsDialogs();
