#pragma once
// What the peak information sheet shows, without widgets: which subject makes which
// display mode, the pages of each mode, the sheet's title, and for every page a plain
// record of its values (numbers with their decimals, texts, indicator images, what is
// shown or hidden) filled from the sheet's subject. The pages copy these records into
// their controls; nothing here changes a record of the data library.

#include <QString>

#include <vector>

#include "suite/dorvex/NumberFormat.h"

class CComponentIO;
class CFindCandidate;
class CIonRatioTest;
class CPeak;
class CQualifierIon;

namespace peakinfo {

// Page numbers (there is no page 6).
enum Page : int { kNoPeak = 0, kInfo = 1, kFlags = 2, kSpectrum = 3, kSuitability = 4, kMoreFlags = 5,
                  kIonInfo = 7, kChro = 8, kSearchInfo = 9 };
// Every page, in the order the sheet makes them.
const std::vector<int>& AllPages();
// The dialog id of a page (also its help context); 0 for no page.
unsigned PageDialogId(int nPage);
// The tab caption of a page.
QString PageCaption(int nPage);

// Indicator images.
inline constexpr char kImageCheck[] = "SMALL_CHECK";
inline constexpr char kImageNoCheck[] = "SMALL_NO_CHECK";
inline constexpr char kImageNA[] = "SMALL_NA";

// 0 nothing, 1 peak, 2 peak and candidate, 3 qualifier ion, 4 candidate only, 5 ion
// without a peak. An ion with a candidate counts as the ion alone.
int DisplayMode(bool bPeak, bool bIon, bool bCandidate);
// The pages of a subject in their order: 9, 8, 3 for a candidate alone; the peak pages
// (7 and 8 with an ion, 9 for a Spectrum peak selection); else the No Peak page.
std::vector<int> PageSet(bool bCandidateOnly, bool bPeak, bool bIon, int nPeakSelection);
// A change of peak selection that changes the page set: from or to Spectrum (0).
bool IsSelectionChange(int nOldSelection, int nNewSelection);
// "Peak Information - <component>", then the ion's mass or the candidate's mark.
QString SheetTitle(const CComponentIO* pSettings, bool bIon, const CIonRatioTest* pTest, bool bCandidateOnly);

// Name tables of the flags word.
QString EdgeTypeText(int nType);
QString DetectedByText(int nMethod);
// The S/N field's text: SignalToNoiseText of the data library, as the reports print it.
using ::SignalToNoiseText;

// One read-only numeric field.
struct NumberField {
    unsigned id = 0;
    QString label;
    double value = 0.0;
    int decimals = 2;
};
// The text a numeric field shows.
QString FieldText(const NumberField& field);

// One indicator: the image it shows ("" when not loaded) and its label's state.
struct Indicator {
    unsigned id = 0;
    unsigned labelId = 0;
    QString label;
    QString image;
    bool visible = true;
    bool labelEnabled = true;
};

// Page 1 "Info".
struct InfoValues {
    std::vector<NumberField> fields;  // in the order of the page's table, S/N left out
    bool bSignalToNoiseFilled = false;
    QString signalToNoise;            // control 10041
    // What the amount field (10047) shows where the peak holds no amount: the results
    // grid's word for it, "NA" when none was given.
    QString amountWord = QStringLiteral("NA");
};
// The text a field of the page shows.
QString InfoFieldText(const InfoValues& values, const NumberField& field);
// With a peak, settings and a raw file the peak's values; otherwise zeros (the base
// peak with the suite's mass decimals). strAmountWord: the results grid's word for the
// result's amount where it holds no value, which the amount field then shows too.
InfoValues InfoPageValues(const CPeak* pPeak, const CComponentIO* pSettings, bool bRawfile, int nRTPrecision,
                          int nSuiteMassPrecision, const QString& strAmountWord = QString());

// Page 2 "Flags".
struct FlagsValues {
    bool bFilled = false;
    QString detectedBy, leftEdge, rightEdge;
    std::vector<Indicator> indicators;
};
FlagsValues FlagsPageValues(const CPeak* pPeak, const CComponentIO* pSettings);

// Page 4 "Suitability": rows top first.
struct SuitabilityRow {
    QString flag;
    QString value;
};
std::vector<SuitabilityRow> SuitabilityRows(const CPeak* pPeak, const CComponentIO* pSettings);

// Page 5 "More Flags".
struct MoreFlagsValues {
    bool bFilled = false;
    bool bCalibrationGroupVisible = true;
    std::vector<Indicator> indicators;
};
MoreFlagsValues MoreFlagsPageValues(const CPeak* pPeak, const CComponentIO* pSettings);

// Page 7 "More Info" of a qualifier ion.
struct IonValues {
    bool bFilled = false;
    QString coelutionImage;
    bool bRatioGroupVisible = false;
    QString ratioImage;  // "" when the group is hidden
    NumberField target, window;
};
IonValues IonPageValues(const CQualifierIon* pIon);

// Page 9 "More Info" / "Info" of the spectrum search.
struct SearchValues {
    bool bFilled = false;
    std::vector<NumberField> scores;    // forward, reverse, match
    std::vector<NumberField> peakInfo;  // left, apex, right, area, height
    bool bPeakGroupVisible = false;
    QString tabText;                    // "" when nothing is filled
};
SearchValues SearchPageValues(const CPeak* pPeak, const CFindCandidate* pCandidate);

// What a plot page does.
enum class PlotState { kNothing, kNoRawfile, kDraw };

// Page 3 "Spectrum": the scan nearest `time` among the settings' scan filter.
struct SpectrumPlot {
    PlotState state = PlotState::kNothing;
    double time = 0.0;
    int decimals = 2;
};
SpectrumPlot SpectrumPlotValues(const CPeak* pPeak, const CFindCandidate* pCandidate, bool bRawfile,
                                const CComponentIO* pSettings, int nDocMassPrecision);
inline constexpr char kNoRawfileSpectrum[] = "No Raw File available to generate the Spectrum";

// Page 8 "Chro": with a test the trace of its mass, else the component's own trace.
struct ChroPlot {
    PlotState state = PlotState::kNothing;
    bool bMassTrace = false;
    double mass = 0.0;
    double centre = 0.0;
    double from = 0.0, to = 0.0;
    int smoothingPoints = 0;  // 0: smoothing off
};
ChroPlot ChroPlotValues(const CPeak* pPeak, const CFindCandidate* pCandidate, bool bRawfile,
                        const CComponentIO* pSettings, const CIonRatioTest* pTest);
inline constexpr char kNoRawfileChro[] = "No Raw File available to generate the Chromatogram";

} // namespace peakinfo
