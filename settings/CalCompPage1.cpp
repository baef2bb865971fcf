// "Type": target compound or internal standard, the ISTD a target is quantitated
// against, an internal standard's amount and units.
#include "settings/CalCompPages.h"

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "settings/CalCompSheet.h"
#include "settings/PageControls.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/kandor2/EditCtrls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

enum : unsigned {
    IDC_TARGET = 10379, IDC_ISTD = 10380, IDC_ISTD_LABEL = 10387, IDC_ISTD_COMBO = 10388,
    IDC_AMOUNT = 10030, IDC_UNITS = 10067, IDC_ISTD_GROUP = 11308, IDC_AMOUNT_LABEL = 11309, IDC_UNITS_LABEL = 11310,
};

// The combo box as the document fills component lists.
class ComboTarget : public CComponentListTarget {
public:
    explicit ComboTarget(QComboBox* p) : m_p(p) {}
    void ResetContent() override { m_p->clear(); }
    void AddString(const QString& text) override { m_p->addItem(text); }
    void SetCurSel(int i) override { m_p->setCurrentIndex(i); }

private:
    QComboBox* m_p;
};

} // namespace

void LogCalChange(QString& strOld, const QString& strNew, const QString& strItem, const QString& strAction,
                  const CComponentIO* pComponent)
{
    LogHistoryChange(strOld, strNew, strItem, strAction, true, 0, 0, QStringLiteral("All files"),
                     pComponent ? pComponent->ComponentName() : QString(), QString(), QString(), QString());
}

CComponentIO* CalSheetWorkCopy(const CCompPage* pPage)
{
    auto* pSheet = qobject_cast<CCalCompSheet*>(pPage->GetSheet());
    return pSheet ? pSheet->m_pWorkComponent : nullptr;
}

bool CCalCompPage::OnApply()
{
    auto* pSheet = qobject_cast<CCalCompSheet*>(GetSheet());
    return m_bModified && pSheet ? pSheet->ApplyChanges() : false;
}

CCalCompPage1::CCalCompPage1() : CCalCompPage(IDD, QStringLiteral("Type"))
{
    auto* layout = new QVBoxLayout(this);
    auto* typeBox = new QGroupBox(tr("Component Type"), this);
    auto* typeLayout = new QVBoxLayout(typeBox);
    auto* target = MakeCtrl<QRadioButton>(typeBox, "radio", IDC_TARGET);
    target->setText(tr("&Target Compound"));
    auto* istd = MakeCtrl<QRadioButton>(typeBox, "radio", IDC_ISTD);
    istd->setText(tr("&ISTD"));
    target->setEnabled(false);   // the type is shown, not edited here
    istd->setEnabled(false);
    typeLayout->addWidget(target);
    typeLayout->addWidget(istd);
    m_typeGroup = {target, istd};
    layout->addWidget(typeBox);

    auto* refRow = new QGridLayout;
    m_pCombo = MakeCtrl<QComboBox>(this, "combo", IDC_ISTD_COMBO);
    refRow->addWidget(MakeLabel(this, IDC_ISTD_LABEL, tr("IST&D:"), m_pCombo), 0, 0);
    refRow->addWidget(m_pCombo, 0, 1);
    layout->addLayout(refRow);

    auto* group = new QGroupBox(tr("Internal Standard"), this);
    SetCtrlId(group, "group", IDC_ISTD_GROUP);
    auto* grid = new QGridLayout(group);
    m_editIstdAmount = MakeCtrl<CKW_DoubleEditCtrl>(group, "edit", IDC_AMOUNT);
    m_editIstdUnits = MakeCtrl<CKW_StringEditCtrl>(group, "edit", IDC_UNITS);
    grid->addWidget(MakeLabel(group, IDC_AMOUNT_LABEL, tr("A&mount:"), m_editIstdAmount), 0, 0);
    grid->addWidget(m_editIstdAmount, 0, 1);
    grid->addWidget(MakeLabel(group, IDC_UNITS_LABEL, tr("&Units:"), m_editIstdUnits), 1, 0);
    grid->addWidget(m_editIstdUnits, 1, 1);
    layout->addWidget(group);
    layout->addStretch(1);

    connect(m_pCombo, &QComboBox::activated, this, [this] { SetModified(true); });
    connect(m_editIstdAmount, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    connect(m_editIstdUnits, &QLineEdit::textEdited, this, [this] { SetModified(true); });
}

void CCalCompPage1::EnableIstdControls()
{
    CMerovanDoc* pDoc = AppServices().GetDocument();
    m_bIstdCalibration = pDoc && pDoc->IsInternalStandardCalibration();
    m_pCombo->setEnabled(m_bIstdCalibration);
    GetDlgItem(IDC_ISTD_LABEL)->setEnabled(m_bIstdCalibration);
}

void CCalCompPage1::ShowIstdAmountControls(bool bIstd)
{
    GetDlgItem(IDC_ISTD_LABEL)->setVisible(!bIstd);
    m_pCombo->setVisible(!bIstd);
    for (unsigned id : {IDC_ISTD_GROUP, IDC_AMOUNT_LABEL, IDC_UNITS_LABEL, IDC_AMOUNT, IDC_UNITS})
        GetDlgItem(id)->setVisible(bIstd);
}

// The reference by its exact name (any case); one the list does not hold stays as an
// item of its own, so that nothing is replaced without the user's choice.
void CCalCompPage1::SelectReference(const QString& strReference)
{
    if (!m_bIstdCalibration) {
        m_pCombo->setCurrentIndex(-1);
        return;
    }
    for (int i = 0; i < m_pCombo->count(); ++i)
        if (m_pCombo->itemText(i).compare(strReference, Qt::CaseInsensitive) == 0) {
            m_pCombo->setCurrentIndex(i);
            return;
        }
    if (!strReference.isEmpty()) {
        m_pCombo->addItem(strReference);
        m_pCombo->setCurrentIndex(m_pCombo->count() - 1);
    }
}

void CCalCompPage1::FillIstdCombo()
{
    ComboTarget target(m_pCombo);
    if (CMerovanDoc* pDoc = AppServices().GetDocument())
        pDoc->FillComponentCombo(&target, 1);
    SelectReference(m_pComponent ? m_pComponent->ISTDReference() : QString());
}

bool CCalCompPage1::OnInitDialog()
{
    m_pComponent = CalSheetWorkCopy(this);
    EnableIstdControls();
    m_editIstdAmount->Initialize(m_pComponent ? m_pComponent->ISTDAmount() : 0.0, 0.0, 1e20, 7, 3);
    m_editIstdUnits->Initialize(m_pComponent ? m_pComponent->ISTDUnits() : QString(), 50);
    ShowIstdAmountControls(m_pComponent && m_pComponent->ComponentType() == kComponentISTD);
    FillIstdCombo();
    const bool result = CCompPage::OnInitDialog();
    SaveOldValuesFromControls();
    SetModified(false);
    return result;
}

void CCalCompPage1::DoDataExchange(CDataExchange* pDX)
{
    if (!m_pComponent)
        return;
    const int type = m_pComponent->ComponentType();
    if (pDX->Loading()) {
        EnableIstdControls();
        m_nComponentType = (type == 0 || type == 1) ? type : -1;
        m_strIstdReference = m_pComponent->ISTDReference();
        // A target's amount and units are hidden and never stored, but the controls show
        // the working copy's values all the same: a reload takes its old values from the
        // working copy, and a control left with other texts would be recorded as a change.
        m_dIstdAmount = m_pComponent->ISTDAmount();
        m_strIstdUnits = m_pComponent->ISTDUnits();
    }
    CCompPage::DoDataExchange(pDX);
    ShowIstdAmountControls(type == kComponentISTD);
    DDX_Text(pDX, m_editIstdAmount, m_dIstdAmount);
    DDX_Text(pDX, m_editIstdUnits, m_strIstdUnits);
    if (pDX->Loading())
        SelectReference(m_strIstdReference);
    else if (pDX->Storing())
        m_strIstdReference = m_pCombo->currentText();
    DDX_Radio(pDX, m_typeGroup, m_nComponentType);
    if (pDX->Storing()) {
        m_pComponent->ComponentType(m_nComponentType == 0 || m_nComponentType == 1 ? m_nComponentType : -1);
        // Under external calibration the list is disabled and shows nothing: the stored
        // reference stays.
        if (m_bIstdCalibration)
            m_pComponent->ISTDReference(m_strIstdReference);
        if (m_pComponent->ComponentType() == kComponentISTD) {
            m_pComponent->ISTDAmount(m_dIstdAmount);
            m_pComponent->ISTDUnits(m_strIstdUnits);
        }
    }
}

bool CCalCompPage1::CheckEntries()
{
    return !m_pComponent || m_pComponent->ComponentType() != kComponentISTD || m_editIstdAmount->CheckValue();
}

void CCalCompPage1::SaveOldValuesFromControls()
{
    m_strOldIstdReference = GetComboOrEditText(IDC_ISTD_COMBO);
    m_strOldIstdAmount = m_editIstdAmount->text();
    m_strOldIstdUnits = m_editIstdUnits->text();
}

void CCalCompPage1::SaveOldValuesFromComponent()
{
    if (!m_pComponent)
        return;
    OV_STRING_FORMAT_NumberToString(m_pComponent->ISTDAmount(), m_strOldIstdAmount, 7, 3, 0x10002);
    m_strOldIstdUnits = m_pComponent->ISTDUnits();
    m_strOldIstdReference = m_pComponent->ISTDReference();
}

void CCalCompPage1::LogChanges()
{
    if (m_pComponent && m_pComponent->ComponentType() == kComponentTarget)
        LogCalChange(m_strOldIstdReference, GetComboOrEditText(IDC_ISTD_COMBO), QStringLiteral("ISTD"),
                     QStringLiteral("Modify"), m_pComponent);
    LogCalChange(m_strOldIstdAmount, m_editIstdAmount->text(), QStringLiteral("ISTD Amount"), QStringLiteral("Edit"),
                 m_pComponent);
    LogCalChange(m_strOldIstdUnits, m_editIstdUnits->text(), QStringLiteral("ISTD Amount Units"),
                 QStringLiteral("Edit"), m_pComponent);
}
