// "Levels" (calibration and QC levels in two level grids, the units shown) and
// "Isotope%" (the mutual isotope contributions of target and internal standard).
#include "settings/CalCompPages.h"

#include "compliance/AppServices.h"
#include "document/MerovanDoc.h"
#include "settings/CalCompSheet.h"
#include "settings/PageControls.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/kandor2/EditCtrls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
enum : unsigned {
    IDC_CAL_LEVELS = 10413, IDC_QC_LEVELS = 10412, IDC_UNITS_LABEL = 10829, IDC_UNITS = 10406,
    IDC_ISTD_IN_TARGET = 10418, IDC_TARGET_IN_ISTD = 10419, IDC_ISTD_IN_TARGET_LABEL = 10291,
    IDC_TARGET_IN_ISTD_LABEL = 10290,
};

// OV_STRING_FORMAT_NumberToString delivers its text through an argument; this turns it into a
// return value that LevelTexts can join to a level's name. Old and new texts both pass through
// here with the same number of decimals, so an amount that was not touched gives equal text.
QString Number(double v, int decimals)
{
    QString s;
    OV_STRING_FORMAT_NumberToString(v, s, 0, decimals, 0x10002);
    return s;
}

// Records of the levels that were added, changed or removed, matched by name.
void LogLevelChanges(const QStringList& oldTexts, const QStringList& newTexts, const QString& item,
                     const CComponentIO* pComponent)
{
    // The key is everything before the first colon: "Low:5:20" gives "Low".
    auto name = [](const QString& t) { return t.section(QLatin1Char(':'), 0, 0); };
    // The first entry with the name wins. An empty string means that none was found; it cannot be
    // mistaken for a level, because a level's text holds at least its colon.
    auto find = [&](const QStringList& list, const QString& n) {
        for (const QString& t : list)
            if (name(t) == n)
                return t;
        return QString();
    };
    // With old levels "A:1", "B:2" and new levels "A:3", "C:4", this pass reports A as an Edit and
    // B as a Delete with an empty new text; the second pass reports C as an Add. A renamed level
    // therefore shows up as a Delete plus an Add.
    for (const QString& o : oldTexts) {
        const QString n = find(newTexts, name(o));
        // LogCalChange takes the old text by non-const reference, so it needs a copy that can be
        // changed, not the const list entry.
        QString old = o;
        LogCalChange(old, n, item, n.isEmpty() ? QStringLiteral("Delete") : QStringLiteral("Edit"), pComponent);
    }
    for (const QString& n : newTexts)
        if (find(oldTexts, name(n)).isEmpty()) {
            QString old;
            LogCalChange(old, n, item, QStringLiteral("Add"), pComponent);
        }
}
} // namespace

// --- Levels ------------------------------------------------------------------------------

CCalCompPage3::CCalCompPage3() : CCalCompPage(IDD, QStringLiteral("Levels"))
{
    auto* layout = new QGridLayout(this);
    // ShowControls finds the grids through GetDlgItem, so these ids must stay the ones listed in
    // ShowForComponentType.
    SetCtrlId(&m_gridCalLevels, "grid", IDC_CAL_LEVELS);
    SetCtrlId(&m_gridQCLevels, "grid", IDC_QC_LEVELS);
    layout->addWidget(new QLabel(tr("Calibration Levels"), this), 0, 0);
    layout->addWidget(new QLabel(tr("QC Levels"), this), 0, 1);
    // The layout makes the page the parent of both grids although they are members. Members are
    // destroyed before the QWidget base deletes its children, and a destroyed child leaves its
    // parent's list, so neither grid is deleted twice.
    layout->addWidget(&m_gridCalLevels, 1, 0);
    layout->addWidget(&m_gridQCLevels, 1, 1);
    m_pUnits = MakeCtrl<QLineEdit>(this, "edit", IDC_UNITS);
    m_pUnits->setReadOnly(true);
    auto* units = new QHBoxLayout;
    units->addWidget(MakeLabel(this, IDC_UNITS_LABEL, tr("Units:"), m_pUnits));
    units->addWidget(m_pUnits, 1);
    layout->addLayout(units, 2, 0, 1, 2);
    Connect(m_gridCalLevels);
    Connect(m_gridQCLevels);
}

void CCalCompPage3::Connect(CLevelGrid& grid)
{
    connect(&grid, &COcxGrid::GridModified, this, [this] { SetModified(true); });
    connect(&grid, &COcxGrid::KeyUp, this, [this, &grid](int key, int shift) {
        // OnOcxKeyUp is not called for the Delete key, as the test on the key comes first. For
        // other keys its answer decides whether the page counts as modified.
        if (key != Qt::Key_Delete && grid.OnOcxKeyUp(key, shift, true))
            SetModified(true);
    });
}

// Needs a working copy: m_pComponent is used without a test, and OnInitDialog calls this only when
// there is one.
void CCalCompPage3::SetupLevelGrids()
{
    struct Col { unsigned help; const char* title; int type; double min, max; int decimals; };
    const Col cal[] = {{10850, "Name", kOcxCellText, 0, 100, 2}, {10851, "Amount", kOcxCellNumber, 0, 100000, 3}};
    // The QC amounts start at 0.01, whereas a calibration amount may be 0. The third column exists
    // for QC only, so the column counts passed to setUp below must follow the lengths of these
    // tables.
    const Col qc[] = {{10853, "Name", kOcxCellText, 0, 100, 2},
                      {10854, "Amount", kOcxCellNumber, 0.01, 100000, 3},
                      {10855, "% Diff", kOcxCellNumber, 0, 100, 2}};
    auto setUp = [this](CLevelGrid& g, int kind, const Col* cols, int nCols) {
        g.m_nLevelKind = kind;
        const int n = kind == CLevelGrid::kCalLevels ? m_pComponent->NumCalLevels() : m_pComponent->NumQCLevels();
        // One row more than there are levels leaves an empty row for the next entry: five levels
        // give six rows, no levels give one.
        g.SetupSheet(std::max(1, n + 1), nCols, 0);
        g.SetAutoRowAddition(1, g.m_nMaxRows, 0);
        for (int i = 0; i < nCols; ++i)
            g.SetupColumn(0, i, cols[i].help, tr(cols[i].title), cols[i].type, cols[i].min, cols[i].max,
                          cols[i].decimals, 0);
        g.SetComponent(m_pComponent);
        g.OcxCreate(0);
    };
    setUp(m_gridCalLevels, CLevelGrid::kCalLevels, cal, 2);
    setUp(m_gridQCLevels, CLevelGrid::kQCLevels, qc, 3);
}

// An id without a widget on the page is skipped.
void CCalCompPage3::ShowControls(const QList<unsigned>& ids, bool bShow)
{
    for (unsigned id : ids)
        if (QWidget* w = GetDlgItem(id))
            w->setVisible(bShow);
}

void CCalCompPage3::ShowForComponentType()
{
    if (!m_pComponent)
        return;
    const int type = m_pComponent->ComponentType();
    // Only these two types are acted on: a target shows the controls, an internal standard hides
    // them. Another type leaves them as they are.
    if (type == kComponentTarget || type == kComponentISTD)
        ShowControls({IDC_CAL_LEVELS, IDC_QC_LEVELS, IDC_UNITS_LABEL, IDC_UNITS}, type == kComponentTarget);
}

bool CCalCompPage3::OnInitDialog()
{
    m_pComponent = CalSheetWorkCopy(this);
    // This load reaches the units but not the grids, because m_bGridsCreated is still false and
    // the grids have no columns yet.
    UpdateData(false);
    if (m_pComponent)
        SetupLevelGrids();
    ShowForComponentType();
    // Must be set before the base class's OnInitDialog, so that the load done there fills the
    // grids that were just set up.
    m_bGridsCreated = m_pComponent != nullptr;
    const bool result = CCompPage::OnInitDialog();
    SaveOldValuesFromControls();
    SetModified(false);
    return result;
}

void CCalCompPage3::DoDataExchange(CDataExchange* pDX)
{
    CCompPage::DoDataExchange(pDX);
    if (!m_pComponent)
        return;
    // The units are the Curve page's: shown here, never written back.
    if (pDX->Loading())
        SetWindowTextIfChanged(m_pUnits, m_pComponent->CalibrationUnits());
    if (m_bGridsCreated) {
        if (pDX->Loading()) {
            m_gridCalLevels.DDX_FillOcxControl();
            m_gridQCLevels.DDX_FillOcxControl();
        } else if (pDX->Storing()) {
            // The calibration grid is stored first. If it refuses, the QC grid is not stored at
            // all, and the exchange fails on the grid that refused.
            if (!m_gridCalLevels.DDX_SaveOcxControl())
                pDX->Fail(&m_gridCalLevels);
            else if (!m_gridQCLevels.DDX_SaveOcxControl())
                pDX->Fail(&m_gridQCLevels);
        }
    }
    // Done on every exchange with a working copy, so that a component type changed since the page
    // was built is followed here.
    ShowForComponentType();
}

// Reads the working copy, not the grids: a level typed into a grid appears here only after
// DoDataExchange has stored it.
QStringList CCalCompPage3::LevelTexts(bool bQC) const
{
    QStringList out;
    if (!m_pComponent)
        return out;
    const int n = bQC ? m_pComponent->NumQCLevels() : m_pComponent->NumCalLevels();
    for (int i = 0; i < n; ++i) {
        const CLevel* l = bQC ? m_pComponent->GetQCLevel(i) : m_pComponent->GetCalLevel(i);
        QString t = l->LevelName() + QLatin1Char(':') + Number(l->BaseAmount(), 3);
        if (bQC)
            t += QLatin1Char(':') + Number(l->AllowedPercentDiff(), 2);
        out.append(t);
    }
    return out;
}

// In spite of the name this takes the levels from the working copy, through LevelTexts. Without a
// working copy both lists become empty.
void CCalCompPage3::SaveOldValuesFromControls()
{
    m_oldCal = LevelTexts(false);
    m_oldQC = LevelTexts(true);
}

void CCalCompPage3::SaveOldValuesFromComponent()
{
    if (m_pComponent)
        SaveOldValuesFromControls();
}

// The grids must have been stored before this runs, or the old and new lists would be equal. The
// new lists then become the old ones, so a second apply reports only what changed after the first.
void CCalCompPage3::LogChanges()
{
    const QStringList cal = LevelTexts(false), qc = LevelTexts(true);
    LogLevelChanges(m_oldCal, cal, QStringLiteral("Cal Level"), m_pComponent);
    LogLevelChanges(m_oldQC, qc, QStringLiteral("QC Level"), m_pComponent);
    m_oldCal = cal;
    m_oldQC = qc;
}

// --- Isotope% ----------------------------------------------------------------------------

CCalCompPage4::CCalCompPage4() : CCalCompPage(IDD, QStringLiteral("Isotope%"))
{
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Contribution of"), this);
    auto* grid = new QGridLayout(group);
    m_editIstdInTarget = MakeCtrl<CKW_DoubleEditCtrl>(group, "edit", IDC_ISTD_IN_TARGET);
    m_editTargetInIstd = MakeCtrl<CKW_DoubleEditCtrl>(group, "edit", IDC_TARGET_IN_ISTD);
    grid->addWidget(MakeLabel(group, IDC_ISTD_IN_TARGET_LABEL, tr("&ISTD to Target Compound (%) :"), m_editIstdInTarget),
                    0, 0);
    grid->addWidget(m_editIstdInTarget, 0, 1);
    grid->addWidget(MakeLabel(group, IDC_TARGET_IN_ISTD_LABEL, tr("&Target Compound to ISTD (%):"), m_editTargetInIstd),
                    1, 0);
    grid->addWidget(m_editTargetInIstd, 1, 1);
    layout->addWidget(group);
    layout->addStretch(1);
    // Qt emits textEdited for typing but not for setText, so filling the edits from the component
    // does not mark the page as modified.
    for (CKW_DoubleEditCtrl* e : {m_editIstdInTarget, m_editTargetInIstd})
        connect(e, &QLineEdit::textEdited, this, [this] { SetModified(true); });
}

bool CCalCompPage4::OnInitDialog()
{
    m_pComponent = CalSheetWorkCopy(this);
    UpdateData(false);
    // Both edits get the range 0 to 100. This precedes the base class's OnInitDialog, whose load
    // then puts the component's percentages in place of the initial 0.
    m_editTargetInIstd->Initialize(0.0, 0.0, 100.0, 5, 1);
    m_editIstdInTarget->Initialize(0.0, 0.0, 100.0, 5, 1);
    CMerovanDoc* pDoc = AppServices().GetDocument();
    const bool enable = pDoc && pDoc->IsInternalStandardCalibration();
    // The choice depends on the document's calibration method, not on the component. Disabling
    // only stops typing: DoDataExchange still loads and stores both percentages.
    for (unsigned id : {IDC_ISTD_IN_TARGET_LABEL, IDC_TARGET_IN_ISTD_LABEL, IDC_ISTD_IN_TARGET, IDC_TARGET_IN_ISTD})
        GetDlgItem(id)->setEnabled(enable);
    const bool result = CCompPage::OnInitDialog();
    SaveOldValuesFromControls();
    SetModified(false);
    return result;
}

void CCalCompPage4::DoDataExchange(CDataExchange* pDX)
{
    if (!m_pComponent)
        return;
    // The members carry the values between component and edits. On a load they must be filled
    // before DDX_Text shows them; on a store they are valid only after DDX_Text has read the
    // edits.
    if (pDX->Loading()) {
        m_dIstdInTarget = m_pComponent->ISTDInTargetPercent();
        m_dTargetInIstd = m_pComponent->TargetInISTDPercent();
    }
    CCompPage::DoDataExchange(pDX);
    DDX_Text(pDX, m_editIstdInTarget, m_dIstdInTarget);
    DDX_Text(pDX, m_editTargetInIstd, m_dTargetInIstd);
    if (pDX->Storing()) {
        m_pComponent->ISTDInTargetPercent(m_dIstdInTarget);
        m_pComponent->TargetInISTDPercent(m_dTargetInIstd);
    }
}

bool CCalCompPage4::CheckEntries()
{
    // If the first edit refuses, the second is not checked, so the user deals with one entry at a
    // time.
    return m_editIstdInTarget->CheckValue() && m_editTargetInIstd->CheckValue();
}

void CCalCompPage4::SaveOldValuesFromControls()
{
    m_strOldIstdInTarget = m_editIstdInTarget->text();
    m_strOldTargetInIstd = m_editTargetInIstd->text();
}

void CCalCompPage4::SaveOldValuesFromComponent()
{
    if (!m_pComponent)
        return;
    // Taken from the component because the sheet calls this after loading another one, when the
    // edits may still show the former values.
    OV_STRING_FORMAT_NumberToString(m_pComponent->ISTDInTargetPercent(), m_strOldIstdInTarget, 5, 1, 0x10002);
    OV_STRING_FORMAT_NumberToString(m_pComponent->TargetInISTDPercent(), m_strOldTargetInIstd, 5, 1, 0x10002);
}

void CCalCompPage4::LogChanges()
{
    // The new texts come from the edits, unlike on the levels page, where they come from the
    // working copy.
    LogCalChange(m_strOldIstdInTarget, m_editIstdInTarget->text(), QStringLiteral("ISTD in Target"),
                 QStringLiteral("Edit"), m_pComponent);
    LogCalChange(m_strOldTargetInIstd, m_editTargetInIstd->text(), QStringLiteral("Target in ISTD"),
                 QStringLiteral("Edit"), m_pComponent);
}
