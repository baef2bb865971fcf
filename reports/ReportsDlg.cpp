// The Reports dialog: its controls, the working copy and the grids' set-up, OK and Cancel.
#include "reports/ReportsDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "compliance/UserRights.h"
#include "document/MerovanDoc.h"
#include "platform/Profile.h"
#include "platform/gui/QtPrompts.h"
#include "resources/StringTable.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/kandor2/DataExchange.h"

namespace {

// Carries the dialog from construction to its close. The constructor lays out and connects the
// controls, then calls OnInitDialog, which copies the current bracket's processing method and lets
// both grids edit that one copy. OK first saves the grids into the copy through DoDataExchange,
// then replaces the method's tables by the copy's, stores the switches and logs; Cancel discards
// the copy and the pending records. On each way out the grids are detached from the copy before it
// is deleted, since they would otherwise keep a dangling pointer.
const QString kOptionsSection = QStringLiteral("Options");
const QString kPrintSampleReports = QStringLiteral("PrintSampleReports");
const QString kPrintSummaryReports = QStringLiteral("PrintSummaryReports");

// System colour indices of the grids.
constexpr int kColorInactiveBorder = 11;
constexpr int kColorWindow = 5;

// Any non-zero value reads as "Enabled". accept compares these texts and not the numbers, so a
// stored 5 and a ticked box (1) count as the same setting and leave no history record.
QString SwitchText(int bOn) {
    return bOn ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
}

// Compares two lists by position through index accessors: the same records in another order count
// as different. The counts are compared first, so neither accessor is asked for an index past its
// end; two empty lists are equal.
template <class Record>
bool SameList(int n1, int n2, const std::function<const Record*(int)>& a, const std::function<const Record*(int)>& b) {
    if (n1 != n2)
        return false;
    for (int i = 0; i < n1; ++i)
        if (!(*a(i) == *b(i)))
            return false;
    return true;
}

// True when both the sample and the summary lists match; other settings of the two methods are not
// looked at.
bool SameTables(const CProcMethod& a, const CProcMethod& b) {
    return SameList<CReport>(a.NumReports(), b.NumReports(), [&a](int i) { return a.GetReport(i); },
                             [&b](int i) { return b.GetReport(i); }) &&
           SameList<CSummaryReport>(a.NumSummaryReports(), b.NumSummaryReports(),
                                    [&a](int i) { return a.GetSummaryReport(i); },
                                    [&b](int i) { return b.GetSummaryReport(i); });
}

// One column of a report grid; its place in the list passed to SetupReportGrid is its column
// index.
struct ColumnDef {
    unsigned nHelpId;
    const char* title;
    int nCellType;
};

void SetupReportGrid(COcxGrid& grid, int nRecords, const QList<ColumnDef>& columns) {
    // The sheet starts one row larger than the number of records, capped at kReportGridRows: 3
    // records give 4 rows, and an empty table still gives one.
    grid.SetupSheet(std::min(nRecords + 1, kReportGridRows), int(columns.size()), 0);
    grid.SetAutoRowAddition(1, kReportGridRows, 0);
    grid.SetRowHeight(1, kReportGridRows, 360, 1);
    grid.SetExtraColor(kColorInactiveBorder);
    grid.SetBackColor(kColorWindow);
    // A template named with its whole path stays on its line and is cut at its start:
    // its file name stays in sight (wrapped at its slashes, the line showed the first
    // folders).
    grid.setWordWrap(false);
    grid.setTextElideMode(Qt::ElideLeft);
    for (int col = 0; col < columns.size(); ++col) {
        const ColumnDef& c = columns.at(col);
        grid.SetupColumn(0, col, c.nHelpId, QString::fromLatin1(c.title), c.nCellType, 0.0, 100.0, 2, 0);
        // Check box and list columns need a control added for their cells; text columns go without
        // one.
        if (c.nCellType != kOcxCellText)
            grid.AddOcxControl(0, col, 1);
    }
    grid.OcxCreate(0);
}

// The one id serves as control id and as string resource of the tooltip. OnInitDialog reads it
// back to look up the user's rights, so it must stay the id of the command.
QPushButton* Button(const QString& text, unsigned nId, QWidget* pParent) {
    auto* b = new QPushButton(text, pParent);
    SetCtrlId(b, "button", nId);
    b->setToolTip(LoadStringRes(nId));
    // Qt makes push buttons in a dialog auto-default, and Enter would then press whichever has the
    // focus. With this off, Enter goes to the button made default, which is OK.
    b->setAutoDefault(false);
    return b;
}

} // namespace

CReportsDlg::CReportsDlg(QWidget* pParent)
    : CKW_Dialog(IDD, pParent), m_pReportHistory(AppServices().GetReportHistory()) {
    setWindowTitle(tr("Reports"));
    SetCtrlId(&m_gridReports, "grid", IDC_SAMPLE_REPORT_GRID);
    SetCtrlId(&m_gridSummaryReports, "grid", IDC_SUMMARY_REPORT_GRID);

    m_pSampleGroup = new QGroupBox(tr("Sample Reports"), this);
    SetCtrlId(m_pSampleGroup, "static", IDC_SAMPLE_REPORTS_GROUP);
    auto* sampleLayout = new QVBoxLayout(m_pSampleGroup);
    // The grid is a member of the dialog, yet the layout makes it a child of the group box. That
    // is no double deletion: members are destroyed before the base class deletes the child
    // widgets, and a destroyed widget takes itself off its parent.
    sampleLayout->addWidget(&m_gridReports);
    auto* summaryGroup = new QGroupBox(tr("Summary Reports"), this);
    auto* summaryLayout = new QVBoxLayout(summaryGroup);
    summaryLayout->addWidget(&m_gridSummaryReports);

    m_chkSampleReports = new QCheckBox(tr("Include S&ample Reports"), this);
    SetCtrlId(m_chkSampleReports, "check", IDC_INCLUDE_SAMPLE_REPORTS);
    m_chkSampleReports->setToolTip(LoadStringRes(IDC_INCLUDE_SAMPLE_REPORTS));
    m_chkSummaryReports = new QCheckBox(tr("Include S&ummary Reports"), this);
    SetCtrlId(m_chkSummaryReports, "check", IDC_INCLUDE_SUMMARY_REPORTS);
    m_chkSummaryReports->setToolTip(LoadStringRes(IDC_INCLUDE_SUMMARY_REPORTS));
    QPushButton* select = Button(tr("&Select Samples ..."), IDC_SELECT_SAMPLES, this);
    m_btnPrint = Button(tr("&Print Reports"), IDC_PRINT_REPORTS, this);
    m_btnOk = Button(tr("OK"), 1, this);
    m_btnOk->setDefault(true);
    QPushButton* cancel = Button(tr("Cancel"), 2, this);
    QPushButton* help = AddHelpButton(this);
    SetCtrlId(help, "button", 9);
    help->setToolTip(LoadStringRes(9));

    auto* side = new QVBoxLayout;
    side->addWidget(m_chkSampleReports);
    side->addWidget(m_chkSummaryReports);
    side->addSpacing(8);
    side->addWidget(select);
    side->addWidget(m_btnPrint);
    side->addStretch(1);
    auto* lower = new QHBoxLayout;
    lower->addWidget(summaryGroup, 1);
    lower->addLayout(side);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pSampleGroup, 3);
    layout->addLayout(lower, 2);
    layout->addLayout(buttons);
    resize(DialogUnitsToPixels(this, QSize(510, 301)));

    connect(m_btnOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(select, &QPushButton::clicked, this, [this] { OnSelectSamples(); });
    connect(m_btnPrint, &QPushButton::clicked, this, [this] { OnPrintReports(); });
    // The grids' events: the double-click comes here, the keys go back to each grid.
    connect(&m_gridReports, &COcxGrid::DblClick, this, &CReportsDlg::OnSampleGridDblClick);
    connect(&m_gridSummaryReports, &COcxGrid::DblClick, this, &CReportsDlg::OnSummaryGridDblClick);
    connect(&m_gridReports, &COcxGrid::KeyUp, this, [this](int key, int shift) { m_gridReports.OnOcxKeyUp(key, shift, true); });
    connect(&m_gridSummaryReports, &COcxGrid::KeyUp, this,
            [this](int key, int shift) { m_gridSummaryReports.OnOcxKeyUp(key, shift, true); });
    // Comes last because it sets the check boxes, the group title and the buttons, which must
    // exist by then.
    OnInitDialog();
}

// Covers a dialog destroyed without OK or Cancel. After either of them the pointer is already null
// and the delete does nothing.
CReportsDlg::~CReportsDlg() {
    m_gridReports.SetProcMethod(nullptr);
    m_gridSummaryReports.SetProcMethod(nullptr);
    delete m_pWorkMethod;
}

// Looked up afresh at each call and not kept. Null without a document, without a file in it or
// without a current bracket, so callers have to allow for null.
CBracket* CReportsDlg::CurrentBracket() const {
    CMerovanDoc* pDoc = AppServices().GetDocument();
    CKVRFile* pFile = pDoc ? pDoc->GetKVRFile() : nullptr;
    return pFile ? pFile->CurrentBracket() : nullptr;
}

void CReportsDlg::DoDataExchange(CDataExchange* pDX) {
    if (!m_bGridsInitialized)
        return;
    // On saving, the sample grid goes first, and the first grid that refuses its contents fails
    // the exchange and ends it. The caller then stays in the dialog with nothing committed.
    for (COcxGrid* pGrid : {static_cast<COcxGrid*>(&m_gridReports), static_cast<COcxGrid*>(&m_gridSummaryReports)}) {
        if (pDX->Loading()) {
            pGrid->DDX_FillOcxControl();
        } else if (!pGrid->DDX_SaveOcxControl()) {
            pDX->Fail(pGrid);
            return;
        }
    }
}

bool CReportsDlg::OnInitDialog() {
    // The grids have no columns yet; m_bGridsInitialized is still 0, so DoDataExchange leaves them
    // alone in this pass.
    UpdateData(false);
    CBracket* pBracket = CurrentBracket();
    const CProcMethod* pMethod = pBracket ? pBracket->ProcMethod() : nullptr;
    // Without a bracket or a method the grids get an empty method to work on, so m_pWorkMethod is
    // set for as long as the dialog is open.
    m_pWorkMethod = pMethod ? new CProcMethod(*pMethod) : new CProcMethod;
    m_gridReports.SetProcMethod(m_pWorkMethod);
    m_gridSummaryReports.SetProcMethod(m_pWorkMethod);
    SetupGrids();
    m_bGridsInitialized = 1;
    UpdateData(false);   // every report in sight, also past the row limit
    // A missing profile entry counts as switched on. The two values stay as read here, because
    // accept compares the check boxes with them to find what the user changed.
    m_bPrintSampleReports = platform::GetProfileInt(kOptionsSection, kPrintSampleReports, 1);
    m_bPrintSummaryReports = platform::GetProfileInt(kOptionsSection, kPrintSummaryReports, 1);
    m_chkSampleReports->setChecked(m_bPrintSampleReports != 0);
    m_chkSummaryReports->setChecked(m_bPrintSummaryReports != 0);
    UpdateSelectedSamplesCaption();
    CSecurityCheck* pSecurity = AppServices().GetSecurityClient();
    for (QPushButton* pButton : {m_btnOk, m_btnPrint}) {
        const unsigned nId = GetCtrlId(pButton);
        // A forbidden command is either hidden or greyed, as the rights say. Cancel is not in the
        // list, so the dialog can be left in any case.
        if (!IsCommandForbidden(nId, pSecurity))
            continue;
        if (IsControlHidden(nId, pSecurity))
            pButton->hide();
        else
            pButton->setEnabled(false);
    }
    return true;
}

// The order of the columns fixes their indices: the template is column 6 of the sample grid but
// column 2 of the summary grid, which has no sample type columns.
void CReportsDlg::SetupGrids() {
    const int nReports = m_pWorkMethod ? m_pWorkMethod->NumReports() : 0;
    const int nSummaries = m_pWorkMethod ? m_pWorkMethod->NumSummaryReports() : 0;
    SetupReportGrid(m_gridReports, nReports,
                    {{10842, "Enabled", kOcxCellCheckBox},
                     {10843, "Std", kOcxCellCheckBox},
                     {10844, "QC", kOcxCellCheckBox},
                     {10845, "Unk", kOcxCellCheckBox},
                     {10846, "Other", kOcxCellCheckBox},
                     {11318, "Save As", kOcxCellList},
                     {10847, "Report Template", kOcxCellText}});
    SetupReportGrid(m_gridSummaryReports, nSummaries,
                    {{10842, "Enabled", kOcxCellCheckBox},
                     {11318, "Save As", kOcxCellList},
                     {10847, "Report Template", kOcxCellText}});
}

// Run at opening and after a sample selection; without a bracket the title shows 0.
void CReportsDlg::UpdateSelectedSamplesCaption() {
    const CBracket* pBracket = CurrentBracket();
    m_pSampleGroup->setTitle(
        QString::asprintf("Sample Reports  -  %i selected samples", pBracket ? pBracket->NumSelectedSamples() : 0));
}

// The two methods must be different objects, because the target is emptied before the source is
// read.
void CReportsDlg::CopyReportTables(CProcMethod* pTarget, const CProcMethod* pSource) {
    if (!pTarget || !pSource)
        return;
    // Deleting from the last index down keeps the indices still to come valid.
    for (int i = pTarget->NumReports() - 1; i >= 0; --i)
        pTarget->DeleteReport(i);
    for (int i = pTarget->NumSummaryReports() - 1; i >= 0; --i)
        pTarget->DeleteSummaryReport(i);
    for (int i = 0; i < pSource->NumReports(); ++i)
        pTarget->AddReport(*pSource->GetReport(i));
    for (int i = 0; i < pSource->NumSummaryReports(); ++i)
        pTarget->AddSummaryReport(*pSource->GetSummaryReport(i));
}

void CReportsDlg::CommitTables() {
    CBracket* pBracket = CurrentBracket();
    CProcMethod* pTarget = pBracket ? pBracket->ProcMethod() : nullptr;
    if (!pTarget || !m_pWorkMethod)
        return;
    // The comparison has to come before the copy; afterwards the tables would be equal and no
    // change would be seen.
    const bool bChanged = !SameTables(*pTarget, *m_pWorkMethod);
    CopyReportTables(pTarget, m_pWorkMethod);
    // The tables are stored with the document: a change must not be lost at close.
    if (bChanged)
        if (CMerovanDoc* pDoc = AppServices().GetDocument())
            pDoc->SetModifiedFlag(true);
}

// When the grids cannot be saved the dialog stays open, and no profile entry, table or log has
// been touched. After that point nothing stops the closing.
void CReportsDlg::accept() {
    if (!UpdateData(true))
        return;
    const int bSample = m_chkSampleReports->isChecked() ? 1 : 0;
    const int bSummary = m_chkSummaryReports->isChecked() ? 1 : 0;
    platform::WriteProfileInt(kOptionsSection, kPrintSampleReports, bSample);
    platform::WriteProfileInt(kOptionsSection, kPrintSummaryReports, bSummary);
    // Must precede the deletion of the working copy, which is its source.
    CommitTables();
    m_gridReports.SetProcMethod(nullptr);
    m_gridSummaryReports.SetProcMethod(nullptr);
    delete m_pWorkMethod;
    m_pWorkMethod = nullptr;
    const QString kEmpty;
    QString strOld = SwitchText(m_bPrintSampleReports);
    // A record is written just for a switch that differs from its value at opening: on at opening
    // and unticked now logs "Enabled" to "Disabled".
    if (strOld != SwitchText(bSample))
        LogHistoryChange(strOld, SwitchText(bSample), QStringLiteral("Include Sample reports"), QStringLiteral("Modify"),
                         false, 0, 0, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty);
    strOld = SwitchText(m_bPrintSummaryReports);
    if (strOld != SwitchText(bSummary))
        LogHistoryChange(strOld, SwitchText(bSummary), QStringLiteral("Include Summary reports"),
                         QStringLiteral("Modify"), false, 0, 0, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty);
    // Logged at every OK, also when neither a table nor a switch has changed.
    LogEvent(QStringLiteral("Report parameters changed"), kEmpty, kEmpty, kEmpty);
    if (m_pReportHistory)
        LogHistoryRecords(*m_pReportHistory);
    CKW_Dialog::accept();
}

// The bracket's method needs no restoring, since the edits went into the working copy. Both
// pending batches are emptied so that records of the dropped edits are not logged later.
void CReportsDlg::reject() {
    m_gridReports.SetProcMethod(nullptr);
    m_gridSummaryReports.SetProcMethod(nullptr);
    delete m_pWorkMethod;
    m_pWorkMethod = nullptr;
    if (CDBHistoryArray* pHistory = AppServices().GetReportHistory())
        pHistory->RemoveAll();
    if (CDBEventArray* pEvents = AppServices().GetReportEvents())
        pEvents->RemoveAll();
    CKW_Dialog::reject();
}

// Each request builds a new dialog on the stack, so its working copy lives for one run; the result
// of DoModal is the answer to the request.
void RegisterReportsDialog() {
    platform::RegisterDialog(QString::fromLatin1(CReportsDlg::kDialogId), [](platform::DialogRequest&, QWidget* parent) {
        CReportsDlg dlg(parent);
        return dlg.DoModal();
    });
}
