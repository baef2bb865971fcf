/*
 * Turns a peak, a qualifier ion or a find candidate, together with the component's settings, into
 * plain values: which pages to show, their captions, field texts, check images and plot ranges. It
 * touches no widget and, apart from one constant page list, keeps nothing between calls. PageSet
 * chooses the pages, and a separate function then builds the values of a page from the same
 * inputs. Missing inputs give default or empty results, and a filled flag or plot state lets the
 * caller tell those from real zeros. Several lists are adjusted by position after they are built,
 * so the order of their entries matters.
 */
#include "views/PeakInfoModel.h"

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/MassRange.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/dorvex/Peak.h"

namespace peakinfo {

namespace {

QString Image(bool bCondition) {
    return QString::fromLatin1(bCondition ? kImageCheck : kImageNoCheck);
}

// The image is fixed from the condition at once; a page that needs something else, such as the NA
// image, replaces it afterwards. labelId stays 0 unless one is given.
Indicator Flag(unsigned id, const char* label, bool bCondition, unsigned labelId = 0) {
    Indicator ind;
    ind.id = id;
    ind.labelId = labelId;
    ind.label = QString::fromLatin1(label);
    ind.image = Image(bCondition);
    return ind;
}

} // namespace

// The list is built on the first call and lives until the program ends, so the reference may be
// kept. It is not the order of the tabs, which PageSet decides.
const std::vector<int>& AllPages() {
    static const std::vector<int> pages{kNoPeak, kInfo, kFlags, kSpectrum, kSuitability, kMoreFlags,
                                        kIonInfo, kChro, kSearchInfo};
    return pages;
}

unsigned PageDialogId(int nPage) {
    switch (nPage) {
    case kNoPeak: return 10745;
    case kInfo: return 10746;
    case kFlags: return 10747;
    case kSpectrum: return 10748;
    case kSuitability: return 10749;
    case kMoreFlags: return 10750;
    case kIonInfo: return 10950;
    case kChro: return 10951;
    case kSearchInfo: return 10955;
    default: return 0;
    }
}

// The ion page and the search page share one caption. For a candidate without a peak,
// SearchPageValues supplies "Info" as the tab text instead.
QString PageCaption(int nPage) {
    switch (nPage) {
    case kNoPeak: return QStringLiteral("No Peak");
    case kInfo: return QStringLiteral("Info");
    case kFlags: return QStringLiteral("Flags");
    case kSpectrum: return QStringLiteral("Spectrum");
    case kSuitability: return QStringLiteral("Suitability");
    case kMoreFlags: return QStringLiteral("More Flags");
    case kIonInfo:
    case kSearchInfo: return QStringLiteral("More Info");
    case kChro: return QStringLiteral("Chro");
    default: return {};
    }
}

// An ion outranks a candidate: with a peak it gives 3 and without one 5, whether or not a
// candidate is present. Without an ion, a peak gives 1, a peak with a candidate 2, a candidate
// alone 4 and nothing 0.
int DisplayMode(bool bPeak, bool bIon, bool bCandidate) {
    if (bIon)
        return bPeak ? 3 : 5;
    if (bPeak)
        return bCandidate ? 2 : 1;
    return bCandidate ? 4 : 0;
}

// The order of the result is the order of the pages. A peak with an ion, found by spectrum, gives
// Info, Ion Info, Search Info, Flags, More Flags, Suitability, Chro, Spectrum; a plain peak gives
// Info, Flags, More Flags, Suitability, Spectrum. A candidate alone is decided first, and an ion
// without a peak still ends at the No Peak page.
std::vector<int> PageSet(bool bCandidateOnly, bool bPeak, bool bIon, int nPeakSelection) {
    if (bCandidateOnly)
        return {kSearchInfo, kChro, kSpectrum};
    if (!bPeak)
        return {kNoPeak};
    std::vector<int> pages{kInfo};
    if (bIon)
        pages.push_back(kIonInfo);
    if (nPeakSelection == kPeakDetSpectrum)
        pages.push_back(kSearchInfo);
    for (int page : {kFlags, kMoreFlags, kSuitability})
        pages.push_back(page);
    if (bIon)
        pages.push_back(kChro);
    pages.push_back(kSpectrum);
    return pages;
}

// Only a move into or out of spectrum detection counts, because that is the one selection PageSet
// looks at. A change between two other selections answers false, as the page set stays the same.
bool IsSelectionChange(int nOldSelection, int nNewSelection) {
    return (nOldSelection == kPeakDetSpectrum) != (nNewSelection == kPeakDetSpectrum);
}

// The parts are added independently. Without settings the name is left out and the ion mass uses 2
// decimals; without a test the mass is formatted from 0.0.
QString SheetTitle(const CComponentIO* pSettings, bool bIon, const CIonRatioTest* pTest, bool bCandidateOnly) {
    QString title = QStringLiteral("Peak Information - ");
    if (pSettings)
        title += pSettings->ComponentName();
    if (bIon) {
        QString mass;
        OV_STRING_FORMAT_NumberToString(pTest ? pTest->Mass() : 0.0, mass, 0, pSettings ? pSettings->MassPrecision() : 2,
                                        OV_FMT_FIXED | OV_FMT_TRIM);
        title += QStringLiteral(" - Qual Ion Mass ") + mass;
    }
    if (bCandidateOnly && pSettings && pSettings->peak_det_index() == kPeakDetSpectrum)
        title += QStringLiteral(" - Spectrum Candidate");
    return title;
}

// The number is the position in the list, so the order of the names is fixed by the stored values.
// A number outside 0 to 5, negative ones included, reads Unknown.
QString EdgeTypeText(int nType) {
    static const char* const names[] = {"Baseline", "Valley", "Manual", "Stripe", "Tail", "Tilt"};
    return (nType >= 0 && nType < 6) ? QString::fromLatin1(names[nType]) : QStringLiteral("Unknown");
}

QString DetectedByText(int nMethod) {
    static const char* const names[] = {"Spectral Fit", "Highest Peak", "Nearest RT", "Purity", "Generic", "Reworked"};
    return (nMethod >= 0 && nMethod < 6) ? QString::fromLatin1(names[nMethod]) : QStringLiteral("Unknown");
}

QString FieldText(const NumberField& field) {
    // An amount that could not be calculated is stored as "no value"; it reads NA, not as
    // the number that marks it.
    if (IsNoValue(field.value))
        return QStringLiteral("NA");
    QString text;
    OV_STRING_FORMAT_NumberToString(field.value, text, 20, field.decimals, OV_FMT_FIXED | OV_FMT_TRIM);
    return text;
}

// Only the calculated amount can show the special word; another field without a value still reads
// NA. A real amount goes through the ordinary formatting.
QString InfoFieldText(const InfoValues& values, const NumberField& field) {
    return field.id == 10047 && IsNoValue(field.value) ? values.amountWord : FieldText(field);
}

InfoValues InfoPageValues(const CPeak* pPeak, const CComponentIO* pSettings, bool bRawfile, int nRTPrecision,
                          int nSuiteMassPrecision, const QString& strAmountWord) {
    // The page is filled when a peak, settings and a raw file are all present. If one is missing
    // the whole page falls back to the empty peak, so real and blank fields are not mixed, and the
    // masses use the suite's precision.
    const bool bFill = pPeak && pSettings && bRawfile;
    const int massDecimals = bFill ? pSettings->MassPrecision() : nSuiteMassPrecision;
    // Without a subject every field reads zero.
    const CPeak none;
    // Binding a reference to one of the two peaks lets a single field list serve both cases. The
    // expected RT comes from the settings, which may be null, so it needs its own test in the
    // list.
    const CPeak& p = bFill ? *pPeak : none;
    InfoValues out;
    out.fields = {
        {10038, QStringLiteral("Left (min)"), p.LeftRT(), nRTPrecision},
        {10032, QStringLiteral("Apex (min)"), p.ApexRT(), nRTPrecision},
        {10034, QStringLiteral("Right (min)"), p.RightRT(), nRTPrecision},
        {10035, QStringLiteral("Height"), p.ApexHeight(), 2},
        {10036, QStringLiteral("Area (cts-sec)"), p.Area(), 2},
        {10037, QStringLiteral("Baseline"), p.ApexBase(), 2},
        {10042, QStringLiteral("Base Peak (m/z)"), p.BasePeakMass(), massDecimals},
        {10044, QStringLiteral("Expected RT (min)"), bFill ? pSettings->ExpectedRT() : 0.0, nRTPrecision},
        {10045, QStringLiteral("ISTD Response"), p.ISTDResponse(), 2},
        // A zero ISTD response gives a ratio of 0, never an infinity.
        {10046, QStringLiteral("Response Ratio"), p.ResponseRatio(), 2},
        {10047, QStringLiteral("Calculated Amount"), p.Amount(), 2},
    };
    // An empty word leaves the default of InfoValues in place.
    if (bFill && !strAmountWord.isEmpty())
        out.amountWord = strAmountWord;
    if (bFill) {
        // The signal-to-noise value is ready text and not a number field, so it has its own flag
        // to say that it was set.
        out.bSignalToNoiseFilled = true;
        out.signalToNoise = SignalToNoiseText(pPeak->SignalToNoise());
    }
    return out;
}

FlagsValues FlagsPageValues(const CPeak* pPeak, const CComponentIO* pSettings) {
    FlagsValues out;
    if (!pPeak)
        return out;
    out.bFilled = true;
    const uint32_t f = pPeak->Flags();
    out.detectedBy = DetectedByText(pPeak->DetectionMethod());
    out.leftEdge = EdgeTypeText(pPeak->LeftEdgeType());
    out.rightEdge = EdgeTypeText(pPeak->RightEdgeType());
    out.indicators = {
        Flag(10048, "Valid", f & kPeakValid),
        Flag(10049, "Saturated", f & kPeakSaturated),
        Flag(10050, "Calculated Amount", f & kPeakCalculatedAmount),
        Flag(10051, "Valley Detect", f & kPeakValleyDetect, 11363),
        Flag(10052, "QC Failed", f & kPeakFlagQCFailed),
        Flag(10053, "RT Ref OK", f & kPeakRTRefOK),
        Flag(10054, "Response OK", f & kPeakResponseOK),
        Flag(10055, "Response Low", f & kPeakFlagResponseLow),
        Flag(10056, "Response High", f & kPeakFlagResponseHigh),
        Flag(10061, "Acceptance OK", f & kPeakAcceptanceOK),
    };
    // Acceptance OK is hidden as the last entry and Valley Detect is picked as the fourth, at
    // index 3. Adding or moving an indicator above means adjusting both of these lines.
    out.indicators.back().visible = false;
    // Valley detection belongs to one algorithm only.
    Indicator& valley = out.indicators[3];
    // Missing settings count as another algorithm. The NA image then replaces the result even when
    // the peak carries the valley flag.
    if (!pSettings || pSettings->PeakDetectionAlgorithm() != kAlgorithmSorvane) {
        valley.image = QString::fromLatin1(kImageNA);
        valley.labelEnabled = false;
    }
    return out;
}

// Gives one row for each test, or none at all without a peak.
std::vector<SuitabilityRow> SuitabilityRows(const CPeak* pPeak, const CComponentIO* pSettings) {
    std::vector<SuitabilityRow> rows;
    if (!pPeak)
        return rows;
    struct Test {
        const char* name;
        uint16_t bit;
        int which;  // 0 the first seven, 1 resolution, 2 symmetry
    };
    // The order the rows are inserted in, each at the top.
    static const Test tests[] = {
        {"Saturation", kSuitSaturation, 0},       {"Concave", kSuitConcave, 0},
        {"Signal-to-noise Ratio", kSuitSNRatio, 0}, {"Baseline Clipping", kSuitBaselineClipping, 0},
        {"Column Overload", kSuitColumnOverload, 0}, {"Tailing", kSuitTailing, 0},
        {"Peak Width", kSuitPeakWidth, 0},        {"Resolution", kSuitResolution, 1},
        {"Symmetrical", kSuitSymmetrical, 2},
    };
    // Inserting at the top reverses the table: Symmetrical ends up first, then Resolution and Peak
    // Width, and Saturation last.
    for (const Test& t : tests) {
        int on = 0;
        // The first seven tests share one switch, while resolution and symmetry have their own.
        // Without settings no test counts as switched on, so the rows read Not Tested whatever
        // bits the peak carries.
        if (pSettings)
            on = t.which == 0 ? pSettings->SuitabilityTests()
                              : (t.which == 1 ? pSettings->ResolutionTest() : pSettings->SymmetricalTest());
        // A set bit means passed. It is looked at only for a test that is switched on, so a clear
        // bit reads Failed just in that case.
        const QString value = !on ? QStringLiteral("Not Tested")
                                  : ((pPeak->Suitability() & t.bit) ? QStringLiteral("Passed") : QStringLiteral("Failed"));
        rows.insert(rows.begin(), {QString::fromLatin1(t.name), value});
    }
    return rows;
}

MoreFlagsValues MoreFlagsPageValues(const CPeak* pPeak, const CComponentIO* pSettings) {
    MoreFlagsValues out;
    if (!pPeak)
        return out;
    out.bFilled = true;
    // The calibration group is hidden for component type 1 alone; without settings it stays
    // visible.
    out.bCalibrationGroupVisible = !(pSettings && pSettings->ComponentType() == 1);
    // Two separate words are read: the first four indicators come from the detection thresholds,
    // the other five from the calibration thresholds. A bit mask must be tested against its own
    // word.
    const uint16_t d = pPeak->DetectThreshold();
    const uint16_t c = pPeak->CalThreshold();
    out.indicators = {
        Flag(10857, "Area", d & kThreshArea),
        Flag(10858, "Area %", d & kThreshAreaPct),
        Flag(10859, "Height", d & kThreshHeight),
        Flag(10860, "Height %", d & kThreshHeightPct),
        Flag(10861, "R-Squared", c & kCalThreshRSquared, 11332),
        Flag(10863, "Detection Limit", c & kCalThreshDetectionLimit, 11331),
        Flag(10864, "Quantitation Limit", c & kCalThreshQuantitationLimit, 11329),
        Flag(10862, "Linearity Limit", c & kCalThreshLinearityLimit, 11330),
        Flag(10865, "Carry over Limit", c & kCalThreshCarryOver, 11328),
    };
    // The percentage thresholds are kept off the page.
    out.indicators[1].visible = false;
    out.indicators[3].visible = false;
    // From index 4 on the list holds the calibration indicators, which appear or vanish together
    // with their group. A new detection threshold placed before them would shift this start.
    for (size_t i = 4; i < out.indicators.size(); ++i)
        out.indicators[i].visible = out.bCalibrationGroupVisible;
    return out;
}

IonValues IonPageValues(const CQualifierIon* pIon) {
    IonValues out;
    // Ids and labels are set before the null test, so that a page without an ion still has both
    // fields, at 0.0.
    out.target = {10028, QStringLiteral("Target Ratio %:"), 0.0, 2};
    out.window = {10065, QStringLiteral("Absolute Window %:"), 0.0, 2};
    if (!pIon)
        return out;
    out.bFilled = true;
    out.coelutionImage = Image(pIon->m_bCoelutionPassed != 0);
    // The ratio is judged only once coelution has passed. Otherwise its group is hidden and its
    // image keeps the default, although the target and window below are filled in either case.
    out.bRatioGroupVisible = pIon->m_bCoelutionPassed != 0;
    if (out.bRatioGroupVisible)
        out.ratioImage = Image(pIon->m_bIonRatioPassed != 0);
    out.target.value = pIon->m_dTargetRatio;
    out.window.value = pIon->m_dAbsWindow;
    return out;
}

// A peak outranks a candidate when both are given. The two branches fill the same fields with the
// same ids, so a field added to one belongs in the other too.
SearchValues SearchPageValues(const CPeak* pPeak, const CFindCandidate* pCandidate) {
    SearchValues out;
    if (!pPeak && !pCandidate)
        return out;
    out.bFilled = true;
    auto field = [](unsigned id, const char* label, double v) { return NumberField{id, QString::fromLatin1(label), v, 2}; };
    if (pPeak) {
        out.scores = {field(10028, "Forward:", pPeak->Forward()), field(10065, "Reverse:", pPeak->Reverse()),
                      field(11355, "Match:", pPeak->Match())};
        out.peakInfo = {field(10074, "Left:", pPeak->LeftRT()), field(11311, "Apex:", pPeak->ApexRT()),
                        field(10077, "Right:", pPeak->RightRT()), field(11312, "Area:", pPeak->Area()),
                        field(11313, "Height:", pPeak->ApexHeight())};
        // A peak has its retention times, area and height on the Info page already, so the group
        // is hidden. A candidate alone gets no such page from PageSet, and the group is shown for
        // it below.
        out.bPeakGroupVisible = false;
        out.tabText = QStringLiteral("More Info");
    } else {
        const CFindCandidate& c = *pCandidate;
        out.scores = {field(10028, "Forward:", c.m_dForward), field(10065, "Reverse:", c.m_dReverse),
                      field(11355, "Match:", c.m_dMatch)};
        out.peakInfo = {field(10074, "Left:", c.m_dLeftRT), field(11311, "Apex:", c.m_dApexRT),
                        field(10077, "Right:", c.m_dRightRT), field(11312, "Area:", c.m_dArea),
                        field(11313, "Height:", c.m_dHeight)};
        out.bPeakGroupVisible = true;
        out.tabText = QStringLiteral("Info");
    }
    return out;
}

// Without a subject the default state is returned. A subject without a raw file gets its own
// state, so the caller can tell the two apart.
SpectrumPlot SpectrumPlotValues(const CPeak* pPeak, const CFindCandidate* pCandidate, bool bRawfile,
                                const CComponentIO* pSettings, int nDocMassPrecision) {
    SpectrumPlot out;
    if (!pPeak && !pCandidate)
        return out;
    if (!bRawfile) {
        out.state = PlotState::kNoRawfile;
        return out;
    }
    out.state = PlotState::kDraw;
    // The spectrum is taken at the apex, the peak's before the candidate's. A peak apex at 4.2 and
    // a candidate apex at 4.5 give 4.2.
    out.time = pPeak ? pPeak->ApexRT() : pCandidate->m_dApexRT;
    out.decimals = pSettings ? pSettings->MassPrecision() : nDocMassPrecision;
    return out;
}

ChroPlot ChroPlotValues(const CPeak* pPeak, const CFindCandidate* pCandidate, bool bRawfile,
                        const CComponentIO* pSettings, const CIonRatioTest* pTest) {
    ChroPlot out;
    // Settings are required here, unlike for the spectrum, because the width of the window comes
    // from them.
    if (!pSettings || (!pPeak && !pCandidate))
        return out;
    if (!bRawfile) {
        out.state = PlotState::kNoRawfile;
        return out;
    }
    out.state = PlotState::kDraw;
    out.bMassTrace = pTest != nullptr;
    out.mass = pTest ? pTest->Mass() : 0.0;
    // A candidate centres the plot on its own apex. A peak is centred on the expected time and not
    // on its apex, so a peak that came early or late appears off centre.
    out.centre = pCandidate ? pCandidate->m_dApexRT : pSettings->ExpectedRT();
    // Zero or a negative count of points becomes 0.
    out.smoothingPoints = pSettings->SmoothingPoints() > 0 ? pSettings->SmoothingPoints() : 0;
    // Half the view width goes to each side: a centre of 5.0 with a width of 1.0 gives 4.5 to 5.5.
    const double half = 0.5 * pSettings->RTViewWidth();
    out.from = out.centre - half;
    out.to = out.centre + half;
    return out;
}

} // namespace peakinfo
