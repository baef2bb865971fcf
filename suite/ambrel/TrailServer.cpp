// The trail on the lab's compliance server: every analyst's records and the signatures the
// server wrote, read as the connected role (an analyst reads the whole trail; he may
// write none of it), in one read-only snapshot so that the tables show the same moment.
#include "suite/ambrel/PgConnection.h"
#include "suite/ambrel/ServerSchema.h"
#include "suite/ambrel/ServerStore.h"
#include "suite/ambrel/TrailRead.h"

#include <QStringList>

#include <memory>

namespace ambrel {
namespace {

// Presents one row of a server result to the shared make functions. It refers to the result
// without owning it, so it must not outlive it.
class ResultCells final : public trail::Cells {
public:
    ResultCells(const pg::Result& result, int row) : m_result(result), m_row(row) {}
    QString Text(int column) const override { return m_result.Text(m_row, column); }
    qint64 Int(int column) const override { return m_result.Int(m_row, column); }
    double Real(int column) const override { return m_result.Real(m_row, column); }

private:
    const pg::Result& m_result;
    int m_row;
};

// A signature the server wrote (only its own signing writes one): an event of the session's
// user naming the signer the server verified, what was signed and its SHA-256.
AmbrelTrailRecord SignatureRecord(const pg::Result& r, int i)
{
    // The column numbers follow the SELECT on merovan.signatures in ReadRecords: 0 is seq, 8
    // signer, 9 signer_name, 14 file_sha256. The two must change together. No commit_seq is among
    // them, so nCommit keeps its default.
    AmbrelTrailRecord rec;
    rec.kind = AmbrelTrailRecord::kEvent;
    rec.nSequence = r.Int(i, 0);
    rec.actionTime = AmbrelDateTimeFromOleDate(r.Real(i, 1));
    QDateTime committed = QDateTime::fromString(r.Text(i, 2), Qt::ISODateWithMs);
    // This relabels the time without shifting it: 10:00 as read becomes 10:00 UTC, and the next
    // line converts that to local time.
    committed.setTimeSpec(Qt::UTC);
    rec.commitTime = committed.toLocalTime();
    rec.strUser = r.Text(i, 3);
    rec.strFullName = r.Text(i, 4);
    rec.strComputer = r.Text(i, 5);
    rec.strApplication = r.Text(i, 6);
    rec.strDataSet = r.Text(i, 7);
    rec.strSigner = r.Text(i, 8);
    // A full name that only repeats the account is left out of the record. The details below still
    // get the name as stored.
    rec.strSignerName = r.Text(i, 9) == rec.strSigner ? QString() : r.Text(i, 9);
    rec.strWhat = kAmbrelSignatureEvent;
    rec.strFile = r.Text(i, 13);
    QStringList details{AmbrelSignatureDetail(rec.strSigner, r.Text(i, 9), r.Text(i, 10))};
    // The operation number is shown only together with its authorization text.
    if (!r.Text(i, 12).isEmpty())
        details << QStringLiteral("%1 (operation %2)").arg(r.Text(i, 12)).arg(r.Int(i, 11));
    if (!r.Text(i, 14).isEmpty())
        details << QStringLiteral("SHA-256 %1").arg(r.Text(i, 14));
    rec.strDetails = details.join(QStringLiteral(" | "));
    return rec;
}

// Data set and time range are the server's to decide, bound as parameters 1 to 3.
const char* const kWhere =
    " WHERE ($1::text IS NULL OR data_set = $1::text) AND ($2::float8 IS NULL OR record_time >= $2::float8)"
    " AND ($3::float8 IS NULL OR record_time <= $3::float8)";

// Each call opens the connection anew and closes it before returning, so no transaction or
// snapshot lasts from one call to the next.
class ServerTrailReader final : public AmbrelTrailReader {
public:
    ServerTrailReader(QString conninfo, bool administrator)
        : m_conninfo(std::move(conninfo)), m_who(administrator ? pg::Who::Administrator : pg::Who::Analyst)
    {
    }

    // Gives all the records or none: after a failure the list is emptied, even if some tables had
    // already been read. pError may be null, pRecords may not.
    long Read(const AmbrelTrailFilter& filter, std::vector<AmbrelTrailRecord>* pRecords, QString* pError) override
    {
        QString dummy;
        QString* error = pError ? pError : &dummy;
        pRecords->clear();
        const long rc = ReadRecords(filter, pRecords, error);
        if (rc != AMBREL_S_OK) {
            pRecords->clear();
            return rc;
        }
        // The tables are read one after another and without ORDER BY, so only this sort puts their
        // records into one sequence.
        trail::SortRecords(*pRecords);
        return AMBREL_S_OK;
    }

    long ReadSource(AmbrelTrailSource* pSource, QString* pError) override
    {
        QString dummy;
        QString* error = pError ? pError : &dummy;
        *pSource = AmbrelTrailSource();
        // Set before connecting, so that the caller can name the source even when it cannot be
        // reached.
        pSource->strDatabasePath = AmbrelTrailPlace{QString(), m_conninfo}.Describe();
        if (const long rc = Connect(error); rc != AMBREL_S_OK)
            return rc;
        pg::Result id = m_conn.Exec(QStringLiteral("SELECT value FROM merovan.meta WHERE key = 'store_id'"));
        if (!id.Ok())
            return Failed(id, error);
        // A missing row is no error here; the store id just stays empty.
        if (id.Rows() > 0)
            pSource->strStoreId = id.Text(0, 0);
        // The data sets made, and those the records name (a record keeps its data set's name).
        pg::Result sets = m_conn.Exec(QStringLiteral(
            "SELECT n FROM (SELECT name AS n FROM merovan.data_sets UNION SELECT data_set FROM merovan.history "
            "UNION SELECT data_set FROM merovan.events UNION SELECT data_set FROM merovan.file_tracking) s "
            "ORDER BY lower(n), n"));
        if (!sets.Ok())
            return Failed(sets, error);
        // Records without a data set carry "NA" or an empty text in that column, and neither is
        // offered as a data set.
        for (int i = 0; i < sets.Rows(); ++i)
            if (!trail::Value(sets.Text(i, 0)).isEmpty())
                pSource->dataSets << sets.Text(i, 0);
        // VerifyServer is given the connection text and not this connection, which has done its
        // work by now.
        m_conn.Close();
        // The client's own check of every link and seal, not the server's word for it.
        const StoreResult verified = VerifyServer(m_conninfo, m_who, pSource->verify);
        // A broken trail does not make this call fail. The outcome is in nVerifyCode and verify,
        // while the return value says only whether the source could be read.
        pSource->nVerifyCode = verified.code;
        return AMBREL_S_OK;
    }

private:
    // On AMBREL_S_OK the connection is open and the server holds a trail of the expected format.
    // When a check after opening fails, the connection is closed again.
    long Connect(QString* error)
    {
        pg::Params params;
        if (!pg::CheckConninfo(m_conninfo, m_who, &params, error))
            return AMBREL_E_INIT_FAILED;
        QString why;
        if (!m_conn.Open(m_conninfo, m_who, &why)) {
            *error = QStringLiteral("The audit trail cannot be read now. %1").arg(why);
            return AMBREL_E_CONNECTION_DOWN;
        }
        pg::Result format = m_conn.Exec(QStringLiteral("SELECT value FROM merovan.meta WHERE key = 'format'"));
        // PostgreSQL reports an unknown table as 42P01 and an unknown schema as 3F000. Both mean
        // that the server answered but holds no compliance database, so this is a refusal and not
        // a failed read.
        if (!format.Ok() && (format.State() == QLatin1String("42P01") || format.State() == QLatin1String("3F000"))) {
            *error = server::NotAComplianceDatabaseText(QStringLiteral("The compliance server's ") + m_conn.Where(),
                                                        format.Message());
            m_conn.Close();
            return AMBREL_E_REFUSED;
        }
        if (!format.Ok())
            return Failed(format, error);
        // Exactly one row with this very format is accepted; another format is refused before its
        // tables are read by column number.
        if (format.Rows() != 1 || format.Text(0, 0) != QLatin1String(server::kFormat)) {
            *error = server::NotAComplianceDatabaseText(QStringLiteral("The compliance server's ") + m_conn.Where(),
                                                        QString());
            m_conn.Close();
            return AMBREL_E_REFUSED;
        }
        return AMBREL_S_OK;
    }

    long Failed(const pg::Result& r, QString* error)
    {
        // The code and the texts are taken from the connection while it is still open; closing
        // comes last.
        const long code = pg::CodeFor(r, m_conn);
        *error = QStringLiteral("The audit trail on the compliance server (%1) cannot be read%2: %3")
                     .arg(m_conn.Where(), code == AMBREL_E_CONNECTION_DOWN ? QStringLiteral(" now") : QString(),
                          m_conn.IsBroken() ? m_conn.ErrorText() : r.Message());
        m_conn.Close();
        return code;
    }

    long ReadRecords(const AmbrelTrailFilter& filter, std::vector<AmbrelTrailRecord>* out, QString* error)
    {
        if (const long rc = Connect(error); rc != AMBREL_S_OK)
            return rc;
        // At this level all the queries up to COMMIT see the snapshot of the first one. Under the
        // default level a record committed between two of them could show in one table while its
        // companion in a table read earlier was missed.
        pg::Result begin = m_conn.Exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        if (!begin.Ok())
            return Failed(begin, error);
        // Record times are OLE dates of local time.
        const std::vector<pg::Param> params = {
            filter.strDataSet.isEmpty() ? pg::PNull() : pg::P(filter.strDataSet),
            filter.from.isValid() ? pg::PReal(AmbrelOleDateFromDateTime(filter.from.toLocalTime())) : pg::PNull(),
            filter.to.isValid() ? pg::PReal(AmbrelOleDateFromDateTime(filter.to.toLocalTime())) : pg::PNull(),
        };
        // The same parameters serve each query, since kWhere numbers them alike: data set, from,
        // to. A null switches its condition off, so an empty filter reads everything.
        for (const trail::TableRead& table : trail::TableReads()) {
            // Only constants from the code are put into the SQL text; the filter's values are
            // bound as parameters.
            pg::Result r = m_conn.Exec(QStringLiteral("SELECT %1, %2 FROM merovan.%3")
                                               .arg(QLatin1String(trail::kCommonColumns), QLatin1String(table.columns),
                                                    QLatin1String(table.table)) +
                                           QLatin1String(kWhere),
                                       params);
            if (!r.Ok())
                return Failed(r, error);
            for (int i = 0; i < r.Rows(); ++i) {
                // The temporary ResultCells lasts until make has returned, which is long enough
                // because the record is returned by value.
                AmbrelTrailRecord record = table.make(ResultCells(r, i));
                // On the server an event's text is no signature, whatever it says: the
                // server's own signatures are read below.
                record.strSigner.clear();
                // Both names are cleared before Passes, which would otherwise match the filter's
                // user against a signer taken from the event's text.
                record.strSignerName.clear();
                if (trail::Passes(record, filter))
                    out->push_back(std::move(record));
            }
        }
        // Read inside the same transaction, so the signatures belong to the same moment as the
        // tables above.
        pg::Result signatures = m_conn.Exec(
            QStringLiteral("SELECT seq, record_time, utc_time, user_name, full_name, computer, application, data_set, "
                           "signer, signer_name, meaning, operation, authorization_text, file_name, file_sha256 FROM "
                           "merovan.signatures") +
                QLatin1String(kWhere),
            params);
        if (!signatures.Ok())
            return Failed(signatures, error);
        for (int i = 0; i < signatures.Rows(); ++i) {
            AmbrelTrailRecord record = SignatureRecord(signatures, i);
            if (trail::Passes(record, filter))
                out->push_back(std::move(record));
        }
        // Nothing was written; COMMIT only ends the snapshot. If it fails, Read discards the
        // records already collected.
        pg::Result end = m_conn.Exec(QStringLiteral("COMMIT"));
        if (!end.Ok())
            return Failed(end, error);
        m_conn.Close();
        return AMBREL_S_OK;
    }

    QString m_conninfo;
    pg::Who m_who;
    pg::Connection m_conn;
};

} // namespace

std::unique_ptr<AmbrelTrailReader> MakeServerTrailReader(const QString& conninfo, bool administrator)
{
    // No connection is made here, so a wrong or unreachable address shows only at the first Read
    // or ReadSource.
    return std::make_unique<ServerTrailReader>(conninfo, administrator);
}

} // namespace ambrel
