#pragma once
// The Add Sample dialog: the fields the rows of the added raw files share (sample type
// and level, sample ID, ISTD correction amount, dilution factor, and sample name and
// comment unless they come from each raw file). It edits a template row it is given.

#include "suite/kandor2/KWDialog.h"

class CDataExchange;
class CKW_DoubleEditCtrl;
class CSeqRow;
class CTalloFile;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class CAddSample : public CKW_Dialog {
    Q_OBJECT
public:
    enum { IDD = 10211 };

    // pRow: the template row (not owned). The dialog has no parent window; pFile is the
    // bracket whose levels it offers (null: the document's bracket in use).
    explicit CAddSample(CSeqRow* pRow, QWidget* pParentUnused = nullptr, CTalloFile* pFile = nullptr);

    bool m_bUseRawfileInfo = true;
    int m_nSampleType = 0;   // results type: 0 Standard, 1 QC, 2 Blank, 3 Unknown
    int m_nLevel = 0;

    void DoDataExchange(CDataExchange* pDX) override;

protected:
    bool OnInitDialog();
    void accept() override;
    void OnOK();
    void OnSelChangeSampleType();
    void OnSelChangeLevel();
    void OnUseRawfileInfo();

    int FillSampleTypeCombo(int nCount);
    int ShowLevelControls(bool bQC, bool bShow);
    int FillLevelCombo(bool bQC);
    void SetRowLevel(int nResultsType);

private:
    QComboBox* m_cbSampleType;
    QComboBox* m_cbLevel;
    QLabel* m_lblLevel;
    QLineEdit* m_editSampleId;
    CKW_DoubleEditCtrl* m_editIstdCorrAmount;
    CKW_DoubleEditCtrl* m_editDilutionFactor;
    QCheckBox* m_chkUseRawfileInfo;
    QLabel* m_lblSampleName;
    QLineEdit* m_editSampleName;
    QLabel* m_lblComment;
    QPlainTextEdit* m_editComment;

    CSeqRow* m_pSeqRow;
    CTalloFile* m_pTalloFile;
};
