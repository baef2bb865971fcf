// The history of settings applied to all samples, committed into a temporary audit
// database: the 43 setting records and the event records of a fully filled settings
// record, the variants of single records, the mass-range list text.
#include "AuditFixture.h"

#include <QLocale>

#include "suite/dorvex/MassRange.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/TranslateText.h"
#include "suite/dorvex/raw/Filter.h"

namespace {

const QString kNA = QStringLiteral("NA");

class ApplyToAllHistoryTest : public AuditDocFixture {
protected:
    void SetUp() override {
        AuditDocFixture::SetUp();
        // The default locale is process-wide and decides the separator in mass-range lists, so it
        // is fixed before the document is built and put back in TearDown for the tests that
        // follow.
        QLocale::setDefault(QLocale::c());
        Build({{"Caffeine", 3.2}}, {kSampleStdBracket, kSampleUnknown});
        // Retention times are written with this precision: 3.2 becomes 3.200, and the noise region
        // 1.25 to 2.5 becomes 1.250-2.500.
        doc->m_nRTPrecision = 3;
        // Records 28 to 30 take their values from these file options and not from the component,
        // which is why they name all components. The tolerance is written as a percentage: 0.25
        // gives 25.0.
        COptions& options = File().GetOptions();
        options.BaselineNoiseTolerance(0.25);
        options.MinScansInBaseline(5);
        options.BackgroundScans(7);
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        AuditDocFixture::TearDown();
    }

    // Every setting given a value of its own; two mass-range lists and three events.
    static CComponentIO Filled() {
        CComponentIO s;
        s.ComponentName("Caffeine");
        s.ChroTraceTypes(0);
        s.TraceOperator(2);
        s.SecondTraceType(1);
        // Two decimals for the mass ranges below: 127.146 becomes 127.15 and, being both ends of
        // its range, is written once, so the first list reads 127.15, 200.50-201.25.
        s.MassPrecision(2);
        s.NumMassRanges(2);
        s[0].Set(127.146, 127.146);
        s[1].Set(200.5, 201.25);
        s.NumMassRanges2(1);
        s.MassRanges2(0).Set(50.0, 60.0);
        s.Keys("fast");
        s.ExpectedRT(3.2);
        s.RTWindow(30.0);
        s.RTViewWidth(1.5);
        s.DetectorType(0);
        s.PeakDetectionAlgorithm(1);
        s.peak_det_index(2);
        s.MinPeakHeightSN(3.14);
        s.SmoothingPoints(7);
        s.SorvaneSNThreshold(2.5);
        s.SorvaneValley(1);
        s.SorvaneExpectedWidth(6.0);
        s.SorvaneConstrain(0);
        s.SorvanePeakHeightPct(5.0);
        s.SorvaneTailingFactor(1.5);
        s.NoiseRMS(1);
        s.NoiseRegionEnabled(1);
        s.SetNoiseRegion(1.25, 2.5);
        // Recorded as the percentage above 1: (1.1 - 1) * 100 gives 10.0.
        s.SorvaneRiseFactor(1.1);
        s.SorvaneValleySN(1.2);
        // Stored as a reciprocal: the record shows 1 / 0.5 = 2.0. A stored 0 has no reciprocal and
        // gives NA, a case of its own in VariantsOfSingleRecords.
        s.SorvanePeakSNCutoffRecip(0.5);
        s.AreaThreshold(1000.0);
        s.HeightThreshold(50.0);
        s.KelvoBaselineWindow(12.0);
        s.KelvoAreaNoiseFactor(5.0);
        s.KelvoPeakNoiseFactor(10.0);
        s.KelvoConstrain(1);
        s.KelvoPeakHeightPct(4.5);
        s.KelvoTailingFactor(2.0);
        s.KelvoNoiseMethod(0);
        s.KelvoMinPeakWidth(3.0);
        s.KelvoMultipletResolution(40.0);
        s.KelvoAreaTailExtension(6.0);
        s.KelvoAreaScanWindow(4.0);
        // Without this the initial values would be counted as events too, and the history would
        // hold more than the 43 + 3 records the first test asks for.
        s.PestraEventList().NumEvents(0);   // a new record starts with the initial values
        s.PestraEventList().Add(CPestraEvent(kPestraInitThreshold, 0.0, 3.0));
        s.PestraEventList().Add(CPestraEvent(kPestraPeakWidth, 1.5, 0.2));
        s.PestraEventList().Add(CPestraEvent(kPestraIntegration, 2.25, 0.0));
        return s;
    }
    static QString OrNA(const QString& text) { return text.isEmpty() ? kNA : text; }

    // The record of item `item` among the committed ones (empty when absent).
    static QStringList RecordOf(const std::vector<QStringList>& rows, int nNumber) {
        // Numbers run from 1, as in the record field of the cases. An absent record gives an empty
        // list, which the size check in the caller turns into a failure instead of a read past the
        // end.
        return nNumber >= 1 && nNumber <= int(rows.size()) ? rows[size_t(nNumber - 1)] : QStringList();
    }
};

TEST_F(ApplyToAllHistoryTest, FilledSettingsGiveTheFortyThreeRecordsThenOnePerEvent) {
    const CComponentIO s = Filled();
    const QString filter = OrNA(s.ScanFilter().GetFilterString(-1, -1, 2));
    // item, new value; records 28 to 30 name all components.
    const std::vector<std::pair<QString, QString>> expected = {
        {"Plot type", OrNA(TranslateTraceTypeToString(0))},
        {"Trace operator", "+"},
        {"Plot Type 2", OrNA(TranslateTraceTypeToString(1))},
        {"Mass Range 1 (m/z)", "127.15, 200.50-201.25"},
        {"Mass Range 2 (m/z)", "50.00-60.00"},
        {"Scan Filter", filter},
        {"Keys", "fast"},
        {"Expected Retention Time (min)", "3.200"},
        {"RT Window (sec)", "30.000"},
        {"RT View Width (min)", "1.500"},
        {"Detector Type", OrNA(TranslateDeviceTypeToString(0))},
        {"Peak Detection Algorithm", OrNA(PeakDetectionString(1))},
        {"Peak Detection Type", OrNA(TranslatePeakDetIndexToString(2))},
        {"Min Pk Ht (S/N)", "3.1"},
        {"Smoothing Points", "7"},
        {"Sorvane: S/N Threshold", "2.5"},
        {"Sorvane: Valley Detection Enabled", "Enabled"},
        {"Sorvane: Expected Width (sec)", "6.000"},
        {"Sorvane: Constrain Peak Width", "Disabled"},
        {"Sorvane: Peak Ht (%)", "5.0"},
        {"Sorvane: Tailing Factor", "1.5"},
        {"RMS Detection", "RMS"},
        {"Manual Noise Region", "Enabled"},
        {"RT Range", "1.250-2.500"},
        {"Sorvane: Rise Percentage", "10.0"},
        {"Sorvane: Valley S/N", "1.2"},
        {"Sorvane: Peak S/N Cutoff", "2.0"},
        {"Sorvane: Baseline Noise Tolerance", "25.0"},
        {"Sorvane: Min # of scans in baseline", "5"},
        {"Sorvane: Number of background scans", "7"},
        {"Area Threshold", "1000.0"},
        {"Height Threshold", "50.0"},
        {"Kelvo: Baseline Window", "12"},
        {"Kelvo: Area NoiseFactor", "5"},
        {"Kelvo: Peak Noise Factor", "10"},
        {"Kelvo: ConstrainPeak Width", "Enabled"},
        {"Kelvo: Peak Height(%)", "4.5"},
        {"Kelvo: TailingFactor", "2.0"},
        {"Kelvo: Noise Method", "Trabel Noise"},
        {"Kelvo: Min Peak Width", "3"},
        {"Kelvo: Multiplet Resolution", "40"},
        {"Kelvo: Area Tail Extension", "6"},
        {"Kelvo: Area Scan Window", "4"},
    };
    doc->LogApplyToAllHistory(&s);
    const auto rows = CommitAndRead();
    // 43 settings and 3 events make 46 rows. The check has to stop the test, because the loops
    // below index rows up to 45; on a mismatch the lambda prints every row, so the missing or
    // extra one can be found.
    ASSERT_EQ(rows.size(), expected.size() + 3) << [&] {
        QStringList all;
        for (const QStringList& r : rows)
            all << r.join(" | ");
        return all.join("\n").toStdString();
    }();
    for (size_t i = 0; i < expected.size(); ++i) {
        const bool bOptions = i + 1 >= 28 && i + 1 <= 30;
        EXPECT_EQ(rows[i], (QStringList{"Sample specific", expected[i].second, expected[i].first, "Apply to all files",
                                        kNA, kNA, "All files", bOptions ? "All components" : "Caffeine"}))
            << "record " << i + 1;
    }
    const CPestraEventDefinitions& defs = doc->m_eventDefinitions;
    const CPestraEventList& events = s.PestraEventList();
    // The initial threshold, at time 0.0, is labelled in words; the other two events show their
    // time with three decimals, 1.5 as 1.500.
    const QStringList times = {"Initial Value", "1.500", "2.250"};
    for (int e = 0; e < 3; ++e) {
        const QString value = times[e] + ":" + defs.EventLabel(events[e].OPCode()) + ":"
                              + doc->FormatPestraEventValue(events[e]);
        // Event rows follow the settings, so the first event is rows[43]. The sixth column, NA for
        // a setting, holds the event's number counted from 1, and the value joins time, label and
        // value with colons in the order the item text names.
        EXPECT_EQ(rows[expected.size() + size_t(e)],
                  (QStringList{"Sample specific", value, "Mirren Event List:Time,Event,Value", "Apply to all files",
                               kNA, QString::number(e + 1), "All files", "Caffeine"}))
            << "event " << e + 1;
    }
}

struct VariantCase {
    const char* name;
    std::function<void(CComponentIO&)> change;
    int record;
    QString item;
    QString value;
    bool commaLocale = false;
};

TEST_F(ApplyToAllHistoryTest, VariantsOfSingleRecords) {
    // Records keep their place when a setting is missing, so the numbers hold for all cases: with
    // no ranges record 4 is still Mass Range 1, with NA as its value. Trace type 11 takes away the
    // item text of record 5 but not its value. In the decimal comma locale the ranges are joined
    // with semicolons, while the numbers keep their point: 1.50; 2.00-3.00; 4.00.
    const std::vector<VariantCase> cases = {
        {"no ranges, first list", [](CComponentIO& s) { s.NumMassRanges(0); s.NumMassRanges2(0); }, 4,
         "Mass Range 1 (m/z)", "NA"},
        {"no ranges, second list", [](CComponentIO& s) { s.NumMassRanges(0); s.NumMassRanges2(0); }, 5,
         "Mass Range 2 (m/z)", "NA"},
        {"equal ends are one number", [](CComponentIO& s) { s.NumMassRanges(1); s[0].Set(80.0, 80.0); }, 4,
         "Mass Range 1 (m/z)", "80.00"},
        {"a one-field trace type", [](CComponentIO& s) { s.ChroTraceTypes(11); }, 5, "NA", "50.00-60.00"},
        {"operator 0", [](CComponentIO& s) { s.TraceOperator(0); }, 2, "Trace operator", "NA"},
        {"operator 1", [](CComponentIO& s) { s.TraceOperator(1); }, 2, "Trace operator", "-"},
        {"operator 2", [](CComponentIO& s) { s.TraceOperator(2); }, 2, "Trace operator", "+"},
        {"a stored cutoff of 0", [](CComponentIO& s) { s.SorvanePeakSNCutoffRecip(0.0); }, 27,
         "Sorvane: Peak S/N Cutoff", "NA"},
        {"noise method 1", [](CComponentIO& s) { s.KelvoNoiseMethod(1); }, 39, "Kelvo: Noise Method",
         "Repetitive Noise"},
        {"another noise method", [](CComponentIO& s) { s.KelvoNoiseMethod(2); }, 39, "Kelvo: Noise Method",
         "Trabel Noise"},
        {"peak to peak noise", [](CComponentIO& s) { s.NoiseRMS(0); }, 22, "RMS Detection", "Peak to Peak"},
        {"three ranges, comma list separator",
         [](CComponentIO& s) { s.NumMassRanges(3); s[0].Set(1.5, 1.5); s[1].Set(2.0, 3.0); s[2].Set(4.0, 4.0); }, 4,
         "Mass Range 1 (m/z)", "1.50, 2.00-3.00, 4.00"},
        {"three ranges, decimal comma locale",
         [](CComponentIO& s) { s.NumMassRanges(3); s[0].Set(1.5, 1.5); s[1].Set(2.0, 3.0); s[2].Set(4.0, 4.0); }, 4,
         "Mass Range 1 (m/z)", "1.50; 2.00-3.00; 4.00", true},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each round, in both directions, because a German locale left over from one case
        // would change the separator in the next.
        QLocale::setDefault(c.commaLocale ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        CComponentIO s = Filled();
        c.change(s);
        doc->LogApplyToAllHistory(&s);
        const auto rows = CommitAndRead();
        const QStringList record = RecordOf(rows, c.record);
        ASSERT_EQ(record.size(), 8);
        EXPECT_EQ(record[2], c.item);
        EXPECT_EQ(record[1], c.value);
        // The next case reads only its own records.
        (void)app.m_complianceSession.DiscardAllRecords();
        // RecordOf counts from the first row of the trail, so with the rows of an earlier case
        // still there, record 4 would be that case's. The database goes together with its side
        // files, and before Init opens the session again.
        for (const char* part : {"", "-wal", "-shm", ".head"})   // a fresh trail, not a lost one
            QFile::remove(db + QLatin1String(part));
        ASSERT_EQ(app.m_complianceSession.Init(), 0);
        ASSERT_EQ(app.m_complianceSession.RegisterAppSession("LAB-PC", "anna", "Anna Berg", "Merovan", "NA", "NA",
                                                             "NA", "NA", "Device Name"),
                  0);
    }
}

TEST_F(ApplyToAllHistoryTest, NoSettingsAndNoEventsWriteNothingOfTheirOwn) {
    doc->LogApplyToAllHistory(nullptr);
    doc->LogEventListApplyToAll(nullptr);
    CComponentIO s = Filled();
    // LogEventListApplyToAll is called alone here: the full history would still write its setting
    // records for this component, events or not.
    s.PestraEventList().NumEvents(0);
    doc->LogEventListApplyToAll(&s);
    EXPECT_TRUE(CommitAndRead().empty());
}

TEST(FormatMassRangeList, JoinsTrimmedNumbersAndStoresTheTextWhenAsked) {
    QLocale::setDefault(QLocale::c());
    OV_RngStruct<double> ranges;
    // A null text pointer is accepted; the list is then only returned.
    EXPECT_EQ(FormatMassRangeList(nullptr, ranges, 3), "NA");
    ranges.Append(100.0, 100.0);
    ranges.Append(101.25, 102.5);
    // The old text must be replaced, not extended. With one decimal 101.25, exactly halfway, comes
    // out as 101.2, and the range from 100.0 to 100.0 shows one number.
    QString text = "old";
    FormatMassRangeList(&text, ranges, 1);
    EXPECT_EQ(text, "100.0, 101.2-102.5");
}

} // namespace
