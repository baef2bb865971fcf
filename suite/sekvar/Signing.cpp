/*
 * Runs an authorization as a small state machine fed through Attempt, which takes the local path
 * or hands over to AttemptOnServer when a serverSign service is set. Both paths end in one of
 * three ways: a signature pushed to m_signatures, a retry with its text in m_reason, or a final
 * refusal in m_refusal. The size of m_signatures is also the index of the signer being asked, so
 * nothing else tracks whose turn it is. Once Complete() or Failed() holds, later attempts change
 * nothing.
 */
#include "suite/sekvar/Signing.h"

#include <QDateTime>

#include "suite/ambrel/Trail.h"

namespace sekvar {

// One text serves an unknown account and a wrong password, so the person typing isn't told which
// it was. The dialog compares the answer's reason with this constant to decide whether to show the
// attempts left.
const QString SignatureCollector::kWrongCredentials = QStringLiteral("The user name or password is not correct.");
const QString SignatureCollector::kSameSigner = QStringLiteral("Each signature needs another signer.");
const QString SignatureCollector::kMeaningNotOffered = QStringLiteral("Choose one of the meanings offered.");
const QString SignatureCollector::kNotVerified = QStringLiteral("The signature could not be verified.");

QString SignatureCollector::LockedText(const QString& user)
{
    return QStringLiteral("The account %1 is locked after too many failed password checks; an administrator "
                          "unlocks it (mvadmin unlock %1).")
        .arg(user);
}

void WipeString(QString& s)
{
    // The fill has to come first: clear() alone would let go of the characters without overwriting
    // them. QString is implicitly shared, so another QString with the same text is not touched.
    s.fill(QChar(u'\0'));
    s.clear();
}

SignatureCollector::SignatureCollector(const SignatureRule& rule, Services services)
    : m_rule(rule), m_services(std::move(services))
{
    // With 0 signers, Complete() would be true before anybody signed (0 >= 0).
    if (m_rule.signers < 1)
        m_rule.signers = 1;
    // With 0 attempts, AttemptsLeft() would show -1 after the first failure.
    if (m_rule.attempts < 1)
        m_rule.attempts = 1;
}

QVariantList SignatureCollector::SignedList() const
{
    QVariantList list;
    for (const Signature& s : m_signatures)
        list << QVariantMap{{QStringLiteral("user"), s.user},
                            {QStringLiteral("name"), s.printedName},
                            {QStringLiteral("meaning"), s.meaning},
                            {QStringLiteral("time"), s.time}};
    return list;
}

// Reads the counters as they stand, so callers update m_failures, m_refusal and m_signatures
// first. With ok set, signer must index a signature already pushed: for the first signer, at(0) is
// read and "signer" is 1.
QVariantMap SignatureCollector::Answer(bool ok, int signer, const QString& reason) const
{
    QVariantMap a;
    a.insert(QStringLiteral("ok"), ok);
    a.insert(QStringLiteral("signer"), signer + 1);
    a.insert(QStringLiteral("reason"), reason);
    a.insert(QStringLiteral("attemptsLeft"), AttemptsLeft());
    a.insert(QStringLiteral("final"), Complete() || Failed());
    if (ok) {
        const Signature& s = m_signatures.at(static_cast<size_t>(signer));
        a.insert(QStringLiteral("user"), s.user);
        a.insert(QStringLiteral("name"), s.printedName);
        a.insert(QStringLiteral("meaning"), s.meaning);
        a.insert(QStringLiteral("time"), s.time);
    }
    return a;
}

QVariantMap SignatureCollector::Failure(int signer, const QString& recordedUser)
{
    // Counted before Answer reads it: with 3 attempts the first failure answers attemptsLeft 2,
    // and the third answers 0 with "final" true. That last answer still gives kWrongCredentials as
    // its reason; kNotVerified shows through Refusal() and in the answers to later attempts.
    ++m_failures;
    // A name is recorded only when it names an account: what was typed may be a password
    // put into the wrong field.
    m_services.record(QStringLiteral("Authorization refused"), recordedUser + QStringLiteral(": ") + kWrongCredentials);
    m_reason = kWrongCredentials;
    if (m_failures >= m_rule.attempts)
        m_refusal = kNotVerified;
    return Answer(false, signer, m_reason);
}

QVariantMap SignatureCollector::Locked(int signer, const QString& user)
{
    // Ends the authorization at once, whatever attempts are left; m_failures is not raised.
    m_refusal = LockedText(user);
    m_services.record(QStringLiteral("Authorization refused"), user + QStringLiteral(": ") + m_refusal);
    return Answer(false, signer, m_refusal);
}

QVariantMap SignatureCollector::AttemptOnServer(int signer, const QString& user, QString& password,
                                               const QString& meaning)
{
    // What does not need the password is settled first; what needs the account is handed
    // to the server, which refuses the signature after the right password.
    if (!m_rule.meanings.isEmpty() && !m_rule.meanings.contains(meaning)) {
        WipeString(password);
        m_reason = kMeaningNotOffered;
        return Answer(false, signer, m_reason);
    }
    // The account is looked up before the password check because its right to sign decides the
    // refusal passed to the server.
    const SignerAccount account = m_services.account(user);
    QString refusal;
    for (const Signature& s : m_signatures)
        if (s.user == user)
            refusal = kSameSigner;
    if (refusal.isEmpty() && !account.mayOperate)
        refusal = QStringLiteral("%1 has no right to sign this operation.").arg(user);
    QString why;
    // An empty user name never reaches the server: the default answer is No, so it costs an
    // attempt like a wrong password.
    const ServerSignature answer = user.isEmpty() ? ServerSignature{}
                                                  : m_services.serverSign(user, password, meaning, refusal, &why);
    WipeString(password);
    // A check that could not be made is no wrong guess: it costs no attempt and is not recorded
    // here. The text in why becomes the refusal, and Failed() looks only at whether that text is
    // there.
    if (answer.answer == CredentialAnswer::Unusable) {
        m_refusal = why;
        return Answer(false, signer, m_refusal);
    }
    if (answer.answer == CredentialAnswer::Locked)
        return Locked(signer, user);
    if (answer.answer != CredentialAnswer::Yes)
        return Failure(signer, account.known ? user : QStringLiteral("unknown user"));
    // The password was right but a refusal was named, so no signature is added and no attempt is
    // lost.
    if (!refusal.isEmpty()) {
        m_services.record(QStringLiteral("Authorization refused"), user + QStringLiteral(": ") + refusal);
        m_reason = refusal;
        return Answer(false, signer, m_reason);
    }
    // The server wrote the signature: nothing more is recorded here.
    m_signatures.push_back({user, answer.printedName.isEmpty() ? user : answer.printedName, meaning, answer.time});
    m_failures = 0;
    m_reason.clear();
    return Answer(true, signer, QString());
}

QVariantMap SignatureCollector::Attempt(const QString& typedUser, QString& password, const QString& typedMeaning)
{
    const int signer = Current();
    if (Complete() || Failed()) {
        // The password is wiped on this early way out too, as on each path that ends the call.
        WipeString(password);
        return Answer(false, signer, Failed() ? m_refusal : QString());
    }
    const QString user = typedUser.trimmed();
    QString meaning = typedMeaning.trimmed();
    // An empty meaning stands for the first one offered. Where the rule offers none, it stays
    // empty and is accepted.
    if (meaning.isEmpty() && !m_rule.meanings.isEmpty())
        meaning = m_rule.meanings.first();

    if (m_services.serverSign)
        return AttemptOnServer(signer, user, password, meaning);
    QString why;
    const CredentialAnswer answer =
        user.isEmpty() ? CredentialAnswer::No : m_services.checkPassword(user, password, &why);
    WipeString(password);
    if (answer == CredentialAnswer::Unusable) {
        m_refusal = why;
        return Answer(false, signer, m_refusal);
    }
    const SignerAccount account = m_services.account(user);
    if (answer == CredentialAnswer::Locked)
        return Locked(signer, user);
    if (answer != CredentialAnswer::Yes)
        return Failure(signer, account.known ? user : QStringLiteral("unknown user"));
    // The password was right: what follows is no guess, and costs no attempt. A person
    // who may not sign here, or who signed already, is refused in the trail as well.
    const auto refuse = [&](const QString& reason) {
        m_services.record(QStringLiteral("Authorization refused"), user + QStringLiteral(": ") + reason);
        m_reason = reason;
        return Answer(false, signer, m_reason);
    };
    // Checked only after the password, so a wrong password never reveals that this user has
    // signed.
    for (const Signature& s : m_signatures)
        if (s.user == user)
            return refuse(kSameSigner);
    // Unlike the refusals made through refuse, this one leaves no record; the signer just chooses
    // again.
    if (!m_rule.meanings.isEmpty() && !m_rule.meanings.contains(meaning)) {
        m_reason = kMeaningNotOffered;
        return Answer(false, signer, m_reason);
    }
    if (!account.mayOperate)
        return refuse(QStringLiteral("%1 has no right to sign this operation.").arg(user));
    const QString printed = account.printedName.isEmpty() ? user : account.printedName;
    m_signatures.push_back({user, printed, meaning, AmbrelTimeText(QDateTime::currentDateTime())});
    // The record is written under the session's user, who need not be the signer: it
    // names the signer by account and by the name that signs, then the meaning (none
    // where the rule offers none and none was given).
    m_services.record(kAmbrelSignatureEvent, AmbrelSignatureDetail(user, printed, meaning));
    // Failures count per signer: the next one starts with the full number of attempts. Reset
    // before Answer, so attemptsLeft already shows it.
    m_failures = 0;
    m_reason.clear();
    return Answer(true, signer, QString());
}

} // namespace sekvar
