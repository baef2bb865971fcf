// Every detector against one table of synthetic chromatograms with known answers.

#include "Synthetic.h"
#include "suite/bemrin/PeakCore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

using bemrin::DetectSettings;
using bemrin::PeakDetector;
using bemrin::PeakResult;
using synth::Shape;

namespace {

constexpr double kDt = 0.002;  // minutes per scan

// Exact areas of the peak shapes, computed independently (tests/fit/data/peaks.csv, in
// signal x minutes).
double ExactAreaMinutes(const Shape& s)
{
    static std::map<std::string, double> table = [] {
        std::map<std::string, double> m;
        QFile f(QStringLiteral(MV_SOURCE_DIR "/tests/fit/data/peaks.csv"));
        if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            f.readLine();
            while (!f.atEnd()) {
                const QStringList c = QString::fromUtf8(f.readLine()).trimmed().split(QLatin1Char(','));
                if (c.size() == 6)
                    m[(c[0] + c[1] + QLatin1Char('/') + QString::number(c[3].toDouble()) + QLatin1Char('/')
                       + QString::number(c[4].toDouble())).toStdString()] = c[5].toDouble();
            }
        }
        return m;
    }();
    const std::string key = (QString::fromLatin1(s.kind == Shape::Gauss ? "gauss" : "emg")
                             + QString::number(std::fabs(s.size)) + QLatin1Char('/') + QString::number(s.sigma)
                             + QLatin1Char('/') + QString::number(s.tau)).toStdString();
    auto it = table.find(key);
    if (it != table.end())
        return s.size < 0 ? -it->second : it->second;
    // Shapes not in the table: the Gaussian integral.
    return s.kind == Shape::Gauss ? s.size * s.sigma * std::sqrt(2 * M_PI) : s.size;
}

// The same in the engine's area unit, signal x seconds.
double ExactArea(const Shape& s)
{
    return 60.0 * ExactAreaMinutes(s);
}

DetectSettings SettingsFor(int algorithm)
{
    DetectSettings s;
    s.algorithm = algorithm;
    s.smoothingPoints = 3;
    s.snThreshold = 10;
    s.snCutoffRecip = 1e-4;
    s.minScansBaseline = 20;
    s.backgroundScans = 20;
    s.noiseRejection = 2;
    s.noiseTolerance = 0.1;
    s.kvNoiseMethod = 1;
    s.kvBaselineWindow = 300;
    s.kvPeakNoise = 10;
    s.kvAreaNoise = 1;
    s.kvTailExtension = 20;
    s.kvMultiplet = 10;
    s.kvMinPeakWidth = 3;
    s.events.Add(CPestraEvent(kPestraInitPeakWidth, 0, 0.05));
    s.events.Add(CPestraEvent(kPestraInitThreshold, 0, 4));
    s.events.Add(CPestraEvent(kPestraInitHeightReject, 0, 25));
    s.events.Add(CPestraEvent(kPestraInitNegativePeaks, 0, 1));
    s.events.Add(CPestraEvent(kPestraInitTension, 0, 1));
    return s;
}

struct Expected {
    Shape shape;
    double areaTol;  // relative; < 0: area not checked
};

struct Case {
    const char* name;
    std::vector<Expected> peaks;   // every peak that must be found
    double noise;                  // standard deviation
    bool negativeOnlyMirren = false;
    double t0 = 0.0;
    double groupTol = -1;          // relative tolerance of the summed area of all peaks
    unsigned detectors = 0xF;      // bit per algorithm that must resolve the case
    double slope = 20.0;           // baseline slope, signal per minute
    // Detectors (bit per algorithm) that end a long tail as an analyst does, where it has
    // fallen to a few percent of the apex: their right bound lies where the tail stands
    // 2.5 to 5 % of the apex height over the baseline under it (the cut is judged from the
    // lower edge's level, which a rising baseline puts a little under this side's), and
    // their area is within 2 % of the area between their bounds above the straight line
    // joining the peak there (the baseline at a cut tail is drawn from the level the tail
    // settles to just beyond it, a little under the chord). The others integrate the
    // whole tail, and are held to the peak's whole area.
    unsigned tailCut = 0;
};

std::vector<Case> Cases()
{
    const double n100 = 1000.0 / 600.0;  // peak-to-peak noise of 1 % of a height of 1000
    return {
        {"gaussian on sloped baseline", {{{Shape::Gauss, 1000, 2.0, 0.02, 0}, 0.005}}, n100},
        {"tailing peak", {{{Shape::Emg, 100, 2.0, 0.02, 0.05}, 0.005}}, 0.9, false, 0.0, -1, 0xF, 20.0, 0x9},
        {"fused pair", {{{Shape::Gauss, 1000, 2.0, 0.02, 0}, 0.03}, {{Shape::Gauss, 600, 2.12, 0.02, 0}, 0.03}},
         n100, false, 0.0, 0.005},
        // The small peak skimmed off the tail's exponential decay (a straight skim line
        // took a third of it off).
        {"small peak on a large tail",
         {{{Shape::Emg, 2000, 1.5, 0.02, 0.15}, 0.005}, {{Shape::Gauss, 60, 2.2, 0.02, 0}, 0.06}}, 0.1},
        // A baseline rising by 40 % of the peak height across the peak.
        {"gaussian on a steep baseline", {{{Shape::Gauss, 1000, 3.0, 0.02, 0}, 0.005}}, n100, false, 0.0, -1, 0xF,
         400.0},
        {"peak near the start of the window", {{{Shape::Gauss, 1000, 0.1, 0.02, 0}, 0.01}}, n100},
        {"negative peak", {{{Shape::Gauss, -500, 3.0, 0.02, 0}, 0.01}}, 0.5 * n100, true},
        {"flat trace without noise", {}, 0.0},
        {"flat trace with noise", {}, n100},
    };
}

const char* kNames[] = {"Sorvane", "Kelvo", "Mirren", "Plainpeak"};

}  // namespace

class DetectorTable : public ::testing::TestWithParam<int> {};

TEST_P(DetectorTable, SyntheticCases)
{
    const int algorithm = GetParam();
    PeakDetector det;
    // The table printed at the end: per expected peak its apex offset (scans) and area
    // error (%), and the peaks found in all.
    std::string table = std::string(kNames[algorithm]) + ": synthetic cases (apex offset in scans, area error %)\n";
    for (const Case& c : Cases()) {
        if (!(c.detectors & (1u << algorithm)))
            continue;
        std::vector<Shape> shapes;
        for (const Expected& e : c.peaks)
            shapes.push_back(e.shape);
        const auto tr = synth::Make(shapes, 3000, c.t0, kDt, 50.0, c.slope, c.noise);
        const auto& found = det.Detect(tr.t.data(), tr.y.data(), int(tr.t.size()), SettingsFor(algorithm));
        const std::string what = std::string(kNames[algorithm]) + ": " + c.name;
        char line[200];
        std::snprintf(line, sizeof line, "  %-36s found %zu", c.name, found.size());
        table += line;
        if (c.peaks.empty()) {
            table += "\n";
            EXPECT_TRUE(found.empty()) << what << " found " << found.size();
            continue;
        }
        // Every positive peak lies above its baseline: the straight baseline never runs
        // above the (smoothed) signal between the edges by more than the noise, so the
        // area is positive (a peak on a curved tail is where a chord goes wrong). A peak
        // skimmed off a tail is measured above the tail's curve, on which its baseline
        // points lie: the straight line between them bows above the tail.
        const std::vector<double>& sm = det.Smoothed();
        for (const PeakResult& p : found) {
            if (p.negative)
                continue;
            EXPECT_GT(p.area, 0) << what << " peak at " << p.apexRT;
            if (p.fixedBaseline)
                continue;
            double over = 0;
            for (int i = p.left; i <= p.right; ++i) {
                const double base = p.leftBase + (p.rightBase - p.leftBase) * (tr.t[size_t(i)] - p.leftRT)
                        / (p.rightRT - p.leftRT);
                over = std::max(over, base - sm[size_t(i)]);
            }
            EXPECT_LE(over, 5 * det.Noise()) << what << " peak at " << p.apexRT;
        }
        // Nothing but the expected peaks: a sloped baseline running into the trace's end,
        // the shoulder of a dip or the sloped baseline before a dip is no peak.
        size_t expectedCount = 0;
        for (const Expected& e : c.peaks)
            expectedCount += !(e.shape.size < 0 && c.negativeOnlyMirren && algorithm != 2);
        EXPECT_EQ(found.size(), expectedCount) << what;
        double sumFound = 0, sumExact = 0;
        for (const Expected& e : c.peaks) {
            const bool negative = e.shape.size < 0;
            if (negative && c.negativeOnlyMirren && algorithm != 2) {
                for (const PeakResult& p : found)
                    EXPECT_GT(p.height, 0) << what << ": only the event integrator reports dips";
                continue;
            }
            const double apex = synth::LocalApex(shapes, e.shape, tr.t);
            const PeakResult* best = nullptr;
            for (const PeakResult& p : found)
                if (!best || std::fabs(p.apexRT - apex) < std::fabs(best->apexRT - apex))
                    best = &p;
            ASSERT_NE(best, nullptr) << what;
            const double exactArea = ExactArea(e.shape);
            std::snprintf(line, sizeof line, "  [%+.0f, %+.2f %%]", (best->apexRT - apex) / kDt,
                          100.0 * (best->area / exactArea - 1.0));
            table += line;
            EXPECT_LE(std::fabs(best->apexRT - apex), kDt * 1.01) << what << " apex " << best->apexRT;
            EXPECT_EQ(best->negative, negative) << what;
            double exact = ExactArea(e.shape);
            if (c.tailCut & (1u << algorithm)) {
                // The tail's level at the right bound, in the shape alone (the baseline is
                // the trace's own), against the apex height; the area between the bounds
                // above the chord of the shape there (the baseline under the peak adds
                // the same on both sides of the difference).
                const double h = synth::Value(e.shape, apex);
                const double atRight = synth::Value(e.shape, best->rightRT) / h;
                EXPECT_GE(atRight, 0.025) << what << ": the tail is cut where it has fallen to " << 100 * atRight << " %";
                EXPECT_LE(atRight, 0.05) << what << ": the tail is cut where it has fallen to " << 100 * atRight << " %";
                const int steps = 2000;
                const double a = best->leftRT, b = best->rightRT, step = (b - a) / steps;
                double under = 0;
                for (int i = 0; i < steps; ++i)
                    under += synth::Value(e.shape, a + (i + 0.5) * step) * step;
                const double chord = 0.5 * (synth::Value(e.shape, a) + synth::Value(e.shape, b)) * (b - a);
                exact = 60.0 * (under - chord);
            }
            const double tol = c.tailCut & (1u << algorithm) ? 0.02 : e.areaTol;
            if (tol >= 0) {
                EXPECT_NEAR(best->area, exact, tol * std::fabs(exact)) << what;
            }
            sumFound += best->area;
            sumExact += exact;
            EXPECT_LE(best->leftRT, best->apexRT) << what;
            EXPECT_GE(best->rightRT, best->apexRT) << what;
            EXPECT_GT(best->sn, 10) << what;
        }
        if (c.groupTol >= 0) {
            EXPECT_NEAR(sumFound, sumExact, c.groupTol * std::fabs(sumExact)) << what;
        }
        table += "\n";
    }
    std::printf("%s", table.c_str());
}

INSTANTIATE_TEST_SUITE_P(AllDetectors, DetectorTable, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(kNames[i.param]); });

// A peak on a baseline of zeros with lone counts of the noise (the demo's low calibrant,
// Paracetamol in Std_A_Cal1: 0 to 5 minutes, a point a second): the counts just after the
// peak are no tail that goes on falling, so the edge does not run on over them (it took
// them in, 1.80 to 1.93 min, +3.4 % of area). Sorvane and Plainpeak, which walk the edges.
TEST(EdgesBeyondAPeak, LoneCountsAreNoTail)
{
    const std::pair<int, double> counts[] = {
        {13, 103},  {14, 130},   {19, 101},   {21, 127},   {23, 107},   {39, 135},   {42, 127},  {54, 144},
        {59, 112},  {70, 150},   {75, 151},   {94, 2},     {95, 10},    {96, 43},    {97, 151},  {98, 420},
        {99, 928},  {100, 1636}, {101, 2454}, {102, 2574}, {103, 2298}, {104, 1636}, {105, 928}, {106, 546},
        {107, 151}, {108, 43},   {109, 10},   {110, 2},    {111, 117},  {115, 150},  {129, 122}, {135, 134},
        {149, 110}, {150, 123},  {154, 143},  {205, 157},  {211, 144},  {215, 147},  {217, 115}, {221, 150},
        {224, 164}, {228, 141},  {229, 120},  {237, 149},  {240, 128},  {241, 162},  {254, 120}, {256, 152},
        {258, 167}, {260, 122},  {272, 145},  {277, 125},  {294, 129}};
    std::vector<double> t(301), y(301, 0.0);
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = double(i) / 60.0;
    for (const auto& [i, v] : counts)
        y[size_t(i)] = v;
    // Plainpeak's walk has always taken in the count at 1.85 min (its edge at 1.88); it
    // must not run on past the next one.
    for (const auto& [algorithm, rightMax] : {std::pair{0, 1.84}, {3, 1.89}}) {
        DetectSettings s;
        s.algorithm = algorithm;
        s.smoothingPoints = 3;
        PeakDetector det;
        const auto& found = det.Detect(t.data(), y.data(), int(t.size()), s);
        const PeakResult* p = nullptr;
        for (const PeakResult& q : found)
            if (std::fabs(q.apexRT - 1.7) < 0.02)
                p = &q;
        ASSERT_NE(p, nullptr) << "algorithm " << algorithm;
        EXPECT_LE(p->rightRT, rightMax) << "algorithm " << algorithm;
        EXPECT_GE(p->leftRT, 1.56) << "algorithm " << algorithm;
    }
}
