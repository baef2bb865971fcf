#include "app/DataSetListDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CDataSetListDialog::CDataSetListDialog(const QStringList& dataSets, const QString& selected, bool bNewEnabled,
                                       bool bNewHidden, CreateFn create, QWidget* parent)
    : QDialog(parent), m_create(std::move(create)) {
    setWindowTitle(tr("Select Data Set"));
    setObjectName(QStringLiteral("DataSetListDlg"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Data sets of the compliance database:"), this));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("dataSetList"));
    m_list->addItems(dataSets);
    layout->addWidget(m_list);

    // On a machine without data sets the list is empty and OK stays greyed: the hint
    // says what to do (shown while the list is empty).
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("emptyHint"));
    layout->addWidget(m_hint);

    auto* newRow = new QHBoxLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("newName"));
    m_name->setPlaceholderText(tr("New data set name"));
    m_name->setMaxLength(128);
    m_new = new QPushButton(tr("&New"), this);
    m_new->setObjectName(QStringLiteral("newButton"));
    newRow->addWidget(m_name);
    newRow->addWidget(m_new);
    layout->addLayout(newRow);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);

    // New: enabled by the right; hidden only when forbidden and marked hidden.
    m_new->setEnabled(bNewEnabled);
    m_name->setEnabled(bNewEnabled);
    if (bNewHidden) {
        m_new->hide();
        m_name->hide();
    }
    m_bCanCreate = bNewEnabled && !bNewHidden;
    m_hint->setText(m_bCanCreate ? tr("No data set yet: type a name below and press New (or Return) to create one.")
                                 : tr("No data set yet, and you may not create one: ask your administrator."));
    // Return in the name field creates the data set (and does not close the dialog).
    m_name->installEventFilter(this);

    const QList<QListWidgetItem*> match = m_list->findItems(selected, Qt::MatchExactly);
    if (!match.isEmpty())
        m_list->setCurrentItem(match.first());

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        m_list->setCurrentItem(item);
        accept();
    });
    connect(m_name, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(m_new, &QPushButton::clicked, this, &CDataSetListDialog::OnNew);
    UpdateButtons();
    if (m_list->count() == 0 && m_bCanCreate)
        m_name->setFocus();
}

bool CDataSetListDialog::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pWatched == m_name && pEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(pEvent)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_name->text().trimmed().isEmpty()) {
            if (m_new->isEnabled())
                OnNew();
            return true;
        }
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

QString CDataSetListDialog::SelectedName() const {
    // The chosen data set is the selected item (the list may have a current item that
    // the user never chose, e.g. after it took the focus).
    const QList<QListWidgetItem*> items = m_list->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

void CDataSetListDialog::UpdateButtons() {
    m_ok->setEnabled(!SelectedName().isEmpty());
    // The name field carries the right; the button also needs a name.
    m_new->setEnabled(m_name->isEnabled() && !m_name->text().trimmed().isEmpty());
    m_hint->setVisible(m_list->count() == 0);
}

void CDataSetListDialog::OnNew() {
    const QString name = m_name->text().trimmed();
    if (name.isEmpty() || !m_create)
        return;
    if (!m_list->findItems(name, Qt::MatchFixedString).isEmpty()) {
        m_error->setText(tr("A data set named \"%1\" exists already.").arg(name));
        m_error->show();
        return;
    }
    const QString error = m_create(name);
    if (!error.isEmpty()) {
        m_error->setText(error);
        m_error->show();
        return;
    }
    m_error->hide();
    m_list->addItem(name);
    m_list->setCurrentItem(m_list->item(m_list->count() - 1));
    m_name->clear();
    UpdateButtons();
}
