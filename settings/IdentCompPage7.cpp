/*
 * Edits a component's Kelvo noise settings and four whole-number peak and area settings. The
 * Manual Noise Region box decides which noise controls are usable: the retention time range when
 * on, the RMS box and the noise method when off. DoDataExchange keeps the region flag, the method
 * and the range in members as well as in the component, since the click handlers change or read
 * them between exchanges. The component is written only when storing succeeded, and the old texts
 * saved at the start serve the change log.
 */
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "settings/IdentCompPages.h"
#include "settings/IdentCompSheet.h"
#include "settings/IntegrationRules.h"
#include "settings/PageControls.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/kandor2/EditCtrls.h"

namespace {
// This text is both the check box caption and the log text for a checked box; the next one is
// logged when the box is clear.
const QString kRMS = QStringLiteral("RMS");
const QString kPeakToPeak = QStringLiteral("Peak to Peak");
} // namespace

CIdentCompPage7::CIdentCompPage7() : CCompPage(10960, QStringLiteral("Kelvo Advanced")) {
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* region = new QGridLayout;
    m_checkManualRegion = MakeCtrl<QCheckBox>(this, "check", 11366);
    m_checkManualRegion->setText(QStringLiteral("Manual Noise Region"));
    m_editRTRange = MakeCtrl<CKW_DoubleRangeEditCtrl>(this, "edit", 10369);
    m_labelRTRange = MakeLabel(this, 10370, QStringLiteral("RT Range :"), m_editRTRange);
    m_checkRMS = MakeCtrl<QCheckBox>(this, "check", 11364);
    m_checkRMS->setText(kRMS);
    region->addWidget(m_checkManualRegion, 0, 0, 1, 2, Qt::AlignLeft);
    region->addWidget(m_labelRTRange, 1, 0);
    region->addWidget(m_editRTRange, 1, 1);
    region->addWidget(m_checkRMS, 2, 0, 1, 2, Qt::AlignLeft);
    top->addLayout(region, 1);
    // Both radio buttons are children of this group box, and Qt makes radio buttons with the same
    // parent exclude each other.
    auto* method = new QGroupBox(QStringLiteral("Noise Method"), this);
    auto* methodLayout = new QVBoxLayout(method);
    m_radioTrabel = MakeCtrl<QRadioButton>(method, "radio", 11336);
    m_radioTrabel->setText(QStringLiteral("&Trabel Noise"));
    m_radioRepetitive = MakeCtrl<QRadioButton>(method, "radio", 11337);
    m_radioRepetitive->setText(QStringLiteral("&Repetitive Noise"));
    methodLayout->addWidget(m_radioTrabel);
    methodLayout->addWidget(m_radioRepetitive);
    top->addWidget(method);
    outer->addLayout(top);

    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    m_editMinPeakWidth = MakeCtrl<CKW_IntEditCtrl>(group, "edit", 11346);
    m_editMultipletResolution = MakeCtrl<CKW_IntEditCtrl>(group, "edit", 11347);
    m_editAreaTailExtension = MakeCtrl<CKW_IntEditCtrl>(group, "edit", 11348);
    m_editAreaScanWindow = MakeCtrl<CKW_IntEditCtrl>(group, "edit", 11341);
    const std::pair<const char*, CKW_IntEditCtrl*> counts[] = {
        {"Min Peak &Width:", m_editMinPeakWidth},
        {"M&ultiplet Resolution:", m_editMultipletResolution},
        {"Area &Tail Extension:", m_editAreaTailExtension},
        {"Area &Scan Window:", m_editAreaScanWindow},
    };
    int row = 0;
    for (const auto& [text, edit] : counts) {
        grid->addWidget(MakeLabel(group, 0, QString::fromLatin1(text), edit), row, 0);
        grid->addWidget(edit, row++, 1);
        connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    }
    grid->setColumnStretch(2, 1);
    outer->addWidget(group);
    outer->addStretch(1);

    connect(m_editRTRange, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    // The numbers set by the two handlers, 0 and 1, are the positions of the buttons in the list
    // given to DDX_Radio.
    connect(m_radioTrabel, &QRadioButton::clicked, this, [this] {
        m_nNoiseMethod = 0;
        SetModified(true);
    });
    connect(m_radioRepetitive, &QRadioButton::clicked, this, [this] {
        m_nNoiseMethod = 1;
        SetModified(true);
    });
    // Only a user's click passes true for the second flag, so only a click may alter the RMS box
    // and show a default range.
    connect(m_checkManualRegion, &QCheckBox::clicked, this, [this] { UpdateNoiseRegionControls(true, true); });
    connect(m_checkRMS, &QCheckBox::clicked, this, [this] { SetModified(true); });
}

bool CIdentCompPage7::OnInitDialog() {
    if (CIdentCompSheet* pSheet = IdentSheetOf(this))
        m_pComponent = pSheet->m_pWorkComponent;
    if (m_pComponent)
        m_nNoiseMethod = m_pComponent->KelvoNoiseMethod();
    // The list is emptied first because the page can be initialized again. The edit then starts
    // from a single range of 0.0 to 0.0.
    m_rtRange.RemoveAll();
    m_rtRange.Append(0.0, 0.0);
    m_editMinPeakWidth->Initialize(3, 0, 100, 3);
    m_editMultipletResolution->Initialize(10, 1, 500, 3);
    m_editAreaTailExtension->Initialize(5, 0, 100, 3);
    m_editAreaScanWindow->Initialize(0, 0, 100, 3);
    // The page shows the stored region; the chromatogram's range is only the default of a
    // region turned on with none stored.
    m_editRTRange->Initialize(m_rtRange, 0.0, 100.0, 19, IdentRTDecimals(this), 1, 1);
    const bool bResult = CCompPage::OnInitDialog();
    // The enabling only: a stored RMS choice stays as it is.
    UpdateNoiseRegionControls(false, false);
    // The calls above can alter controls, so the modified flag is cleared and the old texts are
    // taken after them.
    SetModified(false);
    SaveOldValuesFromControls();
    return bResult;
}

void CIdentCompPage7::DoDataExchange(CDataExchange* pDX) {
    if (!m_pComponent)
        return;
    CComponentIO& c = *m_pComponent;
    // The members are refreshed before bManual and nMethod copy them below. In the other order a
    // load would show the state left from before.
    if (pDX->Loading()) {
        m_bManualNoiseRegion = c.NoiseRegionEnabled() ? 1 : 0;
        // Any nonzero method becomes 1, which keeps the value within the two radio positions.
        m_nNoiseMethod = c.KelvoNoiseMethod() ? 1 : 0;
        integration::LoadNoiseRegion(m_rtRange, c);
    }
    // The locals start with the stored values, so that DDX_KelvoInt can tell a changed number from
    // an untouched one and keep a stored fraction.
    double dMultiplet = c.KelvoMultipletResolution();
    double dMinPeakWidth = c.KelvoMinPeakWidth();
    double dScanWindow = c.KelvoAreaScanWindow();
    double dTailExtension = c.KelvoAreaTailExtension();
    int bManual = m_bManualNoiseRegion;
    int bRMS = c.NoiseRMS() ? 1 : 0;
    int nMethod = m_nNoiseMethod;
    DDX_KelvoInt(pDX, m_editMultipletResolution, dMultiplet);
    DDX_KelvoInt(pDX, m_editMinPeakWidth, dMinPeakWidth);
    DDX_KelvoInt(pDX, m_editAreaScanWindow, dScanWindow);
    DDX_KelvoInt(pDX, m_editAreaTailExtension, dTailExtension);
    DDX_Check(pDX, m_checkManualRegion, bManual);
    DDX_Check(pDX, m_checkRMS, bRMS);
    DDX_Radio(pDX, {m_radioTrabel, m_radioRepetitive}, nMethod);
    // The range goes straight to the member and not through a local. The component receives it
    // only from StoreNoiseRegion at the end.
    DDX_Text(pDX, m_editRTRange, m_rtRange);
    // Setting the box by program sends no click, so the enabling is renewed here, without touching
    // the RMS choice or the modified flag.
    if (pDX->Loading()) {
        UpdateNoiseRegionControls(false, false);
        return;
    }
    // Nothing below runs after a failed field, so the component keeps all its former settings.
    if (!pDX->Storing() || pDX->Failed())
        return;
    c.KelvoMultipletResolution(dMultiplet);
    c.KelvoMinPeakWidth(dMinPeakWidth);
    c.KelvoAreaScanWindow(dScanWindow);
    c.KelvoAreaTailExtension(dTailExtension);
    // The flags are compared as true or false and written only on a real change. A stored 2 with
    // the box checked stays 2.
    if ((c.NoiseRegionEnabled() != 0) != (bManual != 0))
        c.NoiseRegionEnabled(bManual);
    if ((c.NoiseRMS() != 0) != (bRMS != 0))
        c.NoiseRMS(bRMS);
    m_bManualNoiseRegion = bManual;
    // A negative position selects neither button, so the method held before is kept.
    if (nMethod >= 0)
        m_nNoiseMethod = nMethod;
    if ((c.KelvoNoiseMethod() != 0) != (m_nNoiseMethod != 0))
        c.KelvoNoiseMethod(m_nNoiseMethod);
    // A region turned off keeps its stored range.
    if (m_bManualNoiseRegion)
        integration::StoreNoiseRegion(m_rtRange, c);
}

bool CIdentCompPage7::CheckEntries() {
    // The first refused edit ends the check. The range edit comes last and is checked whether or
    // not the region is on.
    return m_editMultipletResolution->CheckValue() && m_editMinPeakWidth->CheckValue() &&
           m_editAreaTailExtension->CheckValue() && m_editAreaScanWindow->CheckValue() && m_editRTRange->CheckValue();
}

bool CIdentCompPage7::OnApply() {
    return ApplyIdentPage(this);
}

// Takes the check box as the source and copies it to the member. With the region on, the range is
// enabled and RMS and both methods are locked; with it off, the reverse. A click to on also checks
// RMS and shows the default region, and a click to off clears RMS. Loads pass false twice and
// change only the member and the enabling.
void CIdentCompPage7::UpdateNoiseRegionControls(bool bSetModified, bool bForceRMS) {
    m_bManualNoiseRegion = m_checkManualRegion->isChecked() ? 1 : 0;
    const bool bOn = m_bManualNoiseRegion != 0;
    m_labelRTRange->setEnabled(bOn);
    m_editRTRange->setEnabled(bOn);
    m_checkRMS->setEnabled(!bOn);
    m_radioTrabel->setEnabled(!bOn);
    m_radioRepetitive->setEnabled(!bOn);
    if (bForceRMS) {
        // A manual region is measured as RMS: on and locked with it, cleared without it.
        m_checkRMS->setChecked(bOn);
        if (bOn)
            ShowDefaultNoiseRegion(this, m_pComponent, m_editRTRange, m_rtRange);
    }
    if (bSetModified)
        SetModified(true);
}

QString CIdentCompPage7::NoiseMethodText(bool bRepetitive) const {
    return bRepetitive ? QStringLiteral("Repetitive Noise") : QStringLiteral("Trabel Noise");
}

void CIdentCompPage7::SaveOldValuesFromControls() {
    m_strOldManualRegion = EnabledText(m_checkManualRegion->isChecked());
    m_strOldRTRange = m_editRTRange->text();
    // With neither button checked the comparison is false, and the text is that of the Trabel
    // method.
    m_strOldNoiseMethod = NoiseMethodText(GetCheckedRadio(11336, 11337) == 11337);
    m_strOldRMS = m_checkRMS->isChecked() ? kRMS : kPeakToPeak;
    m_strOldMinPeakWidth = m_editMinPeakWidth->text();
    m_strOldMultiplet = m_editMultipletResolution->text();
    m_strOldTailExtension = m_editAreaTailExtension->text();
    m_strOldScanWindow = m_editAreaScanWindow->text();
}

void CIdentCompPage7::SaveOldValuesFromComponent() {
    if (!m_pComponent)
        return;
    const CComponentIO& c = *m_pComponent;
    m_strOldManualRegion = EnabledText(c.NoiseRegionEnabled() != 0);
    // The range's old value is the edit's text of the stored region.
    OV_RngStruct<double> stored;
    // The range is formatted by the edit itself, so the old text has the edit's own format and can
    // be compared with its text later.
    stored.Append(c.NoiseRegionStart(), c.NoiseRegionEnd());
    m_strOldRTRange = m_editRTRange->FormatRanges(stored);
    m_strOldNoiseMethod = NoiseMethodText(c.KelvoNoiseMethod() != 0);
    m_strOldRMS = c.NoiseRMS() ? kRMS : kPeakToPeak;
    // The number texts come from KelvoIntText because the edits show these doubles as whole
    // numbers.
    m_strOldMinPeakWidth = integration::KelvoIntText(c.KelvoMinPeakWidth());
    m_strOldMultiplet = integration::KelvoIntText(c.KelvoMultipletResolution());
    m_strOldTailExtension = integration::KelvoIntText(c.KelvoAreaTailExtension());
    m_strOldScanWindow = integration::KelvoIntText(c.KelvoAreaScanWindow());
}

// The current texts are built in the same way as in SaveOldValuesFromControls, with the same words
// for boxes and buttons, so an untouched control gives equal texts.
void CIdentCompPage7::LogChangesForRow(int nRow) {
    if (!m_pComponent)
        return;
    LogIdentPageChange(this, m_strOldManualRegion, EnabledText(m_checkManualRegion->isChecked()),
                       QStringLiteral("Manual Noise Region"), kActionModify, nRow);
    LogIdentPageChange(this, m_strOldRTRange, m_editRTRange->text(), QStringLiteral("RT Range"), kActionEdit, nRow);
    LogIdentPageChange(this, m_strOldNoiseMethod, NoiseMethodText(GetCheckedRadio(11336, 11337) == 11337),
                       QStringLiteral("Kelvo: Noise Method"), kActionModify, nRow);
    LogIdentPageChange(this, m_strOldRMS, m_checkRMS->isChecked() ? kRMS : kPeakToPeak,
                       QStringLiteral("RMS Detection:"), kActionModify, nRow);
    LogIdentPageChange(this, m_strOldMinPeakWidth, m_editMinPeakWidth->text(), QStringLiteral("Kelvo Min Peak Width"),
                       kActionEdit, nRow);
    LogIdentPageChange(this, m_strOldMultiplet, m_editMultipletResolution->text(),
                       QStringLiteral("Kelvo Multiplet Resolution"), kActionEdit, nRow);
    LogIdentPageChange(this, m_strOldTailExtension, m_editAreaTailExtension->text(),
                       QStringLiteral("Kelvo Area Tail Extension"), kActionEdit, nRow);
    LogIdentPageChange(this, m_strOldScanWindow, m_editAreaScanWindow->text(),
                       QStringLiteral("Kelvo Area Scan Window"), kActionEdit, nRow);
}
