/*
 * Builds and runs a dialog that edits one template sample row. The constructor creates the
 * controls, connects them and ends with OnInitDialog, which loads the row and fills the combos.
 * The chosen sample type decides whether the level combo is shown and whether it lists the
 * bracket's calibration or QC levels. The row stays unchanged until OK: OnOK first runs the data
 * exchange, which stores the plain fields, and then writes the type and level. Cancel leaves the
 * row as it was.
 */
#include "views/AddSampleDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "compliance/AppServices.h"
#include "document/MerovanDoc.h"
#include "platform/PromptService.h"
#include "resources/StringTable.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TranslateText.h"
#include "suite/kandor2/DataExchange.h"
#include "suite/kandor2/EditCtrls.h"

namespace {

// Messages shown by OnSelChangeSampleType when a type that needs a level is chosen and there is
// none to offer.
enum : unsigned {
    kIdsNoCalLevels = 10287,
    kIdsNoQcLevels = 10288,
};

// Results types of the sample type combo.
constexpr int kStandard = kResultsStandard, kQC = kResultsQC;

// Gives null when no document is open; FillLevelCombo then offers no levels.
CTalloFile* DocumentBracket() {
    CMerovanDoc* pDoc = AppServices().GetDocument();
    return pDoc ? pDoc->GetTalloFile() : nullptr;
}

// The buddy link lets the letter after "&" in the text move the focus to the control. An nId of 0
// leaves the label without a control id.
QLabel* Label(const QString& text, QWidget* pBuddy, QWidget* pParent, unsigned nId = 0) {
    auto* label = new QLabel(text, pParent);
    label->setBuddy(pBuddy);
    if (nId)
        SetCtrlId(label, "static", nId);
    return label;
}

}  // namespace

// The bracket is chosen once, here; a later change of the document's bracket is not followed while
// the dialog exists.
CAddSample::CAddSample(CSeqRow* pRow, QWidget*, CTalloFile* pFile)
    : CKW_Dialog(IDD, nullptr), m_pSeqRow(pRow), m_pTalloFile(pFile ? pFile : DocumentBracket()) {
    setWindowTitle(tr("Add Sample"));
    m_cbSampleType = new QComboBox(this);
    SetCtrlId(m_cbSampleType, "combo", 10304);
    m_cbLevel = new QComboBox(this);
    SetCtrlId(m_cbLevel, "combo", 10310);
    m_editSampleId = new QLineEdit(this);
    SetCtrlId(m_editSampleId, "edit", 10307);
    m_editIstdCorrAmount = new CKW_DoubleEditCtrl(this);
    SetCtrlId(m_editIstdCorrAmount, "edit", 10341);
    m_editDilutionFactor = new CKW_DoubleEditCtrl(this);
    SetCtrlId(m_editDilutionFactor, "edit", 10313);
    m_chkUseRawfileInfo = new QCheckBox(tr("Use Sample Name and Comment from selected rawfile(s)"), this);
    SetCtrlId(m_chkUseRawfileInfo, "check", 11379);
    m_editSampleName = new QLineEdit(this);
    SetCtrlId(m_editSampleName, "edit", 10434);
    m_editComment = new QPlainTextEdit(this);
    SetCtrlId(m_editComment, "edit", 11377);
    m_editComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of entering a tab character in the comment.
    m_editComment->setTabChangesFocus(true);

    auto* grid = new QGridLayout;
    grid->addWidget(Label(tr("Sample &Type"), m_cbSampleType, this), 0, 0);
    m_lblLevel = Label(tr("&Level"), m_cbLevel, this, 11373);
    grid->addWidget(m_lblLevel, 0, 1);
    grid->addWidget(m_cbSampleType, 1, 0);
    grid->addWidget(m_cbLevel, 1, 1);
    grid->addWidget(Label(tr("Sample &ID"), m_editSampleId, this), 2, 0);
    grid->addWidget(m_editSampleId, 3, 0, 1, 2);
    grid->addWidget(Label(tr("ISTD Corr &Amt"), m_editIstdCorrAmount, this), 4, 0);
    grid->addWidget(Label(tr("&Dilution Factor"), m_editDilutionFactor, this), 4, 1);
    grid->addWidget(m_editIstdCorrAmount, 5, 0);
    grid->addWidget(m_editDilutionFactor, 5, 1);
    grid->addWidget(m_chkUseRawfileInfo, 6, 0, 1, 2);
    m_lblSampleName = Label(tr("Sample Name"), m_editSampleName, this, 11380);
    grid->addWidget(m_lblSampleName, 7, 0, 1, 2);
    grid->addWidget(m_editSampleName, 8, 0, 1, 2);
    m_lblComment = Label(tr("Comment"), m_editComment, this, 11381);
    grid->addWidget(m_lblComment, 9, 0, 1, 2);
    grid->addWidget(m_editComment, 10, 0, 1, 2);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    SetCtrlId(ok, "button", 1);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    SetCtrlId(cancel, "button", 2);
    QPushButton* help = AddHelpButton(this);
    SetCtrlId(help, "button", 9);
    buttons->addButton(help, QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAddSample::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAddSample::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    resize(DialogUnitsToPixels(this, QSize(224, 285)));

    // The activated and clicked signals come from the user's actions only. Setting an index from
    // code, as the fill methods and the type rollback do, therefore does not call these handlers,
    // and such code has to update the members itself.
    connect(m_cbSampleType, &QComboBox::activated, this, [this] { OnSelChangeSampleType(); });
    connect(m_cbLevel, &QComboBox::activated, this, [this] { OnSelChangeLevel(); });
    connect(m_chkUseRawfileInfo, &QCheckBox::clicked, this, [this] { OnUseRawfileInfo(); });
    // Comes last because it uses the controls created above.
    OnInitDialog();
}

// Runs in both directions: UpdateData(false) loads the controls from the row and UpdateData(true)
// stores them. The local copies start with the row's values and carry the entries, so the row
// itself is not touched during the exchange.
void CAddSample::DoDataExchange(CDataExchange* pDX) {
    double dilution = m_pSeqRow->DilutionFactor();
    double istd = m_pSeqRow->ISTDCorrectionAmount();
    // The numeric edits check their ranges as they are exchanged: a refused entry stops
    // the exchange before anything is written.
    DDX_Text(pDX, m_editDilutionFactor, dilution);
    DDX_Text(pDX, m_editIstdCorrAmount, istd);
    QString id = m_pSeqRow->SampleId(), name = m_pSeqRow->SampleName(), comment = m_pSeqRow->Comment();
    DDX_Text(pDX, m_editSampleId, id);
    DDX_Text(pDX, m_editSampleName, name);
    if (pDX->Loading())
        m_editComment->setPlainText(comment);
    else
        comment = m_editComment->toPlainText();
    DDX_CBIndex(pDX, m_cbSampleType, m_nSampleType);
    DDX_CBIndex(pDX, m_cbLevel, m_nLevel);
    int use = m_bUseRawfileInfo ? 1 : 0;
    DDX_Check(pDX, m_chkUseRawfileInfo, use);
    // The row's fields are written together or not at all: a refused number leaves each of them as
    // it was. Sample type and level are not among them, since OnOK writes those.
    if (pDX->Storing() && !pDX->Failed()) {
        m_pSeqRow->DilutionFactor(dilution);
        m_pSeqRow->ISTDCorrectionAmount(istd);
        m_pSeqRow->SampleId(id);
        m_pSeqRow->SampleName(name);
        m_pSeqRow->Comment(comment);
        m_bUseRawfileInfo = use != 0;
    }
}

// The order matters. The load sets the check box that OnUseRawfileInfo reads at the end, and
// FillSampleTypeCombo takes m_nSampleType from the row before ShowLevelControls depends on it.
bool CAddSample::OnInitDialog() {
    UpdateData(false);
    FillSampleTypeCombo(4);
    ShowLevelControls(m_nSampleType != kStandard, m_nSampleType == kStandard || m_nSampleType == kQC);
    // The lower limit of 0.001 keeps a zero dilution factor out, while the correction amount may
    // be 0.
    m_editDilutionFactor->Initialize(m_pSeqRow->DilutionFactor(), 0.001, 1000.0, 8, 3, 0, 0);
    m_editIstdCorrAmount->Initialize(m_pSeqRow->ISTDCorrectionAmount(), 0.0, 10000.0, 9, 3, 0, 0);
    OnUseRawfileInfo();
    return true;
}

// Items are added in the order of the results types, so a combo index is also a results type.
// OnSelChangeSampleType uses the index that way, and a different order would store wrong types.
int CAddSample::FillSampleTypeCombo(int nCount) {
    m_cbSampleType->clear();
    for (int t = 0; t < nCount; ++t)
        m_cbSampleType->addItem(TranslateResultsTypeToString(t));
    m_nSampleType = SampleTypeToResultsType(m_pSeqRow->SampleType());
    m_cbSampleType->setCurrentIndex(m_nSampleType);
    return m_cbSampleType->count();
}

// Returns the number of levels listed, or -1 when the controls are hidden. Callers pass bQC as
// "not Standard", which is also true for Blank and Unknown, but it has no effect when bShow is
// false.
int CAddSample::ShowLevelControls(bool bQC, bool bShow) {
    m_cbLevel->setEnabled(bShow);
    m_cbLevel->setVisible(bShow);
    m_lblLevel->setVisible(bShow);
    if (bShow)
        return FillLevelCombo(bQC);
    m_cbLevel->clear();
    return -1;
}

int CAddSample::FillLevelCombo(bool bQC) {
    m_cbLevel->setUpdatesEnabled(false);
    m_cbLevel->clear();
    if (m_pTalloFile) {
        QStringList levels = bQC ? m_pTalloFile->GetSortedUniqueQcLevels() : m_pTalloFile->GetSortedUniqueCalLevels();
        // Plain string order, so level "10" comes before "2".
        levels.sort();
        m_cbLevel->addItems(levels);
    }
    // Selects the row's present level by exact, case-sensitive match, else the first level, else
    // none. With levels "High" and "Low", a row level of "low" finds no match and "High" is
    // selected.
    const int found = m_cbLevel->findText(m_pSeqRow->CalLevel(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_cbLevel->setCurrentIndex(found >= 0 ? found : (m_cbLevel->count() > 0 ? 0 : -1));
    // Set here because a selection made from code does not reach OnSelChangeLevel.
    m_nLevel = m_cbLevel->currentIndex();
    m_cbLevel->setUpdatesEnabled(true);
    m_cbLevel->update();
    return m_cbLevel->count();
}

void CAddSample::OnSelChangeSampleType() {
    // Kept so that the choice can be undone if the new type turns out to have no levels.
    const int previous = m_nSampleType;
    m_nSampleType = m_cbSampleType->currentIndex();
    const bool bLevels = m_nSampleType == kStandard || m_nSampleType == kQC;
    ShowLevelControls(m_nSampleType != kStandard, bLevels);
    if (bLevels && m_cbLevel->count() == 0) {
        platform::MessageBox(LoadStringRes(m_nSampleType == kStandard ? kIdsNoCalLevels : kIdsNoQcLevels), QString(),
                             platform::kMB_OK);
        // Puts back the type, the combo and the level controls together. The level list was
        // already replaced for the refused type and has to be filled again for the previous one.
        m_nSampleType = previous;
        m_cbSampleType->setCurrentIndex(previous);
        ShowLevelControls(previous != kStandard, previous == kStandard || previous == kQC);
    }
}

void CAddSample::OnSelChangeLevel() { m_nLevel = m_cbLevel->currentIndex(); }

void CAddSample::OnUseRawfileInfo() {
    // Takes effect at once, not only on OK, as the name and comment fields are disabled while
    // their contents come from the raw files.
    m_bUseRawfileInfo = m_chkUseRawfileInfo->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_lblSampleName), static_cast<QWidget*>(m_editSampleName),
                       static_cast<QWidget*>(m_lblComment), static_cast<QWidget*>(m_editComment)})
        w->setEnabled(!m_bUseRawfileInfo);
}

// Blank and Unknown rows get an empty level, so one left from an earlier type does not stay in the
// row. The type is tested as well as m_nLevel because hiding the level combo does not reset that
// index.
void CAddSample::SetRowLevel(int nResultsType) {
    const bool bLevel = nResultsType == kStandard || nResultsType == kQC;
    m_pSeqRow->CalLevel(bLevel && m_nLevel >= 0 ? m_cbLevel->itemText(m_nLevel) : QString());
}

// Sends the OK button through OnOK, so the fields are stored before the dialog closes.
void CAddSample::accept() { OnOK(); }

void CAddSample::OnOK() {
    // A refused entry keeps the dialog open with the row unchanged.
    if (!UpdateData(true))
        return;
    m_pSeqRow->SampleType(ResultsTypeToSampleType(m_nSampleType));
    SetRowLevel(m_nSampleType);
    // Calls the base class by name; a plain accept() would come back to OnOK without end.
    CKW_Dialog::accept();
}
