/*
 * Shows and edits the area and height thresholds of one component on a settings page. OnInitDialog
 * takes the sheet's working component and sets the edits' limits, and DoDataExchange then carries
 * both values between that component and the edits. The texts kept by the two SaveOldValues
 * methods are what LogChangesForRow compares with the edits, so they must be taken before the
 * user's changes. Without a component the exchange does nothing.
 */
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "settings/IdentCompPages.h"
#include "settings/IdentCompSheet.h"
#include "settings/PageControls.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/kandor2/EditCtrls.h"

namespace {
constexpr double kMaxThreshold = 1e20;
} // namespace

CIdentCompPage5::CIdentCompPage5() : CCompPage(10501, QStringLiteral("Flags")) {
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    auto* form = new QFormLayout(group);
    m_editArea = MakeCtrl<CKW_DoubleEditCtrl>(group, "edit", 10794);
    m_editAreaPercent = MakeCtrl<CKW_DoubleEditCtrl>(group, "edit", 10795);
    m_editHeight = MakeCtrl<CKW_DoubleEditCtrl>(group, "edit", 10796);
    m_editHeightPercent = MakeCtrl<CKW_DoubleEditCtrl>(group, "edit", 10797);
    // The template's order: each threshold's label and edit, then those of its
    // percentage form. The percentage labels and edits are hidden and never shown.
    QLabel* areaPercent = MakeLabel(group, 0, QStringLiteral("A&rea Threshold (%):"), m_editAreaPercent);
    QLabel* heightPercent = MakeLabel(group, 0, QStringLiteral("H&eight Threshold (%):"), m_editHeightPercent);
    areaPercent->setObjectName(QStringLiteral("labelAreaPercent"));
    heightPercent->setObjectName(QStringLiteral("labelHeightPercent"));
    form->addRow(MakeLabel(group, 0, QStringLiteral("&Area Threshold:"), m_editArea), m_editArea);
    form->addRow(MakeLabel(group, 0, QStringLiteral("&Height Threshold:"), m_editHeight), m_editHeight);
    // The casts give the braced list a single element type, which the loop needs as labels and
    // edits differ in class.
    for (QWidget* hidden : {static_cast<QWidget*>(areaPercent), static_cast<QWidget*>(m_editAreaPercent),
                            static_cast<QWidget*>(heightPercent), static_cast<QWidget*>(m_editHeightPercent)})
        hidden->hide();
    outer->addWidget(group);
    outer->addStretch(1);
    // textEdited comes from typing and not from setText, so filling the edits by program doesn't
    // mark the page as modified.
    for (CKW_DoubleEditCtrl* edit : {m_editArea, m_editHeight})
        connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(true); });
}

bool CIdentCompPage5::OnInitDialog() {
    if (CIdentCompSheet* pSheet = IdentSheetOf(this))
        m_pComponent = pSheet->m_pWorkComponent;
    // The same decimals go to the edits here and to SaveOldValuesFromComponent, so that texts from
    // both sources can be compared.
    const int nDecimals = IdentIntegrationDecimals(this);
    m_editArea->Initialize(0.0, 0.0, kMaxThreshold, 20, nDecimals, 0, 0);
    m_editAreaPercent->Initialize(0.0, 0.0, 100.0, 5, nDecimals, 0, 0);
    m_editHeight->Initialize(0.0, 0.0, kMaxThreshold, 20, nDecimals, 0, 0);
    m_editHeightPercent->Initialize(0.0, 0.0, 100.0, 5, nDecimals, 0, 0);
    const bool bResult = CCompPage::OnInitDialog();
    // Both calls must follow the base class call: the flag is cleared and the old texts are taken
    // once the edits have their starting contents.
    SetModified(false);
    SaveOldValuesFromControls();
    return bResult;
}

void CIdentCompPage5::DoDataExchange(CDataExchange* pDX) {
    if (!m_pComponent)
        return;
    // The locals start with the stored values, so one exchange serves both directions.
    double dArea = m_pComponent->AreaThreshold();
    double dHeight = m_pComponent->HeightThreshold();
    DDX_Text(pDX, m_editArea, dArea);
    DDX_Text(pDX, m_editHeight, dHeight);
    // The hidden percentages pass through unchanged and unchecked.
    if (pDX->Storing()) {
        m_pComponent->AreaThreshold(dArea);
        m_pComponent->HeightThreshold(dHeight);
    }
}

bool CIdentCompPage5::CheckEntries() {
    // The check stops at the first failure, so the height isn't checked while the area is refused.
    return m_editArea->CheckValue() && m_editHeight->CheckValue();
}

bool CIdentCompPage5::OnApply() {
    return ApplyIdentPage(this);
}

void CIdentCompPage5::SaveOldValuesFromControls() {
    m_strOldAreaThreshold = m_editArea->text();
    m_strOldHeightThreshold = m_editHeight->text();
}

void CIdentCompPage5::SaveOldValuesFromComponent() {
    if (!m_pComponent)
        return;
    const int nDecimals = IdentIntegrationDecimals(this);
    // Width 20 matches the one given to Initialize for these edits.
    m_strOldAreaThreshold = PageNumberText(m_pComponent->AreaThreshold(), 20, nDecimals);
    m_strOldHeightThreshold = PageNumberText(m_pComponent->HeightThreshold(), 20, nDecimals);
}

void CIdentCompPage5::LogChangesForRow(int nRow) {
    LogIdentPageChange(this, m_strOldAreaThreshold, m_editArea->text(), QStringLiteral("Area Threshold"), kActionEdit, nRow);
    LogIdentPageChange(this, m_strOldHeightThreshold, m_editHeight->text(), QStringLiteral("Height Threshold"), kActionEdit,
                       nRow);
}
