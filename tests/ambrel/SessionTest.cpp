// Sessions of the compliance database that do not depend on the store: where the
// configuration comes from, a file that is not a database, the last error, the
// record arrays and dates. What a session does with its store is in StoreSessionTest.cpp.

#include <QSettings>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "AmbrelTestSupport.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"

using namespace ambrel_test;

namespace {

// Gives each test an empty temporary folder and a path in it for the trail. No database is made
// there, so a test decides itself what, if anything, lies at that path.
class AmbrelSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("audit.db"));
    }
    QTemporaryDir dir;
    QString db;
};

TEST_F(AmbrelSession, ConfigurationComesFromTheSystemProfileOnly)
{
    const QString profile = dir.filePath(QStringLiteral("profile"));
    // The profile root holds for the whole process, so the test puts the common one back at its
    // end.
    platform::SetProfileRoot(profile);
    const AmbrelConfig def = AmbrelConfig::FromSettings();
    EXPECT_EQ(def.strDatabasePath, QDir(profile).filePath(QStringLiteral("Dravell/Merovan/audit.db")));
    EXPECT_EQ(def.strDatabasePath, AmbrelConfig::DefaultDatabasePath());
    EXPECT_FALSE(def.bNotInUse);

    // An environment variable names nothing.
    qputenv("MEROVAN_AUDIT_DB", db.toLocal8Bit());
    // Compared with the path read before the variable was set, which proves that the variable
    // changed nothing.
    EXPECT_EQ(AmbrelConfig::FromSettings().strDatabasePath, def.strDatabasePath);
    qunsetenv("MEROVAN_AUDIT_DB");
    // Nor do a user's own value or libpq's variables put the session on a server.
    ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::User, "Compliance", "Server", "host=/tmp dbname=audit"));
    // libpq itself falls back on these variables for whatever a connection string leaves out.
    qputenv("PGHOST", "/tmp");
    qputenv("PGDATABASE", "audit");
    EXPECT_TRUE(AmbrelConfig::FromSettings().strServer.isEmpty());
    qunsetenv("PGHOST");
    qunsetenv("PGDATABASE");

    // A folder, then a whole path, named by the administrator (through his tool).
    platform::AllowSystemProfileWrites(true);
    ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::MachineAdmin, "Compliance", "AuditFolder",
                                     dir.filePath(QStringLiteral("trail"))));
    // The setting names only the folder; the file name audit.db is added to it.
    EXPECT_EQ(AmbrelConfig::FromSettings().strDatabasePath, dir.filePath(QStringLiteral("trail/audit.db")));
    const QString fromProfile = dir.filePath(QStringLiteral("shared/audit.db"));
    // AuditFolder is still set at this point, so the check below also shows that the whole path
    // wins over the folder.
    ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::MachineAdmin, "Compliance", "AuditDatabase", fromProfile));
    // The blanks at both ends are deliberate: the value must come back trimmed.
    ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::MachineAdmin, "Compliance", "Server",
                                     " host=/run/merovan dbname=audit "));
    ASSERT_TRUE(platform::WriteValue(platform::ProfileScope::MachineAdmin, "Compliance", "DatabaseNotInUse", "1"));
    platform::AllowSystemProfileWrites(false);
    AmbrelConfig c = AmbrelConfig::FromSettings();
    EXPECT_EQ(c.strDatabasePath, fromProfile);
    EXPECT_EQ(c.strServer, QStringLiteral("host=/run/merovan dbname=audit"));
    EXPECT_TRUE(c.bNotInUse);
    CAmbrel s;
    // Init succeeds even with the database switched off; it is the registration that answers "not
    // in use".
    EXPECT_EQ(s.Init(), 0);
    EXPECT_EQ(s.RegisterAppSession("PC", "anna", "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"),
              AMBREL_E_NOT_IN_USE);
    platform::SetProfileRoot(TestProfileRoot());
}

TEST_F(AmbrelSession, UserCopyOfMachineValuesCannotSwitchOffTheTrail)
{
    // A user whose machine-wide writes land in the per-user copy (no write access to the
    // system file) must not be able to move the audit database or switch it off.
    const QString profile = dir.filePath(QStringLiteral("profile"));
    platform::SetProfileRoot(profile);
    const QString fallback = platform::SystemProfileFallbackFile();
    QDir().mkpath(QFileInfo(fallback).path());
    {
        // The block matters: QSettings writes its values to the file at the latest when it is
        // destroyed, which must be before the reads below.
        QSettings copy(fallback, QSettings::IniFormat);
        copy.setValue(QStringLiteral("Compliance/DatabaseNotInUse"), QStringLiteral("1"));
        copy.setValue(QStringLiteral("Compliance/AuditDatabase"), dir.filePath(QStringLiteral("elsewhere.db")));
    }
    QString v;
    // An ordinary machine-wide read does find the user's copy. Without this check the test would
    // also pass if the copy had been written to the wrong place.
    ASSERT_TRUE(platform::ReadValue(platform::ProfileScope::Machine, "Compliance", "DatabaseNotInUse", v));
    const AmbrelConfig c = AmbrelConfig::FromSettings();
    EXPECT_FALSE(c.bNotInUse);
    EXPECT_EQ(c.strDatabasePath, QDir(profile).filePath(QStringLiteral("Dravell/Merovan/audit.db")));
    platform::SetProfileRoot(TestProfileRoot());
}

TEST_F(AmbrelSession, FileThatIsNotADatabaseIsRefusedAtRegistration)
{
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Longer than the 100 bytes of an SQLite header, and not beginning like one. An empty file
    // would not do, since SQLite takes that for a new database.
    f.write(QByteArray("this is not a database, just some text.....") + QByteArray(100, '.'));
    f.close();
    CAmbrel s;
    // Init accepts the path; the content of the file is judged only when the session registers.
    EXPECT_EQ(s.Init(ConfigFor(db)), 0);
    EXPECT_EQ(s.RegisterAppSession("PC", "anna", "", "Merovan", "NA", "NA", "NA", "NA", "Device Name"),
              AMBREL_E_REFUSED);
    EXPECT_FALSE(s.GetLastErrorText().isEmpty());
}

TEST_F(AmbrelSession, LastErrorIsShownThroughThePromptService)
{
    CAmbrel s;
    ASSERT_EQ(s.Init(ConfigFor(db)), 0);
    // Committing before any registration is a simple way to leave a known last error, with no
    // store needed.
    EXPECT_EQ(s.CommitAllRecords(QString(), QString()), AMBREL_E_NOT_REGISTERED);
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    // The answer has to be queued before the message box is asked for. Afterwards, Pending() at 0
    // shows that the message really came up, and an empty Failures() that it was the expected one.
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("not been registered"));
    EXPECT_EQ(s.DisplayMsgBoxForLastError(), 0);
    EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join('\n').toStdString();
    EXPECT_EQ(prompts.Pending(), 0);
    EXPECT_FALSE(CAmbrel::csConnectionDown.isEmpty());
}

struct OleCase {
    QDateTime when;
    double ole;
};

// An OLE date counts days from 30 December 1899, with the time of day as the fraction. Noon on 1
// January 1900 is two days and a half later, 2.5. Before the start the fraction still counts
// forward within its day: 29 December at 06:00 is day -1 and a quarter, written -1.25, not -0.75.
TEST(AmbrelOleDate, ConvertsBothWays)
{
    const OleCase cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {QDateTime(QDate(2026, 12, 18), QTime(18, 0)), 46374.75},
    };
    for (const OleCase& c : cases) {
        EXPECT_DOUBLE_EQ(AmbrelOleDateFromDateTime(c.when), c.ole) << c.when.toString().toStdString();
        // 0.0 also stands for "no date", so the first case converts one way only: its moment gives
        // 0.0, but 0.0 gives back an invalid date.
        if (c.ole != 0.0) {
            EXPECT_EQ(AmbrelDateTimeFromOleDate(c.ole), c.when) << c.ole;
        }
    }
    EXPECT_EQ(AmbrelOleDateFromDateTime(QDateTime()), 0.0);
    EXPECT_FALSE(AmbrelDateTimeFromOleDate(0.0).isValid());
    // A number of days far beyond any calendar date must give an invalid date too, not an
    // overflowed one.
    EXPECT_FALSE(AmbrelDateTimeFromOleDate(1e300).isValid());
}

TEST(AmbrelRecordArray, CallsOfTheBatches)
{
    CDBHistoryArray a;
    DBHistoryRecord r;
    r.m_strItem = QStringLiteral("x");
    // Add answers the index of the new record, so the first call gives 0 and the second 1.
    EXPECT_EQ(a.Add(r), 0);
    r.m_strItem = QStringLiteral("y");
    EXPECT_EQ(a.Add(r), 1);
    EXPECT_EQ(a[0].m_strItem, "x") << "adding copies the record";
    EXPECT_EQ(a.GetSize(), 2);
    a.SetSize(0, -1);
    EXPECT_EQ(a.GetSize(), 0);
    // The array is empty by now, so even index 0 is out of range; access is checked and throws
    // instead of reading past the end.
    EXPECT_THROW(a[0], std::out_of_range);
}

} // namespace
