// The trail reader: a review session's trail read back whole through `mvadmin trail`
// (CSV) and through the trail window's table, record for record against the store; the
// filters (data set, user, file, component, time range) through the tool's options and
// the window's fields, typed and clicked; a PDF with the database's identity, the
// filter, the check and page numbers.
#include "saving/SaveFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <sqlite3.h>

#include <functional>

#include "platform/System.h"
#include "suite/ambrel/Trail.h"
#include "suite/ambrel/gui/TrailPdf.h"
#include "suite/ambrel/gui/TrailWindow.h"
#include "tests/support/DemoDocument.h"
#include "tests/support/FileLimits.h"

#ifdef MV_MVADMIN_EXE

// Declared outside the unnamed namespace because googletest finds PrintTo by argument-dependent
// lookup, which looks in the namespace of QString, the global one. Without it a failed comparison
// would print a QString as something other than plain quoted text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

struct ToolRun {
    // Stays -1 when the tool does not start or does not end in time, so it cannot be mistaken for
    // the exit codes 0 and 2 that the tests compare with.
    int code = -1;
    // Kept as raw bytes, since ParseCsv decodes the CSV as UTF-8 itself, while err is decoded with
    // the local 8-bit encoding.
    QByteArray out;
    QString err;
};

// Runs the tool to its end and collects both channels. The tests check the exit code before they
// trust the output, because a timeout returns an empty result with code -1.
ToolRun Mvadmin(const QStringList& args) {
    ToolRun r;
    QProcess p;
    p.start(QStringLiteral(MV_MVADMIN_EXE), args);
    // Up to 20 seconds to start and 120 to finish. The second wait is skipped when the first
    // fails, and on either failure the QProcess destructor ends a process that is still running.
    if (!p.waitForStarted(20000) || !p.waitForFinished(120000))
        return r;
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// RFC 4180 records: quoted cells with doubled quotes, CRLF between records.
QList<QStringList> ParseCsv(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    // The one piece of state of the parser: inside quotes, commas and line ends belong to the
    // cell, and outside they end a cell or a record. The cell "1350 ""manual""" with its outer
    // quotes comes out as 1350 "manual".
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the single one, or the first of the pair
            // would close the cell. The bound on i + 1 makes a quote at the very end of the text a
            // closing one.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                // Steps over the second quote of the pair, which would otherwise be read as the
                // closing quote.
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << cell;
            cell.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // A record is added when its CRLF is met, and the last cell has no comma after it, so
            // it is added here. A lone CR or LF outside quotes does not match and stays in the
            // cell.
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
            ++i;
        } else {
            cell += c;
        }
    }
    // Text after the last CRLF is not returned, so a record counts only when its line end was
    // written too. The row counts compared by the tests rest on this.
    return rows;
}

// Rows as lines, so that a difference reads as text.
QStringList Lines(const QList<QStringList>& rows) {
    QStringList lines;
    for (const QStringList& r : rows)
        lines << r.join(" | ");
    return lines;
}

// Reads the table through its model in the shape ParseCsv returns, heads first and then the
// records as display text, so that window and tool can be compared with one EXPECT_EQ over Lines.
QList<QStringList> WindowRows(const ambrel::CTrailWindow& w) {
    const ambrel::CTrailModel& m = w.Model();
    QList<QStringList> rows;
    QStringList head;
    for (int c = 0; c < m.columnCount(); ++c)
        head << m.headerData(c, Qt::Horizontal).toString();
    rows << head;
    for (int r = 0; r < m.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m.columnCount(); ++c)
            row << m.data(m.index(r, c)).toString();
        rows << row;
    }
    return rows;
}

// An OLE date of local time as the trail shows it, computed here on its own.
QString LocalText(double ole) {
    // Day 0 is 30 December 1899 and the fraction is the part of the day: 1.5 is noon on 31
    // December. Rounding to whole milliseconds matters, since a fraction such as 10/24 is not
    // exact in binary and cutting it off could show 09:59:59 for 10:00:00.
    const QDateTime t = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qint64(std::llround(ole * 86400000.0)));
    // The sign is written apart and the size taken with abs, because QTime wraps at midnight:
    // -12600 seconds gives "-03:30", while adding the negative number would give "20:30".
    const int offset = t.offsetFromUtc();
    return t.toString("yyyy-MM-dd HH:mm:ss ") + (offset < 0 ? '-' : '+') +
           QTime(0, 0).addSecs(std::abs(offset)).toString("HH:mm");
}

// Adds the column lookup to the saving fixture, from which the tests take the document, the
// temporary paths, the expected dialogs and the SQL access to the store.
class TrailReader : public SaveFixture {
protected:
    // Looks a column up by its head, so the tests do not depend on the column order. An unknown
    // head gives -1, which is no valid index into a row.
    int Column(const QString& name) const { return int(AmbrelTrailColumns().indexOf(name)); }
};

// Compares three readings of one saved session: the store by SQL, the CSV of the tool and the
// table of the window. Window and CSV are compared whole first, so what is then checked on the CSV
// against the store holds for the window as well.
TEST_F(TrailReader, ASessionReadsBackWholeThroughTheToolAndTheWindow) {
    QString error;
    ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, Path("demo"), &error)) << error.toStdString();
    Edit();
    QString old = QStringLiteral("1200");
    // The new value carries quotation marks on purpose: the CSV has to double them and ParseCsv
    // has to undo it before the value equals the one in the store.
    LogHistoryChange(old, QStringLiteral("1350 \"manual\""), QStringLiteral("Area"), QStringLiteral("Edit"), true, 4, 6,
                     QStringLiteral("S2.raw"), QStringLiteral("Theobromine"), QStringLiteral("peak 1"), QString(), QString());
    LogEvent(QStringLiteral("Manual integration"), QString(), QString(), QString());
    // Both dialogs must be expected before SaveDocumentAs runs, since they come up and are
    // answered inside that call.
    ExpectSummaryDialog(platform::IDOK);
    ExpectSaveDialog(Path("Session.KVR"));
    ASSERT_TRUE(doc->SaveDocumentAs());

    // The store, read with SQL: kind, time, what, old, new, file, component of each record.
    QList<QStringList> stored;
    // Every record is brought to the same seven cells, whichever table it comes from, with empty
    // text where a table has no such value. The comparison further down uses these positions, s[0]
    // to s[6].
    for (const QStringList& h : Audit("SELECT record_time, item, old_value, new_value, file_name, component FROM history"))
        stored << QStringList{"History", LocalText(h[0].toDouble()), h[1], h[2], h[3], h[4], h[5]};
    // An event keeps its file path in quotes in the detail column, while the File column of the
    // trail shows it without them, so the quotes are taken out before comparing.
    for (const QStringList& e : Audit("SELECT record_time, event, detail FROM events"))
        stored << QStringList{"Event", LocalText(e[0].toDouble()), e[1], "", "", QString(e[2]).remove('"'), ""};
    // Action 0 reads as "File written" and another value as "File replaced". Folder and name are
    // joined without a separator, so the stored folder has to end in its own slash.
    for (const QStringList& f : Audit("SELECT record_time, tracking_action, folder || file_name FROM file_tracking"))
        stored << QStringList{"File", LocalText(f[0].toDouble()), f[1] == "0" ? "File written" : "File replaced", "", "",
                              f[2], ""};
    // Guards the loop below against passing because the save stored little or nothing.
    ASSERT_GE(stored.size(), 5);

    const ToolRun tool = Mvadmin({"trail", DbPath(), "--csv", "-"});
    ASSERT_EQ(tool.code, 0) << tool.err.toStdString();
    const QList<QStringList> csv = ParseCsv(tool.out);
    ambrel::CTrailWindow window(AmbrelTrailPlace{DbPath(), {}}, QString(), QStringLiteral("Jane Doe (jdoe)"));
    window.show();
    EXPECT_EQ(Lines(WindowRows(window)), Lines(csv));
    // One row more than the store has records, for the heads. The search below goes from the store
    // to the CSV, so without this count an extra row in the CSV would go unnoticed.
    ASSERT_EQ(csv.size(), stored.size() + 1);
    EXPECT_EQ(csv[0], AmbrelTrailColumns());

    const int kind = Column("Kind"), time = Column("Time"), what = Column("Item / event"), oldValue = Column("Old value"),
              newValue = Column("New value"), file = Column("File"), component = Column("Component"),
              user = Column("User");
    for (const QStringList& s : stored) {
        SCOPED_TRACE(s.join(" | ").toStdString());
        // The search starts after the heads and needs all seven cells to agree in one row. A match
        // spread over several rows does not count.
        const auto row = std::find_if(csv.begin() + 1, csv.end(), [&](const QStringList& r) {
            return r[kind] == s[0] && r[time] == s[1] && r[what] == s[2] && r[oldValue] == s[3] &&
                   r[newValue] == s[4] && r[file] == s[5] && r[component] == s[6];
        });
        // Has to be fatal: the lines after it dereference the iterator, which is not allowed at
        // the end of the list.
        ASSERT_NE(row, csv.end());
        EXPECT_EQ((*row)[user], "Jane Doe (jdoe)");
        EXPECT_TRUE((*row)[time].contains(QRegularExpression(R"( [+-]\d\d:\d\d$)"))) << "local time with its zone";
    }
    // In the order the actions happened.
    for (int i = 2; i < csv.size(); ++i)
        EXPECT_LE(csv[i - 1][time], csv[i][time]);
}

// A trail of two data sets, two users and two days, written with the times of its
// actions.
class TrailFilters : public TrailReader {
protected:
    // Writes five records, R1 to R5, in one commit. The session object goes out of scope when
    // SetUp returns, before a test opens the same file through the tool or the window.
    void SetUp() override {
        TrailReader::SetUp();
        CAmbrel s;
        AmbrelConfig c;
        c.strDatabasePath = Path("filters.db");
        ASSERT_EQ(s.Init(c), 0);
        // The session belongs to anna, yet the records below carry their own user names. A filter
        // for ben finds R2 and R4, so the user shown comes from the record and not from the
        // session.
        ASSERT_EQ(s.RegisterAppSession("PC", "anna", "Anna Berg", "Merovan", "NA", "NA", "NA", "NA", "Device Name"), 0);
        // The ASSERT inside needs a function returning void and leaves only this lambda.
        // Googletest still skips the test body, because a fatal failure was recorded during SetUp.
        const auto event = [&](const char* set, const char* user, const char* name, const char* text,
                               const char* detail, double when) {
            DBEventRecord e;
            e.m_dtTimeStamp = when;
            e.m_strDataSetName = set;
            e.m_strUserName = user;
            e.m_strFullName = name;
            e.m_strEvent = text;
            e.m_strDetail = detail;
            CDBEventArray a;
            a.Add(e);
            ASSERT_EQ(s.LogEventRecords(a), 0);
        };
        // R1 is at 9:00, R2 at 11:00 and R3 at 10:00, so the order of writing differs from the
        // order in time. An unfiltered reading must give R1, R3, R2, R4, R5, which mixes the
        // tables by time.
        History(s, "Study A", "anna", "Anna Berg", "R1", "/data/S1.raw", "Caffeine", At(1, 9));
        History(s, "Study A", "ben", "Ben Ott", "R2", "/data/S2.raw", "Theobromine", At(1, 11));
        // The file is named in quotes in the detail, not in a field of its own. The file filter
        // has to find this event next to the history record R1 of the same file.
        event("Study A", "anna", "Anna Berg", "R3", "\"/data/S1.raw\"", At(1, 10));
        event("Study B", "ben", "Ben Ott", "R4", "\"/data/Run.KVR\"", At(2, 8));
        DBFileTrackingRecord f;
        // A file record has no item or event text that could hold a name like R1, so Names
        // recognises it by "File written" and calls it R5.
        f.m_dtTimeStamp = At(2, 9);
        f.m_strDataSetName = "Study B";
        f.m_strUserName = "anna";
        f.m_strFullName = "Anna Berg";
        f.m_strFileName = "Run.KVR";
        f.m_strFolder = "/data/";
        ASSERT_EQ(s.LogFileTrackingRecord(f), 0);
        // Commits the history, event and file records logged above together. The calls before it
        // only log them.
        ASSERT_EQ(s.CommitAllRecords("Run.KVR", "/data/"), 0);
    }
    static double At(int day, int hour) {
        // Whole hours on fixed days of March 2026 in local time, so the bounds of a time filter
        // can be set exactly on a record or between two: At(2, 9) is 2026-03-02 09:00.
        return AmbrelOleDateFromDateTime(QDateTime(QDate(2026, 3, day), QTime(hour, 0)));
    }
    // One history record ("Edit", 1 to 2) of a data set, a user, an item, a file and a
    // component.
    static void History(CAmbrel& s, const char* set, const char* user, const char* name, const char* item,
                        const char* file, const char* component, double when) {
        // Only logs the record. The caller has to end with CommitAllRecords, as SetUp and the test
        // of the cut cells do.
        DBHistoryRecord h;
        h.m_dtTimeStamp = when;
        h.m_strDataSetName = set;
        h.m_strUserName = user;
        h.m_strFullName = name;
        h.m_strItem = item;
        h.m_strAction = "Edit";
        h.m_strOldValue = "1";
        h.m_strNewValue = "2";
        h.m_strFileName = file;
        h.m_strComponentName = component;
        CDBHistoryArray a;
        a.Add(h);
        ASSERT_EQ(s.LogHistoryRecords(a), 0);
    }
    // What each record is called: its item or event ("File written" for R5).
    static QStringList Names(const QList<QStringList>& rows) {
        QStringList names;
        const int what = int(AmbrelTrailColumns().indexOf("Item / event"));
        // Starts at 1 to pass over the heads. A reading that finds nothing has the heads alone and
        // gives an empty list, which is what the cases without a match expect.
        for (int i = 1; i < rows.size(); ++i)
            names << (rows[i][what] == "File written" ? "R5" : rows[i][what]);
        return names;
    }
};

TEST_F(TrailFilters, EachFilterThroughTheToolAndTheWindow) {
    struct Case {
        const char* name;
        // An empty text means no filter of that kind: the option is left out for the tool, and in
        // the window the field is emptied or its check box cleared.
        QString dataSet, user, file, component, from, to;   // from / to: "yyyy-MM-dd HH:mm:ss"
        QStringList expected;
    };
    // The time range starts exactly on R3 at 10:00, so the lower bound is inclusive; its end at
    // 08:30 lets in R4 at 08:00 and leaves out R5 at 09:00. The name with quotes in it must be
    // taken as plain text and match nobody.
    const Case cases[] = {
        {"none", "", "", "", "", "", "", {"R1", "R3", "R2", "R4", "R5"}},
        {"data_set", "Study B", "", "", "", "", "", {"R4", "R5"}},
        {"account", "", "ben", "", "", "", "", {"R2", "R4"}},
        {"full_name_any_case", "", "anna berg", "", "", "", "", {"R1", "R3", "R5"}},
        {"file_part", "", "", "s1.RAW", "", "", "", {"R1", "R3"}},
        {"component_part", "", "", "", "caff", "", "", {"R1"}},
        {"time_range", "", "", "", "", "2026-03-01 10:00:00", "2026-03-02 08:30:00", {"R3", "R2", "R4"}},
        {"data_set_and_user", "Study A", "anna", "", "", "", "", {"R1", "R3"}},
        {"quote_in_a_name", "", "x' OR '1'='1", "", "", "", "", {}},
    };
    // One window serves all the cases, so each case has to set every field again, also those it
    // leaves empty. Otherwise the filter of the case before would still apply.
    ambrel::CTrailWindow window(AmbrelTrailPlace{Path("filters.db"), {}}, QString(), QStringLiteral("Jane Doe (jdoe)"));
    window.show();
    auto* dataSet = window.findChild<QComboBox*>("dataSet");
    const auto type = [&](const char* field, const QString& text) {
        auto* edit = window.findChild<QLineEdit*>(field);
        edit->setFocus();
        // Select all and delete first, as typing alone would add to the text of the case before.
        // With an empty text no keys follow and the field stays empty.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    };
    const auto range = [&](const char* check, const char* field, const QString& text) {
        auto* box = window.findChild<QCheckBox*>(check);
        // A click toggles the box, so it is given only when the state has to change: from
        // unchecked to checked for the case with a range, and back again in the case after it. The
        // click lands near the left edge, on the indicator, because the middle of a stretched box
        // can lie beyond its label.
        if (box->isChecked() != !text.isEmpty())
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        if (text.isEmpty())
            return;
        auto* edit = window.findChild<QDateTimeEdit*>(field);
        edit->setFocus();
        // Typing starts in the year, and the editor moves on by itself as each section fills, so
        // "2026-03-01 10:00:00" goes in as the digits 20260301100000. The check after it catches a
        // section that took its digits differently.
        edit->setSelectedSection(QDateTimeEdit::YearSection);
        QTest::keyClicks(edit, QString(text).remove('-').remove(' ').remove(':'));
        EXPECT_EQ(edit->dateTime(), QDateTime::fromString(text, "yyyy-MM-dd HH:mm:ss"));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args{"trail", Path("filters.db"), "--csv", "-"};
        // Options with an empty value are not passed at all, so the case "none" runs the tool
        // without a filter rather than with empty ones.
        for (const auto& [option, value] : {std::pair{"--data-set", c.dataSet}, {"--user", c.user}, {"--file", c.file},
                                            {"--component", c.component}, {"--from", c.from}, {"--to", c.to}})
            if (!value.isEmpty())
                args << option << value;
        const ToolRun tool = Mvadmin(args);
        ASSERT_EQ(tool.code, 0) << tool.err.toStdString();
        const QList<QStringList> csv = ParseCsv(tool.out);
        // The expected names are checked on the CSV alone. The window is then compared with the
        // CSV cell by cell, which carries the same expectation over to it.
        EXPECT_EQ(Names(csv), c.expected);

        // The window: the data set chosen with the keys, the texts typed, Show clicked.
        dataSet->setFocus();
        // Home goes to the first entry whatever the case before chose, and Down then walks to the
        // wanted one. The second condition of the loop ends it at the last entry, so a data set
        // missing from the list gives a failed comparison and not an endless loop.
        QTest::keyClick(dataSet, Qt::Key_Home);
        while (dataSet->currentText() != (c.dataSet.isEmpty() ? "(all data sets)" : c.dataSet) &&
               dataSet->currentIndex() + 1 < dataSet->count())
            QTest::keyClick(dataSet, Qt::Key_Down);
        type("user", c.user);
        type("file", c.file);
        type("component", c.component);
        range("fromEnabled", "from", c.from);
        range("toEnabled", "to", c.to);
        QTest::mouseClick(window.findChild<QPushButton*>("show"), Qt::LeftButton);
        EXPECT_EQ(Lines(WindowRows(window)), Lines(csv)) << window.Filter().Describe().toStdString();
    }
}

// Signatures are written in the session of the user who asked for the operation; the
// signer is named in the record's detail. Filtered for the signer (account or full
// name, whole), the trail shows the signatures the signer gave, through the tool and
// the window alike; the session's user still sees them too.
TEST_F(TrailFilters, AUserFilterFindsTheSignaturesTheSignerGaveInAnotherSession) {
    {
        CAmbrel s;
        AmbrelConfig c;
        c.strDatabasePath = Path("filters.db");
        ASSERT_EQ(s.Init(c), 0);
        ASSERT_EQ(s.RegisterAppSession("PC", "anna", "Anna Berg", "Merovan", "NA", "NA", "NA", "NA", "Device Name"), 0);
        CDBEventArray a;
        // The texts cover an account with and without a full name, an account that begins like
        // another (ben, benno), a signature without a meaning, and parentheses in both the name
        // and the meaning. In the last one the full name runs to the parenthesis before the colon,
        // "Rick Roe (QA)".
        for (const char* signer : {"ben (Ben Ott): Reviewed", "qa1: Approved", "benno (Benno Lutz): Approved",
                                   "ben (Ben Ott)", "rroe (Rick Roe (QA)): Approved (final)"}) {
            DBEventRecord e;
            // The five signatures share one time, later than R1 to R5, so they are expected at the
            // end and in the order they were added.
            e.m_dtTimeStamp = AmbrelOleDateFromDateTime(QDateTime(QDate(2026, 3, 3), QTime(9, 0)));
            e.m_strDataSetName = "Study A";
            e.m_strUserName = "anna";
            e.m_strFullName = "Anna Berg";
            e.m_strEvent = "Electronic signature";
            e.m_strExtra1 = "Authorize Save tallo file";
            e.m_strExtra2 = signer;
            a.Add(e);
        }
        ASSERT_EQ(s.LogEventRecords(a), 0);
        // Only events were logged in this session, so the commit of events is enough.
        ASSERT_EQ(s.CommitEventRecords(), 0);
    }
    // Records by item or event; a signature by its signer's text.
    const auto names = [](const QList<QStringList>& rows) {
        // The signer's text is what follows the first " | " in the Details cell; section with no
        // end keeps everything after that separator.
        QStringList out;
        const int what = int(AmbrelTrailColumns().indexOf("Item / event"));
        const int details = int(AmbrelTrailColumns().indexOf("Details"));
        for (int i = 1; i < rows.size(); ++i)
            out << (rows[i][what] == "Electronic signature" ? rows[i][details].section(" | ", 1)
                    : rows[i][what] == "File written"       ? "R5"
                                                            : rows[i][what]);
        return out;
    };
    const QStringList allSignatures{"ben (Ben Ott): Reviewed", "qa1: Approved", "benno (Benno Lutz): Approved",
                                    "ben (Ben Ott)", "rroe (Rick Roe (QA)): Approved (final)"};
    struct Case {
        const char* name;
        QString user;
        QStringList expected;
    };
    // The name has to match whole: "ben" finds his own records R2 and R4 and the two signatures by
    // ben, but not benno's, and "be" finds nothing. The meaning after the colon is not searched.
    // For anna, who signed nothing but whose session wrote the signatures, all five are listed.
    const Case cases[] = {
        {"signer_account", "ben", {"R2", "R4", "ben (Ben Ott): Reviewed", "ben (Ben Ott)"}},
        {"signer_full_name_any_case", "BEN OTT", {"R2", "R4", "ben (Ben Ott): Reviewed", "ben (Ben Ott)"}},
        {"signer_without_a_full_name", "qa1", {"qa1: Approved"}},
        {"signer_named_only_in_a_signature", "Benno Lutz", {"benno (Benno Lutz): Approved"}},
        {"full_name_with_parentheses", "Rick Roe (QA)", {"rroe (Rick Roe (QA)): Approved (final)"}},
        {"meaning_is_no_name", "Reviewed", {}},
        {"part_of_a_name", "be", {}},
        {"session_user", "anna", QStringList{"R1", "R3", "R5"} + allSignatures},
    };
    ambrel::CTrailWindow window(AmbrelTrailPlace{Path("filters.db"), QString()}, QString(), QStringLiteral("Jane Doe (jdoe)"));
    window.show();
    auto* user = window.findChild<QLineEdit*>("user");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun tool = Mvadmin({"trail", Path("filters.db"), "--csv", "-", "--user", c.user});
        ASSERT_EQ(tool.code, 0) << tool.err.toStdString();
        const QList<QStringList> csv = ParseCsv(tool.out);
        EXPECT_EQ(names(csv), c.expected);

        user->setFocus();
        QTest::keyClick(user, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(user, Qt::Key_Delete);
        QTest::keyClicks(user, c.user);
        QTest::mouseClick(window.findChild<QPushButton*>("show"), Qt::LeftButton);
        EXPECT_EQ(Lines(WindowRows(window)), Lines(csv));
    }
}

TEST_F(TrailFilters, PdfNamesTheDatabaseTheFilterTheCheckAndItsPages) {
    AmbrelTrailPrint print;
    QString error;
    // The source has to be read before printing: it brings the identity that the PDF is checked
    // for below.
    ASSERT_EQ(AmbrelReadTrailSource(Path("filters.db"), &print.source, &error), 0) << error.toStdString();
    print.filter.strDataSet = "Study A";
    print.strPrintedBy = "Jane Doe (jdoe)";
    std::vector<AmbrelTrailRecord> records;
    ASSERT_EQ(AmbrelReadTrail(Path("filters.db"), print.filter, &records, &error), 0);
    // Enough records for several pages.
    const std::vector<AmbrelTrailRecord> one = records;
    // Study A has three records, so 40 more copies make 123. The rows come from the copy in one,
    // because a vector may not insert a range of itself: growing would invalidate the iterators.
    for (int i = 0; i < 40; ++i)
        records.insert(records.end(), one.begin(), one.end());
    ASSERT_TRUE(AmbrelWriteTrailPdf(Path("trail.pdf"), print, records, &error)) << error.toStdString();
    const platform::ProcessResult text =
        platform::RunProcess("pdftotext", {"-layout", Path("trail.pdf"), "-"}, 60000, QString(), true);
    ASSERT_TRUE(text.started && text.exitCode == 0);
    const QString pdf = QString::fromUtf8(text.output);
    EXPECT_TRUE(pdf.contains("Identity: " + print.source.strStoreId)) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains("Filter: data set Study A"));
    EXPECT_TRUE(pdf.contains("Verification: intact"));
    EXPECT_TRUE(pdf.contains("Printed ") && pdf.contains("by Jane Doe (jdoe)"));
    // pdftotext ends each page with a form feed, so their number is the number of pages.
    const int pages = int(pdf.count('\f'));
    // With a single page, the page numbers and the repeated column heads would prove little.
    ASSERT_GE(pages, 2);
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(pdf.contains(QStringLiteral("Page %1 of %2").arg(p).arg(pages))) << p;
    EXPECT_EQ(pdf.count("Item / event"), pages) << "the column heads on every page";

    // The tool writes the same; an unreadable database is an error, not an empty trail.
    const ToolRun tool = Mvadmin({"trail", Path("filters.db"), "--pdf", Path("tool.pdf")});
    EXPECT_EQ(tool.code, 0) << tool.err.toStdString();
    EXPECT_TRUE(QFile::exists(Path("tool.pdf")));
    // Nothing creates missing.db, and the tool has to answer with code 2. A date it cannot read
    // gives the same code, rather than being ignored and printing the trail without that limit.
    EXPECT_EQ(Mvadmin({"trail", Path("missing.db")}).code, 2);
    EXPECT_EQ(Mvadmin({"trail", Path("filters.db"), "--from", "yesterday"}).code, 2);
}


// Show checks the trail again with every reading: a record altered after the window
// opened is not shown under the check made when it opened, and records added since are
// counted in it.
// A cell too narrow for its text keeps both ends of it: the transitions of one pool of
// the real SRM batch differ only in their last letters ("..._1.Light", "..._1.Heavy"),
// and a path ends in the raw file's name. Both were cut at the right, to the same
// "Hexose_Pool_fru_glc-D.Hexose_Pool_fru_glc-D_1.Li..." and a path's folders.
TEST_F(TrailFilters, ACutCellKeepsTheEndsOfItsText) {
    const char* const path = "/data/lab/2017-08-08/yeast/srm/runs/170808_Jonathan_yeast_Sacc2_1x.mzML";
    const char* const components[] = {"Hexose_Pool_fru_glc-D.Hexose_Pool_fru_glc-D_1.Light",
                                      "Hexose_Pool_fru_glc-D.Hexose_Pool_fru_glc-D_1.Heavy"};
    {
        CAmbrel s;
        AmbrelConfig c;
        c.strDatabasePath = Path("filters.db");
        ASSERT_EQ(s.Init(c), 0);
        ASSERT_EQ(s.RegisterAppSession("PC", "anna", "Anna Berg", "Merovan", "NA", "NA", "NA", "NA", "Device Name"), 0);
        // Both records have the same file and time and differ only in the component, so their rows
        // can be told apart only by what is left of that cell.
        for (const char* component : components)
            History(s, "Study A", "anna", "Anna Berg", "Smoothing Points", path, component, At(3, 9));
        ASSERT_EQ(s.CommitAllRecords("Run.KVR", "/data/"), 0);
    }
    ambrel::CTrailWindow window(AmbrelTrailPlace{Path("filters.db"), {}}, QString(), QStringLiteral("Jane Doe (jdoe)"));
    window.resize(1200, 640);
    window.show();
    // "Hexose" leaves out the records of SetUp, whose components are Caffeine and Theobromine, so
    // exactly the two new rows remain.
    QTest::keyClicks(window.findChild<QLineEdit*>("component"), "Hexose");
    QTest::mouseClick(window.findChild<QPushButton*>("show"), Qt::LeftButton);
    auto* table = window.findChild<QTableView*>("records");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->model()->rowCount(), 2);
    // The text of a cell as the table draws it: its width less the item's margins.
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    QStringList shownComponents;
    for (int row = 0; row < 2; ++row)
        for (const char* column : {"File", "Component"}) {
            const QModelIndex cell = table->model()->index(row, Column(column));
            const QString text = cell.data().toString();
            // Shortens the text with the table's own font, elide mode and column width, which
            // gives the drawn text without painting or reading pixels.
            const QString shown = table->fontMetrics().elidedText(text, table->textElideMode(),
                                                                  table->columnWidth(cell.column()) - 2 * margin);
            SCOPED_TRACE(text.toStdString() + " shown as " + shown.toStdString());
            // Six characters are ".Light" or ".Heavy" for the components and "x.mzML" for the
            // path, enough to tell the two transitions apart and to see the file's ending.
            EXPECT_TRUE(shown.endsWith(text.right(6)));
            EXPECT_TRUE(shown.startsWith(text.left(4)));
            // The path must really be cut, or the two checks before it would hold for any elide
            // mode. The names are compared as strings because column is a plain char pointer.
            if (QLatin1String(column) == QLatin1String("File"))
                EXPECT_NE(shown, text) << "the path is wider than the widest column";
            else
                shownComponents << shown;
        }
    EXPECT_NE(shownComponents.value(0), shownComponents.value(1));
}

TEST_F(TrailFilters, ShowChecksTheTrailAgain) {
    struct Case {
        const char* name;
        // Runs after the window has opened and before Show is clicked, so its effect can reach the
        // source line only through a new check.
        std::function<void()> change;
        QString expected;   // in the window's source line, after Show
    };
    // Changes the database with SQLite directly, past the program's own classes. The message is
    // read before the handle is closed, as it belongs to the handle.
    const auto sql = [this](const char* statement) {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(Path("filters.db")).constData(), &h), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(h, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
        sqlite3_close(h);
    };
    // The order counts, since both cases work on one database: the added record leaves the trail
    // intact, while the altered one breaks it, and each case first asserts an intact trail. The
    // trigger is dropped so that the update can go through; event 1 is R3.
    const Case cases[] = {
        {"record_added", [this] {
             CAmbrel s;
             AmbrelConfig c;
             c.strDatabasePath = Path("filters.db");
             ASSERT_EQ(s.Init(c), 0);
             ASSERT_EQ(s.RegisterAppSession("PC", "ben", "Ben Ott", "Merovan", "NA", "NA", "NA", "NA", "Device Name"), 0);
             DBEventRecord e;
             e.m_dtTimeStamp = AmbrelOleDateFromDateTime(QDateTime::currentDateTime());
             e.m_strUserName = "ben";
             e.m_strEvent = "R6";
             CDBEventArray a;
             a.Add(e);
             ASSERT_EQ(s.LogEventRecords(a), 0);
             ASSERT_EQ(s.CommitEventRecords(), 0);
         }, "Verification: intact"},
        {"detail_altered", [&] { sql("DROP TRIGGER events_no_update; UPDATE events SET detail = 'changed' WHERE seq = 1"); },
         "Verification: BROKEN in table events at record 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ambrel::CTrailWindow window(AmbrelTrailPlace{Path("filters.db"), QString()}, QString(), QStringLiteral("Jane Doe (jdoe)"));
        window.show();
        auto* source = window.findChild<QLabel*>("source");
        const QString before = source->text();
        ASSERT_TRUE(before.contains("Verification: intact")) << before.toStdString();
        c.change();
        QTest::mouseClick(window.findChild<QPushButton*>("show"), Qt::LeftButton);
        const QString after = source->text();
        EXPECT_TRUE(after.contains(c.expected)) << after.toStdString();
        // For the added record both texts say intact, so this is the check that shows the line was
        // made anew with the new record in it.
        EXPECT_NE(after, before);
    }
}

// A trail restarted after a break (the administrator's road back) continues the broken
// one, kept as it was beside it: the window and the tool show both, the archived
// records among the trail's own and marked as archived, the archive's own check, and
// what the restart found.
TEST_F(TrailFilters, ARestartedTrailShowsTheArchivedOneBesideItsOwn) {
    const QString db = Path("filters.db");
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
        // Empties the table that holds just R5, after dropping the trigger that guards it. The
        // four records in events and history stay and are the ones expected from the archive.
        EXPECT_EQ(sqlite3_exec(h, "DROP TRIGGER file_tracking_no_delete; DELETE FROM file_tracking", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(h);
    }
    QString archive, id, error;
    ASSERT_EQ(AmbrelRestartTrail(db, QString(), {"PC", "root", "", "mvadmin", "", "", "", "", "Administrator's tool"},
                                 &archive, &id, &error),
              0)
        << error.toStdString();
    // Expected twice in the source line: as what the restart found, and as the result of checking
    // the archive now, which shows that the archive was kept in its broken state.
    const QString found = "records are missing at the end (the head file shows 1)";
    const QString archived = QFileInfo(archive).fileName();

    ambrel::CTrailWindow window(AmbrelTrailPlace{db, QString()}, QString(), QStringLiteral("Jane Doe (jdoe)"));
    window.show();
    const QString source = window.findChild<QLabel*>("source")->text();
    EXPECT_TRUE(source.contains("Verification: intact")) << source.toStdString();
    EXPECT_TRUE(source.contains("Continues: the archived trail " + archived)) << source.toStdString();
    EXPECT_TRUE(source.contains("(found: table file_tracking, record 1: " + found + "; reason: none given): BROKEN in "
                                "table file_tracking at record 1: " + found))
        << source.toStdString();
    const QList<QStringList> rows = WindowRows(window);
    const int kind = Column("Kind"), what = Column("Item / event"), record = Column("Record");
    QStringList shown;
    // Puts kind, item and record number into one line. Numbering starts again in the new trail, so
    // both R3 in the archive and the restart event are Event 1, and the archive's file name in the
    // Record cell tells them apart.
    for (int i = 1; i < rows.size(); ++i)
        shown << rows[i][kind] + " " + rows[i][what] + " (" + rows[i][record] + ")";
    EXPECT_TRUE(shown.contains("Event (archived) R3 (" + archived + ": Event 1)")) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown.contains("History (archived) R1 (" + archived + ": History 1)")) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown.contains("Event Audit trail restarted after a break (Event 1)")) << shown.join("\n").toStdString();
    // The heads, the four archived records R1 to R4, and the event of the restart. R5 was deleted
    // and is not brought back.
    EXPECT_EQ(rows.size(), 1 + 4 + 1);

    // The tool: the same, and the trail itself is intact.
    const ToolRun trail = Mvadmin({"trail", db});
    // Code 0 although the archive is broken: the exit code speaks for the current trail, here and
    // for verify below.
    EXPECT_EQ(trail.code, 0) << trail.err.toStdString();
    EXPECT_TRUE(trail.out.contains("Continues: the archived trail " + archived.toUtf8())) << trail.out.constData();
    const ToolRun verify = Mvadmin({"verify", db});
    EXPECT_EQ(verify.code, 0) << verify.out.constData() << verify.err.toStdString();
    EXPECT_TRUE(verify.out.startsWith("intact: ")) << verify.out.constData();
    EXPECT_TRUE(verify.out.contains("\n  continues the archived trail " + archived.toUtf8())) << verify.out.constData();
}

// An export holds the records the table shows and names the filter they were read
// with, not a filter typed since and not yet shown.
TEST_F(TrailFilters, ExportNamesTheFilterOfTheRecordsShown) {
    struct Case {
        const char* name;
        QString shownUser, typedUser;   // the user field when Show was clicked, and after
        QString filterLine;
        // The first case lists nothing under out because all records were shown. R5 is in neither
        // list, as that name exists only in these tests and is printed as "File written".
        QStringList in, out;            // records the PDF holds, and those it must not
    };
    const Case cases[] = {
        {"all_shown_then_typed", "", "ben", "Filter: all records", {"R1", "R2", "R3", "R4"}, {}},
        {"one_user_shown_then_another_typed", "ben", "anna", "Filter: user ben", {"R2", "R4"}, {"R1", "R3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ambrel::CTrailWindow window(AmbrelTrailPlace{Path("filters.db"), QString()}, QString(), QStringLiteral("Jane Doe (jdoe)"));
        window.show();
        auto* user = window.findChild<QLineEdit*>("user");
        const auto type = [&](const QString& text) {
            user->setFocus();
            QTest::keyClick(user, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(user, Qt::Key_Delete);
            QTest::keyClicks(user, text);
        };
        // Show is clicked between the two entries and not after the second, so at the export the
        // field and the table disagree, which is the state under test.
        type(c.shownUser);
        QTest::mouseClick(window.findChild<QPushButton*>("show"), Qt::LeftButton);
        type(c.typedUser);
        const QString path = Path(QStringLiteral("%1.pdf").arg(c.name));
        ExpectSaveDialog(path);
        QTest::mouseClick(window.findChild<QPushButton*>("export"), Qt::LeftButton);
        const platform::ProcessResult text =
            platform::RunProcess("pdftotext", {"-layout", path, "-"}, 60000, QString(), true);
        ASSERT_TRUE(text.started && text.exitCode == 0);
        const QString pdf = QString::fromUtf8(text.output);
        EXPECT_TRUE(pdf.contains(c.filterLine)) << pdf.toStdString();
        for (const QString& r : c.in)
            EXPECT_TRUE(pdf.contains(r)) << r.toStdString();
        for (const QString& r : c.out)
            EXPECT_FALSE(pdf.contains(r)) << r.toStdString();
    }
}

// An export is a whole file or an error with the system's reason: over the file-size
// limit the window says why, keeps the file that was there and records no export; the
// tool exits with an error.
TEST_F(TrailFilters, ExportIsWholeOrFailsWithTheReasonAndKeepsTheOldFile) {
    // In bytes, and smaller than either export. The test asserts this on the whole file first, so
    // the second export is sure to hit the limit.
    constexpr rlim_t kLimit = 512;
    ambrel::CTrailWindow window(AmbrelTrailPlace{Path("filters.db"), {}}, QString(), QStringLiteral("Jane Doe (jdoe)"));
    QStringList exported;
    // Collects the paths of reported exports: exactly one after a success, and none after a
    // failure.
    window.SetExportHook([&](const QString& path) { exported << path; });
    window.show();
    auto* exportButton = window.findChild<QPushButton*>("export");
    ASSERT_NE(exportButton, nullptr);
    // The name given in the save dialog decides the format, and the content checks below confirm
    // it for both endings.
    for (const char* name : {"trail.pdf", "trail.csv"}) {
        SCOPED_TRACE(name);
        const QString path = Path(name);
        exported.clear();
        ExpectSaveDialog(path);
        QTest::mouseClick(exportButton, Qt::LeftButton);
        ASSERT_EQ(exported, QStringList{path});
        QFile whole(path);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        // These bytes are the reference for the failed export over the same path, which must leave
        // them as they are.
        const QByteArray before = whole.readAll();
        whole.close();
        ASSERT_GT(before.size(), qint64(kLimit));
        if (QString(name).endsWith(".csv"))
            EXPECT_EQ(ParseCsv(before).size(), 6);   // the heads and the five records
        else
            EXPECT_TRUE(before.startsWith("%PDF-") && before.trimmed().endsWith("%%EOF"));

        exported.clear();
        ExpectSaveDialog(path);
        prompts.ExpectMessage(platform::IDOK, "File too large");
        // The limit is in force only for the click, after the expected dialogs have been set up,
        // so it does not touch the test's other file work.
        testsupport::WithFileSizeLimit(kLimit, [&] { QTest::mouseClick(exportButton, Qt::LeftButton); });
        EXPECT_TRUE(exported.isEmpty());
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        EXPECT_EQ(whole.readAll(), before);
        // Looks for anything beginning with the export's name, hidden files included, so a partly
        // written file left beside the old one under such a name would fail here.
        EXPECT_EQ(QDir(Path("")).entryList({QString(name) + "*"}, QDir::Files | QDir::Hidden), QStringList{name});
    }
    // The tool, on a full file system (its database elsewhere).
    testsupport::SmallFileSystem fs(Path("small"), 384);
    // The part with the window has already run at this point; a system where the small file system
    // cannot be mounted skips just the rest, with the reason.
    if (!fs.IsMounted())
        GTEST_SKIP() << "the tool's part: " << fs.WhyNot().toStdString();
    const QStringList args{"trail", Path("filters.db"), "--pdf", fs.Path("tool.pdf")};
    // The first run has to succeed while there is still room, so that an old file exists for the
    // second run to keep.
    ToolRun tool = Mvadmin(args);
    ASSERT_EQ(tool.code, 0) << tool.err.toStdString();
    QFile whole(fs.Path("tool.pdf"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray before = whole.readAll();
    whole.close();
    // Filled only after the good export is in place. The same arguments must then fail with the
    // system's text for a full disk and leave the earlier file byte for byte as it was.
    fs.Fill();
    tool = Mvadmin(args);
    EXPECT_NE(tool.code, 0);
    EXPECT_TRUE(tool.err.contains("No space left on device")) << tool.err.toStdString();
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    EXPECT_EQ(whole.readAll(), before);
}

} // namespace

#endif
