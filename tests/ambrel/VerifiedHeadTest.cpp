// What a user verified of a trail: kept in his own folder, readable by him alone, trusted
// only while nobody else could have written it; and a trail that no longer extends it
// (another trail, fewer records, a verified record changed) is told apart from one that
// does.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "AmbrelTestSupport.h"
#include "suite/ambrel/VerifiedHead.h"

using namespace ambrel;

namespace {

// Checks the comparison of a trail with its verified head in memory, and the storing of that head
// through a real file in a temporary folder. The comparison gets its record hashes from a
// callback, so its cases need no database. The file tests find the stored file with
// VerifiedHeadPath and change its permission bits to see when a read accepts it. Mode gives those
// bits, or 0 when stat fails, so a comparison with 0600 also shows that the file exists.
mode_t Mode(const QString& path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// One trail as it stands now, held against the same verified head: events up to record 4, commits
// up to record 2. The text is compared whole, and is empty for a trail that extends the head.
struct ExtensionCase {
    const char* name;
    QString trailId;
    ChainHeads now;
    std::map<long long, QString> eventHashes;   // what the events chain holds now
    TrailExtension::Kind kind;
    const char* text;
};

TEST(VerifiedHead, TellsATrailThatExtendsWhatWasVerifiedFromOneThatDoesNot)
{
    VerifiedHead verified;
    verified.trailId = QStringLiteral("trail-a");
    verified.heads = {{QStringLiteral("events"), {4, QStringLiteral("e4")}}, {QStringLiteral("commits"), {2, "c2"}}};
    // Each refused row isolates its reason. The other trail has longer chains and still holds e4,
    // so its identity alone decides; the changed one reaches record 6, past the verified 4, but
    // has x4 there. A table without a head counts as ending at record 0.
    const ExtensionCase cases[] = {
        {"the same records", "trail-a", {{"events", {4, "e4"}}, {"commits", {2, "c2"}}}, {{4, "e4"}},
         TrailExtension::kExtends, ""},
        {"records added", "trail-a", {{"events", {9, "e9"}}, {"commits", {3, "c3"}}}, {{4, "e4"}, {9, "e9"}},
         TrailExtension::kExtends, ""},
        {"another trail", "trail-b", {{"events", {9, "e9"}}, {"commits", {3, "c3"}}}, {{4, "e4"}},
         TrailExtension::kReplaced, "it was replaced: it is another trail (identity trail-b) than the one verified "
                                    "on this workstation (identity trail-a)"},
        {"an older copy", "trail-a", {{"events", {3, "e3"}}, {"commits", {2, "c2"}}}, {{3, "e3"}},
         TrailExtension::kRolledBack, "it was rolled back: table events ends at record 3, this workstation "
                                      "verified it to record 4"},
        {"a chain gone", "trail-a", {{"events", {4, "e4"}}}, {{4, "e4"}}, TrailExtension::kRolledBack,
         "it was rolled back: table commits ends at record 0, this workstation verified it to record 2"},
        {"a verified record changed", "trail-a", {{"events", {6, "x6"}}, {"commits", {2, "c2"}}}, {{4, "x4"}},
         TrailExtension::kRewritten,
         "it was rewritten: record 4 of table events is not the one verified on this workstation"},
    };
    for (const ExtensionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Stands in for the lookup of a record's hash; an empty string means that there is no such
        // record. Commits hashes are made from the number: with the head at 3, record 2 gives c2,
        // which matches the verified one.
        const auto hashAt = [&c](const QString& table, long long seq) -> QString {
            if (table == QLatin1String("commits"))
                return c.now.count(table) && seq <= c.now.at(table).seq ? QStringLiteral("c%1").arg(seq) : QString();
            // Events hashes come from the row itself, so a row can change record 4 without
            // touching the head.
            const auto it = c.eventHashes.find(seq);
            return it != c.eventHashes.end() ? it->second : QString();
        };
        const TrailExtension e = CheckExtends(verified, c.trailId, c.now, hashAt);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.Extends(), c.kind == TrailExtension::kExtends);
        EXPECT_EQ(e.Text().toStdString(), c.text);
    }
}

TEST(VerifiedHead, IsKeptForTheUserAloneAndTrustedOnlyWhileNobodyElseCouldWriteIt)
{
    QTemporaryDir dir;
    const QString trail = dir.filePath(QStringLiteral("audit.db"));
    VerifiedHead none;
    EXPECT_FALSE(ReadVerifiedHead(trail, &none));

    VerifiedHead head;
    head.trailId = QStringLiteral("5f0e4c4e-1d6b-4a55-9a51-6f1b0f1d7c11");
    head.heads = {{QStringLiteral("history"), {12, QString(64, QLatin1Char('a'))}},
                  {QStringLiteral("sessions"), {3, QString(64, QLatin1Char('b'))}}};
    // The semicolon also separates the chains in the stored heads line, so this text shows that
    // such characters come back unchanged.
    head.broken = QStringLiteral("records are missing at the end (the head file shows 36); 100%");
    QString error;
    ASSERT_TRUE(WriteVerifiedHead(trail, head, &error)) << error.toStdString();
    const QString file = VerifiedHeadPath(trail);
    EXPECT_EQ(Mode(file), 0600u);
    // Write permission for group or others on the folder would let them replace the file, whatever
    // its own mode is.
    EXPECT_EQ(Mode(QFileInfo(file).absolutePath()) & 022, 0u);

    VerifiedHead read;
    ASSERT_TRUE(ReadVerifiedHead(trail, &read));
    EXPECT_EQ(read.trailId, head.trailId);
    EXPECT_EQ(read.heads, head.heads);
    EXPECT_EQ(read.broken, head.broken);

    // A file others may write proves nothing.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0620), 0);
    // Mode 0620 adds group write and leaves the content as it was, so the refusal can come from
    // the permissions alone.
    QString why;
    EXPECT_FALSE(ReadVerifiedHead(trail, &read, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("others may write it"))) << why.toStdString();
}

TEST(VerifiedHead, WhatAnEarlierVersionRememberedStillCountsWithoutItsSeal)
{
    QTemporaryDir dir;
    const QString trail = dir.filePath(QStringLiteral("audit.db"));
    const QString file = VerifiedHeadPath(trail);
    // The file is written by hand here, so its folder has to be made first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each line is a keyword and its value; a chain is table:record:hash. The store value is read
    // back as the trail's identity.
    f.write("merovan-audit-verified 1\nstore trail-a\nseal 0c1d\nheads events:4:e4;commits:2:c2\nbroken \n");
    f.close();
    // Mode 0644 lets others read but not write, which is enough for the read to accept the file.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    VerifiedHead read;
    ASSERT_TRUE(ReadVerifiedHead(trail, &read));
    EXPECT_EQ(read.trailId, QStringLiteral("trail-a"));
    EXPECT_EQ(read.heads, (ChainHeads{{"events", {4, "e4"}}, {"commits", {2, "c2"}}}));
    EXPECT_TRUE(read.broken.isEmpty());
}

} // namespace
