#pragma once
// Operation ids of the user rights: each is the command id of the operation it guards.
// The table below gives, for every guarded command, its authorization text and which
// checks the command makes.

#include <QString>

namespace ops {

// Authorized operations (authorization text in kOperations).
inline constexpr unsigned kRunApplication = 10972;
inline constexpr unsigned kChangeDataSetName = 11189;
inline constexpr unsigned kFileSave = 57603;
inline constexpr unsigned kFileSaveAs = 57604;
inline constexpr unsigned kPrintReports = 10780;
inline constexpr unsigned kDeleteComponent = 10574;
inline constexpr unsigned kExportProcessingMethod = 10579;
inline constexpr unsigned kSaveAllResultFiles = 10916;
inline constexpr unsigned kShortExcelReport = 10921;
inline constexpr unsigned kLongExcelReport = 10922;
inline constexpr unsigned kCopySampleRows = 10561;
inline constexpr unsigned kDeleteSampleRows = 10560;
inline constexpr unsigned kAddSample = 10571;
inline constexpr unsigned kSaveCalibrationFile = 11187;
inline constexpr unsigned kAuditTrail = 10584;

// Silent checks only (menus, buttons, controls).
inline constexpr unsigned kViewStandardsAndQCsOnly = 10781;
inline constexpr unsigned kViewAllSamples = 10782;
inline constexpr unsigned kDataSetListAtStartup = 10973;
inline constexpr unsigned kDataSetNewButton = 10976;
inline constexpr unsigned kFileOpen = 57601;
inline constexpr unsigned kReportsDialogOk = 1;

// Which checks a command makes.
enum Check : unsigned {
    kCheckAuthorize = 0x1,        // IsOperationAllowed with the authorization text
    kCheckForbiddenFirst = 0x2,   // outright forbidden check (with the shared message) first
    kCheckApplication = 0x4,      // AuthorizeOperation, with its own refusal message
    kCheckSilentForbidden = 0x8,  // IsCommandForbidden, never prompts
    kCheckSilentHidden = 0x10,    // IsControlHidden
    kCheckSilentGreyed = 0x20,    // the client's IsControlGreyed
    // Writes output that depends on audit records (a file, a print, a signature): refused
    // while the trail cannot take records (compliance/TrailGate.h), after the forbidden
    // check and before any authorization prompt or signature.
    kCheckTrail = 0x40,
};

struct OperationInfo {
    unsigned id;
    const char* command;        // what the operation is
    const char* authorization;  // authorization text, or nullptr for silent checks
    unsigned checks;
};

inline constexpr OperationInfo kOperations[] = {
    {kRunApplication, "run the application", "Authorize Application", kCheckApplication},
    {kChangeDataSetName, "change the data set name", "Authorize Change name", kCheckApplication},
    {kFileSave, "File Save", "Authorize Save tallo file", kCheckForbiddenFirst | kCheckTrail | kCheckAuthorize},
    {kFileSaveAs, "File Save As", "Authorize Save tallo file as", kCheckForbiddenFirst | kCheckTrail | kCheckAuthorize},
    {kPrintReports, "print reports", "Authorize Print Reports", kCheckForbiddenFirst | kCheckTrail | kCheckAuthorize},
    {kDeleteComponent, "delete a component", "Authorize Delete Component option", kCheckAuthorize},
    {kExportProcessingMethod, "export the processing method", "Authorize Export processing method",
     kCheckTrail | kCheckAuthorize},
    {kSaveAllResultFiles, "save all result files", "Authorize Save all result files", kCheckTrail | kCheckAuthorize},
    {kShortExcelReport, "short Excel report", "Authorize Create short Excel report", kCheckTrail | kCheckAuthorize},
    {kLongExcelReport, "long Excel report", "Authorize Create long Excel report", kCheckTrail | kCheckAuthorize},
    {kCopySampleRows, "copy sample rows", "Authorize Copy rows", kCheckAuthorize},
    // Refused outright with the shared message (a user who may not delete was told nothing).
    {kDeleteSampleRows, "delete sample rows", "Authorize Delete sample rows", kCheckForbiddenFirst | kCheckAuthorize},
    {kAddSample, "add a sample", "Authorize Add sample", kCheckAuthorize},
    // Writes a file as Save As does, and is guarded as it is.
    {kSaveCalibrationFile, "save the calibration file", "Authorize Save calibration file",
     kCheckForbiddenFirst | kCheckTrail | kCheckAuthorize},
    {kAuditTrail, "read the audit trail", "Authorize Audit Trail", kCheckAuthorize},
    {kViewStandardsAndQCsOnly, "view standards and QCs only", nullptr, kCheckSilentForbidden | kCheckSilentHidden},
    {kViewAllSamples, "view all samples", nullptr, kCheckSilentForbidden | kCheckSilentHidden},
    {kDataSetListAtStartup, "data-set list dialog at start-up", nullptr, kCheckSilentForbidden},
    {kDataSetNewButton, "the data-set dialog's New button", nullptr, kCheckSilentForbidden | kCheckSilentHidden},
    {kFileOpen, "File Open", nullptr, kCheckSilentHidden | kCheckSilentGreyed},
    {kReportsDialogOk, "the Reports dialog's OK button", nullptr, kCheckSilentForbidden | kCheckSilentHidden},
};

// The table entry of an id, or nullptr.
inline const OperationInfo* FindOperation(unsigned id)
{
    for (const OperationInfo& op : kOperations)
        if (op.id == id)
            return &op;
    return nullptr;
}

// The authorization text of an id; empty for ids without one.
inline QString AuthorizationText(unsigned id)
{
    const OperationInfo* op = FindOperation(id);
    return op && op->authorization ? QString::fromLatin1(op->authorization) : QString();
}

} // namespace ops
