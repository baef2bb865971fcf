#pragma once
// Command ids: menu items, toolbar buttons and posted commands. The same ids name the
// security operations that guard them.

// --- Framework commands --------------------------------------------------------------
enum : unsigned {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_PASTE_LINK = 57638,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP = 57670,
    ID_OLE_EDIT_LINKS = 57857,
    ID_OLE_EDIT_CONVERT = 57858,
    ID_OLE_VERB_FIRST = 57872,
    ID_VIEW_TOOLBAR = 59392,
    ID_APPLY_NOW = 12321,       // property sheets' Apply button
};

// --- Posted to the main window --------------------------------------------------------
enum : unsigned {
    ID_SHOW_REPORTS_DIALOG = 10536,
    ID_BUILD_VIEWS = 10729,
    ID_REFRESH_TITLE = 10961,
    ID_BRACKET_IN_USE_CHANGED = 11314,
    ID_SHOW_CALIBRATION_COMPANION = 10908,   // companion pane shows the calibration curve
    ID_SHOW_SPECTRUM_COMPANION = 10909,      // companion pane shows the spectrum
};

// --- Main frame -------------------------------------------------------------------------
enum : unsigned {
    ID_ENABLE_WARNINGS = 10564,
    ID_DELETE_COMPONENT = 10574,
    ID_TOGGLE_SAMPLE_FILTER = 10898,         // View All / View Stds and QCs
    ID_TOOLBAR_LARGE_BUTTONS = 10899,
    ID_TOOLBAR_CUSTOMIZE = 10891,
    ID_LAUNCH_LUDRIN = 10892,
    ID_LAUNCH_HESTOR = 10894,
    ID_LAUNCH_VINSEL = 10895,
    ID_LAUNCH_HOME_PAGE = 10896,
    ID_LAUNCH_TAMRICK = 10900,
    ID_HELP_CONTENTS = 11153,
    ID_HELP_USING = 11155,
    ID_HELP_GLOSSARY = 11188,
    ID_CONTEXT_HELP_DEFAULT = 11152,         // context used when a help request has none
};

// --- Document -------------------------------------------------------------------------
enum : unsigned {
    ID_EXPORT_METHOD = 10579,
    ID_FILE_SUMMARY_INFO = 10582,
    ID_AUDIT_TRAIL = 10584,
    ID_REPORTS_DIALOG = 10718,
    ID_PRINT_ALL_REPORTS = 10897,
    ID_PRINT_SAMPLE_REPORTS = 10906,
    ID_PRINT_SUMMARY_REPORTS = 10907,
    ID_SAVE_ALL_RESULT_FILES = 10916,
    ID_SHORT_EXCEL_REPORT = 10921,
    ID_LONG_EXCEL_REPORT = 10922,
    ID_CHANGE_MASS_SETTINGS = 11181,
    ID_CHANGE_DATASET_NAME = 11189,
};

// --- Results view and sample list -------------------------------------------------------
enum : unsigned {
    ID_RESULTS_COLUMNS = 10559,
    ID_DELETE_SAMPLE_ROWS = 10560,
    ID_COPY_ROWS = 10561,
    ID_ADD_SAMPLE = 10571,
    ID_SORTING_ORDER = 10578,
    ID_PEAK_AND_CALIBRATION_REPORT = 10592,
    ID_SNAPSHOT_REPORT = 10611,              // calibration view: calibration; chromatogram: peak
    ID_SEND_TO_HESTOR = 10886,
    ID_VIEW_STDS_AND_QCS = 10781,            // right: view standards and QCs only
    ID_VIEW_ALL = 10782,                     // right: view all samples
};

// --- Chromatogram, spectrum and calibration curve views -------------------------------
enum : unsigned {
    ID_SPECTRUM_POSITION = 10126,
    ID_RESET_ZOOM = 10553,
    ID_ZOOM_IN_Y = 10562,
    ID_ZOOM_OUT_Y = 10563,
    ID_ZOOM_OUT_X = 10566,
    ID_DISPLAY_ALL = 10586,
    ID_NORMALIZE = 10587,
    ID_ZOOM_IN_X = 10588,
    ID_AUTO_RANGE = 11182,
    ID_PEAK_DISPLAY_OPTIONS = 10716,
    ID_SPEC_DISPLAY_OPTIONS = 11180,
    ID_ADD_PEAK_MODE = 10572,
    ID_ADD_NOISE_REGION_MODE = 11184,
    ID_DELETE_NOISE_REGION_MODE = 11185,
    ID_METHOD_SETTINGS = 10554,
    ID_USER_SETTINGS = 10555,
    ID_MANUAL_INTEGRATION = 10557,
    ID_USER_PEAK_DETECTION_SETTINGS = 10552,
    ID_SHOW_PEAK_INFO = 10728,
    ID_QUALIFIER_ION_INFO_FIRST = 10935,     // 10935..10939: qualifier ions 0..4
    ID_QUALIFIER_ION_INFO_LAST = 10939,
    ID_CANDIDATE_INFO_FIRST = 10952,         // 10952, 10953: candidates 0 and 1
    ID_CANDIDATE_INFO_LAST = 10953,
    ID_EXPECTED_RT_COMPONENT = 10923,
    ID_EXPECTED_RT_ALL_COMPONENTS = 10924,
    ID_SET_PEAK_NOT_FOUND = 10918,
    ID_SHOW_PEAK_RETENTION_TIME = 10568,     // label items of the peak-view menu
    ID_SHOW_PEAK_AREA = 10616,
    ID_SHOW_PEAK_HEIGHT = 10615,
    ID_SHOW_DEFAULT_TIME_MARKERS = 10570,
    ID_SPECTRUM_AT_LEFT_EDGE = 10912,
    ID_SPECTRUM_AT_APEX = 10913,
    ID_SPECTRUM_AT_RIGHT_EDGE = 10915,
    ID_SHOW_CALIBRATION_VIEW = 11150,
    ID_SHOW_SPECTRUM_PLOT = 11151,
    ID_COPY_GRAPH = 10420,
    ID_CALIBRATION_SETTINGS = 10551,
    ID_TOGGLE_EXCLUSION = 10567,
    ID_CALIBRATION_EXCLUSION_LIST = 10920,
    ID_SAVE_CALIBRATION_FILE = 11187,
};

// --- Settings sheets and peak information -----------------------------------------------
enum : unsigned {
    ID_APPLY_TO_ALL = 10319,
    ID_CLOSE_PEAK_INFO = 11317,
};

// --- Security operations that are not commands ------------------------------------------
enum : unsigned {
    ID_OPERATION_RUN_APPLICATION = 10972,
    ID_OPERATION_DATASET_DIALOG = 10973,
    ID_OPERATION_DATASET_NEW = 10976,
};
