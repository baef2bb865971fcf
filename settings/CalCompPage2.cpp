// "Curve": curve type, origin, weighting, response and units; origin and weighting
// choices enabled by curve type, a disabled choice falling back to the first of its group.
#include "settings/CalCompPages.h"

#include "settings/CalCompSheet.h"
#include "settings/CalRules.h"
#include "settings/PageControls.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/TranslateText.h"
#include "suite/kandor2/EditCtrls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

enum : unsigned {
    IDC_CURVE = 10391, IDC_ORIGIN_GROUP = 10392, IDC_IGNORE = 10393, IDC_FORCE = 10394, IDC_INCLUDE = 10395,
    IDC_WEIGHT_GROUP = 10396, IDC_EQUAL = 10397, IDC_WEIGHT_LAST = 10402, IDC_UNITS = 10406,
    IDC_RESPONSE_GROUP = 10409, IDC_AREA = 10410, IDC_HEIGHT = 10411,
};

const char* const kCurveItems[] = {"Linear",         "Quadratic",      "Linear Log-Log", "Quadratic Log-Log",
                                   "Average RF",     "Point-to-Point", "Cubic Spline",   "Locally Weighted"};

QList<QAbstractButton*> RadioGroup(QWidget* pBox, QLayout* pLayout, unsigned firstId, const QStringList& texts)
{
    QList<QAbstractButton*> group;
    for (int i = 0; i < texts.size(); ++i) {
        auto* b = MakeCtrl<QRadioButton>(pBox, "radio", firstId + unsigned(i));
        b->setText(texts[i]);
        pLayout->addWidget(b);
        group.append(b);
    }
    return group;
}

int IndexOf(int checkedId, int firstId)
{
    return checkedId ? checkedId - firstId : 0;
}

} // namespace

CCalCompPage2::CCalCompPage2() : CCalCompPage(IDD, QStringLiteral("Curve"))
{
    auto* layout = new QGridLayout(this);
    m_pCurve = MakeCtrl<QComboBox>(this, "combo", IDC_CURVE);
    for (const char* item : kCurveItems)
        m_pCurve->addItem(QString::fromLatin1(item));
    layout->addWidget(MakeLabel(this, 0, tr("Calibration Cur&ve"), m_pCurve), 0, 0);
    layout->addWidget(m_pCurve, 0, 1);

    auto* origin = new QGroupBox(tr("Origin"), this);
    SetCtrlId(origin, "group", IDC_ORIGIN_GROUP);
    m_origin = RadioGroup(origin, new QVBoxLayout(origin), IDC_IGNORE, {tr("I&gnore"), tr("&Force"), tr("Inc&lude")});
    layout->addWidget(origin, 1, 0);

    auto* weighting = new QGroupBox(tr("Weighting"), this);
    SetCtrlId(weighting, "group", IDC_WEIGHT_GROUP);
    m_weighting = RadioGroup(weighting, new QVBoxLayout(weighting), IDC_EQUAL,
                             {tr("E&qual"), "1/X", "1/X^2", "1/Y", "1/Y^2", "1/s^2"});
    layout->addWidget(weighting, 1, 1, 2, 1);

    auto* response = new QGroupBox(tr("Response"), this);
    SetCtrlId(response, "group", IDC_RESPONSE_GROUP);
    m_response = RadioGroup(response, new QVBoxLayout(response), IDC_AREA, {tr("A&rea"), tr("H&eight")});
    layout->addWidget(response, 2, 0);

    m_editCalibrationUnits = MakeCtrl<CKW_StringEditCtrl>(this, "edit", IDC_UNITS);
    layout->addWidget(MakeLabel(this, 0, tr("U&nits:"), m_editCalibrationUnits), 3, 0);
    layout->addWidget(m_editCalibrationUnits, 3, 1);
    layout->setRowStretch(4, 1);

    connect(m_pCurve, &QComboBox::activated, this, [this] { OnCurveSettingChanged(); });
    for (QAbstractButton* b : m_origin + m_weighting)
        connect(b, &QAbstractButton::clicked, this, [this] { OnCurveSettingChanged(); });
    for (QAbstractButton* b : m_response)
        connect(b, &QAbstractButton::clicked, this, [this] { SetModified(true); });
    connect(m_editCalibrationUnits, &QLineEdit::textEdited, this, [this] { SetModified(true); });
}

void CCalCompPage2::EnableControlRange(int nFirstId, int nLastId, bool bEnable)
{
    for (int id = nFirstId; id <= nLastId; ++id)
        if (QWidget* w = GetDlgItem(unsigned(id)))
            w->setEnabled(bEnable);
}

void CCalCompPage2::ApplyEnableRules(int nCurve, int nOriginId)
{
    const CurveEnableState s = CurveEnableRules(nCurve, nOriginId ? nOriginId - IDC_IGNORE : -1);
    EnableControlRange(IDC_IGNORE, IDC_FORCE, s.bIgnoreForce);
    EnableControlRange(IDC_INCLUDE, IDC_INCLUDE, s.bInclude);
    EnableControlRange(IDC_EQUAL, IDC_WEIGHT_LAST, s.bWeighting);
}

void CCalCompPage2::OnCurveSettingChanged()
{
    const int curve = std::max(0, m_pCurve->currentIndex());
    const int origin = GetCheckedRadio(IDC_IGNORE, IDC_INCLUDE);
    const int weighting = GetCheckedRadio(IDC_EQUAL, IDC_WEIGHT_LAST);
    const CurveChoice c = ApplyCurveRules(curve, IndexOf(origin, IDC_IGNORE), IndexOf(weighting, IDC_EQUAL));
    ApplyEnableRules(curve, origin ? origin : int(IDC_IGNORE));
    m_origin[c.nOrigin]->setChecked(true);
    m_weighting[c.nWeighting]->setChecked(true);
    SetModified(true);
}

bool CCalCompPage2::OnInitDialog()
{
    m_pComponent = CalSheetWorkCopy(this);
    m_editCalibrationUnits->Initialize(QString(), 50);
    const bool result = CCompPage::OnInitDialog();
    SaveOldValuesFromControls();
    SetModified(false);
    return result;
}

void CCalCompPage2::DoDataExchange(CDataExchange* pDX)
{
    CCompPage::DoDataExchange(pDX);
    if (!m_pComponent)
        return;
    int curve = m_pComponent->curve_index(), origin = m_pComponent->origin_index();
    int weighting = m_pComponent->weighting_index(), response = m_pComponent->response_index();
    QString units = m_pComponent->CalibrationUnits();
    DDX_CBIndex(pDX, m_pCurve, curve);
    DDX_Radio(pDX, m_origin, origin);
    DDX_Radio(pDX, m_weighting, weighting);
    DDX_Radio(pDX, m_response, response);
    DDX_Text(pDX, m_editCalibrationUnits, units);
    if (pDX->Storing()) {
        m_pComponent->curve_index(curve);
        m_pComponent->origin_index(origin);
        m_pComponent->weighting_index(weighting);
        m_pComponent->response_index(response);
        m_pComponent->CalibrationUnits(units);
    } else if (pDX->Loading() && curve >= 0 && curve < kNumCurveTypes) {
        // The buttons the loaded curve allows.
        ApplyEnableRules(curve, GetCheckedRadio(IDC_IGNORE, IDC_INCLUDE));
    }
}

QString CCalCompPage2::OriginText() const
{
    return TranslateOriginIndexToString(IndexOf(GetCheckedRadio(IDC_IGNORE, IDC_INCLUDE), IDC_IGNORE));
}

QString CCalCompPage2::WeightingText() const
{
    return TranslateWeightingIndexToString(IndexOf(GetCheckedRadio(IDC_EQUAL, IDC_WEIGHT_LAST), IDC_EQUAL));
}

QString CCalCompPage2::ResponseText() const
{
    return TranslateResponseIndexToString(m_response[1]->isChecked() ? 1 : 0);
}

void CCalCompPage2::SaveOldValuesFromControls()
{
    const int curve = std::max(0, m_pCurve->currentIndex());
    m_strOldCurve = GetComboOrEditText(IDC_CURVE);
    if (curve < kNumCurveTypes)
        ApplyEnableRules(curve, GetCheckedRadio(IDC_IGNORE, IDC_INCLUDE));
    m_strOldOrigin = OriginText();
    m_strOldWeighting = WeightingText();
    m_strOldResponse = ResponseText();
    m_strOldUnits = m_editCalibrationUnits->text();
}

void CCalCompPage2::SaveOldValuesFromComponent()
{
    if (!m_pComponent)
        return;
    m_strOldCurve = TranslateCurveIndexToString(m_pComponent->curve_index());
    m_strOldOrigin = TranslateOriginIndexToString(m_pComponent->origin_index());
    m_strOldWeighting = TranslateWeightingIndexToString(m_pComponent->weighting_index());
    m_strOldResponse = TranslateResponseIndexToString(m_pComponent->response_index());
    m_strOldUnits = m_pComponent->CalibrationUnits();
}

void CCalCompPage2::LogChanges()
{
    const QString edit = QStringLiteral("Edit");
    LogCalChange(m_strOldCurve, GetComboOrEditText(IDC_CURVE), QStringLiteral("Calibration Curve"), edit, m_pComponent);
    LogCalChange(m_strOldWeighting, WeightingText(), QStringLiteral("Weighting Index"), edit, m_pComponent);
    LogCalChange(m_strOldOrigin, OriginText(), QStringLiteral("Origin Index"), edit, m_pComponent);
    LogCalChange(m_strOldResponse, ResponseText(), QStringLiteral("Response:"), edit, m_pComponent);
    LogCalChange(m_strOldUnits, m_editCalibrationUnits->text(), QStringLiteral("Units"), edit, m_pComponent);
}
