/*
 * Shows the audit trail in a dialog with filters above a table and exports what the table holds as
 * PDF or CSV. Reload is the centre: it reads and checks the source, takes the filter from the
 * fields, reads the records, fills the model and writes the text about the source. It leaves its
 * outcome in m_source, m_shown and m_read, which Export uses later, so an export matches the last
 * reading and not fields edited since.
 */
#include "suite/ambrel/gui/TrailWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/FileReplace.h"
#include "platform/PromptService.h"
#include "suite/ambrel/gui/TrailPdf.h"
#include "suite/tesmar/core/FileDialogs.h"

namespace ambrel {

// ---------------------------------------------------------------------------
// The table's model: the records as the trail's columns show them.

void CTrailModel::SetRecords(std::vector<AmbrelTrailRecord> records)
{
    // The reset brackets every change to the rows, so the view drops its old indexes and asks for
    // the new counts. The cell texts are made once here, one entry per record in the same order,
    // so that data() only has to look them up while the view paints and scrolls.
    beginResetModel();
    m_records = std::move(records);
    m_cells.clear();
    m_cells.reserve(m_records.size());
    for (const AmbrelTrailRecord& r : m_records)
        m_cells.push_back(AmbrelTrailCells(r));
    endResetModel();
}

int CTrailModel::rowCount(const QModelIndex& parent) const
{
    // A table has no rows below a cell, so a valid parent gets 0; Qt expects this of flat models.
    return parent.isValid() ? 0 : static_cast<int>(m_cells.size());
}

int CTrailModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(AmbrelTrailColumns().size());
}

QVariant CTrailModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    // The row was checked above; a column out of range gives an empty text through value().
    const QString text = m_cells[static_cast<size_t>(index.row())].value(index.column());
    // The tool tip carries the same full text, which helps where the table cuts it to fit the
    // column.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return text;
    return QVariant();
}

QVariant CTrailModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return AmbrelTrailColumns().value(section);
    // Rows are counted from 1 for the reader: section 0 shows 1.
    return section + 1;
}

// ---------------------------------------------------------------------------
// The window

namespace {
// Filter() knows this entry by its text, so the same constant must be put in the list and compared
// with.
const QString kAllDataSets = QStringLiteral("(all data sets)");
}

CTrailWindow::CTrailWindow(const AmbrelTrailPlace& place, const QString& strDataSet, const QString& strPrintedBy,
                           QWidget* parent)
    : QDialog(parent), m_place(place), m_reader(AmbrelTrailReaderFor(place)), m_printedBy(strPrintedBy),
      m_sessionDataSet(strDataSet)
{
    setObjectName(QStringLiteral("AuditTrailWindow"));
    setWindowTitle(tr("Audit Trail"));
    setSizeGripEnabled(true);
    // Gives a PDF heading its database even when the source has not been read; a successful
    // ReadSource replaces the whole m_source.
    m_source.strDatabasePath = m_place.Describe();

    m_dataSet = new QComboBox(this);
    m_dataSet->setObjectName(QStringLiteral("dataSet"));
    m_dataSet->addItem(kAllDataSets);
    if (!m_sessionDataSet.isEmpty())
        m_dataSet->addItem(m_sessionDataSet);
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("user"));
    m_user->setPlaceholderText(tr("account or full name"));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("file"));
    m_file->setPlaceholderText(tr("part of the file's path"));
    m_component = new QLineEdit(this);
    m_component->setObjectName(QStringLiteral("component"));
    m_component->setPlaceholderText(tr("part of the component's name"));
    // Both limits come from one reading of the clock, so they name the same day, 00:00:00 to
    // 23:59:59, even when the window opens at midnight.
    const QDateTime now = QDateTime::currentDateTime();
    m_fromOn = new QCheckBox(tr("&From"), this);
    m_fromOn->setObjectName(QStringLiteral("fromEnabled"));
    m_from = new QDateTimeEdit(QDateTime(now.date(), QTime(0, 0)), this);
    m_from->setObjectName(QStringLiteral("from"));
    m_toOn = new QCheckBox(tr("&To"), this);
    m_toOn->setObjectName(QStringLiteral("toEnabled"));
    m_to = new QDateTimeEdit(QDateTime(now.date(), QTime(23, 59, 59)), this);
    m_to->setObjectName(QStringLiteral("to"));
    for (QDateTimeEdit* e : {m_from, m_to}) {
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        e->setCalendarPopup(true);
        // toggled fires only on a change, so the state that fits the unticked boxes is set here by
        // hand.
        e->setEnabled(false);
    }
    connect(m_fromOn, &QCheckBox::toggled, m_from, &QWidget::setEnabled);
    connect(m_toOn, &QCheckBox::toggled, m_to, &QWidget::setEnabled);
    auto* show = new QPushButton(tr("&Show"), this);
    show->setObjectName(QStringLiteral("show"));
    // Enter in a filter field then runs the search.
    show->setDefault(true);
    connect(show, &QPushButton::clicked, this, &CTrailWindow::Reload);

    auto* filters = new QGridLayout;
    filters->addWidget(new QLabel(tr("&Data set:"), this), 0, 0);
    filters->addWidget(m_dataSet, 0, 1);
    filters->addWidget(new QLabel(tr("&User:"), this), 0, 2);
    filters->addWidget(m_user, 0, 3);
    filters->addWidget(new QLabel(tr("F&ile:"), this), 1, 0);
    filters->addWidget(m_file, 1, 1);
    filters->addWidget(new QLabel(tr("&Component:"), this), 1, 2);
    filters->addWidget(m_component, 1, 3);
    filters->addWidget(m_fromOn, 0, 4);
    filters->addWidget(m_from, 0, 5);
    filters->addWidget(m_toOn, 1, 4);
    filters->addWidget(m_to, 1, 5);
    filters->addWidget(show, 0, 6, 2, 1);
    // The labels stand in columns 0 and 2, each with its field to the right. As buddies they pass
    // their shortcut on: Alt+U puts the cursor in the user field. itemAtPosition gives null for an
    // empty cell, so this has to come after all the fields are placed.
    for (int row = 0; row < 2; ++row)
        for (int col : {0, 2})
            if (auto* label = qobject_cast<QLabel*>(filters->itemAtPosition(row, col)->widget()))
                label->setBuddy(filters->itemAtPosition(row, col + 1)->widget());

    m_sourceText = new QLabel(this);
    m_sourceText->setObjectName(QStringLiteral("source"));
    m_sourceText->setWordWrap(true);
    m_sourceText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("records"));
    // The view only borrows the model, which stays a member of the window.
    m_table->setModel(&m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    // A cell too narrow for its text is cut in the middle: the ends of a path (the raw
    // file's name) and of a component's name (".Light" or ".Heavy" of one transition)
    // tell records apart.
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // A button with the action role neither accepts nor rejects the dialog, so the window stays
    // open after an export.
    m_export = buttons->addButton(tr("&Export..."), QDialogButtonBox::ActionRole);
    m_export->setObjectName(QStringLiteral("export"));
    // Buttons in a dialog are auto-default on their own, and this one would take over Enter from
    // Show while it has the focus.
    m_export->setAutoDefault(false);
    connect(m_export, &QPushButton::clicked, this, &CTrailWindow::Export);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_sourceText);
    layout->addWidget(m_table, 1);
    layout->addWidget(buttons);
    resize(1200, 640);
    // Comes last because it uses the fields, the table, the label and the export button made
    // above.
    Reload();
}

CTrailWindow::~CTrailWindow() = default;

void CTrailWindow::ReadSource()
{
    // Read into a local first, so a failure leaves m_source and the list of data sets as they
    // were.
    AmbrelTrailSource source;
    QString error;
    if (m_reader->ReadSource(&source, &error) != AMBREL_S_OK) {
        // A check made before says nothing of what is read now.
        m_sourceRead = false;
        return;   // the reading of the records that follows tells why
    }
    m_source = source;
    m_sourceRead = true;
    // The whole trail first, as the trail reader shows it; the session's data set is
    // offered even before it holds a record.
    const QString current = m_dataSet->currentText();
    // Holds back the box's signals while it is emptied and refilled, as these steps are not
    // choices of the user.
    QSignalBlocker block(m_dataSet);
    m_dataSet->clear();
    m_dataSet->addItem(kAllDataSets);
    m_dataSet->addItems(m_source.dataSets);
    if (!m_sessionDataSet.isEmpty() && m_dataSet->findText(m_sessionDataSet) < 0)
        m_dataSet->addItem(m_sessionDataSet);
    // findText gives -1 for a data set that is no longer listed; max turns this into 0, the entry
    // for all data sets.
    m_dataSet->setCurrentIndex(std::max(0, m_dataSet->findText(current)));
}

AmbrelTrailFilter CTrailWindow::Filter() const
{
    AmbrelTrailFilter f;
    if (m_dataSet->currentText() != kAllDataSets)
        f.strDataSet = m_dataSet->currentText();
    // Spaces around the input are dropped, so a field with nothing but spaces counts as empty.
    f.strUser = m_user->text().trimmed();
    f.strFile = m_file->text().trimmed();
    f.strComponent = m_component->text().trimmed();
    // Without its tick a limit keeps the filter's default, whatever time the disabled field shows.
    if (m_fromOn->isChecked())
        f.from = m_from->dateTime();
    if (m_toOn->isChecked())
        f.to = m_to->dateTime();
    return f;
}

void CTrailWindow::Reload()
{
    // The check runs with every reading: records altered or added since the window
    // opened are never shown under an earlier "intact".
    ReadSource();
    std::vector<AmbrelTrailRecord> records;
    QString error;
    // The filter is kept as it was for this reading, so the text below and a later PDF describe
    // the records shown, not what has been typed since.
    m_shown = Filter();
    const long rc = m_reader->Read(m_shown, &records, &error);
    m_read = rc == AMBREL_S_OK;
    m_model.SetRecords(std::move(records));
    m_export->setEnabled(m_read);
    QString text = tr("Database: %1    Identity: %2\nVerification: %3")
                       .arg(m_place.Describe(), m_source.strStoreId.isEmpty() ? tr("(none)") : m_source.strStoreId,
                            m_sourceRead ? m_source.VerifyText() : tr("not checked"));
    // A trail restarted after a break: the archived trails it continues, whose records
    // the table shows with its own.
    if (m_sourceRead)
        for (const QString& line : m_source.ContinuesText())
            text += QStringLiteral("\n") + tr("Continues: %1").arg(line);
    // The count follows on the line before it; a failure gets a line of its own with the reason.
    text += m_read ? tr("    Records shown: %1 (%2)").arg(m_model.rowCount()).arg(m_shown.Describe())
                   : QStringLiteral("\n") + tr("No records are shown: %1").arg(error);
    m_sourceText->setText(text);
    m_table->resizeColumnsToContents();
    // A path of 900 pixels is held to 320 and a column of 120 stays as it is, so one long text
    // cannot push the others out of sight. The last column still stretches to fill the table.
    for (int c = 0; c < m_model.columnCount(); ++c)
        m_table->setColumnWidth(c, std::min(m_table->columnWidth(c), 320));
    // Comes after the label, table and export button are up to date, so the window already shows
    // the failed state when the message appears.
    if (!m_read)
        platform::MessageBox(error, windowTitle(), platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
}

void CTrailWindow::Export()
{
    if (!m_read)
        return;   // nothing that could be read whole
    KWBasicFileDlg dlg(false, QStringLiteral("pdf"), QStringLiteral("AuditTrail.pdf"),
                       tesmar::kOfnOverwritePrompt | tesmar::kOfnHideReadOnly,
                       QStringLiteral("PDF (*.pdf)|*.pdf|CSV (*.csv)|*.csv||"), this);
    if (dlg.DoModal() != platform::IDOK)
        return;
    const QString path = dlg.GetPathName();
    QString error;
    bool written = false;
    // The ending of the name decides the format, not the file type picked in the dialog:
    // "trail.CSV" becomes a CSV, and every other name, "trail.txt" too, a PDF.
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        // Every byte checked: a write cut short fails with the system's text, the old file kept.
        written = platform::WriteFileReplacing(path, AmbrelTrailCsv(m_model.Records()), &error);
    } else {
        // The braces fill AmbrelTrailPrint in the order of its members: source, filter, name of
        // who prints. Swapping members there would break this line.
        written = AmbrelWriteTrailPdf(path, {m_source, m_shown, m_printedBy}, m_model.Records(), &error);
    }
    if (!written) {
        platform::MessageBox(error, windowTitle(), platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
        return;
    }
    // Called only after a successful write; a cancelled or failed export returns before this, and
    // without a callback nothing more happens.
    if (m_exported)
        m_exported(path);
}

} // namespace ambrel
