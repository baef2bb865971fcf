/*
 * merovan-chkpwd: tells the security client whether a password is right for one
 * account of the signers' credential file, which the client may not read itself.
 *
 *   merovan-chkpwd USER [FILE]      the password on standard input (one line)
 *
 * Exit status: 0 yes; 1 no (a wrong password or an account the file does not hold);
 * 2 no answer (wrong use, or the file cannot be used), the reason on standard error.
 * It answers nothing else: no hash, no list of accounts. A "no" comes only after a
 * pause, so that guessing is slow.
 *
 * Installed set-group-id to the group that alone may read the file (mode 0640,
 * root:that group). Run so, it reads only a file of that group that nobody else may
 * read or change, gives up the group as soon as the file is open, and takes nothing
 * from the environment. Run without privileges (tests), MEROVAN_CHKPWD_DELAY_MS sets
 * the pause.
 */
#define _GNU_SOURCE
#include <crypt.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#ifndef MEROVAN_CREDENTIAL_FILE
#define MEROVAN_CREDENTIAL_FILE "/etc/merovan/credentials"
#endif

enum { kYes = 0, kNo = 1, kNoAnswer = 2 };
enum { kMaxPassword = 1024, kMaxUser = 256, kMaxFile = 4 * 1024 * 1024 };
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

int main(int argc, char** argv)
{
    const int secure = getauxval(AT_SECURE) != 0;
    const gid_t group = getegid();
    if (argc < 2 || argc > 3)
        return NoAnswer("usage: merovan-chkpwd USER [FILE] (the password on standard input)");
    const char* user = argv[1];
    const char* path = argc == 3 ? argv[2] : MEROVAN_CREDENTIAL_FILE;
    if (!*user || strlen(user) > kMaxUser || strpbrk(user, ":\n\r"))
        return NoAnswer("the user name is not one a credential file can hold");

    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    /* The group's right is needed for the open alone. */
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

    int answer = kNo;
    if (length > 0) {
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
    if (answer != kYes)
        Pause(secure);
    return answer;
}
