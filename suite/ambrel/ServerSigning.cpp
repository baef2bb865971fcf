// A signature given on the compliance server: the signer's password checked by the
// server, in a short-lived session of the connected account, and the signature written
// by the very function that checked it.
#include "suite/ambrel/ServerAdmin.h"

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/PgConnection.h"

#include <QCoreApplication>

using ambrel::pg::Connection;
using ambrel::pg::P;
using ambrel::pg::PText;
using ambrel::pg::Result;
using ambrel::pg::Who;

namespace {

// A lost connection is described by the connection's own error text, any other failure by the
// statement's message; the returned code comes from both the result and the connection.
long Fail(const Result& r, const Connection& c, const QString& what, QString* error)
{
    *error = QStringLiteral("%1 on the compliance server (%2): %3")
                 .arg(what, c.Where(), c.IsBroken() ? c.ErrorText() : r.Message());
    return ambrel::pg::CodeFor(r, c);
}

// An answer not listed here counts as a wrong password, so an unknown word from the server cannot
// pass for a signature.
AmbrelServerSignAnswer::Kind KindOf(const QString& answer)
{
    if (answer == QLatin1String("signed"))
        return AmbrelServerSignAnswer::kSigned;
    if (answer == QLatin1String("refused"))
        return AmbrelServerSignAnswer::kRefused;
    if (answer == QLatin1String("locked"))
        return AmbrelServerSignAnswer::kLocked;
    if (answer == QLatin1String("expired"))
        return AmbrelServerSignAnswer::kExpired;
    return AmbrelServerSignAnswer::kWrong;
}

} // namespace

// Runs three statements in a fixed order: open a session, record the check, sign. Each needs the
// number the one before returned. AMBREL_S_OK means only that the server answered; whether the
// signature was given is in pAnswer->answer, so a caller must read both.
long AmbrelServerSign(const QString& strConninfo, const AmbrelServerSignRequest& request,
                      AmbrelServerSignAnswer* pAnswer, QString* pError)
{
    *pAnswer = AmbrelServerSignAnswer();
    // A list shorter than expected yields null strings instead of an access past its end. Position
    // 1 is not sent.
    const auto at = [&request](int i) { return i < request.identity.size() ? request.identity.at(i) : QString(); };
    Connection c;
    // The code is chosen by the words of Open's message: a change of "connection string" there
    // changes what is returned here.
    if (!c.Open(strConninfo, Who::Analyst, pError))
        return pError->contains(QLatin1String("connection string")) ? AMBREL_E_INVALID_ARGUMENT
                                                                     : AMBREL_E_CONNECTION_DOWN;
    // One reading of the clock serves the session's two times, the signature's time and the
    // answer, so they agree.
    const QDateTime now = QDateTime::currentDateTime();
    const QString utc = now.toUTC().toString(Qt::ISODateWithMs);
    Result r = c.Exec(QStringLiteral("SELECT merovan.open_session($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)"),
                      {PText(at(0)), PText(at(2)), PText(at(3)), PText(at(4)), PText(at(5)), PText(at(6)),
                       PText(at(7)), PText(at(8)), P(qint64(QCoreApplication::applicationPid())), P(utc), P(utc)});
    if (!r.Ok())
        return Fail(r, c, QStringLiteral("Opening a session for the signature failed"), pError);
    const qint64 session = r.Int(0, 0);
    // The check's record is committed (a statement of its own) before the password is sent.
    r = c.Exec(QStringLiteral("SELECT merovan.begin_check($1, $2, $3, $4)"),
               {P(session), PText(at(0)), PText(at(3)), PText(request.strSigner)});
    if (!r.Ok())
        return Fail(r, c, QStringLiteral("Recording the signer's check failed"), pError);
    // This number ties the signing below to the check just recorded.
    const qint64 attempt = r.Int(0, 0);
    // The order is that of merovan.sign's parameters, and the password must stay at index 1, the
    // entry overwritten after the call. The last value is the local offset in seconds: two hours
    // ahead of UTC gives 7200.
    std::vector<ambrel::pg::Param> params = {
        P(attempt), P(request.strPassword), PText(request.strRefusal), PText(request.strMeaning),
        P(qint64(request.nOperation)), PText(request.strAuthorization), PText(request.strFile),
        PText(request.strFileSha256), PText(request.strDataSet), ambrel::pg::PReal(AmbrelOleDateFromDateTime(now)),
        P(qint64(now.offsetFromUtc()))};
    r = c.Exec(QStringLiteral("SELECT answer, signer, signer_name, signature, failures, lock_after FROM merovan.sign("
                              "$1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)"),
               params);
    // No copy of the password stays behind.
    params[1].text.fill('\0');
    // Tested only after the password entry is overwritten, so the failing path passes through that
    // step too.
    if (!r.Ok())
        return Fail(r, c, QStringLiteral("Checking the signer's password failed"), pError);
    pAnswer->answer = KindOf(r.Text(0, 0));
    pAnswer->strSigner = r.Text(0, 1);
    pAnswer->strSignerName = r.Text(0, 2);
    // The signature's number is null when none was written, and 0 says so to the caller.
    pAnswer->nSignature = r.IsNull(0, 3) ? 0 : r.Int(0, 3);
    pAnswer->nFailures = static_cast<int>(r.Int(0, 4));
    pAnswer->nLockAfter = static_cast<int>(r.Int(0, 5));
    pAnswer->time = now;
    return AMBREL_S_OK;
}
