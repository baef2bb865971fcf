// The audit history of settings applied to all samples: one record per identification,
// detection and integration setting of the applied record (old value "Sample
// specific"), then one per event of the event-driven integrator's list. The records are
// one table walked in order; each entry names its item and how its value is written.
#include <QLocale>

#include "compliance/AuditTrail.h"
#include "document/MerovanDoc.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/MassRange.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/TranslateText.h"
#include "suite/dorvex/raw/Filter.h"

namespace {

// One text stands for the old value in each record, because the samples may have held different
// settings before and no single value would be true for all.
const QString kSampleSpecific = QStringLiteral("Sample specific");
const QString kApplyToAllAction = QStringLiteral("Apply to all files");
const QString kAllFiles = QStringLiteral("All files");
const QString kAllComponents = QStringLiteral("All components");
// The item names the parts of an event's value in the order in which LogEventListApplyToAll joins
// them.
const QString kEventListItem = QStringLiteral("Mirren Event List:Time,Event,Value");
const QString kNotAvailable = QStringLiteral("NA");

// What a record's text is made of: the applied settings, the options record of the
// bracket in use and the document's decimals.
struct RecordContext {
    // Held by reference, so the context must not outlive the settings. It is built and used up
    // within one call of LogApplyToAllHistory.
    const CComponentIO& s;
    // May be null. The three rules that read it test for that and then give an empty text.
    const COptions* pOptions;
    // The four decimals are filled by position in LogApplyToAllHistory. They are all int, so a
    // changed order here would still compile and would print values with the wrong precision.
    int nRT;
    int nSN;
    int nValue;
    // Comes from the applied settings themselves, unlike the three above, which are members of the
    // document.
    int nMass;
};

// The default width serves most rules; the noise region passes 19 and the rise percentage 5.
QString Number(double dValue, int nDecimals, int nWidth = 10) {
    QString text;
    OV_STRING_FORMAT_NumberToString(dValue, text, nWidth, nDecimals, OV_FMT_TRIM | OV_FMT_FIXED, 0);
    return text;
}
// The cast drops the fraction and does not round: 2.9 is written as "2". The value must fit an
// int.
QString Int(double dValue) { return QString::number(static_cast<int>(dValue)); }
QString Switch(int nOn) { return nOn ? QStringLiteral("Enabled") : QStringLiteral("Disabled"); }

// Each range goes over as a low and high pair in list order, and an empty list hands the formatter
// no ranges.
QString MassList(const QList<CMassRange>& list, int nDecimals) {
    OV_RngStruct<double> ranges;
    for (const CMassRange& r : list)
        ranges.Append(r.Low(), r.High());
    return FormatMassRangeList(nullptr, ranges, nDecimals);
}

using TextRule = QString (*)(const RecordContext&);

// The rows are walked in array order, so moving a row moves its record in the history. A rule is a
// plain function pointer: its lambda can capture nothing and has to take all it needs from the
// context.
struct ApplyToAllRecord {
    int nNumber;
    const char* pszItem;   // null: the mass-range field label nLabel (1 or 2) of the trace type
    // Read only when pszItem is null: 1 picks the first label and any other value the second. Rows
    // with an item text carry 0.
    int nLabel;
    // Decides only which component name is logged. The text rule fetches the options itself, so
    // the flag and the rule of a row have to agree.
    bool bOptions;         // read from the bracket's options record ("All components")
    TextRule text;
};

// clang-format off
const ApplyToAllRecord kRecords[] = {
    {1, "Plot type", 0, false, [](const RecordContext& c) { return TranslateTraceTypeToString(c.s.ChroTraceTypes()); }},
    {2, "Trace operator", 0, false, [](const RecordContext& c) {
         const int op = c.s.TraceOperator();
         // 0 means no operator and gives an empty text, 1 gives "-", and every other value gives
         // "+".
         return op == 0 ? QString() : op == 1 ? QStringLiteral("-") : QStringLiteral("+"); }},
    {3, "Plot Type 2", 0, false, [](const RecordContext& c) { return TranslateTraceTypeToString(c.s.SecondTraceType()); }},
    {4, nullptr, 1, false, [](const RecordContext& c) { return MassList(c.s.MassRanges(), c.nMass); }},
    {5, nullptr, 2, false, [](const RecordContext& c) { return MassList(c.s.MassRanges2(), c.nMass); }},
    {6, "Scan Filter", 0, false, [](const RecordContext& c) { return c.s.ScanFilter().GetFilterString(-1, -1, 2); }},
    {7, "Keys", 0, false, [](const RecordContext& c) { return c.s.Keys(); }},
    {8, "Expected Retention Time (min)", 0, false, [](const RecordContext& c) { return Number(c.s.ExpectedRT(), c.nRT); }},
    {9, "RT Window (sec)", 0, false, [](const RecordContext& c) { return Number(c.s.RTWindow(), c.nRT); }},
    {10, "RT View Width (min)", 0, false, [](const RecordContext& c) { return Number(c.s.RTViewWidth(), c.nRT); }},
    {11, "Detector Type", 0, false, [](const RecordContext& c) { return TranslateDeviceTypeToString(c.s.VirtualDeviceType()); }},
    {12, "Peak Detection Algorithm", 0, false, [](const RecordContext& c) { return PeakDetectionString(c.s.PeakDetectionAlgorithm()); }},
    {13, "Peak Detection Type", 0, false, [](const RecordContext& c) { return TranslatePeakDetIndexToString(c.s.peak_det_index()); }},
    {14, "Min Pk Ht (S/N)", 0, false, [](const RecordContext& c) { return Number(c.s.MinPeakHeightSN(), c.nSN); }},
    {15, "Smoothing Points", 0, false, [](const RecordContext& c) { return QString::number(c.s.SmoothingPoints()); }},
    {16, "Sorvane: S/N Threshold", 0, false, [](const RecordContext& c) { return Number(c.s.SorvaneSNThreshold(), c.nValue); }},
    {17, "Sorvane: Valley Detection Enabled", 0, false, [](const RecordContext& c) { return Switch(c.s.SorvaneValley()); }},
    {18, "Sorvane: Expected Width (sec)", 0, false, [](const RecordContext& c) { return Number(c.s.SorvaneExpectedWidth(), c.nRT); }},
    {19, "Sorvane: Constrain Peak Width", 0, false, [](const RecordContext& c) { return Switch(c.s.SorvaneConstrain()); }},
    {20, "Sorvane: Peak Ht (%)", 0, false, [](const RecordContext& c) { return Number(c.s.SorvanePeakHeightPct(), c.nValue); }},
    {21, "Sorvane: Tailing Factor", 0, false, [](const RecordContext& c) { return Number(c.s.SorvaneTailingFactor(), c.nValue); }},
    {22, "RMS Detection", 0, false, [](const RecordContext& c) {
         return c.s.NoiseRMS() == 0 ? QStringLiteral("Peak to Peak") : QStringLiteral("RMS"); }},
    {23, "Manual Noise Region", 0, false, [](const RecordContext& c) { return Switch(c.s.NoiseRegionEnabled()); }},
    {24, "RT Range", 0, false, [](const RecordContext& c) {
         // Start and end are formatted separately and joined by a hyphen: 1.25 and 1.75 with two
         // decimals give "1.25-1.75".
         return Number(c.s.NoiseRegionStart(), c.nRT, 19) + QLatin1Char('-') + Number(c.s.NoiseRegionEnd(), c.nRT, 19); }},
    {25, "Sorvane: Rise Percentage", 0, false, [](const RecordContext& c) {
         // The setting is a factor, the record a percentage above 1: a factor of 1.25 is written
         // as 25.
         return Number((c.s.SorvaneRiseFactor() - 1.0) * 100.0, c.nValue, 5); }},
    {26, "Sorvane: Valley S/N", 0, false, [](const RecordContext& c) { return Number(c.s.SorvaneValleySN(), c.nValue); }},
    // A stored reciprocal of 0 has no cutoff to show.
    {27, "Sorvane: Peak S/N Cutoff", 0, false, [](const RecordContext& c) {
         // The settings hold the reciprocal of the cutoff, so a stored 0.05 is shown as 20. The
         // test for exactly 0 keeps the division from producing infinity.
         const double r = c.s.SorvanePeakSNCutoffRecip();
         return r == 0.0 ? kNotAvailable : Number(1.0 / r, c.nValue); }},
    {28, "Sorvane: Baseline Noise Tolerance", 0, true, [](const RecordContext& c) {
         // Stored as a fraction and shown as a percentage: 0.1 becomes 10.
         return c.pOptions ? Number(c.pOptions->BaselineNoiseTolerance() * 100.0, c.nValue) : QString(); }},
    {29, "Sorvane: Min # of scans in baseline", 0, true, [](const RecordContext& c) {
         return c.pOptions ? QString::number(c.pOptions->MinScansInBaseline()) : QString(); }},
    {30, "Sorvane: Number of background scans", 0, true, [](const RecordContext& c) {
         return c.pOptions ? QString::number(c.pOptions->BackgroundScans()) : QString(); }},
    {31, "Area Threshold", 0, false, [](const RecordContext& c) { return Number(c.s.AreaThreshold(), c.nValue); }},
    {32, "Height Threshold", 0, false, [](const RecordContext& c) { return Number(c.s.HeightThreshold(), c.nValue); }},
    {33, "Kelvo: Baseline Window", 0, false, [](const RecordContext& c) { return Int(c.s.KelvoBaselineWindow()); }},
    {34, "Kelvo: Area NoiseFactor", 0, false, [](const RecordContext& c) { return Int(c.s.KelvoAreaNoiseFactor()); }},
    {35, "Kelvo: Peak Noise Factor", 0, false, [](const RecordContext& c) { return Int(c.s.KelvoPeakNoiseFactor()); }},
    {36, "Kelvo: ConstrainPeak Width", 0, false, [](const RecordContext& c) { return Switch(c.s.KelvoConstrain()); }},
    {37, "Kelvo: Peak Height(%)", 0, false, [](const RecordContext& c) { return Number(c.s.KelvoPeakHeightPct(), c.nValue); }},
    {38, "Kelvo: TailingFactor", 0, false, [](const RecordContext& c) { return Number(c.s.KelvoTailingFactor(), c.nValue); }},
    {39, "Kelvo: Noise Method", 0, false, [](const RecordContext& c) {
         // Only 1 selects the repetitive method's name; any other value falls to the second text.
         return c.s.KelvoNoiseMethod() == 1 ? QStringLiteral("Repetitive Noise") : QStringLiteral("Trabel Noise"); }},
    {40, "Kelvo: Min Peak Width", 0, false, [](const RecordContext& c) { return Int(c.s.KelvoMinPeakWidth()); }},
    {41, "Kelvo: Multiplet Resolution", 0, false, [](const RecordContext& c) { return Int(c.s.KelvoMultipletResolution()); }},
    {42, "Kelvo: Area Tail Extension", 0, false, [](const RecordContext& c) { return Int(c.s.KelvoAreaTailExtension()); }},
    {43, "Kelvo: Area Scan Window", 0, false, [](const RecordContext& c) { return Int(c.s.KelvoAreaScanWindow()); }},
};
// clang-format on

void LogApplyToAllRecord(const QString& strNew, const QString& strItem, int nLastRow, const QString& strComponent) {
    // Each record starts from its own copy, so the shared constant stays the same whatever the
    // call does with its argument.
    QString strOld = kSampleSpecific;
    // nLastRow is 0 for a plain setting and the event's place in the list, counted from 1, for an
    // event.
    LogHistoryChange(strOld, strNew, strItem, kApplyToAllAction, false, 0, nLastRow, kAllFiles, strComponent,
                     QString(), QString(), QString());
}

} // namespace

// Builds the context and the two labels once, then lets each table row write its own text, and
// ends with the event list. ApplyComponentSettings calls it after switching the rows and before it
// tests whether there were any, so these records are logged even when no sample belonged to the
// set.
void CMerovanDoc::LogApplyToAllHistory(const CComponentIO* pSettings) {
    if (!pSettings)
        return;
    const RecordContext context{*pSettings, GetOptions(), m_nRTPrecision, m_nPageDecimals1, m_nPageDecimals2,
                                pSettings->MassPrecision()};
    QString strLabel1, strLabel2;
    // The labels depend on the trace type of the applied settings and must be filled before the
    // loop, where records 4 and 5 use them as their item.
    GetMassRangeFieldLabels(strLabel1, strLabel2, pSettings->ChroTraceTypes(), true);
    const QString strComponent = pSettings->ComponentName();
    for (const ApplyToAllRecord& record : kRecords) {
        const QString strItem = record.pszItem ? QString::fromUtf8(record.pszItem)
                                               : (record.nLabel == 1 ? strLabel1 : strLabel2);
        // Nothing is compared or skipped here: a setting that kept its value, or whose text is
        // empty, is passed on like the others.
        LogApplyToAllRecord(record.text(context), strItem, 0, record.bOptions ? kAllComponents : strComponent);
    }
    LogEventListApplyToAll(pSettings);
}

// Logs one record per event, in list order, through the same helper as the table. An empty list
// logs nothing.
void CMerovanDoc::LogEventListApplyToAll(const CComponentIO* pSettings) {
    if (!pSettings)
        return;
    const CPestraEventList& events = pSettings->PestraEventList();
    const QString strComponent = pSettings->ComponentName();
    for (int i = 0; i < events.NumEvents(); ++i) {
        const CPestraEvent& event = events[i];
        // An initial event is marked by words in place of its time. Other times have three fixed
        // decimals, whatever the document's retention time precision: 1.5 becomes "1.500".
        const QString strTime = m_eventDefinitions.IsOPCodeInitialEvent(event.OPCode())
                                    ? QStringLiteral("Initial Value")
                                    : QString::asprintf("%.3f", event.Time());
        // Time, label and value are joined by colons, so an event at 1.5 starts with "1.500:" and
        // an initial one with "Initial Value:".
        const QString strNew = strTime + QLatin1Char(':') + m_eventDefinitions.EventLabel(event.OPCode())
                               + QLatin1Char(':') + FormatPestraEventValue(event);
        // Counting from 1 keeps the first event apart from the plain settings, which pass 0.
        LogApplyToAllRecord(strNew, kEventListItem, i + 1, strComponent);
    }
}
