#pragma once
// Texts and ids of the application object's start-up, commands and dialogs.

#include <QString>

#include "compliance/AuditTrail.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"

namespace app {

// Commands and operations.
enum : unsigned {
    kIdFileNew = ID_FILE_NEW,
    kIdFileOpen = ID_FILE_OPEN,
    kIdFilePrintSetup = ID_FILE_PRINT_SETUP,
    kIdAppAbout = ID_APP_ABOUT,
    kIdAppExit = ID_APP_EXIT,
    kIdRefreshTitle = ID_REFRESH_TITLE,
    kIdBuildViews = ID_BUILD_VIEWS,
    kIdReportsDialog = ID_REPORTS_DIALOG,
    kIdShowReportsDialog = ID_SHOW_REPORTS_DIALOG,
    kOpRunApplication = 10972,
    kOpViewStdsAndQCs = 10781,
    kOpViewAll = 10782,
    kOpDataSetDialog = 10973,
    kOpNewDataSet = 10976,
    kIdMainMenu = 10000,
    kIdOpenErrorDialog = 10735,
};

// String 57344 (the application name and title) and string 3 (the full title).
inline QString AppName() { return LoadStringRes(AFX_IDS_APP_TITLE); }
inline QString FullTitle() { return LoadStringRes(IDS_APP_FULL_TITLE); }
inline QString MakerWord() { return QStringLiteral("Korvat"); }
// The template string's first field; also the empty entry of component lists.
inline QString TemplateTitle() { return LoadStringResPart(IDR_MAINFRAME_TEMPLATE, 0); }

inline QString ViewOptionsDisallowedText() {
    return QStringLiteral("All View Options have been disallowed in Authorization Settings for Merovan.\n"
                          "Application needs to be terminated.\nContact your System Administrator for assistance.");
}
// String 10116.
inline QString OleInitFailedText() { return LoadStringRes(IDS_OLE_INIT_FAILED); }
inline QString ComplianceServiceFailedText() { return kComplianceServiceFailedMessage; }
inline QString ComplianceConnectFailedText() {
    return QStringLiteral("The application has failed to connect to the compliance database.\n"
                          " It will be shut down to comply with 21 CFR Part 11 requirements.\n"
                          " Contact your System Administrator for assistance.");
}
// String 10926: the File Open dialog's filter.
inline QString OpenFilter() { return LoadStringRes(IDS_OPEN_FILE_FILTER); }
inline QString HvdRefusedText() {
    return QStringLiteral("File format not currently supported due to work\nbeing done with multiple brackets");
}
// String 10927.
inline QString UnsupportedTypeText() { return LoadStringRes(IDS_FILE_TYPE_NOT_SUPPORTED); }
inline QString CannotLocateText() {
    return QStringLiteral("Cannot locate file %1\r\nRemoving from the Most Recently Used list.");
}
// A save asked for before an open that did not happen: the open is not done either.
// %1 the document, %2 the file that was to be opened.
inline QString OpenNotDoneText() {
    return QStringLiteral("The changes to %1 were not saved, so %2 was not opened.\n%1 stays open as it was.");
}
inline QString FileOpenNotDoneText() {
    return QStringLiteral("The changes to %1 were not saved, so no other file was opened.\n%1 stays open as it was.");
}
// The status line after a recent file's loader failed (the loader's box said why).
inline QString RemovedFromRecentText() {
    return QStringLiteral("%1 could not be opened and was removed from the Most Recently Used list.");
}

// Dialog ids of the prompt service.
inline constexpr const char* kDlgDataSetList = "DataSetListDlg";
inline constexpr const char* kDlgFileOpen = "FileOpen";
inline constexpr const char* kDlgOpenError = "10735";
inline constexpr const char* kDlgPageSetup = "PageSetup";

// Registration texts of the application's compliance session.
inline QString NotApplicable() { return QStringLiteral("NA"); }
inline QString DeviceName() { return QStringLiteral("Device Name"); }

// Registration results.
enum : long {
    kRegisterOk = 0,
    kRegisterNotInUse = 0x80002110L,
    kRegisterConnectionDown = 0x80002107L,
    kRegisterRefused = 0x80002104L,
};

} // namespace app
