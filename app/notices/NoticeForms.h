#pragma once
// The windows of the document's notices (document/NoticeDialogs.h), run through the
// prompt service by their ids 10514, 10964 and 10737.

#include "suite/kandor2/KWDialog.h"

class QCheckBox;
class QRadioButton;
class QPushButton;

// 10514 "Merovan - Reviewing Results".
class CManualToUserWarningForm : public CKW_Dialog {
    Q_OBJECT
public:
    explicit CManualToUserWarningForm(QWidget* pParent = nullptr);
    bool m_bDontShowAgain = false;

protected:
    void accept() override;

private:
    QCheckBox* m_pBox;
};

// 10964 "Merovan - Mass tolerance/precision".
class CMassPrecisionChangeForm : public CKW_Dialog {
    Q_OBJECT
public:
    explicit CMassPrecisionChangeForm(QWidget* pParent = nullptr);
    bool m_bDontShowAgain = false;

private:
    QCheckBox* m_pBox;
};

// 10737 "View Sample Types": the rights' decisions come in the request.
class CViewSampleTypeForm : public CKW_Dialog {
    Q_OBJECT
public:
    CViewSampleTypeForm(const QVariantMap& in, QWidget* pParent = nullptr);
    // 10781, 10782, or 0 when neither radio is selected.
    unsigned Selected() const;
    bool DontAskAgain() const;

private:
    QRadioButton* m_pStds;
    QRadioButton* m_pAll;
    QCheckBox* m_pBox;
    QPushButton* m_pOk;
};

// Registers the three windows with the prompt service.
void RegisterNoticeDialogs();
