#pragma once
// The files of a shared audit store (the database, its write-ahead log and shared
// memory, its lock file, its head file) are created readable and writable by the audit
// folder's group, whatever the umask of the user who happens to create them, so that
// every lab user of the workstation writes the same trail. Nothing here opens the
// database, its write-ahead log or its shared memory for reading or writing: closing such
// a descriptor would drop the POSIX locks of every SQLite connection of the process to
// it. Internal to the compliance library.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace ambrel {

// Owner and group may read and write; others nothing.
inline constexpr mode_t kStoreFileMode = 0660;

// The group of the folder that holds the store (the audit folder's group).
gid_t StoreGroup(const QString& databasePath);

// Creates the file when it is missing, with the store's mode and group; false with the
// system's reason when it cannot be created. An existing file is left as it is.
bool CreateStoreFile(const QString& path, QString* error);

// A store file this user owns gets the store's group and mode (a file made by an earlier
// version with the creator's umask); a file of another owner or none, or a link, is left
// alone. Safe while connections of this process have the file open: it is reached
// through a path descriptor only, whose closing releases no lock.
void ShareStoreFile(const QString& path);

// Every file of the store that exists (database, -wal, -shm, lock and head files).
void ShareStoreFiles(const QString& databasePath);

// Writes a file of the store by replacing it whole (flushed, then renamed), with the
// store's mode and group.
bool ReplaceStoreFile(const QString& path, const QByteArray& bytes, QString* error);

} // namespace ambrel
