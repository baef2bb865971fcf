#include "platform/Profile.h"
#include "ProfileFixture.h"
#include "hooks/TestSystemProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

using namespace platform;

using ProfileStorage = ProfileTest;

TEST_F(ProfileStorage, FilesLieBelowTheRedirectedRoot) {
    EXPECT_EQ(UserProfileFile(), QDir(Dir()).filePath("Dravell/Pelorix.ini"));
    EXPECT_EQ(SystemProfileFile(), QDir(Dir()).filePath("Dravell/Pelorix-system.ini"));
    EXPECT_TRUE(SystemProfileFallbackFile().startsWith(Dir()));

    qputenv("MEROVAN_PROFILE_DIR", QByteArray("/nonexistent/other"));
    EXPECT_EQ(ProfileRoot(), Dir()) << "SetProfileRoot wins over the environment";
    SetProfileRoot(QString());
    EXPECT_EQ(ProfileRoot(), "/nonexistent/other");
    qunsetenv("MEROVAN_PROFILE_DIR");
    SetProfileRoot(Dir());
}

TEST_F(ProfileStorage, FrameworkProfileRoundTripsBelowTheApplicationKey) {
    EXPECT_EQ(GetProfileInt("Options", "Warnings", 0xFFFF), 0xFFFF);
    EXPECT_EQ(GetProfileString("Options", "DataPath", "dflt"), "dflt");

    ASSERT_TRUE(WriteProfileInt("Options", "Warnings", 0x7F7F));
    ASSERT_TRUE(WriteProfileInt("Options", "Negative", -42));
    ASSERT_TRUE(WriteProfileString("Options", "DataPath", "/data/my batch, \"Q1\"/"));
    ASSERT_TRUE(WriteProfileString("Settings", "Window", "10,20,300,400"));
    EXPECT_EQ(GetProfileInt("Options", "Warnings", 0), 0x7F7F);
    EXPECT_EQ(GetProfileInt("Options", "Negative", 0), -42);
    EXPECT_EQ(GetProfileString("Options", "DataPath"), "/data/my batch, \"Q1\"/");
    EXPECT_EQ(GetProfileString("Settings", "Window"), "10,20,300,400");

    // A text where an integer is expected gives the default.
    ASSERT_TRUE(WriteProfileString("Options", "ViewAllSamples", "yes"));
    EXPECT_EQ(GetProfileInt("Options", "ViewAllSamples", 1), 1);

    // Stored in nested groups of the per-user INI file.
    QSettings raw(UserProfileFile(), QSettings::IniFormat);
    EXPECT_EQ(raw.value("Merovan/Options/Warnings").toString(), "32639");
    EXPECT_EQ(raw.value("Merovan/Settings/Window").toString(), "10,20,300,400");
}

TEST_F(ProfileStorage, TextsRoundTripExactly) {
    const QString texts[] = {
        "", " leading and trailing ", "a,b,c", "line\nbreak\ttab", "@Variant(bogus)",
        "back\\slash/slash", "Ünïcødé µg/mL", "%20 not an escape", "\"quoted\"", ";#comment",
    };
    int i = 0;
    for (const QString& t : texts) {
        const QString name = QString("Text%1").arg(i++);
        ASSERT_TRUE(WriteValue(ProfileScope::User, "Merovan\\Texts", name, t));
        QString back = "untouched";
        ASSERT_TRUE(ReadValue(ProfileScope::User, "Merovan\\Texts", name, back)) << t.toStdString();
        EXPECT_EQ(back, t);
    }
}

TEST_F(ProfileStorage, KeysBehaveLikeRegistryKeys) {
    const QString key = "Merovan\\Display Options\\Chro\\Labels";
    EXPECT_FALSE(KeyExists(ProfileScope::User, key));
    ASSERT_TRUE(CreateKey(ProfileScope::User, key));
    EXPECT_TRUE(KeyExists(ProfileScope::User, key)) << "an empty created key exists";
    EXPECT_TRUE(KeyExists(ProfileScope::User, "Merovan/Display Options")) << "its parents exist";
    EXPECT_TRUE(KeyExists(ProfileScope::User, "\\Merovan\\\\Display Options\\")) << "empty levels ignored";
    EXPECT_FALSE(KeyExists(ProfileScope::User, "Merovan\\Display Options\\Spec"));
    EXPECT_TRUE(ValueNames(ProfileScope::User, key).isEmpty());

    // Value names that look like paths or reserved names stay single values.
    const QString names[] = {"a/b", "c\\d", ".key", ".default", "", "100%", "Trace Color 1"};
    for (const QString& n : names)
        ASSERT_TRUE(WriteValue(ProfileScope::User, key, n, "v:" + n));
    for (const QString& n : names) {
        QString v;
        ASSERT_TRUE(ReadValue(ProfileScope::User, key, n, v)) << n.toStdString();
        EXPECT_EQ(v, "v:" + n);
    }
    EXPECT_FALSE(KeyExists(ProfileScope::User, key + "\\a"));
    QStringList got = ValueNames(ProfileScope::User, key);
    got.sort();
    QStringList want(std::begin(names), std::end(names));
    want.sort();
    EXPECT_EQ(got, want);

    // Deleting the last value keeps the key; deleting the key removes its values.
    for (const QString& n : names)
        EXPECT_TRUE(DeleteValue(ProfileScope::User, key, n));
    EXPECT_FALSE(DeleteValue(ProfileScope::User, key, "a/b")) << "already gone";
    EXPECT_TRUE(KeyExists(ProfileScope::User, key));
    ASSERT_TRUE(WriteValue(ProfileScope::User, key, "x", "1"));
    ASSERT_TRUE(DeleteKey(ProfileScope::User, "Merovan\\Display Options"));
    EXPECT_FALSE(KeyExists(ProfileScope::User, key));
    QString v;
    EXPECT_FALSE(ReadValue(ProfileScope::User, key, "x", v));
}

namespace {
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Whoever runs the program (root included, whom no file mode stops), it keeps its own
// machine-wide values in the user's copy: the system profile is the administrator's.
TEST_F(ProfileStorage, TheProgramNeverWritesTheSystemProfile) {
    const QString sys = SystemProfileFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(sys).path()));
    {
        QSettings admin(sys, QSettings::IniFormat);
        admin.setValue("Compliance/AuditFolder", "/srv/audit");
        admin.setValue("DataSetList/DataSetListDlg/Selected Name", "Admin");
        admin.setValue("DataSetList/DataSetVals/Display Name", "Project");
    }
    ASSERT_TRUE(QFileInfo(sys).isWritable());
    const QByteArray before = FileBytes(sys);

    EXPECT_TRUE(WriteValue(ProfileScope::Machine, "\\DataSetList\\DataSetListDlg", "Selected Name", "Mine"));
    EXPECT_TRUE(CreateKey(ProfileScope::Machine, "DataSetList\\Other"));
    EXPECT_TRUE(DeleteKey(ProfileScope::Machine, "DataSetList\\Other"));
    // Nothing but the administrator's tool writes the administrator's values.
    EXPECT_FALSE(WriteValue(ProfileScope::MachineAdmin, "Compliance", "DatabaseNotInUse", "1"));
    EXPECT_FALSE(DeleteValue(ProfileScope::MachineAdmin, "Compliance", "AuditFolder"));
    EXPECT_FALSE(DeleteKey(ProfileScope::MachineAdmin, "Compliance"));
    EXPECT_EQ(FileBytes(sys), before);

    // The user's copy wins for what it holds; the rest comes from the system profile.
    QString v;
    EXPECT_FALSE(ReadValue(ProfileScope::User, "DataSetList\\DataSetListDlg", "Selected Name", v));
    ASSERT_TRUE(ReadValue(ProfileScope::Machine, "DataSetList\\DataSetListDlg", "Selected Name", v));
    EXPECT_EQ(v, "Mine");
    ASSERT_TRUE(ReadValue(ProfileScope::Machine, "DataSetList\\DataSetVals", "Display Name", v));
    EXPECT_EQ(v, "Project");
    {
        QSettings copy(SystemProfileFallbackFile(), QSettings::IniFormat);
        EXPECT_EQ(copy.value("DataSetList/DataSetListDlg/Selected Name").toString(), "Mine");
    }

    AllowSystemProfileWrites(true);
    EXPECT_TRUE(WriteValue(ProfileScope::MachineAdmin, "Compliance", "DatabaseId", "abc"));
    AllowSystemProfileWrites(false);
    QSettings admin(sys, QSettings::IniFormat);
    EXPECT_EQ(admin.value("Compliance/DatabaseId").toString(), "abc");
    EXPECT_EQ(admin.value("DataSetList/DataSetListDlg/Selected Name").toString(), "Admin");
}

TEST_F(ProfileStorage, NoEnvironmentVariableOrUserValueNamesTheSystemProfile) {
    const QString fixed = SystemProfileFile();
    const QString mine = QDir(Dir()).filePath("mine.ini");
    {
        QSettings user(UserProfileFile(), QSettings::IniFormat);
        user.setValue("Profile Storage/System INI", mine);
        user.setValue("Merovan/Profile Storage/System INI", mine);
    }
    qputenv("MEROVAN_SYSTEM_INI", mine.toUtf8());
    EXPECT_EQ(SystemProfileFile(), fixed);
    EXPECT_EQ(SystemProfile().file, fixed);
    qunsetenv("MEROVAN_SYSTEM_INI");

    // The administrator's values come from the system profile only, whatever the
    // user's files say.
    {
        QSettings copy(SystemProfileFallbackFile(), QSettings::IniFormat);
        copy.setValue("Compliance/DatabaseNotInUse", "1");
        QSettings user(UserProfileFile(), QSettings::IniFormat);
        user.setValue("Compliance/DatabaseNotInUse", "1");
    }
    QString v;
    EXPECT_FALSE(ReadValue(ProfileScope::MachineAdmin, "Compliance", "DatabaseNotInUse", v));
    {
        QSettings sys(fixed, QSettings::IniFormat);
        sys.setValue("Compliance/DatabaseNotInUse", "0");
    }
    ASSERT_TRUE(ReadValue(ProfileScope::MachineAdmin, "Compliance", "DatabaseNotInUse", v));
    EXPECT_EQ(v, "0");
}

TEST_F(ProfileStorage, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 8, kValues = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kValues; ++i)
                WriteProfileInt(QString("T%1").arg(t), QString("V%1").arg(i), t * 1000 + i);
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kValues; ++i)
            ASSERT_EQ(GetProfileInt(QString("T%1").arg(t), QString("V%1").arg(i), -1), t * 1000 + i);
}

TEST(ProfileTexts, DoublesRoundTripBitForBit) {
    const double values[] = {
        0.0, -0.0, 0.1, 1.0 / 3.0, -2.5e-7, 3.141592653589793, 1e300, -1e-300,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        123456789.123456789,
    };
    for (double d : values) {
        double back = 42.0;
        ASSERT_TRUE(ProfileTextToDouble(DoubleToProfileText(d), back)) << d;
        EXPECT_EQ(std::memcmp(&d, &back, sizeof d), 0) << DoubleToProfileText(d).toStdString();
    }
    double nan = 0.0;
    ASSERT_TRUE(ProfileTextToDouble(DoubleToProfileText(std::nan("")), nan));
    EXPECT_TRUE(std::isnan(nan));
    for (const char* bad : {"", "abc", "1,5", "1.5x", "0x10"}) {
        double v = 7.0;
        EXPECT_FALSE(ProfileTextToDouble(bad, v)) << bad;
        EXPECT_EQ(v, 7.0);
    }
}
