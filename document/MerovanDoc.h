#pragma once
// The one document of the run: the quantitation document of the data library and the
// bracket in use, the current component, sample row and peak, an editable copy of the
// current component's settings, the raw file of the current sample, the spectrum
// position, the pending manual baseline, the warning mask, the profile options and
// mass settings, the e-signature lists and the abort signal of the report jobs.
//
// Created once at start-up, reused by every New and Open, destroyed with the main
// window. Used on the UI thread; report jobs work on copies and test the abort signal.
//
// The class is spread over files by road: MerovanDoc.cpp (life, views, state words,
// lists), Navigation.cpp (bracket in use, current component, raw file), Processing.cpp
// (detection, calibration, quantitation, peak-change history), Sorting.cpp (row and
// result order), Services.cpp (small services for views and sheets), Commands.cpp,
// Loading.cpp.

#include <QCborValue>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "document/AbortEvent.h"
#include "document/CellLink.h"
#include "document/ComponentList.h"
#include "document/View.h"
#include "platform/Commands.h"
#include "resources/Warnings.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/dorvex/PestraEvents.h"

namespace platform {
class ProgressScope;
}
class CAppServices;
class CProcessingEngine;
class CResultsViewBase;
class CComponentListViewBase;
class CIonRatioTest;
class CTalloResultsRow;
class CKVRFile;
class CTalloFile;
class CRawfile;
class CCaliCurve;
class CCalibrationFile;
class CComponentIO;
class CPeak;
class CTalloComponent;
class CSeqRow;
class CLevel;
class COptions;
class CPeakOptions;
class CResultColumns;
class CSequence;
class CTalloResultsRow;
class CReplicate;
class CRsltFile;
class CBracket;
class CProcMethod;
struct CPrefetchedResult;
class CSummaryInfoDlg;

// The document is a command target of its own (routed after the active view).
class CMerovanDoc : public platform::CommandMap {
public:
    // pApp: the application the document registers itself in (null: the registered
    // application, AppServices()).
    explicit CMerovanDoc(CAppServices* pApp = nullptr);
    ~CMerovanDoc() override;
    CMerovanDoc(const CMerovanDoc&) = delete;
    CMerovanDoc& operator=(const CMerovanDoc&) = delete;

    // --- framework hooks ---
    virtual bool OnNewDocument();
    virtual void DeleteContents();
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool bModified = true) { m_bModified = bModified; }

    // --- views and hints ---
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    QList<CView*> GetViews() const { return m_views; }
    // Tells every view but the sender (null: every view).
    void UpdateViews(CView* pSender, long lHint, CTalloGlobalData* pHint = nullptr);

    // --- the quantitation document and the bracket in use ---
    CKVRFile* GetKVRFile() const { return m_pKVRFile; }
    CTalloFile* GetTalloFile() const { return m_pTalloFile; }
    CRawfile* GetRawfile() const { return m_pRawfile; }
    COptions* GetOptions() const;
    CPeakOptions* GetPeakOptions() const;
    CResultColumns* GetResultColumns() const;
    int GetNumComponents() const;
    CTalloComponent* GetComponent(const QString& strName) const;
    POSITION GetStartComponentPos() const;
    CTalloComponent* GetCurrentComponent();
    void ClearCurrentSelection();
    QString GetCurrentComponentName() const { return m_strCurrentComponent; }
    CComponentIO* GetCurrentComponentIO() const { return m_pComponentIO; }
    void SetDefaultComponent(const CComponentIO& settings);
    CComponentIO* GetDefaultComponent() const { return m_pDefaultComponent; }
    void SetCurrentPeak(CPeak* pPeak) { m_pCurrentPeak = pPeak; }
    CPeak* GetCurrentPeak() const { return m_pCurrentPeak; }
    CPeak* GetEditPeak() const { return m_pEditPeak; }
    void EmptyBrackets();

    // --- saved-state words of the bracket in use ---
    int GetCurrentSampleIndex() const;
    CSeqRow* GetCurrentSeqRow() const;
    void SetCurrentSampleIndex(int nIndex);
    int GetViewMode() const;
    int GetStatusMode() const;
    int GetPreviousStatusMode() const;
    int GetInfoWord50() const;
    // Word 2 := word 1, word 1 := mode; the previous mode.
    int SetStatusMode(int nMode);
    bool IsInternalStandardCalibration() const;

    // Calibration (bCal) or QC level of the editable copy at nIndex. nIndex equal to the
    // number of levels appends a new level and answers it; any other index outside the
    // levels answers null.
    CLevel* GetLevel(int nIndex, bool bCal);
    CCaliCurve* BuildCaliCurve();
    CCaliCurve* GetCaliCurve() const { return m_pCaliCurve; }

    // --- paths ---
    QString GetCurrentFilePath() const { return m_strCurrentFile; }
    void SetCurrentFilePath(const QString& strPath) { m_strCurrentFile = strPath; }
    QString GetDataPath() const { return m_strDataPath; }
    QString GetMethodPath() const { return m_strMethodPath; }
    void SetMethodPath(const QString& strPath) { m_strMethodPath = strPath; }
    QString GetTemplatePath() const { return m_strTemplatePath; }
    // The row's calibration-file name, with the row's folder in front when the name has
    // no folder of its own.
    static QString GetCalibrationFilePath(const CSeqRow* pRow);
    // Keeps both times, each clamped into the open raw file's run.
    void SetTimeRange(double dStart, double dEnd);

    // --- component lists (retention-time order) ---
    // nFilter -1 every component, 0 or 1 the components of that type (1: internal
    // standards), 3 those that carry a component flag. bEmptyEntry: the template
    // title comes first. Item 0 is selected.
    void FillComponentCombo(CComponentListTarget* pCombo, int nFilter, bool bEmptyEntry = false);
    void FillComponentList(CComponentListTarget* pList, int nFilter);
    // The component names of the bracket in use that pass the filter, in that order.
    QStringList ComponentNamesByRT(int nFilter) const;

    // Copies the rows of bracket nBracket of the sequence into the target bracket file.
    void CopyBracketRows(const CSequence* pSequence, CTalloFile* pTarget, bool bClear, int nBracket);

    // --- warning mask ---
    bool IsWarningEnabled(unsigned nBits) const { return (m_nWarnings & nBits) != 0; }
    bool AreWarningsCustomized() const { return m_nWarnings != kWarningsAll; }
    void SetWarningBits(unsigned nBits) { m_nWarnings |= nBits; }
    void ToggleWarningBits(unsigned nBits) { m_nWarnings ^= nBits; }
    void ResetWarnings() { m_nWarnings = kWarningsAll; }
    void ClearWarningBits(unsigned nBits);
    void SetWarningEnabled(unsigned nBits, bool bOn);
    unsigned GetWarnings() const { return m_nWarnings; }

    // --- manual baseline and spectrum position ---
    void SetManualBaseline(double x1, double y1, double x2, double y2);
    bool GetManualBaseline(double& x1, double& y1, double& x2, double& y2) const;
    void SetCellLink(CCellLink link) { m_cellLink = link; }
    CCellLink GetCellLink() const { return m_cellLink; }
    double GetCellLinkTime() const { return m_cellLink.m_dTime1; }

    // --- audit texts ---
    QString FormatPestraEventValue(const CPestraEvent& event) const;

    // --- commands ---
    void OnFileNew();
    // The save prompt before New and Open; false when the user cancelled.
    bool SaveModifiedForNew();

    // --- commands on the current selection (SelectionCommands.cpp) ---
    // Removes the current component from the bracket in use, after the checks and the
    // user's OK; the first component becomes current.
    void DeleteCurrentComponent();
    // The component list's choice: the component of that name becomes current (raw
    // file and peak reloaded only while a raw file is open, the editable copy always),
    // the current peak is the current sample's, and hint 10495 goes to every view but
    // the sender. An empty name does nothing.
    void ChooseListComponent(const QString& strName, CView* pSender);
    // The editable copy made afresh from the current component's method settings.
    void ReloadComponentCopy();

    // --- loading (Loading.cpp; the loaders show their own messages on failure) ---
    // Each loader builds the new brackets aside and swaps them in only when the whole
    // file was read: a failed open leaves the document as it was. The replaced brackets
    // stay alive until the panes were rebuilt (ReleaseReplacedDocument, posted behind
    // the rebuild), so no view ever reads freed data.
    // bAskSave: false when the caller asked the save question already.
    bool OpenKVRFile(const QString& strPath, bool bAskSave = true);
    bool OpenSequenceFile(const QString& strPath);
    bool OpenResultFile(const QString& strPath);
    void CompleteOpen();
    // pProgress (when given) counts the rows checked; false on its cancel, nothing said.
    bool CheckSequenceFiles(CSequence* pSequence, platform::ProgressScope* pProgress = nullptr);
    bool LoadBracketResults();
    bool BuildResultRows(CRsltFile* pFile, CTalloFile* pBracketFile, CSeqRow* pRow, int nRow, int nSampleType);
    bool LocateRawFile(CSeqRow* pRow, const QString& strResultPath);
    bool BrowseForRawFile(QString* pPath);
    // The locate dialog of a raw file (prompt service id) and the document's posted
    // release of a replaced document.
    static constexpr const char* kDlgLocateRawFile = "LocateRawFile";
    // The audit trail (prompt id kDlgAuditTrail): in "server" (the compliance server's
    // connection string, when the session writes there) or else "database" (path of the
    // audit database), "dataSet" (the session's data set), "application" (title). The GUI
    // starts the suite's viewer when the administrator set one up, else shows the trail.
    static constexpr const char* kDlgAuditTrail = "AuditTrail";
    static constexpr unsigned kIdReleaseReplacedDocument = 32513;
    void ReleaseReplacedDocument();
    bool HasReplacedDocument() const { return !m_replaced.empty(); }
    // Folder and name joined with "/" (a stored "\" counts as "/", one trailing
    // separator of the folder dropped), with the extension appended.
    static QString JoinRowPath(const QString& strFolder, const QString& strName, const QString& strExtension = QString());
    // A name that names a file in a folder, not a path (no separator, not "." or "..").
    static bool IsPlainFileName(const QString& strName);
    // Posts a command to the main window (nothing without one).
    void PostToFrame(unsigned nId) const { PostToMainWindow(nId); }

    // --- brackets, current component and raw file (Navigation.cpp) ---
    // Both work on the application's one document whatever document they are called
    // on. Out of range: null, nothing changed. A bracket without a component of the
    // current name has no current component (and no editable copy) while it is in use.
    CTalloFile* SelectBracket(int nIndex);
    // SelectBracket, then the results view's OnBracketChanged.
    CTalloFile* SelectBracketAndRefresh(int nIndex);
    // The component becomes current (null: none). With reload the editable copy is made
    // afresh, the current sample's raw file is opened and the current peak becomes the
    // current sample's peak in use of the component.
    void SetCurrentComponent(CTalloComponent* pComponent, bool bReload);
    CComponentIO* SelectComponentByName(const QString& strName, bool bReload);
    CComponentIO* ReloadCurrentComponent();
    // Opens the raw file at the path; the open one is kept when the path names the same
    // file on disk. Empty path: closes it. Null when none is open afterwards.
    CRawfile* LoadRawFile(const QString& strPath);
    // The current row's raw file as it is on disk, or "<folder>/<name>.raw" when it cannot
    // be found (empty without a current row).
    QString GetCurrentRawFilePath() const;
    // The raw file of a sequence row as every audit record names it: the file on disk
    // (whatever its extension), else the row's folder and name as they stand; empty for a
    // row without a raw file name.
    static QString RecordRawFilePath(const CSeqRow& row);
    // Raw files that could not be read since the document was opened, with the reader's
    // text: each is reported once (a message), its rows in the results grid say so and
    // the chromatogram pane names it. Empty for a row whose raw file was read or is
    // not found.
    QString RawFileProblem(const CSeqRow& row) const;
    // Checks the rows' raw files cheaply (CRawfile::EndsWhole) and reports the damaged
    // ones, not yet reported, in one message.
    void CheckRawFilesOfRows(const QList<const CSeqRow*>& rows);

    // --- detection and quantitation (Processing.cpp) ---
    void CalibrateAllComponents(int nMode);
    void QuantitateSample(CSeqRow* pRow, int nMode);
    // nScope 1 this sample, 2 all samples, other values switch the row to user settings
    // and notify without detecting. Nothing without a current component, sample or row.
    void RedetectCurrentComponent(int nScope);
    void CalibrateCurrentComponent(void* pUnused, bool bNotify);
    void ReprocessAfterPeakChange(CView* pSender);
    void AutoDetectPestraInitialValues(CComponentIO* pWorking);
    int GetCurrentDetectorType();
    // Method settings when the component's row for the sample uses them (peak type 0),
    // else the row's own settings; null without a result row.
    static CComponentIO* GetSettingsInEffect(CTalloComponent* pComponent, int nRow);
    // The same to read: a row's record shared with other rows stays shared.
    static const CComponentIO* GetSettingsInEffect(const CTalloComponent* pComponent, int nRow);
    static void CopyIdentificationSettings(CComponentIO* pDest, const CComponentIO* pSource);
    // The history of a sample's peak change. The apply-to-all form writes its one "Peak
    // Type" record for the first row of the set (bFirstOfSet) and the peak's values for
    // every row.
    void LogPeakChangeHistory(CTalloResultsRow* pRow, int nOldType, const CPeak* pOldPeak, int nRowIndex,
                              bool bApplyToAll, bool bFirstOfSet = true);
    static void LogComponentRemoved(const QString& strName);

    // The engine the document drives (not owned; null: the built-in one).
    void SetEngine(CProcessingEngine* pEngine) { m_pEngine = pEngine; }
    CProcessingEngine& Engine() const;

    // --- sorting (Sorting.cpp) ---
    void SortSampleList(bool bRemap, bool bKeepCurrent);
    void ReindexSampleList(bool bRemap, bool bKeepCurrent);
    static void FillAcquisitionDates();
    // The acquisition date of each sample row of the file that is wanted, from its raw
    // file's header (0 where there is none).
    std::vector<double> DatesOfSamples(const CTalloFile& file, const std::vector<char>& wanted);

    // --- services for views and sheets (Services.cpp) ---
    static void ClearSelectedSamples();
    // Appends to the current bracket's selection; an index outside its sequence rows, or
    // one selected already, is dropped.
    static void AddSelectedSample(int nIndex);
    static void AddSelectedSampleTo(CBracket* pBracket, int nIndex);
    static void SetBracketTopRow(int nRow);
    CResultsViewBase* FindResultsView() const;
    CComponentListViewBase* FindComponentListView() const;
    // The editable copy's ion-ratio test at nIndex; at or past the end one test is
    // appended and answered. Null for a negative index or without an editable copy.
    CIonRatioTest* GetIonRatioTest(int nIndex);

    // The abort signal of the report jobs (shared with each job).
    CAbortEventPtr GetAbortEvent() const { return m_hAbortEvent; }

    // --- peak changes, calibration points and calibration data ---------------------
    // Manual integration of the current peak from the pending baseline, and the switch of
    // the current sample's result row to another peak type (ePeakType), both repeated for
    // the same sample in every other bracket that holds it.
    void ManualIntegrateCurrentPeak();
    void SetCurrentRowPeakType(int nNewType, CView* pSender);

    // Calibration points of the current component. nRow names the point's sample: the
    // sequence row index of one of the bracket's own standards, or -1 for a point that is
    // a replicate carried by the bracket component (found by its values).
    int IsCalibrationPointExcluded(double dAmount, double dResponse, int nRow = -1);
    void ToggleReplicateExclusion(double dAmount, double dResponse, CView* pSender, int nRow = -1);
    void SelectCalibrationPoint(double dAmount, double dResponse, int nRow = -1);
    // One "Level Exclusion" record; nRow is the sample's row index (-1: "NA").
    static void LogReplicateExclusionChange(int nRow, bool bOldExcluded, const QString& strComponent,
                                            const QString& strLevel, const QString& strFile, int nReplicate);
    static CTalloResultsRow* FindSeqRowOfReplicate(CTalloFile* pFile, CTalloComponent* pComponent,
                                                   const QString& strLevel, const CReplicate* pReplicate,
                                                   int* pRow);
    void SetExternalReplicateExcluded(const QString& strComponent, const QString& strRawFile,
                                      const QString& strLevel, double dAmount, double dRatio, int nExcluded);

    // Calibration data upkeep.
    static void PrepareInternalStandards(CTalloFile* pFile);
    void RebuildReplicatesFromResults();
    static void DeleteFileReplicates(CTalloFile* pFile, CTalloComponent* pComponent, CComponentIO* pSettings);
    void RemoveFileReplicates(CTalloFile* pFile, bool bFromBracket);
    void CopyComponentsToBracket(int nBracket, const QString& strUnused = QString());
    void MergeExternalCalibration(const QString& strPath);
    // False (the four values left as the peak has them) when the correction cannot be
    // made: no peak, or the two contributions cancel (p x q = 1).
    static bool CorrectIsotopeContributions(const CComponentIO* pSettings, const CPeak* pPeak, double& dArea,
                                            double& dHeight, double& dISTDArea, double& dISTDHeight,
                                            double dFactor);
    void RebuildGroupCalibration();
    void RemoveSharedCalibrationReplicates();
    QString& GetFirstRowCalibrationFilePath(QString& strPath) const;
    void DropResultsWithUndefinedLevels(CTalloFile* pFile);
    void CalcLevelPercentRSD(CTalloComponent* pComponent, int nResultsType, const QString& strLevel);
    static int FindLevelIndex(const CComponentIO* pSettings, const QString& strLevel, bool bQC);
    bool BuildCalibrationFile(CCalibrationFile* pFile);
    // Adds the standards of pBracketFile (null: the bracket in use).
    bool AddBracketStandardsToCalibrationFile(CCalibrationFile* pFile, CTalloFile* pBracketFile = nullptr);
    void RemoveDuplicateReplicates(CCalibrationFile* pFile);
    // The external calibration (group mode), owned by the document; setting one frees the
    // previous one.
    CCalibrationFile* GetExternalCalFile() const { return m_pExternalCalFile; }
    void SetExternalCalFile(CCalibrationFile* pFile);
    // Each level message once per sequence load (the loader clears both).
    bool m_bStdLevelWarningShown = false;
    bool m_bQCLevelWarningShown = false;

    // ===== The results grid's sample edits and deletions (SampleEdits.cpp) =====
    // The sample of sequence row nSeqIndex (bracket in use) becomes results type nNewType
    // (0 Standard, 1 QC, 2 Blank, 3 Unknown) at level strLevel, in every component;
    // re-quantitated, or everything recalibrated when a standard is involved; one
    // "SampleType" record; modified; kHintResultsChanged. False (nothing changed) for
    // the same type, a sample several brackets hold, or no result row.
    bool ChangeSampleType(int nSeqIndex, int nNewType, const QString& strLevel);
    // The sample's level in every bracket that holds it; one "Level" record; modified;
    // kHintResultsChanged; status mode 2. False when the level is the row's already.
    bool ChangeSampleLevel(int nSeqIndex, const QString& strLevel);
    // Deletes the samples of the sequence rows from every bracket that holds them (a
    // history record and an event each), recalibrates and re-sorts; a deleted current
    // sample gives way to the first row of the results type (bViewAll: the All tab's
    // rows). Never every row. True when samples were deleted.
    bool DeleteSamples(const QList<int>& seqIndexes, int nResultsType, bool bViewAll);
    static void LogSampleDeletion(const CSeqRow& row, int nSeqIndex, QString* pRawFilePath);
    // Whether the sample of a sequence row of the bracket in use is held by several.
    bool IsSampleShared(int nSeqIndex) const;
    // The file name of the open raw file ("" without one).
    QString CurrentRawFileName() const;
    // The current peak := the current sample's peak of the current component.
    void TakeCurrentSamplePeak();

    // ===== Settings applied to all samples, and the mass settings =====
    // (document/ApplyToAll.cpp, ApplyToAllHistory.cpp, MassSettings.cpp)

    // The edited settings (the caller keeps them) become the user settings of every row
    // of the bracket in use whose sample belongs to the results type of the tab in use
    // (word 9); the history is written, the component detected in all samples and every
    // component calibrated. Null settings or no current component: nothing.
    void ApplyComponentSettings(CComponentIO* pSettings);
    // Whether a sequence row's sample type belongs to a set (results type 0-3, 5 all).
    static bool IsRowInApplySet(int nSampleType, int nSet);
    // The detection mode of the set's detection in all samples.
    static int ApplySetDetectionMode(int nSet);
    // The 43 setting records (old value "Sample specific"), then the event records.
    // Null: nothing.
    void LogApplyToAllHistory(const CComponentIO* pSettings);
    void LogEventListApplyToAll(const CComponentIO* pSettings);

    void OnChangeMassSettings();             // 11181
    // Every result row of every bracket that has user settings turns into a user row
    // carrying the mass settings with rounded masses; each changed sample is detected
    // again once. The bracket in use, its current component and each bracket's current
    // row are the same afterwards.
    void ApplyMassSettingsToAllSamples(int nPrecision, double dTolerance, int nUnit);
    static void ApplyMassSettings(CComponentIO* pSettings, int nPrecision, double dTolerance, int nUnit);
    // floor(value x 10^n + 0.5) / 10^n for n from 0 to 10; other n: the value.
    static double RoundToDecimals(double dValue, int nDecimals);
    // History of the three mass settings against the document's new ones (row index 0:
    // rows "NA").
    void LogMassSettingsChange(int nRowIndex, int nOldPrecision, double dOldTolerance, int nOldUnit);

    // ===== Saving, file tracking, exports and the other document commands =====
    // (document/Saving.cpp, Notices.cpp, MethodBuilders.cpp, Exports.cpp, OtherCommands.cpp)

    // --- saving ---
    // The framework's path name of the document: the .KVR it was read from or last
    // saved to ("" for a document built from a sequence or a result file until saved).
    QString GetPathName() const { return m_strPathName; }
    void SetPathName(const QString& strPath) { m_strPathName = strPath; }
    void OnFileSave();                       // ID_FILE_SAVE
    void OnFileSaveAs();                     // ID_FILE_SAVE_AS
    // Save As with the summary dialog; true when the document was saved.
    bool SaveDocumentAs();
    // The framework's save entry: "" goes to Save As, any other path to File Save; true
    // when the document is no longer modified afterwards.
    bool DoSave(const QString& strPathName, bool bReplace = true);
    // Writes the .KVR with its file-tracking record; true when the file was written.
    bool OnSaveDocument(const QString& strPathName);
    // The library's text of the last failed write.
    QString GetLastSaveError() const { return m_strLastSaveError; }
    // Closing: the question about running report jobs, then (bAskSave) the save
    // prompt; false keeps the window open.
    bool CanCloseFrame(bool bAskSave = true);
    // The save prompt (Yes / No / Cancel, or the question for a user who may not save);
    // false cancels what asked. An answer that gives up the changes does not drop
    // them yet: the caller drops the work (DropUnsavedWork) only when it really replaces
    // or closes the document, so that work that stays keeps its audit records.
    bool SaveModified();
    bool QuerySaveModified() { return SaveModified(); }
    // The contents go (an open replaced them, or the window closes): the audit records
    // of work the user chose not to save are discarded.
    void DropUnsavedWork();
    bool IsUnsavedWorkGivenUp() const { return m_bWorkGivenUp; }
    // The last save prompt was answered Yes but the save did not happen (its Summary
    // Information or file dialog cancelled, the write failed): the work is still here.
    bool WasSaveAskedForNotDone() const { return m_bSaveNotDone; }
    // How long closing waits for report jobs that were told to abort (ms).
    void SetReportJobWaitLimit(unsigned nMs) { m_nJobWaitLimitMs = nMs; }

    // --- method builders (safe on a report worker: they read only the bracket given) ---
    // The method in effect for one sample of the bracket (the caller frees it).
    CProcMethod* BuildSampleProcessingMethod(CBracket* pBracket, int nRow) const;
    // The method in effect for the current sample, named by the path (the caller frees it).
    CProcMethod* BuildProcessingMethod(const QString& strPath);

    // --- exports and result files ---
    void OnExportMethod();                   // 10579
    void OnUpdateExportMethod(platform::CmdUI& ui);
    bool PromptSaveFileName(const QString& strDefExt, QString& strFileName, unsigned dwFlags,
                            const QString& strFilter);
    void OnSaveAllResultFiles();             // 10916
    // Temporary result files and sequence of the report jobs (worker thread, on the
    // job's copy of the bracket): false for a file not written, and nothing is shown.
    bool WriteTempResultFile(CBracket* pBracket, int nRow, const QString& strFolder) const;
    bool SaveResultFilesForSelectedSamples(CBracket* pBracket, const QString& strFolder) const;
    bool SaveResultFilesForAllSamples(CBracket* pBracket, const QString& strFolder) const;
    // The temporary result files of these rows of the bracket, written on every core.
    void WriteTempResultFiles(CBracket* pBracket, const std::vector<int>& rows, const QString& strFolder) const;
    static bool DeleteResultFile(CBracket* pBracket, int nRow, const QString& strFolder);
    static bool DeleteResultFilesForSelectedSamples(CBracket* pBracket, const QString& strFolder);
    static bool DeleteResultFilesForAllSamples(CBracket* pBracket, const QString& strFolder);
    // The temporary result file's name of a row (raw name, made unique when two rows
    // of the bracket share a raw name in different folders); "" for a row without one.
    static QString TempResultFileName(const CBracket* pBracket, int nRow);
    // strTitle: what the summary's heading says of the bracket (BracketHeading), kept in
    // the sequence for the summary's template.
    QString WriteTempSequence(CBracket* pBracket, const QString& strFolder, const QString& strTitle = QString()) const;
    // What a summary of bracket nBracket (-1: the bracket in use) says of it, since a
    // summary covers one bracket only: its number of how many, its first and last
    // sample, and which samples of the batch they are, e.g. "Bracket 1 of 2: samples 1 to
    // 21 of 35, Blank 1 to Cal 6". Empty without brackets. UI thread.
    QString BracketHeading(int nBracket = -1) const;
    static void SetTempSequenceColumnWidths(CSequence* pSequence);
    void OnShortExcelReport();               // 10921
    void OnLongExcelReport();                // 10922

    // --- other commands ---
    void OnChangeDataSetName();              // 11189
    void OnUpdateChangeDataSetName(platform::CmdUI& ui);
    void OnAuditTrail();                     // 10584
    void OnUpdateAuditTrail(platform::CmdUI& ui);
    void OnFileSummaryInfo();                // 10582
    void RefreshSignatureLists();
    // State of 10897, 10906, 10907, 57606, 57607 and 10718. bMenuOrToolbar: the update is
    // for a menu item or a toolbar button.
    void OnUpdateReportCommands(platform::CmdUI& ui, bool bMenuOrToolbar = true);
    void PostBuildViews();
    void OnReportsDialog();                  // 10718

    // --- print commands (ReportCommands.cpp) ---
    // The authorization of every print path: the right, the security client's prompt
    // and e-signatures, then a saved document for signed reports. True: print.
    bool AuthorizePrintReports();
    void OnPrintSampleReports();             // 10906
    void OnPrintSummaryReports();            // 10907
    void OnPrintAllReports();                // 10897
    // The report sample selection dialog (prompt id kDlgSampleSelect) on the bracket
    // (null: the current one). In: "rows" (raw file per sequence row), "types" (sample
    // type per row), "selected" (the bracket's selection), "viewAll"; out: "selected".
    // On OK the bracket's selection becomes the answer (rows outside the bracket and
    // repeats dropped) and a changed selection marks the document modified. True on OK,
    // also for an empty choice.
    static constexpr const char* kDlgSampleSelect = "10738";
    bool SelectReportSamples(CBracket* pBracket = nullptr);
    // Starts the sample and summary report job on the current bracket.
    bool StartSampleReportJob(bool bSamples, bool bSummaries);
    // The snapshot commands of the views (10592 peak and calibration, 10611 calibration
    // or peak): after the print authorization a generator job on the bracket in use with
    // that section, and the event "Print all views". nKind 0 peak and calibration,
    // 1 calibration, 2 peak. True when the job started.
    enum { kSnapshotPeakAndCalibration = 0, kSnapshotCalibration = 1, kSnapshotPeak = 2 };
    bool OnSnapshotReport(int nKind);

    // --- fields (declaration order as the program defines them) ---
    CPestraEventDefinitions m_eventDefinitions;
    CCaliCurve* m_pCaliCurve = nullptr;
    CAbortEventPtr m_hAbortEvent;
    QString m_strCurrentFile;
    CRawfile* m_pRawfile = nullptr;
    CTalloFile* m_pTalloFile = nullptr;     // the bracket in use (owned by m_pKVRFile)
    CKVRFile* m_pKVRFile = nullptr;
    int m_nExitOnOpenError = 1;
    QStringList m_scanFilters;
    CCalibrationFile* m_pExternalCalFile = nullptr;
    QString m_strCurrentComponent;
    QString m_strDataPath;
    QString m_strMethodPath;
    QString m_strTemplatePath;
    int m_nSource = kSourceKVR;             // eDocumentSource
    // The progress of a sequence being opened (its result files read); null otherwise.
    platform::ProgressScope* m_pLoadProgress = nullptr;
    int m_nLoadDone = 0;
    // While a sequence is read: the settings record last shared by each component's rows.
    // (and the bracket file and row where the component's row was built last).
    struct LoadShare {
        std::shared_ptr<CComponentIO> record;
        QCborValue stored;   // its record as the result file holds it, when known
        const CTalloFile* pBuiltIn = nullptr;
        int nBuiltRow = -1;
    };
    QHash<QString, LoadShare> m_loadSettings;
    // While a sequence is read: its rows' result files (each read once and judged in the
    // sequence's order), and the one whose rows are being built.
    class SequenceFiles;
    SequenceFiles* m_pLoadFiles = nullptr;
    const CPrefetchedResult* m_pLoadAhead = nullptr;
    // Raw files whose header holds no acquisition date, with their time stamp then: a sort
    // by date does not read them again while they are unchanged.
    QHash<QString, qint64> m_undatedRawFiles;
    CComponentIO* m_pComponentIO = nullptr;
    CComponentIO* m_pDefaultComponent = nullptr;
    CPeak* m_pEditPeak = nullptr;
    CTalloComponent* m_pCurrentComponent = nullptr;
    CPeak* m_pCurrentPeak = nullptr;
    unsigned m_nDisplayFlags = 0;
    double m_dRangeStart = 0.0;
    double m_dRangeEnd = 0.0;
    double m_dBaselineX1 = 0.0;
    double m_dBaselineY1 = 0.0;
    double m_dBaselineX2 = 0.0;
    double m_dBaselineY2 = 0.0;
    int m_nBaselineMode = -1;            // 0 left end, 2 right end, 3 both; else neither
    bool m_bBaselinePending = false;
    bool m_bLoaded = false;
    int m_nViewAllSamples = 1;
    CCellLink m_cellLink;
    int m_nMassPrecision = 0;
    double m_dMassTolerance = 0.0;
    int m_nToleranceUnit = 0;               // 0 MMU, 1 PPM
    int m_nRTPrecision = 2;
    int m_nPageDecimals1 = 1;
    int m_nPageDecimals2 = 1;
    int m_nLastChroDetector = -1;
    int m_nLastSpecDetector = -1;
    unsigned m_nWarnings = kWarningsAll;
    QStringList m_signatures1;
    QStringList m_signatures2;
    QStringList m_signatures3;
    QStringList m_signatures4;

private:
    // Saving: steps after a successful write (modified flag, source, title, event, commit).
    void CompleteSave();
    // Saves a KVR document in place as File Save does: its authorization, the write with
    // its file-tracking record, then CompleteSave. False when refused or not written.
    bool SaveInPlace();
    // Registers the handlers of this block's commands.
    void MapSavingCommands();
    // Writes one result file of "Save all Result files"; false when it was not written.
    bool SaveResultFileForRow(int nRow);

    QString m_strPathName;
    QString m_strLastSaveError;
    // The last write's audit records went into the journal (CompleteSave adds none).
    bool m_bSaveJournaled = false;
    bool m_bWorkGivenUp = false;
    bool m_bSaveNotDone = false;
    unsigned m_nJobWaitLimitMs = 120000;

    void ReadProfileOptions();
    void WriteProfileOptions() const;
    void TakeMassSettings();
    void PostToMainWindow(unsigned nId) const;
    // Sort (bSort) or only renumber the rows of the bracket in use (Sorting.cpp).
    void ReorderSampleList(bool bRemap, bool bKeepCurrent, bool bSort);
    CAppServices& App() const;
    // The application's one document (this one when none is registered).
    CMerovanDoc& TheDocument();

    // What an open replaced, freed once the panes no longer show it.
    struct CReplaced {
        CKVRFile* pKVRFile = nullptr;
        CComponentIO* pComponentIO = nullptr;
        CRawfile* pRawfile = nullptr;
    };
    // The document's selection while a loader builds new brackets aside.
    struct CSelection {
        CKVRFile* pKVRFile = nullptr;
        CTalloFile* pTalloFile = nullptr;
        CTalloComponent* pCurrentComponent = nullptr;
        CPeak* pCurrentPeak = nullptr;
        CComponentIO* pComponentIO = nullptr;
        CRawfile* pRawfile = nullptr;
        QString strCurrentComponent;
        int nMassPrecision = 0;
        double dMassTolerance = 0.0;
        int nToleranceUnit = 0;
        QStringList scanFilters;
        QHash<QString, QString> rawFileProblems;
        QHash<QString, bool> rawFileProblemReported;
    };
    // Raw files found unreadable (RawFileProblem), by RawFileKey of their path, and the
    // ones already reported.
    QHash<QString, QString> m_rawFileProblems;
    QHash<QString, bool> m_rawFileProblemReported;
    static QString RawFileKey(const QString& strPath);
    // Notes the reader's text for the file; reports the ones not reported yet.
    void ReportRawFileProblems(const QList<QPair<QString, QString>>& problems);
    CSelection BeginBuildAside(CKVRFile* pNew);
    void AbandonBuildAside(const CSelection& old);
    void FinishBuildAside(const CSelection& old);
    std::vector<CReplaced> m_replaced;

    CAppServices* m_pApp;
    CProcessingEngine* m_pEngine = nullptr;
    QList<CView*> m_views;
    bool m_bModified = false;
};

// --- audit texts of settings (ApplyToAllHistory.cpp) ---
// ListSeparator and FormatMassRangeList are the data library's (NumberFormat.h).

// The sample-type / results-type conversions (SampleTypeToResultsType,
// ResultsTypeToSampleType, IsSampleOfResultsType) are the data library's (Enums.h).

// --- order of rows (Sorting.cpp) ---
// By the three sequence-row keys of the bracket in use of the application's document,
// then the lower row number. 0 without a document.
int CompareSeqRows(const CSeqRow* const* a, const CSeqRow* const* b);
// By the three results keys, then the lower sample row index.
int CompareResultRows(const CTalloResultsRow* const* a, const CTalloResultsRow* const* b);
