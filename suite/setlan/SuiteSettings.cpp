#include "suite/setlan/Setlan.h"

#include "platform/Profile.h"

#include <QDir>
#include <QStandardPaths>

namespace {

const QString kSuite = QString::fromLatin1(kSuiteSettingsKey);

// Reads a value of the suite's settings: the user's first, then the machine's.
bool ReadSuite(const QString& subKey, const QString& name, QString& text) {
    const QString path = subKey.isEmpty() ? kSuite : kSuite + u'\\' + subKey;
    return platform::ReadValue(platform::ProfileScope::User, path, name, text) ||
           platform::ReadValue(platform::ProfileScope::Machine, path, name, text);
}

int ReadSuiteInt(const QString& subKey, const QString& name, int minValue, int maxValue, int def) {
    QString text;
    qint64 v = 0;
    if (!ReadSuite(subKey, name, text) || !platform::ProfileTextToInt(text, minValue, maxValue, v))
        return def;
    return static_cast<int>(v);
}

QString ReadSuiteStr(const QString& subKey, const QString& name, const QString& def) {
    QString text;
    return ReadSuite(subKey, name, text) ? text : def;
}

QString DeviceKey(int detectorType) {
    return QStringLiteral("Devices\\%1").arg(detectorType);
}

// The folder that holds the suite's default folders.
QString SuiteDataRoot() {
    const QString root = platform::ProfileRoot();
    if (!root.isEmpty())
        return QDir(root).filePath(QStringLiteral("Dravell/Pelorix"));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Dravell/Pelorix"));
}

// A configured folder, or the default one below the data root; created when missing.
QString SuiteFolder(const QString& valueName, const QString& defaultLeaf) {
    QString path = ReadSuiteStr(QString(), valueName, QString()).trimmed();
    if (path.isEmpty())
        path = QDir(SuiteDataRoot()).filePath(defaultLeaf);
    path = QDir::cleanPath(QDir::fromNativeSeparators(path));
    QDir().mkpath(path);
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

} // namespace

// "Mass Precision"
int GetPelorixMassPrecision() {
    return ReadSuiteInt(QString(), QStringLiteral("Mass Precision"), 0, 10, 2);
}

// "Mass Tolerance"
double GetPelorixMassResolution() {
    QString text;
    double v = 0.0;
    if (ReadSuite(QString(), QStringLiteral("Mass Tolerance"), text) &&
        platform::ProfileTextToDouble(text, v) && v >= 0.0 && v < 1e12)
        return v;
    return 500.0;
}

// "Mass Tolerance Unit": 0 MMU, 1 PPM
int GetPelorixMassResolutionUnit() {
    return ReadSuiteInt(QString(), QStringLiteral("Mass Tolerance Unit"), 0, 1, 0);
}

// "Retention Time Precision"
int GetPelorixRetentionTimePrecision() {
    return ReadSuiteInt(QString(), QStringLiteral("Retention Time Precision"), 0, 10, 2);
}

// "Data Path", "Method Path", "Templates Path"
QString GetPelorixDataPath() {
    return SuiteFolder(QStringLiteral("Data Path"), QStringLiteral("Data"));
}
QString GetPelorixMethodPath() {
    return SuiteFolder(QStringLiteral("Method Path"), QStringLiteral("Methods"));
}
QString GetPelorixTemplatesPath() {
    return SuiteFolder(QStringLiteral("Templates Path"), QStringLiteral("Templates"));
}

// "HTML Help File"
QString GetPelorixHTMLHelpFile() {
    return ReadSuiteStr(QString(), QStringLiteral("HTML Help File"), QString()).trimmed();
}

// "Devices\<type>": "Label From Detector", "Scaling", "User Label", "Mass Label",
// "Peak Detection Type"
int GetPelorixDefaultIsLabelFromDetectorForDevice(int detectorType) {
    return ReadSuiteInt(DeviceKey(detectorType), QStringLiteral("Label From Detector"), 0, 1, 1);
}

int GetPelorixDefaultScalingForDevice(int detectorType) {
    return ReadSuiteInt(DeviceKey(detectorType), QStringLiteral("Scaling"), 0, 1000, 0);
}

QString GetPelorixDefaultUserLabelForDevice(int detectorType) {
    QString def;
    switch (detectorType) {
    case 0: def = QStringLiteral("Relative Abundance"); break;
    case 3: def = QStringLiteral("Absorbance"); break;
    default: def = QStringLiteral("Intensity"); break;
    }
    return ReadSuiteStr(DeviceKey(detectorType), QStringLiteral("User Label"), def);
}

QString GetPelorixDefaultMassLabelForDevice(int detectorType) {
    const QString def = detectorType == 3 ? QStringLiteral("Wavelength (nm)") : QStringLiteral("m/z");
    return ReadSuiteStr(DeviceKey(detectorType), QStringLiteral("Mass Label"), def);
}

int GetPelorixDefaultPeakDetectionTypeForDevice(int detectorType) {
    // Only the three algorithms the settings sheets offer (0..2) are accepted.
    return ReadSuiteInt(DeviceKey(detectorType), QStringLiteral("Peak Detection Type"), 0, 2, 0);
}

// "Dremsa": "Program Path", "Template Extension", "Template Filter"
int GetDremsaProgramPathName(QString& path) {
    // The program that makes signed reports is the administrator's: read from the system
    // profile only, never from a value the user can set.
    path.clear();
    platform::ReadValue(platform::ProfileScope::MachineAdmin, kSuite + QStringLiteral("\\Dremsa"),
                        QStringLiteral("Program Path"), path);
    path = path.trimmed();
    return path.isEmpty() ? 0 : 1;
}

QString GetDremsaTemplateExtension() {
    const QString ext =
        ReadSuiteStr(QStringLiteral("Dremsa"), QStringLiteral("Template Extension"), QString()).trimmed();
    return ext.isEmpty() ? QStringLiteral(".xrt") : ext;
}

QString GetDremsaTemplateFilter() {
    QString filter = ReadSuiteStr(QStringLiteral("Dremsa"), QStringLiteral("Template Filter"), QString());
    if (filter.isEmpty()) {
        const QString ext = GetDremsaTemplateExtension();
        const QString pattern = ext.startsWith(u'.') ? u'*' + ext : QStringLiteral("*.") + ext;
        filter = QStringLiteral("Report Templates (%1)|%1|").arg(pattern);
    }
    if (!filter.endsWith(u'|'))
        filter += u'|';
    return filter;
}
