// The document core: warning mask, saved-state words, status modes, levels, bracket
// rows, time range, calibration-file paths, component lists and the hint broadcast.
#include <gtest/gtest.h>

#include <QCborValue>
#include <QTemporaryDir>

#include "app/core/MerovanApp.h"
#include "document/ComponentRegistry.h"
#include "document/MerovanDoc.h"
#include "platform/Profile.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/Sequence.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloGlobalData.h"
#include "suite/dorvex/raw/MzmlWriter.h"
#include "suite/dorvex/raw/Rawfile.h"

namespace {

// Checks the document's own state and helpers without an engine, mostly by setting public fields
// or info words and reading them back through the accessors. The fixture constructs a document on
// a temporary profile but does not call OnNewDocument, so a test that needs registration or the
// stored default component calls it itself. The profile root is set before the document exists and
// put back after it is gone, because warnings and view settings pass through the profile.
// Parameterised suites cover damaged profile entries, warning mask operations and calibration
// paths; the later tests cover bracket copying, lists and the view broadcast.
class DocumentTest : public ::testing::Test {
protected:
    DocumentTest() {
        platform::SetProfileRoot(m_dir.path());
        doc = std::make_unique<CMerovanDoc>(&app);
    }
    ~DocumentTest() override {
        // The document goes first, while the root still points at the temporary folder, so profile
        // access during its destruction stays there.
        doc.reset();
        platform::SetProfileRoot(QString());
    }
    CTalloInfo& Info() { return doc->GetTalloFile()->GetTalloInfo(); }
    // Components may be added in any order of retention time; the list tests rely on the fill
    // methods to sort them.
    void AddComponent(const QString& name, double rt, int type = 0, const QString& keys = QString()) {
        CComponentIO c;
        c.ComponentName(name);
        c.ExpectedRT(rt);
        c.ComponentType(type);
        c.Keys(keys);
        doc->GetTalloFile()->AddOrReplaceComponent(&c);
    }

    QTemporaryDir m_dir;
    CMerovanApp app;
    std::unique_ptr<CMerovanDoc> doc;
};

// Looks at the state the constructor alone leaves. The document's file is the very object of
// bracket 0, not a copy. Sample index 0 is set although there are no rows, so the current row is
// null.
TEST_F(DocumentTest, NewDocumentHoldsOneEmptyBracket) {
    ASSERT_NE(doc->GetKVRFile(), nullptr);
    EXPECT_EQ(doc->GetKVRFile()->NumBrackets(), 1);
    EXPECT_EQ(doc->GetTalloFile(), doc->GetKVRFile()->Bracket(0)->GetTalloFile());
    EXPECT_EQ(doc->GetViewMode(), 4);
    EXPECT_EQ(doc->GetCurrentSampleIndex(), 0);
    EXPECT_EQ(doc->GetCurrentSeqRow(), nullptr);   // no rows yet
    EXPECT_EQ(doc->m_nSource, 3);
    EXPECT_EQ(doc->GetCurrentFilePath(), QStringLiteral("Uninitialized"));
    EXPECT_EQ(doc->m_nLastChroDetector, -1);
    EXPECT_EQ(doc->m_nLastSpecDetector, -1);
    EXPECT_EQ(doc->m_nPageDecimals1, 1);
    EXPECT_EQ(doc->m_nPageDecimals2, 1);
    EXPECT_EQ(doc->GetNumComponents(), 0);
    EXPECT_FALSE(doc->GetAbortEvent()->IsSet());
    const CCellLink link = doc->GetCellLink();
    EXPECT_EQ(link.m_nXAxisType, 4);
    EXPECT_EQ(link.m_nYAxisType, 4);
    EXPECT_EQ(link.m_nLast, -1);
    // Only two option bits are fixed here, bit 1 set and bit 4 clear; the others are left open.
    EXPECT_TRUE(doc->GetPeakOptions()->Flags() & 1);
    EXPECT_FALSE(doc->GetPeakOptions()->Flags() & 4);
}

// Registration comes from OnNewDocument, not from the constructor, and destroying the document
// takes it back, so the application keeps no dangling pointer.
TEST_F(DocumentTest, OnNewDocumentRegistersInTheApplication) {
    EXPECT_EQ(app.GetDocument(), nullptr);
    EXPECT_TRUE(doc->OnNewDocument());
    EXPECT_EQ(app.GetDocument(), doc.get());
    doc.reset();
    EXPECT_EQ(app.GetDocument(), nullptr);
}

// The entry is stored after the fixture made its document, so OnNewDocument has to pick it up.
// Name, window and a level all differ from the defaults, which makes the comparison cover a nested
// list too.
TEST_F(DocumentTest, NewDocumentTakesTheDefaultComponentOfTheProfile) {
    CComponentIO stored;
    stored.ComponentName("Stored default");
    stored.RTWindow(12.5);
    stored.AddCalLevel(CLevel("L1", 1.0));
    ASSERT_TRUE(WriteComponentRegistryEntries(DefaultComponentKey(), stored));
    EXPECT_NE(*doc->GetDefaultComponent(), stored);   // the constructor does not read it
    EXPECT_TRUE(doc->OnNewDocument());
    EXPECT_EQ(*doc->GetDefaultComponent(), stored);
}

TEST_F(DocumentTest, WithoutStoredSettingsTheDefaultComponentKeepsItsDefaults) {
    EXPECT_TRUE(doc->OnNewDocument());
    EXPECT_EQ(*doc->GetDefaultComponent(), CComponentIO());
}

struct DamagedEntryCase {
    const char* name;
    const char* version;
    const char* settings;    // nullptr: a valid record with its first byte changed; "": left valid
};

// The document fixture already derives from the test base class, so only the parameter interface
// is added here.
class DamagedDefaultComponentTest : public DocumentTest, public ::testing::WithParamInterface<DamagedEntryCase> {};

TEST_P(DamagedDefaultComponentTest, IsIgnoredAndTheDefaultsStay) {
    const DamagedEntryCase& c = GetParam();
    CComponentIO stored;
    stored.ComponentName("Stored");
    // A complete valid entry is written first and then one value is spoiled, so each case fails
    // for a single reason. For NewerVersion the settings stay valid and only the version is
    // refused.
    ASSERT_TRUE(WriteComponentRegistryEntries(DefaultComponentKey(), stored));
    const QString key = DefaultComponentKey();
    platform::WriteValue(platform::ProfileScope::User, key, "Version", c.version);
    if (c.settings && *c.settings) {
        platform::WriteValue(platform::ProfileScope::User, key, "Settings", c.settings);
    } else if (!c.settings) {
        QByteArray cbor = QCborValue(stored.ToCbor()).toCbor();
        cbor[0] = char(0x82);   // an array of two where the map begins
        platform::WriteValue(platform::ProfileScope::User, key, "Settings", QString::fromLatin1(cbor.toBase64()));
    }
    CComponentIO read;
    // The name marks the target: a failed read must report an error and leave the caller's
    // component as it was, not half filled.
    read.ComponentName("untouched");
    QString error;
    EXPECT_FALSE(ReadComponentRegistryEntries(key, read, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(read.ComponentName(), QStringLiteral("untouched"));
    // A damaged entry does not stop a new document; it opens with the built-in defaults.
    EXPECT_TRUE(doc->OnNewDocument());
    EXPECT_EQ(*doc->GetDefaultComponent(), CComponentIO());
}

INSTANTIATE_TEST_SUITE_P(Entries, DamagedDefaultComponentTest, ::testing::Values(
    DamagedEntryCase{"NewerVersion", "2", ""},
    DamagedEntryCase{"NotBase64", "1", "%%% not base64 %%%"},
    DamagedEntryCase{"NotCbor", "1", "AAAA"},
    DamagedEntryCase{"NotAMap", "1", nullptr},
    DamagedEntryCase{"MapWithoutFields", "1", "oA=="}),   // an empty map
    [](const auto& info) { return std::string(info.param.name); });

struct WarningCase {
    const char* name;
    unsigned before;
    std::function<void(CMerovanDoc&)> op;
    unsigned after;
};

// Each case carries its operation as a function, so one test body can run different mask methods
// on the same starting value.
class WarningMaskTest : public DocumentTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(WarningMaskTest, Operation) {
    const WarningCase& c = GetParam();
    doc->m_nWarnings = c.before;
    c.op(*doc);
    EXPECT_EQ(doc->GetWarnings(), c.after);
    // The mask counts as customised whenever it differs from 0xFFFF, so a reset also ends that
    // state.
    EXPECT_EQ(doc->AreWarningsCustomized(), c.after != 0xFFFF);
}

// Clearing removes the given bits and ignores those already clear: 0x0104 without 0x1100 leaves
// 0x0004. Toggling flips each given bit: 0x0004 with 0x0005 becomes 0x0001.
INSTANTIATE_TEST_SUITE_P(Ops, WarningMaskTest, ::testing::Values(
    WarningCase{"ClearSetBit", 0xFFFF, [](CMerovanDoc& d) { d.ClearWarningBits(0x80); }, 0xFF7F},
    WarningCase{"ClearClearBitStaysClear", 0xFF7F, [](CMerovanDoc& d) { d.ClearWarningBits(0x80); }, 0xFF7F},
    WarningCase{"ClearSeveralMixed", 0x0104, [](CMerovanDoc& d) { d.ClearWarningBits(0x1100); }, 0x0004},
    WarningCase{"EnabledOff", 0xFFFF, [](CMerovanDoc& d) { d.SetWarningEnabled(0x200, false); }, 0xFDFF},
    WarningCase{"EnabledOn", 0x0000, [](CMerovanDoc& d) { d.SetWarningEnabled(0x200, true); }, 0x0200},
    WarningCase{"Toggle", 0x0004, [](CMerovanDoc& d) { d.ToggleWarningBits(0x0005); }, 0x0001},
    WarningCase{"Set", 0x0001, [](CMerovanDoc& d) { d.SetWarningBits(0x0800); }, 0x0801},
    WarningCase{"Reset", 0x0012, [](CMerovanDoc& d) { d.ResetWarnings(); }, 0xFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

// A combined mask asks whether at least one of its bits is on: 0x0180 meets 0x0080 and is enabled,
// 0x0104 meets nothing. An empty mask is therefore not enabled.
TEST_F(DocumentTest, WarningEnabledWhenAnyBitIsSet) {
    doc->m_nWarnings = 0x0080;
    EXPECT_TRUE(doc->IsWarningEnabled(0x0080 | 0x0100));
    EXPECT_FALSE(doc->IsWarningEnabled(0x0100 | 0x0004));
    EXPECT_FALSE(doc->IsWarningEnabled(0));
}

// The document is destroyed before each look at the profile and built anew to read it. The
// fallback of -1 shows that the value was really stored. Switching off 0x20 turns 0xFFFF into
// 0xFFDF.
TEST_F(DocumentTest, WarningMaskAndViewSettingAreKeptInTheProfile) {
    doc.reset();
    EXPECT_EQ(platform::GetProfileInt("Options", "Warnings", -1), 0xFFFF);   // default read and written
    platform::WriteProfileInt("Options", "ViewAllSamples", 0);
    doc = std::make_unique<CMerovanDoc>(&app);
    EXPECT_EQ(doc->m_nViewAllSamples, 0);
    doc->SetWarningEnabled(0x20, false);
    doc.reset();
    EXPECT_EQ(platform::GetProfileInt("Options", "Warnings", -1), 0xFFDF);
    doc = std::make_unique<CMerovanDoc>(&app);
    EXPECT_EQ(doc->GetWarnings(), 0xFFDFu);
    EXPECT_TRUE(doc->AreWarningsCustomized());
}

// SetStatusMode returns the mode it replaces and remembers it as the previous one: from 0 to 2 it
// returns 0, then from 2 to 1 it returns 2. Info word 1 holds the current mode.
TEST_F(DocumentTest, StatusModeKeepsThePreviousOne) {
    Info().SetWord(1, 0);
    Info().SetWord(2, 7);
    EXPECT_EQ(doc->SetStatusMode(2), 0);
    EXPECT_EQ(doc->GetStatusMode(), 2);
    EXPECT_EQ(doc->GetPreviousStatusMode(), 0);
    EXPECT_EQ(doc->SetStatusMode(1), 2);
    EXPECT_EQ(doc->GetPreviousStatusMode(), 2);
    EXPECT_EQ(Info().GetWord(1), 1);
}

TEST_F(DocumentTest, SampleIndexIsStoredUncheckedAndReadThroughTheRange) {
    CSeqRow row;
    row.SampleName("s0");
    doc->GetTalloFile()->AddSeqRow(row);
    row.SampleName("s1");
    doc->GetTalloFile()->AddSeqRow(row);
    // With two rows, 2 is the first index past the end. The setter stores even bad values in word
    // 5; the range check sits in GetCurrentSeqRow, which answers null.
    for (int i : {-1, 2, 99}) {
        doc->SetCurrentSampleIndex(i);
        EXPECT_EQ(Info().GetWord(5), i);
        EXPECT_EQ(doc->GetCurrentSeqRow(), nullptr) << i;
    }
    doc->SetCurrentSampleIndex(1);
    ASSERT_NE(doc->GetCurrentSeqRow(), nullptr);
    EXPECT_EQ(doc->GetCurrentSeqRow()->SampleName(), QStringLiteral("s1"));
    Info().SetWord(50, 1234);
    EXPECT_EQ(doc->GetInfoWord50(), 1234);
    Info().SetWord(3, 2);
    EXPECT_EQ(doc->GetViewMode(), 2);
}

// Mode 0 means internal standard calibration and mode 1 does not; the answer follows a change of
// the options at once.
TEST_F(DocumentTest, InternalStandardCalibrationFollowsTheOptions) {
    doc->GetOptions()->CalibrationMode(0);
    EXPECT_TRUE(doc->IsInternalStandardCalibration());
    doc->GetOptions()->CalibrationMode(1);
    EXPECT_FALSE(doc->IsInternalStandardCalibration());
}

// An index equal to the number of levels appends one, a smaller one returns the existing level,
// and a gap or a negative index gives null and adds nothing. The second argument chooses
// calibration levels (true) or QC levels (false).
TEST_F(DocumentTest, GetLevelAppendsOnlyAtTheNextPosition) {
    EXPECT_EQ(doc->GetLevel(0, true), nullptr);   // no editable copy yet
    doc->m_pComponentIO = new CComponentIO;
    CComponentIO& c = *doc->m_pComponentIO;
    c.AddCalLevel(CLevel("L1", 1.0));
    c.AddCalLevel(CLevel("L2", 2.0));
    ASSERT_NE(doc->GetLevel(1, true), nullptr);
    EXPECT_EQ(doc->GetLevel(1, true)->LevelName(), QStringLiteral("L2"));
    EXPECT_EQ(c.NumCalLevels(), 2);
    CLevel* added = doc->GetLevel(2, true);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(c.NumCalLevels(), 3);          // exactly one appended
    EXPECT_EQ(doc->GetLevel(5, true), nullptr);
    EXPECT_EQ(doc->GetLevel(-1, true), nullptr);
    EXPECT_EQ(c.NumCalLevels(), 3);
    // The QC list is empty, so index 0 is its next position and one level is appended there,
    // leaving the three calibration levels alone.
    EXPECT_NE(doc->GetLevel(0, false), nullptr);   // QC levels likewise
    EXPECT_EQ(c.NumQCLevels(), 1);
    EXPECT_EQ(c.NumCalLevels(), 3);
}

struct CalPathCase {
    const char* folder;
    const char* name;
    const char* expected;
};

// The path function is static and needs no document, so this suite does without the document
// fixture.
class CalibrationPathTest : public ::testing::TestWithParam<CalPathCase> {};

TEST_P(CalibrationPathTest, FolderIsPrefixedOnlyWhenTheNameHasNone) {
    CSeqRow row;
    row.Path(GetParam().folder);
    row.CalibrationFile(GetParam().name);
    EXPECT_EQ(CMerovanDoc::GetCalibrationFilePath(&row), QString::fromUtf8(GetParam().expected));
}

// A name that contains a separator of either kind is used unchanged. Otherwise the folder goes in
// front, with a separator only if it does not end in one, and of the kind the folder already uses.
// An empty folder adds nothing, while an empty name still yields the folder with its separator.
INSTANTIATE_TEST_SUITE_P(Paths, CalibrationPathTest, ::testing::Values(
    CalPathCase{"/data/run", "cal.vrmt", "/data/run/cal.vrmt"},
    CalPathCase{"/data/run/", "cal.vrmt", "/data/run/cal.vrmt"},
    CalPathCase{"C:\\data\\", "cal.vrmt", "C:\\data\\cal.vrmt"},
    CalPathCase{"C:\\data", "cal.vrmt", "C:\\data\\cal.vrmt"},      // the folder's own separator
    CalPathCase{"/data/run", "/other/cal.vrmt", "/other/cal.vrmt"},
    CalPathCase{"/data/run", "sub\\cal.vrmt", "sub\\cal.vrmt"},
    CalPathCase{"", "cal.vrmt", "cal.vrmt"},
    CalPathCase{"/data", "", "/data/"}));

// The suite name differs from that of the parameterised tests because GoogleTest does not allow
// TEST and fixture tests to share one.
TEST(CalibrationPath, NullRowGivesNothing) {
    EXPECT_EQ(CMerovanDoc::GetCalibrationFilePath(nullptr), QString());
}

// Without a raw file there are no limits to clamp to, so even a negative start is stored as given.
TEST_F(DocumentTest, TimeRangeWithoutARawFileIsKept) {
    doc->SetTimeRange(-3.0, 1e6);
    EXPECT_EQ(doc->m_dRangeStart, -3.0);
    EXPECT_EQ(doc->m_dRangeEnd, 1e6);
}

TEST_F(DocumentTest, TimeRangeIsClampedIntoTheRun) {
    MzmlWriter writer;
    writer.options.rtStart = 2.0;
    writer.options.rtEnd = 8.0;
    writer.options.numScans = 40;
    const QString path = m_dir.filePath("run.mzML");
    QString error;
    ASSERT_TRUE(writer.Write(path, &error)) << error.toStdString();
    doc->m_pRawfile = new CRawfile(path);
    ASSERT_FALSE(doc->m_pRawfile->IsError());
    // The limits are taken from the header of the file as read back, since that is what the
    // document clamps against, not the options given to the writer.
    const CRawRunHeader run = doc->m_pRawfile->GetRunHeader();
    doc->SetTimeRange(0.5, 9.0);
    EXPECT_DOUBLE_EQ(doc->m_dRangeStart, run.startTime);
    EXPECT_DOUBLE_EQ(doc->m_dRangeEnd, run.endTime);
    doc->SetTimeRange(3.0, 4.0);
    EXPECT_EQ(doc->m_dRangeStart, 3.0);
    EXPECT_EQ(doc->m_dRangeEnd, 4.0);
    // Each end is clamped by itself and the two are not swapped, so a reversed request stays
    // reversed: 100 becomes the end of the run and -5 its start.
    doc->SetTimeRange(100.0, -5.0);
    EXPECT_DOUBLE_EQ(doc->m_dRangeStart, run.endTime);
    EXPECT_DOUBLE_EQ(doc->m_dRangeEnd, run.startTime);
}

// Rows of types 3 0 6 7 1 | 3 2 7: in group mode two groups, each starting at type 3.
CSequence MakeSequence(int mode) {
    CSequence seq;
    seq.GetOptions().BracketMode(mode);
    const int types[] = {3, 0, 6, 7, 1, 3, 2, 7};
    int i = 0;
    for (int t : types) {
        CSeqRow r;
        r.SampleType(t);
        // Numbers start at 40 so that they differ from the row positions, which makes the
        // renumbering in the copy visible.
        r.RowNumber(40 + i);
        r.SampleName(QStringLiteral("row%1").arg(i++));
        seq.Add(r);
    }
    return seq;
}

TEST_F(DocumentTest, CopyBracketRowsOfAGroupTurnsTypes6And7Into5) {
    CSequence seq = MakeSequence(2);
    // CountBrackets works out the row range of each bracket and must run before CopyBracketRows
    // can find one. It also provides the second bracket whose file serves as target.
    ASSERT_EQ(doc->GetKVRFile()->CountBrackets(&seq), 2);
    CTalloFile* target = doc->GetKVRFile()->Bracket(1)->GetTalloFile();
    doc->CopyBracketRows(&seq, target, true, 0);
    ASSERT_EQ(target->NumSeqRows(), 5);
    const int expected[] = {3, 0, 5, 5, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(target->SeqRow(i)->SampleType(), expected[i]) << i;
        // The copies are numbered from 0 within the bracket, not with the numbers of the sequence.
        EXPECT_EQ(target->SeqRow(i)->RowNumber(), i);
    }
    // The sequence itself is left as it was.
    EXPECT_EQ(seq.SeqRow(2)->SampleType(), 6);
    EXPECT_EQ(seq.SeqRow(2)->RowNumber(), 42);
    // With bClear the rows are replaced, without it appended.
    doc->CopyBracketRows(&seq, target, true, 1);
    ASSERT_EQ(target->NumSeqRows(), 3);
    EXPECT_EQ(target->SeqRow(0)->SampleName(), QStringLiteral("row5"));
    EXPECT_EQ(target->SeqRow(2)->SampleType(), 5);
    doc->CopyBracketRows(&seq, target, false, 1);
    EXPECT_EQ(target->NumSeqRows(), 6);
    // Six rows are the three kept and the three appended. Numbering starts again with each copy,
    // so the last row has number 2 at position 5.
    EXPECT_EQ(target->SeqRow(5)->RowNumber(), 2);
}

TEST_F(DocumentTest, CopyBracketRowsOutsideGroupModeKeepsTheTypes) {
    CSequence seq = MakeSequence(1);
    ASSERT_GE(doc->GetKVRFile()->CountBrackets(&seq), 1);
    CTalloFile target;
    doc->CopyBracketRows(&seq, &target, true, 0);
    const int start = doc->GetKVRFile()->Start(0);
    // End is the index of the last row, not one past it, hence the added 1.
    ASSERT_EQ(target.NumSeqRows(), doc->GetKVRFile()->End(0) - start + 1);
    for (int i = 0; i < target.NumSeqRows(); ++i)
        EXPECT_EQ(target.SeqRow(i)->SampleType(), seq.SeqRow(start + i)->SampleType());
}

TEST_F(DocumentTest, CopyBracketRowsIgnoresNullsAndUnknownBrackets) {
    CSequence seq = MakeSequence(2);
    doc->GetKVRFile()->CountBrackets(&seq);
    CTalloFile target;
    // The target begins with one row so that an unwanted clear would show: with a null sequence
    // the clear flag is set, and the row must still be there. Bracket 7 does not exist, and asking
    // for it adds nothing.
    target.AddSeqRow(CSeqRow());
    doc->CopyBracketRows(nullptr, &target, true, 0);
    doc->CopyBracketRows(&seq, nullptr, true, 0);
    EXPECT_EQ(target.NumSeqRows(), 1);
    doc->CopyBracketRows(&seq, &target, false, 7);
    EXPECT_EQ(target.NumSeqRows(), 1);
}

// The components are added out of order and must come out by retention time: 1, 2, 5, 9. Filter -1
// takes all, 0 and 1 select by component type, 3 finds the one with keys, and 7 matches none.
TEST_F(DocumentTest, ComponentListsFollowRetentionTimeAndFilter) {
    AddComponent("Late", 9.0);
    AddComponent("ISTD", 2.0, 1);
    AddComponent("Early", 1.0, 0, "Q");
    AddComponent("Mid", 5.0);
    struct Case { int filter; bool empty; QStringList items; };
    const Case cases[] = {
        {-1, false, {"Early", "ISTD", "Mid", "Late"}},
        {0, false, {"Early", "Mid", "Late"}},
        {1, false, {"ISTD"}},
        {3, false, {"Early"}},
        {1, true, {"Merovan", "ISTD"}},
        {7, false, {}},
    };
    for (const Case& c : cases) {
        CStringListTarget combo;
        // The leftover entry must vanish, so filling replaces the list instead of adding to it.
        combo.AddString("stale");
        doc->FillComponentCombo(&combo, c.filter, c.empty);
        EXPECT_EQ(combo.m_items, c.items) << c.filter;
        // The first entry is selected after filling; with nothing to show the selection is -1.
        EXPECT_EQ(combo.m_nCurSel, c.items.isEmpty() ? -1 : 0) << c.filter;
    }
    CStringListTarget list;
    doc->FillComponentList(&list, -1);
    EXPECT_EQ(list.m_items.size(), 4);
}

// The comparison with the title ignores case, as "merovan" shows. The first component is offered
// in its place only when such a component is current; after the selection is cleared the answer is
// null.
TEST_F(DocumentTest, ComponentNamedLikeTheTemplateTitleGivesWayToTheFirst) {
    AddComponent("Alpha", 1.0);
    AddComponent("merovan", 2.0);
    doc->m_pCurrentComponent = doc->GetComponent("merovan");
    EXPECT_EQ(doc->GetCurrentComponent(), doc->GetComponent("Alpha"));
    doc->ClearCurrentSelection();
    EXPECT_EQ(doc->GetCurrentComponent(), nullptr);
}

// Before a baseline is set the getter returns false; afterwards it hands out the stored
// coordinates. The cell link is kept as a whole, and its time comes from m_dTime1.
TEST_F(DocumentTest, ManualBaselineIsPendingUntilConsumed) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    EXPECT_FALSE(doc->GetManualBaseline(x1, y1, x2, y2));
    doc->SetManualBaseline(1.5, 10.0, 2.5, 20.0);
    EXPECT_TRUE(doc->GetManualBaseline(x1, y1, x2, y2));
    EXPECT_EQ(x1, 1.5);
    EXPECT_EQ(y2, 20.0);
    CCellLink link;
    link.m_dTime1 = 3.25;
    link.m_strFilter = "+ c ESI Full ms";
    doc->SetCellLink(link);
    EXPECT_EQ(doc->GetCellLink(), link);
    EXPECT_EQ(doc->GetCellLinkTime(), 3.25);
}

TEST_F(DocumentTest, EventValueTextByEventType) {
    CPestraEventDefinitions defs;
    // Find an opcode of each type in the table.
    std::map<int, int> opcodeOfType;
    for (int item = 0; item < defs.NumEventDefintions(); ++item) {
        const int op = defs.EventOPCodeForItem(item);
        // Only the first opcode found for a type is kept, since emplace does not overwrite an
        // entry.
        opcodeOfType.emplace(defs.EventType(op), op);
    }
    // These checks must precede the lookups below: operator[] on a missing type would quietly
    // insert opcode 0 and test the wrong event.
    ASSERT_TRUE(opcodeOfType.count(0));
    ASSERT_TRUE(opcodeOfType.count(1) || opcodeOfType.count(2));
    const int onOff = opcodeOfType.count(1) ? opcodeOfType[1] : opcodeOfType[2];
    // Numeric values are shown rounded to three decimals, 2.34567 as 2.346. For switching events
    // zero is Off, negative zero included, and 0.5 is already On. An unknown opcode gives NA.
    EXPECT_EQ(doc->FormatPestraEventValue(CPestraEvent(opcodeOfType[0], 1.0, 2.34567)), QStringLiteral("2.346"));
    EXPECT_EQ(doc->FormatPestraEventValue(CPestraEvent(onOff, 1.0, -0.0)), QStringLiteral("Off"));
    EXPECT_EQ(doc->FormatPestraEventValue(CPestraEvent(onOff, 1.0, 0.5)), QStringLiteral("On"));
    EXPECT_EQ(doc->FormatPestraEventValue(CPestraEvent(9999, 1.0, 1.0)), QStringLiteral("NA"));
}

// Views share one log, so the order of calls across views can be checked. An entry reads
// name:hint, then type/row if data came along, then self if the view was its own sender.
class RecordingView : public CView {
public:
    explicit RecordingView(QStringList* log, const QString& name) : m_log(log), m_name(name) {}
    void OnUpdate(CView* pSender, long lHint, CTalloGlobalData* pHint) override {
        QString entry = QStringLiteral("%1:%2").arg(m_name).arg(lHint);
        if (pHint)
            entry += QStringLiteral(":%1/%2").arg(pHint->ResultsType()).arg(pHint->Row());
        if (pSender == this)
            entry += QStringLiteral(":self");
        m_log->append(entry);
        // Runs after the entry is logged, so a view that changes the view list has already
        // recorded its own call.
        if (onUpdate)
            onUpdate();
    }
    std::function<void()> onUpdate;
private:
    QStringList* m_log;
    QString m_name;
};

// Views are called in the order they were added, and adding b twice does not call it twice. The
// log shows hints in decimal: 0x800 as 2048 and 0x4000 as 16384.
TEST_F(DocumentTest, HintReachesEveryViewButTheSender) {
    QStringList log;
    RecordingView a(&log, "a"), b(&log, "b"), c(&log, "c");
    doc->AddView(&a);
    doc->AddView(&b);
    doc->AddView(&c);
    doc->AddView(&b);   // registered once
    doc->UpdateViews(&b, 0x800);
    EXPECT_EQ(log, (QStringList{"a:2048", "c:2048"}));
    log.clear();
    CTalloGlobalData row(2, 7);
    doc->UpdateViews(nullptr, 0x4000, &row);
    EXPECT_EQ(log, (QStringList{"a:16384:2/7", "b:16384:2/7", "c:16384:2/7"}));
    log.clear();
    // A sender that is no view of the document excludes nobody.
    RecordingView stranger(&log, "x");
    doc->UpdateViews(&stranger, 10495);
    EXPECT_EQ(log.size(), 3);
}

// The broadcast must cope with a view list that changes while it runs. Here a removes b during its
// own update, and b, though registered at the start, must no longer be called; it could already be
// destroyed.
TEST_F(DocumentTest, ViewRemovedDuringTheBroadcastIsNotCalled) {
    QStringList log;
    RecordingView a(&log, "a"), b(&log, "b");
    a.onUpdate = [&] { doc->RemoveView(&b); };
    doc->AddView(&a);
    doc->AddView(&b);
    doc->UpdateViews(nullptr, 1);
    EXPECT_EQ(log, (QStringList{"a:1"}));
}

// OnCommand returns false for an id without a handler, so the caller can tell that it was not
// dealt with. The status mode is set to 0 first, so the 2 at the end must come from the command.
TEST_F(DocumentTest, CommandTableHandlesItsOwnCommandsOnly) {
    EXPECT_TRUE(doc->HasCommandHandler(57600));
    EXPECT_TRUE(doc->HasCommandHandler(10718));
    EXPECT_FALSE(doc->HasCommandHandler(57601));   // File Open belongs to the application
    EXPECT_FALSE(doc->OnCommand(57601));
    Info().SetWord(1, 0);
    EXPECT_TRUE(doc->OnCommand(10718));           // Reports dialog: status mode 2
    EXPECT_EQ(doc->GetStatusMode(), 2);
}

} // namespace
