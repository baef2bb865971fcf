/*
 * Lists the calibration points of the current component and writes back the ones the user switches
 * between included and excluded. FillExclusionList asks BuildExclusionRows for the rows, answering
 * its calls for a point's amount from the results of the current bracket. A click changes nothing
 * but the text of the list item. ApplyExclusions reads those texts back with RowsShown, lets
 * MatchExclusionRows turn them into level and replicate indices, writes the points whose state
 * differs, and then recalibrates. The document is looked up anew for each operation, and no
 * pointer to it is kept between them.
 */
#include "settings/CalExclusionList.h"

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "resources/Hints.h"
#include "resources/StringTable.h"
#include "suite/dorvex/CalibrationMatch.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/TalloFile.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Can be null, and so can everything reached through it; each caller tests before use.
CMerovanDoc* Doc()
{
    return AppServices().GetDocument();
}

// The method settings of the current component, or nullptr.
CComponentIO* MethodSettings(CTalloComponent* c)
{
    return c ? c->GetComponent(kPeakTypeMethod, 0) : nullptr;
}

// The id serves twice: it forms the object name ("button2" for Cancel) and picks the tooltip from
// the string table, so changing an id changes both.
QPushButton* Button(QDialogButtonBox* box, unsigned id, const QString& text, QDialogButtonBox::ButtonRole role)
{
    QPushButton* b = box->addButton(text, role);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    b->setToolTip(LoadStringRes(id));
    return b;
}

} // namespace

// The dialog deletes itself on close, so it has to be created with new and not on the stack. The
// child widgets have this dialog as their parent and go with it.
CCalExclusionList::CCalExclusionList(QWidget* pParent) : CKW_Dialog(IDD_CAL_EXCLUSION_LIST, pParent)
{
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    m_listReplicates = new QTreeWidget(this);
    m_listReplicates->setObjectName(QStringLiteral("list%1").arg(IDC_REPLICATE_LIST));
    m_listReplicates->setRootIsDecorated(false);
    m_listReplicates->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listReplicates->setAllColumnsShowFocus(true);
    m_listReplicates->setHeaderLabels({tr("Level"), tr("Replicate Number"), tr("Expected"), tr("%Diff"), tr("Exclude")});
    const int widths[] = {90, 0, 95, 60, 50};
    // One width per column in enum order; a new column needs an entry here as well as a header
    // label and a new loop bound.
    for (int i = 0; i < 5; ++i)
        m_listReplicates->setColumnWidth(i, widths[i]);
    // Hidden but still filled: RowsShown reads this column, and without its text
    // MatchExclusionRows could not tell the replicates of a level apart.
    m_listReplicates->setColumnHidden(kColReplicate, true);
    m_listReplicates->header()->setStretchLastSection(false);
    m_listReplicates->setMinimumWidth(320);
    connect(m_listReplicates, &QTreeWidget::itemClicked, this, &CCalExclusionList::OnClickList);
    layout->addWidget(m_listReplicates);

    m_pIstdNotice = new QLabel(tr("The currently selected component is an Internal Standard. Data points for an "
                                  "Internal Standard cannot be excluded."), this);
    m_pIstdNotice->setObjectName(QStringLiteral("static%1").arg(IDC_ISTD_NOTICE));
    m_pIstdNotice->setWordWrap(true);
    m_pIstdNotice->hide();
    layout->addWidget(m_pIstdNotice);

    auto* box = new QDialogButtonBox(this);
    Button(box, 1, tr("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    Button(box, 2, tr("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* apply = Button(box, IDC_APPLY_EXCLUSIONS, tr("&Apply"), QDialogButtonBox::ApplyRole);
    box->addButton(AddHelpButton(this), QDialogButtonBox::HelpRole);
    connect(box, &QDialogButtonBox::accepted, this, &CCalExclusionList::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CCalExclusionList::reject);
    connect(apply, &QPushButton::clicked, this, &CCalExclusionList::ApplyExclusions);
    layout->addWidget(box);
}

// The template id is ignored because the constructor builds the layout in code. The list is filled
// before the window is shown.
bool CCalExclusionList::Create(unsigned nIDTemplate, QWidget* pView)
{
    (void)nIDTemplate;
    m_pCaliCurveView = pView;
    UpdateTitle();
    FillExclusionList();
    show();
    return true;
}

// Without a document, a component or method settings the title ends after the dash.
void CCalExclusionList::UpdateTitle()
{
    const CComponentIO* s = Doc() ? MethodSettings(Doc()->GetCurrentComponent()) : nullptr;
    setWindowTitle(QStringLiteral("Cal Exclusion List - ") + (s ? s->ComponentName() : QString()));
}

void CCalExclusionList::Refresh()
{
    UpdateTitle();
    FillExclusionList();
}

// Clearing comes first, so a component without method settings leaves an empty list instead of the
// rows of the previous one. For an internal standard the notice takes the place of the list; both
// visibilities are set on each fill, since the same window can go from one kind of component to
// the other.
void CCalExclusionList::FillExclusionList()
{
    m_listReplicates->clear();
    CMerovanDoc* pDoc = Doc();
    CTalloComponent* c = pDoc ? pDoc->GetCurrentComponent() : nullptr;
    const CComponentIO* s = MethodSettings(c);
    if (!s)
        return;
    const bool istd = s->ComponentType() == kComponentISTD;
    m_listReplicates->setVisible(!istd);
    m_pIstdNotice->setVisible(istd);
    if (istd)
        return;
    CKVRFile* kvr = pDoc->GetKVRFile();
    CTalloFile* file = kvr && kvr->CurrentBracket() ? kvr->CurrentBracket()->GetTalloFile() : nullptr;
    // Runs inside BuildExclusionRows, so capturing locals by reference holds. Returning false
    // sends the point to the fitted curve. A result row without a peak returns true with amount 0:
    // the sample was found, and the curve must not stand in for it.
    const QList<ExclusionRow> rows = BuildExclusionRows(*s, [&](int lvl, int rep, double& amount) {
        const CLevel* level = s->GetCalLevel(lvl);
        CTalloResultsRow* r =
            CMerovanDoc::FindSeqRowOfReplicate(file, c, level->LevelName(), &(*level)[rep], nullptr);
        if (!r)
            return false;
        const CPeak* pk = r->Peak();
        amount = pk ? pk->Amount() : 0.0;
        return true;
    });
    for (const ExclusionRow& row : rows) {
        auto* item = new QTreeWidgetItem({row.strLevel, row.strReplicate, row.strExpected, row.strDiff, row.strExclude});
        item->setData(kColLevel, Qt::UserRole, row.nLevel);
        // Relies on the enum order: the columns from Level up to %Diff are aligned right, and
        // Exclude, the last one, is centred below.
        for (int col = kColLevel; col < kColExclude; ++col)
            item->setTextAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(kColExclude, Qt::AlignCenter);
        m_listReplicates->addTopLevelItem(item);
    }
    // The expected amounts with their units in full.
    m_listReplicates->resizeColumnToContents(kColExpected);
    // Sizing to the contents may make the column narrower than its starting width, so 95 stays the
    // minimum.
    m_listReplicates->setColumnWidth(kColExpected, std::max(95, m_listReplicates->columnWidth(kColExpected)));
}

// Clicks in other columns just select the row. Clicking Exclude twice restores the first text, and
// applying then finds no difference for that point.
void CCalExclusionList::OnClickList(QTreeWidgetItem* pItem, int nColumn)
{
    if (!pItem)
        return;
    m_listReplicates->setCurrentItem(pItem);
    if (nColumn == kColExclude)
        pItem->setText(kColExclude, ToggleExclude(pItem->text(kColExclude)));
}

// Copies just the three texts that MatchExclusionRows compares. The numeric nLevel and nReplicate
// stay 0 in these rows and must not be used as indices.
QList<ExclusionRow> CCalExclusionList::RowsShown() const
{
    QList<ExclusionRow> rows;
    for (int i = 0; i < m_listReplicates->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_listReplicates->topLevelItem(i);
        ExclusionRow row;
        row.strLevel = item->text(kColLevel);
        row.strReplicate = item->text(kColReplicate);
        row.strExclude = item->text(kColExclude);
        rows.append(row);
    }
    return rows;
}

// Goes through all rows shown, not just the clicked ones, and compares each request with the
// stored state. Unchanged points produce no write, record or event, so pressing Apply twice in a
// row logs nothing the second time.
void CCalExclusionList::ApplyExclusions()
{
    CMerovanDoc* pDoc = Doc();
    CTalloComponent* c = pDoc ? pDoc->GetCurrentComponent() : nullptr;
    CComponentIO* s = MethodSettings(c);
    if (!s || s->ComponentType() == kComponentISTD)
        return;
    CKVRFile* kvr = pDoc->GetKVRFile();
    CBracket* bracket = kvr ? kvr->CurrentBracket() : nullptr;
    CTalloFile* file = bracket ? bracket->GetTalloFile() : nullptr;
    // The name in the history records comes from the document's current component settings, while
    // the levels and replicates come from the method settings in s.
    const CComponentIO* pEditable = pDoc->GetCurrentComponentIO();
    const QString strComponentText = pEditable ? pEditable->ComponentName() : QString();
    bool changed = false;
    for (const ExclusionRequest& req : MatchExclusionRows(*s, RowsShown())) {
        CLevel* level = s->GetCalLevel(req.nLevel);
        CReplicate& rep = (*level)[req.nReplicate];
        int nRow = -1;
        // Fills nRow with the index of the sample's row, which the history record uses below.
        CTalloResultsRow* result = CMerovanDoc::FindSeqRowOfReplicate(file, c, level->LevelName(), &rep, &nRow);
        bool bOld = false, bChanged = false;
        // A point measured in a sample of the bracket is excluded on its result row
        // (whichever replicate of its level it is), any other on the bracket's replicate.
        if (result) {
            bOld = result->Excluded() != 0;
            if (bOld != req.bExcluded) {
                result->Excluded(req.bExcluded ? 1 : 0);
                bChanged = true;
            }
        } else {
            CComponentIO* own = bracket ? bracket->GetComponent(s->ComponentName()) : nullptr;
            // The stored replicate is found by file name, level, amount, response and its present
            // exclusion state together. The search therefore has to come before the flag is
            // changed. When nothing matches, the point is left as it is and gets no record.
            const double response = rep.Response(s->response_index());
            CReplicate* stored = own ? own->FindReplicate(rep.ResultFileName(), level->LevelName(), rep.Amount(),
                                                          response, rep.Excluded())
                                     : nullptr;
            if (stored) {
                bOld = stored->Excluded() != 0;
                if (bOld != req.bExcluded) {
                    stored->Excluded(req.bExcluded ? 1 : 0);
                    // Passes on the same identifying values as the search above, with the new
                    // state as 1 or 0.
                    pDoc->SetExternalReplicateExcluded(s->ComponentName(), rep.ResultFileName(), level->LevelName(),
                                                       rep.Amount(), response, req.bExcluded ? 1 : 0);
                    bChanged = true;
                }
            }
            nRow = -1;   // a point from outside the bracket names no row
        }
        if (!bChanged)
            continue;
        // Remembers that at least one point was written, so that the recalibration waits until the
        // loop is done instead of running for each point.
        changed = true;
        // The sample's raw file when the point is one of the bracket's rows, else the
        // replicate's own file.
        const CSeqRow* seq = (nRow >= 0 && file) ? file->SeqRow(nRow) : nullptr;
        // Without a sequence row the file name is taken from the replicate itself.
        const QString strFile = seq ? CMerovanDoc::RecordRawFilePath(*seq) : rep.ResultFileName();
        QString strOld = bOld ? QStringLiteral("Exclude") : QStringLiteral("Include");
        // The replicate number in the text is the index from 0, so the first replicate of a level
        // is logged as "Replicate # 0".
        const QString strItem = QString::asprintf("Level Exclusion: %s;  Replicate # %s",
                                                  qUtf8Printable(level->LevelName()), qUtf8Printable(QString::number(req.nReplicate)));
        // Row numbers in the record count from 1: index 4 is logged as 5, and the -1 of a point
        // outside the bracket becomes 0.
        LogHistoryChange(strOld, req.bExcluded ? QStringLiteral("Exclude") : QStringLiteral("Include"), strItem,
                         QStringLiteral("Edit"), false, nRow + 1, nRow + 1, strFile, strComponentText, QString(),
                         QString(), QString());
        LogEvent(QStringLiteral("Calibration exclusion settings changed"), QString(), QString(), QString());
    }
    if (changed)
        pDoc->CalibrateCurrentComponent(s, true);
}

// Applying comes before the view update, so that the views redraw from the new exclusions and the
// recalibrated component. The update is sent even when no point changed.
void CCalExclusionList::accept()
{
    ApplyExclusions();
    if (CMerovanDoc* pDoc = Doc())
        pDoc->UpdateViews(nullptr, kHintDataChanged);
    QDialog::accept();
    close();
}

// Drops the switches made since the last Apply; those already applied stay in the document.
void CCalExclusionList::reject()
{
    QDialog::reject();
    close();
}
