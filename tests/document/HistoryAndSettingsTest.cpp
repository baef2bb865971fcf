// The audit history of peak changes and removed components, committed into a
// temporary audit database and read back; the identification settings copied field by
// field.
#include "AuditFixture.h"

#include <functional>

namespace {

class HistoryTest : public AuditDocFixture {
protected:
    // The base set-up runs first because Build needs the document it prepares. Build makes one
    // component with its peak at 3.2 and three rows, numbered 0 to 2 in the code and 1 to 3 in the
    // history texts.
    void SetUp() override {
        AuditDocFixture::SetUp();
        Build({{"Caffeine", 3.2}}, {kSampleStdBracket, kSampleQC, kSampleUnknown});
        // The folder is stored with backslashes and a trailing separator, while the tests expect
        // it back with forward slashes, as in "C:/Data/Run/Unk_01".
        for (int r = 0; r < 3; ++r)
            File().SeqRow(r)->Path("C:\\Data\\Run\\");
        // Three decimals fix how retention times read in the expected rows: 3.2 becomes "3.200"
        // and 3.2504 becomes "3.250".
        doc->m_nRTPrecision = 3;
        doc->m_strCurrentComponent = "Caffeine";
    }
};

// Two of the nine edge values differ, the apex time and the right base, so two point entries
// follow the type entry. The values left alone must not appear. Row index 2 is written as "3".
TEST_F(HistoryTest, PeakChangeOfOneSampleRecordsTheTypeAndTheChangedPoints) {
    CTalloResultsRow* pRow = ResultRow("Caffeine", 2);
    const CPeak old = *pRow->Peak();
    CPeak changed = old;
    changed.SetApex(3.2504, old.ApexHeight(), old.ApexBase());
    changed.SetRight(old.RightRT(), old.RightHeight(), 7.5);
    // The row must hold the new peak and type before the call: the logger takes the new state from
    // the row and the old state from its arguments. Logged before these lines, the change would
    // compare the old peak with itself.
    pRow->Peak(&changed, kPeakTypeManual);
    pRow->PeakType(kPeakTypeManual);
    File().SeqRow(2)->RawFile("Unk_01");
    pRow->RawfileName("Unk_01");
    doc->LogPeakChangeHistory(pRow, kPeakTypeMethod, &old, 2, false);

    // A raw file that cannot be found is named by the row's folder and name.
    const QString file = "C:/Data/Run/Unk_01";
    const std::vector<QStringList> expected = {
        {"Method Settings", "Manual Integration", "Peak Type", "Edit", "3", "3", file, "Caffeine"},
        {"3.200", "3.250", "Apex peak retention time", "Edit", "3", "3", file, "Caffeine"},
        {"1.000", "7.500", "Right peak base", "Edit", "3", "3", file, "Caffeine"},
    };
    EXPECT_EQ(CommitAndRead(), expected);
}

// Two rows are changed in the same way. The last argument is true only for r == 0, so the type
// entry for all files is written once, while the left edge, moved from 3.15 to 3.1, gives one
// entry for each row.
TEST_F(HistoryTest, ApplyToAllRecordsThePeakTypeOnceAndThePointsOfEveryRow) {
    for (int r = 0; r < 2; ++r) {
        CTalloResultsRow* pRow = ResultRow("Caffeine", r);
        const CPeak old = *pRow->Peak();
        CPeak changed = old;
        changed.SetLeft(3.1, old.LeftHeight(), old.LeftBase());
        pRow->Peak(&changed, kPeakTypeUser);
        pRow->PeakType(kPeakTypeUser);
        pRow->RawfileName(QString());   // no raw name: no file text
        doc->LogPeakChangeHistory(pRow, kPeakTypeMethod, &old, r, true, r == 0);
    }
    const std::vector<QStringList> expected = {
        {"Sample specific", "User Settings", "Peak Type", "Apply to all files", "NA", "NA", "All files", "Caffeine"},
        {"3.150", "3.100", "Left peak retention time", "Edit", "1", "1", "NA", "Caffeine"},
        {"3.150", "3.100", "Left peak retention time", "Edit", "2", "2", "NA", "Caffeine"},
    };
    // The whole list is compared, so a second type entry, a missing row or another order fails as
    // well as a wrong text.
    EXPECT_EQ(CommitAndRead(), expected);
}

// Only the type is switched to manual and no manual peak is stored, so the row has no current peak
// and its values count as 0. Each of the left, apex and right points has a time, a height and a
// base: 3 * 3 = 9 entries, plus one for the type, makes 10.
TEST_F(HistoryTest, APeakThatAppearsOrGoesIsComparedWithAnEmptyPeak) {
    CTalloResultsRow* pRow = ResultRow("Caffeine", 1);
    const CPeak old = *pRow->Peak();
    pRow->PeakType(kPeakTypeManual);   // a manual row without a peak
    File().SeqRow(1)->RawFile("QC_1");
    pRow->RawfileName("QC_1");
    doc->LogPeakChangeHistory(pRow, kPeakTypeMethod, &old, 1, false);
    const auto rows = CommitAndRead();
    // The count is asserted before rows[4] is read, since a shorter list would be indexed past its
    // end.
    ASSERT_EQ(rows.size(), 10u) << "the type and all nine points";
    // Index 4 follows the type entry at 0 and three point entries at 1 to 3. The apex time goes
    // from the old 3.200 to the 0.000 of an empty peak.
    EXPECT_EQ(rows[4], (QStringList{"3.200", "0.000", "Apex peak retention time", "Edit", "2", "2",
                                    "C:/Data/Run/QC_1", "Caffeine"}));
}

// A re-detection records what it did to the result, the peak's area and its calculated
// amount, beside its edges; an amount that could not be calculated reads "NA".
TEST_F(HistoryTest, AReDetectionRecordsTheAreaAndTheAmountItChanged) {
    // The peak type and the edges stay as they are in these cases, so any entry found comes from
    // the area or the amount.
    CTalloResultsRow* pRow = ResultRow("Caffeine", 2);
    CPeak old = *pRow->Peak();
    old.Area(1000.0);
    old.Amount(5.0);
    struct Case {
        const char* name;
        double area, amount;
        std::vector<QStringList> expected;
    };
    const QString file = "C:/Data/Run/Unk_01";
    const Case cases[] = {
        {"both changed", 1250.5, 6.25,
         {{"1000.000", "1250.500", "Peak area", "Edit", "3", "3", file, "Caffeine"},
          {"5.000", "6.250", "Calculated amount", "Edit", "3", "3", file, "Caffeine"}}},
        {"no amount now", 1000.0, kNoValue, {{"5.000", "NA", "Calculated amount", "Edit", "3", "3", file, "Caffeine"}}},
        {"unchanged", 1000.0, 5.0, {}},
    };
    File().SeqRow(2)->RawFile("Unk_01");
    pRow->RawfileName("Unk_01");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries of earlier cases stay in the database. Committing and counting here marks where
        // this case begins; the comparison below takes the entries from that mark to the end,
        // which is an empty range for the unchanged case.
        const size_t before = CommitAndRead().size();
        CPeak changed = old;
        changed.Area(c.area);
        changed.Amount(c.amount);
        pRow->Peak(&changed, kPeakTypeMethod);
        doc->LogPeakChangeHistory(pRow, kPeakTypeMethod, &old, 2, false);
        const std::vector<QStringList> all = CommitAndRead();
        EXPECT_EQ(std::vector<QStringList>(all.begin() + std::ptrdiff_t(before), all.end()), c.expected);
    }
}

// Two calls are made but one entry is expected: a peak equal to the old one, with the same type,
// writes nothing, and the removal writes a single line without sample or file.
TEST_F(HistoryTest, UnchangedPeakAndARemovedComponent) {
    CTalloResultsRow* pRow = ResultRow("Caffeine", 0);
    const CPeak same = *pRow->Peak();
    doc->LogPeakChangeHistory(pRow, kPeakTypeMethod, &same, 0, false);
    CMerovanDoc::LogComponentRemoved("Theobromine");
    const std::vector<QStringList> expected = {
        {"Theobromine", "N/A", "Component Removed", "Delete", "NA", "NA", "NA", "Theobromine"}};
    EXPECT_EQ(CommitAndRead(), expected);
}

// --- identification settings -----------------------------------------------------

struct Field {
    // One settings field as the test sees it: `set` writes a value derived from a seed, `get`
    // turns the field into text so that numbers, filters and lists compare in the same way, and
    // `copied` is the expected outcome of the copy.
    const char* name;
    bool copied;
    std::function<void(CComponentIO&, double)> set;   // a value made from the seed
    std::function<QString(const CComponentIO&)> get;
};

// The seed is converted to the getter's own return type before it is set. The seeds 1 and 2 must
// still differ after that conversion; a field that maps both to one value would stop the test at
// its ASSERT_NE.
#define NUM(NAME, COPIED) \
    Field{#NAME, COPIED, [](CComponentIO& c, double v) { c.NAME(decltype(c.NAME())(v)); }, \
          [](const CComponentIO& c) { return QString::number(c.NAME()); }}
#define TEXT(NAME, COPIED) \
    Field{#NAME, COPIED, [](CComponentIO& c, double v) { c.NAME(QString::number(v)); }, \
          [](const CComponentIO& c) { return c.NAME(); }}

// The table is built once and states the contract of CopyIdentificationSettings: entries marked
// true must follow the source, entries marked false must keep the destination's value. A settings
// field missing from this table is not checked by the test.
const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = {
        NUM(ChroTraceTypes, true), NUM(SecondTraceType, true), NUM(TraceOperator, true), NUM(SecondTraceFlag, true),
        NUM(DetectorType, true), TEXT(Keys, true), NUM(ExpectedRT, true), NUM(RTWindow, true), NUM(RTViewWidth, true),
        NUM(peak_det_index, true), NUM(MinPeakHeightSN, true), NUM(SmoothingPoints, true),
        NUM(SorvaneSNThreshold, true), NUM(SorvaneValley, true), NUM(SorvaneExpectedWidth, true),
        NUM(SorvaneConstrain, true), NUM(SorvanePeakHeightPct, true), NUM(SorvaneTailingFactor, true),
        NUM(SorvaneRiseFactor, true), NUM(SorvaneValleySN, true), NUM(SorvanePeakSNCutoffRecip, true),
        NUM(NoiseRegionEnabled, true), NUM(NoiseRMS, true), NUM(AreaThreshold, true), NUM(AreaPercentThreshold, true),
        NUM(HeightThreshold, true), NUM(HeightPercentThreshold, true), NUM(PeakDetectionAlgorithm, true),
        NUM(KelvoNoiseMethod, true), NUM(KelvoMinPeakWidth, true), NUM(KelvoPeakNoiseFactor, true),
        NUM(KelvoBaselineWindow, true), NUM(KelvoMultipletResolution, true), NUM(KelvoAreaTailExtension, true),
        NUM(KelvoAreaNoiseFactor, true), NUM(KelvoAreaScanWindow, true), NUM(KelvoConstrain, true),
        NUM(KelvoPeakHeightPct, true), NUM(KelvoTailingFactor, true), NUM(ExtraValue1, true), NUM(ExtraValue2, true),
        Field{"ScanFilter", true, [](CComponentIO& c, double v) { c.ScanFilter(CFilter(QString("FTMS + p ESI Full ms [%1-400.00]").arg(v))); },
              [](const CComponentIO& c) { return c.ScanFilter().GetFilterString(); }},
        Field{"NoiseRegion", true, [](CComponentIO& c, double v) { c.SetNoiseRegion(v, v + 0.5); },
              [](const CComponentIO& c) { return QString("%1-%2").arg(c.NoiseRegionStart()).arg(c.NoiseRegionEnd()); }},
        Field{"MassRanges", true,
              [](CComponentIO& c, double v) {
                  // The counts depend on the seed too: seed 1 gives 2 ranges here and 2 in the
                  // second list, seed 2 gives 3 here and 1 there. Source and destination therefore
                  // differ in length, and a copy that moved the values without the counts would be
                  // noticed.
                  c.NumMassRanges(int(v) % 3 + 1);
                  for (int i = 0; i < c.NumMassRanges(); ++i) c[i].Set(v + i, v + i + 0.5);
                  c.NumMassRanges2(int(v) % 2 + 1);
                  for (int i = 0; i < c.NumMassRanges2(); ++i) c.MassRanges2(i).Set(2 * v + i, 2 * v + i + 1);
              },
              [](const CComponentIO& c) {
                  // Different separators keep the two lists apart in the text, so a range that
                  // landed in the wrong list changes the result.
                  QString s;
                  for (int i = 0; i < c.NumMassRanges(); ++i) s += QString("%1-%2;").arg(c[i].Low()).arg(c[i].High());
                  for (int i = 0; i < c.NumMassRanges2(); ++i)
                      s += QString("%1-%2|").arg(c.MassRanges2(i).Low()).arg(c.MassRanges2(i).High());
                  return s;
              }},
        Field{"MIPairs", true,
              [](CComponentIO& c, double v) {
                  // The list is emptied first because AddMIPair appends. Seed 1 then gives two
                  // pairs with masses 101 and 102, seed 2 gives three from 102 to 104.
                  c.NumMIPairs(0);
                  for (int i = 0; i <= int(v) % 3; ++i) c.AddMIPair(CMIPair(100 + v + i, 10.0 * (i + 1)));
              },
              [](const CComponentIO& c) {
                  QString s;
                  for (int i = 0; i < c.NumMIPairs(); ++i) s += QString("%1:%2;").arg(c.GetMIPair(i)->Mass()).arg(c.GetMIPair(i)->Intensity());
                  return s;
              }},
        Field{"PestraEventList", true,
              [](CComponentIO& c, double v) { c.PestraEventList().NumEvents(0); c.PestraEventList().NumEvents(int(v) % 4 + 1); },
              [](const CComponentIO& c) { return QString::number(c.PestraEventList().NumEvents()); }},
        // Not copied: name and type, calibration, spectrum search and ion ratios,
        // the retention-time reference, the mass settings.
        TEXT(ComponentName, false), NUM(ComponentType, false), NUM(response_index, false), NUM(ISTDAmount, false),
        NUM(curve_index, false), NUM(origin_index, false), NUM(weighting_index, false), NUM(ForwardThreshold, false),
        NUM(ReverseThreshold, false), NUM(MatchThreshold, false), NUM(IonRatioEnabled, false),
        NUM(IonRatioTargetMethod, false), NUM(UseAsRTReference, false), NUM(AdjustUsingRTReference, false),
        TEXT(RTReference, false), NUM(MassPrecision, false), NUM(MassTolerance, false), NUM(ToleranceUnit, false),
        Field{"CalLevels", false, [](CComponentIO& c, double v) { c.CalDeleteAll(); c.AddCalLevel(CLevel("L", v)); },
              [](const CComponentIO& c) { return QString::number(c.NumCalLevels() ? c.GetCalLevel(0)->BaseAmount() : -1); }},
    };
    return fields;
}

// The seeds alternate by position: an odd k gives the source 2 and the destination 1, an even k
// the reverse. Every field differs between the records, and neither record holds the larger seed
// throughout.
TEST(CopyIdentificationSettings, CopiesExactlyTheIdentificationFields) {
    CComponentIO source, dest;
    int k = 0;
    for (const Field& f : Fields()) {
        ++k;
        f.set(source, 1.0 + k % 2);
        f.set(dest, 2.0 - k % 2);
        ASSERT_NE(f.get(source), f.get(dest)) << f.name << ": the two records must differ there";
    }
    // Taken after all fields were set and before the copy, this is the reference for the fields
    // that must stay untouched, and for the null and same-record calls below.
    const CComponentIO before = dest;
    CMerovanDoc::CopyIdentificationSettings(&dest, &source);
    for (const Field& f : Fields())
        EXPECT_EQ(f.get(dest), f.copied ? f.get(source) : f.get(before)) << f.name;

    // Null or the same record: nothing changes.
    CComponentIO again = before;
    CMerovanDoc::CopyIdentificationSettings(&again, &again);
    CMerovanDoc::CopyIdentificationSettings(&again, nullptr);
    CMerovanDoc::CopyIdentificationSettings(nullptr, &source);
    EXPECT_EQ(again, before);
}

} // namespace
