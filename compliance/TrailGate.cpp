/*
 * Turns the state of the audit trail into the texts the analyst reads, and stops commands whose
 * output would leave the trail behind. The text functions work only on the status they are given,
 * while the gate functions fetch it from the application's compliance session. A gate first has
 * the session check the trail, then shows journal losses, then reads the status, so that the
 * decision and the message rest on the same fresh state. With no compliance database in use the
 * gates let everything pass and the status text is empty.
 */
#include "compliance/TrailGate.h"

#include <QCoreApplication>
#include <QThread>

#include "compliance/AppServices.h"
#include "compliance/OperationIds.h"
#include "platform/PromptService.h"

namespace {

const QString kCaption = QStringLiteral("Audit trail");

// What the analyst may not do meanwhile.
const QString kNoOutput = QStringLiteral("Nothing can be saved, printed, exported or signed");

// What to do, by state.
QString Remedy(const AmbrelTrailStatus& s)
{
    // Failing shares its text with the default, so a status that is writable again by the time it
    // is read still gets a usable sentence. TrailSavedButKeptText can meet that case.
    switch (s.state) {
    case AmbrelTrailState::Broken:
        return QStringLiteral("%1 until an administrator repairs the audit trail: mvadmin verify.").arg(kNoOutput);
    case AmbrelTrailState::Unreachable:
        return QStringLiteral("%1 until the audit trail takes records again; the records the program keeps are then "
                              "written at once (it tries every %2 seconds and at every such command).")
            .arg(kNoOutput)
            .arg(kTrailRetrySeconds);
    case AmbrelTrailState::Refused:
        return QStringLiteral("%1 with this compliance database. Contact your System Administrator.").arg(kNoOutput);
    case AmbrelTrailState::Failing:
    default:
        return QStringLiteral("%1 until the audit records the program keeps have been written (it tries every %2 "
                              "seconds and at every such command). If this goes on, contact your System "
                              "Administrator.")
            .arg(kNoOutput)
            .arg(kTrailRetrySeconds);
    }
}

QString Kept(const AmbrelTrailStatus& s)
{
    // With nothing kept the paragraph vanishes. Otherwise it brings its own blank line, because
    // TrailRefusalText sets the command's name directly behind it.
    if (s.nKeptRecords <= 0)
        return QString();
    return s.nKeptRecords == 1 ? QStringLiteral("The program keeps 1 audit record for it.\n\n")
                               : QStringLiteral("The program keeps %1 audit records for it.\n\n").arg(s.nKeptRecords);
}

QString CommandName(unsigned nOperation)
{
    // An id missing from the operation table gives "The command", so the refusal still reads as a
    // sentence.
    const ops::OperationInfo* info = ops::FindOperation(nOperation);
    QString name = info ? QString::fromLatin1(info->command) : QStringLiteral("The command");
    // The name opens a sentence in the refusal, hence the capital. An empty name has no first
    // character to change.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

bool OnMainThread()
{
    // Without an application object there is no main thread to compare with, and the caller counts
    // as being on it.
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

QString TrailStateHead(const AmbrelTrailStatus& s)
{
    switch (s.state) {
    case AmbrelTrailState::Broken:
        return QStringLiteral("The audit trail is broken: nothing can be written to it.");
    case AmbrelTrailState::Unreachable:
        return QStringLiteral("The audit trail is down: its records cannot be written now.");
    case AmbrelTrailState::Refused:
        return QStringLiteral("The compliance database refuses this program: the audit trail cannot be written.");
    case AmbrelTrailState::Failing:
        return QStringLiteral("The audit trail cannot be written: a write failed.");
    case AmbrelTrailState::NotInUse:
    case AmbrelTrailState::Writable:
        break;
    }
    // An empty head means there is nothing to report. TrailSavedButKeptText tests for it and puts
    // a general sentence in its place.
    return QString();
}

QString TrailRefusalText(const AmbrelTrailStatus& s, const QString& strCommand)
{
    // All five texts go in with one call, so a "%1" inside the cause or the command name stays as
    // it is and is not taken for a placeholder.
    return QStringLiteral("%1\n\n%2\n\n%3%4 is refused. %5")
        .arg(TrailStateHead(s), s.cause, Kept(s), strCommand, Remedy(s));
}

QString TrailNoticeText(const AmbrelTrailStatus& s)
{
    // A trail that cannot be reached is told in the compliance library's own words.
    const QString head = s.state == AmbrelTrailState::Unreachable ? CAmbrel::csConnectionDown : TrailStateHead(s);
    return QStringLiteral("%1\n\n%2\n\nYou can go on working: your changes and their audit records are kept by the "
                          "program. %3")
        .arg(head, s.cause, Remedy(s));
}

QString TrailSavedButKeptText(const AmbrelTrailStatus& s, const QString& strPath)
{
    // The status may have recovered since the failed commit, which leaves the head empty. The path
    // is filled in together with the other texts, so a file name holding "%1" comes out unchanged.
    return QStringLiteral("%1\n\n%2\n\n%3 was saved, but its audit records could not be written to the trail "
                          "yet: the program keeps them and writes them as soon as the trail takes them. %4")
        .arg(TrailStateHead(s).isEmpty() ? QStringLiteral("The audit trail cannot be written.") : TrailStateHead(s),
             s.cause, strPath, Remedy(s));
}

QString TrailStatusBarText(const AmbrelTrailStatus& s)
{
    QString what;
    switch (s.state) {
    case AmbrelTrailState::Broken:
        what = QStringLiteral("Audit trail broken");
        break;
    case AmbrelTrailState::Unreachable:
        what = QStringLiteral("Audit trail down");
        break;
    case AmbrelTrailState::Refused:
        what = QStringLiteral("Audit trail refused");
        break;
    case AmbrelTrailState::Failing:
        what = QStringLiteral("Audit trail not written");
        break;
    case AmbrelTrailState::NotInUse:
    case AmbrelTrailState::Writable:
        return QString();
    }
    // One kept record gives "Audit trail down (1 record kept): nothing can be saved", three give
    // "(3 records kept)", and none leaves the brackets out.
    if (s.nKeptRecords > 0)
        what += QStringLiteral(" (%1 record%2 kept)").arg(s.nKeptRecords).arg(s.nKeptRecords == 1 ? "" : "s");
    return what + QStringLiteral(": nothing can be saved");
}

QString CurrentTrailStatusText()
{
    if (!AppServices().IsComplianceLogging())
        return QString();
    return TrailStatusBarText(AppServices().GetComplianceSession().GetTrailStatus());
}

bool TrailAcceptsOutput(unsigned nOperation)
{
    if (!AppServices().IsComplianceLogging())
        return true;
    CAmbrel& session = AppServices().GetComplianceSession();
    // The check must come before GetTrailStatus, or the decision and the message would describe
    // the trail as it was before this attempt.
    const long rc = session.CheckTrail();
    // Losses are shown even when the command may go on, and ahead of any refusal.
    ShowJournalLosses();
    const AmbrelTrailStatus status = session.GetTrailStatus();
    // Both must agree: the check succeeded and the status read after it still allows writing.
    if (rc == AMBREL_S_OK && status.CanWrite())
        return true;
    platform::MessageBox(TrailRefusalText(status, CommandName(nOperation)), kCaption,
                         platform::kMB_OK | platform::kMB_ICONSTOP);
    return false;
}

void NoteChangeWhileTrailUnwritable()
{
    if (!OnMainThread() || !AppServices().IsComplianceLogging())
        return;
    // A session that was never opened has no trail to speak of (start-up ends then).
    if (!AppServices().GetComplianceSession().IsInitialised())
        return;
    // Only the status is read here. CheckTrail is not called, so logging a change does not start
    // another attempt to write.
    const AmbrelTrailStatus status = AppServices().GetComplianceSession().GetTrailStatus();
    if (!status.CanWrite())
        AmbrelTellTrailUnwritable(TrailNoticeText(status));
}

bool RetryKeptRecords()
{
    if (!AppServices().IsComplianceLogging())
        return true;
    CAmbrel& session = AppServices().GetComplianceSession();
    // A writable trail ends the retry before any check is made.
    if (session.GetTrailStatus().CanWrite())
        return true;
    const bool ok = session.CheckTrail() == AMBREL_S_OK;
    ShowJournalLosses();
    return ok;
}

void ShowJournalLosses()
{
    // The return comes before the losses are taken, so a call from another thread leaves them for
    // a later call on the main thread.
    if (!OnMainThread())
        return;
    for (const QString& text : AmbrelTakeJournalLosses())
        platform::MessageBox(text, kCaption, platform::kMB_OK | platform::kMB_ICONEXCLAMATION);
}
