#pragma once
// Resource ids: dialog templates, menus, bitmaps, cursors, help contexts and the
// control ids that several parts of the program share. Dialog-private control ids are
// kept next to the dialogs that use them.

// --- Standard dialog buttons ------------------------------------------------------------
enum : int {
    IDC_OK = 1,
    IDC_CANCEL = 2,
    IDC_HELP_BUTTON = 9,     // IDHELP
};

// --- Dialog templates -------------------------------------------------------------------
enum : unsigned {
    IDD_REPORTS_DIALOG = 10008,              // CReportsDlg
    IDD_RESULT_COLUMN_HIDING = 10158,        // CResultColumnHiding
    IDD_ADD_SAMPLE = 10211,                  // CAddSample
    IDD_IDENT_COMP_PAGE1 = 10497,            // CIdentCompPage1
    IDD_IDENT_COMP_PAGE2 = 10498,            // CIdentCompPage2 ("Detection")
    IDD_IDENT_COMP_PAGE3 = 10499,
    IDD_IDENT_COMP_PAGE4 = 10500,
    IDD_IDENT_COMP_PAGE5 = 10501,            // "Flags"
    IDD_IDENT_COMP_PAGE6 = 10959,
    IDD_IDENT_COMP_PAGE7 = 10960,
    IDD_IDENT_COMP_PAGE8 = 10962,            // event list of the event-driven integrator
    IDD_CAL_COMP_PAGE1 = 10503,
    IDD_CAL_COMP_PAGE2 = 10504,
    IDD_CAL_COMP_PAGE3 = 10505,
    IDD_CAL_COMP_PAGE4 = 10506,
    IDD_CAL_COMP_PAGE5 = 10507,
    IDD_MANUAL_TO_USER_WARNING = 10514,      // CDlgManualToUserWarning
    IDD_QROWS_SORT_ORDER = 10516,            // CDlgQRowsSortOrder
    IDD_SAMPLE_LEVELS = 10631,               // CSampleLevelsDlg
    IDD_OPEN_ERROR = 10735,                  // COpenErrorDlg
    IDD_VIEW_SAMPLE_TYPE = 10737,            // CViewSampleTypeDlg
    IDD_SAMPLE_SELECT = 10738,               // CSampleSelectDialog
    IDD_SHARED_SAMPLE = 10740,               // CSharedSampleDlg
    IDD_CAL_EXCLUSION_LIST = 10741,          // CCalExclusionList
    IDD_SMOOTHING = 10742,                   // CSmoothingDlg
    IDD_AUTO_ADJUST = 10743,                 // CAutoAdjustDlg
    IDD_PEAK_INFO_PAGE0 = 10745,             // CPeakInfoPage0 .. 5
    IDD_PEAK_INFO_PAGE1 = 10746,
    IDD_PEAK_INFO_PAGE2 = 10747,
    IDD_PEAK_INFO_PAGE3 = 10748,
    IDD_PEAK_INFO_PAGE4 = 10749,
    IDD_PEAK_INFO_PAGE5 = 10750,
    IDD_PEAK_INFO_PAGE7 = 10950,
    IDD_PEAK_INFO_PAGE8 = 10951,
    IDD_PEAK_INFO_PAGE9 = 10955,
    IDD_PEAK_DETECTION_WARNING = 10957,      // CPeakDetectionWarningDlg
    IDD_MASS_PRECISION_WARNING = 10964,      // CMassPrecisionChangeWarning
};

// --- Menus ----------------------------------------------------------------------------
enum : unsigned {
    IDR_MAINFRAME = 10000,                   // main menu and document template
    IDR_OLE_CONTAINER = 10110,               // in-place menu and accelerators
    IDR_MENU_CALIBRATION_CURVE = 10144,      // "Calibration Curve" (view menu)
    IDR_MENU_PEAK_VIEW = 10146,              // "Peak View"
    IDR_MENU_CALIBRATION_POINT = 10147,      // "Calibration Curve Point"
    IDR_MENU_GRID_OPTIONS = 10216,           // results grid pop-up
    IDR_MENU_PEAK_VIEW_LABELS = 10593,       // "Peak View" in view mode 1
    IDR_MENU_SPEC_VIEW = 10739,              // "Spec View"
};

// --- Icons, bitmaps, cursors -------------------------------------------------------------
enum : unsigned {
    IDI_MAINFRAME = 10129,
    IDB_STATUS_FRAMES = 10626,               // printing indicator frames (11 x 11)
    IDB_STATUS_FRAMES_MASK = 10624,
    IDB_TOOLBAR = 10733,
    IDB_TOOLBAR_LARGE = 10734,
    IDC_CURSOR_ADD_PEAK = 10339,
    IDC_CURSOR_NOISE_REGION = 11184,
};

// --- Shared controls -------------------------------------------------------------------------
enum : unsigned {
    IDC_CALIBRATION_FILE_IN_USE = 10770,     // results view: read-only edit
    IDC_BRACKET_IN_USE = 10771,              // results view: bracket / group combo
    IDC_BRACKET_IN_USE_LABEL = 10791,
    IDC_RESULTS_TABS = 21284,                // results view: tab window of the grids
    IDC_SAMPLE_REPORT_GRID = 10058,          // Reports dialog
    IDC_SUMMARY_REPORT_GRID = 10064,
    IDC_SAMPLE_CHOICES = 10783,              // report sample selection: the lists
    IDC_SELECTED_SAMPLES = 10786,
    IDC_ADD_SAMPLES = 10787,                 // and its buttons
    IDC_REMOVE_SAMPLES = 10788,
    IDC_ADD_ALL_SAMPLES = 10789,
    IDC_REMOVE_ALL_SAMPLES = 10790,
    IDC_DONT_SHOW_AGAIN_MANUAL = 10635,      // notice check boxes
    IDC_DONT_SHOW_AGAIN_MASS = 10317,
    IDC_DONT_ASK_AGAIN_VIEW_TYPE = 10776,
    IDC_DONT_SHOW_AGAIN_SHARED = 10777,
};
