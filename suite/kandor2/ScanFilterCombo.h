#pragma once
// The scan filter being edited and the drop-down (with an edit) that offers the raw
// file's filters. A filter text is kept with its numbers written to the filter's mass
// precision, so a text typed with other decimals and the same filter from the list
// read as one.

#include <QComboBox>
#include <QString>
#include <QStringList>

class CDataExchange;
class CFilter;

class CKW_FilterStruct {
public:
    CKW_FilterStruct() = default;
    // A filter text with its numbers written to nPrecision decimals (blanks collapsed).
    static CKW_FilterStruct ParseFilterStructString(const QString& strText, int nPrecision);
    // The filter of this structure: its text and mass precision.
    void ToCFilter(CFilter& filter) const;
    QString ToString() const { return m_strText; }
    int Precision() const { return m_nPrecision; }
    bool IsEmpty() const { return m_strText.isEmpty(); }
    bool operator==(const CKW_FilterStruct&) const = default;

private:
    QString m_strText;
    int m_nPrecision = 2;
};

class CKW_ScanFilterComboBoxCtrl : public QComboBox {
    Q_OBJECT
public:
    explicit CKW_ScanFilterComboBoxCtrl(QWidget* pParent = nullptr);

    // (the filters to offer, items shown when the list drops down, mass precision of the
    // texts, 2, 0). The list holds each distinct filter once, in the given order.
    void Initialize(const QStringList& filters, int nVisibleItems, int nPrecision, int nForm = 2, int nReserved = 0);
    int Precision() const { return m_nPrecision; }
    void SetFilter(const CKW_FilterStruct& filter);
    CKW_FilterStruct GetFilter() const;

private:
    int m_nPrecision = 2;
};

// Loading shows the structure's text (selecting its item when listed); saving parses
// the text shown with the control's precision.
void DDX_Text(CDataExchange* pDX, CKW_ScanFilterComboBoxCtrl* pCombo, CKW_FilterStruct& filter);
