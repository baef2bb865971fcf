#pragma once
// Files that replace an older one only once they are whole: a kill, a full disk or a
// failed rename leaves either the old file or the new one, never neither and never a
// truncated one. Errors carry the system's own text ("No space left on device").
//
// Every write is checked to its last byte: a write cut short (the file-size limit, a
// full disk) fails here, where QSaveFile reports success with a truncated file.
//
// The new file has no name while it is written (O_TMPFILE) where the file system allows
// it, so that a writer killed half way leaves nothing; it is given a name only to be
// renamed over the old file. Elsewhere it is named .NAME.HOST-PID-RANDOM.new, and every
// later write of NAME removes those of writers that are gone (a process of this computer
// that no longer runs, or a name of an older version untouched for an hour).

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

// A new file beside path that takes its place once it is whole. Destroyed before
// PutInPlace succeeded, it is removed. One thread writes to it at a time.
class NewFileBeside {
public:
    explicit NewFileBeside(const QString& path, const FileReplaceOptions& options = {});
    ~NewFileBeside();
    NewFileBeside(const NewFileBeside&) = delete;
    NewFileBeside& operator=(const NewFileBeside&) = delete;

    // The errno of the first thing that failed (opening, a write), 0 while none did.
    int Failure() const { return m_failure; }
    // Writes every byte; false (and Failure) when a write fails or was cut short.
    bool Write(const char* data, qsizetype size);
    // Flushes the file to the disk, renames it over path (never removing the old one
    // first) and flushes the folder. False with *error ("Cannot write <path>: <the
    // system's text>"); the old file is then untouched and the new one gone.
    bool PutInPlace(QString* error);

private:
    void Drop();

    QString m_path;
    QByteArray m_name;      // the new file's name in the folder (empty: none yet)
    int m_fd = -1;
    int m_failure = 0;
    bool m_unnamed = false;
};

// Removes the .NAME.*.new files of writers that are gone beside path (see above).
void RemoveStaleNewFiles(const QString& path);

// Tests: false makes every new file a named one, as on a file system without O_TMPFILE.
void UseUnnamedNewFilesForTests(bool on);

// The program's start: a write past the file-size limit (ulimit -f) fails with EFBIG,
// reported as any failed write is, instead of ending the process with SIGXFSZ.
void IgnoreFileSizeSignal();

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
