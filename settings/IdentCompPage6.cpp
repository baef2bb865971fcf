/*
 * Edits a component's smoothing points and its Kelvo noise, baseline and peak width settings.
 * DoDataExchange loads the controls from the sheet's working component and, when storing, writes
 * back only if no field failed. The Constrain check box governs the peak height and tailing
 * controls through UpdateConstrainControls, which runs after a load as well as on a click. Old
 * texts are saved from the controls or the component and later paired with the current texts for
 * the change log.
 */
#include <QCheckBox>
#include <QGridLayout>
#include <QVBoxLayout>

#include "settings/IdentCompPages.h"
#include "settings/IdentCompSheet.h"
#include "settings/IntegrationRules.h"
#include "settings/PageControls.h"
#include "settings/SmoothingRule.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/kandor2/EditCtrls.h"

// Shows a setting held as a double in a whole-number edit. The stored value is replaced only if
// the number entered differs from its whole-number form, so an untouched field keeps its fraction.
// If KelvoInt turns 10.4 into 10, leaving 10 in the edit keeps 10.4, while typing 12 stores 12.0.
void DDX_KelvoInt(CDataExchange* pDX, CKW_IntEditCtrl* pEdit, double& dStored) {
    int n = integration::KelvoInt(dStored);
    DDX_Text(pDX, pEdit, n);
    if (pDX->Storing() && !pDX->Failed() && n != integration::KelvoInt(dStored))
        dStored = n;
}

CIdentCompPage6::CIdentCompPage6() : CSmoothingPage(10959, QStringLiteral("Kelvo Integration")) {
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_editSmoothing = MakeCtrl<CKW_IntEditCtrl>(this, "edit", 11343);
    m_editBaselineWindow = MakeCtrl<CKW_IntEditCtrl>(this, "edit", 11344);
    m_editAreaNoiseFactor = MakeCtrl<CKW_IntEditCtrl>(this, "edit", 11340);
    m_editPeakNoiseFactor = MakeCtrl<CKW_IntEditCtrl>(this, "edit", 11345);
    m_checkConstrain = MakeCtrl<QCheckBox>(this, "check", 11334);
    m_checkConstrain->setText(QStringLiteral("Constrain Peak &Width"));
    m_editPeakHeight = MakeCtrl<CKW_DoubleEditCtrl>(this, "edit", 11335);
    m_editTailing = MakeCtrl<CKW_DoubleEditCtrl>(this, "edit", 11338);
    m_labelPeakHeight = MakeLabel(this, 11339, QStringLiteral("Pea&k Ht (%):"), m_editPeakHeight);
    m_labelTailing = MakeLabel(this, 11342, QStringLiteral("Tailing Fa&ctor:"), m_editTailing);
    int row = 0;
    // The array order is the row order: these four take rows 0 to 3, the check box row 4, and peak
    // height and tailing rows 5 and 6.
    const std::pair<const char*, CKW_IntEditCtrl*> numbers[] = {
        {"Sm&oothing Points:", m_editSmoothing},
        {"&Baseline Window:", m_editBaselineWindow},
        {"&Area Noise Factor:", m_editAreaNoiseFactor},
        {"Peak No&ise Factor:", m_editPeakNoiseFactor},
    };
    for (const auto& [text, edit] : numbers) {
        grid->addWidget(MakeLabel(this, 0, QString::fromLatin1(text), edit), row, 0);
        grid->addWidget(edit, row++, 1);
    }
    grid->addWidget(m_checkConstrain, row++, 0, 1, 2);
    grid->addWidget(m_labelPeakHeight, row, 0);
    grid->addWidget(m_editPeakHeight, row++, 1);
    grid->addWidget(m_labelTailing, row, 0);
    grid->addWidget(m_editTailing, row++, 1);
    grid->setColumnStretch(2, 1);
    outer->addLayout(grid);
    outer->addStretch(1);

    // The list is typed by the common base class because it mixes whole-number and decimal edits.
    for (CKW_EditCtrl* edit : std::initializer_list<CKW_EditCtrl*>{m_editAreaNoiseFactor, m_editBaselineWindow,
                                                                    m_editPeakNoiseFactor, m_editSmoothing,
                                                                    m_editPeakHeight, m_editTailing})
        connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    // clicked is sent for the user's action and not for setChecked, so a load has to call
    // UpdateConstrainControls itself.
    connect(m_checkConstrain, &QCheckBox::clicked, this, [this] { UpdateConstrainControls(true); });
    // The rule also runs as soon as the field is left (not for Cancel).
    m_smoothing = new CSmoothingRule(this, m_editSmoothing, true);
}

bool CIdentCompPage6::OnInitDialog() {
    if (CIdentCompSheet* pSheet = IdentSheetOf(this))
        m_pComponent = pSheet->m_pWorkComponent;
    m_editPeakNoiseFactor->Initialize(10, 1, 1000, 4);
    m_editBaselineWindow->Initialize(40, 1, 500, 3);
    m_editAreaNoiseFactor->Initialize(5, 1, 500, 3);
    // The first argument is the component's own smoothing value, or 7 when the page has no
    // component.
    m_editSmoothing->Initialize(m_pComponent ? m_pComponent->SmoothingPoints() : 7, integration::kMinSmoothing,
                                integration::kMaxSmoothing, 2);
    m_editPeakHeight->Initialize(1.0, 0.0, 100.0, 5, 1, 0, 0);
    m_editTailing->Initialize(1.0, 0.5, 9.0, 3, 1, 0, 0);
    const bool bResult = CCompPage::OnInitDialog();
    // Passing false sets the enabling without marking the page. The old texts are saved last, when
    // the controls have their starting state.
    UpdateConstrainControls(false);
    SetModified(false);
    SaveOldValuesFromControls();
    return bResult;
}

void CIdentCompPage6::DoDataExchange(CDataExchange* pDX) {
    if (!m_pComponent)
        return;
    CComponentIO& c = *m_pComponent;
    // Working on locals keeps the component untouched until the whole exchange has succeeded.
    double dPeakNoise = c.KelvoPeakNoiseFactor();
    double dBaselineWindow = c.KelvoBaselineWindow();
    double dAreaNoise = c.KelvoAreaNoiseFactor();
    int nSmoothing = c.SmoothingPoints();
    int bConstrain = c.KelvoConstrain() ? 1 : 0;
    double dHeight = c.KelvoPeakHeightPct();
    double dTailing = c.KelvoTailingFactor();
    DDX_KelvoInt(pDX, m_editPeakNoiseFactor, dPeakNoise);
    DDX_KelvoInt(pDX, m_editBaselineWindow, dBaselineWindow);
    DDX_KelvoInt(pDX, m_editAreaNoiseFactor, dAreaNoise);
    DDX_Text(pDX, m_editSmoothing, nSmoothing);
    DDX_Check(pDX, m_checkConstrain, bConstrain);
    DDX_Text(pDX, m_editPeakHeight, dHeight);
    DDX_Text(pDX, m_editTailing, dTailing);
    // The box may have changed during the load, so the dependent controls are brought into line
    // before leaving.
    if (pDX->Loading()) {
        UpdateConstrainControls(false);
        return;
    }
    // One failed field stops the write of all of them, so the component never gets half of the
    // page.
    if (!pDX->Storing() || pDX->Failed())
        return;
    c.KelvoPeakNoiseFactor(dPeakNoise);
    c.KelvoBaselineWindow(dBaselineWindow);
    c.KelvoAreaNoiseFactor(dAreaNoise);
    c.SmoothingPoints(nSmoothing);
    // Both sides are compared as true or false, so a stored nonzero value other than 1 isn't
    // rewritten. With 2 stored and the box checked, 2 stays.
    if ((c.KelvoConstrain() != 0) != (bConstrain != 0))
        c.KelvoConstrain(bConstrain);
    c.KelvoPeakHeightPct(dHeight);
    c.KelvoTailingFactor(dTailing);
    // The rule is raised last, when the component already has the new smoothing points. A load or
    // a failed exchange has returned before this.
    m_smoothing->Raise();
}

bool CIdentCompPage6::CheckEntries() {
    return m_editPeakNoiseFactor->CheckValue() && m_editBaselineWindow->CheckValue() &&
           m_editAreaNoiseFactor->CheckValue() && m_editSmoothing->CheckValue() && m_editPeakHeight->CheckValue() &&
           m_editTailing->CheckValue();
}

bool CIdentCompPage6::OnApply() {
    return ApplyIdentPage(this);
}

// Follows the check box's present state. The flag separates a click, which marks the page as
// modified, from a load, which must not.
void CIdentCompPage6::UpdateConstrainControls(bool bSetModified) {
    EnableWithCheck(m_checkConstrain, {m_labelPeakHeight, m_editPeakHeight, m_labelTailing, m_editTailing});
    if (bSetModified)
        SetModified(true);
}

void CIdentCompPage6::SaveOldValuesFromControls() {
    m_strOldSmoothing = m_editSmoothing->text();
    m_strOldBaselineWindow = m_editBaselineWindow->text();
    m_strOldAreaNoise = m_editAreaNoiseFactor->text();
    m_strOldPeakNoise = m_editPeakNoiseFactor->text();
    m_strOldConstrain = EnabledText(m_checkConstrain->isChecked());
    m_strOldPeakHeight = m_editPeakHeight->text();
    m_strOldTailing = m_editTailing->text();
}

// Fills the same seven old texts as SaveOldValuesFromControls, but from the component, so they
// show what is stored even if the controls hold something else.
void CIdentCompPage6::SaveOldValuesFromComponent() {
    if (!m_pComponent)
        return;
    const CComponentIO& c = *m_pComponent;
    const int nInt = IdentIntegrationDecimals(this);
    m_strOldSmoothing = QString::asprintf("%i", c.SmoothingPoints());
    m_strOldBaselineWindow = integration::KelvoIntText(c.KelvoBaselineWindow());
    m_strOldAreaNoise = integration::KelvoIntText(c.KelvoAreaNoiseFactor());
    m_strOldPeakNoise = integration::KelvoIntText(c.KelvoPeakNoiseFactor());
    m_strOldConstrain = EnabledText(c.KelvoConstrain() != 0);
    m_strOldPeakHeight = PageNumberText(c.KelvoPeakHeightPct(), 5, nInt);
    m_strOldTailing = PageNumberText(c.KelvoTailingFactor(), 3, nInt);
}

// Pairs each old text with the control's current one. The check box is logged with the modify
// action, the edits with the edit action.
void CIdentCompPage6::LogChangesForRow(int nRow) {
    if (!m_pComponent)
        return;
    // The item texts are written as they have always been, spacing included.
    LogIdentPageChange(this, m_strOldSmoothing, m_editSmoothing->text(), QStringLiteral("Smoothing Points"), kActionEdit,
                       nRow);
    LogIdentPageChange(this, m_strOldBaselineWindow, m_editBaselineWindow->text(),
                       QStringLiteral("Kelvo Baseline Window"), kActionEdit, nRow);
    LogIdentPageChange(this, m_strOldAreaNoise, m_editAreaNoiseFactor->text(), QStringLiteral("Kelvo Area NoiseFactor"),
                       kActionEdit, nRow);
    LogIdentPageChange(this, m_strOldPeakNoise, m_editPeakNoiseFactor->text(),
                       QStringLiteral("Kelvo Peak Noise Factor"), kActionEdit, nRow);
    LogIdentPageChange(this, m_strOldConstrain, EnabledText(m_checkConstrain->isChecked()),
                       QStringLiteral("Kelvo: ConstrainPeak Width"), kActionModify, nRow);
    LogIdentPageChange(this, m_strOldPeakHeight, m_editPeakHeight->text(), QStringLiteral("Kelvo: Peak Height(%)"),
                       kActionEdit, nRow);
    LogIdentPageChange(this, m_strOldTailing, m_editTailing->text(), QStringLiteral("Kelvo: TailingFactor"), kActionEdit,
                       nRow);
}
