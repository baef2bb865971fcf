/*
 * Shows one component's retention time, detector, trace, mass range and scan filter settings on a
 * dialog page and writes the user's entries back to it. OnInitDialog takes the sheet's working
 * component and prepares edits and lists; DoDataExchange then carries values both ways, with
 * members such as m_nTraceIndex and m_massRanges1 as the step between controls and component. The
 * change handlers store the page through UpdateData and rebuild dependent controls, because the
 * detector decides which trace types are offered and the first trace decides the second list. For
 * the audit log, a snapshot of texts is kept and later set against the controls' texts.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "resources/Warnings.h"
#include "settings/IdentCompPages.h"
#include "settings/IdentCompSheet.h"
#include "settings/IdentSheetRules.h"
#include "settings/PageControls.h"
#include "settings/SettingsNotices.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/dorvex/TranslateText.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/kandor2/EditCtrls.h"
#include "suite/setlan/Setlan.h"
#include "suite/tesmar/FitStringToWidth.h"
#include "suite/tesmar/core/PostProcessingMassLimits.h"

namespace {

// Upper bound handed to the translation between list position and trace type. Both directions get
// the same value, so keep it shared if it changes.
constexpr int kTraceHigh = 46;

// Gives the sign for a trace operator: 0 is empty, 1 is "-" and everything else is "+". An unset
// operator of -1 would therefore read as "+", which is why AuditTexts turns -1 into 0 before
// calling this.
QString OperatorText(int nOperator) {
    return nOperator == 0 ? QString() : nOperator == 1 ? QStringLiteral("-") : QStringLiteral("+");
}

// Selects an entry, or clears the selection when the index is outside the list. With the three
// algorithms in the list, index 2 selects the last one and index 3 leaves the combo at -1 instead
// of on a wrong entry.
void SelectIndex(QComboBox* pCombo, int nIndex) {
    pCombo->setCurrentIndex(nIndex >= 0 && nIndex < pCombo->count() ? nIndex : -1);
}

// Builds a fresh list of low/high pairs in the component's order. The flag of an existing list is
// not carried over; LoadMassRanges puts it back itself.
OV_RngStruct<double> RangesOf(const QList<CMassRange>& ranges) {
    OV_RngStruct<double> out;
    for (const CMassRange& r : ranges)
        out.Append(r.Low(), r.High());
    return out;
}

} // namespace

// Creates and arranges the controls without values, since the component is not known until
// OnInitDialog. The numbers given to MakeCtrl identify the controls, and AuditTexts looks some of
// them up again by 10755, 10799 and 11359, so they must stay in step.
CIdentCompPage1::CIdentCompPage1() : CCompPage(10497, QStringLiteral("Identification")) {
    auto* outer = new QVBoxLayout(this);

    auto* head = new QGridLayout;
    m_editName = MakeCtrl<QLineEdit>(this, "edit", 10473);
    m_editName->setReadOnly(true);
    m_editKeys = MakeCtrl<CKW_StringEditCtrl>(this, "edit", 10801);
    m_editKeys->setEnabled(false);
    head->addWidget(MakeLabel(this, 0, QStringLiteral("Name:"), m_editName), 0, 0);
    head->addWidget(m_editName, 0, 1);
    head->addWidget(MakeLabel(this, 0, QStringLiteral("&Keys:"), m_editKeys), 0, 2);
    head->addWidget(m_editKeys, 0, 3);
    // The name takes most of the row: it is shortened to its edit's width, and a real
    // transition's name ("...Hexose_Pool_fru_glc-D_1.Light") ends in what tells it apart.
    head->setColumnStretch(1, 3);
    head->setColumnStretch(3, 1);
    outer->addLayout(head);

    auto* rt = MakeCtrl<QGroupBox>(this, "group", 8035);
    rt->setTitle(QStringLiteral("Retention Time"));
    auto* rtGrid = new QGridLayout(rt);
    m_editExpectedRT = MakeCtrl<CKW_DoubleEditCtrl>(rt, "edit", 10467);
    m_editWindow = MakeCtrl<CKW_DoubleEditCtrl>(rt, "edit", 10468);
    m_editViewWidth = MakeCtrl<CKW_DoubleEditCtrl>(rt, "edit", 10490);
    rtGrid->addWidget(MakeLabel(rt, 0, QStringLiteral("&Expected (min):"), m_editExpectedRT), 0, 0);
    rtGrid->addWidget(m_editExpectedRT, 0, 1);
    rtGrid->addWidget(MakeLabel(rt, 0, QStringLiteral("Win&dow (sec):"), m_editWindow), 1, 0);
    rtGrid->addWidget(m_editWindow, 1, 1);
    rtGrid->addWidget(MakeLabel(rt, 0, QStringLiteral("&View Width (min):"), m_editViewWidth), 2, 0);
    rtGrid->addWidget(m_editViewWidth, 2, 1);
    m_checkReference = MakeCtrl<QCheckBox>(rt, "check", 10469);
    m_checkReference->setText(QStringLiteral("&Use as RT Reference"));
    m_checkReference->setEnabled(false);
    m_checkAdjust = MakeCtrl<QCheckBox>(rt, "check", 10470);
    m_checkAdjust->setText(QStringLiteral("&Adjust Using"));
    m_checkAdjust->setEnabled(false);
    m_staticReference = MakeLabel(rt, 10471, QString());
    m_staticReference->setEnabled(false);
    rtGrid->addWidget(m_checkReference, 0, 2, 1, 2);
    rtGrid->addWidget(m_checkAdjust, 1, 2);
    rtGrid->addWidget(m_staticReference, 1, 3);
    outer->addWidget(rt);

    auto* detector = new QGroupBox(QStringLiteral("Detector"), this);
    auto* detGrid = new QGridLayout(detector);
    m_comboDetector = MakeCtrl<QComboBox>(detector, "combo", 10799);
    m_comboAlgorithm = MakeCtrl<QComboBox>(detector, "combo", 11359);
    detGrid->addWidget(MakeLabel(detector, 0, QStringLiteral("&Type:"), m_comboDetector), 0, 0);
    detGrid->addWidget(m_comboDetector, 0, 1);
    detGrid->addWidget(MakeLabel(detector, 0, QStringLiteral("&Peak Detection Algorithm:"), m_comboAlgorithm), 0, 2);
    detGrid->addWidget(m_comboAlgorithm, 0, 3);
    outer->addWidget(detector);

    auto* traces = new QGridLayout;
    m_comboTrace = MakeCtrl<QComboBox>(this, "combo", 10027);
    m_comboOperator = MakeCtrl<QComboBox>(this, "combo", 10753);
    m_comboTrace2 = MakeCtrl<QComboBox>(this, "combo", 10755);
    traces->addWidget(MakeLabel(this, 0, QStringLiteral("&Plot Type:"), m_comboTrace), 0, 0);
    auto* traceRow = new QHBoxLayout;
    traceRow->addWidget(m_comboTrace, 2);
    traceRow->addWidget(m_comboOperator, 0);
    traceRow->addWidget(m_comboTrace2, 2);
    traces->addLayout(traceRow, 0, 1);

    m_editMassRange1 = MakeCtrl<CKW_DoubleRangeEditCtrl>(this, "edit", 10811);
    m_editMassRange2 = MakeCtrl<CKW_DoubleRangeEditCtrl>(this, "edit", 10806);
    auto* labels1 = new QHBoxLayout;
    m_labelMass = MakeLabel(this, 10807, QStringLiteral("&Mass (m/z):"), m_editMassRange1);
    m_labelWave = MakeLabel(this, 10812, QStringLiteral("Wave (n&m):"), m_editMassRange1);
    m_labelBP = MakeLabel(this, 10810, QStringLiteral("&BP:"), m_editMassRange1);
    m_label1 = MakeLabel(this, 10803, QStringLiteral("&1:"), m_editMassRange1);
    m_labelWave1 = MakeLabel(this, 10814, QStringLiteral("Wave&1 (nm):"), m_editMassRange1);
    // These labels all belong to the first range edit and share one cell of the grid.
    // LayoutForTraceType later shows those that suit the trace type and hides the rest.
    for (QLabel* l : {m_labelMass, m_labelWave, m_labelBP, m_label1, m_labelWave1})
        labels1->addWidget(l);
    traces->addLayout(labels1, 1, 0);
    auto* ranges = new QHBoxLayout;
    ranges->addWidget(m_editMassRange1, 1);
    m_labelMR = MakeLabel(this, 10805, QStringLiteral("&MR:"), m_editMassRange2);
    m_label2 = MakeLabel(this, 10804, QStringLiteral("&2:"), m_editMassRange2);
    ranges->addWidget(m_labelMR);
    ranges->addWidget(m_label2);
    ranges->addWidget(m_editMassRange2, 1);
    traces->addLayout(ranges, 1, 1);

    m_comboScanFilter = MakeCtrl<CKW_ScanFilterComboBoxCtrl>(this, "combo", 10809);
    m_labelScanFilter = MakeLabel(this, 10808, QStringLiteral("Scan F&ilter:"), m_comboScanFilter);
    traces->addWidget(m_labelScanFilter, 2, 0);
    traces->addWidget(m_comboScanFilter, 2, 1);
    outer->addLayout(traces);
    outer->addStretch(1);

    // What the user changes marks the page; programmatic loads do not.
    for (QLineEdit* e : std::initializer_list<QLineEdit*>{m_editExpectedRT, m_editWindow, m_editViewWidth,
                                                           m_editMassRange1, m_editMassRange2})
        connect(e, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    // Qt emits activated when the user picks an entry, not when code calls setCurrentIndex, so
    // filling and selecting during a load does not reach these handlers.
    connect(m_comboTrace2, &QComboBox::activated, this, [this] { SetModified(true); });
    connect(m_comboScanFilter, &QComboBox::activated, this, [this] { SetModified(true); });
    connect(m_comboScanFilter->lineEdit(), &QLineEdit::textEdited, this, [this] { SetModified(true); });
    // The next four lists affect other controls, so each has a handler that also stores the page
    // and updates its dependents instead of merely marking it as modified.
    connect(m_comboOperator, &QComboBox::activated, this, &CIdentCompPage1::OnTraceOperatorChange);
    connect(m_comboDetector, &QComboBox::activated, this, &CIdentCompPage1::OnDetectorTypeChange);
    connect(m_comboTrace, &QComboBox::activated, this, &CIdentCompPage1::OnTraceTypeChange);
    connect(m_comboAlgorithm, &QComboBox::activated, this, &CIdentCompPage1::OnAlgorithmChange);
}

// Null when the page is not in a sheet. Callers test for that and fall back to defaults, for
// example 2 decimals for retention times.
CMerovanDoc* CIdentCompPage1::Doc() const {
    const CIdentCompSheet* pSheet = IdentSheetOf(this);
    return pSheet ? pSheet->GetDocument() : nullptr;
}

bool CIdentCompPage1::ApplyPage() {
    return ApplyIdentPage(this);
}

// --- set-up -----------------------------------------------------------------------

bool CIdentCompPage1::OnInitDialog() {
    // The page edits the sheet's working component directly through this pointer and makes no copy
    // of its own. Without a component the edits are left unprepared, and DoDataExchange returns at
    // once for the same reason.
    if (CIdentCompSheet* pSheet = IdentSheetOf(this))
        m_pComponent = pSheet->m_pWorkComponent;
    if (!m_pComponent)
        return CCompPage::OnInitDialog();
    const CMerovanDoc* pDoc = Doc();
    const int nRT = pDoc ? pDoc->m_nRTPrecision : 2;
    m_editExpectedRT->Initialize(m_pComponent->ExpectedRT(), 0.0, 999.0, 9, nRT, 0, 0);
    m_editWindow->Initialize(m_pComponent->RTWindow(), 1.0, 999.0, 9, nRT, 0, 0);
    m_editViewWidth->Initialize(m_pComponent->RTViewWidth(), 0.1, 999.0, 9, nRT, 0, 0);
    m_editKeys->Initialize(QString(), 50, 0, 0);
    const CRawfile* pRaw = pDoc ? pDoc->GetRawfile() : nullptr;
    // The raw file decides how many decimals a scan filter's masses have; 2 is the fallback.
    // LoadScanFilter refreshes this value and AuditTexts uses it to format the stored filter.
    m_nFilterPrecision = pRaw ? pRaw->GetRunHeader().massPrecision : 2;
    m_comboScanFilter->Initialize(pDoc ? pDoc->m_scanFilters : QStringList(), 8, m_nFilterPrecision, 2, 0);
    InitRangeEdits();
    // Set before the lists are filled, because FillDetectorCombo selects by m_nDeviceType. It also
    // means that LoadTraceSettings sees no detector change on the first load and leaves the
    // rebuilding to the end of DoDataExchange.
    m_nDetectorIndex = m_nDeviceType = m_pComponent->DetectorType();
    FillAlgorithmCombo();
    FillDetectorCombo();
    const bool bResult = CCompPage::OnInitDialog();
    // Filling the page must not count as a change, and the snapshot needs the finished controls,
    // so both steps come after the base class has run.
    SetModified(false);
    SaveOldValuesFromControls();
    return bResult;
}

// Gives both range edits their list, the permitted mass limits and the component's mass decimals.
// It runs again after a load and after OnTraceOperatorChange has added a starting range, so that
// the edits follow the changed lists.
void CIdentCompPage1::InitRangeEdits() {
    const int nDecimals = m_pComponent ? m_pComponent->MassPrecision() : 2;
    const CPostProcessingMassLimits limits;
    m_editMassRange1->Initialize(m_massRanges1, limits.GetMinMassLimit(), limits.GetMaxMassLimit(), 12, nDecimals, 100, 1,
                                 0, 0, 0, 0, 0, 0);
    m_editMassRange2->Initialize(m_massRanges2, limits.GetMinMassLimit(), limits.GetMaxMassLimit(), 12, nDecimals, 100, 1,
                                 0, 0, 0, 0, 0, 0);
}

// Both bounds are exclusive: FillTraceCombos starts one above the low bound and stops before the
// high one. It reads m_nDetectorIndex, so that must be current before the call.
void CIdentCompPage1::SetTraceRangeForDevice() {
    const identsheet::TraceBounds b = identsheet::TraceBoundsForDevice(m_nDetectorIndex);
    m_nTraceLow = b.nLow;
    m_nTraceHigh = b.nHigh;
}

// Adds algorithms 0 to 2 in order, which makes the list position equal to the algorithm number.
// DoDataExchange relies on this when it exchanges m_nAlgorithm as a plain index.
void CIdentCompPage1::FillAlgorithmCombo() {
    const QSignalBlocker block(m_comboAlgorithm);
    m_comboAlgorithm->clear();
    for (int a = 0; a <= 2; ++a)
        m_comboAlgorithm->addItem(PeakDetectionString(a));
}

// Fills the list once and on later calls just selects again. Device types 0 to 4 are added in
// order, so a position in this list is the device type itself, as OnDetectorTypeChange assumes.
void CIdentCompPage1::FillDetectorCombo() {
    const QSignalBlocker block(m_comboDetector);
    if (m_comboDetector->count() == 0)
        for (int d = 0; d <= 4; ++d)
            m_comboDetector->addItem(TranslateDeviceTypeToString(d));
    SelectIndex(m_comboDetector, m_nDeviceType);
}

// Rebuilds the plot type list for the current bounds. An nSelect of -3 asks for the device's
// default position; other values are positions, and one outside the list leaves nothing selected.
void CIdentCompPage1::FillTraceCombos(int nSelect) {
    {
        const QSignalBlocker block(m_comboTrace);
        m_comboTrace->clear();
        // Type 3 is left out, so positions do not run parallel to types. Bounds of 0 and 6, for
        // example, would list types 1, 2, 4 and 5, with type 4 at position 2. Use TraceTypeAt to
        // get from a position to its type.
        for (int t = m_nTraceLow + 1; t < m_nTraceHigh; ++t)
            if (t != 3)
                m_comboTrace->addItem(TranslateTraceTypeToString(t), t);
        SelectIndex(m_comboTrace, nSelect == -3 ? identsheet::DefaultTracePosition(m_nDeviceType) : nSelect);
    }
    const QSignalBlocker block(m_comboOperator);
    // The operator list starts again with three entries and the blank one selected. Their
    // positions 0, 1 and 2 are the stored operator values. Call UpdateOperatorChoices afterwards,
    // since it takes "+" away for trace types that do not allow it.
    m_comboOperator->clear();
    m_comboOperator->addItems({QStringLiteral(" "), QStringLiteral("-"), QStringLiteral("+")});
}

// The result depends on m_nDeviceType as well as on the position, so the device type must match
// the detector for which the list was filled.
int CIdentCompPage1::TraceTypeAt(int nPosition) const {
    return TranslateTraceCBIndexToEnum(nPosition, m_nDeviceType, kTraceHigh);
}

int CIdentCompPage1::SelectedTraceType() const {
    return TraceTypeAt(m_comboTrace->currentIndex());
}

// Lists the second traces that go with the given first trace. With bSelect the entry in
// m_nTrace2Index is chosen, or the first one when that is negative; without it the caller makes
// the choice.
void CIdentCompPage1::FillSecondTraceCombo(int nTraceType, bool bSelect) {
    const QSignalBlocker block(m_comboTrace2);
    m_comboTrace2->clear();
    for (int t : SecondTraceTypesFor(nTraceType))
        m_comboTrace2->addItem(TranslateTraceTypeToString(t), t);
    if (bSelect)
        SelectIndex(m_comboTrace2, m_nTrace2Index < 0 ? 0 : m_nTrace2Index);
}

void CIdentCompPage1::UpdateOperatorChoices(int nTraceType) {
    if (!identsheet::OperatorAllowsPlus(nTraceType)) {
        if (m_comboOperator->count() > 2) {
            // Read before the entry is removed, because the combo moves to another index once its
            // current entry is gone.
            const bool bPlus = m_comboOperator->currentIndex() == 2;
            {
                const QSignalBlocker block(m_comboOperator);
                m_comboOperator->removeItem(2);
            }
            // A selected "+" that is no longer allowed falls back to the blank entry, and the page
            // is stored and laid out again. OnTraceTypeChange calls back into this method, but for
            // the same type it then finds two entries and does nothing, so the recursion ends.
            if (bPlus) {
                m_comboOperator->setCurrentIndex(0);
                m_comboTrace2->clear();
                OnTraceTypeChange();
            }
        }
    } else if (m_comboOperator->count() < 3) {
        const QSignalBlocker block(m_comboOperator);
        m_comboOperator->addItem(QStringLiteral("+"));
    }
}

// Fits the second trace list, labels, range edits and scan filter to the trace type. The second
// list is refilled on each call with an operator, so m_nTrace2Index must already hold the wanted
// position or be negative for the first entry.
void CIdentCompPage1::LayoutForTraceType(int nTraceType, bool bOperator) {
    m_comboTrace2->setEnabled(bOperator);
    if (bOperator) {
        FillSecondTraceCombo(nTraceType, true);
    } else {
        const QSignalBlocker block(m_comboTrace2);
        m_comboTrace2->clear();
    }
    const identsheet::TraceLayout l = identsheet::LayoutForTraceType(nTraceType, bOperator);
    // When the rules report no change, the labels and ranges keep the arrangement of the previous
    // trace type.
    if (l.bChanged) {
        m_labelMass->setVisible(l.bMassLabel);
        m_labelMass->setEnabled(l.bMassLabel && l.bLabelEnabled);
        m_labelWave->setVisible(l.bWaveLabel);
        m_labelWave->setEnabled(l.bWaveLabel && l.bLabelEnabled);
        m_labelBP->setVisible(l.bBpMr);
        m_labelMR->setVisible(l.bBpMr);
        m_label1->setVisible(l.bOneTwo);
        m_label2->setVisible(l.bOneTwo || l.bWave1Two);
        m_labelWave1->setVisible(l.bWave1Two);
        m_editMassRange1->setEnabled(l.bRange1Enabled);
        m_editMassRange2->setVisible(l.bRange2);
        m_labelScanFilter->setEnabled(l.bScanFilter);
        m_comboScanFilter->setEnabled(l.bScanFilter);
    }
    m_editMassRange1->show();
}

// --- exchange ---------------------------------------------------------------------

void CIdentCompPage1::LoadTraceSettings() {
    // Kept to find out whether the component now has another detector than the one the lists were
    // built for.
    const int nPrevious = m_nDetectorIndex;
    m_nDeviceType = m_nDetectorIndex = m_pComponent->DetectorType();
    m_nTraceIndex = TranslateTraceEnumToCBIndex(m_pComponent->ChroTraceTypes(), m_nDeviceType, kTraceHigh);
    // An operator of -1 in the component means the same here as 0, the blank entry.
    // SaveTraceSettings applies the same mapping, so -1 is not written back.
    m_nOperator = m_pComponent->TraceOperator() == -1 ? 0 : m_pComponent->TraceOperator();
    m_nTrace2Index = TranslateTrace2EnumToCBIndex(m_pComponent->ChroTraceTypes(), m_pComponent->SecondTraceType());
    // The order counts: the bounds decide the list, the list gives the position its type, and the
    // type decides the operators and the layout.
    if (m_nDetectorIndex != nPrevious) {
        SetTraceRangeForDevice();
        FillTraceCombos(m_nTraceIndex);
        UpdateOperatorChoices(TraceTypeAt(m_nTraceIndex));
        LayoutForTraceType(TraceTypeAt(m_nTraceIndex), OperatorSet());
    }
}

// Translates positions back with the current device type. The second trace needs the first one's
// position too, because its list differs with the first trace.
void CIdentCompPage1::SaveTraceSettings() {
    m_pComponent->DetectorType(m_nDeviceType);
    m_pComponent->ChroTraceTypes(TranslateTraceCBIndexToEnum(m_nTraceIndex, m_nDeviceType, kTraceHigh));
    m_pComponent->TraceOperator(m_nOperator == -1 ? 0 : m_nOperator);
    m_pComponent->SecondTraceType(ConvertCombo2NumToTrace2Type(m_nTraceIndex, m_nTrace2Index, m_nDeviceType));
}

void CIdentCompPage1::LoadMassRanges(int nWhich) {
    OV_RngStruct<double>& ranges = nWhich == 0 ? m_massRanges1 : m_massRanges2;
    // The assignment below replaces the whole list, flag included, so the flag is saved first and
    // put back afterwards.
    const int nFlag = ranges.Flag();
    ranges = RangesOf(nWhich == 0 ? m_pComponent->MassRanges() : m_pComponent->MassRanges2());
    ranges.Flag(nFlag);
}

void CIdentCompPage1::SaveMassRanges(int nWhich) {
    const OV_RngStruct<double>& ranges = nWhich == 0 ? m_massRanges1 : m_massRanges2;
    if (nWhich == 0) {
        // The component's list is resized before it is written, so each index in the loop exists.
        // With three stored ranges and one in the edit, the count becomes 1 and that entry is
        // overwritten.
        if (m_pComponent->NumMassRanges() != ranges.Count())
            m_pComponent->NumMassRanges(ranges.Count());
        for (int i = 0; i < ranges.Count(); ++i)
            (*m_pComponent)[i].Set(ranges[i].first, ranges[i].second);
    } else {
        if (m_pComponent->NumMassRanges2() != ranges.Count())
            m_pComponent->NumMassRanges2(ranges.Count());
        for (int i = 0; i < ranges.Count(); ++i)
            m_pComponent->MassRanges2(i).Set(ranges[i].first, ranges[i].second);
    }
}

void CIdentCompPage1::LoadScanFilter() {
    CFilter filter = m_pComponent->ScanFilter();
    int nPrecision = filter.FilterMassPrecision();
    const CMerovanDoc* pDoc = Doc();
    // With a raw file, its mass precision replaces the filter's own and is written to the
    // component even though this is a load. Without one, the filter keeps its precision and
    // m_nFilterPrecision stays as it was.
    if (const CRawfile* pRaw = pDoc ? pDoc->GetRawfile() : nullptr) {
        nPrecision = pRaw->GetRunHeader().massPrecision;
        filter.FilterMassPrecision(nPrecision);
        m_pComponent->ScanFilter(filter);
        m_nFilterPrecision = nPrecision;
    }
    m_filterStruct = CKW_FilterStruct::ParseFilterStructString(filter.GetFilterString(-1, -1, 2), nPrecision);
}

void CIdentCompPage1::SaveScanFilter() {
    // The stored filter stays as it is while the text shown for it is unchanged.
    const CFilter& stored = m_pComponent->ScanFilter();
    // The stored filter is parsed at the precision of the edited one, so that both sides of the
    // comparison are built in the same way.
    if (CKW_FilterStruct::ParseFilterStructString(stored.GetFilterString(-1, -1, 2), m_filterStruct.Precision()) ==
        m_filterStruct)
        return;
    CFilter filter;
    m_filterStruct.ToCFilter(filter);
    m_pComponent->ScanFilter(filter);
}

// Sets the trace controls from the component at the end of a load. FillTraceCombos has just put
// the operator list on its blank entry, so if "+" is removed here it is not the selected one and
// OnTraceTypeChange is not started.
void CIdentCompPage1::SyncTraceControls() {
    const int nTrace = m_pComponent->ChroTraceTypes();
    SelectIndex(m_comboTrace, TranslateTraceEnumToCBIndex(nTrace, m_nDeviceType, kTraceHigh));
    UpdateOperatorChoices(nTrace);
    const int nOperator = m_pComponent->TraceOperator() == -1 ? 0 : m_pComponent->TraceOperator();
    SelectIndex(m_comboOperator, nOperator);
    if (nOperator != 0) {
        FillSecondTraceCombo(nTrace, false);
        SelectIndex(m_comboTrace2, TranslateTrace2EnumToCBIndex(nTrace, m_pComponent->SecondTraceType()));
    }
    // This refills the second list and selects m_nTrace2Index, which LoadTraceSettings has taken
    // from the same component earlier in the load.
    LayoutForTraceType(nTrace, nOperator != 0);
    m_comboTrace2->setEnabled(nOperator != 0);
}

// Runs for loading, for checking and for storing. The general exchange comes first; on a load the
// component's values are then put into members and controls, and on a store the members filled
// here are written by the Save methods.
void CIdentCompPage1::DoDataExchange(CDataExchange* pDX) {
    if (!m_pComponent)
        return;
    using C = CComponentIO;
    C& c = *m_pComponent;
    DDX_Setting(pDX, m_editExpectedRT, c, &C::ExpectedRT, &C::ExpectedRT);
    DDX_Setting(pDX, m_editWindow, c, &C::RTWindow, &C::RTWindow);
    DDX_Setting(pDX, m_editViewWidth, c, &C::RTViewWidth, &C::RTViewWidth);
    DDX_Setting(pDX, m_editKeys, c, &C::Keys, &C::Keys);
    DDX_CBIndex(pDX, m_comboDetector, m_nDetectorIndex);
    DDX_CBIndex(pDX, m_comboOperator, m_nOperator);
    DDX_CBIndex(pDX, m_comboTrace, m_nTraceIndex);
    DDX_CBIndex(pDX, m_comboTrace2, m_nTrace2Index);
    // The list offers Sorvane, Kelvo and Mirren; a component on another detector (the
    // batch tool's Plainpeak) shows no choice and keeps its own unless one is chosen.
    if (pDX->Loading() || m_comboAlgorithm->currentIndex() >= 0)
        DDX_CBIndex(pDX, m_comboAlgorithm, m_nAlgorithm);

    if (pDX->Loading()) {
        m_nAlgorithm = c.PeakDetectionAlgorithm();
        // An algorithm beyond the list shows no selection, while m_nAlgorithm keeps its number.
        // The store step then writes the same number back.
        SelectIndex(m_comboAlgorithm, m_nAlgorithm);
        LoadTraceSettings();
        LoadScanFilter();
        // Both lists, so that the second edit's text is the stored list's also while
        // no operator is in use.
        LoadMassRanges(0);
        LoadMassRanges(1);
        // Shortened to the controls' width once they have one.
        const auto fit = [](QWidget* w, const QString& text) {
            return w->width() > 0 ? FitStringToWidth(text, w->font(), w->contentsRect().width()) : text;
        };
        m_editName->setText(fit(m_editName, c.ComponentName()));
        m_staticReference->setText(fit(m_staticReference, c.RTReference()));
        // Both reference boxes are disabled and display stored values; the store step below does
        // not write them.
        m_checkReference->setChecked(c.UseAsRTReference() != 0);
        m_checkAdjust->setChecked(c.AdjustUsingRTReference() != 0);
        m_editMassRange1->SetRanges(m_massRanges1);
        m_editMassRange2->SetRanges(m_massRanges2);
    }

    // Placed between the two steps that need it: a load has just filled m_filterStruct, and a
    // store reads it in SaveScanFilter further down.
    DDX_Text(pDX, m_comboScanFilter, m_filterStruct);

    // Range texts are read when the first edit is enabled. With an operator both lists count;
    // without one just the first does, and at position 1 of the plot type list neither is read and
    // the stored ranges stay.
    if (pDX->m_bSaveAndValidate && m_editMassRange1->isEnabled()) {
        if (OperatorSet()) {
            DDX_Text(pDX, m_editMassRange1, m_massRanges1);
            DDX_Text(pDX, m_editMassRange2, m_massRanges2);
            if (pDX->Storing()) {
                SaveMassRanges(0);
                SaveMassRanges(1);
            }
        } else if (m_comboTrace->currentIndex() != 1) {
            DDX_Text(pDX, m_editMassRange1, m_massRanges1);
            if (pDX->Storing())
                SaveMassRanges(0);
        }
    }
    if (pDX->Storing()) {
        c.PeakDetectionAlgorithm(m_nAlgorithm);
        SaveScanFilter();
        SaveTraceSettings();
    }

    // The lists are rebuilt last because they need the detector loaded above. The default chosen
    // through -3 is temporary: SyncTraceControls selects the component's own trace right after.
    if (pDX->Loading()) {
        InitRangeEdits();
        SetTraceRangeForDevice();
        FillDetectorCombo();
        FillTraceCombos(-3);
        SyncTraceControls();
    }
}

// Stops at the first value that fails, so the later ones are not checked in that call. The mass
// ranges are not included; their texts are read in DoDataExchange.
bool CIdentCompPage1::CheckEntries() {
    return m_editViewWidth->CheckValue() && m_editWindow->CheckValue() && m_editExpectedRT->CheckValue();
}

// --- changes ----------------------------------------------------------------------

void CIdentCompPage1::OnTraceTypeChange() {
    const int nPosition = m_comboTrace->currentIndex();
    UpdateData(true);
    // Must follow UpdateData, which reads the old second list's position into this member. At -1,
    // the refilled list starts on its first entry instead of on a position that belonged to the
    // previous trace type.
    m_nTrace2Index = -1;
    const int nType = TraceTypeAt(nPosition);
    UpdateOperatorChoices(nType);
    LayoutForTraceType(nType, m_comboOperator->currentIndex() > 0);
    SetModified(true);
}

void CIdentCompPage1::OnTraceOperatorChange() {
    // An empty list gets one range at the lowest mass the ranges may take (a 0-0 range
    // would be refused by the edit's own check).
    const double dLowest = CPostProcessingMassLimits().GetMinMassLimit();
    if (m_massRanges1.Count() == 0) {
        m_massRanges1.Append(dLowest, dLowest);
        InitRangeEdits();
    }
    const bool bOperator = m_comboOperator->currentIndex() > 0;
    if (bOperator && m_massRanges2.Count() == 0) {
        m_massRanges2.Append(dLowest, dLowest);
        InitRangeEdits();
    }
    // The second trace list follows the operator before the exchange reads it.
    LayoutForTraceType(SelectedTraceType(), bOperator);
    UpdateData(true);
    // The new trace and operator are stored by now. Removing "+" can change the operator, so the
    // layout is done a second time with whatever is selected afterwards.
    UpdateOperatorChoices(SelectedTraceType());
    LayoutForTraceType(SelectedTraceType(), m_comboOperator->currentIndex() > 0);
    SetModified(true);
}

void CIdentCompPage1::OnDetectorTypeChange() {
    const int nPrevious = m_nDetectorIndex;
    const int nNew = m_comboDetector->currentIndex();
    // The combo also reports when the user picks the entry that is already selected, and that must
    // not reset the traces.
    if (nNew == nPrevious)
        return;
    // The exchange reads the detector list; the traces are still the old detector's.
    {
        const QSignalBlocker block(m_comboDetector);
        m_comboDetector->setCurrentIndex(nPrevious);
        UpdateData(true);
        m_comboDetector->setCurrentIndex(nNew);
    }
    m_nDetectorIndex = nNew;
    m_nDeviceType = nNew;
    CMerovanDoc* pDoc = Doc();
    // Peak selection 0 is the spectrum search, which the Detection page does not offer for a
    // detector other than 0. The user may refuse the change if the warning is enabled; otherwise
    // the selection moves to 2, nearest retention time, without asking.
    if (nNew != 0 && m_pComponent->peak_det_index() == 0) {
        if (pDoc && pDoc->IsWarningEnabled(kWarnDetectorType) && CPeakDetectionWarningDlg(nullptr).DoModal() != platform::IDOK) {
            const QSignalBlocker block(m_comboDetector);
            m_comboDetector->setCurrentIndex(
                m_comboDetector->findText(TranslateDeviceTypeToString(nPrevious), Qt::MatchFixedString | Qt::MatchCaseSensitive));
            // Both members go back with the list, so the page is again on the old detector.
            // Entries already stored by the exchange above remain in the component.
            m_nDeviceType = m_nDetectorIndex = nPrevious;
            return;
        }
        m_pComponent->peak_det_index(2);
    }
    // Noted before the new detector's default algorithm overwrites it, because SwapPages is told
    // which algorithm was in use before.
    const int nOldAlgorithm = m_pComponent->PeakDetectionAlgorithm();
    m_pComponent->PeakDetectionAlgorithm(GetPelorixDefaultPeakDetectionTypeForDevice(nNew));
    m_nAlgorithm = m_pComponent->PeakDetectionAlgorithm();
    SelectIndex(m_comboAlgorithm, m_nAlgorithm);
    // The members already name the new detector, so its trace list can be built. The operator list
    // becomes blank and the second list empty, which is what the following UpdateData reads and
    // stores with the new detector before the sheet swaps pages.
    SetTraceRangeForDevice();
    FillTraceCombos(-3);
    m_nOperator = 0;
    m_nTrace2Index = -1;
    LayoutForTraceType(SelectedTraceType(), false);
    UpdateData(true);
    UpdateOperatorChoices(SelectedTraceType());
    LayoutForTraceType(SelectedTraceType(), false);
    if (CIdentCompSheet* pSheet = IdentSheetOf(this))
        pSheet->SwapPages(&nOldAlgorithm);
    SetModified(true);
}

void CIdentCompPage1::OnAlgorithmChange() {
    // Read before UpdateData, which stores the new algorithm in the component.
    const int nOldAlgorithm = m_pComponent->PeakDetectionAlgorithm();
    UpdateData(true);
    SetModified(true);
    if (CIdentCompSheet* pSheet = IdentSheetOf(this))
        pSheet->SwapPages(&nOldAlgorithm);
}

// --- audit ------------------------------------------------------------------------

QStringList CIdentCompPage1::AuditItems() const {
    // The names of the two range fields depend on trace type and operator, so they are asked for
    // on each call. The order here must match both lists in AuditTexts and the positions used in
    // LogChangesForRow.
    QString strLabel1, strLabel2;
    const int nTrace = m_pComponent ? m_pComponent->ChroTraceTypes() : 0;
    const bool bOperator = m_pComponent && m_pComponent->TraceOperator() > 0;
    GetMassRangeFieldLabels(strLabel1, strLabel2, nTrace, bOperator);
    return {QStringLiteral("Plot type"), QStringLiteral("Trace operator"), QStringLiteral("Plot type 2"),
            QStringLiteral("Scan Filter"), strLabel1, strLabel2, QStringLiteral("Keys"),
            QStringLiteral("Expected Retention Time (min)"), QStringLiteral("RT Window (sec)"),
            QStringLiteral("RT View Width (min)"), QStringLiteral("Use As RT Reference checkbox"),
            QStringLiteral("Adjust Using RT checkbox"), QStringLiteral("Detector Type"),
            QStringLiteral("Peak Detection Algorithm")};
}

// Returns the 14 audit texts from the component or from the controls, in the same order. Numbers
// from the component are formatted with the page's decimals so that they can be set against what
// the edits show.
QStringList CIdentCompPage1::AuditTexts(bool bFromComponent) const {
    if (bFromComponent) {
        const CComponentIO& c = *m_pComponent;
        const CMerovanDoc* pDoc = Doc();
        const int nRT = pDoc ? pDoc->m_nRTPrecision : 2;
        const int nMass = c.MassPrecision();
        const QString op = OperatorText(c.TraceOperator() == -1 ? 0 : c.TraceOperator());
        const CKW_FilterStruct filter =
            CKW_FilterStruct::ParseFilterStructString(c.ScanFilter().GetFilterString(-1, -1, 2), m_nFilterPrecision);
        return {TranslateTraceTypeToString(c.ChroTraceTypes()), op,
                op.isEmpty() ? QStringLiteral("NA") : TranslateTraceTypeToString(c.SecondTraceType()),
                filter.ToString(), FormatMassRangeList(nullptr, RangesOf(c.MassRanges()), nMass),
                FormatMassRangeList(nullptr, RangesOf(c.MassRanges2()), nMass), c.Keys(),
                PageNumberText(c.ExpectedRT(), 9, nRT), PageNumberText(c.RTWindow(), 9, nRT),
                PageNumberText(c.RTViewWidth(), 9, nRT),
                EnabledText(c.UseAsRTReference() != 0), EnabledText(c.AdjustUsingRTReference() != 0),
                TranslateDeviceTypeToString(c.DetectorType()), PeakDetectionString(c.PeakDetectionAlgorithm())};
    }
    // The blank operator entry is a single space. Clearing it gives the same empty text that
    // OperatorText returns for 0.
    QString op = m_comboOperator->currentText();
    if (op == QLatin1String(" "))
        op.clear();
    return {m_comboTrace->currentText(), op, op.isEmpty() ? QString() : GetComboOrEditText(10755),
            m_comboScanFilter->currentText(), m_editMassRange1->text(), m_editMassRange2->text(), m_editKeys->text(),
            m_editExpectedRT->text(), m_editWindow->text(), m_editViewWidth->text(),
            EnabledText(m_checkReference->isChecked()), EnabledText(m_checkAdjust->isChecked()),
            GetComboOrEditText(10799), GetComboOrEditText(11359)};
}

void CIdentCompPage1::SaveOldValuesFromControls() {
    m_oldValues = AuditTexts(false);
    if (m_oldValues[1].isEmpty())
        m_oldValues[2] = QStringLiteral("NA");
}

// Without a component the earlier snapshot stays, since AuditTexts would have nothing to read
// from.
void CIdentCompPage1::SaveOldValuesFromComponent() {
    if (m_pComponent)
        m_oldValues = AuditTexts(true);
}

void CIdentCompPage1::LogChangesForRow(int nRow) {
    // Nothing is logged until a full snapshot has been taken.
    if (m_oldValues.size() != 14)
        return;
    const QStringList now = AuditTexts(false);
    const QStringList items = AuditItems();
    for (int i = 0; i < 14; ++i) {
        // Positions 4 to 9 are the typed fields: two mass ranges, the keys and three retention
        // time values. They are logged as edits and the choices around them as modifications. The
        // snapshot is not renewed here.
        const QString& action = (i >= 4 && i <= 9) ? kActionEdit : kActionModify;
        LogIdentPageChange(this, m_oldValues[i], now[i], items[i], action, nRow);
    }
}
