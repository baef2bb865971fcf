#pragma once
// Profile storage: the program's stand-in for the registry and the framework's per-user
// profile.
//
// Per-user values live in an INI file under the organisation "Dravell" and application
// "Pelorix" (by default ~/.config/Dravell/Pelorix.ini). Machine-wide values live in the
// system profile, one INI file at a place fixed when the program is built (CMake option
// MEROVAN_SYSTEM_PROFILE, default /etc/merovan/merovan.ini): no environment variable and
// no per-user value names another. The program never writes the system file, whoever
// runs it (root too): the machine-wide values it keeps go to a per-user copy next to the
// per-user file, which reads prefer; the administrator's values
// (ProfileScope::MachineAdmin) come from the system file only and are written by the
// administrator's tool alone (AllowSystemProfileWrites).
//
// Keys are backslash paths relative to the suite's settings root ("Merovan\Display
// Options\Chro\Labels", "\DataSetList\DataSetListDlg"); each level becomes a nested INI
// group. A key exists once it was created or holds a value or a sub-key.
//
// The framework's profile (GetProfileInt and friends) lives below the application's key:
// section "Options" is the key "Merovan\Options".
//
// Tests redirect the per-user files into a private folder with SetProfileRoot(dir) or the
// environment variable MEROVAN_PROFILE_DIR; the system profile follows them only in
// programs linked with the test-hook library (tests/hooks). Every function is
// safe to call from any thread.

#include <QString>
#include <QStringList>

namespace platform {

// The system profile and where the things it names are when it does not name them.
struct SystemProfileInfo {
    QString file;            // the system profile
    QString auditFolder;     // folder of the audit database (default /var/lib/merovan/audit)
    QString policyFile;      // rights policy (default: security-policy.json beside the profile)
    QString credentialFile;  // signers' credentials (default: credentials beside the profile)
    QString administrator;   // account trusted beside root when the profile names none
    QString passwordHelper;  // the set-group-id helper that checks signers' passwords
};

enum class ProfileScope {
    User,     // the current user's values (HKEY_CURRENT_USER)
    Machine,  // machine-wide values (HKEY_LOCAL_MACHINE): the per-user copy, then the system file
    // Machine-wide values that only an administrator sets (where the audit database
    // is, whether it is in use, where the rights policy is, the programs the suite
    // starts): read from the system file only, never from the per-user copy, and never
    // written to the per-user copy, so a user cannot switch off or move the audit trail
    // or the rights policy, or name a program of his own.
    MachineAdmin,
};

// --- Where the files are ---------------------------------------------------------

// Puts the per-user profile files below `dir` (dir/Dravell/Pelorix.ini). An empty `dir`
// returns to MEROVAN_PROFILE_DIR, or to the user's configuration folder.
void SetProfileRoot(const QString& dir);
// The folder set by SetProfileRoot or MEROVAN_PROFILE_DIR; empty when neither is set.
QString ProfileRoot();
// The per-user INI file.
QString UserProfileFile();
// The folder of the user's own data (below it "Dravell/..."): the profile root when one
// is set, else the user's data folder (~/.local/share).
QString UserDataFolder();
// The system profile and the defaults of the places it names.
SystemProfileInfo SystemProfile();
QString SystemProfileFile();
// The per-user copy that takes the program's machine-wide writes.
QString SystemProfileFallbackFile();
// The administrator's tool says so at its start: only then do writes of the
// administrator's values (ProfileScope::MachineAdmin) reach the system file; otherwise
// they answer false.
void AllowSystemProfileWrites(bool allow);

// The application's key below the settings root (default "Merovan").
void SetProfileAppName(const QString& name);
QString ProfileAppName();

// --- Keys and values (the registry stand-in) -------------------------------------

// Normalises a backslash (or slash) key path to the INI group form: no empty levels,
// levels joined with '/'. "\DataSetList\DataSetListDlg" -> "DataSetList/DataSetListDlg".
QString NormalizeKeyPath(const QString& path);

bool KeyExists(ProfileScope scope, const QString& path);
// Creates the key (and its parents); true when it exists afterwards.
bool CreateKey(ProfileScope scope, const QString& path);
// Removes a key with its values and sub-keys (from the file the scope writes).
bool DeleteKey(ProfileScope scope, const QString& path);

// Values are stored as text. Reading a missing value answers false and leaves `value`.
bool ReadValue(ProfileScope scope, const QString& path, const QString& name, QString& value);
// Writing creates the key when needed; false when nothing could be written.
bool WriteValue(ProfileScope scope, const QString& path, const QString& name, const QString& value);
bool DeleteValue(ProfileScope scope, const QString& path, const QString& name);
// The names of the key's values (not of its sub-keys).
QStringList ValueNames(ProfileScope scope, const QString& path);

// --- The framework's per-user profile --------------------------------------------

// The default when the entry is missing or does not hold an integer.
int GetProfileInt(const QString& section, const QString& entry, int defaultValue);
bool WriteProfileInt(const QString& section, const QString& entry, int value);
QString GetProfileString(const QString& section, const QString& entry,
                         const QString& defaultValue = QString());
bool WriteProfileString(const QString& section, const QString& entry, const QString& value);

// --- Value texts ---------------------------------------------------------------

// Text forms used for typed values. Doubles use the shortest text that reads back to
// the same bits (NaN, infinities and -0 included).
QString IntToProfileText(qint64 value);
bool ProfileTextToInt(const QString& text, qint64 minValue, qint64 maxValue, qint64& value);
QString DoubleToProfileText(double value);
bool ProfileTextToDouble(const QString& text, double& value);

} // namespace platform
