/*
 * Exercises CFRegKey, a key and value store addressed by root and path, and the suite getters that
 * read their settings from such keys. The first group writes values through one key object and
 * reads them back as the same or another type. The second plants texts below kSuiteSettingsKey
 * with SetSuite, then calls free getters that take no key and must look the values up themselves.
 * Both fixtures are aliases of ProfileTest, and the tests rely on starting with nothing stored,
 * since they check missing keys and defaults first. Calls that return a number report success as
 * nonzero.
 */
#include "suite/setlan/Setlan.h"
#include "platform/Profile.h"
#include "platform/ProfileFixture.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using platform::ProfileScope;

using RegKey = ProfileTest;

TEST_F(RegKey, OpenWithoutCreateFailsOnMissingKeyAndCreatesNothing) {
    // The last two arguments decide the outcome here: with 0, 0 a missing path gives an invalid
    // object, with 1, 1 the same path is created.
    CFRegKey missing(HKEY_CURRENT_USER, "Merovan\\Display Options\\Chro\\Labels", 0, 0);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.WriteInt("Time", 1), 0) << "an invalid key cannot be written";
    // 5 is a marker: it must survive the failed read and turn into 1 once the value exists.
    int v = 5;
    EXPECT_EQ(missing.ReadInt("Time", v), 0);
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(platform::KeyExists(ProfileScope::User, "Merovan\\Display Options\\Chro\\Labels"));
    // The parent is checked too, because a nested open could leave the upper levels behind even
    // when the last one fails.
    EXPECT_FALSE(platform::KeyExists(ProfileScope::User, "Merovan\\Display Options"));

    CFRegKey created(HKEY_CURRENT_USER, "Merovan\\Display Options\\Chro\\Labels", 1, 1);
    EXPECT_TRUE(created.IsValid());
    EXPECT_NE(created.WriteInt("Time", 1), 0);
    // The first object is still open, so this also shows that a write is visible to a second
    // object at once.
    CFRegKey reopened(HKEY_CURRENT_USER, "Merovan\\Display Options\\Chro\\Labels", 0, 0);
    EXPECT_TRUE(reopened.IsValid()) << "a created key exists even before it holds a value";
    EXPECT_NE(reopened.ReadInt("Time", v), 0);
    EXPECT_EQ(v, 1);

    // Nothing is ever written to this key, so its existence cannot depend on holding a value.
    CFRegKey emptyKey(HKEY_CURRENT_USER, "Merovan\\Display Options\\Spec\\Axes", 1, 1);
    EXPECT_TRUE(CFRegKey(HKEY_CURRENT_USER, "Merovan\\Display Options\\Spec\\Axes", 0, 0).IsValid());
}

TEST_F(RegKey, RootsAreSeparate) {
    // The path starts with a backslash here and is read back without one below; both must name the
    // same key.
    CFRegKey machine(HKEY_LOCAL_MACHINE, "\\DataSetList\\DataSetListDlg", 1, 1);
    ASSERT_TRUE(machine.IsValid());
    ASSERT_NE(machine.WriteStr("Selected Name", "Study 7"), 0);
    EXPECT_FALSE(CFRegKey(HKEY_CURRENT_USER, "\\DataSetList\\DataSetListDlg", 0, 0).IsValid());
    QString name;
    EXPECT_NE(CFRegKey(HKEY_LOCAL_MACHINE, "DataSetList\\DataSetListDlg", 0, 0).ReadStr("Selected Name", name), 0);
    EXPECT_EQ(name, "Study 7");
}

TEST_F(RegKey, FailedReadsAreDetectedAndLeaveTheOutputAlone) {
    CFRegKey key(HKEY_CURRENT_USER, "Ostrel\\Settings", 1, 1);
    ASSERT_TRUE(key.IsValid());
    key.WriteStr("Text", "abc");
    key.WriteStr("Fraction", "1.5");
    // This is 2^32, one above the largest quint32. Both integer readers must refuse it instead of
    // wrapping to 0, while the double reader takes it.
    key.WriteStr("Huge", "4294967296");
    key.WriteStr("Empty", "");
    // A stored double can also be read as text, but 2.5 has a fraction, so the integer readers
    // fail on it.
    key.WriteDouble("Double", 2.5);

    struct Case { const char* name; bool intOk, dwordOk, doubleOk, strOk; };
    const Case cases[] = {
        {"Missing", false, false, false, false},
        {"Text", false, false, false, true},
        {"Fraction", false, false, true, true},
        {"Huge", false, false, true, true},
        {"Empty", false, false, false, true},
        {"Double", false, false, true, true},
    };
    for (const Case& c : cases) {
        // Each output starts with a value that no entry holds, so a reader that fails yet still
        // assigns is noticed.
        int i = -7;
        quint32 d = 77;
        double x = -7.5;
        QString s = "keep";
        EXPECT_EQ(key.ReadInt(c.name, i) != 0, c.intOk) << c.name;
        EXPECT_EQ(key.ReadDword(c.name, d) != 0, c.dwordOk) << c.name;
        EXPECT_EQ(key.ReadDouble(c.name, x) != 0, c.doubleOk) << c.name;
        EXPECT_EQ(key.ReadStr(c.name, s) != 0, c.strOk) << c.name;
        if (!c.intOk) { EXPECT_EQ(i, -7) << c.name; }
        if (!c.dwordOk) { EXPECT_EQ(d, 77u) << c.name; }
        if (!c.doubleOk) { EXPECT_EQ(x, -7.5) << c.name; }
        if (!c.strOk) { EXPECT_EQ(s, "keep") << c.name; }
    }
    // An empty text counts as a successful read and replaces "keep", which sets it apart from a
    // missing value.
    QString s = "keep";
    EXPECT_NE(key.ReadStr("Empty", s), 0);
    EXPECT_EQ(s, "");
}

TEST_F(RegKey, IntegersAndColoursShareTheir32Bits) {
    CFRegKey key(HKEY_CURRENT_USER, "Merovan\\Display Options\\Chro\\Colors", 1, 1);
    struct Case { int i; quint32 d; };
    // Each pair is one bit pattern seen as signed and unsigned: -1 is 0xFFFFFFFF, and the smallest
    // int is 0x80000000.
    const Case cases[] = {
        {0, 0u}, {-1, 0xFFFFFFFFu}, {std::numeric_limits<int>::min(), 0x80000000u},
        {std::numeric_limits<int>::max(), 0x7FFFFFFFu}, {0x00FF00, 0x00FF00u},
    };
    for (const Case& c : cases) {
        int i = 0;
        quint32 d = 0;
        ASSERT_NE(key.WriteInt("V", c.i), 0);
        ASSERT_NE(key.ReadInt("V", i), 0);
        ASSERT_NE(key.ReadDword("V", d), 0);
        EXPECT_EQ(i, c.i);
        EXPECT_EQ(d, c.d);
        // Now the other direction: written unsigned, read as both. Values above 0x7FFFFFFF must
        // come back as negative ints instead of failing the range check.
        ASSERT_NE(key.WriteDword("TraceColor0", c.d), 0);
        ASSERT_NE(key.ReadDword("TraceColor0", d), 0);
        ASSERT_NE(key.ReadInt("TraceColor0", i), 0);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(i, c.i);
    }
}

TEST_F(RegKey, DoublesRoundTripBitForBit) {
    CFRegKey key(HKEY_CURRENT_USER, "Merovan\\Display Options\\Spec\\Normalization", 1, 1);
    // Values that a short decimal format would damage: many significant digits, the extremes of
    // the range, a signed zero and an infinity.
    const double values[] = {
        0.0, -0.0, 0.1, 0.3, 1.0 / 3.0, 99.99999999999999, -1234.5678e-30,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::epsilon(), -std::numeric_limits<double>::infinity(),
    };
    for (double d : values) {
        ASSERT_NE(key.WriteDouble("Max Y", d), 0);
        double back = 12345.0;
        ASSERT_NE(key.ReadDouble("Max Y", back), 0);
        // Compares bytes because == treats 0.0 and -0.0 as equal and would miss a lost sign.
        EXPECT_EQ(std::memcmp(&d, &back, sizeof d), 0) << d;
    }
}

TEST_F(RegKey, TextsRoundTrip) {
    CFRegKey key(HKEY_CURRENT_USER, "Merovan\\Display Options\\Chro\\Axes", 1, 1);
    // Outer spaces, a line break and a non-ASCII letter must survive. The null QString may come
    // back as an empty one, since Qt compares the two as equal.
    for (const QString& t : {QString("Time (min)"), QString("Relative Abundance, %"), QString(" x "),
                            QString("µV\nline 2"), QString()}) {
        ASSERT_NE(key.WriteStr("XAxesName", t), 0);
        QString back = "other";
        ASSERT_NE(key.ReadStr("XAxesName", back), 0);
        EXPECT_EQ(back, t);
    }
    // Deleting the last value must leave the key itself in place.
    EXPECT_NE(key.DeleteValue("XAxesName"), 0);
    EXPECT_EQ(key.HasValue("XAxesName"), 0);
    EXPECT_TRUE(CFRegKey(HKEY_CURRENT_USER, "Merovan\\Display Options\\Chro\\Axes", 0, 0).IsValid());
}

// --- Suite getters ---------------------------------------------------------

using SuiteSettings = ProfileTest;

namespace {
// Stores a setting as text, numbers included, so the getters have to parse it. An empty sub means
// the suite key itself; "Devices\\3" means the key two levels below it.
void SetSuite(HKEY root, const QString& sub, const QString& name, const QString& value) {
    const QString path = sub.isEmpty() ? QString(kSuiteSettingsKey) : QString(kSuiteSettingsKey) + "\\" + sub;
    CFRegKey key(root, path, 1, 1);
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_NE(key.WriteStr(name, value), 0);
}
} // namespace

TEST_F(SuiteSettings, DefaultsWithNothingSetUp) {
    EXPECT_EQ(GetPelorixMassPrecision(), 2);
    EXPECT_EQ(GetPelorixMassResolution(), 500.0);
    EXPECT_EQ(GetPelorixMassResolutionUnit(), 0);
    EXPECT_EQ(GetPelorixRetentionTimePrecision(), 2);
    EXPECT_EQ(GetPelorixHTMLHelpFile(), "");
    EXPECT_EQ(GetPelorixDefaultIsLabelFromDetectorForDevice(0), 1);
    EXPECT_EQ(GetPelorixDefaultScalingForDevice(0), 0);
    EXPECT_FALSE(GetPelorixDefaultUserLabelForDevice(0).isEmpty());
    EXPECT_EQ(GetPelorixDefaultPeakDetectionTypeForDevice(3), 0);
    // Unlike ReadStr, which leaves its output alone on failure, this getter clears it.
    QString program = "stale";
    EXPECT_EQ(GetDremsaProgramPathName(program), 0);
    EXPECT_EQ(program, "");
    EXPECT_EQ(GetDremsaTemplateExtension(), ".xrt");
    EXPECT_EQ(GetDremsaTemplateFilter(), "Report Templates (*.xrt)|*.xrt|");
}

TEST_F(SuiteSettings, FoldersDefaultBelowTheDataFolderAndAreCreated) {
    struct Case { QString (*get)(); const char* leaf; };
    const Case cases[] = {{GetPelorixDataPath, "Data"}, {GetPelorixMethodPath, "Methods"},
                          {GetPelorixTemplatesPath, "Templates"}};
    for (const Case& c : cases) {
        const QString path = c.get();
        EXPECT_TRUE(path.startsWith(Dir())) << path.toStdString();
        EXPECT_TRUE(path.endsWith(QString(c.leaf) + "/")) << path.toStdString();
        // The getter alone makes the folder; the test never creates it.
        EXPECT_TRUE(QFileInfo(path).isDir()) << path.toStdString();
    }
    const QString mine = QDir(Dir()).filePath("my data");
    // Stored without a closing slash, returned with one.
    SetSuite(HKEY_LOCAL_MACHINE, "", "Data Path", mine);
    EXPECT_EQ(GetPelorixDataPath(), mine + "/");
    EXPECT_TRUE(QFileInfo(mine).isDir());
}

TEST_F(SuiteSettings, UserValuesWinOverMachineValuesAndBadValuesGiveDefaults) {
    SetSuite(HKEY_LOCAL_MACHINE, "", "Mass Precision", "3");
    EXPECT_EQ(GetPelorixMassPrecision(), 3);
    // The machine's 3 is still stored, so the 4 shows precedence and not replacement.
    SetSuite(HKEY_CURRENT_USER, "", "Mass Precision", "4");
    EXPECT_EQ(GetPelorixMassPrecision(), 4);

    struct Case { const char* name; const char* text; int (*get)(); int expected; };
    // Rows run in order on the same values, so a rejected text must give the default and not the 3
    // read before. Unit 7 is a valid number but still falls back to 0.
    const Case cases[] = {
        {"Retention Time Precision", "3", GetPelorixRetentionTimePrecision, 3},
        {"Retention Time Precision", "", GetPelorixRetentionTimePrecision, 2},
        {"Retention Time Precision", "two", GetPelorixRetentionTimePrecision, 2},
        {"Retention Time Precision", "-1", GetPelorixRetentionTimePrecision, 2},
        {"Mass Tolerance Unit", "1", GetPelorixMassResolutionUnit, 1},
        {"Mass Tolerance Unit", "7", GetPelorixMassResolutionUnit, 0},
    };
    for (const Case& c : cases) {
        SetSuite(HKEY_CURRENT_USER, "", c.name, c.text);
        EXPECT_EQ(c.get(), c.expected) << c.name << " = '" << c.text << "'";
    }
    SetSuite(HKEY_CURRENT_USER, "", "Mass Tolerance", "0.25");
    EXPECT_EQ(GetPelorixMassResolution(), 0.25);
}

TEST_F(SuiteSettings, PerDetectorAndReportProgramValues) {
    SetSuite(HKEY_LOCAL_MACHINE, "Devices\\3", "User Label", "mAU");
    SetSuite(HKEY_LOCAL_MACHINE, "Devices\\3", "Scaling", "1");
    SetSuite(HKEY_LOCAL_MACHINE, "Devices\\3", "Peak Detection Type", "2");
    // The default is 1, so a stored 0 must count as a value and not as unset.
    SetSuite(HKEY_LOCAL_MACHINE, "Devices\\3", "Label From Detector", "0");
    EXPECT_EQ(GetPelorixDefaultUserLabelForDevice(3), "mAU");
    EXPECT_EQ(GetPelorixDefaultScalingForDevice(3), 1);
    EXPECT_EQ(GetPelorixDefaultPeakDetectionTypeForDevice(3), 2);
    EXPECT_EQ(GetPelorixDefaultIsLabelFromDetectorForDevice(3), 0);
    EXPECT_EQ(GetPelorixDefaultPeakDetectionTypeForDevice(0), 0) << "other detectors keep defaults";

    // The report program is the administrator's: the user's values name none.
    SetSuite(HKEY_CURRENT_USER, "Dremsa", "Program Path", "/home/me/fake");
    SetSuite(HKEY_LOCAL_MACHINE, "Dremsa", "Program Path", "/home/me/fake");
    QString program;
    EXPECT_EQ(GetDremsaProgramPathName(program), 0);
    EXPECT_EQ(program, "");
    // Writing to the MachineAdmin scope is switched on for this one write only.
    platform::AllowSystemProfileWrites(true);
    ASSERT_TRUE(platform::WriteValue(ProfileScope::MachineAdmin, "Suite Settings\\Dremsa", "Program Path",
                                     "/opt/report tool/bin/run"));
    platform::AllowSystemProfileWrites(false);
    SetSuite(HKEY_LOCAL_MACHINE, "Dremsa", "Template Extension", ".qrt");
    // Both fake paths are still stored, yet the administrator's path is the one returned.
    EXPECT_NE(GetDremsaProgramPathName(program), 0);
    EXPECT_EQ(program, "/opt/report tool/bin/run");
    EXPECT_EQ(GetDremsaTemplateExtension(), ".qrt");
    // Without a stored filter, the text is built from the extension, so .qrt appears in both
    // halves.
    EXPECT_EQ(GetDremsaTemplateFilter(), "Report Templates (*.qrt)|*.qrt|");
    SetSuite(HKEY_LOCAL_MACHINE, "Dremsa", "Template Filter", "Q (*.qrt)|*.qrt");
    // A stored filter replaces the built one and gains the closing bar it lacked.
    EXPECT_EQ(GetDremsaTemplateFilter(), "Q (*.qrt)|*.qrt|");
}
