#pragma once
// The pages of the identification settings sheet (CIdentCompSheet). Controls carry their
// ids as object names ("edit10467", "combo11359", ...); every page edits the sheet's
// working copy and writes its history records for the current sample row.

#include <QString>

#include <optional>

#include "settings/CompPage.h"
#include "settings/SmoothingRule.h"
#include "suite/dorvex/PestraEvents.h"
#include "suite/dorvex/MassRange.h"
#include "suite/kandor2/ScanFilterCombo.h"

class CKW_DoubleEditCtrl;
class CKW_DoubleRangeEditCtrl;
class CKW_IntEditCtrl;
class CKW_StringEditCtrl;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTreeWidget;
class CIRCGrid;
class CMassIntGrid;
class CSmoothingRule;
class CDBHistoryArray;
class CMerovanDoc;
class COptions;

// "Identification" (10497): retention times, detector, algorithm, traces, ranges and
// scan filter.
class CIdentCompPage1 : public CCompPage {
    Q_OBJECT
public:
    CIdentCompPage1();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool CheckEntries() override;
    bool OnApply() override { return ApplyPage(); }
    void LogChangesForRow(int nRow) override;
    void SaveOldValuesFromControls() override;
    void SaveOldValuesFromComponent() override;

    void OnDetectorTypeChange();
    void OnAlgorithmChange();
    void OnTraceTypeChange();
    void OnTraceOperatorChange();

private:
    bool ApplyPage();
    CMerovanDoc* Doc() const;
    int TraceTypeAt(int nPosition) const;
    int SelectedTraceType() const;
    bool OperatorSet() const { return m_nOperator != 0 && m_nOperator != -1; }
    void SetTraceRangeForDevice();
    void FillAlgorithmCombo();
    void FillDetectorCombo();
    void FillTraceCombos(int nSelect);
    void FillSecondTraceCombo(int nTraceType, bool bSelect);
    void UpdateOperatorChoices(int nTraceType);
    void LayoutForTraceType(int nTraceType, bool bOperator);
    void LoadTraceSettings();
    void SaveTraceSettings();
    void LoadMassRanges(int nWhich);
    void SaveMassRanges(int nWhich);
    void LoadScanFilter();
    void SaveScanFilter();
    void SyncTraceControls();
    void InitRangeEdits();
    // The fourteen audited texts as the controls show them now (old = false) or as
    // the working copy holds them (old = true), in the order of the records.
    QStringList AuditTexts(bool bFromComponent) const;
    QStringList AuditItems() const;

    QComboBox* m_comboAlgorithm;
    CKW_DoubleEditCtrl* m_editViewWidth;
    CKW_DoubleEditCtrl* m_editWindow;
    CKW_DoubleEditCtrl* m_editExpectedRT;
    CKW_DoubleRangeEditCtrl* m_editMassRange1;
    CKW_DoubleRangeEditCtrl* m_editMassRange2;
    CKW_ScanFilterComboBoxCtrl* m_comboScanFilter;
    CKW_StringEditCtrl* m_editKeys;
    QLineEdit* m_editName;
    QLabel* m_staticReference;
    QCheckBox* m_checkReference;
    QCheckBox* m_checkAdjust;
    QComboBox* m_comboDetector;
    QComboBox* m_comboTrace;
    QComboBox* m_comboOperator;
    QComboBox* m_comboTrace2;
    QLabel* m_labelMass;
    QLabel* m_labelWave;
    QLabel* m_labelBP;
    QLabel* m_labelMR;
    QLabel* m_label1;
    QLabel* m_label2;
    QLabel* m_labelWave1;
    QLabel* m_labelScanFilter;

    int m_nDetectorIndex = 0;
    int m_nOperator = 0;
    int m_nTraceIndex = -1;
    int m_nTrace2Index = -1;
    int m_nAlgorithm = -1;
    int m_nDeviceType = 0;
    int m_nTraceLow = 0;
    int m_nTraceHigh = 46;
    OV_RngStruct<double> m_massRanges1;
    OV_RngStruct<double> m_massRanges2;
    CKW_FilterStruct m_filterStruct;
    int m_nFilterPrecision = 2;
    QStringList m_oldValues;
};

// "Detection" (10498): peak selection, minimum peak height, and the confirmation blocks.
class CIdentCompPage2 : public CCompPage {
    Q_OBJECT
public:
    CIdentCompPage2();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool CheckEntries() override;
    bool OnApply() override;
    void LogChangesForRow(int nRow) override;
    void SaveOldValuesFromControls() override;
    void SaveOldValuesFromComponent() override;

    void OnPeakSelection();

private:
    CMerovanDoc* Doc() const;
    bool ExclusionFlag() const;
    void UpdateMinPeakHeightVisibility();
    void UpdateSelectionLayout(bool bSetModified);
    void SetupGrids();
    void SetMassColumns();
    void ResizeGrids();
    QStringList ControlTexts() const;
    // The grids' rows as their records show them: "mass, intensity" and "mass, [target %, ]window %".
    QStringList MassPairTexts(const QList<CMIPair>& pairs) const;
    QStringList IonRatioTexts(const QList<CIonRatioTest>& tests) const;
    // One record per added, changed or deleted row of a grid.
    void LogGridRows(const QStringList& oldRows, const QStringList& newRows, const QString& strItem, int nRow);

    QRadioButton* m_radioSpectrum;
    QRadioButton* m_radioHighest;
    QRadioButton* m_radioNearest;
    QLabel* m_labelMinPeakHeight;
    CKW_DoubleEditCtrl* m_editMinPeakHeight;
    CKW_IntEditCtrl* m_editForward;
    CKW_IntEditCtrl* m_editReverse;
    CKW_IntEditCtrl* m_editMatch;
    CKW_IntEditCtrl* m_editStandard;
    CKW_DoubleEditCtrl* m_editCoelution;
    QCheckBox* m_checkIonRatio;
    QList<QAbstractButton*> m_targetMethod;
    QList<QAbstractButton*> m_windowType;
    QGroupBox* m_groupThresholds;
    QGroupBox* m_groupIonRatio;
    QGroupBox* m_groupTargetMethod;
    QGroupBox* m_groupWindow;
    QLabel* m_labelNonMs;
    CMassIntGrid* m_gridMassInt;
    CIRCGrid* m_gridIonRatio3;
    CIRCGrid* m_gridIonRatio2;
    QWidget* m_coelutionRow;
    bool m_bGridsReady = false;
    QString m_strOldPeakSelection, m_strOldMinPeakHeight, m_strOldIonRatio, m_strOldTargetMethod, m_strOldWindowType;
    QList<CMIPair> m_oldMassPairs;
    QList<CIonRatioTest> m_oldIonRatioTests;
};

// "Flags" (10501): the area and height thresholds of a valid peak.
class CIdentCompPage5 : public CCompPage {
    Q_OBJECT
public:
    CIdentCompPage5();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool CheckEntries() override;
    bool OnApply() override;
    void LogChangesForRow(int nRow) override;
    void SaveOldValuesFromControls() override;
    void SaveOldValuesFromComponent() override;

    QString m_strOldAreaThreshold;
    QString m_strOldHeightThreshold;

private:
    CKW_DoubleEditCtrl* m_editArea;
    CKW_DoubleEditCtrl* m_editAreaPercent;
    CKW_DoubleEditCtrl* m_editHeight;
    CKW_DoubleEditCtrl* m_editHeightPercent;
};

// The integration pages of the three algorithms. Their settings are not edited in this
// sheet yet: each page names its algorithm and keeps the working copy as it is.
class CIdentIntegrationPage : public CCompPage {
    Q_OBJECT
public:
    CIdentIntegrationPage(unsigned nId, const QString& strCaption);
    bool OnInitDialog() override;
};

// "Sorvane Integration" (10499): smoothing, S/N threshold, valley detection with its
// expected width, and the peak-width constraint.
class CIdentCompPage3 : public CSmoothingPage {
    Q_OBJECT
public:
    CIdentCompPage3();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool CheckEntries() override;
    bool OnApply() override;
    void LogChangesForRow(int nRow) override;
    void SaveOldValuesFromControls() override;
    void SaveOldValuesFromComponent() override;

    void UpdateValleyControls(bool bSetModified);
    void UpdateConstrainControls(bool bSetModified);

    // The audit old values, in the order of the records.
    QString m_strOldSmoothing, m_strOldSNThreshold, m_strOldValley, m_strOldExpectedWidth, m_strOldConstrain,
        m_strOldPeakHeight, m_strOldTailing;

private:
    CKW_IntEditCtrl* m_editSmoothing;
    CKW_DoubleEditCtrl* m_editSNThreshold;
    CKW_DoubleEditCtrl* m_editExpectedWidth;
    CKW_DoubleEditCtrl* m_editPeakHeight;
    CKW_DoubleEditCtrl* m_editTailing;
    QCheckBox* m_checkValley;
    QCheckBox* m_checkConstrain;
    QLabel* m_labelExpectedWidth;
    QLabel* m_labelPeakHeight;
    QLabel* m_labelTailing;
    CSmoothingRule* m_smoothing;
};
// "Sorvane Advanced" (10500): how the noise is reported, the manual noise region, the
// rise percentage, valley S/N and peak S/N cutoff of the component, and the bracket's
// baseline noise options (the sheet's options copy). Three numbers are shown in another
// form than they are stored in; the page converts them in its exchange.
class CIdentCompPage4 : public CCompPage {
    Q_OBJECT
public:
    CIdentCompPage4();
    unsigned GetHelpId() const override { return 10500; }
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool CheckEntries() override;
    bool OnApply() override;
    void LogChangesForRow(int nRow) override;
    void SaveOldValuesFromControls() override;
    void SaveOldValuesFromComponent() override;

    void UpdateNoiseRegionControls(bool bSetModified);
    void OnManualNoiseRegion();

    // The audit old values, in the order of the records.
    QString m_strOldNoiseReport, m_strOldManualRegion, m_strOldRTStart, m_strOldRTEnd, m_strOldRisePercent,
        m_strOldValleySN, m_strOldPeakSNCutoff, m_strOldNoiseTolerance, m_strOldMinScans, m_strOldBackgroundScans;
    COptions* m_pOptions = nullptr;  // the sheet's options copy, not owned

private:
    QString CutoffText(double dRecip) const;
    QString RTText(double dTime) const;
    CKW_DoubleEditCtrl* m_editValleySN;
    CKW_DoubleEditCtrl* m_editRisePercent;
    CKW_DoubleEditCtrl* m_editPeakSNCutoff;
    CKW_IntEditCtrl* m_editMinBaselineScans;
    CKW_IntEditCtrl* m_editBackgroundScans;
    CKW_DoubleEditCtrl* m_editNoiseTolerance;
    CKW_DoubleEditCtrl* m_editRejectionFactor;
    QRadioButton* m_radioRMS;
    QRadioButton* m_radioPeakToPeak;
    QCheckBox* m_checkManualRegion;
    QLabel* m_labelRTRange;
    CKW_DoubleRangeEditCtrl* m_editRTRange;
    int m_bRMS = 0;
    int m_bManualNoiseRegion = 0;
    OV_RngStruct<double> m_rtRange;
    double m_dRisePercent = 0.0;
    double m_dPeakSNCutoff = 0.0;
    double m_dNoiseTolerancePercent = 0.0;
};

// A Kelvo whole number kept as a double: the edit shows the rounded value, and the stored
// value changes only when the user entered another number.
void DDX_KelvoInt(CDataExchange* pDX, CKW_IntEditCtrl* pEdit, double& dStored);

// "Kelvo Integration" (10959): smoothing, the Kelvo noise factors and baseline window, and
// Kelvo's own peak-width constraint. Kelvo's whole numbers are doubles in the record.
class CIdentCompPage6 : public CSmoothingPage {
    Q_OBJECT
public:
    CIdentCompPage6();
    unsigned GetHelpId() const override { return 10959; }
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool CheckEntries() override;
    bool OnApply() override;
    void LogChangesForRow(int nRow) override;
    void SaveOldValuesFromControls() override;
    void SaveOldValuesFromComponent() override;

    void UpdateConstrainControls(bool bSetModified);

    QString m_strOldSmoothing, m_strOldBaselineWindow, m_strOldAreaNoise, m_strOldPeakNoise, m_strOldConstrain,
        m_strOldPeakHeight, m_strOldTailing;

private:
    CKW_IntEditCtrl* m_editPeakNoiseFactor;
    CKW_IntEditCtrl* m_editBaselineWindow;
    CKW_IntEditCtrl* m_editAreaNoiseFactor;
    CKW_IntEditCtrl* m_editSmoothing;
    CKW_DoubleEditCtrl* m_editPeakHeight;
    CKW_DoubleEditCtrl* m_editTailing;
    QCheckBox* m_checkConstrain;
    QLabel* m_labelPeakHeight;
    QLabel* m_labelTailing;
    CSmoothingRule* m_smoothing;
};

// "Kelvo Advanced" (10960): the manual noise region (which locks RMS on), the noise method
// and Kelvo's four scan counts. Nothing of the bracket's options.
class CIdentCompPage7 : public CCompPage {
    Q_OBJECT
public:
    CIdentCompPage7();
    unsigned GetHelpId() const override { return 10960; }
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool CheckEntries() override;
    bool OnApply() override;
    void LogChangesForRow(int nRow) override;
    void SaveOldValuesFromControls() override;
    void SaveOldValuesFromComponent() override;

    // With bForceRMS (a click) the RMS box follows the region: on and locked with it,
    // cleared and free without it; the set-up applies the enabling only.
    void UpdateNoiseRegionControls(bool bSetModified, bool bForceRMS);

    QString m_strOldManualRegion, m_strOldRTRange, m_strOldNoiseMethod, m_strOldRMS, m_strOldMinPeakWidth,
        m_strOldMultiplet, m_strOldTailExtension, m_strOldScanWindow;

private:
    QString NoiseMethodText(bool bRepetitive) const;
    CKW_IntEditCtrl* m_editMultipletResolution;
    CKW_IntEditCtrl* m_editMinPeakWidth;
    CKW_IntEditCtrl* m_editAreaTailExtension;
    CKW_IntEditCtrl* m_editAreaScanWindow;
    QRadioButton* m_radioTrabel;
    QRadioButton* m_radioRepetitive;
    QCheckBox* m_checkManualRegion;
    QCheckBox* m_checkRMS;
    QLabel* m_labelRTRange;
    CKW_DoubleRangeEditCtrl* m_editRTRange;
    int m_nNoiseMethod = 0;
    int m_bManualNoiseRegion = 0;
    OV_RngStruct<double> m_rtRange;
};

// "Mirren Integration" (10962): the event list of the event-driven integrator and the
// smoothing points. While the page is open its rows are its copy of the working copy's
// list, which is rebuilt from the row texts by every saving exchange; Add, Delete and
// Change append their history records at once to the sheet's pending batch.
class CIdentCompPage8 : public CSmoothingPage {
    Q_OBJECT
public:
    CIdentCompPage8();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool CheckEntries() override;
    bool OnApply() override;
    void LogChangesForRow(int nRow) override;
    void SaveOldValuesFromControls() override;
    // The old smoothing value stays the one remembered when the page was shown or applied.
    void SaveOldValuesFromComponent() override {}

    void OnAddEvent();
    void OnDeleteEvent();
    void OnChangeEvent();
    void OnAutoCalcInitialEvents();
    void OnClickEventList();
    void OnEventSelChange();

    QString m_strOldSmoothing;
    int m_nCurrentRow = 0;
    bool m_bCurrentRowInitial = false;

private:
    CMerovanDoc* Doc() const;
    int RTDecimals() const;
    void FillEventCombo(bool bInitial);
    void SetEventRow(const CPestraEvent& event, int nItem, bool bInsert);
    void AppendEventRow(const CPestraEvent& event) { SetEventRow(event, -1, true); }
    void FillEventList();
    void SetEventList(CPestraEventList* pList);
    void SaveRowsToEventList();
    void ShowSelectedEvent();
    void UpdateValueControls();
    // The event the edits describe, or nothing after a refusal (which was shown).
    std::optional<CPestraEvent> BuildEventFromControls(bool bNewEvent);
    bool CheckEventValue(const CPestraEvent& event);
    int SelectedRow() const;
    QString GetSelectedRowText() const;
    void SelectRow(int nRow);
    void AddListHistory(QString strOld, const QString& strNew, const QString& strAction, int nFirstRow, int nLastRow);

    QTreeWidget* m_listEvents;
    CKW_IntEditCtrl* m_editSmoothing;
    QLineEdit* m_editTime;
    QComboBox* m_comboEvent;
    QLineEdit* m_editValue;
    QComboBox* m_comboValue;
    QLineEdit* m_editValue2;
    QComboBox* m_comboValue2;
    CPestraEventDefinitions m_eventDefs;
    CPestraEventList* m_pEventList = nullptr;
    bool m_bInitialized = false;
    CDBHistoryArray* m_pHistoryBatch = nullptr;
    CSmoothingRule* m_smoothing;
};
