/*
 * Maps registry-style calls onto the platform's profile storage, where each value is a text. The
 * typed methods convert and leave the storage to ReadRaw and WriteRaw, which refuse everything
 * once the constructor has left m_valid false.
 */
#include "suite/setlan/Setlan.h"

#include "platform/Profile.h"

#include <limits>

using platform::ProfileScope;

namespace {

// Anything but the machine root maps to the user scope. That is sound only because the constructor
// leaves a key with another root invalid, and m_valid is tested before each later call.
ProfileScope ScopeOf(HKEY root) {
    return root == HKEY_LOCAL_MACHINE ? ProfileScope::Machine : ProfileScope::User;
}

// Ints and DWORDs share the registry's 32-bit value: accept either range.
constexpr qint64 kMin32 = std::numeric_limits<qint32>::min();
// The lower bound is the signed minimum and the upper one the unsigned maximum, so "-1" and
// "4294967295" are both accepted and stand for the same 32 bits.
constexpr qint64 kMax32 = std::numeric_limits<quint32>::max();

} // namespace

CFRegKey::CFRegKey(HKEY root, const QString& path, int create, int /*access*/)
    : m_root(root), m_path(path) {
    if (root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE)
        return;
    const ProfileScope scope = ScopeOf(root);
    // A failed creation leaves the key invalid, just like a missing key that was only opened.
    m_valid = create ? platform::CreateKey(scope, path) : platform::KeyExists(scope, path);
}

bool CFRegKey::ReadRaw(const QString& name, QString& text) const {
    return m_valid && platform::ReadValue(ScopeOf(m_root), m_path, name, text);
}

bool CFRegKey::WriteRaw(const QString& name, const QString& text) {
    return m_valid && platform::WriteValue(ScopeOf(m_root), m_path, name, text);
}

int CFRegKey::ReadInt(const QString& name, int& value) const {
    QString text;
    qint64 v = 0;
    if (!ReadRaw(name, text) || !platform::ProfileTextToInt(text, kMin32, kMax32, v))
        return 0;
    // Going through quint32 keeps the low 32 bits: 4294967295 becomes -1, and ReadDword turns it
    // back into 4294967295.
    value = static_cast<int>(static_cast<quint32>(v));
    return 1;
}

int CFRegKey::WriteInt(const QString& name, int value) {
    return WriteRaw(name, platform::IntToProfileText(value)) ? 1 : 0;
}

// The same 32 bits as ReadInt reads.
int CFRegKey::ReadDword(const QString& name, quint32& value) const {
    int n = 0;
    if (!ReadInt(name, n))
        return 0;
    value = static_cast<quint32>(n);
    return 1;
}

int CFRegKey::WriteDword(const QString& name, quint32 value) {
    return WriteRaw(name, platform::IntToProfileText(value)) ? 1 : 0;
}

int CFRegKey::ReadDouble(const QString& name, double& value) const {
    QString text;
    // Parsed into a local, so a text that is no number cannot disturb the caller's value.
    double v = 0.0;
    if (!ReadRaw(name, text) || !platform::ProfileTextToDouble(text, v))
        return 0;
    value = v;
    return 1;
}

int CFRegKey::WriteDouble(const QString& name, double value) {
    return WriteRaw(name, platform::DoubleToProfileText(value)) ? 1 : 0;
}

int CFRegKey::ReadStr(const QString& name, QString& value) const {
    QString text;
    if (!ReadRaw(name, text))
        return 0;
    value = text;
    return 1;
}

int CFRegKey::WriteStr(const QString& name, const QString& value) {
    return WriteRaw(name, value) ? 1 : 0;
}

int CFRegKey::DeleteValue(const QString& name) {
    return m_valid && platform::DeleteValue(ScopeOf(m_root), m_path, name) ? 1 : 0;
}

// Tests for presence only: a text that ReadInt would reject still counts.
int CFRegKey::HasValue(const QString& name) const {
    QString text;
    return ReadRaw(name, text) ? 1 : 0;
}
