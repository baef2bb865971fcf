/*
 * Shows the result grids of one component, with the bracket in use and its calibration file above
 * them, and follows the document as these change. The constructor builds only the form;
 * OnInitialUpdate makes the grids and has to run before OnUpdate accepts a hint. RefreshView fits
 * the number of tabs to the view-all setting and reloads them, while OnUpdate reloads or selects
 * within the tabs that exist. A bracket chosen in the box goes through SelectBracket to the
 * document, and OnBracketChanged gives the new file to the view and its grids. A slot of m_pTabs
 * is null while its tab is absent, so loops over it test each pointer.
 */
#include "views/ResultsView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>

#include "compliance/AppServices.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/Hints.h"
#include "suite/dorvex/CalibrationFile.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/ResultDecimals.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloGlobalData.h"
#include "views/ResultsGridTab.h"

namespace {

// The limits and decimals are read only when bNumeric is set; the other columns use just the
// tooltip's string number.
struct ColumnSetup {
    unsigned nTip;
    bool bNumeric;
    double dMin;
    double dMax;
    unsigned nPlaces;
};

// The numbers' decimals are the program's result decimals, which the reports use too.
using namespace resultdecimals;
// Entry c - 1 belongs to grid column c, so tip 1114 is column 5 and tip 1123 is column 15. The
// entries must stay in the order of the results layout.
constexpr ColumnSetup kColumnSetup[kResultsColumns] = {
    {1110, false, 0, 0, 0},
    {1111, false, 0, 0, 0},
    {1112, false, 0, 0, 0},
    {1113, false, 0, 0, 0},
    {1114, true, -1e100, 1e100, kResponse},
    {1115, true, -1e100, 1e100, kResponse},
    {1116, true, -1e100, 1e100, kRatio},
    {1117, true, -1e100, 1e100, kAmount},
    {1118, true, -1e100, 1e100, kAmount},
    {1119, true, -1e100, 1e100, kPercent},
    {1120, true, -1e100, 1e100, kPercent},
    {1121, false, 0, 0, 0},
    {1103, false, 0, 0, 0},
    {1122, false, 0, 0, 0},
    {1123, true, 0.0, 10000.0, kRetentionTime},
    {1124, false, 0, 0, 0},
    {1125, false, 0, 0, 0},
};

// Without a document or a KVR file the answer is false, and the view then speaks of brackets.
bool IsGroupMode(CMerovanDoc* pDoc) {
    return pDoc && pDoc->GetKVRFile() && pDoc->GetKVRFile()->GetOptions().IsGroupMode();
}

} // namespace

CResultsView::CResultsView(CMerovanDoc* pDoc, QWidget* pParent)
    : CKW_FormView(kResultsViewTemplate, pParent), m_pDoc(pDoc) {
    setObjectName(QStringLiteral("CResultsView"));
    // The view can be built without a document; it then has no file and no component, and later
    // methods test for that.
    if (m_pDoc) {
        m_pTalloFile = m_pDoc->GetTalloFile();
        m_pShownComponent = m_pDoc->GetCurrentComponent();
        m_bViewAllSamples = m_pDoc->m_nViewAllSamples != 0;
    }
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(2);
    m_pBracketLabel = new QLineEdit(this);
    m_pBracketLabel->setReadOnly(true);
    m_pBracketLabel->setFrame(false);
    m_pBracketLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pBracketLabel->setFocusPolicy(Qt::NoFocus);
    SetDlgItemId(m_pBracketLabel, IDC_BRACKET_IN_USE_LABEL);
    m_pBracketCombo = new QComboBox(this);
    m_pBracketCombo->setToolTip(tr("Current Bracket or Group in use"));
    m_pBracketCombo->setMinimumContentsLength(10);
    SetDlgItemId(m_pBracketCombo, IDC_BRACKET_IN_USE);
    auto* calLabel = new QLabel(tr("Calibration File"), this);
    m_pCalibrationEdit = new QLineEdit(this);
    m_pCalibrationEdit->setReadOnly(true);
    m_pCalibrationEdit->setToolTip(tr("Calibration file in use"));
    SetDlgItemId(m_pCalibrationEdit, IDC_CALIBRATION_FILE_IN_USE);
    m_pTabWnd = new CGridTabWnd(this);
    SetDlgItemId(m_pTabWnd, IDC_RESULTS_TABS);
    layout->addWidget(m_pBracketLabel, 0, 0);
    layout->addWidget(m_pBracketCombo, 0, 1);
    layout->addWidget(calLabel, 0, 2);
    layout->addWidget(m_pCalibrationEdit, 0, 3);
    layout->setColumnStretch(3, 1);
    layout->addWidget(m_pTabWnd, 1, 0, 1, 4);
    layout->setRowStretch(1, 1);
    // Qt sends activated only for a choice by the user, so setting the index from code does not
    // start a bracket change.
    connect(m_pBracketCombo, &QComboBox::activated, this, [this](int) { OnSelChangeBracket(); });
    MapCommands();
    // The view is registered last, when all the widgets that a hint may reach exist.
    if (m_pDoc)
        m_pDoc->AddView(this);
}

CResultsView::~CResultsView() {
    // The view leaves the document first, so that no hint arrives while the grids are being
    // deleted.
    if (m_pDoc)
        m_pDoc->RemoveView(this);
    // The grids are deleted here, from the last to the first, ahead of the tab window. A deleted
    // QObject leaves its parent, so Qt does not delete it a second time.
    for (int i = 4; i >= 0; --i) {
        delete m_pTabs[size_t(i)];
        m_pTabs[size_t(i)] = nullptr;
    }
}

// The view is handed out only after OnInitialUpdate, since before that it has no grids and ignores
// hints.
QWidget* CResultsView::CreateObject(CMerovanDoc* pDoc, QWidget* pParent) {
    auto* pView = new CResultsView(pDoc, pParent);
    pView->OnInitialUpdate();
    return pView;
}

void CResultsView::DoDataExchange(bool bSaveAndValidate) {
    if (!m_pCalibrationEdit)
        return;
    // True copies the field's text into the string, false the string into the field.
    if (bSaveAndValidate)
        m_strCalibrationStatus = m_pCalibrationEdit->text();
    else
        m_pCalibrationEdit->setText(m_strCalibrationStatus);
}

// Counts from 0, with -1 for no file, so that adding 1 gives either a grid row or 0 for none.
int CResultsView::SavedRow() const {
    return m_pTalloFile ? m_pTalloFile->GetTalloInfo().GetResultGridRow() : -1;
}

void CResultsView::SetSavedRow(int nRow) {
    if (m_pTalloFile)
        m_pTalloFile->GetTalloInfo().SetResultGridRow(nRow);
}

// ---------------------------------------------------------------------------------
// Grids and tabs

CResultsGridTab* CResultsView::MakeGrid(int nTab) {
    // The caller stores the grid in m_pTabs and then calls GiveSiblings; until then the grid knows
    // none of the others. The file is set early because the grid's result info is reached through
    // it.
    auto* pGrid = new CResultsGridTab(m_pTabWnd);
    pGrid->setObjectName(QStringLiteral("resultsGrid%1").arg(nTab));
    pGrid->m_pView = this;
    pGrid->m_pTalloFile = m_pTalloFile;
    pGrid->FillLevelLists();
    pGrid->SetTabIndex(nTab);
    m_pTabWnd->AttachWnd(pGrid, QString::fromLatin1(kResultsTabNames[nTab]));
    SetupColumns(pGrid);
    return pGrid;
}

// Has to run after each change to m_pTabs. Empty slots are passed on as null too, which clears the
// pointers to deleted grids from those that remain.
void CResultsView::GiveSiblings() {
    for (CResultsGridTab* pGrid : m_pTabs)
        if (pGrid)
            for (int j = 0; j < 5; ++j)
                pGrid->SetSiblingTab(j, m_pTabs[size_t(j)]);
}

void CResultsView::SetupColumns(CResultsGridTab* pGrid) {
    for (ROWCOL c = 1; c <= kResultsColumns; ++c) {
        const ColumnSetup& s = kColumnSetup[c - 1];
        if (s.bNumeric)
            pGrid->SetCellValidRange(0, c, s.nTip, false, s.dMin, s.dMax, 2, s.nPlaces, 0.0, 0.0);
        else
            pGrid->SetCellTooltip(0, c, s.nTip);
    }
    // Names cut in the middle: batches name their files and samples alike up to the end.
    for (ROWCOL c : {kColFileName, kColSampleName, kColSampleID})
        pGrid->SetColumnElideMode(c, Qt::ElideMiddle);
}

void CResultsView::OnInitialUpdate() {
    if (IsInitialUpdateDone())
        return;
    CKW_FormView::OnInitialUpdate();
    FillBracketCombo();
    ShowCalibrationFileStatus();
    {
        // Signals are held back while tabs are attached, so that no tab change is reported before
        // m_pTabs is filled and the siblings are known.
        const QSignalBlocker block(m_pTabWnd);
        for (int i = 0; i < 5; ++i)
            m_pTabs[size_t(i)] = MakeGrid(i);
    }
    GiveSiblings();
    if (m_pTalloFile)
        m_pTalloFile->GetTalloInfo().SetResultsType(kResultsStandard);
    // Tab 1 belongs to the Standard type set just above; apart from All at tab 0, a type's tab is
    // its number plus 1. RefreshView relies on this value to pick the tab.
    m_nCurrentTab = 1;
    RefreshView();
    m_bLayoutReady = true;
    // RefreshView hides columns only in tabs it has just added, so the grids made above get their
    // hidden columns here.
    if (m_pDoc && m_pDoc->GetResultColumns())
        ApplyHiddenColumns(m_pDoc->GetResultColumns());
    // The starting tab: All for a result file, or a component without standards.
    const bool bFromResultFile = m_pDoc && m_pDoc->m_nSource == kSourceResultFile;
    if (m_pTalloFile) {
        // A result file opens on All in every case. Otherwise All is chosen only if the component
        // has no standard rows and the type is still Standard, so that the view does not open on
        // an empty grid.
        CTalloInfo& info = m_pTalloFile->GetTalloInfo();
        if (bFromResultFile)
            info.SetResultsType(kResultsAll);
        else if (m_pShownComponent && (*m_pShownComponent)[kResultsStandard].NumResultRows() == 0
                 && info.GetResultsType() == kResultsStandard)
            info.SetResultsType(kResultsAll);
    }
    LayoutTabWindow(width(), height());
    const bool bAll = bFromResultFile || (m_pTalloFile && m_pTalloFile->GetTalloInfo().GetResultsType() == kResultsAll);
    SwitchTab(bAll ? 0 : 1);
}

// Brings the tabs to three or five, reloads them, then shows the current tab and goes to the saved
// row. The rows have to be loaded before a row can become current.
bool CResultsView::RefreshView() {
    if (m_pDoc)
        m_bViewAllSamples = m_pDoc->m_nViewAllSamples != 0;
    // A Blanks or Unknowns tab that goes while it is shown leaves the All tab shown.
    bool bTabGone = false;
    if (!m_bViewAllSamples && m_pTabWnd->GetTabCount() > 3) {
        // Read before the tabs are removed: tabs 3 and 4 are the ones that go, so a current tab
        // above 2 is lost.
        bTabGone = m_nCurrentTab > 2;
        // Tab 4 goes before tab 3, because removing 3 first would move 4 into its place. Each grid
        // leaves the tab window before it is deleted.
        for (int i : {4, 3}) {
            m_pTabWnd->RemoveTab(i);
            delete m_pTabs[size_t(i)];
            m_pTabs[size_t(i)] = nullptr;
        }
        GiveSiblings();
    } else if (m_bViewAllSamples && m_pTabWnd->GetTabCount() < 4) {
        const QSignalBlocker block(m_pTabWnd);
        // Made in rising order, so that a tab's position stays equal to its index in m_pTabs.
        for (int i : {3, 4})
            m_pTabs[size_t(i)] = MakeGrid(i);
        GiveSiblings();
        if (m_pDoc && m_pDoc->GetResultColumns())
            for (int i : {3, 4})
                m_pTabs[size_t(i)]->ApplyHiddenColumns(m_pDoc->GetResultColumns());
    }
    SetViewAllSamples(m_bViewAllSamples);
    ReloadAllTabs();
    if (bTabGone) {
        // Shown and activated (its current row the current sample), as a click on it
        // would; the tab window may show it already without having said so.
        m_nCurrentTab = 0;
        if (m_pTabWnd->currentIndex() == 0)
            m_pTabs[0]->ActivateTab(0);
    }
    SwitchTab(m_nCurrentTab);
    // Saved row 4 becomes grid row 5, and -1 becomes 0, which means no sample. The flag leaves out
    // kScrollInView, which the default would include.
    if (CResultsGridTab* pGrid = Grid(m_nCurrentTab))
        pGrid->SetCurrentCell(ROWCOL(SavedRow() + 1), 1, CGridWnd::kUpdate);
    return true;
}

void CResultsView::SwitchTab(int nTab) {
    // The number is set before the tab window switches, so code that runs during the switch
    // already finds the new tab.
    m_nCurrentTab = nTab;
    m_pTabWnd->SwitchTab(nTab);
}

void CResultsView::ReloadAllTabs() {
    for (CResultsGridTab* pGrid : m_pTabs)
        if (pGrid)
            pGrid->LoadComponent(m_pShownComponent);
    m_pTabWnd->update();
}

void CResultsView::SetViewAllSamples(bool bViewAll) {
    m_bViewAllSamples = bViewAll;
    // Only the All grid is told; it passes the setting to the document when samples are deleted.
    if (m_pTabs[0])
        m_pTabs[0]->SetViewAllSamples(bViewAll);
}

void CResultsView::ApplyHiddenColumns(const CResultColumns* pColumns) {
    const bool bWas = m_pTabWnd->LockWindowUpdate(true);
    for (CResultsGridTab* pGrid : m_pTabs)
        if (pGrid)
            pGrid->ApplyHiddenColumns(pColumns);
    m_pTabWnd->update();
    m_pTabWnd->LockWindowUpdate(bWas);
}

CResultsGridTab* CResultsView::CurrentGrid() const {
    return Grid(m_nCurrentTab);
}

void CResultsView::LayoutTabWindow(int, int) {
    // Resize events can arrive before the grids are made and loaded; the flag is set in
    // OnInitialUpdate once they are.
    if (!m_bLayoutReady)
        return;
    // The layout keeps the tab window at the form's right edge and full height.
    if (CResultsGridTab* pGrid = CurrentGrid())
        pGrid->Redraw();
}

void CResultsView::resizeEvent(QResizeEvent* event) {
    CKW_FormView::resizeEvent(event);
    LayoutTabWindow(event->size().width(), event->size().height());
}

void CResultsView::OnActivateView(bool) {}

// ---------------------------------------------------------------------------------
// Hints

void CResultsView::OnUpdate(CView* pSender, long lHint, CTalloGlobalData* pHint) {
    // The view's own hints are skipped, such as the one OnBracketChanged sends with this view as
    // sender. Hints from the grids carry no sender and do arrive here.
    if (pSender == this || !IsInitialUpdateDone())
        return;
    switch (lHint) {
    case kHintResultsReload:
    case kHintResultsRefresh:
    case kHintResultsChanged:
    case kHintComponentChanged: {
        // The component is fetched again instead of reusing the stored pointer, since the hint may
        // mean that another one is current.
        m_pShownComponent = m_pDoc ? m_pDoc->GetCurrentComponent() : nullptr;
        for (int i = 0; i < 5; ++i)
            if (CResultsGridTab* pGrid = m_pTabs[size_t(i)]; pGrid && (i < 3 || m_bViewAllSamples))
                pGrid->LoadComponent(m_pShownComponent);
        if (CResultsGridTab* pGrid = CurrentGrid()) {
            ROWCOL r = 0, c = 0;
            if (pGrid->GetCurrentCell(r, c)) {
                // The grid's own row is saved before SelectRow reads it as the former row, as
                // ActivateTab does. False keeps SelectRow from sending a further hint while this
                // one is being handled.
                SetSavedRow(int(r) - 1);
                pGrid->SelectRow(r, c, false);
            } else if (pGrid->GetResultRowCount() > 0) {
                pGrid->SelectRow(1, 1, false);
            } else {
                SetSavedRow(-1);
                pGrid->SelectRow(0, 1, false);
            }
            pGrid->Redraw();
        }
        UpdateData(false);
        break;
    }
    case kHintSelectResultRow: {
        // A row can be pointed out only in All or Standard; from any other tab the view changes to
        // Standard first.
        if (m_nCurrentTab != 0 && m_nCurrentTab != 1)
            SwitchTab(1);
        CResultsGridTab* pGrid = CurrentGrid();
        if (!pGrid || !pHint)
            return;
        int nRow = pHint->Row();
        if (m_nCurrentTab == 0) {
            m_pShownComponent = m_pDoc ? m_pDoc->GetCurrentComponent() : nullptr;
            if (!m_pShownComponent)
                return;
            // The hint's row counts within its own type and has to be turned into a row of the All
            // grid. The result counts from 1 and SelectResultRow from 0: grid row 7 is passed as 6
            // and becomes 7 again there.
            nRow = m_pShownComponent->GetAllTabGridRow(pHint->ResultsType(), pHint->Row(), m_bViewAllSamples) - 1;
        } else if (pHint->ResultsType() + 1 != m_nCurrentTab) {
            return;
        }
        // True sends the selection on to the other views, so that the plots follow.
        pGrid->SelectResultRow(nRow, true);
        break;
    }
    default:
        break;
    }
}

// Goes through RefreshView and not just a reload, so the tabs are also matched to the view-all
// setting.
void CResultsView::UpdateComponent() {
    m_pShownComponent = m_pDoc ? m_pDoc->GetCurrentComponent() : nullptr;
    RefreshView();
}

// ---------------------------------------------------------------------------------
// Brackets

void CResultsView::FillBracketCombo() {
    const QSignalBlocker block(m_pBracketCombo);
    m_pBracketCombo->clear();
    const bool bGroup = IsGroupMode(m_pDoc);
    m_pBracketLabel->setText(bGroup ? tr("Group in use") : tr("Bracket in use"));
    CKVRFile* pKVR = m_pDoc ? m_pDoc->GetKVRFile() : nullptr;
    // Without a bracket in use the box gets one blank entry, and its label still names the mode.
    if (!pKVR || pKVR->GetBracketNumInUse() == -1) {
        m_pBracketCombo->addItem(QString());
        m_pBracketCombo->setCurrentIndex(0);
        return;
    }
    // Entries are named from 1 and indexed from 0, so index 2 reads "Bracket 3" or "Group 3".
    for (int i = 0; i < pKVR->NumBrackets(); ++i)
        m_pBracketCombo->addItem(bGroup ? QStringLiteral("Group %1").arg(i + 1) : QStringLiteral("Bracket %1").arg(i + 1));
    SelectBracketInCombo();
}

void CResultsView::SelectBracketInCombo() {
    CKVRFile* pKVR = m_pDoc ? m_pDoc->GetKVRFile() : nullptr;
    const QSignalBlocker block(m_pBracketCombo);
    if (pKVR)
        m_pBracketCombo->setCurrentIndex(pKVR->GetBracketNumInUse());
}

void CResultsView::OnSelChangeBracket() {
    CKVRFile* pKVR = m_pDoc ? m_pDoc->GetKVRFile() : nullptr;
    const int nIndex = m_pBracketCombo->currentIndex();
    // Choosing the bracket already in use does nothing.
    if (!pKVR || nIndex == pKVR->GetBracketNumInUse())
        return;
    // After a refusal the box would still show the user's choice, so it is set back to the bracket
    // in use.
    if (!SelectBracket(nIndex))
        SelectBracketInCombo();
}

bool CResultsView::SelectBracket(int nIndex) {
    CKVRFile* pKVR = m_pDoc ? m_pDoc->GetKVRFile() : nullptr;
    // With 3 brackets the indexes 0 to 2 are accepted; index 3 brings the message that bracket 4
    // does not exist.
    if (!pKVR || nIndex < 0 || nIndex > pKVR->NumBrackets() - 1) {
        platform::MessageBox(QStringLiteral("Bracket %1 does not exist.").arg(nIndex + 1));
        return false;
    }
    // Only the view's own pointer is renewed here; the grids get theirs in OnBracketChanged.
    m_pTalloFile = m_pDoc->SelectBracketAndRefresh(nIndex);
    return true;
}

// The order matters: first the new file for the view and the grids, then the component, the saved
// row and the level lists, and last the message to the frame.
void CResultsView::OnBracketChanged() {
    if (!m_pDoc)
        return;
    if (IsGroupMode(m_pDoc)) {
        m_pDoc->UpdateViews(this, kHintGroupComponentsChanged, nullptr);
        ShowCalibrationFileStatus();
    }
    m_pTalloFile = m_pDoc->GetTalloFile();
    // Each grid holds its own copy of the file pointer and reaches the saved row through it, so
    // every copy has to be replaced before the grids are used again.
    for (CResultsGridTab* pGrid : m_pTabs)
        if (pGrid)
            pGrid->m_pTalloFile = m_pTalloFile;
    // Looked up by name, so that the same component stays chosen in the new bracket.
    m_pShownComponent = m_pDoc->GetComponent(m_pDoc->GetCurrentComponentName());
    m_pDoc->SetCurrentComponent(m_pShownComponent, true);
    // Brings back the row last saved for this bracket, so each bracket keeps its own place.
    if (m_pTalloFile && m_pDoc->GetKVRFile())
        m_pTalloFile->GetTalloInfo().SetResultGridRow(
            m_pDoc->GetKVRFile()->GetCurrentResultGridRow(m_pDoc->GetKVRFile()->GetBracketNumInUse()));
    for (CResultsGridTab* pGrid : m_pTabs)
        if (pGrid)
            pGrid->FillLevelLists();
    m_pDoc->SetStatusMode(2);
    m_pDoc->PostToFrame(ID_BRACKET_IN_USE_CHANGED);
}

void CResultsView::ShowCalibrationFileStatus() {
    // This text stays outside group mode, and in group mode when no sequence row is found.
    QString text = QStringLiteral("Embedded Calibration");
    if (IsGroupMode(m_pDoc)) {
        const CSeqRow* pRow = m_pDoc->GetCurrentSeqRow();
        // Without a current sample the first row of the file names the calibration file.
        if (!pRow && m_pDoc->GetTalloFile())
            pRow = m_pDoc->GetTalloFile()->SeqRow(0);
        if (pRow) {
            const QString path = CMerovanDoc::GetCalibrationFilePath(pRow);
            // The file is opened only to learn whether it can be read: its path is shown if so,
            // otherwise the notice that the embedded calibration is used.
            const CCalibrationFile file(path, 0);
            text = file.IsError() ? QStringLiteral("Cal File Unavailable  - Using Embedded Calibration") : path;
        }
    }
    // The string is kept along with the field, because UpdateData(false) in OnUpdate writes it
    // back and would otherwise bring up an old text.
    m_strCalibrationStatus = text;
    if (m_pCalibrationEdit)
        m_pCalibrationEdit->setText(text);
}
