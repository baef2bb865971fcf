// "Flags": the R-squared threshold and the four ordered concentration limits, kept in
// order whenever a limit edit loses the focus and whenever the page is loaded.
#include "settings/CalCompPages.h"

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "resources/Warnings.h"
#include "settings/CalCompSheet.h"
#include "settings/CalRules.h"
#include "settings/PageControls.h"
#include "settings/SettingsNotices.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/kandor2/EditCtrls.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace {
enum : unsigned { IDC_RSQUARED = 10818, IDC_LOD = 10822, IDC_LOQ = 10073, IDC_LIN = 10076, IDC_CO = 10079 };
}

CCalCompPage5::CCalCompPage5() : CCalCompPage(IDD, QStringLiteral("Flags"))
{
    auto* layout = new QVBoxLayout(this);
    auto* cal = new QGroupBox(tr("Calibration Flag"), this);
    auto* calGrid = new QGridLayout(cal);
    m_editRSquared = MakeCtrl<CKW_DoubleEditCtrl>(cal, "edit", IDC_RSQUARED);
    calGrid->addWidget(MakeLabel(cal, 0, tr("&R-squared:"), m_editRSquared), 0, 0);
    calGrid->addWidget(m_editRSquared, 0, 1);
    layout->addWidget(cal);

    auto* quant = new QGroupBox(tr("Quantitation Flags"), this);
    auto* grid = new QGridLayout(quant);
    struct Row { CKW_DoubleEditCtrl** edit; unsigned id; const char* label; };
    // Each row holds the address of a member pointer. The loop creates the edit and stores it
    // through that address before its label and filter need it.
    const Row rows[] = {{&m_editDetectionLimit, IDC_LOD, "Limit of &Detection:"},
                        {&m_editQuantitationLimit, IDC_LOQ, "Limit of &Quantitation:"},
                        {&m_editLinearityLimit, IDC_LIN, "&Linearity Limit:"},
                        {&m_editCarryOverLimit, IDC_CO, "Carry &Over Limit:"}};
    int r = 0;
    // Only these four edits get the event filter. R-squared has no neighbour to be kept in order
    // with, so leaving it starts no adjustment.
    for (const Row& row : rows) {
        *row.edit = MakeCtrl<CKW_DoubleEditCtrl>(quant, "edit", row.id);
        grid->addWidget(MakeLabel(quant, 0, tr(row.label), *row.edit), r, 0);
        grid->addWidget(*row.edit, r++, 1);
        (*row.edit)->installEventFilter(this);
    }
    grid->addWidget(new QLabel(tr("Limit of Detection <= Limit of Quantitation <"), quant), r++, 0, 1, 2);
    grid->addWidget(new QLabel(tr("Linearity Limit <= Carry Over Limit"), quant), r, 0, 1, 2);
    layout->addWidget(quant);
    layout->addStretch(1);
    // Only typing emits textEdited. Values set by a load or by AdjustLimits do not mark the page
    // as modified through this connection.
    for (CKW_DoubleEditCtrl* e : {m_editCarryOverLimit, m_editDetectionLimit, m_editLinearityLimit,
                                  m_editQuantitationLimit, m_editRSquared})
        connect(e, &QLineEdit::textEdited, this, [this] { SetModified(true); });
}

bool CCalCompPage5::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // IsCreated keeps focus changes from running the rule while the window is still being built.
    if (pEvent->type() == QEvent::FocusOut && IsCreated() &&
        (pWatched == m_editDetectionLimit || pWatched == m_editQuantitationLimit ||
         pWatched == m_editLinearityLimit || pWatched == m_editCarryOverLimit))
        OnKillFocusLimit();
    // The event is passed on in every case, so the edit still does its own focus handling.
    return CCompPage::eventFilter(pWatched, pEvent);
}

void CCalCompPage5::InitLimitEdits()
{
    if (!m_pComponent)
        return;
    // The order of the four limits is fixed: detection, quantitation, linearity, carry-over. The
    // edits array below uses the same order, since value and range are matched by index alone.
    const QList<CalLimitEdit> e = CalLimitEditsForStored({m_pComponent->DetectionLimit(), m_pComponent->QuantitationLimit(),
                                                          m_pComponent->LinearityLimit(), m_pComponent->CarryOverLimit()});
    // The initial 1.0 does not last: DDX_Text writes the stored threshold later in the same load.
    m_editRSquared->Initialize(1.0, 0.0, 1.0, 5, 3);
    CKW_DoubleEditCtrl* edits[] = {m_editDetectionLimit, m_editQuantitationLimit, m_editLinearityLimit,
                                   m_editCarryOverLimit};
    for (int i = 0; i < 4; ++i)
        edits[i]->Initialize(e[i].dValue, e[i].dMin, e[i].dMax, 10, 3, 0);
}

// Works on the texts of the edits and writes the result back to the edits only. The working copy
// keeps its stored limits until the page is stored, so an adjustment can still be discarded.
void CCalCompPage5::AdjustLimits(bool bLoading)
{
    CKW_DoubleEditCtrl* edits[] = {m_editDetectionLimit, m_editQuantitationLimit, m_editLinearityLimit,
                                   m_editCarryOverLimit};
    QStringList texts;
    QList<double> mins;
    for (CKW_DoubleEditCtrl* e : edits) {
        texts << e->text();
        // Loaded limits out of order (a method's unset limits are all 0, where the
        // linearity limit must lie above the quantitation limit) lie below the minimum
        // that the loading gave their edits: the rule raises them, as it raises a typed
        // value, where a refusal would greet the page with a range error.
        mins << (bLoading ? 0.0 : e->Minimum());
    }
    const CalLimitResult r = AdjustCalLimits(texts, mins);
    // nRefused is an index into the same four edits, negative when none was refused. After a
    // refusal no edit is changed, not even those that were in order.
    if (r.nRefused >= 0) {
        edits[r.nRefused]->CheckValue();   // the control tells the user
        return;
    }
    CMerovanDoc* pDoc = AppServices().GetDocument();
    // The notice depends on the user's warning setting and on this not being the quiet load; the
    // adjustment below takes place either way.
    if (r.bChanged && !m_bQuietLoad && pDoc && pDoc->IsWarningEnabled(kWarnAutoAdjust))
        CAutoAdjustDlg().DoModal();
    // The result holds three entries, for the limits above the first: entry 0 goes to the
    // quantitation edit and entry 2 to the carry-over edit. The detection limit is the base of the
    // order and is not rewritten.
    for (int i = 0; i < 3; ++i)
        edits[i + 1]->Initialize(r.edits[i].dValue, r.edits[i].dMin, r.edits[i].dMax, 10, 3, 1);
}

void CCalCompPage5::OnKillFocusLimit()
{
    // The notice or a refusal message can take the focus from an edit, which leads back here
    // through eventFilter. The flag ends that second call; otherwise the rule would run inside
    // itself.
    if (m_bAdjusting)
        return;
    m_bAdjusting = true;
    AdjustLimits();
    m_bAdjusting = false;
}

bool CCalCompPage5::OnInitDialog()
{
    m_pComponent = CalSheetWorkCopy(this);
    m_bAdjusting = false;
    // The window is loaded twice: limits out of order are told of once, by the second.
    m_bQuietLoad = true;
    const bool result = CCompPage::OnInitDialog();
    m_bQuietLoad = false;
    // The second load, with the quiet flag cleared, so that the notice can appear now.
    UpdateData(false);
    SaveOldValuesFromControls();
    SetModified(false);
    return result;
}

void CCalCompPage5::DoDataExchange(CDataExchange* pDX)
{
    CCompPage::DoDataExchange(pDX);
    if (!m_pComponent)
        return;
    // The ranges are set before DDX_Text fills the edits, and AdjustLimits comes last because it
    // reads the texts that DDX_Text has written.
    if (pDX->Loading())
        InitLimitEdits();
    // The locals start with the stored values and serve both directions: a load shows them, a
    // store overwrites them from the edits before they are handed to the component.
    double r2 = m_pComponent->RSquaredLimit(), lod = m_pComponent->DetectionLimit();
    double loq = m_pComponent->QuantitationLimit(), lin = m_pComponent->LinearityLimit();
    double co = m_pComponent->CarryOverLimit();
    DDX_Text(pDX, m_editRSquared, r2);
    DDX_Text(pDX, m_editDetectionLimit, lod);
    DDX_Text(pDX, m_editQuantitationLimit, loq);
    DDX_Text(pDX, m_editLinearityLimit, lin);
    DDX_Text(pDX, m_editCarryOverLimit, co);
    if (pDX->Storing()) {
        m_pComponent->RSquaredLimit(r2);
        m_pComponent->DetectionLimit(lod);
        m_pComponent->QuantitationLimit(loq);
        m_pComponent->LinearityLimit(lin);
        m_pComponent->CarryOverLimit(co);
    } else if (pDX->Loading()) {
        m_bAdjusting = true;   // the notice's focus changes must not run the rule again
        AdjustLimits(true);
        m_bAdjusting = false;
    }
}

bool CCalCompPage5::CheckEntries()
{
    // Stops at the first edit that refuses, so later ones are not checked in that round.
    for (CKW_DoubleEditCtrl* e : {m_editRSquared, m_editDetectionLimit, m_editQuantitationLimit, m_editLinearityLimit,
                                  m_editCarryOverLimit})
        if (!e->CheckValue())
            return false;
    return true;
}

// The old values are the stored limits, not what the edits show after an adjustment:
// an adjustment that is applied is recorded.
void CCalCompPage5::SaveOldValuesFromControls()
{
    SaveOldValuesFromComponent();
}

void CCalCompPage5::SaveOldValuesFromComponent()
{
    if (!m_pComponent)
        return;
    // The width and decimals match those given to Initialize (5 and 3 here, 10 and 3 for the
    // limits), so old texts and edit texts can be compared.
    OV_STRING_FORMAT_NumberToString(m_pComponent->RSquaredLimit(), m_strOldRSquared, 5, 3, 0x10002);
    OV_STRING_FORMAT_NumberToString(m_pComponent->DetectionLimit(), m_strOldDetectionLimit, 10, 3, 0x10002);
    OV_STRING_FORMAT_NumberToString(m_pComponent->QuantitationLimit(), m_strOldQuantitationLimit, 10, 3, 0x10002);
    OV_STRING_FORMAT_NumberToString(m_pComponent->LinearityLimit(), m_strOldLinearityLimit, 10, 3, 0x10002);
    OV_STRING_FORMAT_NumberToString(m_pComponent->CarryOverLimit(), m_strOldCarryOverLimit, 10, 3, 0x10002);
}

void CCalCompPage5::LogChanges()
{
    const QString edit = QStringLiteral("Edit");
    LogCalChange(m_strOldRSquared, m_editRSquared->text(), QStringLiteral("R-Squared"), edit, m_pComponent);
    LogCalChange(m_strOldDetectionLimit, m_editDetectionLimit->text(), QStringLiteral("Detection Limit"), edit,
                 m_pComponent);
    LogCalChange(m_strOldQuantitationLimit, m_editQuantitationLimit->text(), QStringLiteral("Tallo Limit"), edit,
                 m_pComponent);
    // Without a working copy the records carry an empty component name.
    const QString component = m_pComponent ? m_pComponent->ComponentName() : QString();
    struct Num { QString* old; CKW_DoubleEditCtrl* edit; const char* item; };
    for (const Num& n : {Num{&m_strOldLinearityLimit, m_editLinearityLimit, "Linearity Limit"},
                         Num{&m_strOldCarryOverLimit, m_editCarryOverLimit, "Carry Over Limit"}}) {
        // These two limits are recorded as numbers parsed from the texts. The old text is replaced
        // afterwards, so the next apply starts from the value just passed on.
        LogHistoryChangeDouble(OV_STRING_FORMAT_StringToNumber(*n.old), OV_STRING_FORMAT_StringToNumber(n.edit->text()),
                               QString::fromLatin1(n.item), edit, 3, 0, 0, QStringLiteral("All files"), component,
                               QString(), QString(), QString());
        *n.old = n.edit->text();
    }
}
