// The display options kept per user: both records written and read back member by
// member, a group read whole or not at all, missing keys created, the stored flag, and
// the spectrum label decimals.
#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

#include "app/core/MerovanApp.h"
#include "platform/Profile.h"
#include "suite/setlan/Setlan.h"

namespace {

// Runs the application object's load and save of display options against a profile in a temporary
// folder. Typically one object saves a sample record and goes out of scope, the test changes keys
// behind its back, and a second object loads what is left. The profile root is process-wide state,
// so the fixture sets it before an application object exists. Group names are appended straight to
// these two prefixes, which is why they end in a backslash.
const QString kChro = QStringLiteral("Merovan\\Display Options\\Chro\\");
const QString kSpec = QStringLiteral("Merovan\\Display Options\\Spec\\");

// Gives each stored integer its own value, 1 to 22 in list order, so two members swapped between
// save and load show up as a difference. The retention time decimals are left out because they are
// not stored with the record.
ChroDisplayOptions SampleChro() {
    ChroDisplayOptions o;
    int n = 1;
    for (int* p : {&o.m_nLabelTime, &o.m_nLabelScan, &o.m_nLabelName, &o.m_nLabelBase, &o.m_nLabelFlags,
                   &o.m_nLabelOffset, &o.m_nLabelRotate, &o.m_nLabelBoxed, &o.m_nLabelArea, &o.m_nLabelHeight,
                   &o.m_nLabelSN, &o.m_nStyle, &o.m_nOverlay, &o.m_nBackdrop, &o.m_nNormalMode, &o.m_nAutoZero,
                   &o.m_nXNamed, &o.m_nYNamed, &o.m_nXOffset, &o.m_nYOffset, &o.m_nSplit, &o.m_nSplits})
        *p = n++;
    o.m_dLabelThreshold = 12.5;
    o.m_dLabelOffsetDigits = 2.75;
    // 0.1 has no exact binary form, so it comes back equal only if enough digits are stored.
    o.m_dElevation = 0.1;
    o.m_dSkew = -3.25;
    o.m_crBack = RGB(250, 251, 252);
    // Red rises by 10 and blue falls by 1 with each index: trace 7 is RGB(70, 200, 248). A colour
    // stored under the wrong index is therefore noticed.
    for (int i = 0; i < ChroDisplayOptions::kTraceColors; ++i)
        o.m_crTrace[i] = RGB(10 * i, 200, 255 - i);
    o.m_strXAxisName = QStringLiteral("Time (min)");
    o.m_strYAxisName = QStringLiteral("Intensity, counts");
    return o;
}

// The integers run from 100 to 118, clear of the chromatogram's 1 to 22, so a value written to the
// other record's key cannot pass for the right one.
SpecDisplayOptions SampleSpec() {
    SpecDisplayOptions o;
    int n = 100;
    for (int* p : {&o.m_nLabelMass, &o.m_nLabelFlags, &o.m_nLabelOffset, &o.m_nLabelRotate, &o.m_nLabelBoxed,
                   &o.m_nLabelDecimals, &o.m_nStyle, &o.m_nOverlay, &o.m_nBackdrop, &o.m_nNormalMode,
                   &o.m_nScaleAllSame, &o.m_nAutoZero, &o.m_nXNamed, &o.m_nYNamed, &o.m_nZNamed, &o.m_nXOffset,
                   &o.m_nYOffset, &o.m_nSplit, &o.m_nSplits})
        *p = n++;
    o.m_dLabelThreshold = 5.5;
    o.m_dLabelOffsetDigits = 1.5;
    o.m_dElevation = 30.0;
    o.m_dSkew = 0.3;
    o.m_dMinY = -1.0;
    o.m_dMaxY = 1e9;
    // Six consecutive values, 0x00102030 to 0x00102035, keep the colours distinct.
    COLORREF c = 0x00102030;
    for (COLORREF* p : {&o.m_crBack, &o.m_crProfile, &o.m_crZero, &o.m_crHundred, &o.m_crRegular, &o.m_crSaturated})
        *p = c++;
    o.m_strXAxisName = QStringLiteral("m/z");
    o.m_strYAxisName = QStringLiteral("Relative abundance");
    o.m_strZAxisName = QStringLiteral("Scan");
    return o;
}

class DisplayOptionsTest : public ::testing::Test {
protected:
    // The folder member is constructed before this body runs, so its path is valid here. Each test
    // gets a new fixture and with it an empty profile.
    DisplayOptionsTest() { platform::SetProfileRoot(m_dir.path()); }
    // The root is reset before the folder member is destroyed, so it does not go on pointing at a
    // removed folder.
    ~DisplayOptionsTest() override { platform::SetProfileRoot(QString()); }
    // The marker tells a missing value from one stored as an empty string. Converted to a number
    // it gives 0, so a test for absence has to compare the text.
    static QString Value(const QString& key, const QString& name) {
        QString v;
        return platform::ReadValue(platform::ProfileScope::User, key, name, v) ? v : QStringLiteral("<none>");
    }
    QTemporaryDir m_dir;
};

TEST_F(DisplayOptionsTest, EveryMemberOfBothRecordsIsReadBack) {
    {
        // This object is gone before the next one is made, so the values compared below can have
        // come only from the profile.
        CMerovanApp app;
        app.m_chroDisplayOptions = SampleChro();
        app.m_specDisplayOptions = SampleSpec();
        app.SaveChroDisplayOptions();
        app.SaveSpecDisplayOptions();
    }
    CMerovanApp app;
    EXPECT_TRUE(app.ChroDisplayOptionsStored());
    EXPECT_TRUE(app.m_bChroOptionsStored);
    app.LoadChroDisplayOptions();
    app.LoadSpecDisplayOptions();
    ChroDisplayOptions chro = SampleChro();
    chro.m_nRTLabelDecimals = 2;   // the suite's precision, not stored
    EXPECT_EQ(app.m_chroDisplayOptions, chro);
    EXPECT_EQ(app.m_specDisplayOptions, SampleSpec());

    // Eight trace colours, each its own value; a double for the offset digits.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Value(kChro + "Colors", QString("TraceColor%1").arg(i)).toUInt(), chro.m_crTrace[i]) << i;
    // Index 8 would be a ninth colour; the save must stop after index 7.
    EXPECT_EQ(Value(kChro + "Colors", "TraceColor8"), "<none>");
    double digits = 0;
    EXPECT_TRUE(CFRegKey(HKEY_CURRENT_USER, kChro + "Labels").ReadDouble("OffsetDigits", digits));
    EXPECT_EQ(digits, 2.75);
    EXPECT_EQ(Value(kSpec + "Labels", "OffsetDigits").toDouble(), 1.5);
}

// Damages one value per pass, by removal or with text that is no number, and expects its whole
// group to keep the values the new object started with.
TEST_F(DisplayOptionsTest, AGroupWithAMissingOrUnreadableValueKeepsAllItsMembers) {
    struct Case { const char* key; const char* value; bool remove; };
    const Case cases[] = {
        {"Labels", "SN", true},
        {"Labels", "Threshold", false},     // not a number
        {"Colors", "TraceColor7", true},
    };
    for (const Case& c : cases) {
        {
            // Saving the full sample in each pass also puts back the value that the pass before
            // removed or spoiled.
            CMerovanApp app;
            app.m_chroDisplayOptions = SampleChro();
            app.SaveChroDisplayOptions();
        }
        CFRegKey key(HKEY_CURRENT_USER, kChro + c.key);
        if (c.remove)
            key.DeleteValue(c.value);
        else
            key.WriteStr(c.value, "twelve");
        // 4 differs from the 2 expected when no precision is set, so the check below shows that
        // the suite's value was really read.
        platform::WriteValue(platform::ProfileScope::User, "Suite Settings", "Retention Time Precision", "4");

        CMerovanApp app;
        app.LoadChroDisplayOptions();
        const ChroDisplayOptions stored = SampleChro();
        const ChroDisplayOptions& o = app.m_chroDisplayOptions;
        if (QByteArray(c.key) == "Labels") {
            // None of the thirteen label values, but the decimals still follow the suite.
            EXPECT_EQ(o.m_nLabelTime, 0) << c.value;
            // The sample stored 11 here; 0 is the start value of a new object.
            EXPECT_EQ(o.m_nLabelSN, 0) << c.value;
            EXPECT_EQ(o.m_dLabelOffsetDigits, 0.0) << c.value;
            EXPECT_EQ(o.m_dLabelThreshold, 0.0) << c.value;
            EXPECT_EQ(o.m_nRTLabelDecimals, 4) << c.value;
            EXPECT_EQ(o.m_crTrace[7], stored.m_crTrace[7]) << c.value;   // other groups read
        } else {
            // BackColor itself was intact in the profile; it is passed over because TraceColor7 of
            // the same group is missing.
            EXPECT_EQ(o.m_crBack, kDefaultBackColor) << c.value;
            EXPECT_EQ(o.m_crTrace[0], kDefaultTraceColors[0]) << c.value;
            EXPECT_EQ(o.m_nLabelSN, stored.m_nLabelSN) << c.value;
        }
        // The key is not repaired by the read.
        EXPECT_EQ(Value(kChro + c.key, c.value), c.remove ? QString("<none>") : QString("twelve"));
    }
}

TEST_F(DisplayOptionsTest, MissingKeysAreCreatedFromTheCurrentValues) {
    // Only the chromatogram Style key is missing.
    {
        CMerovanApp app;
        app.m_chroDisplayOptions = SampleChro();
        app.SaveChroDisplayOptions();
    }
    platform::DeleteKey(platform::ProfileScope::User, kChro + "Style");
    CMerovanApp app;
    // These differ from the stored sample's 12 and -3.25, so the new key can be seen to come from
    // the object in memory.
    app.m_chroDisplayOptions.m_nStyle = 7;
    app.m_chroDisplayOptions.m_dSkew = 0.5;
    // One missing key out of the group keys is enough for the answer to be false.
    EXPECT_FALSE(app.ChroDisplayOptionsStored());
    EXPECT_FALSE(app.m_bChroOptionsStored);
    EXPECT_FALSE(platform::KeyExists(platform::ProfileScope::User, kChro + "Style"));   // nothing created
    app.LoadChroDisplayOptions();
    EXPECT_EQ(Value(kChro + "Style", "Style"), "7");
    EXPECT_EQ(Value(kChro + "Style", "Skew").toDouble(), 0.5);
    EXPECT_EQ(app.m_chroDisplayOptions.m_nStyle, 7);
    // The groups whose keys exist are still read in the same load, here 1 from the sample.
    EXPECT_EQ(app.m_chroDisplayOptions.m_nLabelTime, SampleChro().m_nLabelTime);
    // Still false for this run, though the load created the key.
    EXPECT_FALSE(app.m_bChroOptionsStored);
    // A new call looks at the profile again, so within one run it can differ from the member.
    EXPECT_TRUE(app.ChroDisplayOptionsStored());
}

TEST_F(DisplayOptionsTest, FirstRunCreatesAllTenKeysAndLeavesTheDecimals) {
    platform::WriteValue(platform::ProfileScope::User, "Suite Settings", "Retention Time Precision", "5");
    CMerovanApp app;
    app.m_chroDisplayOptions.m_nRTLabelDecimals = 3;
    EXPECT_FALSE(app.ChroDisplayOptionsStored());
    app.LoadChroDisplayOptions();
    app.LoadSpecDisplayOptions();
    // The suite's 5 is not taken when the Labels key has to be created; the object keeps its 3. A
    // Labels key that exists but cannot be read whole does take the suite's value.
    EXPECT_EQ(app.m_chroDisplayOptions.m_nRTLabelDecimals, 3);
    for (const char* group : {"Labels", "Style", "Colors", "Normalization", "Axes"}) {
        EXPECT_TRUE(platform::KeyExists(platform::ProfileScope::User, kChro + group)) << group;
        EXPECT_TRUE(platform::KeyExists(platform::ProfileScope::User, kSpec + group)) << group;
    }
    // An empty string here means that the value was written; a missing one would give the marker.
    EXPECT_EQ(Value(kSpec + "Axes", "ZAxesName"), "");
    EXPECT_EQ(Value(kSpec + "Normalization", "Max Y").toDouble(), 0.0);
}

// A new user's profile gets readable colours: a white background and eight distinct
// trace colours, none of them the background's.
TEST_F(DisplayOptionsTest, FirstRunWritesReadableColours) {
    CMerovanApp app;
    app.LoadChroDisplayOptions();
    app.LoadSpecDisplayOptions();
    EXPECT_EQ(Value(kChro + "Colors", "BackColor").toUInt(), RGB(255, 255, 255));
    // A set drops duplicates, so a size of 8 proves the colours distinct.
    QSet<uint> traces;
    for (int i = 0; i < 8; ++i)
        traces << Value(kChro + "Colors", QString("TraceColor%1").arg(i)).toUInt();
    EXPECT_EQ(traces.size(), 8);
    EXPECT_FALSE(traces.contains(RGB(255, 255, 255)));
    EXPECT_EQ(Value(kSpec + "Colors", "BackColor").toUInt(), RGB(255, 255, 255));
    EXPECT_NE(Value(kSpec + "Colors", "ProfileColor").toUInt(), RGB(255, 255, 255));
}

// A Colors key whose values are all 0 was written when the records started black: it is
// read as unset (the start colours are taken and written over it). A key with one
// colour that is not 0 is the user's choice and is taken as it is.
TEST_F(DisplayOptionsTest, AnAllZeroColoursKeyIsReadAsUnset) {
    struct Case { const char* name; COLORREF trace5; bool unset; };
    for (const Case c : {Case{"all zero", 0, true}, Case{"one trace set", RGB(1, 2, 3), false}}) {
        // Both passes share one profile, and the first load writes start colours into it. All
        // values are therefore set to 0 again before each pass.
        for (const char* name : {"BackColor", "TraceColor0", "TraceColor1", "TraceColor2", "TraceColor3",
                                 "TraceColor4", "TraceColor5", "TraceColor6", "TraceColor7"})
            CFRegKey(HKEY_CURRENT_USER, kChro + "Colors", 1, 1).WriteDword(name, 0);
        // In the second pass this one value becomes RGB(1, 2, 3), which makes the zeros around it
        // count as chosen black.
        CFRegKey(HKEY_CURRENT_USER, kChro + "Colors").WriteDword("TraceColor5", c.trace5);
        for (const char* name : {"BackColor", "ProfileColor", "ZeroColor", "HundredColor", "RegularColor",
                                 "SaturatedColor"})
            CFRegKey(HKEY_CURRENT_USER, kSpec + "Colors", 1, 1).WriteDword(name, 0);

        CMerovanApp app;
        app.LoadChroDisplayOptions();
        app.LoadSpecDisplayOptions();
        const ChroDisplayOptions& chro = app.m_chroDisplayOptions;
        // The start colours must appear in the object and in the profile, so that the next load
        // finds a key that is no longer all zero.
        if (c.unset) {
            EXPECT_EQ(chro.m_crBack, kDefaultBackColor) << c.name;
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(chro.m_crTrace[i], kDefaultTraceColors[i]) << c.name << i;
            EXPECT_EQ(Value(kChro + "Colors", "BackColor").toUInt(), kDefaultBackColor) << c.name;
            EXPECT_EQ(Value(kChro + "Colors", "TraceColor0").toUInt(), kDefaultTraceColors[0]) << c.name;
        } else {
            // Black stays black, both in memory and in the profile.
            EXPECT_EQ(chro.m_crBack, 0u) << c.name;
            EXPECT_EQ(chro.m_crTrace[5], c.trace5) << c.name;
            EXPECT_EQ(Value(kChro + "Colors", "BackColor").toUInt(), 0u) << c.name;
        }
        // The spectrum's key was all zero in both cases.
        EXPECT_EQ(app.m_specDisplayOptions.m_crBack, kDefaultBackColor) << c.name;
        // The expected colour is taken from a newly constructed record, so this follows any change
        // of the start values.
        EXPECT_EQ(app.m_specDisplayOptions.m_crProfile, SpecDisplayOptions().m_crProfile) << c.name;
        EXPECT_EQ(Value(kSpec + "Colors", "ProfileColor").toUInt(), SpecDisplayOptions().m_crProfile) << c.name;
    }
}

TEST_F(DisplayOptionsTest, SpecLabelDecimalsWritesOneValue) {
    {
        CMerovanApp app;
        app.m_specDisplayOptions = SampleSpec();
        app.SaveSpecDisplayOptions();
    }
    // 77 replaces the sample's 100 behind the object's back. Loading the group would bring 77 into
    // memory, and saving the whole record would overwrite it with the object's 0.
    CFRegKey(HKEY_CURRENT_USER, kSpec + "Labels").WriteInt("Mass", 77);
    CMerovanApp app;
    // Called without a load before it, so the object still holds its start values.
    app.SetSpecLabelDecimals(4);
    EXPECT_EQ(app.m_specDisplayOptions.m_nLabelDecimals, 4);
    EXPECT_EQ(app.m_specDisplayOptions.m_nLabelMass, 0);   // nothing else taken or written
    EXPECT_EQ(Value(kSpec + "Labels", "LabelDecimals"), "4");
    EXPECT_EQ(Value(kSpec + "Labels", "Mass"), "77");
    // With no key at all, only that value is there afterwards.
    platform::DeleteKey(platform::ProfileScope::User, kSpec + "Labels");
    // The missing key is created for this value alone, unlike a load, which fills a missing key
    // with its whole group.
    app.SetSpecLabelDecimals(6);
    EXPECT_EQ(Value(kSpec + "Labels", "LabelDecimals"), "6");
    EXPECT_EQ(Value(kSpec + "Labels", "Mass"), "<none>");
}

} // namespace
