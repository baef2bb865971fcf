#pragma once
// The calibration exclusion list: every replicate of every calibration level of the
// current component's method settings with its expected amount and % difference, and an
// Exclude column that a click switches. Apply writes the switched points (on the standard's
// result row, or on the bracket's replicate and the external calibration file), one
// history record and one event per point, and recalibrates once. Modeless; it deletes
// itself when its window closes, and the owner holds it by QPointer.

#include "settings/CalRules.h"
#include "suite/kandor2/KWDialog.h"

#include <QList>
#include <QPointer>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class CCalExclusionList : public CKW_Dialog {
    Q_OBJECT
public:
    enum : unsigned {
        IDD_CAL_EXCLUSION_LIST = 10741,
        IDC_REPLICATE_LIST = 10792,
        IDC_APPLY_EXCLUSIONS = 10793,
        IDC_ISTD_NOTICE = 10817,
    };
    enum : int { kColLevel = 0, kColReplicate, kColExpected, kColDiff, kColExclude };

    explicit CCalExclusionList(QWidget* pParent = nullptr);

    // Remembers the view and shows the modeless window.
    bool Create(unsigned nIDTemplate, QWidget* pView);
    // Title and list again from the document (pending switches are dropped).
    void Refresh();
    void FillExclusionList();
    void ApplyExclusions();

    QTreeWidget* List() const { return m_listReplicates; }

protected:
    void accept() override;   // OK
    void reject() override;   // Cancel, Escape, the close box

private:
    void OnClickList(QTreeWidgetItem* pItem, int nColumn);
    void UpdateTitle();
    QList<ExclusionRow> RowsShown() const;

    QTreeWidget* m_listReplicates = nullptr;
    QLabel* m_pIstdNotice = nullptr;
    QPointer<QWidget> m_pCaliCurveView;
};
