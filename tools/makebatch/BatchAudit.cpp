#include "tools/makebatch/BatchAudit.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include "compliance/OperationIds.h"
#include "compliance/TrailGate.h"
#include "compliance/UserRights.h"
#include "platform/Profile.h"
#include "suite/sekvar/SecurityCheck.h"
#include "tools/makebatch/MakeBatch.h"

namespace makebatch {
namespace {

const QString kApplication = QStringLiteral("makebatch");

QString Quoted(const QString& path)
{
    return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

} // namespace

template <class Record>
Record BatchAudit::Identified() const
{
    Record r;
    r.m_dtTimeStamp = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
    r.m_strComputerName = m_computer;
    r.m_strUserName = m_user;
    r.m_strFullName = m_fullName;
    r.m_strApplication = kApplication;
    r.m_strDataSetName = m_dataSet;
    return r;
}

BatchAudit::BatchAudit() : m_security(std::make_unique<CSecurityCheck>())
{
    m_computer = QSysInfo::machineHostName();
    m_user = m_security->UserName();
    m_fullName = m_security->FullName();
    // The data set the account last chose in the program.
    platform::ReadValue(platform::ProfileScope::Machine, QStringLiteral("\\DataSetList\\DataSetListDlg"),
                        QStringLiteral("Selected Name"), m_dataSet);
    if (m_session.Init() != AMBREL_S_OK)
        return;
    const long rc = m_session.RegisterAppSession(m_computer, m_user, m_fullName, kApplication, QString(), QString(),
                                                 QString(), QString(), QStringLiteral("Batch tool"));
    m_logging = rc != AMBREL_E_NOT_IN_USE;
    if (m_logging)
        m_security->SetAuditDatabase(&m_session, m_dataSet);
}

BatchAudit::~BatchAudit() = default;

bool BatchAudit::Authorize(unsigned nOperation, const QString& strAuthorization, const QStringList& files,
                           QString* why)
{
    QStringList names;
    for (const QString& f : files)
        names << QDir::toNativeSeparators(f);
    const QString detail = names.join(QStringLiteral(", "));
    QString right = QString::fromLatin1(ops::FindOperation(nOperation)->command);
    right[0] = right[0].toUpper();
    const QString needs = QStringLiteral("writing over %1 needs the right %2 (%3)").arg(detail, right).arg(nOperation);
    if (m_security->IsForbidden(nOperation, 0)) {
        m_security->RecordRefusal(nOperation, strAuthorization, kForbiddenReason);
        *why = QStringLiteral("%1: %2.").arg(kOperationNotAllowedMessage.simplified(), needs);
        return false;
    }
    if (!m_security->IsAllowed(nOperation, 0, strAuthorization, detail, 0)) {
        *why = QStringLiteral("%1 is not authorized: %2.").arg(m_user, needs);
        return false;
    }
    return true;
}

bool BatchAudit::MayWrite(const QStringList& files, QString* why)
{
    // No batch without its records: the trail must take them.
    if (m_logging) {
        const long rc = m_session.CheckTrail();
        const AmbrelTrailStatus status = m_session.GetTrailStatus();
        if (rc != AMBREL_S_OK || !status.CanWrite()) {
            *why = TrailRefusalText(status, QStringLiteral("Writing the batch")).replace(QStringLiteral("\n\n"),
                                                                                         QStringLiteral(" "));
            return false;
        }
    }
    QStringList batch, results;
    for (const QString& f : files) {
        if (!QFileInfo::exists(f))
            continue;
        m_existed.insert(QFileInfo(f).absoluteFilePath());
        const QString suffix = QFileInfo(f).suffix().toUpper();
        if (suffix == QLatin1String("PMD") || suffix == QLatin1String("SLD"))
            batch << f;
        else if (suffix == QLatin1String("RST"))
            results << f;
    }
    if (!batch.isEmpty() && !Authorize(ops::kFileSave, ops::AuthorizationText(ops::kFileSave), batch, why))
        return false;
    if (!results.isEmpty() &&
        !Authorize(ops::kSaveAllResultFiles, ops::AuthorizationText(ops::kSaveAllResultFiles), results, why))
        return false;
    return true;
}

bool BatchAudit::Record(const Request& request, const Result& result, QString* why, bool* kept)
{
    *kept = false;
    if (!m_logging || result.files.isEmpty())
        return true;
    for (const QString& f : result.files) {
        const QFileInfo info(f);
        DBFileTrackingRecord r = Identified<DBFileTrackingRecord>();
        r.m_nTrackingAction = m_existed.contains(info.absoluteFilePath()) ? kFileTrackingReplaced : kFileTrackingNew;
        r.m_strFileName = info.fileName();
        r.m_strFolder = QDir::toNativeSeparators(info.absolutePath()) + QDir::separator();
        (void)m_session.LogFileTrackingRecord(r);
    }
    const QString sequence = !result.sequencePath.isEmpty()
                                 ? result.sequencePath
                                 : QDir(request.outFolder).filePath(request.name + QStringLiteral(".SLD"));
    DBEventRecord e = Identified<DBEventRecord>();
    e.m_strEvent = QStringLiteral("Make batch");
    e.m_strDetail = Quoted(sequence);
    e.m_strExtra1 = QStringLiteral("method %1%2")
                        .arg(Quoted(QDir(request.outFolder).filePath(request.name + QStringLiteral(".PMD"))),
                             request.methodPmd.isEmpty() ? QString()
                                                         : QStringLiteral(" from %1").arg(Quoted(request.methodPmd)));
    e.m_strExtra2 = QStringLiteral("%1 files from %2 and %3%4")
                        .arg(result.files.size())
                        .arg(Quoted(request.samplesCsv), Quoted(request.componentsCsv),
                             result.ok ? QString() : QStringLiteral("; stopped: ") + result.error);
    CDBEventArray events;
    events.Add(e);
    (void)m_session.LogEventRecords(events);
    const QFileInfo seq(sequence);
    if (m_session.CommitAllRecords(seq.fileName(), QDir::toNativeSeparators(seq.absolutePath()) + QDir::separator()) ==
        AMBREL_S_OK)
        return true;
    const AmbrelTrailStatus status = m_session.GetTrailStatus();
    *kept = status.nKeptRecords > 0 && status.bKeptInJournal;
    *why = QStringLiteral("%1 %2").arg(TrailStateHead(status), status.cause);
    return false;
}

} // namespace makebatch
