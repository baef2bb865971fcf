#pragma once
// The head file of an audit database: kept beside it (audit.db.head) so that rows cut
// from the end of the database, or the whole database replaced by an older or another
// copy, are noticed. It names the database's identity and, for every table, the
// sequence number and hash of its last row, once as committed by the last write and
// once as it stood before that write (a write records its head before it commits, so
// a write that did not get through leaves the database at the earlier head).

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
    // Set anew each time an administrator seals the database (after a restore): what a
    // workstation verified before it no longer binds it.
    QString seal;
    ChainHeads heads;      // after the last write
    ChainHeads previous;   // before it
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
