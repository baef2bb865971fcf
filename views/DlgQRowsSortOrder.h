#pragma once
// The results sort order: three keys of the results rows, each ascending or descending,
// kept in the saved state of the bracket in use; they can also be stored as the user's
// defaults. The dialog itself sorts nothing.

#include "suite/kandor2/KWDialog.h"

class CDataExchange;
class CTalloFile;
class QCheckBox;
class QComboBox;

class CDlgQRowsSortOrder : public CKW_Dialog {
    Q_OBJECT
public:
    enum { IDD = 10516 };

    // The keys are read from pFile (null: the document's bracket in use; none: all 0).
    explicit CDlgQRowsSortOrder(QWidget* pParent = nullptr, CTalloFile* pFile = nullptr);

    int m_bFirstOrderDesc = 0;
    int m_bSecondOrderDesc = 0;
    int m_bThirdOrderDesc = 0;
    int m_nFirstOrder = 0;
    int m_nSecondOrder = 0;
    int m_nThirdOrder = 0;

    void DoDataExchange(CDataExchange* pDX) override;

protected:
    void accept() override;
    void OnOK();
    void OnSaveAsDefault();

private:
    QComboBox* m_cbOrder[3];
    QCheckBox* m_chkDesc[3];
    CTalloFile* m_pTalloFile;
};
