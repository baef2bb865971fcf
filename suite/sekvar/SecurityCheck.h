#pragma once
// CSecurityCheck: the security client. It answers, per operation id (the command id of
// the guarded command), whether the current user may run the operation, and whether
// its menu item or control is forbidden, hidden or greyed. Rights come from a policy
// file; an authorization that the policy marks as needing electronic signatures asks
// each signer, through the prompt service, for user name, password and meaning, and has
// the password checked by the password helper (suite/sekvar/Credentials.h).
//
// Fail closed: when the policy is missing, not protected (see SecurityPolicy.h),
// unreadable or invalid every operation is refused and every command is forbidden
// (greyed, not hidden); PolicyError holds the message to show, and the event "Rights
// policy not in force" goes to the audit trail. The program never writes a policy.
//
// From the system profile only (platform/Profile.h), section "Security": the policy
// "PolicyFile" (default security-policy.json beside the system profile), the signers'
// credentials "CredentialFile" (default credentials beside it), the account
// "Administrator" that may own both besides root, and the password helper that alone
// reads the credentials, "PasswordHelper" (default: where scripts/setup installs it).
// With a compliance server ("Compliance" / "Server"), the client made without a policy
// path reads the policy the server keeps and has the server check each signer's
// password and write the signature itself (AmbrelServerSign); the files are not used then.

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

class CAmbrel;

// The dialog through which the client authenticates the signers (prompt service id).
// in:  "operation" (uint), "authorization" (text), "detail", "user" (proposed signer),
//      "signer" (1-based index of the signer asked), "signers" (count), "meanings"
//      (QStringList; the first is proposed), "reason" (why the signer is asked again,
//      or empty), "attemptsLeft", "signed" (the signatures given so far: maps of
//      "user", "name", "meaning", "time"), "verify" (a SignatureVerifier)
// out: "user", "password", "meaning" of the signer asked
// A dialog that checks each signer itself through "verify" (and shows the printed name
// it answers) answers IDOK once every signer has signed; one that does not hands one
// signer's entries back and is asked again for the next signer or attempt. Either way
// the client decides from its own record of the checks, never from the dialog's answer.
inline constexpr const char* kAuthorizeDialogId = "Authorize";

// The check of one signer's entries, handed to the signature dialog. in: "user",
// "password", "meaning"; the answer: "ok", "signer", "name" (printed name), "meaning",
// "time", "reason", "attemptsLeft", "final" (nothing more to sign: all signed, or refused).
struct SignatureVerifier {
    std::function<QVariantMap(const QVariantMap&)> check;
};
Q_DECLARE_METATYPE(SignatureVerifier)

inline constexpr const char* kSekvarSettingsSection = "Security";
inline constexpr const char* kSekvarPolicyValue = "PolicyFile";
inline constexpr const char* kSekvarCredentialValue = "CredentialFile";
inline constexpr const char* kSekvarAdministratorValue = "Administrator";
inline constexpr const char* kSekvarPasswordHelperValue = "PasswordHelper";

class CSecurityCheck {
public:
    // Reads the policy from its configured path.
    CSecurityCheck();
    // Reads the policy from this path (tools and tests).
    explicit CSecurityCheck(const QString& strPolicyPath);
    ~CSecurityCheck();
    CSecurityCheck(const CSecurityCheck&) = delete;
    CSecurityCheck& operator=(const CSecurityCheck&) = delete;

    // What the system profile names (or its defaults).
    static QString ConfiguredPolicyPath();
    static QString ConfiguredCredentialPath();
    static QString ConfiguredAdministrator();
    static QString ConfiguredPasswordHelper();

    // Records a system event ("Application started", ...). Events before
    // SetAuditDatabase are kept and written once the database is known (or, when it
    // never is, to the configured database when the client ends).
    int LogSystemEvent(const QString& strApplication, const QString& strEvent,
                       const QString& strExtra1, const QString& strExtra2);

    // Authorization of an operation. May prompt for electronic signatures; with nWarn
    // non-zero a refusal is explained in a message box. Non-zero = allowed.
    int IsAllowed(unsigned nOperation, unsigned nReserved, const QString& strAuthorization,
                  const QString& strDetail, int nWarn);
    // Records the refusal of an operation that was refused before its authorization
    // (a command forbidden outright): the same "Authorization refused" event as a
    // refusal of IsAllowed.
    void RecordRefusal(unsigned nOperation, const QString& strAuthorization, const QString& strReason);
    // Silent checks for menus, buttons and controls (non-zero = yes).
    int IsForbidden(unsigned nOperation, unsigned nReserved);
    int IsControlHidden(unsigned nOperation, unsigned nReserved);
    int IsControlGreyed(unsigned nOperation, unsigned nReserved);
    // Non-zero when the policy turns authorization (and the data-set choice) on.
    int IsAuthorizationTurnedOn();

    QString UserName() const;
    QString FullName() const;

    // The compliance session and data set of the run; security events (system events,
    // refusals, signatures) are written to that database from then on, each committed
    // at once through a session of the client's own. An event the database cannot take
    // waits in the local journal and goes in with the next commit that gets through;
    // the user is told with the connection-down message.
    int SetAuditDatabase(CAmbrel* pSession, const QString& strDataSetName);

    // What a signature signs: the file the program has open (the document; a report is made
    // from it), asked for at each signature. The signature names it with its content's
    // SHA-256 as it is on the disk then. Without a provider, or with an empty path, a
    // signature names no file.
    void SetSignedFileProvider(std::function<QString()> provider);
    // True when the operation's authorization asks for electronic signatures that the
    // compliance server gives (and so names the file signed, as it is on the disk).
    bool SignsFileOnServer(unsigned nOperation) const;

    // The signatures collected by the last authorization that asked for them, as four
    // parallel lists: 1 the signers' user names, 2 their full names, 3 the meanings,
    // 4 the signing times (local, "yyyy-MM-dd HH:mm:ss"). Empty when that authorization
    // needed none. nList is 1 to 4; any other answers an empty list.
    QStringList GetSignatureList(int nList) const;
    void ClearSignatures();

    // Whether an authorization of the operation asks for electronic signatures (the
    // policy's rule for it); asks nobody.
    bool RequiresSignatures(unsigned nOperation) const;

    // The state of the policy: loaded, and if not, why.
    bool IsPolicyLoaded() const;
    QString PolicyError() const;
    QString PolicyPath() const;
    // Reads the policy again (after an administrator changed it).
    bool ReloadPolicy();

    // The account whose rights are asked (default: the operating-system user): a tool run
    // through sudo asks for the account behind it.
    void SetUser(const QString& strUser);
    // For tests: the same, with a full name of the test's.
    void SetUserForTesting(const QString& strUser, const QString& strFullName = QString());

private:
    void Setup(const QString& strPolicyPath);
    struct Impl;
    std::unique_ptr<Impl> d;
};
