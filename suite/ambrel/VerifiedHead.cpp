/*
 * Stores in a small text file what was last verified of a trail, and compares a trail as it stands
 * now with that record. WriteVerifiedHead and ReadVerifiedHead share the path from
 * VerifiedHeadPath and one fixed order of lines, so a change on one side needs the same change on
 * the other. CheckExtends works on a head already in memory and reaches the trail's records
 * through the hashAt callback; TrailExtension::Text words its finding for the user.
 */
#include "suite/ambrel/VerifiedHead.h"

#include "platform/FileReplace.h"
#include "suite/ambrel/Journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <sys/stat.h>
#include <unistd.h>

namespace ambrel {
namespace {

const QByteArray kMagic = QByteArrayLiteral("merovan-verified-head 2");
// Written by earlier versions (with a seal, which no longer counts).
const QByteArray kMagicBefore = QByteArrayLiteral("merovan-audit-verified 1");
constexpr qint64 kMaxBytes = 64 * 1024;

// The value of "key value" when the line starts with the key.
bool Field(const QByteArray& line, const char* key, QByteArray* value)
{
    // The space is part of the match: key "trail" takes "trail abc" but not "trailer abc". A line
    // "broken " with nothing behind the space still counts as found, with an empty value.
    const QByteArray k = QByteArray(key) + ' ';
    if (!line.startsWith(k))
        return false;
    *value = line.mid(k.size());
    return true;
}

} // namespace

QString VerifiedHeadPath(const QString& trailName)
{
    // Six characters are cut without a look at them, so this relies on JournalPath ending in
    // ".jsonl": a/b.jsonl becomes a/b.verified.
    QString path = JournalPath(trailName);
    path.chop(int(qstrlen(".jsonl")));
    return path + QStringLiteral(".verified");
}

bool ReadVerifiedHead(const QString& trailName, VerifiedHead* head, QString* why)
{
    *head = VerifiedHead();
    const QString path = VerifiedHeadPath(trailName);
    const QByteArray name = QFile::encodeName(path);
    struct stat st{};
    // lstat does not follow a symbolic link, so a link in the file's place fails the regular-file
    // test below. A missing file returns false with *why untouched, which tells it from a refused
    // one.
    if (::lstat(name.constData(), &st) != 0)
        return false;
    // Only write bits count: mode 0644 passes, 0664 is refused for its group bit.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        if (why)
            *why = QStringLiteral("%1 is not this user's own file, or others may write it").arg(path);
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = f.read(kMaxBytes).split('\n');
    QByteArray id, heads, broken;
    bool ok = false;
    // The sizes are minimums because the newline at the end of the file gives one more, empty
    // piece: four written lines split into five.
    if (lines.size() >= 4 && lines[0] == kMagic)
        ok = Field(lines[1], "trail", &id) && Field(lines[2], "heads", &heads) && Field(lines[3], "broken", &broken);
    else if (lines.size() >= 5 && lines[0] == kMagicBefore)
        ok = Field(lines[1], "store", &id) && lines[2].startsWith("seal ") && Field(lines[3], "heads", &heads) &&
             Field(lines[4], "broken", &broken);
    // *head still holds its defaults here; it is filled only after all lines have parsed.
    if (!ok || id.isEmpty())
        return false;
    head->trailId = QString::fromLatin1(id);
    head->heads = HeadsFromText(QString::fromLatin1(heads));
    head->broken = QString::fromUtf8(QByteArray::fromPercentEncoding(broken));
    return true;
}

bool WriteVerifiedHead(const QString& trailName, const VerifiedHead& head, QString* error)
{
    const QString path = VerifiedHeadPath(trailName);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("The folder %1 cannot be made.").arg(folder);
        return false;
    }
    // The folder is the user's own: nobody else may put a file of his in it.
    const QByteArray f = QFile::encodeName(folder);
    struct stat st{};
    // 0775 becomes 0700, while 0755 has no foreign write bit and stays as it is.
    if (::stat(f.constData(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        (void)::chmod(f.constData(), 0700);
    // Percent encoding keeps the reason on one line: a newline in it is written as %0A, so it
    // cannot shift the lines the reader counts.
    const QByteArray text = kMagic + "\ntrail " + head.trailId.toLatin1() + "\nheads " +
                            HeadsToText(head.heads).toLatin1() + "\nbroken " + head.broken.toUtf8().toPercentEncoding() +
                            '\n';
    platform::FileReplaceOptions options;
    options.mode = 0600;
    return platform::WriteFileReplacing(path, text, error, options);
}

QString TrailExtension::Text() const
{
    switch (kind) {
    case kExtends:
        return QString();
    case kReplaced:
        return QStringLiteral("it was replaced: it is another trail (identity %1) than the one verified on this "
                              "workstation (identity %2)")
            .arg(otherId, verifiedId);
    case kRolledBack:
        return QStringLiteral("it was rolled back: table %1 ends at record %2, this workstation verified it to "
                              "record %3")
            .arg(table)
            .arg(now)
            .arg(verified);
    case kRewritten:
        return QStringLiteral("it was rewritten: record %1 of table %2 is not the one verified on this workstation")
            .arg(verified)
            .arg(table);
    }
    return QString();
}

TrailExtension CheckExtends(const VerifiedHead& verified, const QString& trailId, const ChainHeads& now,
                            const HashAt& hashAt)
{
    TrailExtension e;
    e.verifiedId = verified.trailId;
    // The identity comes first, since record numbers and hashes of two different trails say
    // nothing about each other.
    if (verified.trailId != trailId) {
        e.kind = TrailExtension::kReplaced;
        e.otherId = trailId;
        return e;
    }
    // Gone records first: a shorter chain says more than the hash it lacks.
    for (const auto& [table, head] : verified.heads) {
        const auto it = now.find(table);
        // A table that is missing now counts as ending at record 0: verified to 40 and gone is
        // reported as rolled back to 0.
        const long long end = it != now.end() ? it->second.seq : 0;
        if (end < head.seq) {
            e.kind = TrailExtension::kRolledBack;
            e.table = table;
            e.verified = head.seq;
            e.now = end;
            return e;
        }
    }
    for (const auto& [table, head] : verified.heads) {
        // Record 0 means an empty chain, with nothing to look up. Verified to 12 and now ending at
        // 15, a table passes when record 12 still has its hash; the three new records are not
        // looked at.
        if (head.seq > 0 && hashAt(table, head.seq) != head.hash) {
            e.kind = TrailExtension::kRewritten;
            e.table = table;
            e.verified = head.seq;
            // at() finds the table: a verified number above 0 without an entry in now has already
            // returned from the loop before.
            e.now = now.at(table).seq;
            return e;
        }
    }
    return e;
}

} // namespace ambrel
