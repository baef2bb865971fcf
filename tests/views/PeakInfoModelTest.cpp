// The peak information sheet's values without widgets: display modes, page sets, titles
// and every page's record from small subjects.

#include <gtest/gtest.h>

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/MassRange.h"
#include "suite/dorvex/Peak.h"
#include "views/PeakInfoModel.h"

using namespace peakinfo;

namespace {

// Builds the smallest settings the page functions need. Everything but the name, peak selection
// and mass decimals stays at the class defaults, so a test that depends on another setting, such
// as the expected time or the smoothing, must set it itself. The name given here is the one the
// title checks expect.
CComponentIO Settings(int peakSelection = kPeakDetHighest, int massDecimals = 2) {
    CComponentIO s;
    s.ComponentName(QStringLiteral("Atrazine"));
    s.peak_det_index(peakSelection);
    s.MassPrecision(massDecimals);
    return s;
}

// Looks a field up by its control id. The reference points into the vector passed in, so when that
// vector belongs to a temporary it may be used only within the same statement.
const NumberField& Field(const std::vector<NumberField>& fields, unsigned id) {
    for (const NumberField& f : fields)
        if (f.id == id)
            return f;
    // Static, so that the reference returned after a miss stays valid. The failure recorded next
    // is non-fatal: the test goes on with a default field and reports its other mismatches too.
    static const NumberField none;
    ADD_FAILURE() << "no field " << id;
    return none;
}

// The same lookup for indicators: a missing id fails the test but still yields a default object to
// read from.
const Indicator& Ind(const std::vector<Indicator>& inds, unsigned id) {
    for (const Indicator& i : inds)
        if (i.id == id)
            return i;
    static const Indicator none;
    ADD_FAILURE() << "no indicator " << id;
    return none;
}

} // namespace

TEST(PeakInfoModel, DisplayModeOfEveryCombination) {
    struct Case {
        bool peak, ion, candidate;
        int mode;
    };
    // The ion flag outranks the candidate flag. The candidate changes the mode only while there is
    // no ion: with a peak from 1 to 2, without one from 0 to 4.
    const Case cases[] = {
        {false, false, false, 0}, {true, false, false, 1}, {true, false, true, 2}, {true, true, false, 3},
        {false, false, true, 4},  {false, true, false, 5},
        // Combinations the view never passes count as the ion's mode.
        {true, true, true, 3},    {false, true, true, 5},
    };
    // The three flags are streamed as digits, so a failure for peak and ion without a candidate
    // reads 110.
    for (const Case& c : cases)
        EXPECT_EQ(DisplayMode(c.peak, c.ion, c.candidate), c.mode) << c.peak << c.ion << c.candidate;
}

TEST(PeakInfoModel, PageSetOfEachMode) {
    struct Case {
        const char* what;
        bool candidateOnly, peak, ion;
        int selection;
        std::vector<int> pages;
    };
    // The vectors are compared whole, so the order of the pages counts as well as their presence.
    // Without a peak or a candidate there is just page 0, even with an ion. The selection matters
    // for a plain peak, where spectrum puts page 9 after page 1; an ion puts 7 after page 1 and 8
    // before page 3. A candidate alone gets the same three pages whatever the selection.
    const Case cases[] = {
        {"nothing", false, false, false, kPeakDetHighest, {0}},
        {"ion without a peak", false, false, true, kPeakDetHighest, {0}},
        {"peak", false, true, false, kPeakDetHighest, {1, 2, 5, 4, 3}},
        {"peak, nearest RT", false, true, false, kPeakDetNearestRT, {1, 2, 5, 4, 3}},
        {"peak, spectrum", false, true, false, kPeakDetSpectrum, {1, 9, 2, 5, 4, 3}},
        {"qualifier ion", false, true, true, kPeakDetHighest, {1, 7, 2, 5, 4, 8, 3}},
        {"candidate alone", true, false, false, kPeakDetSpectrum, {9, 8, 3}},
        {"candidate alone, highest", true, false, false, kPeakDetHighest, {9, 8, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageSet(c.candidateOnly, c.peak, c.ion, c.selection), c.pages) << c.what;
}

// A change counts when exactly one of the two selections is spectrum. That matches the page sets
// above, where highest and nearest RT give a peak the same pages and spectrum adds one.
TEST(PeakInfoModel, SelectionChangeOnlyToOrFromSpectrum) {
    EXPECT_TRUE(IsSelectionChange(kPeakDetSpectrum, kPeakDetHighest));
    EXPECT_TRUE(IsSelectionChange(kPeakDetNearestRT, kPeakDetSpectrum));
    EXPECT_FALSE(IsSelectionChange(kPeakDetHighest, kPeakDetNearestRT));
    EXPECT_FALSE(IsSelectionChange(kPeakDetSpectrum, kPeakDetSpectrum));
}

// The mass in the title takes its decimals from the component: 123.4567 becomes 123.457 with three
// and 123.46 with two. A missing ion test still gives the ion title, with mass zero. The candidate
// suffix needs both the candidate flag and the spectrum selection; either one alone leaves the
// plain title.
TEST(PeakInfoModel, Titles) {
    const CComponentIO three = Settings(kPeakDetHighest, 3);
    const CComponentIO spectrum = Settings(kPeakDetSpectrum, 2);
    const CIonRatioTest test(123.4567, 50.0, 20.0);
    EXPECT_EQ(SheetTitle(&three, false, nullptr, false), QStringLiteral("Peak Information - Atrazine"));
    EXPECT_EQ(SheetTitle(&three, true, &test, false), QStringLiteral("Peak Information - Atrazine - Qual Ion Mass 123.457"));
    EXPECT_EQ(SheetTitle(&spectrum, true, &test, false), QStringLiteral("Peak Information - Atrazine - Qual Ion Mass 123.46"));
    EXPECT_EQ(SheetTitle(&three, true, nullptr, false), QStringLiteral("Peak Information - Atrazine - Qual Ion Mass 0.000"));
    EXPECT_EQ(SheetTitle(&spectrum, false, nullptr, true), QStringLiteral("Peak Information - Atrazine - Spectrum Candidate"));
    EXPECT_EQ(SheetTitle(&three, false, nullptr, true), QStringLiteral("Peak Information - Atrazine"));
    EXPECT_EQ(SheetTitle(&spectrum, false, nullptr, false), QStringLiteral("Peak Information - Atrazine"));
}

TEST(PeakInfoModel, HelpIdsAndCaptions) {
    // The ids don't follow from the page number by one offset: pages 0 to 5 run on from 10745,
    // while 7, 8 and 9 have their own values. Page 6, which is in none of the page sets above,
    // gives 0.
    const std::pair<int, unsigned> ids[] = {{0, 10745}, {1, 10746}, {2, 10747}, {3, 10748}, {4, 10749},
                                            {5, 10750}, {7, 10950}, {8, 10951}, {9, 10955}, {6, 0}};
    for (auto [page, id] : ids)
        EXPECT_EQ(PageDialogId(page), id) << page;
    EXPECT_EQ(PageCaption(kNoPeak), QStringLiteral("No Peak"));
    EXPECT_EQ(PageCaption(kIonInfo), QStringLiteral("More Info"));
    EXPECT_EQ(PageCaption(kChro), QStringLiteral("Chro"));
}

TEST(PeakInfoModel, SignalToNoiseAndNameTables) {
    // Exactly -1 is the marker for no value; the other inputs here at or below zero read as
    // infinite. A small positive ratio such as 0.004 is still a number and rounds to 0.00, and a
    // very large one changes to exponent form.
    const std::pair<double, const char*> ratios[] = {
        {-1.0, "NA"}, {0.0, "INF"}, {-0.5, "INF"}, {12.3456, "12.35"}, {0.004, "0.00"}, {1e30, "1.00e+30"}};
    for (auto [v, text] : ratios)
        EXPECT_EQ(SignalToNoiseText(v), QString::fromLatin1(text)) << v;
    // In fixed notation this value would take about 300 digits, so the bound on the length also
    // checks the change to exponent form.
    EXPECT_LE(SignalToNoiseText(1e300).size(), 25);

    // The position in each table is the code passed in. Codes 6 and 7 read Unknown in both tables.
    const char* edges[] = {"Baseline", "Valley", "Manual", "Stripe", "Tail", "Tilt", "Unknown", "Unknown"};
    const char* methods[] = {"Spectral Fit", "Highest Peak", "Nearest RT", "Purity", "Generic", "Reworked", "Unknown",
                             "Unknown"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(EdgeTypeText(i), QString::fromLatin1(edges[i]));
        EXPECT_EQ(DetectedByText(i), QString::fromLatin1(methods[i]));
    }
    // A negative code must be caught as well, since it can't serve as an index into a table.
    EXPECT_EQ(EdgeTypeText(-1), QStringLiteral("Unknown"));
}

// Follows one peak through the info page. Times take their decimals from the 3 passed in and the
// mass takes its own from the settings, so 215.09876 shows as 215.099 although the last argument
// is 1. That argument is the fallback exercised in the next test.
TEST(PeakInfoModel, InfoPageFromAPeak) {
    CPeak peak;
    peak.SetLeft(4.1234, 10.0, 5.0);
    peak.SetApex(4.2345, 1234.567, -3.456);
    peak.SetRight(4.3456, 11.0, 6.0);
    peak.Area(98765.4321);
    peak.BasePeakMass(215.09876);
    peak.Response(500.0);
    peak.ISTDResponse(0.0);
    peak.Amount(1.005);
    peak.SignalToNoise(12.3456);
    CComponentIO s = Settings(kPeakDetHighest, 3);
    s.ExpectedRT(4.25);

    const InfoValues v = InfoPageValues(&peak, &s, true, 3, 1);
    EXPECT_EQ(FieldText(Field(v.fields, 10038)), QStringLiteral("4.123"));
    EXPECT_EQ(FieldText(Field(v.fields, 10035)), QStringLiteral("1234.57"));
    // A negative baseline keeps its sign.
    EXPECT_EQ(FieldText(Field(v.fields, 10037)), QStringLiteral("-3.46"));
    EXPECT_EQ(FieldText(Field(v.fields, 10042)), QStringLiteral("215.099"));
    EXPECT_EQ(FieldText(Field(v.fields, 10044)), QStringLiteral("4.250"));
    // An ISTD response of 0 gives a ratio of 0.
    EXPECT_EQ(FieldText(Field(v.fields, 10046)), QStringLiteral("0.00"));
    EXPECT_TRUE(v.bSignalToNoiseFilled);
    EXPECT_EQ(v.signalToNoise, QStringLiteral("12.35"));
    EXPECT_EQ(Field(v.fields, 10032).label, QStringLiteral("Apex (min)"));

    // With a non-zero ISTD response the ratio is the plain quotient, 500 / 250 = 2.00.
    peak.ISTDResponse(250.0);
    EXPECT_EQ(FieldText(Field(InfoPageValues(&peak, &s, true, 3, 1).fields, 10046)), QStringLiteral("2.00"));

    // A target without a calibration has no amount: NA, not the value that marks it.
    peak.Amount(kNoValue);
    EXPECT_EQ(FieldText(Field(InfoPageValues(&peak, &s, true, 3, 1).fields, 10047)), QStringLiteral("NA"));
}

TEST(PeakInfoModel, InfoPageZerosWithoutAPeakSettingsOrRawFile) {
    CPeak peak;
    peak.SetApex(4.2, 100.0, 1.0);
    const CComponentIO s = Settings(kPeakDetHighest, 4);
    struct Case {
        const CPeak* peak;
        const CComponentIO* settings;
        bool raw;
    };
    // Each case takes away one of the three inputs: peak, settings or raw file. Any one missing
    // zeroes every field, so the apex of 4.2 doesn't show even when the peak itself is there.
    for (const Case& c : {Case{nullptr, &s, true}, Case{&peak, nullptr, true}, Case{&peak, &s, false}}) {
        const InfoValues v = InfoPageValues(c.peak, c.settings, c.raw, 2, 1);
        for (const NumberField& f : v.fields)
            EXPECT_EQ(f.value, 0.0) << f.id;
        // The settings ask for four mass decimals, yet the zeroed page uses the fallback of 1 in
        // all three cases, including the two that have settings.
        EXPECT_EQ(Field(v.fields, 10042).decimals, 1);
        EXPECT_EQ(FieldText(Field(v.fields, 10032)), QStringLiteral("0.00"));
        EXPECT_FALSE(v.bSignalToNoiseFilled);
    }
}

TEST(PeakInfoModel, FlagsPage) {
    CPeak peak;
    // The codes 1, 4 and 5 set here come back as Valley, Tail and Reworked, by the name tables
    // tested above.
    peak.SetLeftEdgeType(1);
    peak.SetRightEdgeType(4);
    peak.SetDetectionMethod(5);
    // The new bits are joined to those the peak already has, so its default flags are kept.
    peak.Flags(peak.Flags() | kPeakValid | kPeakValleyDetect | kPeakFlagResponseHigh);
    CComponentIO s = Settings();
    s.PeakDetectionAlgorithm(kAlgorithmSorvane);
    FlagsValues v = FlagsPageValues(&peak, &s);
    ASSERT_TRUE(v.bFilled);
    EXPECT_EQ(v.leftEdge, QStringLiteral("Valley"));
    EXPECT_EQ(v.rightEdge, QStringLiteral("Tail"));
    EXPECT_EQ(v.detectedBy, QStringLiteral("Reworked"));
    EXPECT_EQ(Ind(v.indicators, 10048).image, QStringLiteral("SMALL_CHECK"));
    EXPECT_EQ(Ind(v.indicators, 10049).image, QStringLiteral("SMALL_NO_CHECK"));
    EXPECT_EQ(Ind(v.indicators, 10056).image, QStringLiteral("SMALL_CHECK"));
    EXPECT_EQ(Ind(v.indicators, 10051).image, QStringLiteral("SMALL_CHECK"));
    EXPECT_TRUE(Ind(v.indicators, 10051).labelEnabled);
    EXPECT_FALSE(Ind(v.indicators, 10061).visible);

    peak.SetDetectionMethod(7);
    // The peak's flags are unchanged from above; the algorithm alone turns indicator 10051 from a
    // check mark into the not-applicable image with a disabled label.
    for (int algorithm : {kAlgorithmKelvo, kAlgorithmMirren, kAlgorithmPlainpeak, kAlgorithmNone}) {
        s.PeakDetectionAlgorithm(algorithm);
        v = FlagsPageValues(&peak, &s);
        EXPECT_EQ(v.detectedBy, QStringLiteral("Unknown"));
        EXPECT_EQ(Ind(v.indicators, 10051).image, QStringLiteral("SMALL_NA")) << algorithm;
        EXPECT_EQ(Ind(v.indicators, 10051).labelId, 11363u);
        EXPECT_FALSE(Ind(v.indicators, 10051).labelEnabled) << algorithm;
    }
    EXPECT_FALSE(FlagsPageValues(nullptr, &s).bFilled);
}

TEST(PeakInfoModel, SuitabilityRowsSymmetricalFirst) {
    CPeak peak;
    // A set bit means that the test was passed, also for names that sound like faults: the
    // saturation bit gives Saturation "Passed".
    peak.Suitability(kSuitSymmetrical | kSuitSaturation | kSuitTailing);
    CComponentIO s = Settings();
    auto rows = SuitabilityRows(&peak, &s);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows.front().flag, QStringLiteral("Symmetrical"));
    EXPECT_EQ(rows.back().flag, QStringLiteral("Saturation"));
    // Until the tests are switched on in the settings the peak's bits have no effect, and all nine
    // rows read Not Tested.
    for (const SuitabilityRow& r : rows)
        EXPECT_EQ(r.value, QStringLiteral("Not Tested")) << r.flag.toStdString();

    // With these two switches on, the three bits set above read Passed and five of the missing
    // ones Failed. Resolution stays Not Tested, so these switches don't cover it.
    s.SuitabilityTests(1);
    s.SymmetricalTest(1);
    rows = SuitabilityRows(&peak, &s);
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"Symmetrical", "Passed"},     {"Resolution", "Not Tested"},        {"Peak Width", "Failed"},
        {"Tailing", "Passed"},         {"Column Overload", "Failed"},       {"Baseline Clipping", "Failed"},
        {"Signal-to-noise Ratio", "Failed"}, {"Concave", "Failed"},        {"Saturation", "Passed"},
    };
    // Fatal on purpose: the loop indexes both lists by the same counter and would run past the
    // shorter one.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].flag, QString::fromLatin1(expected[i].first)) << i;
        EXPECT_EQ(rows[i].value, QString::fromLatin1(expected[i].second)) << i;
    }
    EXPECT_TRUE(SuitabilityRows(nullptr, &s).empty());
}

TEST(PeakInfoModel, MoreFlagsHidesTheCalibrationThresholdsOfAnInternalStandard) {
    CPeak peak;
    peak.DetectThreshold(kThreshArea);
    peak.CalThreshold(kCalThreshLinearityLimit);
    CComponentIO s = Settings();
    MoreFlagsValues v = MoreFlagsPageValues(&peak, &s);
    EXPECT_TRUE(v.bCalibrationGroupVisible);
    EXPECT_EQ(Ind(v.indicators, 10857).image, QStringLiteral("SMALL_CHECK"));
    EXPECT_EQ(Ind(v.indicators, 10859).image, QStringLiteral("SMALL_NO_CHECK"));
    EXPECT_EQ(Ind(v.indicators, 10862).image, QStringLiteral("SMALL_CHECK"));
    EXPECT_EQ(Ind(v.indicators, 10862).labelId, 11330u);
    EXPECT_FALSE(Ind(v.indicators, 10858).visible);
    EXPECT_FALSE(Ind(v.indicators, 10860).visible);
    EXPECT_TRUE(Ind(v.indicators, 10865).visible);

    // Component type 1 is the internal standard of the test's name. It hides the group and also
    // each of its five indicators, while the detection indicators 10857 and 10859 stay visible.
    s.ComponentType(1);
    v = MoreFlagsPageValues(&peak, &s);
    EXPECT_FALSE(v.bCalibrationGroupVisible);
    for (unsigned id : {10861u, 10862u, 10863u, 10864u, 10865u})
        EXPECT_FALSE(Ind(v.indicators, id).visible) << id;
    EXPECT_TRUE(Ind(v.indicators, 10857).visible);
    EXPECT_TRUE(Ind(v.indicators, 10859).visible);
    EXPECT_FALSE(MoreFlagsPageValues(nullptr, &s).bFilled);
}

TEST(PeakInfoModel, QualifierIonTests) {
    CQualifierIon ion;
    ion.m_bCoelutionPassed = 1;
    ion.m_bIonRatioPassed = 0;
    ion.m_dTargetRatio = 45.678;
    ion.m_dAbsWindow = 9.1;
    IonValues v = IonPageValues(&ion);
    EXPECT_EQ(v.coelutionImage, QStringLiteral("SMALL_CHECK"));
    EXPECT_TRUE(v.bRatioGroupVisible);
    EXPECT_EQ(v.ratioImage, QStringLiteral("SMALL_NO_CHECK"));
    EXPECT_EQ(FieldText(v.target), QStringLiteral("45.68"));
    EXPECT_EQ(FieldText(v.window), QStringLiteral("9.10"));

    // A failed coelution hides the ion-ratio group; the ratio image is not loaded.
    ion.m_bCoelutionPassed = 0;
    // The ratio now counts as passed, so the hidden group and the empty image follow from the
    // failed coelution alone.
    ion.m_bIonRatioPassed = 1;
    v = IonPageValues(&ion);
    EXPECT_EQ(v.coelutionImage, QStringLiteral("SMALL_NO_CHECK"));
    EXPECT_FALSE(v.bRatioGroupVisible);
    EXPECT_TRUE(v.ratioImage.isEmpty());

    // Without an ion the images stay empty, but the number fields still format, as 0.00.
    v = IonPageValues(nullptr);
    EXPECT_FALSE(v.bFilled);
    EXPECT_TRUE(v.coelutionImage.isEmpty());
    EXPECT_EQ(FieldText(v.target), QStringLiteral("0.00"));
}

TEST(PeakInfoModel, SearchPageOfACandidateAloneAndOfAPeak) {
    CPeak peak;
    peak.SetSearchScores(91.234, 88.0, 77.5);
    peak.SetApex(5.5, 300.0, 0.0);
    // Every value differs from the others and from the peak's, so a field filled from the wrong
    // member or the wrong source would show.
    CFindCandidate c;
    c.m_dForward = 60.0;
    c.m_dReverse = 61.0;
    c.m_dMatch = 62.0;
    c.m_dApexRT = 6.123;
    c.m_dLeftRT = 6.0;
    c.m_dRightRT = 6.25;
    c.m_dArea = 1500.0;
    c.m_dHeight = 420.0;

    SearchValues v = SearchPageValues(nullptr, &c);
    EXPECT_EQ(v.tabText, QStringLiteral("Info"));
    EXPECT_TRUE(v.bPeakGroupVisible);
    EXPECT_EQ(FieldText(Field(v.scores, 10028)), QStringLiteral("60.00"));
    EXPECT_EQ(FieldText(Field(v.peakInfo, 11311)), QStringLiteral("6.12"));
    EXPECT_EQ(FieldText(Field(v.peakInfo, 11313)), QStringLiteral("420.00"));

    // With a peak and no candidate the scores come from the peak (91.234 shows as 91.23), the peak
    // group is hidden and the tab text changes.
    v = SearchPageValues(&peak, nullptr);
    EXPECT_EQ(v.tabText, QStringLiteral("More Info"));
    EXPECT_FALSE(v.bPeakGroupVisible);
    EXPECT_EQ(FieldText(Field(v.scores, 10028)), QStringLiteral("91.23"));
    EXPECT_EQ(FieldText(Field(v.scores, 11355)), QStringLiteral("77.50"));

    EXPECT_FALSE(SearchPageValues(nullptr, nullptr).bFilled);
}

TEST(PeakInfoModel, PlotPages) {
    CPeak peak;
    peak.SetApex(7.25, 10.0, 0.0);
    CFindCandidate c;
    c.m_dApexRT = 8.5;
    CComponentIO s = Settings(kPeakDetSpectrum, 4);
    s.ExpectedRT(7.0);
    s.RTViewWidth(2.0);
    s.SmoothingPoints(0);
    const CIonRatioTest test(150.25, 40.0, 10.0);

    EXPECT_EQ(SpectrumPlotValues(nullptr, nullptr, true, &s, 2).state, PlotState::kNothing);
    EXPECT_EQ(SpectrumPlotValues(&peak, nullptr, false, &s, 2).state, PlotState::kNoRawfile);
    // When both are given the peak wins: the time is its apex, 7.25, not the candidate's 8.5. The
    // four decimals come from the settings, ahead of the 2 passed in.
    SpectrumPlot sp = SpectrumPlotValues(&peak, &c, true, &s, 2);
    EXPECT_EQ(sp.state, PlotState::kDraw);
    EXPECT_DOUBLE_EQ(sp.time, 7.25);
    EXPECT_EQ(sp.decimals, 4);
    // The spectrum can be drawn without settings; the decimals then fall back to the last
    // argument.
    sp = SpectrumPlotValues(nullptr, &c, true, nullptr, 1);
    EXPECT_DOUBLE_EQ(sp.time, 8.5);
    EXPECT_EQ(sp.decimals, 1);

    // Unlike the spectrum, the chromatogram needs the settings: without them there is nothing to
    // draw, even with a peak and a raw file.
    EXPECT_EQ(ChroPlotValues(&peak, nullptr, true, nullptr, &test).state, PlotState::kNothing);
    EXPECT_EQ(ChroPlotValues(nullptr, nullptr, true, &s, &test).state, PlotState::kNothing);
    EXPECT_EQ(ChroPlotValues(&peak, nullptr, false, &s, &test).state, PlotState::kNoRawfile);
    ChroPlot cp = ChroPlotValues(&peak, nullptr, true, &s, &test);
    EXPECT_TRUE(cp.bMassTrace);
    EXPECT_DOUBLE_EQ(cp.mass, 150.25);
    // The view width of 2.0 lies about the expected time, 7.0 - 1.0 to 7.0 + 1.0. About the apex
    // at 7.25 it would run from 6.25 to 8.25.
    EXPECT_DOUBLE_EQ(cp.from, 6.0);
    EXPECT_DOUBLE_EQ(cp.to, 8.0);
    EXPECT_EQ(cp.smoothingPoints, 0);
    // A candidate alone: its apex in the centre and the component's own trace.
    s.SmoothingPoints(5);
    cp = ChroPlotValues(nullptr, &c, true, &s, nullptr);
    EXPECT_FALSE(cp.bMassTrace);
    EXPECT_DOUBLE_EQ(cp.centre, 8.5);
    EXPECT_EQ(cp.smoothingPoints, 5);
}
