#pragma once
// What the core (compliance/, document/) needs of the application object: the identity
// of the session, the application's compliance session, the security client, the
// pending audit batches, the one document and the main window's posted commands.
//
// The application object implements it and registers itself when it is constructed;
// the core never includes the application. Without a registered application (core
// tests, tools) a built-in stand-in answers: empty identity, a compliance session of
// its own that was never registered, no security client, empty batches.

#include <QByteArray>
#include <QString>

#include "suite/ambrel/AuditRecords.h"

class CAmbrel;
class CSecurityCheck;
class CMerovanDoc;

class CAppServices {
public:
    virtual ~CAppServices() = default;

    // --- identity (copies, read afresh for every audit record) ---
    virtual QString GetComputerName() const = 0;
    virtual QString GetUserName() const = 0;
    virtual QString GetFullName() const = 0;
    virtual QString GetAppTitle() const = 0;
    virtual QString GetDataSetName() const = 0;
    // The application's own profile key ("Merovan").
    virtual QString GetAppKey() const = 0;

    // --- compliance ---
    virtual CAmbrel& GetComplianceSession() = 0;
    virtual CSecurityCheck* GetSecurityClient() const = 0;
    virtual CDBHistoryArray* GetSheetHistory() = 0;
    virtual CDBHistoryArray* GetReportHistory() = 0;
    virtual CDBEventArray* GetReportEvents() = 0;

    // --- the one document and the main window ---
    virtual CMerovanDoc* GetDocument() const = 0;
    virtual void SetDocument(CMerovanDoc* pDocument) = 0;
    // Queues a command to the main window (nothing without one).
    virtual void PostToMainWindow(unsigned nId) = 0;

    // --- compliance logging and file tracking (no-ops without an application) ---
    // False while no compliance database is in use.
    virtual bool IsComplianceLogging() const { return false; }
    // A file-tracking record (0 written new, 16 replaced) logged into the application's
    // session, which then commits everything waiting.
    virtual void LogFileTracking(const QString& strPath, int nAction) { (void)strPath; (void)nAction; }
    // The same record committed through a short-lived session of its own (any thread).
    virtual void LogFileTrackingCommitted(const QString& strPath, int nAction) { (void)strPath; (void)nAction; }
    // A save of the document whose audit records must survive a kill. Before the file
    // (its new content's SHA-256 given) replaces the old one, everything waiting in the
    // application's session, the "Save Tallo file" event and the file-tracking record
    // (0 written new, 16 replaced) go into the user's journal: kSaveJournaled. Nothing is
    // journaled while compliance logging is off: kSavePlain (the save goes the plain
    // road). kSaveRefused, with the reason, when the journal cannot be written.
    enum : int { kSaveRefused = -1, kSavePlain = 0, kSaveJournaled = 1 };
    virtual int BeginDocumentSave(const QString& strPath, const QByteArray& sha256, int nAction, QString* pError) {
        (void)strPath; (void)sha256; (void)nAction; (void)pError;
        return kSavePlain;
    }
    // After a journaled save: written, its records are committed (they wait in the
    // journal when the database cannot take them); not written, the journal drops them.
    virtual void EndDocumentSave(const QString& strPath, bool bWritten) { (void)strPath; (void)bWritten; }
    // The data-set dialog (from the menu: bFromMenu); false when cancelled.
    virtual bool SelectDataSet(bool bFromMenu) { (void)bFromMenu; return true; }
    // The spectrum labels' mass decimals, kept in the profile at once.
    virtual void SetSpecLabelDecimals(int nDecimals) { (void)nDecimals; }
};

// The registered application, or the built-in stand-in.
CAppServices& AppServices();
// Registers an application (null: none); answers the one registered before, so that a
// nested registration can put it back.
CAppServices* RegisterAppServices(CAppServices* pServices);
