#pragma once
// What this user's program last verified of an audit trail, kept where only this user
// can write (his own data folder, beside his journals): the trail's identity and, for
// every chain, how many records it held and the hash of the last one, whatever the
// trail's size. A later opening checks that the trail still extends it, whatever the
// trail's own chains and head file say: a record verified then that has changed
// (rewritten), verified records that are gone (rolled back) or another trail in its
// place (replaced) are reported. A user who can write the trail can still forge records
// that no other user has verified yet; what any user verified is out of his reach.
// Used by both stores (the embedded database and the compliance server). Internal to
// the compliance library.

#include <QString>
#include <functional>

#include "suite/ambrel/AuditHead.h"

namespace ambrel {

struct VerifiedHead {
    QString trailId;    // the trail's identity (its store id)
    ChainHeads heads;   // per chain: the last verified record's number and hash
    QString broken;     // why this user found the trail broken; empty: it was not
};

// The file of the trail known by name: an embedded database's path, or the name of a
// compliance server (ServerJournalName).
QString VerifiedHeadPath(const QString& trailName);

// False when there is none (the trail was never verified here), or when the file is
// not this user's own or others may write it (*why then says so): what it holds is then
// no proof of anything.
bool ReadVerifiedHead(const QString& trailName, VerifiedHead* head, QString* why = nullptr);

// Replaces the file whole; readable and writable by this user alone, in a folder only
// he may write.
bool WriteVerifiedHead(const QString& trailName, const VerifiedHead& head, QString* error = nullptr);

// How a trail as it stands relates to what was verified of it.
struct TrailExtension {
    enum Kind { kExtends, kReplaced, kRolledBack, kRewritten };
    Kind kind = kExtends;
    QString table;           // the chain that shows it (rolled back, rewritten)
    long long verified = 0;  // the number of the last record verified in that chain
    long long now = 0;       // the number of its last record now
    QString otherId;         // replaced: the identity that stands in its place
    QString verifiedId;
    bool Extends() const { return kind == kExtends; }
    // "it was rewritten: record 12 of table history is not the one verified on this
    // workstation", ...; empty when it extends.
    QString Text() const;
};

// The hash a record of a chain has now; empty when the record is not there.
using HashAt = std::function<QString(const QString& table, long long seq)>;

// Whether the trail with identity trailId, whose chains end at now, still holds every
// record verified (the last verified record of each chain unchanged: each hash covers
// all before it).
TrailExtension CheckExtends(const VerifiedHead& verified, const QString& trailId, const ChainHeads& now,
                            const HashAt& hashAt);

} // namespace ambrel
