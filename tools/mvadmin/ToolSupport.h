#pragma once
// What the administrator's tool's commands share: its output, its options, the files it
// writes, where the policy and the credentials are, and the record of every change in
// the audit trail the program writes to.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>

#include "platform/FileReplace.h"

namespace mvadmin {

// A line on standard output; a line "mvadmin: TEXT" on standard error, answering 2.
void Out(const QString& text);
int Fail(const QString& text);
// The usage on standard error, answering 2.
int Usage();

// An operation id that no rule names: what the rules give "every operation".
inline constexpr unsigned kUnnamedOperation = 0xFFFFFFFFu;

QString Quoted(const QString& path);
// An account's full name as the program's own sessions give it: the rights policy in
// force names it, else the system's account does (empty when neither does).
QString FullNameOf(const QString& account);
// "qa1 (Quinn Auditor)"; the account alone where it has no other name.
QString NamedAccount(const QString& account);

// Records an administrator's change in the audit trail the program writes to: the
// account that ran the tool, what changed (event, file, subject) and the state before
// and after. A database that cannot take it now gets it from the local journal later.
// The tool's exit code: 0, or 3 when the record is lost.
int RecordChange(const QString& event, const QString& file, const QString& subject, const QString& before,
                 const QString& after);

// Takes "--name value" out of args.
QString TakeOption(QStringList& args, const QString& name, const QString& fallback);
// Takes "--name" out of args: whether it was there.
bool TakeFlag(QStringList& args, const QString& name);

bool ReadFile(const QString& path, QByteArray* data, bool mayBeMissing, QString* error);
// Written whole (a new file put in place of the old one), root's when the tool runs as
// root, mode 0644 unless the options say otherwise.
bool WriteFile(const QString& path, const QByteArray& data, QString* error,
               const platform::FileReplaceOptions& options = {0644, gid_t(-1)});

// Where the policy or the credentials are: a file, or the compliance server (as named
// by --server, else by the system profile when no file was named).
struct Place {
    QString file;
    QString server;
    QString Describe() const;
};
Place TakePlace(QStringList& args, const QString& fileOption, const QString& configuredFile);
bool ReadPolicy(const Place& place, QByteArray* policy, QString* error);
bool WritePolicy(const Place& place, const QByteArray& policy, QString* error);
// Reads the policy, applies the edit, writes it whole and records the change with the
// state before and after (as describe reads it).
int ChangePolicy(const Place& place, const std::function<bool(QByteArray&, QString*)>& edit,
                 const std::function<QString(const QByteArray&)>& describe, const QString& event,
                 const QString& subject, const QString& done);

// Writes an administrator's value of the system profile's "Compliance" section: into the
// profile file named (the set-up script's, for a folder that stands in for the
// machine's root), else into the machine's.
bool WriteProfileValue(const QString& profile, const char* name, const QString& value, QString* error);

// One line from standard input; without echo when it is a terminal.
bool ReadSecret(const char* prompt, QString* secret);
// The group of the credential file: the password helper's (it runs set-group-id to
// it), else the group named when the program was built, else the file's default.
gid_t CredentialGroup();

} // namespace mvadmin
