// The compliance server's store: the sessions and the commits, written through the
// server's own functions (ServerFunctions.cpp), which stamp the account, the times and
// the hashes themselves.
#include "suite/ambrel/ServerStore.h"

#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/ServerSchema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>

namespace ambrel {
namespace {

using pg::P;
using pg::Param;

Param Text(const QString& s)
{
    return pg::PText(s);
}

// A record's action time as the server takes it: the OLE date of local time and that
// time's offset from UTC (the workstation's zone); a record without one takes the
// commit's.
struct ActionTime {
    double ole = 0.0;
    int utcOffset = 0;
    QDateTime utc;
};

ActionTime TimeOf(double ole, double commitOle)
{
    ActionTime t;
    t.ole = ole != 0.0 ? ole : commitOle;
    const QDateTime local = AmbrelDateTimeFromOleDate(t.ole);
    t.utcOffset = local.isValid() ? local.offsetFromUtc() : 0;
    t.utc = local.toUTC();
    return t;
}

// Text as the server stores it: UTF-8 (a lone surrogate becomes what the UTF-8 of it is,
// U+FFFD), without NUL (U+FFFD too).
QString JsonText(const QString& s)
{
    return QString::fromUtf8(pg::PText(s).text);
}

void PutTime(QJsonObject& o, const ActionTime& t)
{
    // The shortest text that reads back as the same number (as the server's float8 does).
    o.insert(QStringLiteral("record_time"),
             QString::fromLatin1(QByteArray::number(t.ole == 0.0 ? 0.0 : t.ole, 'g', QLocale::FloatingPointShortest)));
    o.insert(QStringLiteral("utc_offset"), t.utcOffset);
}

// A record's texts by the keys the server's function reads them by.
void PutTexts(QJsonObject& o, std::initializer_list<std::pair<const char*, const QString*>> fields)
{
    for (const auto& [key, value] : fields)
        o.insert(QLatin1String(key), JsonText(*value));
}

QJsonObject HistoryJson(const DBHistoryRecord& h, const ActionTime& t)
{
    QJsonObject o;
    PutTime(o, t);
    PutTexts(o, {
        {"data_set", &h.m_strDataSetName}, {"first_row", &h.m_strFirstRow}, {"last_row", &h.m_strLastRow},
        {"action", &h.m_strAction},        {"item", &h.m_strItem},          {"old_value", &h.m_strOldValue},
        {"new_value", &h.m_strNewValue},   {"file_name", &h.m_strFileName}, {"component", &h.m_strComponentName},
        {"extra1", &h.m_strExtra1},        {"extra2", &h.m_strExtra2},      {"extra3", &h.m_strExtra3}});
    return o;
}

QJsonObject EventJson(const DBEventRecord& e, const ActionTime& t)
{
    QJsonObject o;
    PutTime(o, t);
    o.insert(QStringLiteral("event_type"), e.m_nEventType);
    PutTexts(o, {{"data_set", &e.m_strDataSetName},
                 {"extra1", &e.m_strExtra1},
                 {"event", &e.m_strEvent},
                 {"extra2", &e.m_strExtra2},
                 {"detail", &e.m_strDetail}});
    return o;
}

QJsonObject FileJson(const DBFileTrackingRecord& f, const ActionTime& t)
{
    QJsonObject o;
    PutTime(o, t);
    o.insert(QStringLiteral("tracking_action"), f.m_nTrackingAction);
    PutTexts(o, {{"data_set", &f.m_strDataSetName}, {"file_name", &f.m_strFileName}, {"folder", &f.m_strFolder}});
    return o;
}

QByteArray Compact(const QJsonArray& a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

qint64 Count(const CommitBatch& b)
{
    return (b.history ? qint64(b.history->size()) : 0) + (b.events ? qint64(b.events->size()) : 0) +
           (b.fileTracking ? qint64(b.fileTracking->size()) : 0);
}

// The identity a batch's records were made with: a journal batch's own records' (the
// program, the administrator's tool), else the session's.
SessionInfo IdentityOf(const CommitBatch& b)
{
    SessionInfo who = *b.session;
    if (!b.once)
        return who;
    const auto take = [&who](const QString& computer, const QString& application, const QString& fullName) {
        if (!computer.isEmpty())
            who.computer = computer;
        if (!application.isEmpty())
            who.application = application;
        who.fullName = fullName;
    };
    if (b.history && !b.history->empty())
        take(b.history->front().m_strComputerName, b.history->front().m_strApplication, b.history->front().m_strFullName);
    else if (b.events && !b.events->empty())
        take(b.events->front().m_strComputerName, b.events->front().m_strApplication, b.events->front().m_strFullName);
    else if (b.fileTracking && !b.fileTracking->empty())
        take(b.fileTracking->front().m_strComputerName, b.fileTracking->front().m_strApplication,
             b.fileTracking->front().m_strFullName);
    return who;
}

bool SameIdentity(const SessionInfo& a, const SessionInfo& b)
{
    return a.computer == b.computer && a.application == b.application && a.fullName == b.fullName;
}

// A batch's records as the server's function takes them, and the earliest action time.
struct BatchJson {
    QByteArray history, events, files;
    QDateTime earliest;
};

BatchJson ToJson(const CommitBatch& b, double commitOle)
{
    BatchJson out;
    const auto seen = [&out](const ActionTime& t) {
        if (t.utc.isValid() && (!out.earliest.isValid() || t.utc < out.earliest))
            out.earliest = t.utc;
    };
    QJsonArray h, e, f;
    if (b.history)
        for (const DBHistoryRecord& r : *b.history) {
            const ActionTime t = TimeOf(r.m_dtTimeStamp, commitOle);
            seen(t);
            h.append(HistoryJson(r, t));
        }
    if (b.events)
        for (const DBEventRecord& r : *b.events) {
            const ActionTime t = TimeOf(r.m_dtTimeStamp, commitOle);
            seen(t);
            e.append(EventJson(r, t));
        }
    if (b.fileTracking)
        for (const DBFileTrackingRecord& r : *b.fileTracking) {
            const ActionTime t = TimeOf(r.m_dtTimeStamp, commitOle);
            seen(t);
            f.append(FileJson(r, t));
        }
    out.history = Compact(h);
    out.events = Compact(e);
    out.files = Compact(f);
    return out;
}

// An error the server raised from inside its own functions: a refusal of the records
// themselves (their time, their session, a claimed signature), which every later
// attempt would meet again; a refusal without it is the account's (no right).
bool RefusedForItsRecords(const pg::Result& r)
{
    return r.State() == QLatin1String("42501") && r.Context().contains(QLatin1String("PL/pgSQL function merovan."));
}

QString UtcText(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

StoreResult ServerStore::OpenSession(const SessionInfo& who, const QDateTime& started, qint64* seq)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    pg::Result r = m_conn.Exec(
        QStringLiteral("SELECT merovan.open_session($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)"),
        {Text(who.computer), Text(who.fullName), Text(who.application), Text(who.texts[0]), Text(who.texts[1]),
         Text(who.texts[2]), Text(who.texts[3]), Text(who.device), P(qint64(QCoreApplication::applicationPid())),
         P(UtcText(std::min(started.isValid() ? started : now, now))), P(UtcText(now))});
    if (!r.Ok()) {
        StoreResult e = Failed(QStringLiteral("Registering the session failed"), r);
        if (r.State() == QLatin1String("MVCLK"))
            e.text = r.Message();
        return e;
    }
    *seq = r.Int(0, 0);
    return {};
}

StoreResult ServerStore::WriteSession(const SessionInfo& info, long long* seq)
{
    if (StoreResult r = Ready(); r.code != 0)
        return r;
    // The session begins now; records older than that go in a session of their own.
    m_registeredAt = QDateTime::currentDateTimeUtc();
    qint64 n = 0;
    if (StoreResult r = OpenSession(info, m_registeredAt, &n); r.code != 0)
        return r;
    m_liveStart = m_registeredAt;
    *seq = n;
    return {};
}

StoreResult ServerStore::WriteBatches(const std::vector<CommitBatch>& batches, const std::vector<QString>& ids,
                                      qint64* sessionSeq, bool* inDoubt)
{
    *inDoubt = false;
    auto fail = [this](const QString& what, const pg::Result& r) {
        StoreResult e = Failed(what, r);
        if (!m_conn.IsBroken())
            (void)m_conn.Exec(QStringLiteral("ROLLBACK"));
        return e;
    };
    pg::Result r = m_conn.Exec(QStringLiteral("BEGIN"));
    if (!r.Ok())
        return fail(QStringLiteral("A write could not start"), r);
    const double commitOle = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
    *sessionSeq = 0;
    // Sessions opened in this transaction for records older than the session they were
    // committed in: whose, and from when.
    struct Late {
        SessionInfo who;
        QDateTime started;
        qint64 seq;
    };
    std::vector<Late> late;
    bool wrote = false;
    for (size_t k = 0; k < batches.size(); ++k) {
        const CommitBatch& b = batches[k];
        if (Count(b) == 0)
            continue;
        // A journal batch that an earlier commit wrote is not written twice.
        if (b.once) {
            r = m_conn.Exec(QStringLiteral("SELECT merovan.batch_written($1)"), {P(ids[k])});
            if (!r.Ok())
                return fail(QStringLiteral("Reading the commits failed"), r);
            if (r.Text(0, 0) == QLatin1String("t"))
                continue;
        }
        const BatchJson json = ToJson(b, commitOle);
        const SessionInfo who = IdentityOf(b);
        const QDateTime earliest = json.earliest.isValid() ? json.earliest : QDateTime::currentDateTimeUtc();
        const auto refusal = [&](const StoreResult& e, const pg::Result& res) {
            StoreResult out = e;
            if (RefusedForItsRecords(res))
                out.refusedBatch = static_cast<int>(k);
            return out;
        };
        qint64 seq = 0;
        if (SameIdentity(who, *b.session)) {
            if (*sessionSeq == 0)
                *sessionSeq = *b.sessionSeq;
            if (*sessionSeq == 0) {
                // Registered while the server could not be reached: the session is opened
                // now, as begun at its registration or at its oldest record.
                const QDateTime started =
                    std::min(m_registeredAt.isValid() ? m_registeredAt : QDateTime::currentDateTimeUtc(), earliest);
                StoreResult e = OpenSession(*b.session, started, sessionSeq);
                if (e.code != 0) {
                    if (!m_conn.IsBroken())
                        (void)m_conn.Exec(QStringLiteral("ROLLBACK"));
                    *sessionSeq = 0;
                    return e;
                }
                m_liveStart = started;
            }
            if (earliest >= m_liveStart.addSecs(-1))
                seq = *sessionSeq;
        }
        if (seq == 0) {
            for (const Late& l : late)
                if (SameIdentity(l.who, who) && earliest >= l.started.addSecs(-1))
                    seq = l.seq;
        }
        if (seq == 0) {
            // Records kept while the server was away, or made before their session was
            // registered: a session of their own, begun at the oldest of them.
            StoreResult e = OpenSession(who, earliest, &seq);
            if (e.code != 0) {
                if (!m_conn.IsBroken())
                    (void)m_conn.Exec(QStringLiteral("ROLLBACK"));
                if (e.code == AMBREL_E_REFUSED && e.text.contains(QLatin1String("cannot begin")))
                    e.refusedBatch = static_cast<int>(k);
                return e;
            }
            late.push_back({who, earliest, seq});
        }
        r = m_conn.Exec(
            QStringLiteral("SELECT merovan.append_commit($1, $2, $3, $4, $5, $6, $7, $8, $9::jsonb, $10::jsonb, $11::jsonb)"),
            {P(seq), Text(who.computer), Text(who.application), Text(b.kind), Text(b.fileName), Text(b.folder),
             Text(b.session->priorHead), P(ids[k]), P(json.history), P(json.events), P(json.files)});
        if (!r.Ok())
            return refusal(fail(QStringLiteral("Writing the records failed"), r), r);
        wrote = true;
    }
    if (!wrote) {
        (void)m_conn.Exec(QStringLiteral("ROLLBACK"));   // every batch was in the trail already
        if (*sessionSeq != 0 && *batches.front().sessionSeq == 0)
            *sessionSeq = 0;
        return {};
    }
    r = m_conn.Exec(QStringLiteral("COMMIT"));
    if (!r.Ok()) {
        // The server may have committed before the connection went: not known yet.
        *inDoubt = m_conn.IsBroken() || r.State().isEmpty();
        return Failed(QStringLiteral("A commit failed"), r);
    }
    return {};
}

StoreResult ServerStore::CreateDataSet(const QString& name, const QString& description, const QString& user)
{
    (void)user;   // the server names the connected account
    if (StoreResult r = Ready(); r.code != 0)
        return r;
    pg::Result r = m_conn.Exec(QStringLiteral("SELECT merovan.create_data_set($1, $2)"), {Text(name), Text(description)});
    if (!r.Ok() && r.State() == QLatin1String("23505"))
        return StoreResult{AMBREL_E_EXISTS, QStringLiteral("A data set named \"%1\" exists already.").arg(name)};
    if (!r.Ok())
        return Failed(QStringLiteral("Creating the data set failed"), r);
    return {};
}

} // namespace ambrel
