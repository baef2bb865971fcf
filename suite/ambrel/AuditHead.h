#pragma once
// The head file of an audit database: kept beside it (audit.db.head) so that rows cut
// from the end of the database, or the whole database replaced by an older or another
// copy, are noticed. It names the database's identity and, for every table, the
// sequence number and hash of its last row as committed. A write records the heads it
// is about to commit as pending before it commits, and the file names them alone once
// the commit went through: should the process end between the two, the database is
// either at the committed heads (the commit did not get through) or at the pending ones
// (it did), and both are checked to the last hash. At rest the file has no pending
// heads; an edited head, an invented count or any line the file never holds is a
// mismatch.

#include <QString>
#include <map>

namespace ambrel {

struct ChainHead {
    long long seq = 0;
    QString hash;
    bool operator==(const ChainHead&) const = default;
};
using ChainHeads = std::map<QString, ChainHead>;   // by table name

struct HeadFile {
    QString storeId;
    ChainHeads heads;     // as committed
    ChainHeads pending;   // while a write commits: its heads (empty at rest)
};

QString HeadFilePath(const QString& databasePath);
// False when the file is missing (*missing set) or unreadable / malformed (error set).
bool ReadHeadFile(const QString& path, HeadFile* head, bool* missing, QString* error);
// Written atomically and flushed to the disk before it replaces the old file; readable
// and writable by the audit folder's group.
bool WriteHeadFile(const QString& path, const HeadFile& head, QString* error);

// Compact text of a set of heads ("table:seq:hash;..."), stored with each commit.
QString HeadsToText(const ChainHeads& heads);
ChainHeads HeadsFromText(const QString& text);

} // namespace ambrel
