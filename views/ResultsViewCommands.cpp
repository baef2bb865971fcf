// The results view's commands: its pop-up menu, the column dialog, the three sample
// commands, the sort order, Send to Hestor and the peak-and-calibration report.
#include <QContextMenuEvent>
#include <QMenu>

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "compliance/UserRights.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "resources/CommandIds.h"
#include "resources/Warnings.h"
#include "settings/SettingsNotices.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/tesmar/InvokeApp.h"
#include "views/ResultsGridTab.h"
#include "views/ResultsView.h"
#include "views/core/ColumnHiding.h"

// The pop-up menu's actions hand these same ids to OnCommand, so an entry added in
// contextMenuEvent needs its binding here too. The peak-and-calibration report is bound but has no
// entry in that menu.
void CResultsView::MapCommands() {
    OnCommandId(ID_RESULTS_COLUMNS, [this] { OnColumns(); });
    OnCommandId(ID_DELETE_SAMPLE_ROWS, [this] { OnDeleteSamples(); });
    OnCommandId(ID_COPY_ROWS, [this] { OnCopyRow(); });
    OnCommandId(ID_ADD_SAMPLE, [this] { OnAddSample(); });
    OnCommandId(ID_SORTING_ORDER, [this] { OnSortingOrder(); });
    OnCommandId(ID_SEND_TO_HESTOR, [this] { OnSendToHestor(); });
    OnCommandId(ID_PEAK_AND_CALIBRATION_REPORT, [this] { OnPeakAndCalibrationReport(); });
}

void CResultsView::OnPeakAndCalibrationReport() {
    if (m_pDoc)
        m_pDoc->OnSnapshotReport(CMerovanDoc::kSnapshotPeakAndCalibration);
}

// The menu lives on the stack, and exec runs its own event loop until it closes. Each action
// carries its id as data and passes it to OnCommand, so a chosen entry takes the same path through
// MapCommands as any other sender of that id.
void CResultsView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu10216"));
    auto add = [&](unsigned id, const QString& text) {
        QAction* a = menu.addAction(text);
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    };
    add(ID_RESULTS_COLUMNS, tr("&Columns..."));
    menu.addSeparator();
    add(ID_DELETE_SAMPLE_ROWS, tr("&Delete Selected Samples"));
    add(ID_ADD_SAMPLE, tr("&Add Sample..."));
    menu.addSeparator();
    add(ID_COPY_ROWS, tr("C&opy Row"));
    menu.addSeparator();
    add(ID_SORTING_ORDER, tr("Set &Sorting Order..."));
    menu.addSeparator();
    add(ID_SEND_TO_HESTOR, tr("Send to &Hestor"));
    menu.exec(event->globalPos());
}

// The warning setting is read anew at each call, so a change to it counts from the next command
// on. Copying and adding go through this check; deleting goes through AuthorizeGuardedCommand
// instead.
bool CResultsView::IsSampleCommandAllowed(unsigned nId, const QString& strAuthorization) {
    const bool bWarn = GetUseSecurityWarnings(AppServices().GetAppKey()) != 0;
    return IsOperationAllowed(nId, bWarn, AppServices().GetSecurityClient(), strAuthorization, QString());
}

void CResultsView::OnColumns() {
    // Without a bracket in use there is no record to edit.
    if (CResultColumns* pColumns = m_pDoc ? m_pDoc->GetResultColumns() : nullptr) {
        // The dialog edits the bracket's own record, and the grids take the new hiding only on OK.
        // The layout call at the end runs in every case, also after a cancel or without a record.
        CResultColumnHiding dlg(pColumns, nullptr);
        if (dlg.DoModal() == platform::IDOK)
            ApplyHiddenColumns(pColumns);
    }
    LayoutTabWindow(width(), height());
}

// The order matters: rights first, then a current sample, then a grid with rows, and the question
// to the user last, so nobody confirms a deletion that would be refused anyway.
void CResultsView::OnDeleteSamples() {
    // A user who may not delete samples is told so, as one who may not save is.
    if (!AuthorizeGuardedCommand(ID_DELETE_SAMPLE_ROWS))
        return;
    if (!m_pDoc || m_pDoc->GetCurrentSampleIndex() == -1) {
        platform::MessageBox(QStringLiteral("No selected sample to delete."));
        return;
    }
    CResultsGridTab* pGrid = CurrentGrid();
    if (!pGrid || pGrid->GetResultRowCount() == 0)
        return;
    // A selection that holds every row (all rows, a whole column, two cells of a grid
    // of one row) is refused before the question, not after it.
    if (pGrid->RefuseDeletingEveryRow())
        return;
    CKVRFile* pKVR = m_pDoc->GetKVRFile();
    const bool bShared =
        pKVR && pKVR->OccursInMultipleBrackets(pKVR->GetSampleListNum(m_pDoc->GetCurrentSampleIndex(),
                                                                      pKVR->GetBracketNumInUse()));
    // One question is asked, not two: a sample used in several brackets gets the shared-sample
    // dialog in place of the plain message box. With that warning switched off, a shared sample
    // falls through to the plain question like any other.
    if (bShared && m_pDoc->IsWarningEnabled(kWarnSharedSample)) {
        if (CSharedSampleDlg(nullptr).DoModal() != platform::IDOK)
            return;
    } else if (platform::MessageBox(QStringLiteral("About to delete sample rows. Continue?"), QString(),
                                    platform::kMB_OKCANCEL) != platform::IDOK) {
        return;
    }
    // The top row is read before the deletion changes the grid, but stored only once DeleteSamples
    // reports success; a failed deletion leaves the remembered position and the modified flag as
    // they were.
    const int nTop = int(pGrid->GetTopRow());
    // The view re-sorts and marks the work modified only when samples went.
    if (!pGrid->DeleteSamples())
        return;
    CMerovanDoc::SetBracketTopRow(nTop);
    m_pDoc->SetModifiedFlag(true);
    // The list is sorted before it is reindexed, so the indexes follow the new order.
    m_pDoc->SortSampleList(true, false);
    m_pDoc->ReindexSampleList(true, false);
}

void CResultsView::OnCopyRow() {
    if (!IsSampleCommandAllowed(ID_COPY_ROWS, QStringLiteral("Authorize Copy rows")))
        return;
    CResultsGridTab* pGrid = CurrentGrid();
    if (!pGrid)
        return;
    // The cell is read before CopySample, so the row selected again after the reload is the one
    // the user copied from. ReloadAllTabs refreshes the other tabs as well, since they show the
    // same samples.
    ROWCOL r = 0, c = 0;
    pGrid->GetCurrentCell(r, c);
    pGrid->CopySample();
    ReloadAllTabs();
    pGrid->SetSelection(0);
    pGrid->SelectRow(r, c, true);
}

void CResultsView::OnAddSample() {
    if (!IsSampleCommandAllowed(ID_ADD_SAMPLE, QStringLiteral("Authorize Add sample")))
        return;
    if (!m_pDoc || m_pDoc->GetCurrentSampleIndex() == -1) {
        platform::MessageBox(QStringLiteral("No selected sample to allow an addition."));
        return;
    }
    CResultsGridTab* pGrid = CurrentGrid();
    if (!pGrid || pGrid->GetResultRowCount() == 0)
        return;
    pGrid->AddSample();
    // Here the cell is read after AddSample, unlike in OnCopyRow, so the selection goes to
    // wherever the addition left the current cell. It is still read before ReloadAllTabs, which
    // refills the grids.
    ROWCOL r = 0, c = 0;
    pGrid->GetCurrentCell(r, c);
    ReloadAllTabs();
    pGrid->SelectRow(r, c, true);
    CMerovanDoc::SetBracketTopRow(int(pGrid->GetTopRow()));
}

void CResultsView::OnSortingOrder() {
    // When RefreshSampleList returns false the command ends with nothing sorted and the document
    // not marked modified.
    CResultsGridTab* pGrid = CurrentGrid();
    if (!m_pDoc || !pGrid || !pGrid->RefreshSampleList())
        return;
    m_pDoc->SortSampleList(true, true);
    // The component is set again to itself after the sort, and before the grids reload, so that
    // what hangs on the current component is brought up for the new order first. The cell kept
    // below is a grid position, not a sample: after the sort another sample may stand in that row.
    m_pDoc->SetCurrentComponent(m_pDoc->GetCurrentComponent(), true);
    ROWCOL r = 0, c = 0;
    pGrid->GetCurrentCell(r, c);
    ReloadAllTabs();
    pGrid->SelectRow(r, c, true);
    m_pDoc->SetModifiedFlag(true);
}

void CResultsView::OnSendToHestor() {
    // Refused without a current row; the event only once the program runs.
    const QString path = m_pDoc ? m_pDoc->GetCurrentRawFilePath() : QString();
    // An empty path covers both a missing document and a missing current sample, so InvokeApp is
    // not reached without a file to pass on.
    if (path.isEmpty()) {
        platform::MessageBox(QStringLiteral("No selected sample to send."));
        return;
    }
    if (InvokeApp(tesmar::kProgramHestor, 0, {path}))
        LogEvent(QStringLiteral("Send file to Hestor"), QuoteString(path), QString(), QString());
}
