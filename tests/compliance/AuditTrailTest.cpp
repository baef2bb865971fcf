// History and event records of the program, and the texts of audit values.

#include "ComplianceFixture.h"
#include "suite/ambrel/Journal.h"

#include <QFileInfo>

#include <QDateTime>

#include <thread>
#include <vector>

#include "compliance/AuditTrail.h"
#include "suite/dorvex/NumberFormat.h"

namespace {

// The tests index the result by this column order: 4 and 5 are the rows, 6 to 10 the file,
// component and extra texts, 11 onwards the identity. Moving a column shifts those checks. Sorting
// by seq returns the records in the order they were logged.
const char* const kHistoryColumns =
    "SELECT old_value, new_value, item, action, first_row, last_row, file_name, component, extra1, extra2, extra3, "
    "computer, user_name, full_name, application, data_set FROM history ORDER BY seq";

// One call of LogHistoryChange with its expected outcome. When writes is false, recordOld and
// recordNew are not compared, so those cases leave them empty.
struct ChangeCase {
    const char* name;
    const char* oldValue;
    const char* newValue;
    bool updateOld;
    bool writes;            // a record is written
    const char* recordOld;  // its old and new values
    const char* recordNew;
    const char* callerOld;  // the caller's old value afterwards
};

class LogHistoryChangeCases : public ComplianceTest, public ::testing::WithParamInterface<ChangeCase> {};

// Each case logs one change and then checks two separate effects: what happened to the caller's
// string, and what reached the database.
TEST_P(LogHistoryChangeCases, ValuesAndCallersOldText)
{
    const ChangeCase& c = GetParam();
    QString old = QString::fromUtf8(c.oldValue);
    // The result is true even for the cases that write no record, so it does not tell a caller
    // whether something was logged.
    EXPECT_TRUE(LogHistoryChange(old, QString::fromUtf8(c.newValue), "Width", "Edit", c.updateOld, 2, 2,
                                 "run1.mzML", "Caffeine", "", "", ""));
    EXPECT_EQ(old, QString::fromUtf8(c.callerOld));
    const auto rows = CommitAndQuery(QStringLiteral("SELECT old_value, new_value FROM history"));
    // The caller's text is checked before this return, because an unchanged value can still have
    // its empty text replaced by NA.
    if (!c.writes) {
        EXPECT_TRUE(rows.empty());
        return;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (QStringList{c.recordOld, c.recordNew}));
}

// Empty texts become NA before the comparison, so NA against an empty new value counts as
// unchanged. The replacement reaches the caller's old text even without updateOld: an empty old
// value with new value 5 leaves NA there, and 5 only when updateOld is set. The comparison
// respects case, so abc to ABC is a change.
INSTANTIATE_TEST_SUITE_P(
    Changes, LogHistoryChangeCases,
    ::testing::Values(ChangeCase{"both_empty", "", "", true, false, "", "", "NA"},
                      ChangeCase{"empty_old_new_5", "", "5", false, true, "NA", "5", "NA"},
                      ChangeCase{"empty_old_new_5_update", "", "5", true, true, "NA", "5", "5"},
                      ChangeCase{"changed_update", "3", "5", true, true, "3", "5", "5"},
                      ChangeCase{"changed_no_update", "3", "5", false, true, "3", "5", "3"},
                      ChangeCase{"unchanged", "5", "5", true, false, "", "", "5"},
                      ChangeCase{"case_differs", "abc", "ABC", false, true, "abc", "ABC", "abc"},
                      ChangeCase{"new_empty", "3", "", true, true, "3", "NA", "NA"},
                      ChangeCase{"old_is_NA_new_empty", "NA", "", true, false, "", "", "NA"}),
    [](const auto& info) { return std::string(info.param.name); });

// Three calls vary only the row numbers and leave the context texts empty; a fourth fills every
// argument, so that a swapped column would show.
TEST_F(ComplianceTest, HistoryRecordCarriesIdentityRowsAndContextTexts)
{
    struct RowCase {
        int first, last;
        const char* firstText;
        const char* lastText;
    };
    // Row numbers below 1 are recorded as NA, each end on its own: -5 to 12 gives NA and 12.
    const RowCase rows[] = {{0, -1, "NA", "NA"}, {1, 1, "1", "1"}, {-5, 12, "NA", "12"}};
    int n = 0;
    for (const RowCase& r : rows) {
        // The old values a0, a1 and a2 all differ from b, so each call writes a record and got[i]
        // matches rows[i].
        QString old = QStringLiteral("a%1").arg(n++);
        LogHistoryChange(old, "b", "Item", "Modify", false, r.first, r.last, "", "", "", "", "");
    }
    QString old = QStringLiteral("1");
    LogHistoryChange(old, "2", "Item", "Edit", false, 3, 4, "All files", "All components", "x1", "x2", "x3");

    const auto got = CommitAndQuery(QString::fromLatin1(kHistoryColumns));
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i][4], rows[i].firstText) << i;
        EXPECT_EQ(got[i][5], rows[i].lastText) << i;
        EXPECT_EQ(got[i].mid(6, 5), (QStringList{"NA", "NA", "NA", "NA", "NA"})) << "empty context texts are NA";
    }
    // The last five values were never passed to the call: they come from the application object as
    // the fixture's SetUp filled it.
    EXPECT_EQ(got[3], (QStringList{"1", "2", "Item", "Edit", "3", "4", "All files", "All components", "x1", "x2", "x3",
                                   "LAB-PC", "anna", "Anna Berg", "Merovan", "Study 1"}));
}

// The data set name changes between two records of one session. Both are committed together
// afterwards, so the differing names show that identity is taken when a change is logged, not when
// it is committed.
TEST_F(ComplianceTest, IdentityIsReadAfreshForEveryRecord)
{
    QString old = QStringLiteral("1");
    LogHistoryChange(old, "2", "Item", "Edit", true, 1, 1, "", "", "", "", "");
    theApp.m_strDataSetName = QStringLiteral("Study 2");
    LogHistoryChange(old, "3", "Item", "Edit", true, 1, 1, "", "", "", "", "");
    const auto got = CommitAndQuery(QStringLiteral("SELECT data_set FROM history ORDER BY seq"));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0][0], "Study 1");
    EXPECT_EQ(got[1][0], "Study 2");
}

// Four calls, two records: equal integers write nothing, and numbers are compared as the text they
// have at the given decimals, not as doubles.
TEST_F(ComplianceTest, IntegerAndNumberChanges)
{
    LogHistoryChangeInt(4, 4, "Level", "Edit", 1, 1, "", "", "", "", "");
    LogHistoryChangeInt(3, -4, "Level", "Edit", 1, 1, "", "", "", "", "");
    // Texts equal at 3 decimals: nothing.
    LogHistoryChangeDouble(1.2341, 1.2344, "RT", "Edit", 3, 1, 1, "", "", "", "", "");
    // At 3 decimals these read 1.234 and 1.235, so this pair is a change, while 1.2341 and 1.2344
    // both read 1.234.
    LogHistoryChangeDouble(1.234, 1.235, "RT", "Edit", 3, 1, 1, "", "", "", "", "");
    QString a, b;
    // The expected texts come from the number formatter itself, so the record must match its
    // output exactly. The check of a against 1.234 at the end pins that output to a literal.
    OV_STRING_FORMAT_NumberToString(1.234, a, 10, 3, 0x10002, 0);
    OV_STRING_FORMAT_NumberToString(1.235, b, 10, 3, 0x10002, 0);

    const auto got = CommitAndQuery(QStringLiteral("SELECT item, old_value, new_value, extra1 FROM history ORDER BY seq"));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (QStringList{"Level", "3", "-4", "NA"}));
    EXPECT_EQ(got[1], (QStringList{"RT", a, b, "NA"}));
    EXPECT_EQ(a, "1.234");
}

// Unlike LogHistoryChange, this function leaves empty values empty, both in the record and in the
// caller's text. Only a row number below 1 turns into NA.
TEST_F(ComplianceTest, AddHistoryChangeAppendsToTheBatchOnly)
{
    CDBHistoryArray batch;
    QString old;
    AddHistoryChange(batch, old, "", "Event", "Edit", true, 1, 1, "f", "c", "", "", "");
    EXPECT_EQ(batch.GetSize(), 0) << "two empty values append nothing";
    EXPECT_EQ(old, "") << "no NA substitution";

    // With updateOld false the caller's text stays empty although a record is appended; the later
    // call with true moves it to 7.
    AddHistoryChange(batch, old, "5", "Event", "Add", false, 0, 2, "", "Caffeine", "", "e2", "");
    ASSERT_EQ(batch.GetSize(), 1);
    EXPECT_EQ(old, "");
    const DBHistoryRecord& r = batch[0];
    EXPECT_EQ(r.m_strOldValue, "");
    EXPECT_EQ(r.m_strNewValue, "5");
    EXPECT_EQ(r.m_strFirstRow, "NA");
    EXPECT_EQ(r.m_strLastRow, "2");
    EXPECT_EQ(r.m_strFileName, "") << "empty context texts keep the record's default";
    EXPECT_EQ(r.m_strComponentName, "Caffeine");
    EXPECT_EQ(r.m_strExtra2, "e2");
    EXPECT_EQ(r.m_strUserName, "anna");

    AddHistoryChange(batch, old, "7", "Event", "Edit", true, 1, 1, "", "", "", "", "");
    EXPECT_EQ(old, "7");
    EXPECT_EQ(batch.GetSize(), 2);
    EXPECT_EQ(theApp.m_complianceSession.GetPendingHistoryCount(), 0) << "nothing is logged";
}

// An empty batch gives false. Otherwise the records move to the session's pending history and the
// array is emptied, so logging the same array twice does not duplicate them. They reach the
// database only with the commit.
TEST_F(ComplianceTest, LogHistoryRecordsLogsTheBatchAndEmptiesIt)
{
    CDBHistoryArray batch;
    EXPECT_FALSE(LogHistoryRecords(batch));
    for (int i = 0; i < 3; ++i) {
        QString old = QString::number(i);
        AddHistoryChange(batch, old, QString::number(i + 10), "Item", "Edit", false, 1, 1, "", "", "", "", "");
    }
    EXPECT_TRUE(LogHistoryRecords(batch));
    EXPECT_EQ(batch.GetSize(), 0);
    EXPECT_EQ(theApp.m_complianceSession.GetPendingHistoryCount(), 3);
    EXPECT_EQ(CommitAndQuery(QStringLiteral("SELECT seq FROM history")).size(), 3u);
}

// Events are not held back with the history: they are committed at once.
TEST_F(ComplianceTest, LogEventIsCommittedAtOnceThroughTheApplicationSession)
{
    // Taken before the event is logged, as the lower bound for its time stamp.
    const double before = CurrentOleTimeStamp();
    QString old = QStringLiteral("1");
    LogHistoryChange(old, "2", "Item", "Edit", false, 1, 1, "", "", "", "", "");
    LogEvent("Save Tallo file", QuoteString("/data/Run1.KVR"), "x1", "x2");
    EXPECT_EQ(theApp.m_complianceSession.GetPendingEventCount(), 0);
    EXPECT_EQ(theApp.m_complianceSession.GetPendingHistoryCount(), 1) << "the history still waits";
    // Query is used here instead of CommitAndQuery, which would commit the waiting history record
    // and make this check fail.
    EXPECT_TRUE(Query(QStringLiteral("SELECT seq FROM history")).empty());
    const auto got = Query(QStringLiteral(
        "SELECT event_type, event, detail, extra1, extra2, computer, user_name, full_name, application, data_set, "
        "record_time FROM events"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].mid(0, 10), (QStringList{"0", "Save Tallo file", "\"/data/Run1.KVR\"", "x1", "x2", "LAB-PC",
                                              "anna", "Anna Berg", "Merovan", "Study 1"}));
    // The database's text of a REAL has 15 digits: compare to a millisecond.
    const double stamp = got[0][10].toDouble();
    // Time stamps count days, and a day has 86,400,000 milliseconds.
    const double ms = 1.0 / 86400000.0;
    EXPECT_GE(stamp, before - ms);
    EXPECT_LE(stamp, CurrentOleTimeStamp() + ms);
    // Multiplied by 86400 the stamp is in seconds, and it must lie within a thousandth of a whole
    // number.
    EXPECT_NEAR(stamp * 86400.0, std::round(stamp * 86400.0), 1e-3) << "to the second";
}

// Four threads log 100 events each with no locking of their own. All 400 must be in the table and
// none left pending, so a commit on one thread may not drop or strand another thread's record.
TEST_F(ComplianceTest, LogEventFromSeveralThreadsKeepsEveryRecord)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i)
                LogEvent("Print sample report", "", "", "");
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(theApp.m_complianceSession.GetPendingEventCount(), 0);
    EXPECT_EQ(Query(QStringLiteral("SELECT seq FROM events")).size(), 400u);
}

// The event is committed while a history change waits in the application's session, and that
// change must stay pending. The event's session_seq then leads to the session row it was written
// under.
TEST_F(ComplianceTest, LogEventCommittedCommitsAtOnceThroughItsOwnSession)
{
    QString old = QStringLiteral("1");
    LogHistoryChange(old, "2", "Item", "Edit", false, 1, 1, "", "", "", "", "");
    LogEventCommitted("Export processing method", QuoteString("/m/a.PMD"), "", "");
    EXPECT_EQ(theApp.m_complianceSession.GetPendingHistoryCount(), 1) << "the application's session is untouched";
    const auto events = Query(QStringLiteral("SELECT event, detail, session_seq FROM events"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0][0], "Export processing method");
    EXPECT_TRUE(Query(QStringLiteral("SELECT seq FROM history")).empty());
    const auto sessions = Query(QStringLiteral(
        "SELECT computer, user_name, full_name, application, text1, text2, text3, text4, device FROM sessions "
        "WHERE seq = ") + events[0][2]);
    ASSERT_EQ(sessions.size(), 1u);
    // The four texts are empty here, while the fixture registers its session with NA in them, so
    // this row cannot be the fixture's.
    EXPECT_EQ(sessions[0], (QStringList{"LAB-PC", "anna", "Anna Berg", "Merovan", "", "", "", "", "Device Name"}));
}

TEST_F(ComplianceTest, LogEventCommittedKeepsWhatTheDatabaseCannotTakeAndTellsTheUserOnce)
{
    // A plain file stands where the database path needs a folder, so file/audit.db cannot be
    // opened or created until the file is removed.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unreachable = dir.filePath(QStringLiteral("file/audit.db"));
    UseDatabase(unreachable);
    // Only one message is scripted for two failing commits, so the second must fail silently.
    prompts.ExpectMessage(platform::IDOK, CAmbrel::csConnectionDown);
    LogEventCommitted("Save results file", "\"/data/a.RST\"", "", "");
    LogEventCommitted("Save results file", "\"/data/b.RST\"", "", "");
    ASSERT_EQ(prompts.Questions().size(), 1u);
    // The records that could not be written are kept in a journal file whose path derives from the
    // database path.
    EXPECT_TRUE(QFileInfo::exists(ambrel::JournalPath(unreachable)));

    // The database is back: the next commit writes the kept records first.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    // Success is shown by order as well as number: a and b come from the journal and precede c.
    // The journal must then be gone, or a later commit could write them again.
    LogEventCommitted("Save results file", "\"/data/c.RST\"", "", "");
    const auto rows = Query(unreachable, QStringLiteral("SELECT detail FROM events ORDER BY seq"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "\"/data/a.RST\"");
    EXPECT_EQ(rows[1][0], "\"/data/b.RST\"");
    EXPECT_EQ(rows[2][0], "\"/data/c.RST\"");
    EXPECT_FALSE(QFileInfo::exists(ambrel::JournalPath(unreachable)));
}

TEST(ComplianceTimeStamp, ConvertsLocalTimeAndGivesZeroWhenItCannot)
{
    const std::time_t now = std::time(nullptr);
    const QDateTime local = QDateTime::fromSecsSinceEpoch(now);
    EXPECT_NEAR(OleDateFromTime(now), AmbrelOleDateFromDateTime(local), 1e-9);
    EXPECT_EQ(OleDateFromTime(static_cast<std::time_t>(1) << 60), 0.0);   // beyond any calendar
    EXPECT_EQ(OleDateFromTime(static_cast<std::time_t>(-70'000'000'000LL)), 0.0); // before year 100
}

TEST(ComplianceTexts, QuoteString)
{
    // Only the missing quotes are added, so text already quoted on one side or both does not get
    // them doubled. A lone quote counts as both the opening and the closing one and stays as it
    // is, while empty text becomes a pair.
    const std::pair<const char*, const char*> cases[] = {
        {"", "\"\""},
        {"\"C:\\Data\\a.KVR\"", "\"C:\\Data\\a.KVR\""},
        {"C:\\Data\\a.KVR\"", "\"C:\\Data\\a.KVR\""},
        {"\"C:\\Data\\a.KVR", "\"C:\\Data\\a.KVR\""},
        {"/data/a.KVR", "\"/data/a.KVR\""},
        {"\"", "\""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(QuoteString(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(ComplianceTexts, FormatDoubleTrimmed)
{
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // Fixed notation is kept up to 12 characters: 99999.123456 has exactly 12 and stays.
    // 123456789.500 has 13, so it switches to general notation, where the decimals count as
    // significant digits: 3 give 1.23e+08.
    const Case cases[] = {
        {100.5, 9, "100.5"},          // 100.500000000 is 13 characters: general notation, blanks removed
        {12.5, 1, "12.5"},
        {0.0, 0, "0"},
        {-3.25, 2, "-3.25"},
        {123456789.5, 3, "1.23e+08"},
        {1e300, 2, "1e+300"},
        {1.5, 12, "1.500000000"},     // more than 9 decimals: 9
        {1.5, -2, "2"},               // fewer than 0: 0 (round half to even as printf does)
        {99999.123456, 6, "99999.123456"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDoubleTrimmed(c.value, c.decimals), QString::fromLatin1(c.text)) << c.value << " " << c.decimals;
        // The overload that fills a wide character buffer must give the same text as the one
        // returning a string.
        wchar_t buffer[32];
        EXPECT_TRUE(FormatDoubleTrimmed(c.value, buffer, c.decimals));
        EXPECT_EQ(QString::fromWCharArray(buffer), QString::fromLatin1(c.text));
    }
    // Room for three characters and the terminator. The call still returns true when the text is
    // cut, so the result does not reveal a shortened number.
    wchar_t small[4];
    EXPECT_TRUE(FormatDoubleTrimmed(100.5, small, 9));
    EXPECT_EQ(QString::fromWCharArray(small), "100") << "cut to the buffer and terminated";
}

TEST(ComplianceTexts, MassRangeFieldLabels)
{
    struct Case {
        int type;
        bool second;
        const char* label1;
        const char* label2;
    };
    // The flag tells whether a second range is in use. For types 0 and 2 it only switches the
    // second label to NA; for 21 and 23 it also drops the number from the first. Type 1 has no
    // first label at all, and type 3 ignores the flag. Values without a label of their own, such
    // as 15, 46 and -1, get the general one.
    const Case cases[] = {
        {0, true, "Mass Range 1 (m/z)", "Mass Range 2 (m/z)"},
        {0, false, "Mass Range 1 (m/z)", "NA"},
        {1, true, "NA", "Mass (m/z)"},
        {1, false, "NA", "NA"},
        {2, true, "BasePeak (m/z)", "MassRange (m/z)"},
        {2, false, "BasePeak (m/z)", "NA"},
        {3, true, "ChroFragmentTrace", "ChroFragmentTrace"},
        {3, false, "ChroFragmentTrace", "ChroFragmentTrace"},
        {11, true, "Wave (nM)", "NA"},
        {14, false, "Wave (nM)", "NA"},
        {31, true, "Wave (nM)", "NA"},
        {34, true, "Wave (nM)", "NA"},
        {41, true, "Wave (nM)", "NA"},
        {44, false, "Wave (nM)", "NA"},
        {21, true, "Wavelength 1 (nM)", "Wavelength 2 (nM)"},
        {21, false, "Wavelength (nM)", "NA"},
        {23, true, "Wavelength 1 (nM)", "Wavelength 2 (nM)"},
        {23, false, "Wavelength (nM)", "NA"},
        {22, true, "Wavelength (nm)", "NA"},
        {15, true, "Mass/Wave Range", "NA"},
        {46, false, "Mass/Wave Range", "NA"},
        {-1, true, "Mass/Wave Range", "NA"},
    };
    for (const Case& c : cases) {
        // Both texts start as "old", so a label the function fails to set shows up as a mismatch.
        QString a = QStringLiteral("old"), b = QStringLiteral("old");
        GetMassRangeFieldLabels(a, b, c.type, c.second);
        EXPECT_EQ(a, QString::fromLatin1(c.label1)) << c.type << " " << c.second;
        EXPECT_EQ(b, QString::fromLatin1(c.label2)) << c.type << " " << c.second;
    }
}

} // namespace
