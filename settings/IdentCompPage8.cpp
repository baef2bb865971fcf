// "Mirren Integration": the event list of the event-driven integrator. The list control's
// rows are the page's copy of the working copy's events; the columns are the texts the
// events are rebuilt from (time, hidden opcode, label, value, hidden second value).
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "compliance/AppServices.h"
#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "settings/IdentCompPages.h"
#include "settings/IdentCompSheet.h"
#include "settings/IntegrationRules.h"
#include "settings/PageControls.h"
#include "settings/SmoothingRule.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/TranslateText.h"
#include "suite/kandor2/EditCtrls.h"

namespace {

// The order must match the header labels and widths set in OnInitDialog. The opcode and second
// value columns are hidden but not spare: SaveRowsToEventList reads them back to build the events.
enum Column : int { kColTime = 0, kColOpcode = 1, kColLabel = 2, kColValue = 3, kColValue2 = 4 };

// These are the combo items as well as the texts looked up by SelectText, so a change of wording
// must reach the texts in the rows too.
const QString kOn = QStringLiteral("On");
const QString kOff = QStringLiteral("Off");
const QString kListItem = QStringLiteral("Mirren Event List:Time,Event,Value");

// Events of these types take their value from the edit, those of the next function's types from
// the On/Off combo box. An event of any other type shows no usable value control.
bool IsNumberType(int nType) {
    return nType == integration::kEventNumber || nType == integration::kEventCount;
}
bool IsOnOffType(int nType) {
    return nType == integration::kEventOnOff || nType == integration::kEventSwitch;
}

// The page's refusals: caption "Error", an OK button and no icon.
void ShowError(const QString& text) {
    platform::MessageBox(text, QStringLiteral("Error"), platform::kMB_OK);
}

// The item of a combo box whose text is exactly the text, or none.
void SelectText(QComboBox* pCombo, const QString& text) {
    // With no match findText gives -1, which leaves the box without a current item.
    // BuildEventFromControls then asks for an event instead of taking a wrong one.
    pCombo->setCurrentIndex(pCombo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Text that isn't a number counts as 0.0: " 12.5 " gives 12.5, while "NA" and an empty text give
// 0.0.
double NumberOf(const QString& text) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

} // namespace

CIdentCompPage8::CIdentCompPage8() : CSmoothingPage(10962, QStringLiteral("Mirren Integration")) {
    auto* outer = new QVBoxLayout(this);
    m_listEvents = MakeCtrl<QTreeWidget>(this, "list", 11349);
    m_listEvents->setRootIsDecorated(false);
    m_listEvents->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listEvents->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listEvents->setAllColumnsShowFocus(true);
    m_listEvents->setUniformRowHeights(true);
    outer->addWidget(m_listEvents, 1);

    auto* grid = new QGridLayout;
    m_editTime = MakeCtrl<QLineEdit>(this, "edit", 11360);
    m_comboEvent = MakeCtrl<QComboBox>(this, "combo", 11358);
    m_editValue = MakeCtrl<QLineEdit>(this, "edit", 11361);
    m_comboValue = MakeCtrl<QComboBox>(this, "combo", 10752);
    m_comboValue->addItems({kOn, kOff});
    // The second value of the row last shown, for the events built from the edits.
    m_editValue2 = MakeCtrl<QLineEdit>(this, "edit", 11356);
    m_comboValue2 = MakeCtrl<QComboBox>(this, "combo", 10754);
    // The order is the reverse of the first combo box, so this one starts at Off and that one at
    // On. Later selections go by text and don't depend on the order.
    m_comboValue2->addItems({kOff, kOn});
    // The user never sees these two, but ShowSelectedEvent fills them and BuildEventFromControls
    // reads them, which carries a row's second value through a change.
    for (QWidget* w : std::initializer_list<QWidget*>{m_editValue2, m_comboValue2}) {
        w->setEnabled(false);
        w->hide();
    }
    grid->addWidget(MakeLabel(this, 0, QStringLiteral("&Time (Min):"), m_editTime), 0, 0);
    grid->addWidget(m_editTime, 0, 1);
    grid->addWidget(MakeLabel(this, 0, QStringLiteral("&Event:"), m_comboEvent), 1, 0);
    grid->addWidget(m_comboEvent, 1, 1);
    QLabel* valueLabel = MakeLabel(this, 0, QStringLiteral("&Value:"), m_editValue);
    grid->addWidget(valueLabel, 2, 0);
    grid->addWidget(m_editValue, 2, 1);
    // The combo box shares the cell of the value edit. UpdateValueControls shows one and hides the
    // other, so they must not both be visible.
    grid->addWidget(m_comboValue, 2, 1);
    m_comboValue->hide();
    // The edits as wide as their numbers, the event list box as its longest label.
    for (QWidget* w : std::initializer_list<QWidget*>{m_editTime, m_editValue, m_comboValue})
        w->setMaximumWidth(120);
    m_comboEvent->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->setColumnStretch(2, 1);

    auto* buttons = new QVBoxLayout;
    // Each entry ties a control number and caption to its handler, so one loop can make and
    // connect all three buttons.
    const struct { unsigned nId; const char* text; void (CIdentCompPage8::*handler)(); } kButtons[] = {
        {11350, "&Add", &CIdentCompPage8::OnAddEvent},
        {11351, "&Delete", &CIdentCompPage8::OnDeleteEvent},
        {11352, "&Change", &CIdentCompPage8::OnChangeEvent},
    };
    for (const auto& b : kButtons) {
        auto* button = MakeCtrl<QPushButton>(this, "button", b.nId);
        button->setText(QString::fromLatin1(b.text));
        // In a dialog Qt can press an auto-default button on Enter; without this, Enter in an edit
        // could add or delete an event.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, b.handler);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    auto* editRow = new QHBoxLayout;
    editRow->addLayout(grid, 1);
    editRow->addLayout(buttons);
    outer->addLayout(editRow);

    auto* bottom = new QHBoxLayout;
    auto* autoCalc = MakeCtrl<QPushButton>(this, "button", 11353);
    autoCalc->setText(QStringLiteral("Auto Calc Initial Events"));
    autoCalc->setAutoDefault(false);
    connect(autoCalc, &QPushButton::clicked, this, &CIdentCompPage8::OnAutoCalcInitialEvents);
    m_editSmoothing = MakeCtrl<CKW_IntEditCtrl>(this, "edit", 11357);
    m_editSmoothing->setMaximumWidth(50);
    bottom->addWidget(autoCalc);
    bottom->addStretch(1);
    bottom->addWidget(MakeLabel(this, 11354, QStringLiteral("Sm&oothing Points:"), m_editSmoothing));
    bottom->addWidget(m_editSmoothing);
    bottom->addWidget(m_editValue2);
    bottom->addWidget(m_comboValue2);
    outer->addLayout(bottom);

    // Only a click on a row loads the edits. Moving by keyboard changes the current row but leaves
    // what was typed.
    connect(m_listEvents, &QTreeWidget::itemClicked, this, [this] { OnClickEventList(); });
    // The current row follows the selection (also one moved by the keyboard, which does not
    // load the edits), so Delete and Change always work on the row that is shown selected.
    connect(m_listEvents, &QTreeWidget::itemSelectionChanged, this, [this] {
        const int nRow = SelectedRow();
        // An empty selection keeps the last row number, which OnDeleteEvent needs to choose the
        // next row, but it clears the initial flag below.
        if (nRow >= 0)
            m_nCurrentRow = nRow;
        m_bCurrentRowInitial =
            nRow >= 0 && m_eventDefs.IsOPCodeInitialEvent(m_listEvents->topLevelItem(nRow)->text(kColOpcode).toInt());
    });
    // activated is sent for the user's choice only. Selections made by SelectText don't reach this
    // handler, so ShowSelectedEvent calls UpdateValueControls itself.
    connect(m_comboEvent, &QComboBox::activated, this, [this] { OnEventSelChange(); });
    connect(m_editSmoothing, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    m_smoothing = new CSmoothingRule(this, m_editSmoothing, true);
    // This may yield nothing yet; AddListHistory asks again before it records.
    m_pHistoryBatch = AppServices().GetSheetHistory();
}

CMerovanDoc* CIdentCompPage8::Doc() const {
    const CIdentCompSheet* pSheet = IdentSheetOf(this);
    return pSheet ? pSheet->GetDocument() : nullptr;
}

int CIdentCompPage8::RTDecimals() const {
    const CMerovanDoc* pDoc = Doc();
    // Times are shown with two decimals when the page has no document.
    return pDoc ? pDoc->m_nRTPrecision : 2;
}

bool CIdentCompPage8::OnInitDialog() {
    // While this is false DoDataExchange leaves the list alone, so an exchange can't save rows
    // that aren't filled yet over the component's events.
    m_bInitialized = false;
    if (CIdentCompSheet* pSheet = IdentSheetOf(this))
        m_pComponent = pSheet->m_pWorkComponent;
    m_editSmoothing->Initialize(m_pComponent ? m_pComponent->SmoothingPoints() : 1, integration::kMinSmoothing,
                                integration::kMaxSmoothing, 2);
    // This points to the working component's own list, not to a copy. SaveRowsToEventList
    // therefore changes the component directly, and the pointer is good only as long as the
    // component exists.
    m_pEventList = m_pComponent ? &m_pComponent->PestraEventList() : nullptr;

    m_listEvents->setColumnCount(5);
    m_listEvents->setHeaderLabels(
        {QStringLiteral("Time"), QStringLiteral("Event OPCode"), QStringLiteral("Event"), QStringLiteral("Value"),
         QStringLiteral("Value2")});
    const int kWidths[] = {100, 0, 165, 100, 0};
    for (int c = 0; c < 5; ++c) {
        m_listEvents->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        m_listEvents->setColumnWidth(c, kWidths[c]);
    }
    m_listEvents->setColumnHidden(kColOpcode, true);
    m_listEvents->setColumnHidden(kColValue2, true);

    // False offers the timed events, the kind that Add creates.
    FillEventCombo(false);
    if (m_pComponent)
        setWindowTitle(QStringLiteral("%1 Integration").arg(PeakDetectionString(m_pComponent->PeakDetectionAlgorithm())));
    // Set before the list is filled, because FillEventList selects the row with this number.
    m_nCurrentRow = 0;
    m_bCurrentRowInitial = false;
    FillEventList();
    // From here on exchanges may move events, so this must follow the fill and come before the
    // base class call.
    m_bInitialized = true;
    const bool bResult = CCompPage::OnInitDialog();
    SetModified(false);
    SaveOldValuesFromControls();
    return bResult;
}

void CIdentCompPage8::DoDataExchange(CDataExchange* pDX) {
    if (!m_pComponent)
        return;
    if (m_bInitialized) {
        // Storing replaces the component's events with the rows, and loading replaces the rows
        // with the component's events.
        if (pDX->Storing())
            SaveRowsToEventList();
        else if (pDX->Loading())
            SetEventList(&m_pComponent->PestraEventList());
    }
    DDX_Setting(pDX, m_editSmoothing, *m_pComponent, &CComponentIO::SmoothingPoints, &CComponentIO::SmoothingPoints);
    // Raised after the exchange above, so that the rule sees the smoothing points just stored.
    if (pDX->Storing())
        m_smoothing->Raise();
}

bool CIdentCompPage8::CheckEntries() {
    // Event values aren't checked here, as BuildEventFromControls refuses one out of range before
    // it can become a row.
    return m_editSmoothing->CheckValue();
}

bool CIdentCompPage8::OnApply() {
    return ApplyIdentPage(this);
}

void CIdentCompPage8::LogChangesForRow(int nRow) {
    if (!m_pComponent)
        return;
    // The list's changes were recorded by Add, Delete and Change themselves.
    LogIdentPageChange(this, m_strOldSmoothing, m_editSmoothing->text(), QStringLiteral("Smoothing Points"),
                       kActionEdit, nRow);
}

void CIdentCompPage8::SaveOldValuesFromControls() {
    m_strOldSmoothing = m_editSmoothing->text();
}

// --- the list ---------------------------------------------------------------------

void CIdentCompPage8::FillEventCombo(bool bInitial) {
    // Clearing the box loses the choice, so its text is kept and looked up again at the end. If
    // the new selection of events lacks it, no item is current.
    const QString kept = m_comboEvent->currentText();
    m_comboEvent->clear();
    for (int i = 0; i < m_eventDefs.NumEventDefintions(); ++i) {
        const int nOpcode = m_eventDefs.EventOPCodeForItem(i);
        // Initial events have the opcodes from LowestInitialOpcode up, timed events those up to
        // HighestTimedOpcode. The box holds one kind at a time.
        const bool bOffered = bInitial ? nOpcode >= m_eventDefs.LowestInitialOpcode()
                                       : nOpcode <= m_eventDefs.HighestTimedOpcode();
        if (bOffered)
            m_comboEvent->addItem(m_eventDefs.EventLabelForItem(i));
    }
    SelectText(m_comboEvent, kept);
}

// Gives -1 when nothing is selected. The list allows one selected row, so the first is the only
// one.
int CIdentCompPage8::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_listEvents->selectedItems();
    return selected.isEmpty() ? -1 : m_listEvents->indexOfTopLevelItem(selected.first());
}

void CIdentCompPage8::SelectRow(int nRow) {
    // Qt returns null for a number outside the list, so -1 or an empty list ends here without harm
    // to the selection.
    QTreeWidgetItem* pItem = m_listEvents->topLevelItem(nRow);
    if (!pItem)
        return;
    m_listEvents->setCurrentItem(pItem);
    pItem->setSelected(true);
    m_listEvents->scrollToItem(pItem);
}

// Writes an event into the columns, either in a new last row or over row nItem. With bInsert set,
// nItem isn't used.
void CIdentCompPage8::SetEventRow(const CPestraEvent& event, int nItem, bool bInsert) {
    // An item made with the tree as its parent is appended at once and belongs to the tree.
    QTreeWidgetItem* pItem = bInsert ? new QTreeWidgetItem(m_listEvents) : m_listEvents->topLevelItem(nItem);
    if (!pItem)
        return;
    const int nOpcode = event.OPCode();
    const int nType = m_eventDefs.EventType(nOpcode);
    const bool bInitial = nOpcode >= m_eventDefs.LowestInitialOpcode();
    pItem->setText(kColTime, integration::FormatEventTime(bInitial, event.Time(), RTDecimals()));
    // The number is padded to three places, so opcode 7 is kept as two spaces and a 7;
    // SaveRowsToEventList trims it before converting.
    pItem->setText(kColOpcode, QString::asprintf("%3d", nOpcode));
    pItem->setText(kColLabel, m_eventDefs.EventLabel(nOpcode));
    pItem->setText(kColValue, integration::FormatEventValue(nType, event.Value()));
    pItem->setText(kColValue2, integration::FormatEventValue(nType, event.Value2()));
    for (int c = 0; c < 5; ++c)
        pItem->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // A new row becomes the current one and so gets selected below. A changed row keeps the
    // current number.
    if (bInsert)
        m_nCurrentRow = m_listEvents->topLevelItemCount() - 1;
    SelectRow(m_nCurrentRow);
    // Set here as well, because rewriting a row that is already selected changes no selection and
    // so doesn't run the selection handler.
    m_bCurrentRowInitial = m_eventDefs.IsOPCodeInitialEvent(nOpcode);
}

void CIdentCompPage8::FillEventList() {
    // The rows are always rebuilt from nothing, so edits not yet saved to the event list are lost.
    // OnAutoCalcInitialEvents saves them first for this reason.
    m_listEvents->clear();
    if (m_pEventList)
        for (int i = 0; i < m_pEventList->NumEvents(); ++i)
            AppendEventRow((*m_pEventList)[i]);
    // The row must be selected before its event can be shown. With an empty list neither call does
    // anything, and the edits keep their contents.
    SelectRow(m_nCurrentRow);
    ShowSelectedEvent();
}

void CIdentCompPage8::SetEventList(CPestraEventList* pList) {
    m_pEventList = pList;
    FillEventList();
}

// Rebuilds the component's events from the column texts, so an event holds no more precision than
// its row shows. Row order becomes event order.
void CIdentCompPage8::SaveRowsToEventList() {
    if (!m_pEventList)
        return;
    // Emptying the list first makes the rows replace the old events; otherwise each save would
    // append them again.
    m_pEventList->NumEvents(0);
    for (int i = 0; i < m_listEvents->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* pItem = m_listEvents->topLevelItem(i);
        CPestraEvent event;
        const int nOpcode = pItem->text(kColOpcode).trimmed().toInt();
        event.OPCode(nOpcode);
        // Initial events are stored as not timed. The opcode alone decides this, whatever the time
        // column says.
        event.Timed(m_eventDefs.IsOPCodeInitialEvent(nOpcode) ? 0 : 1);
        event.Time(integration::ReadEventTime(pItem->text(kColTime)));
        event.Value(integration::ReadEventValue(m_eventDefs, nOpcode, pItem->text(kColValue)));
        event.Value2(integration::ReadEventValue(m_eventDefs, nOpcode, pItem->text(kColValue2)));
        m_pEventList->Add(event);
    }
}

// Loads the selected row into the edits. Without a selection the edits and the current row stay as
// they are.
void CIdentCompPage8::ShowSelectedEvent() {
    const int nRow = SelectedRow();
    if (nRow < 0)
        return;
    const QTreeWidgetItem* pItem = m_listEvents->topLevelItem(nRow);
    m_nCurrentRow = nRow;
    m_bCurrentRowInitial = m_eventDefs.IsOPCodeInitialEvent(pItem->text(kColOpcode).trimmed().toInt());
    // An initial event's time column isn't copied; the edit gets 0.0 in the page's decimals
    // instead.
    m_editTime->setText(m_bCurrentRowInitial ? integration::FormatEventTime(false, 0.0, RTDecimals())
                                             : pItem->text(kColTime));
    const QString label = pItem->text(kColLabel);
    SelectText(m_comboEvent, label);
    // This must come before the values are shown: it sets the On/Off box from the old text of the
    // edit, and the row's own value then replaces that.
    UpdateValueControls();
    const int nType = m_eventDefs.EventType(m_eventDefs.EventOPCode(label, m_bCurrentRowInitial));
    // An On/Off event selects its text in the combo box, a number goes into the edit, and other
    // types put NA in the edit. The same steps serve the visible and the hidden pair.
    const auto show = [nType](const QString& text, QLineEdit* pEdit, QComboBox* pCombo) {
        if (IsOnOffType(nType))
            SelectText(pCombo, text);
        else
            pEdit->setText(IsNumberType(nType) ? text : QStringLiteral("NA"));
    };
    show(pItem->text(kColValue), m_editValue, m_comboValue);
    show(pItem->text(kColValue2), m_editValue2, m_comboValue2);
}

// Chooses the control for the event in the combo box, looking it up as a timed one. When it turns
// to On/Off, the number left in the edit gives the first choice: 1 selects On, while 0 or NA
// selects Off.
void CIdentCompPage8::UpdateValueControls() {
    const int nType = m_eventDefs.EventType(m_eventDefs.EventOPCode(m_comboEvent->currentText(), false));
    if (IsNumberType(nType)) {
        m_comboValue->hide();
        m_editValue->show();
    } else if (IsOnOffType(nType)) {
        m_editValue->hide();
        m_comboValue->show();
        m_comboValue->setEnabled(true);
        SelectText(m_comboValue, NumberOf(m_editValue->text()) != 0.0 ? kOn : kOff);
    } else {
        m_editValue->hide();
        m_comboValue->show();
        // An event without a value still shows the combo box, but disabled, so the cell isn't left
        // empty.
        m_comboValue->setEnabled(false);
    }
}

// Tests the first value only and tells the user the allowed range on refusal, so callers need no
// message of their own.
bool CIdentCompPage8::CheckEventValue(const CPestraEvent& event) {
    if (integration::EventValueInRange(m_eventDefs, event.OPCode(), event.Value()))
        return true;
    ShowError(integration::EventRangeMessage(m_eventDefs, event.OPCode()));
    return false;
}

// Makes an event from the controls for Add (true) or Change (false). It gives nothing when no
// event is chosen or the value is out of range; the user has then been told, and the caller simply
// returns.
std::optional<CPestraEvent> CIdentCompPage8::BuildEventFromControls(bool bNewEvent) {
    const QString label = m_comboEvent->currentIndex() >= 0 ? m_comboEvent->currentText() : QString();
    if (label.isEmpty()) {
        ShowError(QString::fromLatin1(integration::kChooseEvent));
        return std::nullopt;
    }
    // A new event is always looked up as a timed one. For a change the selected row decides, so
    // that its label is looked up among the initial events if the row is one.
    bool bInitial = false;
    if (!bNewEvent) {
        const int nRow = SelectedRow();
        bInitial = nRow >= 0 &&
                   m_eventDefs.IsOPCodeInitialEvent(m_listEvents->topLevelItem(nRow)->text(kColOpcode).toInt());
    }
    CPestraEvent event;
    const int nOpcode = m_eventDefs.EventOPCode(label, bInitial);
    const int nType = m_eventDefs.EventType(nOpcode);
    event.OPCode(nOpcode);
    event.Timed(m_eventDefs.IsOPCodeInitialEvent(nOpcode) ? 0 : 1);
    // A time that can't be read becomes 0.0 and isn't refused.
    event.Time(NumberOf(m_editTime->text()));
    const bool bOnOff = IsOnOffType(nType);
    event.Value(integration::ReadEventValue(m_eventDefs, nOpcode,
                                            bOnOff ? m_comboValue->currentText() : m_editValue->text()));
    // The second value comes from the hidden controls, which hold that of the row last shown.
    event.Value2(integration::ReadEventValue(m_eventDefs, nOpcode,
                                             bOnOff ? m_comboValue2->currentText() : m_editValue2->text()));
    if (!CheckEventValue(event))
        return std::nullopt;
    return event;
}

QString CIdentCompPage8::GetSelectedRowText() const {
    const int nRow = SelectedRow();
    if (nRow < 0)
        return QString();
    const QTreeWidgetItem* pItem = m_listEvents->topLevelItem(nRow);
    // The hidden columns are left out, so a difference in the second value alone doesn't show in
    // the history text.
    return integration::EventRowText(pItem->text(kColTime), pItem->text(kColLabel), pItem->text(kColValue));
}

void CIdentCompPage8::AddListHistory(QString strOld, const QString& strNew, const QString& strAction, int nFirstRow,
                                     int nLastRow) {
    // The history is requested again if the constructor got none. If there is still none, the list
    // change goes ahead unrecorded.
    if (!m_pHistoryBatch)
        m_pHistoryBatch = AppServices().GetSheetHistory();
    if (!m_pHistoryBatch)
        return;
    const QString strComponent = m_pComponent ? m_pComponent->ComponentName() : QString();
    AddHistoryChange(*m_pHistoryBatch, strOld, strNew, kListItem, strAction, false, nFirstRow, nLastRow, QString(),
                     strComponent, QString(), QString(), QString());
}

// --- handlers ---------------------------------------------------------------------

void CIdentCompPage8::OnClickEventList() {
    ShowSelectedEvent();
}

void CIdentCompPage8::OnEventSelChange() {
    UpdateValueControls();
}

void CIdentCompPage8::OnAddEvent() {
    const std::optional<CPestraEvent> event = BuildEventFromControls(true);
    if (!event)
        return;
    AppendEventRow(*event);
    // The count is taken after the append, so it is the new row's number counted from one: 5 when
    // there were four rows. The 0 stands in place of an old row.
    AddListHistory(QString(), GetSelectedRowText(), QStringLiteral("Add"), 0, m_listEvents->topLevelItemCount());
    SetModified(true);
}

void CIdentCompPage8::OnDeleteEvent() {
    // Initial events can't be deleted. The selection handler keeps this flag in step with the
    // selected row.
    if (m_bCurrentRowInitial) {
        ShowError(QString::fromLatin1(integration::kCannotDeleteInitial));
        return;
    }
    const int nRow = SelectedRow();
    if (nRow >= 0) {
        // The text must be read before the row goes, as the history needs it.
        const QString text = GetSelectedRowText();
        // takeTopLevelItem hands the item over to the caller, so it has to be deleted here.
        delete m_listEvents->takeTopLevelItem(nRow);
        AddListHistory(text, QStringLiteral("NA"), QStringLiteral("Delete"), nRow + 1, 0);
        // Taking the row out can move the selection and with it the current row. Setting the
        // number again selects the row that moved up into the gap.
        m_nCurrentRow = nRow;
    }
    // Deleting the last of five rows leaves four, so 4 becomes 3. An emptied list gives -1, which
    // SelectRow ignores.
    if (m_nCurrentRow >= m_listEvents->topLevelItemCount())
        m_nCurrentRow = m_listEvents->topLevelItemCount() - 1;
    SelectRow(m_nCurrentRow);
    ShowSelectedEvent();
    SetModified(true);
}

void CIdentCompPage8::OnChangeEvent() {
    const std::optional<CPestraEvent> event = BuildEventFromControls(false);
    if (!event)
        return;
    // Read before SetEventRow overwrites the row, or the old and new texts would be the same.
    const QString oldText = GetSelectedRowText();
    const int nRow = SelectedRow();
    if (nRow >= 0) {
        const QTreeWidgetItem* pItem = m_listEvents->topLevelItem(nRow);
        // The decision uses the row's present time and opcode together with the new ones, so both
        // are read from the columns before anything is written.
        const double dRowTime = integration::ReadEventTime(pItem->text(kColTime));
        const int nRowOpcode = pItem->text(kColOpcode).trimmed().toInt();
        if (!integration::CanChangeRow(m_eventDefs.IsOPCodeInitialEvent(nRowOpcode), dRowTime, nRowOpcode,
                                       event->Time(), event->OPCode()))
            ShowError(QString::fromLatin1(integration::kCannotChangeInitial));
        else
            SetEventRow(*event, nRow, false);
    }
    SetModified(true);
    // The history counts rows from one, so index 2 is recorded as row 3, with the same number for
    // old and new.
    AddListHistory(oldText, GetSelectedRowText(), QStringLiteral("Edit"), m_nCurrentRow + 1, m_nCurrentRow + 1);
}

void CIdentCompPage8::OnAutoCalcInitialEvents() {
    // The rows are saved first so that the calculation starts from what the list shows. This
    // writes to the working component at once, ahead of any Apply.
    SaveRowsToEventList();
    if (CMerovanDoc* pDoc = Doc())
        pDoc->AutoDetectPestraInitialValues(m_pComponent);
    // Shows the component's events as they are after the calculation. Without a document they are
    // just the rows saved above.
    FillEventList();
    SetModified(true);
    // The event is the audit trail's at once: a later Cancel keeps it.
    LogEvent(QStringLiteral("Auto-calculate initial event (Mirren)"),
             m_pComponent ? m_pComponent->ComponentName() : QString(), QString(), QString());
}
