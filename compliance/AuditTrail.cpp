/*
 * Turns value changes and program events into audit records carrying the identity and time of the
 * moment they are built. The history functions compare old and new first, build a record with
 * MakeRecord and pass it through LogHistoryRecords to the application's session, where it stays
 * pending; AddHistoryChange leaves it in the caller's batch instead. LogEvent uses the same
 * session but commits straight away, while LogEventCommitted goes around that session. The
 * remaining functions prepare texts and labels for audit values.
 */
#include "compliance/AuditTrail.h"

#include "compliance/AppServices.h"
#include "compliance/TrailGate.h"
#include "platform/PromptService.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/dorvex/NumberFormat.h"

#include <QDate>

#include <charconv>
#include <memory>
#include <string>

const QString kComplianceServiceFailedMessage = QStringLiteral(
    "The application has failed to create an instance of the compliance database service.\n"
    " It will be shut down to comply with 21 CFR Part 11 requirements.\n"
    " Contact your System Administrator for assistance.");

namespace {

const QString kNA = QStringLiteral("NA");

// Row 5 gives "5"; rows 0 and -1 both give "NA".
QString RowText(int nRow)
{
    return nRow > 0 ? QString::number(nRow) : kNA;
}

QString OrNA(const QString& s)
{
    return s.isEmpty() ? kNA : s;
}

// Identity block, read afresh for every record.
template <class Record>
void FillIdentity(Record& r)
{
    r.m_strComputerName = AppServices().GetComputerName();
    r.m_strUserName = AppServices().GetUserName();
    r.m_strFullName = AppServices().GetFullName();
    r.m_strApplication = AppServices().GetAppTitle();
    r.m_strDataSetName = AppServices().GetDataSetName();
}

// Step 3 of the history builders: values as given, the identity, the rows ("NA" for
// none), the context texts as given (with bContextNA "NA" for an empty one).
DBHistoryRecord MakeRecord(const QString& strOld, const QString& strNew, const QString& strItem,
                           const QString& strAction, int nFirstRow, int nLastRow, const QString& strFile,
                           const QString& strComponent, const QString& strExtra1, const QString& strExtra2,
                           const QString& strExtra3, bool bContextNA = true)
{
    // With bContextNA false an empty context text stays empty; the row numbers become "NA" either
    // way.
    const auto context = [bContextNA](const QString& s) { return bContextNA ? OrNA(s) : s; };
    DBHistoryRecord r;
    r.m_strItem = strItem;
    r.m_strAction = strAction;
    r.m_strOldValue = strOld;
    r.m_strNewValue = strNew;
    FillIdentity(r);
    r.m_strFirstRow = RowText(nFirstRow);
    r.m_strLastRow = RowText(nLastRow);
    r.m_strFileName = context(strFile);
    r.m_strComponentName = context(strComponent);
    r.m_strExtra1 = context(strExtra1);
    r.m_strExtra2 = context(strExtra2);
    r.m_strExtra3 = context(strExtra3);
    // The time of the action: a record waits for the save, which adds its own time.
    r.m_dtTimeStamp = CurrentOleTimeStamp();
    return r;
}

// The local batch is needed because LogHistoryRecords takes a changeable reference and empties
// what it is given.
void LogOne(const DBHistoryRecord& r)
{
    CDBHistoryArray batch;
    batch.Add(r);
    LogHistoryRecords(batch);
}

} // namespace

// ---------------------------------------------------------------------------
// History records

bool LogHistoryChange(QString& strOld, QString strNew, QString strItem, QString strAction, bool bUpdateOld,
                      int nFirstRow, int nLastRow, QString strFile, QString strComponent, QString strExtra1,
                      QString strExtra2, QString strExtra3)
{
    // This changes the caller's string even if nothing is logged afterwards.
    if (strOld.isEmpty())
        strOld = kNA;
    if (strNew.isEmpty())
        strNew = kNA;
    // Compared after the "NA" substitution, so going from an empty text to "NA", or from empty to
    // empty, is no change.
    if (strOld == strNew)
        return true;
    const DBHistoryRecord r = MakeRecord(strOld, strNew, strItem, strAction, nFirstRow, nLastRow, strFile,
                                         strComponent, strExtra1, strExtra2, strExtra3);
    CDBHistoryArray batch;
    batch.Add(r);
    // Must follow MakeRecord, which reads strOld; done earlier, the record would show the new
    // value on both sides.
    if (bUpdateOld)
        strOld = strNew;
    LogHistoryRecords(batch);
    return true;
}

bool LogHistoryChangeInt(int nOld, int nNew, QString strItem, QString strAction, int nFirstRow, int nLastRow,
                         QString strFile, QString strComponent, QString strExtra1, QString strExtra2,
                         QString strExtra3)
{
    if (nOld == nNew)
        return true;
    LogOne(MakeRecord(QString::number(nOld), QString::number(nNew), strItem, strAction, nFirstRow, nLastRow,
                      strFile, strComponent, strExtra1, strExtra2, strExtra3));
    return true;
}

bool LogHistoryChangeDouble(double dOld, double dNew, QString strItem, QString strAction, int nDecimals,
                            int nFirstRow, int nLastRow, QString strFile, QString strComponent, QString strExtra1,
                            QString strExtra2, QString strExtra3)
{
    QString oldText, newText;
    // Both numbers are turned into text with the same settings, and the texts decide. If two
    // decimals are shown, 1.001 and 1.004 read the same and leave no record, so the trail has no
    // entry whose old and new values look alike.
    OV_STRING_FORMAT_NumberToString(dOld, oldText, 10, nDecimals, 0x10002, 0);
    OV_STRING_FORMAT_NumberToString(dNew, newText, 10, nDecimals, 0x10002, 0);
    if (oldText == newText)
        return true;
    LogOne(MakeRecord(oldText, newText, strItem, strAction, nFirstRow, nLastRow, strFile, strComponent, strExtra1,
                      strExtra2, strExtra3));
    return true;
}

void AddHistoryChange(CDBHistoryArray& batch, QString& strOld, QString strNew, QString strItem, QString strAction,
                      bool bUpdateOld, int nFirstRow, int nLastRow, QString strFile, QString strComponent,
                      QString strExtra1, QString strExtra2, QString strExtra3)
{
    // Compared without the "NA" substitution: going from an empty text to "NA" counts as a change
    // here, though not in LogHistoryChange.
    if (strNew == strOld)
        return;
    // The record is stamped now, not when the caller later logs the batch. The final false keeps
    // empty context texts empty.
    batch.Add(MakeRecord(strOld, strNew, strItem, strAction, nFirstRow, nLastRow, strFile, strComponent, strExtra1,
                         strExtra2, strExtra3, false));
    // Lets successive calls chain: A to B and then B to C, rather than A to C the second time.
    if (bUpdateOld)
        strOld = strNew;
}

bool LogHistoryRecords(CDBHistoryArray& batch)
{
    // An empty batch returns before the session or the trail gate is touched.
    if (batch.GetSize() == 0)
        return false;
    (void)AppServices().GetComplianceSession().LogHistoryRecords(batch);   // result not examined
    // Emptied whatever the session answered, so a batch the caller keeps using does not log the
    // same records twice.
    batch.SetSize(0, -1);
    NoteChangeWhileTrailUnwritable();
    return true;
}

// ---------------------------------------------------------------------------
// Time stamps

double CurrentOleTimeStamp()
{
    // The clock is read in whole seconds, so records built within the same second can carry equal
    // stamps; do not rely on the stamp alone for their order.
    return OleDateFromTime(std::time(nullptr));
}

// ---------------------------------------------------------------------------
// Event records

DBEventRecord MakeEventRecord(const QString& strEvent, const QString& strDetail, const QString& strExtra1,
                              const QString& strExtra2)
{
    // Unlike history records, event texts are stored as given: an empty one stays empty and is not
    // turned into "NA".
    DBEventRecord r;
    r.m_nEventType = 0;
    FillIdentity(r);
    r.m_strExtra1 = strExtra1;
    r.m_strEvent = strEvent;
    r.m_strExtra2 = strExtra2;
    r.m_strDetail = strDetail;
    r.m_dtTimeStamp = CurrentOleTimeStamp();
    return r;
}

// The record has to be logged before the commit, which then takes it along with any events still
// waiting. Pending history is not committed here.
void LogEvent(QString strEvent, QString strDetail, QString strExtra1, QString strExtra2)
{
    CDBEventArray batch;
    batch.Add(MakeEventRecord(strEvent, strDetail, strExtra1, strExtra2));
    CAmbrel& session = AppServices().GetComplianceSession();
    (void)session.LogEventRecords(batch);   // result not examined
    // Events are not held back with the history: work given up later leaves them in
    // the trail. One the database cannot take now waits for the session's next commit.
    (void)session.CommitEventRecords();
    batch.SetSize(0, -1);
    NoteChangeWhileTrailUnwritable();
}

int DiscardWaitingRecords(const QString& strDetail)
{
    CAmbrel& session = AppServices().GetComplianceSession();
    // Counted before the discard, because the event text and the return value both need the number
    // given up.
    const int nHistory = session.GetPendingHistoryCount();
    // What events still wait go in first: only the history is given up.
    if (session.GetPendingEventCount() > 0)
        (void)session.CommitEventRecords();
    (void)session.DiscardAllRecords();
    // Logged after the discard, so that the event is not among the records thrown away. A count of
    // 0 logs nothing, 1 gives "1 change not saved" and 3 gives "3 changes not saved".
    if (nHistory > 0)
        LogEvent(QStringLiteral("Changes discarded"), strDetail,
                 nHistory == 1 ? QStringLiteral("1 change not saved") : QStringLiteral("%1 changes not saved").arg(nHistory),
                 QString());
    return nHistory;
}

void LogEventCommitted(QString strEvent, QString strDetail, QString strExtra1, QString strExtra2)
{
    CDBEventArray batch;
    batch.Add(MakeEventRecord(strEvent, strDetail, strExtra1, strExtra2));

    // A record the database cannot take now is kept in the local journal and goes in
    // with the next commit that gets through; the user is told.
    AmbrelTrailStatus status;
    // The settings and the identity are read on each call, and the application's own session is
    // not involved, so its waiting records are left alone.
    const long rc = AmbrelCommitEventsAtOnce(
        AmbrelConfig::FromSettings(),
        {AppServices().GetComputerName(), AppServices().GetUserName(), AppServices().GetFullName(),
         AppServices().GetAppTitle(), QString(), QString(), QString(), QString(), QStringLiteral("Device Name")},
        batch, nullptr, &status);
    // Three outcomes: a service that could not be created shows the fixed message, success or a
    // database not in use stays silent, and any other code gives a notice worded from the returned
    // status.
    if (rc == AMBREL_E_INIT_FAILED)
        platform::MessageBox(kComplianceServiceFailedMessage, QString(), platform::kMB_OK);
    else if (rc != AMBREL_S_OK && rc != AMBREL_E_NOT_IN_USE)
        AmbrelTellTrailUnwritable(TrailNoticeText(status));
    batch.SetSize(0, -1);
}

// ---------------------------------------------------------------------------
// Texts

QString QuoteString(QString strText)
{
    QString result;
    // Both ends are tested on the original text. A text quoted at both ends is unchanged, an empty
    // text becomes two quotes, and a text that is a single quote stays as it is, since it both
    // starts and ends with one.
    if (!strText.startsWith(QLatin1Char('"')))
        result += QLatin1Char('"');
    result += strText;
    if (!strText.endsWith(QLatin1Char('"')))
        result += QLatin1Char('"');
    return result;
}

bool FormatDoubleTrimmed(double dValue, wchar_t* pszBuffer, std::size_t nBufferChars, int nDecimals)
{
    // With no buffer or no room, nothing is written, not even a terminator, and the answer is
    // still true.
    if (!pszBuffer || nBufferChars == 0)
        return true;
    const QString text = FormatDoubleTrimmed(dValue, nDecimals);
    std::size_t n = static_cast<std::size_t>(text.size());
    // One place is kept for the terminator: "12.345" in a buffer of 5 becomes "12.3". The return
    // value does not tell that the text was cut.
    if (n > nBufferChars - 1)
        n = nBufferChars - 1;
    for (std::size_t i = 0; i < n; ++i)
        pszBuffer[i] = static_cast<wchar_t>(text[static_cast<qsizetype>(i)].unicode());
    pszBuffer[n] = L'\0';
    return true;
}

void GetMassRangeFieldLabels(QString& strLabel1, QString& strLabel2, int nTraceType, bool bSecondRange)
{
    // The second label starts as "NA" and keeps that unless a case sets it: type 0 without a
    // second range gives "Mass Range 1 (m/z)" and "NA".
    strLabel1 = QStringLiteral("Mass (m/z)");
    strLabel2 = kNA;
    switch (nTraceType) {
    case 0:
        strLabel1 = QStringLiteral("Mass Range 1 (m/z)");
        if (bSecondRange)
            strLabel2 = QStringLiteral("Mass Range 2 (m/z)");
        break;
    case 1:
        // This type has its label in the second place only; without a second range both labels are
        // "NA".
        strLabel1 = kNA;
        if (bSecondRange)
            strLabel2 = QStringLiteral("Mass (m/z)");
        break;
    case 2:
        strLabel1 = QStringLiteral("BasePeak (m/z)");
        if (bSecondRange)
            strLabel2 = QStringLiteral("MassRange (m/z)");
        break;
    // Both labels are set whatever bSecondRange says.
    case 3:
        strLabel1 = QStringLiteral("ChroFragmentTrace");
        strLabel2 = QStringLiteral("ChroFragmentTrace");
        break;
    case 11: case 12: case 13: case 14:
    case 31: case 32: case 33: case 34:
    case 41: case 42: case 43: case 44:
        strLabel1 = QStringLiteral("Wave (nM)");
        break;
    case 21:
    case 23:
        // The labels are numbered only when there are two of them; a single range gets the plain
        // label and leaves the second at "NA".
        if (bSecondRange) {
            strLabel1 = QStringLiteral("Wavelength 1 (nM)");
            strLabel2 = QStringLiteral("Wavelength 2 (nM)");
        } else {
            strLabel1 = QStringLiteral("Wavelength (nM)");
        }
        break;
    case 22:
        strLabel1 = QStringLiteral("Wavelength (nm)");
        break;
    // Any type not listed above, negative ones included, gets this general label, with "NA" for
    // the second.
    default:
        strLabel1 = QStringLiteral("Mass/Wave Range");
        break;
    }
}
