#pragma once
// Files that replace an older one only once they are whole: a kill, a full disk or a
// failed rename leaves either the old file or the new one, never neither and never a
// truncated one. Errors carry the system's own text ("No space left on device").
//
// Every write is checked to its last byte: a write cut short (the file-size limit, a
// full disk) fails here, where QSaveFile reports success with a truncated file.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace platform {

struct FileReplaceOptions {
    // The new file's permission bits; -1: those of the file it replaces, or those of a
    // new file (0666 less the umask) when there is none.
    int mode = -1;
    // The new file's group where the system allows it (the writer is a member); -1: the
    // file's default (the creator's, or the folder's).
    gid_t group = gid_t(-1);
};

// Writes bytes to path through a new file in the same folder that is flushed to the
// disk and then renamed over the old file; the folder is flushed too. False with
// *error ("Cannot write <path>: <the system's text>"); the old file is then untouched
// and the new one gone.
bool WriteFileReplacing(const QString& path, const QByteArray& bytes, QString* error,
                        const FileReplaceOptions& options = {});

// Puts a finished file (written by a library that takes a file name) in the place of
// path: flushed to the disk, renamed over the old file (never removed first), the folder
// flushed. False with *error; the finished file is then removed and the old one kept.
bool ReplaceWithFinishedFile(const QString& finished, const QString& path, QString* error);

// Flushes a folder's entries (a file created or renamed in it) to the disk.
void SyncFolder(const QString& folder);

// The system's text of an errno value.
QString SystemErrorText(int errorNumber);

} // namespace platform
