/*
 * Builds, resets and frees the quantitation document and answers the small questions that views
 * ask of it. Most answers go through one borrowed pointer, the bracket in use, which lies inside
 * the bracket collection that the document owns. The current component and peak are borrowed in
 * the same way, so they are nulled, not deleted, and must be dropped before the brackets are
 * emptied. Accessors test the bracket pointer and fall back to null, 0 or -1 while no bracket is
 * in use. Profile options are read at construction and partly written back at destruction.
 */
#include "document/MerovanDoc.h"

#include <QFileInfo>
#include <algorithm>

#include "compliance/AppServices.h"
#include "document/ComponentRegistry.h"
#include "document/ProcessingEngine.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "suite/bemrin/OstrelVavevidiHelper.h"
#include "suite/dorvex/CaliCurve.h"
#include "suite/dorvex/CalibrationFile.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/Sequence.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloGlobalData.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/setlan/Setlan.h"

namespace {

// Reading and writing use this one group name; if the two differed, saved options would not be
// found at the next start.
const QString kOptions = QStringLiteral("Options");

// The document template's title (the name of "no component chosen").
QString TemplateTitle() {
    return LoadStringResPart(IDR_MAINFRAME_TEMPLATE, 0);
}
constexpr int kGroupModeWord = 2;

} // namespace

// ---------------------------------------------------------------------------------
// Construction and end

CMerovanDoc::CMerovanDoc(CAppServices* pApp) : m_pApp(pApp) {
    m_pDefaultComponent = new CComponentIO;
    m_pEditPeak = new CPeak;
    ReadProfileOptions();

    // A new quantitation document with one empty bracket, which is the bracket in use.
    m_pKVRFile = new CKVRFile;
    // The bracket is appended first, because the index set next and the pointer taken from bracket
    // 0 both refer to it.
    m_pKVRFile->AppendBracket(CBracket());
    m_pKVRFile->SetBracketNumInUse(0);
    m_pTalloFile = m_pKVRFile->Bracket(0)->GetTalloFile();

    m_bBaselinePending = false;
    m_pCurrentPeak = nullptr;
    CTalloInfo& info = m_pTalloFile->GetTalloInfo();
    info.SetCurrentSeqRow(0);
    info.SetViewMode(4);
    m_nSource = kSourceKVR;
    m_strCurrentFile = QStringLiteral("Uninitialized");

    // Also called for each new document, so mass settings changed in the meantime take effect
    // there.
    TakeMassSettings();
    m_nRTPrecision = GetPelorixRetentionTimePrecision();
    m_pTalloFile->GetPeakOptions().SetFlag(1, true);
    m_pTalloFile->GetPeakOptions().SetFlag(4, false);

    // Held by shared pointer: a job that keeps its own copy can still test the signal after the
    // document is gone.
    m_hAbortEvent = std::make_shared<CAbortEvent>();

    // The document's commands (the others reach the frame and the application).
    OnCommandId(ID_FILE_NEW, [this] { OnFileNew(); });
    OnCommandId(kIdReleaseReplacedDocument, [this] { ReleaseReplacedDocument(); });
    OnCommandId(ID_CHANGE_MASS_SETTINGS, [this] { OnChangeMassSettings(); });
    MapSavingCommands();
}

CMerovanDoc::~CMerovanDoc() {
    // The options are written while the members that hold them are still alive.
    WriteProfileOptions();
    ReleaseReplacedDocument();
    // Only the registered document takes itself off; if another one has been registered since, its
    // registration stays.
    if (App().GetDocument() == this)
        App().SetDocument(nullptr);
    // The bracket in use, the current component and the current peak are missing from these
    // deletes on purpose: they are borrowed pointers, and deleting them here would free them
    // twice.
    delete m_pRawfile;
    delete m_pCaliCurve;
    delete m_pDefaultComponent;
    delete m_pComponentIO;
    delete m_pEditPeak;
    if (m_pKVRFile) {
        // Only read: it must not write itself back.
        m_pKVRFile->ClearSaveFlag();
        delete m_pKVRFile;
    }
    delete m_pExternalCalFile;
}

// The application given at construction wins; the registered one is looked up at each call, not
// stored.
CAppServices& CMerovanDoc::App() const {
    return m_pApp ? *m_pApp : AppServices();
}

CMerovanDoc& CMerovanDoc::TheDocument() {
    // The registered document can be another object than this one, so code that must act on the
    // application's document has to go through the reference answered here.
    CMerovanDoc* pDocument = App().GetDocument();
    return pDocument ? *pDocument : *this;
}

CProcessingEngine& CMerovanDoc::Engine() const {
    // Built at the first call and shared by every document without an engine of its own. It lives
    // until the program ends, so a reference to it outlasts the document.
    static CBemrinEngine s_engine;
    return m_pEngine ? *m_pEngine : s_engine;
}

void CMerovanDoc::ReadProfileOptions() {
    // The mask is kept in the profile as a signed number and cast back to the same bits: a mask
    // with all 32 bits set is stored as -1.
    const int nWarnings = platform::GetProfileInt(kOptions, QStringLiteral("Warnings"), int(kWarningsAll));
    m_nWarnings = static_cast<unsigned>(nWarnings);
    m_nViewAllSamples = platform::GetProfileInt(kOptions, QStringLiteral("ViewAllSamples"), 1);
    // The three folders fall back to the library's defaults when the profile has no entry.
    m_strDataPath = platform::GetProfileString(kOptions, QStringLiteral("DataPath"), GetPelorixDataPath());
    m_strMethodPath = platform::GetProfileString(kOptions, QStringLiteral("MethodPath"), GetPelorixMethodPath());
    m_strTemplatePath = platform::GetProfileString(kOptions, QStringLiteral("TemplatePath"), GetPelorixTemplatesPath());
}

// Writes back only the warning mask and the view-all setting. The folders are read at start but
// not written here, so a method folder set during the run is not kept by this call.
void CMerovanDoc::WriteProfileOptions() const {
    platform::WriteProfileInt(kOptions, QStringLiteral("Warnings"), static_cast<int>(m_nWarnings));
    platform::WriteProfileInt(kOptions, QStringLiteral("ViewAllSamples"), m_nViewAllSamples);
}

void CMerovanDoc::TakeMassSettings() {
    m_nMassPrecision = GetPelorixMassPrecision();
    m_dMassTolerance = GetPelorixMassResolution();
    m_nToleranceUnit = GetPelorixMassResolutionUnit();
}

// Resets the curve, the modified flag, the raw file notes and the mass settings. The brackets and
// the current selection are not touched; a caller that wants them gone has to see to that itself.
bool CMerovanDoc::OnNewDocument() {
    DeleteContents();
    m_bModified = false;
    m_rawFileProblems.clear();
    m_rawFileProblemReported.clear();
    // The default component settings of the profile (a new installation has none: the
    // record keeps its built-in defaults; a damaged entry is reported and ignored).
    if (m_pDefaultComponent) {
        QString error;
        const QString key = DefaultComponentKey();
        // The read comes first and the key is looked up only when it fails, so a missing entry
        // stays silent while an existing but unreadable one is logged. Neither stops the new
        // document.
        if (!ReadComponentRegistryEntries(key, *m_pDefaultComponent, &error)
            && platform::KeyExists(platform::ProfileScope::User, key))
            qWarning("Merovan: default component settings ignored: %s", qPrintable(error));
    }
    TakeMassSettings();
    App().SetDocument(this);
    return true;
}

// Frees the calibration curve only. The pointer is nulled because the destructor and
// BuildCaliCurve delete it again.
void CMerovanDoc::DeleteContents() {
    delete m_pCaliCurve;
    m_pCaliCurve = nullptr;
}

void CMerovanDoc::PostToMainWindow(unsigned nId) const {
    App().PostToMainWindow(nId);
}

// ---------------------------------------------------------------------------------
// Views

void CMerovanDoc::AddView(CView* pView) {
    // Refusing duplicates means a view gets each hint once, and refusing null lets a null sender
    // stand for nobody in UpdateViews.
    if (pView && !m_views.contains(pView))
        m_views.append(pView);
}

void CMerovanDoc::RemoveView(CView* pView) {
    m_views.removeAll(pView);
}

void CMerovanDoc::UpdateViews(CView* pSender, long lHint, CTalloGlobalData* pHint) {
    // A view may add or remove views while it handles the hint: walk a copy and skip
    // the views that have left in the meantime.
    const QList<CView*> views = m_views;
    // A view added during the walk is not in the copy and does not get this hint.
    for (CView* pView : views) {
        if (pView == pSender || !m_views.contains(pView))
            continue;
        pView->OnUpdate(pSender, lHint, pHint);
    }
}

// ---------------------------------------------------------------------------------
// The bracket in use and the current selection

COptions* CMerovanDoc::GetOptions() const {
    // Null is a normal answer: after EmptyBrackets there is no bracket in use until one is chosen
    // again.
    return m_pTalloFile ? &m_pTalloFile->GetOptions() : nullptr;
}

CPeakOptions* CMerovanDoc::GetPeakOptions() const {
    return m_pTalloFile ? &m_pTalloFile->GetPeakOptions() : nullptr;
}

CResultColumns* CMerovanDoc::GetResultColumns() const {
    return m_pTalloFile ? &m_pTalloFile->GetResultColumns() : nullptr;
}

int CMerovanDoc::GetNumComponents() const {
    return m_pTalloFile ? m_pTalloFile->NumComponents() : 0;
}

CTalloComponent* CMerovanDoc::GetComponent(const QString& strName) const {
    return m_pTalloFile ? m_pTalloFile->GetComponent(strName) : nullptr;
}

POSITION CMerovanDoc::GetStartComponentPos() const {
    return m_pTalloFile ? m_pTalloFile->GetStartComponentPos() : nullptr;
}

CTalloComponent* CMerovanDoc::GetCurrentComponent() {
    // A component named like the template title stands for "no component chosen":
    // the bracket's first component takes its place.
    if (m_pCurrentComponent && m_pTalloFile
        && m_pCurrentComponent->MethodSettings().ComponentName().compare(TemplateTitle(), Qt::CaseInsensitive) == 0) {
        // The replacement is stored in the member, not just returned, so this getter can change
        // the selection and later calls answer the same component.
        POSITION pos = m_pTalloFile->GetStartComponentPos();
        m_pCurrentComponent = m_pTalloFile->GetNextComponent(pos);
    }
    return m_pCurrentComponent;
}

// Forgets the pointers without freeing anything. The stored component name and the editable
// settings copy stay as they are.
void CMerovanDoc::ClearCurrentSelection() {
    m_pCurrentComponent = nullptr;
    m_pCurrentPeak = nullptr;
}

// An existing record is overwritten in place, so a pointer obtained earlier from
// GetDefaultComponent stays valid and shows the new settings.
void CMerovanDoc::SetDefaultComponent(const CComponentIO& settings) {
    if (!m_pDefaultComponent)
        m_pDefaultComponent = new CComponentIO(settings);
    else
        *m_pDefaultComponent = settings;
}

void CMerovanDoc::EmptyBrackets() {
    if (!m_pKVRFile)
        return;
    // The bracket in use and everything that points into the brackets go with them.
    m_pTalloFile = nullptr;
    m_pCurrentComponent = nullptr;
    m_pCurrentPeak = nullptr;
    m_pKVRFile->EmptyBrackets();
    // -1 says that no bracket is in use and matches the null bracket pointer set above; the two
    // have to change together.
    m_pKVRFile->SetBracketNumInUse(-1);
}

// ---------------------------------------------------------------------------------
// Saved-state words

int CMerovanDoc::GetCurrentSampleIndex() const {
    // -1 cannot be mistaken for a row, while 0 is the first one.
    return m_pTalloFile ? m_pTalloFile->GetTalloInfo().GetCurrentSeqRow() : -1;
}

CSeqRow* CMerovanDoc::GetCurrentSeqRow() const {
    if (!m_pTalloFile)
        return nullptr;
    return m_pTalloFile->SeqRow(GetCurrentSampleIndex());
}

void CMerovanDoc::SetCurrentSampleIndex(int nIndex) {
    if (m_pTalloFile)
        m_pTalloFile->GetTalloInfo().SetCurrentSeqRow(nIndex);
}

int CMerovanDoc::GetViewMode() const {
    return m_pTalloFile ? m_pTalloFile->GetTalloInfo().GetViewMode() : 0;
}

int CMerovanDoc::GetStatusMode() const {
    return m_pTalloFile ? m_pTalloFile->GetTalloInfo().GetStatusMode() : 0;
}

int CMerovanDoc::GetPreviousStatusMode() const {
    return m_pTalloFile ? m_pTalloFile->GetTalloInfo().GetPreviousStatusMode() : 0;
}

int CMerovanDoc::GetInfoWord50() const {
    return m_pTalloFile ? m_pTalloFile->GetTalloInfo().GetWord(CTalloInfo::kPlotSetup) : 0;
}

// Keeps one step of history. With status 2, a call with 5 stores 2 as the previous mode, stores 5
// as the status and returns 2; a second call with 5 then leaves 5 in both words. Without a bracket
// it returns 0, which looks the same as a previous mode of 0.
int CMerovanDoc::SetStatusMode(int nMode) {
    if (!m_pTalloFile)
        return 0;
    CTalloInfo& info = m_pTalloFile->GetTalloInfo();
    const int nPrevious = info.GetWord(CTalloInfo::kStatusMode);
    info.SetWord(CTalloInfo::kPreviousStatusMode, nPrevious);
    info.SetWord(CTalloInfo::kStatusMode, nMode);
    return nPrevious;
}

// False also when there is no bracket, so false alone does not prove another calibration mode.
bool CMerovanDoc::IsInternalStandardCalibration() const {
    return m_pTalloFile && m_pTalloFile->GetOptions().CalibrationMode() == 0;
}

CLevel* CMerovanDoc::GetLevel(int nIndex, bool bCal) {
    if (!m_pComponentIO || nIndex < 0)
        return nullptr;
    // With three levels, index 2 answers the last one, index 3 appends a fourth and index 4
    // answers null. A loop over the levels must therefore stop at the count, since asking for one
    // more changes the settings.
    const int nCount = bCal ? m_pComponentIO->NumCalLevels() : m_pComponentIO->NumQCLevels();
    if (nIndex < nCount)
        return bCal ? m_pComponentIO->GetCalLevel(nIndex) : m_pComponentIO->GetQCLevel(nIndex);
    // Only the next position appends: an index further out means that the caller and
    // the data disagree, and appending there would leave gaps of invented levels.
    if (nIndex != nCount)
        return nullptr;
    if (bCal) {
        m_pComponentIO->AddCalLevel(CLevel());
        return m_pComponentIO->GetCalLevel(nIndex);
    }
    m_pComponentIO->AddQCLevel(CLevel());
    return m_pComponentIO->GetQCLevel(nIndex);
}

// The old curve is deleted first, so pointers obtained from GetCaliCurve earlier are dead after
// this call, even when no new curve can be built and the answer is null. The document owns the new
// curve.
CCaliCurve* CMerovanDoc::BuildCaliCurve() {
    delete m_pCaliCurve;
    m_pCaliCurve = nullptr;
    if (CTalloComponent* pComponent = GetCurrentComponent()) {
        if (CComponentIO* pMethod = pComponent->GetComponent(0, 0))
            m_pCaliCurve = pMethod->BuildCaliCurve();
    }
    return m_pCaliCurve;
}

// ---------------------------------------------------------------------------------
// Paths and times

QString CMerovanDoc::GetCalibrationFilePath(const CSeqRow* pRow) {
    if (!pRow)
        return QString();
    const QString name = pRow->CalibrationFile();
    const QString folder = pRow->Path();
    // Both separators count, whatever the platform, since a name may have been stored with either.
    const bool bHasFolder = name.contains(u'/') || name.contains(u'\\');
    if (bHasFolder || folder.isEmpty())
        return name;
    const bool bEndsWithSeparator = folder.endsWith(u'/') || folder.endsWith(u'\\');
    if (bEndsWithSeparator)
        return folder + name;
    // The folder's own separator (a folder written with backslashes keeps them).
    const QChar sep = folder.contains(u'\\') && !folder.contains(u'/') ? QChar(u'\\') : QChar(u'/');
    return folder + sep + name;
}

void CMerovanDoc::SetTimeRange(double dStart, double dEnd) {
    if (m_pRawfile && !m_pRawfile->IsError()) {
        const CRawRunHeader run = m_pRawfile->GetRunHeader();
        // std::clamp is undefined when the lower bound exceeds the upper, so a run header with its
        // end before its start leaves the times as given. For a run from 0 to 10, a request of -1
        // to 12 becomes 0 to 10. The order of the two times is not checked: 8 and 3 stay 8 and 3.
        if (run.endTime >= run.startTime) {
            dStart = std::clamp(dStart, run.startTime, run.endTime);
            dEnd = std::clamp(dEnd, run.startTime, run.endTime);
        }
    }
    m_dRangeStart = dStart;
    m_dRangeEnd = dEnd;
}

// ---------------------------------------------------------------------------------
// Component lists

QStringList CMerovanDoc::ComponentNamesByRT(int nFilter) const {
    QStringList names;
    if (!m_pTalloFile)
        return names;
    // The engine's table of the bracket's components in retention-time order.
    int nCount = 0;
    // The array is owned here and released on return; the components it points to still belong to
    // the bracket.
    std::unique_ptr<CTalloComponent*[]> table(COstrelVavevidiHelper::ComponentTableByRT(m_pTalloFile, &nCount));
    for (int i = 0; i < nCount; ++i) {
        const CTalloComponent* c = table[i];
        if (!c)
            continue;
        const CComponentIO& m = c->MethodSettings();
        bool bTake = false;
        // For 0 and 1 the filter value is itself the component type to match. A value without a
        // case, such as 2, takes no component and gives an empty list.
        switch (nFilter) {
        case -1: bTake = true; break;
        case 0:
        case 1: bTake = m.ComponentType() == nFilter; break;
        case 3: bTake = !m.Keys().isEmpty(); break;
        default: bTake = false; break;
        }
        if (bTake)
            names.append(m.ComponentName());
    }
    return names;
}

void CMerovanDoc::FillComponentCombo(CComponentListTarget* pCombo, int nFilter, bool bEmptyEntry) {
    if (!pCombo)
        return;
    pCombo->ResetContent();
    // This title is the name that GetCurrentComponent reads as no choice, so both must come from
    // the same function.
    if (bEmptyEntry)
        pCombo->AddString(TemplateTitle());
    for (const QString& name : ComponentNamesByRT(nFilter))
        pCombo->AddString(name);
    pCombo->SetCurSel(0);
}

void CMerovanDoc::FillComponentList(CComponentListTarget* pList, int nFilter) {
    FillComponentCombo(pList, nFilter, false);
}

// ---------------------------------------------------------------------------------
// Bracket rows

void CMerovanDoc::CopyBracketRows(const CSequence* pSequence, CTalloFile* pTarget, bool bClear, int nBracket) {
    if (!pSequence || !pTarget)
        return;
    // The rows are replaced in the bracket that receives them (the loader's target is
    // the bracket in use; clearing any other bracket would lose its rows).
    if (bClear)
        pTarget->RemoveAll();
    if (!m_pKVRFile)
        return;
    const int nStart = std::max(0, m_pKVRFile->Start(nBracket));
    // A bracket of rows 3 to 9 in a sequence of 8 rows is cut to 3 to 7. An empty sequence gives
    // an end of -1, and the loop does not run.
    const int nEnd = std::min(pSequence->Rows() - 1, m_pKVRFile->End(nBracket));
    // Tests the bracket's own values, because the start used by the loop was already raised to 0.
    // The clearing has happened by then, so a bracket without a valid range leaves a cleared
    // target empty.
    if (m_pKVRFile->Start(nBracket) < 0 || m_pKVRFile->End(nBracket) < 0)
        return;
    const bool bGroupMode = pSequence->GetOptions().BracketMode() == kGroupModeWord;
    int nNumber = 0;
    for (int i = nStart; i <= nEnd; ++i) {
        const CSeqRow* pRow = pSequence->SeqRow(i);
        if (!pRow)
            continue;
        // Works on a copy: the new number and type must not reach the source sequence.
        CSeqRow row(*pRow);
        // Rows are numbered from 0 within the bracket, and a skipped null row leaves no gap:
        // sequence rows 3 to 7 become 0 to 4.
        row.RowNumber(nNumber++);
        if (bGroupMode && (row.SampleType() == 6 || row.SampleType() == 7))
            row.SampleType(5);
        pTarget->AddSeqRow(row);
    }
}

// ---------------------------------------------------------------------------------
// Warning mask

void CMerovanDoc::ClearWarningBits(unsigned nBits) {
    // Setting the bits first makes the toggle turn each of them off; a toggle alone would switch
    // on those that were off. Clearing 0110 from 0101 goes through 0111 to 0001.
    SetWarningBits(nBits);
    ToggleWarningBits(nBits);
}

void CMerovanDoc::SetWarningEnabled(unsigned nBits, bool bOn) {
    if (bOn)
        SetWarningBits(nBits);
    else
        ClearWarningBits(nBits);
}

// ---------------------------------------------------------------------------------
// Manual baseline

void CMerovanDoc::SetManualBaseline(double x1, double y1, double x2, double y2) {
    m_dBaselineX1 = x1;
    m_dBaselineY1 = y1;
    m_dBaselineX2 = x2;
    m_dBaselineY2 = y2;
    // Stays set when the baseline is read, so GetManualBaseline can be called repeatedly.
    m_bBaselinePending = true;
}

bool CMerovanDoc::GetManualBaseline(double& x1, double& y1, double& x2, double& y2) const {
    // The coordinates are filled in even when the answer is false; they are then the last ones
    // set, or zeros, and the caller has to check the result before using them.
    x1 = m_dBaselineX1;
    y1 = m_dBaselineY1;
    x2 = m_dBaselineX2;
    y2 = m_dBaselineY2;
    return m_bBaselinePending;
}

// ---------------------------------------------------------------------------------
// Audit texts

QString CMerovanDoc::FormatPestraEventValue(const CPestraEvent& event) const {
    // The event's type, looked up by its code, decides how the number reads: types 0 and 3 as a
    // figure with three decimals, so 0.12345 gives 0.123, and types 1 and 2 as a switch.
    switch (m_eventDefinitions.EventType(event.OPCode())) {
    case 0:
    case 3:
        return QString::asprintf("%.3f", event.Value());
    case 1:
    case 2:
        // Only exactly zero reads Off; 0.5 or -1 reads On.
        return event.Value() == 0.0 ? QStringLiteral("Off") : QStringLiteral("On");
    default:
        return QStringLiteral("NA");
    }
}
