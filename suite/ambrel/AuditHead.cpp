/*
 * Turns the last sequence number and hash of each table into text and back, in two forms: the
 * lines of the head file and the compact text kept in the database. The file starts with a format
 * line, followed by one line for the store and one for each head, with spaces between the fields.
 * ReadHeadFile refuses any line it does not know, so a change to what WriteHeadFile puts out needs
 * a matching change there. AuditStore::EndWrite writes the file before a commit, with pending
 * heads, and again after it.
 */
#include "suite/ambrel/AuditHead.h"

#include "suite/ambrel/StoreFiles.h"

#include <QFile>
#include <QStringList>

namespace ambrel {
namespace {
const QByteArray kMagic = QByteArrayLiteral("merovan-audit-head 2");
// Written by earlier versions: the heads after the last write and before it (the same
// at rest), and the administrator's seal, which no longer counts for anything.
const QByteArray kMagicBefore = QByteArrayLiteral("merovan-audit-head 1");
constexpr qint64 kMaxHeadBytes = 64 * 1024;
} // namespace

QString HeadFilePath(const QString& databasePath)
{
    return databasePath + QStringLiteral(".head");
}

// When it answers false, *head may be partly filled and must not be used. A missing file sets only
// *missing and leaves *error untouched.
bool ReadHeadFile(const QString& path, HeadFile* head, bool* missing, QString* error)
{
    *head = HeadFile();
    *missing = false;
    QFile f(path);
    if (!f.exists()) {
        *missing = true;
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("its head file cannot be read: %1").arg(f.errorString());
        return false;
    }
    const QList<QByteArray> lines = f.read(kMaxHeadBytes).split('\n');
    const bool before = !lines.isEmpty() && lines.first() == kMagicBefore;
    if (lines.isEmpty() || (lines.first() != kMagic && !before)) {
        *error = QStringLiteral("its head file is not valid");
        return false;
    }
    ChainHeads previous;
    // The text ends with a line break, so the last piece of the split is empty and is skipped like
    // any blank line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList parts = QString::fromLatin1(lines.at(i)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        bool ok = true;
        // A second store line fails this test and ends in the refusal below.
        if (parts.size() == 2 && parts[0] == QLatin1String("store") && head->storeId.isEmpty()) {
            head->storeId = parts[1];
        } else if (before && parts.size() == 2 && parts[0] == QLatin1String("seal")) {
            // an earlier version's seal: read past
        } else if (parts.size() == 4 && (parts[0] == QLatin1String("head") ||
                                         parts[0] == QLatin1String(before ? "before" : "pending"))) {
            const long long seq = parts[2].toLongLong(&ok);
            // "head commits 17 ab" becomes heads["commits"] = {17, "ab"}. A table named twice in
            // the same set is refused; 0 is a valid number, since a table without rows has it.
            ChainHeads& into = parts[0] == QLatin1String("head") ? head->heads : before ? previous : head->pending;
            ok = ok && seq >= 0 && !into.count(parts[1]);
            if (ok)
                into[parts[1]] = ChainHead{seq, parts[3]};
        } else {
            ok = false;
        }
        if (!ok) {
            *error = QStringLiteral("its head file is not valid");
            return false;
        }
    }
    // An earlier version's file counts as it stands at rest (the heads before its last
    // write the same as after it); one it left in the middle of a write proves nothing.
    if (before) {
        // With "before commits 16 ..." beside "head commits 17 ..." the file was caught between
        // two states and is refused.
        for (const auto& [table, h] : previous) {
            const auto it = head->heads.find(table);
            if (it == head->heads.end() || !(it->second == h)) {
                *error = QStringLiteral("its head file was left by an unfinished write of an earlier version");
                return false;
            }
        }
    }
    if (head->storeId.isEmpty()) {
        *error = QStringLiteral("its head file is not valid");
        return false;
    }
    return true;
}

// The store identity must not be empty, or ReadHeadFile would refuse the result; table names and
// hashes must hold no spaces, which separate the fields.
bool WriteHeadFile(const QString& path, const HeadFile& head, QString* error)
{
    QByteArray text = kMagic + '\n';
    text += "store " + head.storeId.toLatin1() + '\n';
    for (const auto& [table, h] : head.heads)
        text += "head " + table.toLatin1() + ' ' + QByteArray::number(h.seq) + ' ' + h.hash.toLatin1() + '\n';
    for (const auto& [table, h] : head.pending)
        text += "pending " + table.toLatin1() + ' ' + QByteArray::number(h.seq) + ' ' + h.hash.toLatin1() + '\n';
    // Replaced whole, group-writable: every user of the audit folder's group replaces it.
    QString why;
    if (!ReplaceStoreFile(path, text, &why)) {
        *error = QStringLiteral("The head file %1 cannot be written: %2").arg(path, why);
        return false;
    }
    return true;
}

// The map keeps the tables sorted, so equal heads give equal text; no heads give an empty text.
QString HeadsToText(const ChainHeads& heads)
{
    QStringList parts;
    for (const auto& [table, h] : heads)
        parts << QStringLiteral("%1:%2:%3").arg(table).arg(h.seq).arg(h.hash);
    return parts.join(QLatin1Char(';'));
}

ChainHeads HeadsFromText(const QString& text)
{
    ChainHeads out;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Unlike the head file, a malformed part is passed over without an error:
        // "commits:17:ab;events:x:cd" yields commits alone. If a table comes twice, the later part
        // counts.
        const QStringList f = part.split(QLatin1Char(':'));
        bool ok = false;
        const long long seq = f.size() == 3 ? f[1].toLongLong(&ok) : 0;
        if (ok)
            out[f[0]] = ChainHead{seq, f[2]};
    }
    return out;
}

} // namespace ambrel
