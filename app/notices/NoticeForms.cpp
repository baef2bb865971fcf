#include "app/notices/NoticeForms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "document/NoticeDialogs.h"
#include "platform/gui/QtPrompts.h"

namespace {

QLabel* Text(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QCheckBox* Box(unsigned id, const QString& text, const QString& tip, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QStringLiteral("check%1").arg(id));
    box->setToolTip(tip);
    return box;
}

QPushButton* Button(QDialogButtonBox* buttons, QDialogButtonBox::StandardButton which, unsigned id) {
    QPushButton* b = buttons->button(which);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    return b;
}

} // namespace

CManualToUserWarningForm::CManualToUserWarningForm(QWidget* pParent) : CKW_Dialog(notices::kIdManualToUser, pParent) {
    setWindowTitle(QStringLiteral("Merovan - Reviewing Results"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text(QStringLiteral("The operation you have selected will change one or more peaks identified "
                                          "manually to User Settings."),
                           this));
    m_pBox = Box(10635, QStringLiteral("&Don't tell me about this again."),
                 QStringLiteral("Do not notify me about this next time"), this);
    layout->addWidget(m_pBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    Button(buttons, QDialogButtonBox::Ok, 1)->setDefault(true);
    buttons->addButton(AddHelpButton(buttons), QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void CManualToUserWarningForm::accept() {
    // Data exchange: the box into the field, then the dialog closes with OK.
    m_bDontShowAgain = m_pBox->isChecked();
    CKW_Dialog::accept();
}

CMassPrecisionChangeForm::CMassPrecisionChangeForm(QWidget* pParent) : CKW_Dialog(notices::kIdMassPrecision, pParent) {
    setWindowTitle(QStringLiteral("Merovan - Mass tolerance/precision"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    auto* inner = new QVBoxLayout(group);
    for (const char* text :
         {"This operation will change one or more peaks identified manually to User Settings.",
          "Also note: when changing mass precision, all User and Manual masses are adjusted to reflect the new value. "
          "Method values are NOT changed.  If the precision is adjusted from a high to low value, the mass values "
          "are rounded.",
          "Trying to return back to a high precision will not necessarily produce the original values.",
          "An example: Current precision set to 3 with a mass value of 127.146. Changing the precision to 2 will "
          "result in a mass value of  127.15. If the precision is now put back to the original value of 3, the mass "
          "will be 127.150, not 127.146",
          "Do you wish to apply these new values?"})
        inner->addWidget(Text(QString::fromLatin1(text), group));
    layout->addWidget(group);
    m_pBox = Box(10317, QStringLiteral("&Don't tell me about this again."),
                 QStringLiteral("Future changes will automatically be handled according to selected option"), this);
    // The field follows the box on every click.
    connect(m_pBox, &QCheckBox::clicked, this, [this] { m_bDontShowAgain = m_pBox->isChecked(); });
    layout->addWidget(m_pBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Button(buttons, QDialogButtonBox::Ok, 1)->setDefault(true);
    Button(buttons, QDialogButtonBox::Cancel, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

CViewSampleTypeForm::CViewSampleTypeForm(const QVariantMap& in, QWidget* pParent)
    : CKW_Dialog(notices::kIdViewSampleType, pParent) {
    setWindowTitle(QStringLiteral("View Sample Types"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Viewing Options"), this);
    auto* inner = new QVBoxLayout(group);
    m_pStds = new QRadioButton(QStringLiteral("Show &Standard and QC sample types"), group);
    m_pStds->setObjectName(QStringLiteral("radio10781"));
    m_pAll = new QRadioButton(QStringLiteral("Show &All sample types"), group);
    m_pAll->setObjectName(QStringLiteral("radio10782"));
    auto* radios = new QButtonGroup(this);
    radios->addButton(m_pStds);
    radios->addButton(m_pAll);
    inner->addWidget(m_pStds);
    inner->addWidget(m_pAll);
    layout->addWidget(group);
    m_pBox = Box(10776, QStringLiteral("Don't ask again"), QString(), this);
    layout->addWidget(m_pBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    m_pOk = Button(buttons, QDialogButtonBox::Ok, 1);
    m_pOk->setDefault(true);
    buttons->addButton(AddHelpButton(buttons), QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    // What the rights allow (decided by the document's side).
    const auto apply = [](QRadioButton* radio, bool allowed, bool hidden) {
        if (allowed)
            return;
        if (hidden)
            radio->hide();
        else
            radio->setEnabled(false);
    };
    apply(m_pStds, in.value("stdsAllowed", true).toBool(), in.value("stdsHidden").toBool());
    apply(m_pAll, in.value("allAllowed", true).toBool(), in.value("allHidden").toBool());
    if (in.value("okHidden").toBool())
        m_pOk->hide();
    else if (in.value("okDisabled").toBool())
        m_pOk->setEnabled(false);
    const unsigned selected = in.value("selected").toUInt();
    if (selected == notices::kIdRadioAll)
        m_pAll->setChecked(true);
    else if (selected == notices::kIdRadioStdsAndQCs)
        m_pStds->setChecked(true);
}

unsigned CViewSampleTypeForm::Selected() const {
    if (m_pAll->isChecked())
        return notices::kIdRadioAll;
    if (m_pStds->isChecked())
        return notices::kIdRadioStdsAndQCs;
    return 0;
}

bool CViewSampleTypeForm::DontAskAgain() const {
    return m_pBox->isChecked();
}

void RegisterNoticeDialogs() {
    platform::RegisterDialog(QString::number(notices::kIdManualToUser), [](platform::DialogRequest& r, QWidget* parent) {
        CManualToUserWarningForm dlg(parent);
        const int result = dlg.exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
        r.out.insert("dontShowAgain", dlg.m_bDontShowAgain);
        return result;
    });
    platform::RegisterDialog(QString::number(notices::kIdMassPrecision), [](platform::DialogRequest& r, QWidget* parent) {
        CMassPrecisionChangeForm dlg(parent);
        const int result = dlg.exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
        r.out.insert("dontShowAgain", dlg.m_bDontShowAgain);
        return result;
    });
    platform::RegisterDialog(QString::number(notices::kIdViewSampleType), [](platform::DialogRequest& r, QWidget* parent) {
        CViewSampleTypeForm dlg(r.in, parent);
        if (dlg.exec() != QDialog::Accepted)
            return int(platform::IDCANCEL);
        r.out.insert("selected", dlg.Selected());
        r.out.insert("dontAskAgain", dlg.DontAskAgain());
        return int(platform::IDOK);
    });
}
