/*
 * Brings filter texts into one normal form, so that equal filters compare as equal strings.
 * ParseFilterStructString passes a text through CFilter and keeps what that writes back; the combo
 * box does this for its items in Initialize and for the shown text in GetFilter. DDX_Text carries
 * the result between the box and a field.
 */
#include "suite/kandor2/ScanFilterCombo.h"

#include <QLineEdit>

#include "suite/dorvex/raw/Filter.h"
#include "suite/kandor2/DataExchange.h"

CKW_FilterStruct CKW_FilterStruct::ParseFilterStructString(const QString& strText, int nPrecision) {
    CKW_FilterStruct s;
    const CFilter filter(strText, nPrecision);
    s.m_nPrecision = filter.FilterMassPrecision();
    s.m_strText = filter.GetFilterString(-1, -1, 2);
    return s;
}

void CKW_FilterStruct::ToCFilter(CFilter& filter) const {
    filter = CFilter(m_strText, m_nPrecision);
}

CKW_ScanFilterComboBoxCtrl::CKW_ScanFilterComboBoxCtrl(QWidget* pParent) : QComboBox(pParent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

void CKW_ScanFilterComboBoxCtrl::Initialize(const QStringList& filters, int nVisibleItems, int nPrecision, int, int) {
    m_nPrecision = nPrecision;
    if (nVisibleItems > 0)
        setMaxVisibleItems(nVisibleItems);
    // Read before clear empties the box, then shown again at the new precision, so refilling the
    // list keeps a typed text.
    const QString shown = currentText();
    QStringList items;
    for (const QString& f : filters) {
        const QString text = CKW_FilterStruct::ParseFilterStructString(f, nPrecision).ToString();
        if (!text.isEmpty() && !items.contains(text))
            items << text;
    }
    const QSignalBlocker block(this);
    clear();
    addItems(items);
    SetFilter(CKW_FilterStruct::ParseFilterStructString(shown, nPrecision));
}

void CKW_ScanFilterComboBoxCtrl::SetFilter(const CKW_FilterStruct& filter) {
    const QString text = filter.ToString();
    // MatchFixedString alone ignores case, hence the second flag.
    const int nItem = findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (nItem >= 0 && nItem != currentIndex())
        setCurrentIndex(nItem);
    else if (nItem < 0 && currentIndex() != -1)
        setCurrentIndex(-1);
    // Done last, because changing the index rewrites the edit text.
    if (currentText() != text)
        setEditText(text);
}

CKW_FilterStruct CKW_ScanFilterComboBoxCtrl::GetFilter() const {
    return CKW_FilterStruct::ParseFilterStructString(currentText(), m_nPrecision);
}

void DDX_Text(CDataExchange* pDX, CKW_ScanFilterComboBoxCtrl* pCombo, CKW_FilterStruct& filter) {
    // After an earlier refusal in the same exchange the field keeps its value.
    if (pDX->Failed())
        return;
    if (pDX->Loading())
        pCombo->SetFilter(filter);
    else if (pDX->Storing())
        filter = pCombo->GetFilter();
}
