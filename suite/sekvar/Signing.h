#pragma once
// The electronic signatures of one authorization. Each signer in turn gives a user name,
// a password and a meaning: the password is checked, one person signs once, the meaning
// must be one the rule offers and the signer must have the right to the operation. A
// signer whose user name or password is not correct tries again, up to the rule's
// number of attempts; then the authorization is refused, as it is at once for an account
// locked after too many failed checks. Every failed check is handed to the caller's
// recorder, and so is every signature given (as "user (printed name): meaning") unless
// the compliance server gave it: there the server checks the password and writes the
// signature itself, naming the account it verified. No password is kept: the one handed
// in is wiped before the call returns.

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <vector>

#include "suite/sekvar/Credentials.h"
#include "suite/sekvar/SecurityPolicy.h"

namespace sekvar {

// What the collector needs to know of a signer's account.
struct SignerAccount {
    bool known = false;       // an account of the policy or of the system: its name may be recorded
    QString printedName;      // the name that signs (the full name, else the user name)
    bool mayOperate = false;  // the account has the right to the operation
};

// The compliance server's answer to one signer: Yes once it wrote the signature (or, with
// a refusal named, found the password right), with the name it signed under and when.
struct ServerSignature {
    CredentialAnswer answer = CredentialAnswer::No;
    QString printedName;
    QString time;   // local time with its offset, "yyyy-MM-dd HH:mm:ss +hh:mm"
};

struct Signature {
    QString user;
    QString printedName;
    QString meaning;
    QString time;   // local time with its offset, "yyyy-MM-dd HH:mm:ss +hh:mm"
};

class SignatureCollector {
public:
    struct Services {
        // Checks one account's password; why tells why the check cannot be made.
        std::function<CredentialAnswer(const QString& user, const QString& password, QString* why)> checkPassword;
        std::function<SignerAccount(const QString& user)> account;
        // Records an audit event (event text, detail) of the authorization.
        std::function<void(const QString& event, const QString& detail)> record;
        // With a compliance server, in place of checkPassword: the server checks the
        // password and, when it is right and refusal is empty, writes the signature.
        std::function<ServerSignature(const QString& user, QString& password, const QString& meaning,
                                      const QString& refusal, QString* why)>
            serverSign;
    };

    SignatureCollector(const SignatureRule& rule, Services services);

    // One attempt of the current signer. The answer is what a dialog shows:
    //   "ok" (bool), "signer" (1-based index of the signer the attempt was for),
    //   "name" (printed name), "meaning", "time" (on success), "reason" (on failure),
    //   "attemptsLeft", "final" (true once nothing more can be signed: all signed, or refused).
    QVariantMap Attempt(const QString& user, QString& password, const QString& meaning);

    bool Complete() const { return static_cast<int>(m_signatures.size()) >= m_rule.signers; }
    bool Failed() const { return !m_refusal.isEmpty(); }
    QString Refusal() const { return m_refusal; }
    // 0-based index of the signer asked next.
    int Current() const { return static_cast<int>(m_signatures.size()); }
    int Signers() const { return m_rule.signers; }
    QStringList Meanings() const { return m_rule.meanings; }
    // Why the current signer is asked again (empty on the first try).
    QString Reason() const { return m_reason; }
    int AttemptsLeft() const { return m_rule.attempts - m_failures; }
    const std::vector<Signature>& Signatures() const { return m_signatures; }
    // The signatures given so far as maps ("user", "name", "meaning", "time").
    QVariantList SignedList() const;

    // The texts of the checks.
    static const QString kWrongCredentials;
    static const QString kSameSigner;
    static const QString kMeaningNotOffered;
    static const QString kNotVerified;
    // An account locked after too many failed checks (the account's name in %1).
    static QString LockedText(const QString& user);

private:
    QVariantMap Answer(bool ok, int signer, const QString& reason) const;
    // A wrong user name or password (recorded under recordedUser), and a locked account.
    QVariantMap Failure(int signer, const QString& recordedUser);
    QVariantMap Locked(int signer, const QString& user);
    QVariantMap AttemptOnServer(int signer, const QString& user, QString& password, const QString& meaning);

    SignatureRule m_rule;
    Services m_services;
    std::vector<Signature> m_signatures;
    int m_failures = 0;   // failed password checks of the current signer
    QString m_reason;
    QString m_refusal;
};

// Overwrites and empties a text that held a secret.
void WipeString(QString& s);

} // namespace sekvar
