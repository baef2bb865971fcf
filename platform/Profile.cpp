/*
 * Stores named text values in INI files, with key paths as nested groups and a scope deciding
 * which files are read and which one is written. The key and value functions turn path and name
 * into an INI key, take the one store mutex, ask FilesFor for the files and open each for that
 * call alone. Helpers ending in Locked expect the mutex to be held already. The framework profile
 * functions are built on ReadValue and WriteValue, and the value text converters touch no file.
 */
#include "platform/Profile.h"
#include "platform/ProfileHook.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace platform {

namespace {

// Reserved value names; real names never start with '.' after escaping.
const QString kKeyMarker = QStringLiteral(".key");
const QString kDefaultValueName = QStringLiteral(".default");

const char* const kOrganisation = "Dravell";
const char* const kApplication = "Pelorix";
// Fixed when the program is built; nothing at run time names another.
const char* const kSystemFile = MV_SYSTEM_PROFILE;
const char* const kAuditFolder = MV_AUDIT_FOLDER;
const char* const kPasswordHelper = MV_PASSWORD_HELPER;

// Guards Cfg() and the file operations. It is built on first use, so a call from another file's
// static initialiser finds it ready. It is not recursive: code holding it must use the Locked
// helpers, because a function that takes it again would wait for itself.
QMutex& StoreMutex() {
    static QMutex m;
    return m;
}

struct Config {
    QString root;                            // from SetProfileRoot
    QString appName = QStringLiteral("Merovan");
    bool adminWrites = false;                // the administrator's tool may write the system file
};
Config& Cfg() {
    static Config c;
    return c;
}

QString RootLocked() {
    // A root set in code wins over the environment. The variable is read afresh each time it is
    // needed, and an empty result means that nothing is redirected.
    if (!Cfg().root.isEmpty())
        return Cfg().root;
    return qEnvironmentVariable("MEROVAN_PROFILE_DIR");
}

QString UserFileLocked() {
    const QString root = RootLocked();
    if (!root.isEmpty())
        return QDir(root).filePath(QStringLiteral("Dravell/Pelorix.ini"));
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication);
    return s.fileName();
}

QString FallbackFileLocked() {
    return QFileInfo(UserFileLocked()).dir().filePath(QStringLiteral("Pelorix-system-user.ini"));
}

// Escapes a value name so that it is a single INI key: no group separators and no
// leading '.', which is kept for the reserved names.
QString EscapeName(const QString& name) {
    if (name.isEmpty())
        return kDefaultValueName;
    // The '%' is escaped too, so that UnescapeName can tell an escape from plain text: ".a/50%"
    // becomes "%2Ea%2F50%25". A value named ".key" becomes "%2Ekey" and cannot meet the key
    // marker.
    QString out;
    out.reserve(name.size() + 4);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'/')
            out += QStringLiteral("%2F");
        else if (c == u'\\')
            out += QStringLiteral("%5C");
        else if (c == u'.' && i == 0)
            out += QStringLiteral("%2E");
        else
            out += c;
    }
    return out;
}

QString UnescapeName(const QString& key) {
    if (key == kDefaultValueName)
        return QString();
    QString out;
    out.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        // For "%2F" i + 2 is 2 and the size is 3, so an escape at the very end still decodes. A
        // '%' that no hex number follows is copied as it stands.
        if (key[i] == u'%' && i + 2 < key.size()) {
            bool ok = false;
            const int code = key.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                // With the loop's own step this passes the whole escape, so its result is not
                // decoded again: "%252F" gives "%2F", not "/".
                i += 2;
                continue;
            }
        }
        out += key[i];
    }
    return out;
}

// One INI file opened for one operation. Qt shares the parsed file between instances
// in the process, so opening per call is cheap and no QObject outlives its thread.
struct Ini {
    explicit Ini(const QString& file) : s(file, QSettings::IniFormat) {}
    QSettings s;
    bool Sync() {
        // setValue and remove change only memory at first; sync brings the file up to date, and
        // the status afterwards tells whether that worked.
        s.sync();
        return s.status() == QSettings::NoError;
    }
};

bool GroupExists(QSettings& s, const QString& group) {
    // The root counts as existing even when the file is absent or empty, so creating an empty path
    // has nothing to write.
    if (group.isEmpty())
        return true;
    s.beginGroup(group);
    // A group has no record of its own in an INI file: it is there only while a key or sub-group
    // lies below it. That is why an empty key needs the marker.
    const bool exists = !s.childKeys().isEmpty() || !s.childGroups().isEmpty();
    s.endGroup();
    return exists;
}

QString Join(const QString& group, const QString& key) {
    return group.isEmpty() ? key : group + u'/' + key;
}

bool WriteTo(const QString& file, const QString& key, const QString& value) {
    Ini ini(file);
    if (!ini.s.isWritable())
        return false;
    ini.s.setValue(key, value);
    return ini.Sync();
}

// The files a scope reads, in order of preference, and the one it writes.
struct Files {
    QStringList read;
    QString write;
    QString fallback;   // machine scope only
};

QString SystemFileLocked();

// The program never writes the system file: machine-wide values it keeps (the last data
// set, ...) go to the per-user copy, whoever runs it, root included; the administrator's
// values are written by the administrator's tool alone (write empty otherwise).
Files FilesFor(ProfileScope scope) {
    // Reads Cfg() and the root, so the mutex must be held. An empty write path means the scope may
    // not write: WriteKeyLocked then answers false and RemovableFiles an empty list.
    Files f;
    if (scope == ProfileScope::User) {
        f.write = UserFileLocked();
        f.read = {f.write};
        return f;
    }
    const QString sys = SystemFileLocked();
    if (scope == ProfileScope::MachineAdmin) {
        f.read = {sys};
        if (Cfg().adminWrites)
            f.write = sys;
        return f;
    }
    f.fallback = FallbackFileLocked();
    // The copy comes first, so a value the program wrote hides the one in the system file.
    // Removing it from the copy lets the system file's value show again.
    f.read = {f.fallback, sys};
    f.write = f.fallback;
    return f;
}

// The test-hook library (never linked into the application) may place the
// system profile in a test's private folder.
SystemProfileInfo SystemProfileLocked() {
    SystemProfileInfo info;
    // The address is tested before the call because the hook need not be linked in; a false answer
    // goes on to the built-in places. The hook runs with the mutex held, so it must not call back
    // into a function that takes it.
    if (&testhook::TestSystemProfile && testhook::TestSystemProfile(RootLocked(), &info))
        return info;
    // The policy and credential files are derived from this file's folder, so another built-in
    // path moves them too. The administrator field stays empty here.
    info.file = QString::fromUtf8(kSystemFile);
    const QString dir = QFileInfo(info.file).absolutePath();
    info.auditFolder = QString::fromUtf8(kAuditFolder);
    info.policyFile = QDir(dir).filePath(QStringLiteral("security-policy.json"));
    info.credentialFile = QDir(dir).filePath(QStringLiteral("credentials"));
    info.passwordHelper = QString::fromUtf8(kPasswordHelper);
    return info;
}

QString SystemFileLocked() {
    return SystemProfileLocked().file;
}

// Writes one key (a value or the key marker) in a scope.
bool WriteKeyLocked(ProfileScope scope, const QString& key, const QString& value) {
    const Files f = FilesFor(scope);
    return !f.write.isEmpty() && WriteTo(f.write, key, value);
}

// The files a removal may change: the one the scope writes.
QStringList RemovableFiles(ProfileScope scope) {
    const QString file = FilesFor(scope).write;
    return file.isEmpty() ? QStringList() : QStringList{file};
}

bool KeyExistsLocked(ProfileScope scope, const QString& group) {
    for (const QString& file : FilesFor(scope).read) {
        Ini ini(file);
        if (GroupExists(ini.s, group))
            return true;
    }
    return false;
}

} // namespace

// --- Files -------------------------------------------------------------------

void SetProfileRoot(const QString& dir) {
    QMutexLocker l(&StoreMutex());
    Cfg().root = dir;
}

QString ProfileRoot() {
    QMutexLocker l(&StoreMutex());
    return RootLocked();
}

QString UserProfileFile() {
    QMutexLocker l(&StoreMutex());
    return UserFileLocked();
}

QString UserDataFolder() {
    QString root;
    {
        QMutexLocker l(&StoreMutex());
        root = RootLocked();
    }
    if (!root.isEmpty())
        return root;
    if (&testhook::TestUserDataFolder) {
        const QString test = testhook::TestUserDataFolder();
        if (!test.isEmpty())
            return test;
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : data;
}

QString SystemProfileFile() {
    QMutexLocker l(&StoreMutex());
    return SystemFileLocked();
}

QString SystemProfileFallbackFile() {
    QMutexLocker l(&StoreMutex());
    return FallbackFileLocked();
}

SystemProfileInfo SystemProfile() {
    QMutexLocker l(&StoreMutex());
    return SystemProfileLocked();
}

void AllowSystemProfileWrites(bool allow) {
    QMutexLocker l(&StoreMutex());
    Cfg().adminWrites = allow;
}

void SetProfileAppName(const QString& name) {
    QMutexLocker l(&StoreMutex());
    Cfg().appName = name;
}

QString ProfileAppName() {
    QMutexLocker l(&StoreMutex());
    return Cfg().appName;
}

// --- Keys and values ---------------------------------------------------------

QString NormalizeKeyPath(const QString& path) {
    QString p = path;
    // After the swap, splitting without empty parts drops doubled and outer separators: "\A\\B/"
    // becomes "A/B", and a lone "\" becomes the empty path, the root.
    p.replace(u'\\', u'/');
    return p.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

bool KeyExists(ProfileScope scope, const QString& path) {
    QMutexLocker l(&StoreMutex());
    return KeyExistsLocked(scope, NormalizeKeyPath(path));
}

bool CreateKey(ProfileScope scope, const QString& path) {
    const QString group = NormalizeKeyPath(path);
    QMutexLocker l(&StoreMutex());
    if (KeyExistsLocked(scope, group))
        return true;
    return WriteKeyLocked(scope, Join(group, kKeyMarker), QString());
}

bool DeleteKey(ProfileScope scope, const QString& path) {
    const QString group = NormalizeKeyPath(path);
    if (group.isEmpty())
        return false;   // the settings root itself is never removed
    QMutexLocker l(&StoreMutex());
    const QStringList files = RemovableFiles(scope);
    // Having no file to write is a failure, while a file that does not exist has nothing to remove
    // and leaves the answer true.
    bool ok = !files.isEmpty();
    for (const QString& file : files) {
        if (!QFileInfo::exists(file))
            continue;
        Ini ini(file);
        ini.s.remove(group);
        ok = ini.Sync() && ok;
    }
    return ok;
}

bool ReadValue(ProfileScope scope, const QString& path, const QString& name, QString& value) {
    const QString key = Join(NormalizeKeyPath(path), EscapeName(name));
    QMutexLocker l(&StoreMutex());
    for (const QString& file : FilesFor(scope).read) {
        Ini ini(file);
        // An invalid variant means the key is missing in this file, so the next one is tried. A
        // stored empty text is valid and ends the search.
        const QVariant v = ini.s.value(key);
        if (v.isValid()) {
            // A text with unquoted commas reads back as a list: join it again.
            value = v.metaType().id() == QMetaType::QStringList ? v.toStringList().join(u',')
                                                                 : v.toString();
            return true;
        }
    }
    return false;
}

bool WriteValue(ProfileScope scope, const QString& path, const QString& name, const QString& value) {
    const QString key = Join(NormalizeKeyPath(path), EscapeName(name));
    QMutexLocker l(&StoreMutex());
    return WriteKeyLocked(scope, key, value);
}

bool DeleteValue(ProfileScope scope, const QString& path, const QString& name) {
    const QString group = NormalizeKeyPath(path);
    const QString key = Join(group, EscapeName(name));
    QMutexLocker l(&StoreMutex());
    if (!KeyExistsLocked(scope, group))
        return false;
    // Only the file the scope writes is searched: for a Machine value that just the system file
    // holds, this stays false and so does the answer.
    bool found = false;
    bool ok = true;
    for (const QString& file : RemovableFiles(scope)) {
        if (!QFileInfo::exists(file))
            continue;
        Ini ini(file);
        if (!ini.s.contains(key))
            continue;
        found = true;
        // The key itself stays, as a registry key outlives its last value.
        ini.s.setValue(Join(group, kKeyMarker), QString());
        ini.s.remove(key);
        ok = ini.Sync() && ok;
    }
    return found && ok;
}

QStringList ValueNames(ProfileScope scope, const QString& path) {
    const QString group = NormalizeKeyPath(path);
    QMutexLocker l(&StoreMutex());
    QStringList names;
    for (const QString& file : FilesFor(scope).read) {
        Ini ini(file);
        // Inside the group childKeys gives the bare value names and leaves out sub-keys. The group
        // needs no closing, as the Ini ends with this turn of the loop.
        if (!group.isEmpty())
            ini.s.beginGroup(group);
        for (const QString& k : ini.s.childKeys()) {
            if (k == kKeyMarker)
                continue;
            const QString n = UnescapeName(k);
            if (!names.contains(n))
                names.append(n);
        }
    }
    return names;
}

// --- Framework profile -------------------------------------------------------

namespace {
QString SectionPath(const QString& section) {
    // ProfileAppName takes the mutex and releases it again, so this must run without it held. The
    // callers meet that, since arguments are evaluated before ReadValue or WriteValue locks.
    return ProfileAppName() + u'\\' + section;
}
} // namespace

int GetProfileInt(const QString& section, const QString& entry, int defaultValue) {
    QString text;
    if (!ReadValue(ProfileScope::User, SectionPath(section), entry, text))
        return defaultValue;
    qint64 v = 0;
    // The limits of int make the cast below exact; a text such as "3000000000" or "12a" gives the
    // default instead.
    if (!ProfileTextToInt(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v))
        return defaultValue;
    return static_cast<int>(v);
}

bool WriteProfileInt(const QString& section, const QString& entry, int value) {
    return WriteValue(ProfileScope::User, SectionPath(section), entry, IntToProfileText(value));
}

QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue) {
    QString text;
    if (!ReadValue(ProfileScope::User, SectionPath(section), entry, text))
        return defaultValue;
    return text;
}

bool WriteProfileString(const QString& section, const QString& entry, const QString& value) {
    return WriteValue(ProfileScope::User, SectionPath(section), entry, value);
}

// --- Value texts -------------------------------------------------------------

QString IntToProfileText(qint64 value) {
    return QString::number(value);
}

bool ProfileTextToInt(const QString& text, qint64 minValue, qint64 maxValue, qint64& value) {
    bool ok = false;
    // Texts beyond 64 bits fail here already. The caller's variable is set only after the range
    // check, so a failure leaves it as it was.
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok || v < minValue || v > maxValue)
        return false;
    value = v;
    return true;
}

QString DoubleToProfileText(double value) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // -0 compares equal to 0, so only the sign bit tells them apart; it gets its own text to keep
    // that sign.
    if (value == 0.0 && std::signbit(value))
        return QStringLiteral("-0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool ProfileTextToDouble(const QString& text, double& value) {
    const QString t = text.trimmed().toLower();
    if (t == u"nan") {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (t == u"inf" || t == u"+inf") {
        value = std::numeric_limits<double>::infinity();
        return true;
    }
    if (t == u"-inf") {
        value = -std::numeric_limits<double>::infinity();
        return true;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);   // C locale, no group separators
    if (!ok)
        return false;
    // Takes the sign of a zero from the text, so the "-0" written by DoubleToProfileText comes
    // back as -0 whatever sign the parser gave it.
    value = (v == 0.0 && t.startsWith(u'-')) ? -0.0 : v;
    return true;
}

} // namespace platform
