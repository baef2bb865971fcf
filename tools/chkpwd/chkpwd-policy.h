/*
 * The password settings of the rights policy, as the password helper reads them: the
 * object "passwords" at the policy's top level, its whole number "lockAfterFailures"
 * (its "minimumLength" holds where a password is set, not here). A policy that cannot
 * be read, is not root's (run privileged) or may be changed by others gives the
 * default, as a value out of range does (the program refuses such a policy).
 */
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef struct {
    int lockAfterFailures;
} PasswordSettings;

enum { kDefaultLockAfterFailures = 5, kMaxPolicy = 1024 * 1024, kMaxDepth = 64 };

typedef struct {
    const char* p;
    const char* end;
} JsonText;

static void JsonSkipSpace(JsonText* j)
{
    while (j->p < j->end && (*j->p == ' ' || *j->p == '\t' || *j->p == '\n' || *j->p == '\r'))
        ++j->p;
}

/* A string; its first size - 1 characters into out (escapes taken as the character
   they escape). 0 when it is not one. */
static int JsonString(JsonText* j, char* out, size_t size)
{
    size_t n = 0;
    if (j->p >= j->end || *j->p != '"')
        return 0;
    for (++j->p; j->p < j->end; ++j->p) {
        char c = *j->p;
        if (c == '"') {
            ++j->p;
            if (out)
                out[n] = '\0';
            return 1;
        }
        if (c == '\\') {
            if (++j->p >= j->end)
                return 0;
            c = *j->p;
        }
        if (out && n + 1 < size)
            out[n++] = c;
    }
    return 0;
}

static int JsonValue(JsonText* j, int depth);

static int JsonContainer(JsonText* j, int depth, char close)
{
    ++j->p;
    JsonSkipSpace(j);
    if (j->p < j->end && *j->p == close) {
        ++j->p;
        return 1;
    }
    for (;;) {
        JsonSkipSpace(j);
        if (close == '}') {
            if (!JsonString(j, NULL, 0))
                return 0;
            JsonSkipSpace(j);
            if (j->p >= j->end || *j->p++ != ':')
                return 0;
        }
        if (!JsonValue(j, depth + 1))
            return 0;
        JsonSkipSpace(j);
        if (j->p >= j->end)
            return 0;
        if (*j->p == ',') {
            ++j->p;
            continue;
        }
        if (*j->p == close) {
            ++j->p;
            return 1;
        }
        return 0;
    }
}

/* Steps over one value of any kind. */
static int JsonValue(JsonText* j, int depth)
{
    if (depth > kMaxDepth)
        return 0;
    JsonSkipSpace(j);
    if (j->p >= j->end)
        return 0;
    if (*j->p == '"')
        return JsonString(j, NULL, 0);
    if (*j->p == '{')
        return JsonContainer(j, depth, '}');
    if (*j->p == '[')
        return JsonContainer(j, depth, ']');
    const char* start = j->p;
    while (j->p < j->end && strchr("+-.0123456789eEtruefalsn", *j->p))
        ++j->p;
    return j->p > start;
}

/* A whole number from 1 to 1000, or 0 (the value is stepped over either way). */
static int JsonSmallNumber(JsonText* j)
{
    JsonSkipSpace(j);
    const char* start = j->p;
    if (!JsonValue(j, 0))
        return -1;
    char text[16];
    const size_t n = (size_t)(j->p - start);
    if (n == 0 || n >= sizeof text)
        return 0;
    memcpy(text, start, n);
    text[n] = '\0';
    char* end = NULL;
    const long v = strtol(text, &end, 10);
    return end && *end == '\0' && v >= 1 && v <= 1000 ? (int)v : 0;
}

/* The "passwords" object's number. 0 when the policy is not JSON. */
static int JsonPasswordSettings(JsonText* j, PasswordSettings* s)
{
    JsonSkipSpace(j);
    if (j->p >= j->end || *j->p != '{')
        return 0;
    ++j->p;
    for (;;) {
        char key[64];
        JsonSkipSpace(j);
        if (j->p < j->end && *j->p == '}')
            return 1;
        if (!JsonString(j, key, sizeof key))
            return 0;
        JsonSkipSpace(j);
        if (j->p >= j->end || *j->p++ != ':')
            return 0;
        JsonSkipSpace(j);
        if (strcmp(key, "passwords") == 0 && j->p < j->end && *j->p == '{') {
            ++j->p;
            for (;;) {
                char inner[64];
                JsonSkipSpace(j);
                if (j->p < j->end && *j->p == '}') {
                    ++j->p;
                    break;
                }
                if (!JsonString(j, inner, sizeof inner))
                    return 0;
                JsonSkipSpace(j);
                if (j->p >= j->end || *j->p++ != ':')
                    return 0;
                if (strcmp(inner, "lockAfterFailures") == 0) {
                    const int v = JsonSmallNumber(j);
                    if (v < 0)
                        return 0;
                    if (v > 0)
                        s->lockAfterFailures = v;
                } else if (!JsonValue(j, 1)) {
                    return 0;
                }
                JsonSkipSpace(j);
                if (j->p < j->end && *j->p == ',')
                    ++j->p;
            }
        } else if (!JsonValue(j, 1)) {
            return 0;
        }
        JsonSkipSpace(j);
        if (j->p < j->end && *j->p == ',')
            ++j->p;
        else if (j->p < j->end && *j->p == '}')
            return 1;
        else
            return 0;
    }
}

static void ReadPasswordSettings(const char* path, int secure, PasswordSettings* s)
{
    s->lockAfterFailures = kDefaultLockAfterFailures;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxPolicy || (st.st_mode & (S_IWGRP | S_IWOTH)) ||
        (secure && st.st_uid != 0)) {
        close(fd);
        return;
    }
    char* data = malloc((size_t)st.st_size + 1);
    size_t got = 0;
    while (data && got < (size_t)st.st_size) {
        const ssize_t n = read(fd, data + got, (size_t)st.st_size - got);
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    close(fd);
    if (!data)
        return;
    PasswordSettings read = *s;
    JsonText j = {data, data + got};
    if (JsonPasswordSettings(&j, &read))
        *s = read;
    free(data);
}
