/*
 * Edits how a component's peak is picked and confirmed: the peak selection, a minimum peak height,
 * the target spectrum and the ion ratio tests. OnInitDialog prepares the edits and grids and then
 * allows grid exchange through m_bGridsReady, after which DoDataExchange moves values between
 * controls and component. UpdateSelectionLayout shows or hides whole groups according to peak
 * selection, detector type and the document's exclusion flag. Several ion ratio and threshold
 * settings are displayed but not stored from here. For the audit log, five texts and copies of
 * both row lists are kept and later set against the current state.
 */
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "document/MerovanDoc.h"
#include "settings/IdentCompPages.h"
#include "settings/IdentCompSheet.h"
#include "settings/IdentSheetRules.h"
#include "settings/PageControls.h"
#include "settings/SettingsGrids.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/TranslateText.h"
#include "suite/kandor2/EditCtrls.h"
#include "suite/tesmar/core/PostProcessingMassLimits.h"

namespace {

const QString kEdit = QStringLiteral("Edit");

template <class Grid>
Grid* MakeGrid(QWidget* pParent, unsigned nId) {
    auto* grid = MakeCtrl<Grid>(pParent, "grid", nId);
    grid->setMinimumHeight(90);
    return grid;
}

// Names a target method for the audit log; 0 and unknown numbers count as the weighted average.
// Old and new texts both come from here, so the wording, including the trailing space, is the same
// on both sides of a comparison.
QString TargetMethodText(int nMethod) {
    switch (nMethod) {
    case 1: return QStringLiteral("Normal Average");
    case 2: return QStringLiteral("Use Standard ");
    case 3: return QStringLiteral("Manual");
    default: return QStringLiteral("Weighted Average");
    }
}

// Copies the rows, so a snapshot keeps its values while the grid goes on changing the component.
// The loop condition tests the pointer, and a null component gives an empty list.
QList<CMIPair> MassPairs(const CComponentIO* pComponent) {
    QList<CMIPair> pairs;
    for (int i = 0; pComponent && i < pComponent->NumMIPairs(); ++i)
        pairs << *pComponent->GetMIPair(i);
    return pairs;
}

// Works like MassPairs, for the ion ratio tests.
QList<CIonRatioTest> IonRatioTests(const CComponentIO* pComponent) {
    QList<CIonRatioTest> tests;
    for (int i = 0; pComponent && i < pComponent->NumIonRatioConfirmIons(); ++i)
        tests << *pComponent->IonRatioTest(i);
    return tests;
}

// A cell's value as the grid shows it.
QString CellText(double value, int nDecimals) {
    QString text;
    OV_STRING_FORMAT_NumberToString(value, text, 0, nDecimals, OV_FMT_FIXED | OV_FMT_TRIM);
    return text;
}

} // namespace

// Builds the controls that the different selections need; UpdateSelectionLayout later decides
// which of them are visible. Buttons are kept in the order of their stored numbers, because
// DDX_Radio exchanges a position in the list.
CIdentCompPage2::CIdentCompPage2() : CCompPage(10498, QStringLiteral("Detection")) {
    auto* outer = new QVBoxLayout(this);

    // Peak selection and the minimum peak height.
    auto* top = new QHBoxLayout;
    auto* selection = new QVBoxLayout;
    m_radioSpectrum = MakeCtrl<QRadioButton>(this, "radio", 10474);
    m_radioSpectrum->setText(QStringLiteral("&Spectrum "));
    m_radioHighest = MakeCtrl<QRadioButton>(this, "radio", 10475);
    m_radioHighest->setText(QStringLiteral("Hi&ghest Peak"));
    m_radioNearest = MakeCtrl<QRadioButton>(this, "radio", 10476);
    m_radioNearest->setText(QStringLiteral("Nearest &RT"));
    for (QRadioButton* b : {m_radioSpectrum, m_radioHighest, m_radioNearest}) {
        selection->addWidget(b);
        connect(b, &QRadioButton::clicked, this, &CIdentCompPage2::OnPeakSelection);
    }
    top->addLayout(selection);
    top->addStretch(1);
    m_editMinPeakHeight = MakeCtrl<CKW_DoubleEditCtrl>(this, "edit", 10491);
    m_labelMinPeakHeight = MakeLabel(this, 10492, QStringLiteral("Min Pk Ht (S&/N):"), m_editMinPeakHeight);
    top->addWidget(m_labelMinPeakHeight);
    top->addWidget(m_editMinPeakHeight);
    connect(m_editMinPeakHeight, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    outer->addLayout(top);

    // Spectrum search: the target spectrum and its thresholds.
    m_gridMassInt = MakeGrid<CMassIntGrid>(this, 10524);
    outer->addWidget(m_gridMassInt);
    m_groupThresholds = MakeCtrl<QGroupBox>(this, "group", 10763);
    m_groupThresholds->setTitle(QStringLiteral("Thresholds"));
    auto* thresholds = new QHBoxLayout(m_groupThresholds);
    m_editForward = MakeCtrl<CKW_IntEditCtrl>(m_groupThresholds, "edit", 10757);
    m_editReverse = MakeCtrl<CKW_IntEditCtrl>(m_groupThresholds, "edit", 10760);
    m_editMatch = MakeCtrl<CKW_IntEditCtrl>(m_groupThresholds, "edit", 10762);
    thresholds->addWidget(MakeLabel(m_groupThresholds, 10758, QStringLiteral("Forwar&d:"), m_editForward));
    thresholds->addWidget(m_editForward);
    thresholds->addWidget(MakeLabel(m_groupThresholds, 10759, QStringLiteral("Re&verse:"), m_editReverse));
    thresholds->addWidget(m_editReverse);
    thresholds->addWidget(MakeLabel(m_groupThresholds, 10761, QStringLiteral("&Match:"), m_editMatch));
    thresholds->addWidget(m_editMatch);
    // The thresholds are for display: they are filled on a load and not written on a store.
    for (CKW_IntEditCtrl* e : {m_editForward, m_editReverse, m_editMatch})
        e->setReadOnly(true);
    outer->addWidget(m_groupThresholds);

    // Ion ratio confirmation.
    m_groupIonRatio = MakeCtrl<QGroupBox>(this, "group", 10092);
    m_groupIonRatio->setTitle(QStringLiteral("Ion Ratio Confirmation"));
    auto* ion = new QGridLayout(m_groupIonRatio);
    m_checkIonRatio = MakeCtrl<QCheckBox>(m_groupIonRatio, "check", 10093);
    m_checkIonRatio->setText(QStringLiteral("&Enabled"));
    m_checkIonRatio->setEnabled(false);
    ion->addWidget(m_checkIonRatio, 0, 0);
    // Two grids stand for the same ion ratio tests, one with three columns and one with two.
    // UpdateSelectionLayout shows at most one of them.
    m_gridIonRatio2 = MakeGrid<CIRCGrid>(m_groupIonRatio, 10104);
    m_gridIonRatio3 = MakeGrid<CIRCGrid>(m_groupIonRatio, 10103);
    ion->addWidget(m_gridIonRatio2, 1, 0, 1, 2);
    ion->addWidget(m_gridIonRatio3, 2, 0, 1, 2);
    m_gridIonRatio2->hide();

    m_groupTargetMethod = MakeCtrl<QGroupBox>(m_groupIonRatio, "group", 10095);
    m_groupTargetMethod->setTitle(QStringLiteral("Target % Calculation Method"));
    auto* target = new QVBoxLayout(m_groupTargetMethod);
    // The order gives the method number, 0 for the weighted average to 3 for manual. The control
    // numbers have a gap, so ControlTexts has to map them: 10094 is 0, but 10097 is 1.
    const struct { unsigned id; const char* text; } methods[] = {
        {10094, "Weighted Average"}, {10097, "Normal Average"}, {10098, "Use Standard"}, {10099, "Manual"}};
    for (const auto& m : methods) {
        auto* b = MakeCtrl<QRadioButton>(m_groupTargetMethod, "radio", m.id);
        b->setText(QString::fromLatin1(m.text));
        b->setEnabled(false);
        target->addWidget(b);
        m_targetMethod << b;
    }
    m_editStandard = MakeCtrl<CKW_IntEditCtrl>(m_groupTargetMethod, "edit", 10102);
    m_editStandard->setReadOnly(true);   // never shown: its stored value passes unchecked
    target->addWidget(m_editStandard);
    ion->addWidget(m_groupTargetMethod, 3, 0);
    m_groupTargetMethod->hide();

    m_groupWindow = MakeCtrl<QGroupBox>(m_groupIonRatio, "group", 10096);
    m_groupWindow->setTitle(QStringLiteral("Window %"));
    auto* window = new QHBoxLayout(m_groupWindow);
    auto* relative = MakeCtrl<QRadioButton>(m_groupWindow, "radio", 10101);
    relative->setText(QStringLiteral("Relative"));
    auto* absolute = MakeCtrl<QRadioButton>(m_groupWindow, "radio", 10100);
    absolute->setText(QStringLiteral("Absol&ute"));
    // Relative must come first: the stored window type is the position in this list, and
    // ControlTexts reads position 1 as absolute.
    for (QRadioButton* b : {relative, absolute}) {
        b->setEnabled(false);
        window->addWidget(b);
        m_windowType << b;
    }
    ion->addWidget(m_groupWindow, 0, 1);

    // A widget of its own, so that the labels and the edit can be shown or hidden in one step.
    m_coelutionRow = new QWidget(m_groupIonRatio);
    auto* coelution = new QHBoxLayout(m_coelutionRow);
    coelution->setContentsMargins(0, 0, 0, 0);
    m_editCoelution = MakeCtrl<CKW_DoubleEditCtrl>(m_coelutionRow, "edit", 10091);
    m_editCoelution->setReadOnly(true);
    coelution->addWidget(MakeLabel(m_coelutionRow, 10106, QStringLiteral("&Qualifier ion coelution:"), m_editCoelution));
    coelution->addWidget(m_editCoelution);
    coelution->addWidget(MakeLabel(m_coelutionRow, 10108, QStringLiteral("min")));
    ion->addWidget(m_coelutionRow, 4, 0, 1, 2);

    m_labelNonMs = MakeLabel(m_groupIonRatio, 10107,
                             QStringLiteral("Ion Ratio Confirmation is unavailable as a non-MS detector type has been "
                                            "specified on the Identification tab."));
    m_labelNonMs->setWordWrap(true);
    m_labelNonMs->hide();
    ion->addWidget(m_labelNonMs, 5, 0, 1, 2);
    outer->addWidget(m_groupIonRatio);
    outer->addStretch(1);

    // Every stored grid edit, and rows deleted with the Delete key, mark the page.
    for (COcxGrid* grid : std::initializer_list<COcxGrid*>{m_gridMassInt, m_gridIonRatio3, m_gridIonRatio2})
        connect(grid, &COcxGrid::GridModified, this, [this] { SetModified(true); });
}

// Renews the limits and decimals of the mass columns before each grid exchange, so the grids
// follow the component's current mass precision. The percentage columns have fixed settings and
// are left as SetupGrids made them.
void CIdentCompPage2::SetMassColumns() {
    const CPostProcessingMassLimits limits;
    const int nDecimals = m_pComponent->MassPrecision();
    m_gridMassInt->SetupColumn(0, 0, 10840, QString(), kOcxCellNumber, limits.GetMinMassLimit(),
                               limits.GetMaxMassLimit(), nDecimals, 0);
    for (CIRCGrid* grid : {m_gridIonRatio3, m_gridIonRatio2})
        grid->SetupColumn(0, 0, 10840, QString(), kOcxCellNumber, limits.GetMinMassLimit(), limits.GetMaxMassLimit(),
                          nDecimals, 1);
}

void CIdentCompPage2::SetupGrids() {
    const CPostProcessingMassLimits limits;
    const int nDecimals = m_pComponent->MassPrecision();
    // A component without pairs still gets one row, so there is a place to type the first one;
    // five pairs give five rows.
    const int nPairs = std::max(1, m_pComponent->NumMIPairs());
    m_gridMassInt->m_bKeepBlankRow = 1;
    m_gridMassInt->SetupSheet(nPairs, 2, 0);
    m_gridMassInt->SetupColumn(0, 0, 10840, QString(), kOcxCellNumber, limits.GetMinMassLimit(),
                               limits.GetMaxMassLimit(), nDecimals, 0);
    m_gridMassInt->SetupColumn(0, 1, 10841, QString(), kOcxCellNumber, 0.0, 100.0, 2, 0);
    // The pairs are sorted before the grid is given the component, so the rows follow the sorted
    // order.
    m_pComponent->SortMIPairs();
    m_gridMassInt->SetComponent(m_pComponent);
    m_gridMassInt->SetMaxRow(nPairs);
    m_gridMassInt->OcxCreate(0);

    const int nTests = std::max(1, m_pComponent->NumIonRatioConfirmIons());
    m_gridIonRatio3->m_bKeepBlankRow = 1;
    m_gridIonRatio3->SetupSheet(nTests, 3, 0);
    // This grid has mass, target % and window % columns. The two-column grid below leaves out the
    // middle one, and this flag tells the shared grid class which form it has.
    m_gridIonRatio3->m_bThreeColumns = 1;
    m_gridIonRatio3->SetupColumn(0, 0, 10840, QString(), kOcxCellNumber, limits.GetMinMassLimit(),
                                 limits.GetMaxMassLimit(), nDecimals, 1);
    m_gridIonRatio3->SetupColumn(0, 1, 10849, QString(), kOcxCellNumber, 0.0, 100.0, 2, 1);
    m_gridIonRatio3->SetupColumn(0, 2, 10848, QString(), kOcxCellNumber, 0.0, 100.0, 2, 1);
    m_gridIonRatio3->SetComponent(m_pComponent);
    m_gridIonRatio3->OcxCreate(0);

    m_gridIonRatio2->m_bKeepBlankRow = 1;
    m_gridIonRatio2->SetupSheet(nTests, 2, 0);
    m_gridIonRatio2->m_bThreeColumns = 0;
    m_gridIonRatio2->SetupColumn(0, 0, 10840, QString(), kOcxCellNumber, limits.GetMinMassLimit(),
                                 limits.GetMaxMassLimit(), nDecimals, 1);
    m_gridIonRatio2->SetupColumn(0, 1, 10848, QString(), kOcxCellNumber, 0.0, 100.0, 2, 1);
    m_gridIonRatio2->SetComponent(m_pComponent);
    m_gridIonRatio2->OcxCreate(0);
}

// Matches the row counts to the component, with at least one row each, and then goes back to the
// first row and scrolls it into view. DoDataExchange calls this before it fills or saves the
// grids.
void CIdentCompPage2::ResizeGrids() {
    const int nPairs = std::max(1, m_pComponent->NumMIPairs());
    const int nTests = std::max(1, m_pComponent->NumIonRatioConfirmIons());
    const std::pair<COcxGrid*, int> grids[] = {{m_gridMassInt, nPairs}, {m_gridIonRatio3, nTests}, {m_gridIonRatio2, nTests}};
    for (const auto& [grid, rows] : grids) {
        grid->ResizeGrid(rows, 0);
        grid->OnOcxRowChange(0, true);
        grid->OnOcxScrollIntoView(0, 0, true);
    }
}

CMerovanDoc* CIdentCompPage2::Doc() const {
    const CIdentCompSheet* pSheet = IdentSheetOf(this);
    return pSheet ? pSheet->GetDocument() : nullptr;
}

// False when there is no sheet, document or options, so the spectrum search and ion ratios stay
// available in those cases.
bool CIdentCompPage2::ExclusionFlag() const {
    const CMerovanDoc* pDoc = Doc();
    const COptions* pOptions = pDoc ? pDoc->GetOptions() : nullptr;
    return pOptions && pOptions->SpectralSwitchOff() != 0;
}

bool CIdentCompPage2::OnInitDialog() {
    if (CIdentCompSheet* pSheet = IdentSheetOf(this))
        m_pComponent = pSheet->m_pWorkComponent;
    CMerovanDoc* pDoc = Doc();
    // The document keeps the decimals for the minimum peak height, so that the edit here and
    // SaveOldValuesFromComponent format the number alike.
    if (pDoc)
        pDoc->m_nPageDecimals1 = 1;
    // The first values are starting values; a load replaces them with the component's. The ranges
    // that follow them are what CheckEntries tests against, for example 0 to 0.1 for the
    // coelution.
    m_editMinPeakHeight->Initialize(1.0, 0.0, 999.0, 5, pDoc ? pDoc->m_nPageDecimals1 : 1, 0, 0);
    m_editForward->Initialize(0, 0, 1000, 4, 1, 0);
    m_editReverse->Initialize(0, 0, 1000, 4, 1, 0);
    m_editMatch->Initialize(0, 0, 100, 3, 1, 0);
    m_editCoelution->Initialize(0.025, 0.0, 0.1, 5, 3, 0, 0);
    m_editStandard->Initialize(1, 1, 100, 3, 1, 0);
    if (m_pComponent)
        SetupGrids();
    // With the exclusion flag set, the spectrum search and ion ratio controls are hidden from the
    // start. UpdateSelectionLayout is given the same flag on later changes.
    if (ExclusionFlag()) {
        m_radioSpectrum->hide();
        m_checkIonRatio->setChecked(false);
        m_groupIonRatio->hide();
    }
    if (m_pComponent && m_pComponent->DetectorType() != 0)
        m_radioSpectrum->hide();
    // Set after SetupGrids and before the base class runs. Until then DoDataExchange leaves the
    // grids alone, since they would have no columns or component yet.
    m_bGridsReady = true;
    const bool bResult = CCompPage::OnInitDialog();
    SetModified(false);
    // Taken last, when the controls hold the loaded values.
    SaveOldValuesFromControls();
    return bResult;
}

// The selection and the minimum height pass through local variables that start with the
// component's values. They are written back in the storing branch, so a mere check leaves the
// component's two values as they were.
void CIdentCompPage2::DoDataExchange(CDataExchange* pDX) {
    if (!m_pComponent)
        return;
    CComponentIO& c = *m_pComponent;
    int nSelection = c.peak_det_index();
    double dMinHeight = c.MinPeakHeightSN();
    DDX_Radio(pDX, {m_radioSpectrum, m_radioHighest, m_radioNearest}, nSelection);
    DDX_Text(pDX, m_editMinPeakHeight, dMinHeight);
    if (pDX->Loading()) {
        // Shown only: the thresholds, the coelution, the switch, the target method and the
        // window type keep their stored values.
        m_editForward->SetValue(int(c.ForwardThreshold()));
        m_editReverse->SetValue(int(c.ReverseThreshold()));
        m_editMatch->SetValue(int(c.MatchThreshold()));
        m_editCoelution->SetValue(c.QualifierIonCoelution());
        m_editStandard->SetValue(c.IonRatioTargetStandard());
        // The exclusion flag clears the box on the page but leaves the stored setting alone, as
        // the storing branch does not write it.
        m_checkIonRatio->setChecked(c.IonRatioEnabled() != 0 && !ExclusionFlag());
        int nMethod = c.IonRatioTargetMethod();
        DDX_Radio(pDX, m_targetMethod, nMethod);
        int nWindow = c.IonRatioWindowType();
        DDX_Radio(pDX, m_windowType, nWindow);
    } else if (pDX->Storing()) {
        // With no button checked the selection is negative and is stored as 0, the spectrum
        // search. ControlTexts makes the same choice for the log.
        c.peak_det_index(nSelection < 0 ? 0 : nSelection);
        c.MinPeakHeightSN(dMinHeight);
    }
    // The grids are skipped when an earlier field has already failed, so their rows are not saved
    // from a page that is being refused.
    if (m_bGridsReady && !pDX->Failed()) {
        SetMassColumns();
        ResizeGrids();
        for (COcxGrid* grid : std::initializer_list<COcxGrid*>{m_gridMassInt, m_gridIonRatio3, m_gridIonRatio2}) {
            if (pDX->Loading()) {
                grid->DDX_FillOcxControl();
            } else if (!grid->DDX_SaveOcxControl()) {
                // The cell has told the user; its editor stays open.
                pDX->Fail(grid);
                // The first grid that cannot be saved ends the loop, which leaves the remaining
                // grids unsaved in this exchange.
                break;
            }
        }
        // The layout depends on the buttons, so it follows the load. The false argument keeps the
        // page from being marked as modified.
        if (pDX->Loading())
            UpdateSelectionLayout(false);
    }
    // The algorithm may have changed on the other page, so this is decided again on each exchange,
    // in both directions.
    UpdateMinPeakHeightVisibility();
}

// Checks the edits in this order and returns at the first failure. Grid cells are not part of it;
// DoDataExchange learns about them when it saves the grids.
bool CIdentCompPage2::CheckEntries() {
    for (CKW_EditCtrl* e : std::initializer_list<CKW_EditCtrl*>{m_editMinPeakHeight, m_editForward, m_editReverse,
                                                                 m_editMatch, m_editStandard, m_editCoelution})
        if (!e->CheckValue())
            return false;
    return true;
}

bool CIdentCompPage2::OnApply() {
    return ApplyIdentPage(this);
}

void CIdentCompPage2::OnPeakSelection() {
    UpdateSelectionLayout(true);
}

// The minimum height is shown for two of the algorithms. The choice is read from the component, so
// a change on the Identification page has to be stored there before it takes effect here.
void CIdentCompPage2::UpdateMinPeakHeightVisibility() {
    const int nAlgorithm = m_pComponent ? m_pComponent->PeakDetectionAlgorithm() : 0;
    const bool bShow = nAlgorithm == identsheet::kSorvane || nAlgorithm == identsheet::kKelvo;
    m_labelMinPeakHeight->setVisible(bShow);
    m_editMinPeakHeight->setVisible(bShow);
}

// Asks the shared rules for a layout and applies it. User clicks pass true and mark the page; a
// load passes false.
void CIdentCompPage2::UpdateSelectionLayout(bool bSetModified) {
    const int nDevice = m_pComponent ? m_pComponent->DetectorType() : 0;
    // The count is tested first so that position 3, the manual method, exists before it is read.
    const bool bManual = m_targetMethod.size() == 4 && m_targetMethod[3]->isChecked();
    const identsheet::DetectionLayout l =
        identsheet::LayoutForSelection(m_radioSpectrum->isChecked(), nDevice, ExclusionFlag(), bManual);
    m_radioSpectrum->setVisible(l.bSpectrumButton);
    m_labelNonMs->setVisible(l.bNonMsNotice);
    m_gridMassInt->setVisible(l.bSpectrumSearch);
    if (l.bSpectrumSearch)
        m_gridMassInt->SetRowHeight(1, 1, 250, 1);
    m_groupThresholds->setVisible(l.bSpectrumSearch);
    // The group also stays visible when the rules ask for the group alone. Its ion ratio controls
    // are then hidden one by one below, which leaves room for the notice about non-MS detectors.
    m_groupIonRatio->setVisible(l.bIonRatio || l.bIonRatioGroupOnly);
    for (QWidget* w : {static_cast<QWidget*>(m_checkIonRatio), static_cast<QWidget*>(m_groupWindow), m_coelutionRow})
        w->setVisible(l.bIonRatio);
    m_groupTargetMethod->hide();
    m_gridIonRatio3->setVisible(l.bIonRatio && l.bThreeColumnGrid);
    m_gridIonRatio2->setVisible(l.bIonRatio && !l.bThreeColumnGrid);
    // Clears the box without changing the component, which keeps its stored ion ratio setting.
    if (l.bUncheckIonRatio)
        m_checkIonRatio->setChecked(false);
    if (bSetModified)
        SetModified(true);
}

// Returns the five audit texts in a fixed order that SaveOldValuesFromControls and
// LogChangesForRow read by position.
QStringList CIdentCompPage2::ControlTexts() const {
    const int nSelection = m_radioHighest->isChecked() ? 1 : m_radioNearest->isChecked() ? 2 : 0;
    const int nChecked = GetCheckedRadio(10094, 10099);
    // Turns the checked button's control number into the method number: 10098 becomes 2, for
    // example. No checked button gives 0, the weighted average.
    const int nMethod = nChecked == 10097 ? 1 : nChecked == 10098 ? 2 : nChecked == 10099 ? 3 : 0;
    return {TranslatePeakDetIndexToString(nSelection), m_editMinPeakHeight->text(),
            m_checkIonRatio->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), TargetMethodText(nMethod),
            m_windowType[1]->isChecked() ? QStringLiteral("Absolute") : QStringLiteral("Relative")};
}

void CIdentCompPage2::SaveOldValuesFromControls() {
    const QStringList t = ControlTexts();
    m_strOldPeakSelection = t[0];
    m_strOldMinPeakHeight = t[1];
    m_strOldIonRatio = t[2];
    m_strOldTargetMethod = t[3];
    m_strOldWindowType = t[4];
    // The rows come from the component rather than from the grids, because the grids store their
    // edits there.
    m_oldMassPairs = MassPairs(m_pComponent);
    m_oldIonRatioTests = IonRatioTests(m_pComponent);
}

// Builds the snapshot from stored values instead of the controls. Without a component the earlier
// snapshot is kept.
void CIdentCompPage2::SaveOldValuesFromComponent() {
    if (!m_pComponent)
        return;
    const CComponentIO& c = *m_pComponent;
    const CMerovanDoc* pDoc = Doc();
    m_strOldPeakSelection = TranslatePeakDetIndexToString(c.peak_det_index());
    OV_STRING_FORMAT_NumberToString(c.MinPeakHeightSN(), m_strOldMinPeakHeight, 9, pDoc ? pDoc->m_nPageDecimals1 : 1,
                                    0x10002, 0);
    // As the box shows it: the exclusion flag keeps it clear.
    m_strOldIonRatio = c.IonRatioEnabled() == 1 && !ExclusionFlag() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    m_strOldTargetMethod = TargetMethodText(c.IonRatioTargetMethod());
    m_strOldWindowType = c.IonRatioWindowType() == 1 ? QStringLiteral("Absolute") : QStringLiteral("Relative");
    m_oldMassPairs = MassPairs(m_pComponent);
    m_oldIonRatioTests = IonRatioTests(m_pComponent);
}

void CIdentCompPage2::LogChangesForRow(int nRow) {
    const QStringList t = ControlTexts();
    LogIdentPageChange(this, m_strOldPeakSelection, t[0], QStringLiteral("Peak Detection Type"), kEdit, nRow);
    LogIdentPageChange(this, m_strOldMinPeakHeight, t[1], QStringLiteral("Min Pk Ht (S/N)"), kEdit, nRow);
    LogIdentPageChange(this, m_strOldIonRatio, t[2], QStringLiteral("Ion Ratio Confirmation"), kEdit, nRow);
    LogIdentPageChange(this, m_strOldTargetMethod, t[3], QStringLiteral("Target Calculation Method"), kEdit, nRow);
    LogIdentPageChange(this, m_strOldWindowType, t[4], QStringLiteral("Window %"), kEdit, nRow);

    // These are the component's current rows, so grid edits have to be stored before this runs to
    // appear in the log.
    const QList<CMIPair> pairs = MassPairs(m_pComponent);
    const QList<CIonRatioTest> tests = IonRatioTests(m_pComponent);
    LogGridRows(MassPairTexts(m_oldMassPairs), MassPairTexts(pairs), QStringLiteral("Mass/Intensity Pair"), nRow);
    LogGridRows(IonRatioTexts(m_oldIonRatioTests), IonRatioTexts(tests), QStringLiteral("Ion Ratio Test"), nRow);
    // The row snapshots are renewed so that another call does not log the same row changes again.
    // The five texts above are not renewed here and wait for one of the SaveOldValues methods.
    m_oldMassPairs = pairs;
    m_oldIonRatioTests = tests;
}

// Writes each pair as mass, comma, intensity. The mass must stay in front, because LogGridRows
// takes the text before the first comma as the row's key.
QStringList CIdentCompPage2::MassPairTexts(const QList<CMIPair>& pairs) const {
    const int nDecimals = m_pComponent ? m_pComponent->MassPrecision() : 2;
    QStringList texts;
    for (const CMIPair& p : pairs)
        texts << CellText(p.Mass(), nDecimals) + QStringLiteral(", ") + CellText(p.Intensity(), 2);
    return texts;
}

QStringList CIdentCompPage2::IonRatioTexts(const QList<CIonRatioTest>& tests) const {
    // The target % is a column of the Manual target method's grid only.
    const int nDecimals = m_pComponent ? m_pComponent->MassPrecision() : 2;
    const bool bTarget = m_pComponent && m_pComponent->IonRatioTargetMethod() == 3;
    QStringList texts;
    // With the manual method a row reads mass, target %, window %; otherwise the target is left
    // out. Old and new rows are both formatted with the current method, so they have the same
    // number of parts.
    for (const CIonRatioTest& t : tests) {
        QString text = CellText(t.Mass(), nDecimals);
        if (bTarget)
            text += QStringLiteral(", ") + CellText(t.TargetPercent(), 2);
        texts << text + QStringLiteral(", ") + CellText(t.WindowPercent(), 2);
    }
    return texts;
}

void CIdentCompPage2::LogGridRows(const QStringList& oldRows, const QStringList& newRows, const QString& strItem,
                                  int nRow) {
    // A row is known by its mass, the first cell.
    auto mass = [](const QString& row) { return row.section(QLatin1Char(','), 0, 0); };
    for (const identsheet::RowChange& change : identsheet::RowChanges(oldRows, newRows, mass)) {
        // A negative index means the row is missing on that side, and its text stays empty. No old
        // row makes it an addition, no new row a deletion, and a row on both sides an edit.
        QString strOld = change.nOld >= 0 ? oldRows[change.nOld] : QString();
        const QString strNew = change.nNew >= 0 ? newRows[change.nNew] : QString();
        const QString strAction = change.nOld < 0   ? QStringLiteral("Add")
                                  : change.nNew < 0 ? QStringLiteral("Delete")
                                                    : kEdit;
        LogIdentPageChange(this, strOld, strNew, strItem, strAction, nRow);
    }
}
