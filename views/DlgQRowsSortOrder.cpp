/*
 * Lets the user choose three sort keys with their directions and writes them to the bracket's
 * saved state or to the user's settings. The constructor loads the values into members, builds the
 * controls and then copies the members into them. OK and Save As Default both begin by reading the
 * controls back into the members, and stop if that fails. The members are the one meeting point
 * between controls, bracket and settings, so a new field has to be added to each of these steps.
 */
#include "views/DlgQRowsSortOrder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "compliance/AppServices.h"
#include "document/MerovanDoc.h"
#include "suite/dorvex/SortKeys.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/kandor2/DataExchange.h"
#include "suite/setlan/Setlan.h"

namespace {

CTalloFile* DocumentBracket() {
    CMerovanDoc* pDoc = AppServices().GetDocument();
    return pDoc ? pDoc->GetTalloFile() : nullptr;
}

}  // namespace

// The bracket is settled once, here, and is not looked up again when OK is pressed. The dialog
// does not own it, so it must stay alive while the dialog is open.
CDlgQRowsSortOrder::CDlgQRowsSortOrder(QWidget* pParent, CTalloFile* pFile)
    : CKW_Dialog(IDD, pParent), m_pTalloFile(pFile ? pFile : DocumentBracket()) {
    setWindowTitle(tr("Quantitation Results Sorting Order"));
    if (m_pTalloFile) {
        const CTalloInfo& info = m_pTalloFile->GetTalloInfo();
        // The bracket numbers its keys from 1 to 3, while the control arrays of this dialog run
        // from 0 to 2.
        m_bFirstOrderDesc = info.ResultsSortDescending(1);
        m_bSecondOrderDesc = info.ResultsSortDescending(2);
        m_bThirdOrderDesc = info.ResultsSortDescending(3);
        m_nFirstOrder = info.ResultsSortKey(1);
        m_nSecondOrder = info.ResultsSortKey(2);
        m_nThirdOrder = info.ResultsSortKey(3);
    }

    struct Row {
        const char* label;
        unsigned combo;
        const char* check;
        unsigned checkId;
    };
    // The ampersands mark different letters (S, T, d, o, and v on the save button), so that the
    // shortcuts do not collide. The first row has none.
    const Row rows[3] = {{"First Order:", 10785, "Sort in descending order", 11375},
                         {"&Second Order:", 10237, "Sort in &descending order", 10336},
                         {"&Third Order:", 10239, "Sort in descending &order", 10334}};
    auto* group = new QGroupBox(tr("Sorting"), this);
    auto* grid = new QGridLayout(group);
    for (int k = 0; k < 3; ++k) {
        m_cbOrder[k] = new QComboBox(group);
        SetCtrlId(m_cbOrder[k], "combo", rows[k].combo);
        // The position in the list is the key number that gets stored, since the exchange works
        // with the combo index. A text may differ from row to row, but the order must be the same
        // in all three lists and match the key constants.
        QStringList keys = dorvex::ResultsSortKeyTexts();
        // The second list has always spelled this key without the blank.
        if (k == 1)
            keys[dorvex::kResSortRSD] = QStringLiteral("%RSD");
        m_cbOrder[k]->addItems(keys);
        auto* label = new QLabel(tr(rows[k].label), group);
        // The buddy makes the label's shortcut letter move the focus to its combo box.
        label->setBuddy(m_cbOrder[k]);
        m_chkDesc[k] = new QCheckBox(tr(rows[k].check), group);
        SetCtrlId(m_chkDesc[k], "check", rows[k].checkId);
        grid->addWidget(label, k, 0);
        grid->addWidget(m_cbOrder[k], k, 1);
        grid->addWidget(m_chkDesc[k], k, 2);
    }

    auto* buttons = new QDialogButtonBox(this);
    SetCtrlId(buttons->addButton(QDialogButtonBox::Ok), "button", 1);
    SetCtrlId(buttons->addButton(QDialogButtonBox::Cancel), "button", 2);
    auto* save = new QPushButton(tr("Sa&ve As Default"), this);
    SetCtrlId(save, "button", 10111);
    // Otherwise the button would become the default one when it has the focus, and Enter would
    // save the defaults instead of accepting the dialog.
    save->setAutoDefault(false);
    buttons->addButton(save, QDialogButtonBox::ActionRole);
    QPushButton* help = AddHelpButton(this);
    SetCtrlId(help, "button", 9);
    buttons->addButton(help, QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgQRowsSortOrder::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgQRowsSortOrder::reject);
    connect(save, &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    resize(DialogUnitsToPixels(this, QSize(259, 162)));
    // This has to come after the controls are built, because it copies the loaded members into
    // them.
    UpdateData(false);
}

// One list serves both directions: UpdateData(false) fills the controls from the members,
// UpdateData(true) reads them back.
void CDlgQRowsSortOrder::DoDataExchange(CDataExchange* pDX) {
    DDX_Check(pDX, m_chkDesc[0], m_bFirstOrderDesc);
    DDX_Check(pDX, m_chkDesc[1], m_bSecondOrderDesc);
    DDX_Check(pDX, m_chkDesc[2], m_bThirdOrderDesc);
    DDX_CBIndex(pDX, m_cbOrder[0], m_nFirstOrder);
    DDX_CBIndex(pDX, m_cbOrder[1], m_nSecondOrder);
    DDX_CBIndex(pDX, m_cbOrder[2], m_nThirdOrder);
}

// The button box calls Qt's virtual accept, which is sent on to OnOK so that the values are stored
// before the dialog closes.
void CDlgQRowsSortOrder::accept() { OnOK(); }

void CDlgQRowsSortOrder::OnOK() {
    if (!UpdateData(true))
        return;
    // Without a bracket nothing is stored, yet the dialog still closes as accepted and the caller
    // can read the choice from the public members.
    if (m_pTalloFile) {
        CTalloInfo& info = m_pTalloFile->GetTalloInfo();
        info.SetResultsSortKey(1, m_nFirstOrder, m_bFirstOrderDesc);
        info.SetResultsSortKey(2, m_nSecondOrder, m_bSecondOrderDesc);
        info.SetResultsSortKey(3, m_nThirdOrder, m_bThirdOrderDesc);
    }
    // The base class must be named here: a plain accept() would come back to OnOK and recurse
    // without end.
    CKW_Dialog::accept();
}

// Writes the user's defaults and leaves the dialog open. The bracket is not changed by this, and a
// later Cancel does not take the saved defaults back.
void CDlgQRowsSortOrder::OnSaveAsDefault() {
    if (!UpdateData(true))
        return;
    // Created when missing, so that the defaults are kept on a fresh profile too.
    CFRegKey key(HKEY_CURRENT_USER, QStringLiteral("Ostrel\\Settings"), 1, 0);
    key.WriteInt(QStringLiteral("RRFirstOrderDesc"), m_bFirstOrderDesc);
    key.WriteInt(QStringLiteral("RRSecondOrderDesc"), m_bSecondOrderDesc);
    key.WriteInt(QStringLiteral("RRThirdOrderDesc"), m_bThirdOrderDesc);
    key.WriteInt(QStringLiteral("RRFirstOrder"), m_nFirstOrder);
    key.WriteInt(QStringLiteral("RRSecondOrder"), m_nSecondOrder);
    key.WriteInt(QStringLiteral("RRThirdOrder"), m_nThirdOrder);
}
