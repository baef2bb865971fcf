/*
 * Puts one component's Sorvane integration settings on a page, stores them back and logs what
 * changed. OnInitDialog takes the working component from the sheet, sets the limits of the edits
 * and records their first texts as the old values. DoDataExchange then carries values both ways
 * between controls and component. The two check boxes decide which edits are enabled. One of the
 * two SaveOldValues methods has to run before LogChangesForRow, which compares those saved texts
 * with what the controls show now.
 */
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "settings/IdentCompPages.h"
#include "settings/IdentCompSheet.h"
#include "settings/IntegrationRules.h"
#include "settings/PageControls.h"
#include "settings/SmoothingRule.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/kandor2/EditCtrls.h"

CIdentCompPage3::CIdentCompPage3() : CSmoothingPage(10499, QStringLiteral("Sorvane Integration")) {
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_editSmoothing = MakeCtrl<CKW_IntEditCtrl>(this, "edit", 10461);
    m_editSNThreshold = MakeCtrl<CKW_DoubleEditCtrl>(this, "edit", 10487);
    m_checkValley = MakeCtrl<QCheckBox>(this, "check", 10479);
    m_checkValley->setText(QStringLiteral("Va&lley Detection Enabled"));
    m_editExpectedWidth = MakeCtrl<CKW_DoubleEditCtrl>(this, "edit", 10488);
    m_checkConstrain = MakeCtrl<QCheckBox>(this, "check", 10480);
    m_checkConstrain->setText(QStringLiteral("Constrain Peak &Width"));
    m_editPeakHeight = MakeCtrl<CKW_DoubleEditCtrl>(this, "edit", 10482);
    m_editTailing = MakeCtrl<CKW_DoubleEditCtrl>(this, "edit", 10484);
    // The edits must exist by now, since each label is given its edit. These three labels are kept
    // in members because they are greyed together with their edits; the other two are not needed
    // again.
    m_labelExpectedWidth = MakeLabel(this, 10376, QStringLiteral("E&xpected Width (sec):"), m_editExpectedWidth);
    m_labelPeakHeight = MakeLabel(this, 10481, QStringLiteral("Pea&k Ht (%):"), m_editPeakHeight);
    m_labelTailing = MakeLabel(this, 10483, QStringLiteral("Tailing Fa&ctor:"), m_editTailing);
    int row = 0;
    // The row number moves on only with the last widget of a row, so a label and its edit share
    // one. Smoothing takes row 0, S/N row 1, the valley check box spans both columns of row 2, and
    // expected width lands on row 3.
    grid->addWidget(MakeLabel(this, 0, QStringLiteral("Sm&oothing Points:"), m_editSmoothing), row, 0);
    grid->addWidget(m_editSmoothing, row++, 1);
    grid->addWidget(MakeLabel(this, 0, QStringLiteral("S/N &Threshold:"), m_editSNThreshold), row, 0);
    grid->addWidget(m_editSNThreshold, row++, 1);
    grid->addWidget(m_checkValley, row++, 0, 1, 2);
    grid->addWidget(m_labelExpectedWidth, row, 0);
    grid->addWidget(m_editExpectedWidth, row++, 1);
    grid->addWidget(m_checkConstrain, row++, 0, 1, 2);
    grid->addWidget(m_labelPeakHeight, row, 0);
    grid->addWidget(m_editPeakHeight, row++, 1);
    grid->addWidget(m_labelTailing, row, 0);
    grid->addWidget(m_editTailing, row++, 1);
    grid->setColumnStretch(2, 1);
    outer->addLayout(grid);
    outer->addStretch(1);

    // Qt emits textEdited for typing but not for setText, so filling the page from the component
    // does not mark it modified.
    for (CKW_EditCtrl* edit : std::initializer_list<CKW_EditCtrl*>{m_editSmoothing, m_editSNThreshold,
                                                                    m_editExpectedWidth, m_editPeakHeight,
                                                                    m_editTailing})
        connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    // Likewise clicked comes from the user and not from setChecked, so code that sets a check box
    // has to call the matching Update method itself.
    connect(m_checkValley, &QCheckBox::clicked, this, [this] { UpdateValleyControls(true); });
    connect(m_checkConstrain, &QCheckBox::clicked, this, [this] { UpdateConstrainControls(true); });
    m_smoothing = new CSmoothingRule(this, m_editSmoothing, true);
}

bool CIdentCompPage3::OnInitDialog() {
    if (CIdentCompSheet* pSheet = IdentSheetOf(this))
        m_pComponent = pSheet->m_pWorkComponent;
    const int nInt = IdentIntegrationDecimals(this);
    // With no component the smoothing edit starts at 1.
    m_editSmoothing->Initialize(m_pComponent ? m_pComponent->SmoothingPoints() : 1, integration::kMinSmoothing,
                                integration::kMaxSmoothing, 2);
    // The digits and decimals given here are repeated in SaveOldValuesFromComponent. Change both
    // together, or an untouched value would format differently there and be logged as a change.
    m_editSNThreshold->Initialize(0.0, 0.0, 999.0, 5, nInt, 0, 0);
    m_editExpectedWidth->Initialize(1.0, 0.0, 999.0, 9, IdentRTDecimals(this), 0, 0);
    m_editPeakHeight->Initialize(1.0, 0.0, 100.0, 5, nInt, 0, 0);
    m_editTailing->Initialize(1.0, 0.5, 9.0, 3, nInt, 0, 0);
    const bool bResult = CCompPage::OnInitDialog();
    // False keeps this first enabling from counting as a user change. The old values are saved
    // last, when the controls have their starting contents.
    UpdateValleyControls(false);
    UpdateConstrainControls(false);
    SetModified(false);
    SaveOldValuesFromControls();
    return bResult;
}

void CIdentCompPage3::DoDataExchange(CDataExchange* pDX) {
    if (!m_pComponent)
        return;
    using C = CComponentIO;
    C& c = *m_pComponent;
    // Each accessor name appears twice because reading and writing are overloads of the same name.
    DDX_Setting(pDX, m_editSmoothing, c, &C::SmoothingPoints, &C::SmoothingPoints);
    DDX_Setting(pDX, m_editSNThreshold, c, &C::SorvaneSNThreshold, &C::SorvaneSNThreshold);
    DDX_Setting(pDX, m_editExpectedWidth, c, &C::SorvaneExpectedWidth, &C::SorvaneExpectedWidth);
    DDX_CheckSetting(pDX, m_checkValley, c, &C::SorvaneValley, &C::SorvaneValley);
    DDX_CheckSetting(pDX, m_checkConstrain, c, &C::SorvaneConstrain, &C::SorvaneConstrain);
    DDX_Setting(pDX, m_editPeakHeight, c, &C::SorvanePeakHeightPct, &C::SorvanePeakHeightPct);
    DDX_Setting(pDX, m_editTailing, c, &C::SorvaneTailingFactor, &C::SorvaneTailingFactor);
    // Loading may have changed the check boxes without a click, so the enabled states are brought
    // into line here, without marking the page modified.
    if (pDX->Loading()) {
        UpdateValleyControls(false);
        UpdateConstrainControls(false);
    } else if (pDX->Storing()) {
        m_smoothing->Raise();
    }
}

bool CIdentCompPage3::CheckEntries() {
    // The chain stops at the first edit that fails. It calls the check on greyed edits too,
    // whatever the check boxes say.
    return m_editSmoothing->CheckValue() && m_editSNThreshold->CheckValue() && m_editExpectedWidth->CheckValue() &&
           m_editPeakHeight->CheckValue() && m_editTailing->CheckValue();
}

bool CIdentCompPage3::OnApply() {
    return ApplyIdentPage(this);
}

void CIdentCompPage3::UpdateValleyControls(bool bSetModified) {
    const bool bOn = m_checkValley->isChecked();
    m_labelExpectedWidth->setEnabled(bOn);
    m_editExpectedWidth->setEnabled(bOn);
    if (bSetModified)
        SetModified(true);
}

void CIdentCompPage3::UpdateConstrainControls(bool bSetModified) {
    // Peak height and tailing factor are both tied to this one check box, labels included.
    EnableWithCheck(m_checkConstrain, {m_labelPeakHeight, m_editPeakHeight, m_labelTailing, m_editTailing});
    if (bSetModified)
        SetModified(true);
}

// Texts are saved rather than numbers, because the log compares what the page showed with what it
// shows now.
void CIdentCompPage3::SaveOldValuesFromControls() {
    m_strOldSmoothing = m_editSmoothing->text();
    m_strOldSNThreshold = m_editSNThreshold->text();
    m_strOldValley = EnabledText(m_checkValley->isChecked());
    m_strOldExpectedWidth = m_editExpectedWidth->text();
    m_strOldConstrain = EnabledText(m_checkConstrain->isChecked());
    m_strOldPeakHeight = m_editPeakHeight->text();
    m_strOldTailing = m_editTailing->text();
}

// Takes the old values from the component instead of the controls, for when the page does not show
// it yet. It must run before new values are stored, or old and new would be equal.
void CIdentCompPage3::SaveOldValuesFromComponent() {
    if (!m_pComponent)
        return;
    const CComponentIO& c = *m_pComponent;
    const int nInt = IdentIntegrationDecimals(this);
    m_strOldSmoothing = QString::asprintf("%i", c.SmoothingPoints());
    m_strOldSNThreshold = PageNumberText(c.SorvaneSNThreshold(), 5, nInt);
    m_strOldValley = EnabledText(c.SorvaneValley() != 0);
    m_strOldExpectedWidth = PageNumberText(c.SorvaneExpectedWidth(), 9, IdentRTDecimals(this));
    m_strOldConstrain = EnabledText(c.SorvaneConstrain() != 0);
    m_strOldPeakHeight = PageNumberText(c.SorvanePeakHeightPct(), 5, nInt);
    m_strOldTailing = PageNumberText(c.SorvaneTailingFactor(), 3, nInt);
}

void CIdentCompPage3::LogChangesForRow(int nRow) {
    if (!m_pComponent)
        return;
    // Typed values are logged as kActionEdit and the two check boxes as kActionModify.
    LogIdentPageChange(this, m_strOldSmoothing, m_editSmoothing->text(), QStringLiteral("Smoothing Points"), kActionEdit,
                       nRow);
    LogIdentPageChange(this, m_strOldSNThreshold, m_editSNThreshold->text(), QStringLiteral("Sorvane: S/N Threshold"),
                       kActionEdit, nRow);
    LogIdentPageChange(this, m_strOldValley, EnabledText(m_checkValley->isChecked()),
                       QStringLiteral("Sorvane: Valley Detection Enabled"), kActionModify, nRow);
    LogIdentPageChange(this, m_strOldExpectedWidth, m_editExpectedWidth->text(),
                       QStringLiteral("Sorvane: Expected Width (sec)"), kActionEdit, nRow);
    LogIdentPageChange(this, m_strOldConstrain, EnabledText(m_checkConstrain->isChecked()),
                       QStringLiteral("Sorvane: Constrain Peak Width"), kActionModify, nRow);
    LogIdentPageChange(this, m_strOldPeakHeight, m_editPeakHeight->text(), QStringLiteral("Sorvane Peak Ht (%)"), kActionEdit,
                       nRow);
    LogIdentPageChange(this, m_strOldTailing, m_editTailing->text(), QStringLiteral("Sorvane: Tailing Factor"), kActionEdit,
                       nRow);
}
