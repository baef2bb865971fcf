/*
 * Lets the user pick sequence rows for sample reports in two lists, with the choice itself held in
 * a CSampleSelection apart from the widgets. The request's rows, types and earlier choice become
 * that selection, and the left list is filled from it once. Each button changes the selection
 * first and then rebuilds the right list from it, so the widgets are not the source of the answer.
 * Row indexes tie it together: they are stored in the list items, kept in the selection and
 * written to the request when the dialog ends with OK. On cancel the request's output stays
 * untouched.
 */
#include "reports/SampleSelectDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "document/MerovanDoc.h"
#include "platform/gui/QtPrompts.h"
#include "resources/ControlIds.h"
#include "resources/StringTable.h"
#include "suite/kandor2/DataExchange.h"

// ---------------------------------------------------------------------------------
// The working selection

CSampleSelection::CSampleSelection(QList<Row> rows, const QList<int>& selected, bool bViewAll)
    : m_rows(std::move(rows)), m_bViewAll(bViewAll) {
    // SelectSample refuses repeats and rows out of range, so a stale stored choice does no harm:
    // with 5 rows, {4, 1, 4, 9} becomes {1, 4}.
    for (int nRow : selected)
        SelectSample(nRow);
    SortSelection();
}

CSampleSelection CSampleSelection::FromRequest(const QVariantMap& in) {
    const QVariantList names = in.value(QStringLiteral("rows")).toList();
    const QVariantList types = in.value(QStringLiteral("types")).toList();
    QList<Row> rows;
    rows.reserve(names.size());
    // A row without a type gets -1, which reads as "Undefined" and is not offered when viewAll is
    // off.
    for (int i = 0; i < names.size(); ++i)
        rows.append(Row{names[i].toString(), i < types.size() ? types[i].toInt() : -1});
    QList<int> selected;
    for (const QVariant& v : in.value(QStringLiteral("selected")).toList())
        selected.append(v.toInt());
    // A request that does not say "viewAll" offers every row.
    return CSampleSelection(std::move(rows), selected, in.value(QStringLiteral("viewAll"), 1).toInt() != 0);
}

QString CSampleSelection::SampleTypeName(int nType) {
    switch (nType) {
    case 0: return QStringLiteral("Unknown");
    case 1: return QStringLiteral("Blank");
    case 2: return QStringLiteral("QC");
    case 3: case 4: case 5: case 6: case 7: return QStringLiteral("Standard");
    default: return QStringLiteral("Undefined");
    }
}

// Types 2 to 7 are the QCs and standards. For the types {0, 2, 1, 5} the result is rows 1 and 3,
// or 0 to 3 when everything is viewed.
QList<int> CSampleSelection::Choices() const {
    QList<int> rows;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_bViewAll || (m_rows[i].nSampleType >= 2 && m_rows[i].nSampleType <= 7))
            rows.append(i);
    return rows;
}

bool CSampleSelection::SelectSample(int nRow) {
    if (nRow < 0 || nRow >= m_rows.size() || IsSampleSelected(nRow))
        return false;
    m_arrSelected.append(nRow);
    return true;
}

void CSampleSelection::SortSelection() {
    std::sort(m_arrSelected.begin(), m_arrSelected.end());
}

// Rows already selected are passed over, so adding {3, 0} to {0, 2} gives {0, 2, 3}.
void CSampleSelection::Add(const QList<int>& rows) {
    for (int nRow : rows)
        SelectSample(nRow);
    SortSelection();
}

// Clearing first also drops selected rows that are not offered, unlike Add, which keeps them. No
// sort is needed because Choices() comes in ascending order.
void CSampleSelection::AddAll() {
    RemoveAll();
    for (int nRow : Choices())
        SelectSample(nRow);
}

void CSampleSelection::Remove(const QList<int>& rows) {
    // Taking rows out keeps the order of the rest, so no sort follows. Rows that are not selected
    // are ignored.
    m_arrSelected.removeIf([&rows](int nRow) { return rows.contains(nRow); });
}

// ---------------------------------------------------------------------------------
// The dialog

namespace {

QTreeWidget* MakeList(QWidget* pParent, unsigned nId) {
    auto* pList = new QTreeWidget(pParent);
    SetCtrlId(pList, "list", nId);
    pList->setColumnCount(2);
    pList->setHeaderLabels({QStringLiteral("Raw File"), QStringLiteral("Sample Type")});
    pList->setColumnWidth(0, 125);
    pList->setColumnWidth(1, 92);
    pList->setRootIsDecorated(false);
    pList->setItemsExpandable(false);
    pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    pList->setAllColumnsShowFocus(true);
    pList->header()->setStretchLastSection(true);
    // A raw file name longer than its column keeps its end, where a run's names differ
    // ("170808_Jonathan_yeast_Sacc2_1x" and "..._Sacc3_1x" both read "170808_Jonathan...").
    pList->setTextElideMode(Qt::ElideMiddle);
    return pList;
}

QPushButton* MakeButton(QWidget* pParent, unsigned nId, const QString& text) {
    auto* pButton = new QPushButton(text, pParent);
    SetCtrlId(pButton, "button", nId);
    pButton->setToolTip(LoadStringRes(nId));
    // Push buttons in a dialog are auto-default otherwise, and Enter could then press the focused
    // one instead of OK. The tooltip comes from the string with the same number as the control.
    pButton->setAutoDefault(false);
    return pButton;
}

void AddItem(QTreeWidget* pList, const CSampleSelection& selection, int nRow) {
    const CSampleSelection::Row& row = selection.GetRow(nRow);
    auto* pItem = new QTreeWidgetItem(pList, {row.strRawFile, CSampleSelection::SampleTypeName(row.nSampleType)});
    // The row index travels with the item, because a position in the right list says nothing about
    // the row in the sequence.
    pItem->setData(0, Qt::UserRole, nRow);
    pItem->setToolTip(0, row.strRawFile);
}

} // namespace

CSampleSelectDialog::CSampleSelectDialog(const platform::DialogRequest& request, QWidget* pParent)
    : CKW_Dialog(IDD_SAMPLE_SELECT, pParent), m_selection(CSampleSelection::FromRequest(request.in)) {
    setWindowTitle(QStringLiteral("Select Report Samples"));
    m_listChoices = MakeList(this, IDC_SAMPLE_CHOICES);
    m_listSelected = MakeList(this, IDC_SELECTED_SAMPLES);
    m_listChoices->setToolTip(QStringLiteral("Sample Choices"));
    m_listSelected->setToolTip(QStringLiteral("Selected Samples"));

    auto* pGrid = new QGridLayout(this);
    pGrid->addWidget(new QLabel(QStringLiteral("Sample Choices"), this), 0, 0);
    pGrid->addWidget(new QLabel(QStringLiteral("Selected Samples"), this), 0, 2);
    pGrid->addWidget(m_listChoices, 1, 0);
    pGrid->addWidget(m_listSelected, 1, 2);

    auto* pMiddle = new QVBoxLayout;
    pMiddle->addStretch();
    // The buttons from top to bottom. The letter after "&" is the Alt key of each: A, R, D and E,
    // which must stay different from one another.
    const struct {
        unsigned nId;
        const char* text;
        void (CSampleSelectDialog::*handler)();
    } buttons[] = {{IDC_ADD_SAMPLES, "&Add >>", &CSampleSelectDialog::OnAdd},
                   {IDC_REMOVE_SAMPLES, "<< &Remove", &CSampleSelectDialog::OnRemove},
                   {IDC_ADD_ALL_SAMPLES, "A&dd All >>", &CSampleSelectDialog::OnAddAll},
                   {IDC_REMOVE_ALL_SAMPLES, "<< R&emove All", &CSampleSelectDialog::OnRemoveAll}};
    for (const auto& b : buttons) {
        QPushButton* pButton = MakeButton(this, b.nId, QString::fromLatin1(b.text));
        connect(pButton, &QPushButton::clicked, this, b.handler);
        pMiddle->addWidget(pButton);
    }
    pMiddle->addStretch();
    pGrid->addLayout(pMiddle, 1, 1);

    auto* pBox = new QDialogButtonBox(this);
    QPushButton* pOk = pBox->addButton(QDialogButtonBox::Ok);
    SetCtrlId(pOk, "button", IDC_OK);
    pOk->setDefault(true);
    SetCtrlId(pBox->addButton(QDialogButtonBox::Cancel), "button", IDC_CANCEL);
    pBox->addButton(AddHelpButton(this), QDialogButtonBox::HelpRole);
    connect(pBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pGrid->addWidget(pBox, 2, 0, 1, 3);
    // The two lists share the width; the buttons keep theirs.
    pGrid->setColumnStretch(0, 1);
    pGrid->setColumnStretch(2, 1);

    resize(DialogUnitsToPixels(this, QSize(380, 209)));
    // Comes last because it fills lists that must exist by then.
    OnInitDialog();
}

void CSampleSelectDialog::OnInitDialog() {
    for (int nRow : m_selection.Choices())
        AddItem(m_listChoices, m_selection, nRow);
    // A selected row that is not offered is still shown, and stays selected.
    FillSelectedList();
}

void CSampleSelectDialog::FillSelectedList() {
    // The rebuild also drops the highlighting in this list, so after a removal no item is left
    // marked.
    m_listSelected->clear();
    for (int nRow : m_selection.Selected())
        AddItem(m_listSelected, m_selection, nRow);
}

QList<int> CSampleSelectDialog::RowsOfSelectedItems(const QTreeWidget* pList) {
    QList<int> rows;
    // Walks the list from the top, so the rows come in list order and not in the order they were
    // clicked.
    for (int i = 0; i < pList->topLevelItemCount(); ++i)
        if (const QTreeWidgetItem* pItem = pList->topLevelItem(i); pItem->isSelected())
            rows.append(pItem->data(0, Qt::UserRole).toInt());
    return rows;
}

void CSampleSelectDialog::OnAdd() {
    const QList<int> rows = RowsOfSelectedItems(m_listChoices);
    if (rows.isEmpty())
        return;
    m_selection.Add(rows);
    // The highlight is cleared so that a second press of Add does nothing. The added rows stay in
    // the left list.
    m_listChoices->clearSelection();
    FillSelectedList();
}

void CSampleSelectDialog::OnRemove() {
    const QList<int> rows = RowsOfSelectedItems(m_listSelected);
    if (rows.isEmpty())
        return;
    // The rows were collected before the list is rebuilt, since the rebuild deletes the items they
    // were read from.
    m_selection.Remove(rows);
    FillSelectedList();
}

void CSampleSelectDialog::OnAddAll() {
    m_selection.AddAll();
    FillSelectedList();
}

void CSampleSelectDialog::OnRemoveAll() {
    m_selection.RemoveAll();
    FillSelectedList();
}

QVariantList CSampleSelectDialog::SelectedList() const {
    QVariantList rows;
    for (int nRow : m_selection.Selected())
        rows.append(nRow);
    return rows;
}

int RunSampleSelectDialog(platform::DialogRequest& request, QWidget* pParent) {
    CSampleSelectDialog dlg(request, pParent);
    // Closing the dialog by any way but OK gives IDCANCEL, and "selected" is then not written,
    // which differs from an empty list confirmed with OK.
    if (dlg.DoModal() != platform::IDOK)
        return platform::IDCANCEL;
    request.out.insert(QStringLiteral("selected"), dlg.SelectedList());
    return platform::IDOK;
}

void RegisterReportDialogs() {
    // Must run before the prompt service is asked for this dialog, as this call ties the name to
    // the function that runs it.
    platform::RegisterDialog(QString::fromLatin1(CMerovanDoc::kDlgSampleSelect), RunSampleSelectDialog);
}
