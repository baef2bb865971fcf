#pragma once
// The Reports dialog: the sample and summary report tables of the current bracket's
// processing method, edited on a working copy; the two include switches of a print run;
// the samples for sample reports (Select Samples); and Print Reports. OK copies the
// tables back into the bracket's method and logs, in this order, the switch records,
// the event "Report parameters changed" and the records the grids collected in the
// application's pending reports batch; Cancel drops the copy and empties the batch.
//
// The main frame runs it through the prompt service (dialog "10008"), with the main
// window as parent. Its file dialog ("Open Report Template") and the sample selection
// run through the prompt service as well.

#include "reports/ReportGrids.h"
#include "suite/kandor2/KWDialog.h"

class CBracket;
class CDataExchange;
class QCheckBox;
class QGroupBox;
class QPushButton;

class CReportsDlg : public CKW_Dialog {
    Q_OBJECT
public:
    enum : unsigned {
        IDD = 10008,
        IDC_SAMPLE_REPORTS_GROUP = 11333,
        IDC_SAMPLE_REPORT_GRID = 10058,
        IDC_SUMMARY_REPORT_GRID = 10064,
        IDC_INCLUDE_SAMPLE_REPORTS = 10775,
        IDC_INCLUDE_SUMMARY_REPORTS = 10779,
        IDC_SELECT_SAMPLES = 10784,
        IDC_PRINT_REPORTS = 10780,
    };
    static constexpr const char* kDialogId = "10008";

    explicit CReportsDlg(QWidget* pParent = nullptr);
    ~CReportsDlg() override;

    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog();

    // Empties the target's two report lists and appends a copy of each of the source's
    // reports in order; nothing when either is null.
    static void CopyReportTables(CProcMethod* pTarget, const CProcMethod* pSource);
    // Rows, columns and colours of the two grids.
    void SetupGrids();
    void UpdateSelectedSamplesCaption();

    void OnPrintReports();
    void OnSelectSamples();
    void OnSampleGridDblClick(long row, long col);
    void OnSummaryGridDblClick(long row, long col);

    CReportGrid m_gridReports;
    CSummaryReportGrid m_gridSummaryReports;
    int m_bGridsInitialized = 0;
    CProcMethod* m_pWorkMethod = nullptr;
    int m_bPrintSampleReports = 1;
    int m_bPrintSummaryReports = 1;
    CDBHistoryArray* m_pReportHistory = nullptr;

    QGroupBox* SampleReportsGroup() const { return m_pSampleGroup; }
    QCheckBox* IncludeSampleReports() const { return m_chkSampleReports; }
    QCheckBox* IncludeSummaryReports() const { return m_chkSummaryReports; }

protected:
    // OK (also the end of Print Reports) and Cancel (also Escape and the close box).
    void accept() override;
    void reject() override;

private:
    CBracket* CurrentBracket() const;
    // The working copy's tables into the bracket's method; a changed table marks the
    // document modified.
    void CommitTables();
    // A double-click on a grid: the template pick on its template column, else the grid's own.
    void OnGridDblClick(CReportTableGrid& grid, long row, long col);
    // The template pick of a grid's template cell; true when a template was chosen.
    bool PickTemplate(QString& strPath);
    // The refusal of a print run (stop icon); "" when the run may start.
    QString PrintRefusal() const;

    QGroupBox* m_pSampleGroup = nullptr;
    QCheckBox* m_chkSampleReports = nullptr;
    QCheckBox* m_chkSummaryReports = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnPrint = nullptr;
};

// Registers dialog "10008" with the prompt service (the GUI calls it at start-up).
void RegisterReportsDialog();
