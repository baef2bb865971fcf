/*
 * Edits the advanced Sorvane noise and baseline settings, which live in two places: some in the
 * working component, others in the working options. DoDataExchange converts several of them
 * between the stored form and the percentage or ratio shown, and writes back only after a storing
 * pass without failure. The noise report choice and the manual region flag are mirrored in
 * members, which the click handlers keep current. As old values are compared as text, a
 * SaveOldValues method must come before LogChangesForRow. Component changes are logged for the
 * row, options changes for all files and components.
 */
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "compliance/AuditTrail.h"
#include "settings/IdentCompPages.h"
#include "settings/IdentCompSheet.h"
#include "settings/IntegrationRules.h"
#include "settings/PageControls.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Options.h"
#include "suite/kandor2/EditCtrls.h"

namespace {
// These texts are both the captions of the radio buttons and the values written to the log, so
// rewording one changes both.
const QString kRMS = QStringLiteral("RMS");
const QString kPeakToPeak = QStringLiteral("Peak to Peak");

// The peak S/N cutoff: an empty entry is no cutoff (stored 0), the way a stored 0 shows.
class CPeakSNCutoffEdit : public CKW_DoubleEditCtrl {
public:
    using CKW_DoubleEditCtrl::CKW_DoubleEditCtrl;
    // An empty result means there is no problem. Text made only of spaces counts as empty, and
    // anything else goes through the usual check of the base class.
    QString Problem() const override {
        return text().trimmed().isEmpty() ? QString() : CKW_DoubleEditCtrl::Problem();
    }
};

// The bracket's options are recorded for no row, file or component of their own.
void LogOptionsChange(QString& strOld, const QString& strNew, const QString& strItem) {
    LogHistoryChange(strOld, strNew, strItem, kActionEdit, true, 0, 0, QStringLiteral("All files"),
                     QStringLiteral("All components"), QString(), QString(), QString());
}
} // namespace

CIdentCompPage4::CIdentCompPage4() : CCompPage(10500, QStringLiteral("Sorvane Advanced")) {
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* report = new QGroupBox(QStringLiteral("Report Noise As"), this);
    auto* reportLayout = new QVBoxLayout(report);
    // Both radio buttons have the group box as parent, which is what makes Qt treat them as
    // exclusive.
    m_radioRMS = MakeCtrl<QRadioButton>(report, "radio", 11364);
    m_radioRMS->setText(kRMS);
    m_radioPeakToPeak = MakeCtrl<QRadioButton>(report, "radio", 11365);
    m_radioPeakToPeak->setText(kPeakToPeak);
    reportLayout->addWidget(m_radioRMS);
    reportLayout->addWidget(m_radioPeakToPeak);
    top->addWidget(report);

    auto* regionLayout = new QGridLayout;
    m_checkManualRegion = MakeCtrl<QCheckBox>(this, "check", 11366);
    m_checkManualRegion->setText(QStringLiteral("Manual Noise Region"));
    m_editRTRange = MakeCtrl<CKW_DoubleRangeEditCtrl>(this, "edit", 10369);
    m_labelRTRange = MakeLabel(this, 10370, QStringLiteral("RT Range :"), m_editRTRange);
    regionLayout->addWidget(m_checkManualRegion, 0, 0, 1, 2, Qt::AlignLeft);
    regionLayout->addWidget(m_labelRTRange, 1, 0);
    regionLayout->addWidget(m_editRTRange, 1, 1);
    top->addLayout(regionLayout, 1);
    outer->addLayout(top);

    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    m_editRisePercent = MakeCtrl<CKW_DoubleEditCtrl>(group, "edit", 10362);
    m_editValleySN = MakeCtrl<CKW_DoubleEditCtrl>(group, "edit", 10363);
    m_editPeakSNCutoff = new CPeakSNCutoffEdit(group);
    // This edit is built directly and not through MakeCtrl, so its id has to be set separately.
    SetCtrlId(m_editPeakSNCutoff, "edit", 10364);
    m_editNoiseTolerance = MakeCtrl<CKW_DoubleEditCtrl>(group, "edit", 10365);
    m_editMinBaselineScans = MakeCtrl<CKW_IntEditCtrl>(group, "edit", 10366);
    m_editBackgroundScans = MakeCtrl<CKW_IntEditCtrl>(group, "edit", 10367);
    m_editRejectionFactor = MakeCtrl<CKW_DoubleEditCtrl>(group, "edit", 10368);
    // The labels and the edits below are matched by position: entry 2 here, the cutoff, belongs to
    // the third edit. A new setting needs the same place in both arrays and a higher loop bound.
    const std::pair<unsigned, const char*> labels[] = {
        {10355, "R&ise Percentage :"},
        {10356, "&Valley S/N :"},
        {10357, "&Peak S/N Cutoff :"},
        {10358, "&Baseline Noise Tolerance (%) :"},
        {10359, "&Min Number of Scans in Baseline :"},
        {10360, "Number of Background &Scans :"},
        {10361, "Baseline Noise &Rejection Factor :"},
    };
    CKW_EditCtrl* edits[] = {m_editRisePercent,      m_editValleySN,        m_editPeakSNCutoff,   m_editNoiseTolerance,
                             m_editMinBaselineScans, m_editBackgroundScans, m_editRejectionFactor};
    for (int i = 0; i < 7; ++i) {
        QLabel* label = MakeLabel(group, labels[i].first, QString::fromLatin1(labels[i].second), edits[i]);
        grid->addWidget(label, i, 0);
        grid->addWidget(edits[i], i, 1);
        connect(edits[i], &QLineEdit::textEdited, this, [this] { SetModified(true); });
        // The rejection factor is carried but never shown: its stored value passes
        // through unchanged and unchecked.
        if (edits[i] == m_editRejectionFactor) {
            label->hide();
            m_editRejectionFactor->hide();
            m_editRejectionFactor->setReadOnly(true);
        }
    }
    grid->setColumnStretch(2, 1);
    outer->addWidget(group);
    outer->addStretch(1);

    connect(m_editRTRange, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    connect(m_checkManualRegion, &QCheckBox::clicked, this, [this] { OnManualNoiseRegion(); });
    // The choice is kept in m_bRMS because DoDataExchange stores that member and does not read the
    // buttons.
    connect(m_radioRMS, &QRadioButton::clicked, this, [this] {
        m_bRMS = 1;
        m_radioRMS->setChecked(true);
        SetModified(true);
    });
    connect(m_radioPeakToPeak, &QRadioButton::clicked, this, [this] {
        m_bRMS = 0;
        m_radioPeakToPeak->setChecked(true);
        SetModified(true);
    });
}

bool CIdentCompPage4::OnInitDialog() {
    // Without a sheet both pointers keep their values. DoDataExchange needs the two of them and
    // does nothing if either is null.
    if (CIdentCompSheet* pSheet = IdentSheetOf(this)) {
        m_pComponent = pSheet->m_pWorkComponent;
        m_pOptions = pSheet->m_pWorkOptions;
    }
    const int nInt = IdentIntegrationDecimals(this);
    // The limits are in the units shown, not those stored. Rise is limited as a percentage from
    // 0.1 to 500, for example, while the component holds a factor.
    m_editRisePercent->Initialize(0.1, 0.1, 500.0, 5, nInt, 0, 0);
    m_editValleySN->Initialize(1.0, 1.0, 100.0, 5, nInt, 0, 0);
    m_editPeakSNCutoff->Initialize(50.0, 50.0, 10000.0, 7, nInt, 0, 0);
    m_editNoiseTolerance->Initialize(0.0, 0.0, 100.0, 5, nInt, 0, 0);
    m_editRejectionFactor->Initialize(2.0, 0.1, 10.0, 5, nInt, 0, 0);
    m_editMinBaselineScans->Initialize(2, 2, 100, 3);
    m_editBackgroundScans->Initialize(1, 1, 100, 3);
    // Clearing first leaves exactly one range, 0 to 0, even if the page is initialized again.
    // Other methods read only entry 0.
    m_rtRange.RemoveAll();
    m_rtRange.Append(0.0, 0.0);
    // The page shows the stored region; the chromatogram's range is only the default of a
    // region turned on with none stored.
    m_editRTRange->Initialize(m_rtRange, 0.0, 999.0, 19, IdentRTDecimals(this), 1, 1);
    const bool bResult = CCompPage::OnInitDialog();
    // False greys or enables the range without marking the page modified. The old values are taken
    // after that, from the finished controls.
    UpdateNoiseRegionControls(false);
    SetModified(false);
    SaveOldValuesFromControls();
    return bResult;
}

// Takes the stored form of the cutoff, not the number shown. The test is for exactly 0, so even a
// very small stored value is converted and shown as a number.
QString CIdentCompPage4::CutoffText(double dRecip) const {
    // No cutoff (a stored 0) shows empty.
    return dRecip == 0.0 ? QString() : m_editPeakSNCutoff->FormatValue(integration::PeakSNCutoffFromRecip(dRecip));
}

// The 19 matches the width given to the range edit in OnInitDialog.
QString CIdentCompPage4::RTText(double dTime) const {
    return PageNumberText(dTime, 19, IdentRTDecimals(this));
}

void CIdentCompPage4::DoDataExchange(CDataExchange* pDX) {
    if (!m_pComponent || !m_pOptions)
        return;
    CComponentIO& c = *m_pComponent;
    COptions& o = *m_pOptions;
    // The members take the stored values in the units shown, ready for the exchange calls below.
    if (pDX->Loading()) {
        m_dRisePercent = integration::RisePercentFromFactor(c.SorvaneRiseFactor());
        m_dPeakSNCutoff = integration::PeakSNCutoffFromRecip(c.SorvanePeakSNCutoffRecip());
        m_dNoiseTolerancePercent = integration::TolerancePercentFromFraction(o.BaselineNoiseTolerance());
        m_bManualNoiseRegion = c.NoiseRegionEnabled() ? 1 : 0;
        m_bRMS = c.NoiseRMS() ? 1 : 0;
        integration::LoadNoiseRegion(m_rtRange, c);
        m_radioRMS->setChecked(m_bRMS != 0);
        m_radioPeakToPeak->setChecked(m_bRMS == 0);
        // The enabled state comes from the member because the check box is not loaded until
        // DDX_Check below. Calling UpdateNoiseRegionControls here would read the old check state
        // and overwrite the flag just loaded.
        m_labelRTRange->setEnabled(m_bManualNoiseRegion != 0);
        m_editRTRange->setEnabled(m_bManualNoiseRegion != 0);
    }
    // The locals begin with the stored values and take what is typed during a storing pass.
    // Nothing reaches the component or the options until the whole pass has succeeded.
    double dValleySN = c.SorvaneValleySN();
    double dRejection = o.BaselineNoiseRejection();
    int nMinScans = o.MinScansInBaseline();
    int nBackground = o.BackgroundScans();
    int bManual = m_bManualNoiseRegion;
    DDX_Text(pDX, m_editRisePercent, m_dRisePercent);
    DDX_Text(pDX, m_editValleySN, dValleySN);
    // The cutoff: empty for none, else its number.
    if (pDX->Loading()) {
        // Loading goes through CutoffText because a plain number exchange would show a figure
        // where a stored 0 has to appear empty.
        SetWindowTextIfChanged(m_editPeakSNCutoff, CutoffText(c.SorvanePeakSNCutoffRecip()));
    } else if (m_editPeakSNCutoff->text().trimmed().isEmpty()) {
        if (pDX->Storing())
            m_dPeakSNCutoff = 0.0;
    } else {
        // Reached only with some text in the edit, so an empty cutoff is never read as a number.
        DDX_Text(pDX, m_editPeakSNCutoff, m_dPeakSNCutoff);
    }
    DDX_Text(pDX, m_editNoiseTolerance, m_dNoiseTolerancePercent);
    DDX_Text(pDX, m_editRejectionFactor, dRejection);
    DDX_Text(pDX, m_editMinBaselineScans, nMinScans);
    DDX_Text(pDX, m_editBackgroundScans, nBackground);
    DDX_Check(pDX, m_checkManualRegion, bManual);
    DDX_Text(pDX, m_editRTRange, m_rtRange);
    // A failed pass, or one that is not storing, ends here with the component and options
    // untouched, so a bad entry cannot leave them half updated.
    if (!pDX->Storing() || pDX->Failed())
        return;
    // A shown number left as it was keeps the stored value exactly.
    if (m_dRisePercent != integration::RisePercentFromFactor(c.SorvaneRiseFactor()))
        c.SorvaneRiseFactor(integration::RiseFactorFromPercent(m_dRisePercent));
    // This value is shown in the same units as it is stored, so it needs no conversion and no
    // comparison first.
    c.SorvaneValleySN(dValleySN);
    // The comparison is made in the units shown. Converting a floating-point number there and back
    // can alter its last digits, which would change the stored cutoff although nobody edited it.
    if (m_dPeakSNCutoff != integration::PeakSNCutoffFromRecip(c.SorvanePeakSNCutoffRecip()))
        c.SorvanePeakSNCutoffRecip(integration::RecipFromPeakSNCutoff(m_dPeakSNCutoff));
    if (m_dNoiseTolerancePercent != integration::TolerancePercentFromFraction(o.BaselineNoiseTolerance()))
        o.BaselineNoiseTolerance(integration::FractionFromTolerancePercent(m_dNoiseTolerancePercent));
    o.BaselineNoiseRejection(dRejection);
    o.MinScansInBaseline(nMinScans);
    o.BackgroundScans(nBackground);
    m_bManualNoiseRegion = bManual;
    // Both flags are compared as on or off, so any non-zero stored value matches a 1 here and is
    // left as it is.
    if ((c.NoiseRMS() != 0) != (m_bRMS != 0))
        c.NoiseRMS(m_bRMS);
    if ((c.NoiseRegionEnabled() != 0) != (m_bManualNoiseRegion != 0))
        c.NoiseRegionEnabled(m_bManualNoiseRegion);
    // The region is stored whether or not it is in use.
    integration::StoreNoiseRegion(m_rtRange, c);
}

bool CIdentCompPage4::CheckEntries() {
    // Checking stops at the first edit that fails, so the later ones are not looked at in that
    // call.
    return m_editValleySN->CheckValue() && m_editRisePercent->CheckValue() && m_editPeakSNCutoff->CheckValue() &&
           m_editMinBaselineScans->CheckValue() && m_editBackgroundScans->CheckValue() &&
           m_editNoiseTolerance->CheckValue() && m_editRejectionFactor->CheckValue() && m_editRTRange->CheckValue();
}

bool CIdentCompPage4::OnApply() {
    return ApplyIdentPage(this);
}

void CIdentCompPage4::UpdateNoiseRegionControls(bool bSetModified) {
    // Refreshing the member here lets the caller test the new state straight afterwards.
    m_bManualNoiseRegion = m_checkManualRegion->isChecked() ? 1 : 0;
    m_labelRTRange->setEnabled(m_bManualNoiseRegion != 0);
    m_editRTRange->setEnabled(m_bManualNoiseRegion != 0);
    if (bSetModified)
        SetModified(true);
}

void CIdentCompPage4::OnManualNoiseRegion() {
    // This has to come first, as the test below relies on the flag it sets. A default region is
    // offered only when the box has just been turned on, not when it is cleared.
    UpdateNoiseRegionControls(true);
    if (m_bManualNoiseRegion)
        ShowDefaultNoiseRegion(this, m_pComponent, m_editRTRange, m_rtRange);
}

void CIdentCompPage4::SaveOldValuesFromControls() {
    // Anything other than the peak to peak button, including no button at all, is recorded as RMS.
    // LogChangesForRow uses the same rule, so the two texts can be compared.
    m_strOldNoiseReport = GetCheckedRadio(11364, 11365) == 11365 ? kPeakToPeak : kRMS;
    m_strOldManualRegion = EnabledText(m_checkManualRegion->isChecked());
    // Start and end come from the range object, not from the text of the edit. An empty range
    // gives two empty texts, and the count test keeps entry 0 from being read then.
    m_strOldRTStart = m_rtRange.Count() ? RTText(m_rtRange[0].first) : QString();
    m_strOldRTEnd = m_rtRange.Count() ? RTText(m_rtRange[0].second) : QString();
    m_strOldRisePercent = m_editRisePercent->text();
    m_strOldValleySN = m_editValleySN->text();
    m_strOldPeakSNCutoff = m_editPeakSNCutoff->text();
    m_strOldNoiseTolerance = m_editNoiseTolerance->text();
    m_strOldMinScans = m_editMinBaselineScans->text();
    m_strOldBackgroundScans = m_editBackgroundScans->text();
}

// Rebuilds the old texts from stored values, converted and formatted as the edits show them. Call
// it before the new values are stored, while the component still holds the old ones.
void CIdentCompPage4::SaveOldValuesFromComponent() {
    if (!m_pComponent)
        return;
    const CComponentIO& c = *m_pComponent;
    const int nInt = IdentIntegrationDecimals(this);
    m_strOldNoiseReport = c.NoiseRMS() ? kRMS : kPeakToPeak;
    m_strOldManualRegion = EnabledText(c.NoiseRegionEnabled() != 0);
    // The range's old value is the stored region (the page has not been refreshed yet).
    m_strOldRTStart = RTText(c.NoiseRegionStart());
    m_strOldRTEnd = RTText(c.NoiseRegionEnd());
    m_strOldRisePercent = PageNumberText(integration::RisePercentFromFactor(c.SorvaneRiseFactor()), 5, nInt);
    m_strOldValleySN = PageNumberText(c.SorvaneValleySN(), 5, nInt);
    // Follows the same rule as CutoffText: a stored 0 becomes an empty text, so a cutoff left
    // empty is not logged as changed.
    m_strOldPeakSNCutoff = c.SorvanePeakSNCutoffRecip() == 0.0
                               ? QString()
                               : PageNumberText(integration::PeakSNCutoffFromRecip(c.SorvanePeakSNCutoffRecip()), 7, nInt);
    // With a component but no options, the texts above are already updated and the three below
    // keep what they had.
    if (!m_pOptions)
        return;
    // The tolerance's old value in the edit's own width, so an unchanged one matches.
    m_strOldNoiseTolerance =
        PageNumberText(integration::TolerancePercentFromFraction(m_pOptions->BaselineNoiseTolerance()), 5, nInt);
    m_strOldMinScans = QString::asprintf("%i", m_pOptions->MinScansInBaseline());
    m_strOldBackgroundScans = QString::asprintf("%i", m_pOptions->BackgroundScans());
}

void CIdentCompPage4::LogChangesForRow(int nRow) {
    if (!m_pComponent)
        return;
    LogIdentPageChange(this, m_strOldNoiseReport, GetCheckedRadio(11364, 11365) == 11365 ? kPeakToPeak : kRMS,
                       QStringLiteral("RMS Detection"), kActionEdit, nRow);
    LogIdentPageChange(this, m_strOldManualRegion, EnabledText(m_checkManualRegion->isChecked()),
                       QStringLiteral("Manual Noise Region"), kActionEdit, nRow);
    // Both ends are logged as one item, so moving only the end from 2.00 to 3.00 could read
    // "1.00-2.00" to "1.00-3.00". With no range, nothing is logged and the old texts stay.
    if (m_rtRange.Count()) {
        const QString strStart = RTText(m_rtRange[0].first);
        const QString strEnd = RTText(m_rtRange[0].second);
        // Recorded as "start-end"; the two old texts follow whether or not it changed.
        QString strOld = m_strOldRTStart + QLatin1Char('-') + m_strOldRTEnd;
        LogIdentPageChange(this, strOld, strStart + QLatin1Char('-') + strEnd, QStringLiteral("RT Range"), kActionEdit, nRow);
        m_strOldRTStart = strStart;
        m_strOldRTEnd = strEnd;
    }
    LogIdentPageChange(this, m_strOldRisePercent, m_editRisePercent->text(), QStringLiteral("Sorvane: Rise Percentage"),
                       kActionEdit, nRow);
    LogIdentPageChange(this, m_strOldValleySN, m_editValleySN->text(), QStringLiteral("Sorvane: Valley S/N"), kActionEdit,
                       nRow);
    LogIdentPageChange(this, m_strOldPeakSNCutoff, m_editPeakSNCutoff->text(),
                       QStringLiteral("Sorvane: Peak S/N Cutoff"), kActionEdit, nRow);
    // The last three values belong to the options and not to this component, so the row number is
    // not passed on.
    LogOptionsChange(m_strOldNoiseTolerance, m_editNoiseTolerance->text(),
                     QStringLiteral("Sorvane: Baseline Noise Tolerance"));
    LogOptionsChange(m_strOldMinScans, m_editMinBaselineScans->text(),
                     QStringLiteral("Sorvane: Min # of scans in baseline"));
    LogOptionsChange(m_strOldBackgroundScans, m_editBackgroundScans->text(),
                     QStringLiteral("Sorvane: Number of background scans"));
}
