/*
 * merovan-chkpwd: tells the security client whether a password is right for one
 * account of the signers' credential file, which the client may not read itself.
 *
 *   merovan-chkpwd USER [FILE]      the password on standard input (one line)
 *
 * Exit status: 0 yes; 1 no (a wrong password, or an account the file does not hold); 3
 * the account is locked (too many failed checks in a row; nothing was checked); 2 no
 * answer (wrong use, or a file cannot be used), the reason on standard error. It answers nothing else: no hash, no list of accounts. A
 * "no" comes only after a pause, so that guessing is slow.
 *
 * Every check is recorded before it is answered, in FILE.attempts beside the credential
 * file: one line "time<TAB>answer<TAB>account<TAB>workstation<TAB>caller" (yes, no,
 * locked; the administrator's tool adds "unlock" lines), never the password; an account
 * not in the file is recorded as "-", for what was typed may be a password put into the
 * wrong field. Checks of one account are made one at a time (a lock on FILE.lock held
 * for the check and its pause); after the policy's number of failures in a row
 * ("passwords" / "lockAfterFailures" of the rights policy, default 5) the account is
 * locked until an administrator unlocks it (mvadmin unlock). (The policy's minimum
 * length holds where a password is set: mvadmin credential.)
 *
 * Installed set-group-id to the group that alone may read the credential file and
 * write the record and the lock (root's, mode 0640 and 0660, made by the set-up). Run
 * so, it uses only files of that group that nobody else may read or change, gives up the
 * group as soon as they are open, and takes nothing from the environment. Run without
 * privileges (tests), it makes the record and the lock when they are missing,
 * MEROVAN_CHKPWD_DELAY_MS sets the pause and MEROVAN_CHKPWD_POLICY the policy.
 */
#define _GNU_SOURCE
#include <crypt.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <pwd.h>

#include "chkpwd-policy.h"

#ifndef MEROVAN_CREDENTIAL_FILE
#define MEROVAN_CREDENTIAL_FILE "/etc/merovan/credentials"
#endif
#ifndef MEROVAN_POLICY_FILE
#define MEROVAN_POLICY_FILE "/etc/merovan/security-policy.json"
#endif

enum { kYes = 0, kNo = 1, kNoAnswer = 2, kLocked = 3 };
enum { kMaxPassword = 1024, kMaxUser = 256, kMaxFile = 4 * 1024 * 1024, kMaxRecord = 64 * 1024 * 1024 };
static const long kDelayMs = 2000;

static int NoAnswer(const char* why)
{
    fprintf(stderr, "merovan-chkpwd: %s\n", why);
    return kNoAnswer;
}

static void Pause(int secure)
{
    long ms = kDelayMs;
    const char* set = secure ? NULL : getenv("MEROVAN_CHKPWD_DELAY_MS");
    if (set && *set) {
        char* end = NULL;
        const long v = strtol(set, &end, 10);
        if (end && *end == '\0' && v >= 0 && v <= 60000)
            ms = v;
    }
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

/* One line of standard input, without its line end; -1 when it is too long. */
static int ReadPassword(char* buf, size_t size)
{
    size_t n = 0;
    int c;
    while ((c = getchar()) != EOF && c != '\n') {
        if (n + 1 >= size)
            return -1;
        buf[n++] = (char)c;
    }
    if (n > 0 && buf[n - 1] == '\r')
        --n;
    buf[n] = '\0';
    return (int)n;
}

static int SameText(const char* a, const char* b)
{
    const size_t na = strlen(a), nb = strlen(b);
    unsigned char diff = (unsigned char)(na != nb);
    for (size_t i = 0; i < na && i < nb; ++i)
        diff |= (unsigned char)(a[i] ^ b[i]);
    return diff == 0;
}

/* Opens a file of the helper's own beside the credential file. Run privileged: only one
   the set-up made, root's and the helper's group's alone. */
static int OpenOwnFile(const char* path, int flags, int secure, gid_t group, const char** why)
{
    const int fd = open(path, flags | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | (secure ? 0 : O_CREAT), 0600);
    if (fd < 0) {
        *why = errno == ENOENT ? "is missing (the set-up makes it)" : "cannot be opened";
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IRWXO) ||
        (secure && (st.st_uid != 0 || st.st_gid != group))) {
        close(fd);
        *why = "is not root's and the password helper's group's alone";
        return -1;
    }
    return fd;
}

/* The path of a file beside the credential file: FILE plus the suffix, in out (size
   bytes); 0 where it does not fit. */
static int Beside(const char* path, const char* suffix, char* out, size_t size)
{
    const int n = snprintf(out, size, "%s%s", path, suffix);
    return n > 0 && (size_t)n < size;
}

/* Failed checks of the account in a row: "no" lines since its last "yes" or "unlock". */
static int FailuresInARow(int fd, const char* account)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 0)
        return 0;
    const size_t size = st.st_size > kMaxRecord ? (size_t)kMaxRecord : (size_t)st.st_size;
    char* data = malloc(size + 1);
    if (!data)
        return 0;
    const ssize_t got = pread(fd, data, size, st.st_size - (off_t)size);
    data[got > 0 ? got : 0] = '\0';
    int failures = 0;
    for (char* line = strtok(data, "\n"); line; line = strtok(NULL, "\n")) {
        char* fields[4] = {NULL, NULL, NULL, NULL};
        int n = 0;
        for (char* f = line; n < 4 && f; ++n) {
            fields[n] = f;
            char* tab = strchr(f, '\t');
            if (tab)
                *tab++ = '\0';
            f = tab;
        }
        if (n < 3 || strcmp(fields[2], account) != 0)
            continue;
        if (strcmp(fields[1], "no") == 0)
            ++failures;
        else if (strcmp(fields[1], "yes") == 0 || strcmp(fields[1], "unlock") == 0)
            failures = 0;
    }
    free(data);
    return failures;
}

/* Appends one record and puts it on the disk; 0 when it could not be. */
static int Record(int fd, const char* answer, const char* account)
{
    char host[256] = "?";
    if (gethostname(host, sizeof host - 1) != 0)
        strcpy(host, "?");
    host[sizeof host - 1] = '\0';
    const struct passwd* pw = getpwuid(getuid());
    char stamp[32];
    const time_t now = time(NULL);
    struct tm t;
    strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", gmtime_r(&now, &t));
    char line[1024];
    const int n = snprintf(line, sizeof line, "%s\t%s\t%s\t%s\t%s\n", stamp, answer, account, host,
                           pw ? pw->pw_name : "?");
    if (n <= 0 || (size_t)n >= sizeof line)
        return 0;
    return write(fd, line, (size_t)n) == n && fsync(fd) == 0;
}

/* The byte of the lock file that stands for the account: checks of one account wait for
   each other, those of others do not. */
static off_t LockByteOf(const char* account)
{
    unsigned long h = 5381;
    for (const unsigned char* p = (const unsigned char*)account; *p; ++p)
        h = h * 33u + *p;
    return (off_t)(h % 1000003u);
}

int main(int argc, char** argv)
{
    const int secure = getauxval(AT_SECURE) != 0;
    const gid_t group = getegid();
    if (argc < 2 || argc > 3)
        return NoAnswer("usage: merovan-chkpwd USER [FILE] (the password on standard input)");
    const char* user = argv[1];
    const char* path = argc == 3 ? argv[2] : MEROVAN_CREDENTIAL_FILE;
    if (!*user || strlen(user) > kMaxUser || strpbrk(user, ":\n\r\t"))
        return NoAnswer("the user name is not one a credential file can hold");

    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    char recordPath[PATH_MAX];
    char lockPath[PATH_MAX];
    if (!Beside(path, ".attempts", recordPath, sizeof recordPath) || !Beside(path, ".lock", lockPath, sizeof lockPath))
        return NoAnswer("the credential file's path is too long");
    const char* why = NULL;
    const int recordFd = fd < 0 ? -1 : OpenOwnFile(recordPath, O_RDWR | O_APPEND, secure, group, &why);
    const char* lockWhy = NULL;
    const int lockFd = recordFd < 0 ? -1 : OpenOwnFile(lockPath, O_RDWR, secure, group, &lockWhy);
    /* The group's right is needed for the opens alone. */
    if (secure && setgid(getgid()) != 0)
        return NoAnswer("the privileges cannot be given up");
    if (fd < 0)
        return NoAnswer(errno == ENOENT ? "the credential file does not exist" : "the credential file cannot be opened");
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return NoAnswer("the credential file is not a plain file");
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return NoAnswer("the credential file may be changed by others");
    /* Run with the group's right, only a file that group alone may read: the file it
       was installed for, never another that happens to be readable by the group. */
    if (secure && (st.st_gid != group || (st.st_mode & S_IRWXO)))
        return NoAnswer("the credential file is not the password helper's group's alone");
    if (st.st_size > kMaxFile)
        return NoAnswer("the credential file is too large");
    if (recordFd < 0 || lockFd < 0) {
        fprintf(stderr, "merovan-chkpwd: %s %s\n", recordFd < 0 ? recordPath : lockPath, recordFd < 0 ? why : lockWhy);
        return kNoAnswer;
    }

    PasswordSettings settings;
    ReadPasswordSettings(secure ? MEROVAN_POLICY_FILE : (getenv("MEROVAN_CHKPWD_POLICY") ? getenv("MEROVAN_CHKPWD_POLICY")
                                                                                          : MEROVAN_POLICY_FILE),
                         secure, &settings);

    char password[kMaxPassword];
    const int length = ReadPassword(password, sizeof password);

    char* data = malloc((size_t)st.st_size + 1);
    if (!data)
        return NoAnswer("out of memory");
    size_t got = 0;
    while (got < (size_t)st.st_size) {
        const ssize_t n = read(fd, data + got, (size_t)st.st_size - got);
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    data[got] = '\0';
    close(fd);

    /* The account's line: "user:hash"; '#' starts a comment. */
    const char* hash = NULL;
    const size_t userLength = strlen(user);
    for (char* line = strtok(data, "\n"); line; line = strtok(NULL, "\n")) {
        while (*line == ' ' || *line == '\t')
            ++line;
        if (*line == '#' || strncmp(line, user, userLength) != 0 || line[userLength] != ':')
            continue;
        char* h = line + userLength + 1;
        while (*h == ' ' || *h == '\t')
            ++h;
        char* end = h + strlen(h);
        while (end > h && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r'))
            *--end = '\0';
        hash = h;
    }
    const char* recorded = hash ? user : "-";

    /* One check of an account at a time, the pause after a failure included. */
    struct flock lock = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = LockByteOf(recorded), .l_len = 1};
    while (fcntl(lockFd, F_SETLKW, &lock) != 0)
        if (errno != EINTR)
            return NoAnswer("the lock of the password checks cannot be taken");

    int answer = kNo;
    if (hash && FailuresInARow(recordFd, user) >= settings.lockAfterFailures) {
        answer = kLocked;
    } else if (length > 0) {
        struct crypt_data* cd = calloc(1, sizeof *cd);
        if (!cd)
            return NoAnswer("out of memory");
        /* An account the file does not hold costs the same time as a wrong password. */
        const char* setting = hash && hash[0] == '$' ? hash : "$6$rounds=5000$merovanmerovan$";
        const char* out = crypt_r(password, setting, cd);
        if (hash && out && out[0] != '*' && SameText(out, hash))
            answer = kYes;
        explicit_bzero(cd, sizeof *cd);
        free(cd);
    }
    explicit_bzero(password, sizeof password);
    explicit_bzero(data, got);
    free(data);
    /* No answer goes out before its record is on the disk. */
    if (!Record(recordFd, answer == kYes ? "yes" : answer == kLocked ? "locked" : "no", recorded))
        return NoAnswer("the password check cannot be recorded");
    if (answer == kNo)
        Pause(secure);
    return answer;
}
