#include "suite/bemrin/OstrelPeakDetection.h"

#include "suite/bemrin/OstrelQuantitation.h"
#include "suite/dorvex/ChroTrace.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/Rawfile.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace bemrin {

DetectSettings ToDetectSettings(const CComponentIO& c, const COptions* o)
{
    DetectSettings s;
    s.algorithm = c.PeakDetectionAlgorithm() < 0 ? 0 : c.PeakDetectionAlgorithm();
    s.smoothingPoints = std::max(1, c.SmoothingPoints());
    s.noiseRMS = c.NoiseRMS() != 0;
    s.noiseRegion = c.NoiseRegionEnabled() != 0;
    s.noiseStart = c.NoiseRegionStart();
    s.noiseEnd = c.NoiseRegionEnd();
    s.snThreshold = c.SorvaneSNThreshold();
    s.valley = c.SorvaneValley() != 0;
    s.expectedWidthSec = c.SorvaneExpectedWidth();
    s.constrain = c.SorvaneConstrain() != 0;
    s.peakHeightPct = c.SorvanePeakHeightPct();
    s.tailing = c.SorvaneTailingFactor();
    s.riseFactor = c.SorvaneRiseFactor();
    s.valleySN = c.SorvaneValleySN();
    s.snCutoffRecip = c.SorvanePeakSNCutoffRecip();
    if (o) {
        s.noiseTolerance = o->BaselineNoiseTolerance();
        s.minScansBaseline = o->MinScansInBaseline();
        s.backgroundScans = o->BackgroundScans();
        s.noiseRejection = o->BaselineNoiseRejection();
    }
    s.kvNoiseMethod = c.KelvoNoiseMethod();
    s.kvMinPeakWidth = int(std::lround(c.KelvoMinPeakWidth()));
    s.kvPeakNoise = c.KelvoPeakNoiseFactor();
    s.kvBaselineWindow = std::max(1, int(std::lround(c.KelvoBaselineWindow())));
    s.kvAreaNoise = c.KelvoAreaNoiseFactor();
    s.kvMultiplet = std::max(1, int(std::lround(c.KelvoMultipletResolution())));
    s.kvTailExtension = std::max(0, int(std::lround(c.KelvoAreaTailExtension())));
    s.kvScanWindow = std::max(0, int(std::lround(c.KelvoAreaScanWindow())));
    s.kvConstrain = c.KelvoConstrain() != 0;
    s.kvPeakHeightPct = c.KelvoPeakHeightPct();
    s.kvTailing = c.KelvoTailingFactor();
    s.events = c.PestraEventList();
    return s;
}

namespace {

CRawTraceSpec SpecOf(int traceType, const QList<CMassRange>& ranges)
{
    CRawTraceSpec spec;
    spec.traceType = traceType;
    for (const CMassRange& r : ranges)
        spec.ranges.push_back({std::min(r.Low(), r.High()), std::max(r.Low(), r.High())});
    return spec;
}

CRawTraceRequest RequestOf(const CComponentIO& c)
{
    CRawTraceRequest req;
    req.detector = c.VirtualDeviceType();
    req.trace = SpecOf(c.ChroTraceTypes(), c.MassRanges());
    req.traceOperator = c.TraceOperator();
    if (req.traceOperator == 1 || req.traceOperator == 2)
        req.trace2 = SpecOf(c.SecondTraceType(), c.MassRanges2());
    else
        req.traceOperator = 0;
    req.filter = c.ScanFilter();
    req.tolerance = c.MassTolerance();
    req.toleranceUnit = c.ToleranceUnit();
    return req;
}

}  // namespace

bool ExtractTrace(const CRawfile& raw, const CComponentIO& settings, TraceBuffer& out, QString* error)
{
    if (raw.IsError()) {
        if (error)
            *error = raw.GetErrorMessage();
        return false;
    }
    if (!raw.GetTrace(RequestOf(settings), out.t, out.y, error))
        return false;
    return !out.t.empty();
}

bool ExtractMassTrace(const CRawfile& raw, const CComponentIO& settings, double mass, TraceBuffer& out,
                      QString* error)
{
    CRawTraceRequest req = RequestOf(settings);
    req.trace.traceType = 0;
    req.trace.ranges = {{mass, mass}};
    req.traceOperator = 0;
    if (raw.IsError() || !raw.GetTrace(req, out.t, out.y, error))
        return false;
    return !out.t.empty();
}

CRawTraceRequest TraceRequestOf(const CChroTrace& trace, int detector, double tolerance, int toleranceUnit)
{
    CRawTraceRequest req;
    req.detector = detector;
    req.trace = SpecOf(trace.TraceType(), trace.MassRanges1());
    req.traceOperator = trace.Operator();
    if (req.traceOperator == 1 || req.traceOperator == 2)
        req.trace2 = SpecOf(trace.SecondTraceType(), trace.MassRanges2());
    else
        req.traceOperator = 0;
    req.filter = trace.Filter();
    req.tolerance = tolerance;
    req.toleranceUnit = toleranceUnit;
    return req;
}

bool ExtractTrace(const CRawfile& raw, const CRawTraceRequest& request, TraceBuffer& out, QString* error)
{
    out.Clear();
    if (raw.IsError()) {
        if (error)
            *error = raw.GetErrorMessage();
        return false;
    }
    if (!raw.GetTrace(request, out.t, out.y, error))
        return false;
    return !out.t.empty();
}

QString RawPathOfRow(const CSeqRow& row)
{
    QString folder = row.Path();
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QString name = row.RawFile();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty())
        return QString();
    const QString path = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    const QString resolved = CRawfile::ResolvePath(path);
    return resolved.isEmpty() ? path : resolved;
}

void FillPeakRecord(const PeakResult& p, const CComponentIO& settings, int detectionMethod,
                    bool usedNoiseRegion, CPeak& out)
{
    out.SetLeft(p.leftRT, p.leftY, p.leftBase);
    out.SetApex(p.apexRT, p.apexY, p.apexBase);
    out.SetRight(p.rightRT, p.rightY, p.rightBase);
    out.SetLeftEdgeType(p.leftEdge);
    out.SetRightEdgeType(p.rightEdge);
    out.SetDetectionMethod(detectionMethod);
    uint32_t f = out.Flags() | kPeakValid;
    if (settings.SorvaneValley())
        f |= kPeakValleyDetect;
    out.Flags(f);
    out.Area(p.area);
    out.Response(settings.response_index() == 1 ? p.height : p.area);
    out.SignalToNoise(p.sn);
    out.m_dNoise = p.noise;
    out.m_dWidth = p.fwhm;
    out.m_dTailing = p.tailing;
    out.UsedNoiseRegion(usedNoiseRegion ? 1 : 0);
    out.SetNoiseLevels(p.apexBase, p.apexBase + p.noise);
    out.KeyName(settings.ComponentName());
}

int SelectPeak(const std::vector<PeakResult>& peaks, const CComponentIO& c, double expectedRT,
               bool* belowThreshold, unsigned* thresholdBits)
{
    if (belowThreshold)
        *belowThreshold = false;
    if (thresholdBits)
        *thresholdBits = 0;
    const double half = std::max(0.0, c.RTWindow()) / 60.0 / 2.0;
    double maxArea = 0, maxHeight = 0;
    for (const PeakResult& p : peaks)
        if (!p.negative) {
            maxArea = std::max(maxArea, p.area);
            maxHeight = std::max(maxHeight, p.height);
        }
    const bool snApplies = c.PeakDetectionAlgorithm() == 0 || c.PeakDetectionAlgorithm() == 1
        || c.PeakDetectionAlgorithm() == 3;
    auto failed = [&](const PeakResult& p) {
        unsigned bits = 0;
        if (c.AreaThreshold() > 0 && p.area < c.AreaThreshold())
            bits |= kThreshArea;
        if (c.AreaPercentThreshold() > 0 && p.area < c.AreaPercentThreshold() / 100.0 * maxArea)
            bits |= kThreshAreaPct;
        if (c.HeightThreshold() > 0 && p.height < c.HeightThreshold())
            bits |= kThreshHeight;
        if (c.HeightPercentThreshold() > 0 && p.height < c.HeightPercentThreshold() / 100.0 * maxHeight)
            bits |= kThreshHeightPct;
        return bits;
    };
    int best = -1, bestFailed = -1;
    double bestKey = 0, bestFailedKey = 0;
    for (size_t i = 0; i < peaks.size(); ++i) {
        const PeakResult& p = peaks[i];
        if (p.negative || std::fabs(p.apexRT - expectedRT) > half)
            continue;
        if (snApplies && c.MinPeakHeightSN() > 0 && p.sn < c.MinPeakHeightSN())
            continue;
        // Highest peak: largest height; otherwise (nearest RT, and the spectrum search
        // before its scores are known) nearest to the expected time.
        const double key = c.peak_det_index() == kPeakDetHighest ? -p.height : std::fabs(p.apexRT - expectedRT);
        if (failed(p)) {
            if (bestFailed < 0 || key < bestFailedKey) {
                bestFailed = int(i);
                bestFailedKey = key;
            }
            continue;
        }
        if (best < 0 || key < bestKey) {
            best = int(i);
            bestKey = key;
        }
    }
    if (best >= 0)
        return best;
    if (bestFailed >= 0) {
        if (belowThreshold)
            *belowThreshold = true;
        if (thresholdBits)
            *thresholdBits = failed(peaks[size_t(bestFailed)]);
    }
    return bestFailed;
}

namespace {

// Spectrum scores of a measured spectrum against the target pairs (mass, intensity %):
// forward and reverse on 0..1000, match on 0..100.
void SpectrumScores(const CComponentIO& c, const std::vector<double>& mz, const std::vector<float>& in,
                    double& forward, double& reverse, double& match)
{
    forward = reverse = match = 0.0;
    const int n = c.NumMIPairs();
    if (n <= 0 || mz.empty())
        return;
    const double tol = c.ToleranceUnit() == kTolerancePPM ? 0.0 : c.MassTolerance() / 1000.0;
    double maxIn = 0;
    for (float v : in)
        maxIn = std::max(maxIn, double(v));
    if (maxIn <= 0)
        return;
    double dot = 0, libNorm = 0, unkNormMatched = 0, unkNormAll = 0;
    int hits = 0;
    for (size_t k = 0; k < in.size(); ++k)
        unkNormAll += (in[k] / maxIn) * (in[k] / maxIn);
    for (int i = 0; i < n; ++i) {
        const CMIPair* p = c.GetMIPair(i);
        const double m = p->Mass();
        const double t = c.ToleranceUnit() == kTolerancePPM ? m * c.MassTolerance() * 1e-6 : tol;
        auto lo = std::lower_bound(mz.begin(), mz.end(), m - t);
        double best = 0;
        for (auto it = lo; it != mz.end() && *it <= m + t; ++it)
            best = std::max(best, double(in[size_t(it - mz.begin())]) / maxIn);
        const double lib = p->Intensity() / 100.0;
        dot += lib * best;
        libNorm += lib * lib;
        unkNormMatched += best * best;
        if (best > 0)
            ++hits;
    }
    if (libNorm <= 0)
        return;
    if (unkNormAll > 0)
        forward = 1000.0 * dot * dot / (libNorm * unkNormAll);
    if (unkNormMatched > 0)
        reverse = 1000.0 * dot * dot / (libNorm * unkNormMatched);
    match = 100.0 * hits / n;
}

}  // namespace

}  // namespace bemrin

using namespace bemrin;

COstrelPeakDetection::COstrelPeakDetection() = default;
COstrelPeakDetection::~COstrelPeakDetection() = default;

bool COstrelPeakDetection::GetTrace(const CSeqRow* row, const CComponentIO& settings, TraceBuffer& out,
                                    QString* error)
{
    out.Clear();
    if (m_provider)
        return m_provider(row, settings, out, error);
    const CRawfile* raw = m_pRawfile;
    if (row) {
        raw = RowRaw(row);
        if (!raw) {
            if (error)
                *error = QStringLiteral("The sample has no raw file name");
            return false;
        }
    }
    if (!raw) {
        if (error)
            *error = QStringLiteral("No raw data");
        return false;
    }
    return ExtractTrace(*raw, settings, out, error);
}

const CRawfile* COstrelPeakDetection::RowRaw(const CSeqRow* row)
{
    const QString path = RawPathOfRow(*row);
    if (path.isEmpty())
        return nullptr;
    if (!m_ownRaw || m_ownRawPath != path) {
        m_ownRaw = std::make_unique<CRawfile>(path);
        m_ownRawPath = path;
    }
    return m_ownRaw.get();
}

double COstrelPeakDetection::ExpectedRTFor(const CComponentIO& settings, const CSeqRow* row)
{
    double expected = settings.ExpectedRT();
    if (!m_pFile || !row || !settings.AdjustUsingRTReference() || settings.RTReference().isEmpty())
        return expected;
    CTalloComponent* ref = m_pFile->GetComponent(settings.RTReference());
    if (!ref)
        return expected;
    const CTalloResultsRow* rr = ref->GetTalloResultsRow(row->RowNumber());
    if (!rr || rr->PeakStatus() == kPeakNotFound)
        return expected;
    const CPeak* pk = rr->Peak(rr->PeakType());
    const double refExpected = ref->MethodSettings().ExpectedRT();
    if (!pk || !pk->IsValid() || !(refExpected > 0))
        return expected;
    // The component's time moves in proportion to the reference's.
    return expected * pk->ApexRT() / refExpected;
}

void COstrelPeakDetection::MarkNotFound(CTalloResultsRow* result, int peakType)
{
    if (!result)
        return;
    CPeak empty;
    if (const CComponentIO* c = result->Component(peakType))
        empty.KeyName(c->ComponentName());
    result->Peak(&empty, peakType);
    result->DeleteAllQualifierIons(peakType);
    result->DeleteAllFindCandidates(peakType);
    result->PeakStatus(kPeakNotFound);
    result->RetentionTime(0.0);
    result->Response(0.0);
    result->ResponseRatio(0.0);
    result->CalculatedAmount(kNoValue);
    result->AmountPercentDiff(0.0);
}

void COstrelPeakDetection::DetectQualifiers(const CComponentIO& c, const CSeqRow* row, CPeak& peak,
                                            CTalloResultsRow* result, int peakType,
                                            CTalloComponent* component)
{
    result->DeleteAllQualifierIons(peakType);
    peak.m_bIonRatioPassed = 0;
    peak.m_bCoelutionPassed = 0;
    if (!c.IonRatioEnabled() || c.VirtualDeviceType() != kDeviceMS || c.NumIonRatioConfirmIons() <= 0)
        return;
    if (m_pFile && m_pFile->GetOptions().SpectralSwitchOff())
        return;
    const CRawfile* raw = row ? m_ownRaw.get() : m_pRawfile;
    if (!raw || m_provider)
        return;
    const double mainArea = peak.Area();
    bool allRatio = true, allCoelute = true;
    for (int i = 0; i < c.NumIonRatioConfirmIons() && i < kNumQualifierIons; ++i) {
        const CIonRatioTest* test = c.IonRatioTest(i);
        CQualifierIon q;
        if (!ExtractMassTrace(*raw, c, test->Mass(), m_trace2, nullptr)) {
            allRatio = allCoelute = false;
            result->AddQualifierIon(peakType, i, &q);
            continue;
        }
        // The qualifier's peak between the main peak's edges, baseline drawn between the
        // qualifier signal at the two edges.
        const int n = int(m_trace2.t.size());
        auto at = [&](double rt) {
            const int k = int(std::lower_bound(m_trace2.t.begin(), m_trace2.t.end(), rt) - m_trace2.t.begin());
            return m_trace2.y[size_t(std::clamp(k, 0, n - 1))];
        };
        PeakResult qp;
        const bool ok = bemrin::ManualIntegrate(m_trace2.t.data(), m_trace2.y.data(), n, peak.LeftRT(), at(peak.LeftRT()),
                                        peak.RightRT(), at(peak.RightRT()), 0.0, qp);
        double target = test->TargetPercent();
        if (c.IonRatioTargetMethod() != 3 && component && !m_fixedQualifierTargets) {
            // Target from the standards' measured ratios: area-weighted (0), plain mean
            // (1) or the chosen standard (2).
            double sw = 0, swr = 0, sr = 0;
            int cnt = 0, stdNo = 0;
            double chosen = -1;
            for (int r = 0; r < (*component)[kResultsStandard].NumResultRows(); ++r) {
                const CTalloResultsRow* sr_ = (*component)[kResultsStandard][r];
                if (!sr_ || sr_ == result)
                    continue;
                const CQualifierIon* sq = sr_->GetQualifierIon(sr_->PeakType(), i);
                const CPeak* sp = sr_->Peak(sr_->PeakType());
                if (!sq || !sp || !(sp->Area() > 0) || !(sq->m_dArea > 0))
                    continue;
                const double ratio = 100.0 * sq->m_dArea / sp->Area();
                ++stdNo;
                sw += sp->Area();
                swr += sp->Area() * ratio;
                sr += ratio;
                ++cnt;
                if (stdNo == c.IonRatioTargetStandard())
                    chosen = ratio;
            }
            if (c.IonRatioTargetMethod() == 0 && sw > 0)
                target = swr / sw;
            else if (c.IonRatioTargetMethod() == 1 && cnt > 0)
                target = sr / cnt;
            else if (c.IonRatioTargetMethod() == 2 && chosen >= 0)
                target = chosen;
        }
        if (ok) {
            q.m_left = {qp.leftRT, qp.leftY, qp.leftBase};
            q.m_apex = {qp.apexRT, qp.apexY, qp.apexBase};
            q.m_right = {qp.rightRT, qp.rightY, qp.rightBase};
            q.m_dArea = qp.area;
            if (qp.height > 0)
                q.m_nFlags |= kPeakValid;
        }
        const double ratio = (ok && mainArea > 0) ? 100.0 * qp.area / mainArea : 0.0;
        const double window = test->WindowPercent();
        const double allowed = c.IonRatioWindowType() == 1 ? window : window / 100.0 * target;
        q.m_dTargetRatio = target;
        q.m_dAbsWindow = allowed;
        q.m_bIonRatioPassed = (ok && std::fabs(ratio - target) <= allowed) ? 1 : 0;
        q.m_bCoelutionPassed = (ok && std::fabs(qp.apexRT - peak.ApexRT()) <= c.QualifierIonCoelution()) ? 1 : 0;
        q.m_dResponse = ratio;
        allRatio = allRatio && q.m_bIonRatioPassed;
        allCoelute = allCoelute && q.m_bCoelutionPassed;
        result->AddQualifierIon(peakType, i, &q);
    }
    peak.m_bIonRatioPassed = allRatio ? 1 : 0;
    peak.m_bCoelutionPassed = allCoelute ? 1 : 0;
}

bool COstrelPeakDetection::DetectInto(CTalloComponent* component, const CSeqRow* row,
                                      CTalloResultsRow* result, bool keepManual)
{
    if (!component || !result)
        return false;
    const int type = std::clamp(result->PeakType(), 0, kNumPeakTypes - 1);
    if (type == kPeakTypeManual && keepManual)
        return true;
    const CComponentIO* settingsPtr = type == kPeakTypeMethod ? &component->MethodSettings() : result->Component(type);
    if (!settingsPtr)
        settingsPtr = &component->MethodSettings();
    const CComponentIO& settings = *settingsPtr;
    QString err;
    if (!GetTrace(row, settings, m_trace, &err)) {
        MarkNotFound(result, type);
        // A readable file without data for this trace (no scan passes the filter, a
        // detector the file lacks) is a peak not found; only unreadable data fails.
        const bool fileReadable = !m_provider && row && m_ownRaw && !m_ownRaw->IsError();
        return fileReadable;
    }
    const DetectSettings ds = ToDetectSettings(settings, m_pFile ? &m_pFile->GetOptions() : nullptr);
    const auto& peaks = m_detector.Detect(m_trace.T(), m_trace.Y(), m_trace.N(), ds);
    const double expected = ExpectedRTFor(settings, row);
    bool below = false;
    unsigned bits = 0;
    int idx = SelectPeak(peaks, settings, expected, &below, &bits);
    int method = settings.peak_det_index() == kPeakDetHighest ? kDetectHighestPeak : kDetectNearestRT;

    // Spectrum search: the window's candidates scored against the target spectrum.
    result->DeleteAllFindCandidates(type);
    const CRawfile* raw = row ? m_ownRaw.get() : m_pRawfile;
    if (settings.peak_det_index() == kPeakDetSpectrum && settings.NumMIPairs() > 0 && raw && !m_provider
        && settings.VirtualDeviceType() == kDeviceMS && !(m_pFile && m_pFile->GetOptions().SpectralSwitchOff())) {
        struct Scored {
            int index;
            double f, r, m;
        };
        std::vector<Scored> scored;
        std::vector<double> mz;
        std::vector<float> in;
        const double half = settings.RTWindow() / 120.0;
        for (size_t i = 0; i < peaks.size(); ++i) {
            const PeakResult& p = peaks[i];
            if (p.negative || std::fabs(p.apexRT - expected) > half)
                continue;
            if (!raw->GetSpectrumAtTime(p.apexRT, settings.ScanFilter(), CRawfile::kNearestScan, mz, in))
                continue;
            Scored s{int(i), 0, 0, 0};
            SpectrumScores(settings, mz, in, s.f, s.r, s.m);
            scored.push_back(s);
        }
        std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.f > b.f; });
        for (size_t k = 0; k < scored.size() && k < size_t(kNumFindCandidates); ++k) {
            const PeakResult& p = peaks[size_t(scored[k].index)];
            CFindCandidate fc;
            fc.m_dForward = scored[k].f;
            fc.m_dReverse = scored[k].r;
            fc.m_dMatch = scored[k].m;
            fc.m_dApexRT = p.apexRT;
            fc.m_dLeftRT = p.leftRT;
            fc.m_dRightRT = p.rightRT;
            fc.m_dArea = p.area;
            fc.m_dHeight = p.height;
            result->AddFindCandidate(type, int(k), &fc);
        }
        if (!scored.empty()) {
            idx = scored.front().index;
            below = false;
            bits = 0;
            method = kDetectSpectralFit;
        }
    }
    if (idx < 0) {
        MarkNotFound(result, type);
        return true;
    }
    const PeakResult& p = peaks[size_t(idx)];
    CPeak peak;
    FillPeakRecord(p, settings, method, ds.noiseRegion, peak);
    peak.DetectThreshold(uint16_t(bits));
    if (const CFindCandidate* fc = result->GetFindCandidate(type, 0))
        if (method == kDetectSpectralFit)
            peak.SetSearchScores(fc->m_dForward, fc->m_dReverse, fc->m_dMatch);
    DetectQualifiers(settings, row, peak, result, type, component);
    result->Peak(&peak, type);
    result->PeakStatus(below ? kPeakBelowThreshold : kPeakFound);
    result->RetentionTime(p.apexRT);
    result->Response(peak.Response());
    return true;
}

int COstrelPeakDetection::ManualIntegrate(CPeak* peak, CComponentIO* settings, int /*flags*/)
{
    if (!peak)
        return 0;
    double t1 = peak->LeftRT(), t2 = peak->RightRT();
    double b1 = peak->LeftBase(), b2 = peak->RightBase();
    if (t2 < t1) {
        std::swap(t1, t2);
        std::swap(b1, b2);
    }
    bool ok = false;
    PeakResult r;
    if (settings && (m_pRawfile || m_provider)) {
        QString err;
        if (GetTrace(nullptr, *settings, m_trace, &err)) {
            // The noise for S/N follows the settings (manual region or the whole trace).
            DetectSettings ds = ToDetectSettings(*settings, m_pFile ? &m_pFile->GetOptions() : nullptr);
            std::vector<double> scratch;
            const int n = m_trace.N();
            const NoiseInfo ni = (ds.noiseRegion && ds.noiseEnd > ds.noiseStart)
                ? RegionNoise(m_trace.T(), m_trace.Y(), n, ds.noiseStart, ds.noiseEnd, scratch)
                : EstimateNoise(m_trace.Y(), n, scratch);
            // Heights on the signal smoothed as a detection (and the plot) smooths it.
            m_smoothed.resize(size_t(n));
            bemrin::MovingAverage(m_trace.Y(), m_smoothed.data(), n, ds.smoothingPoints);
            ok = bemrin::ManualIntegrate(m_trace.T(), m_trace.Y(), n, t1, b1, t2, b2,
                                         ni.Reported(ds.noiseRMS), r, m_smoothed.data());
            if (ok) {
                const int le = peak->LeftEdgeType(), re = peak->RightEdgeType(), dm = peak->DetectionMethod();
                FillPeakRecord(r, *settings, dm, ds.noiseRegion, *peak);
                // The drawn ends stay where they were drawn.
                peak->SetLeft(t1, r.leftY, b1);
                peak->SetRight(t2, r.rightY, b2);
                peak->SetLeftEdgeType(le);
                peak->SetRightEdgeType(re);
                peak->SetDetectionMethod(dm);
            }
        }
    }
    if (!ok) {
        // No data: the peak keeps its edges; the apex is put midway on the drawn line.
        const double tm = 0.5 * (t1 + t2);
        const double bm = 0.5 * (b1 + b2);
        peak->SetLeft(t1, b1, b1);
        peak->SetApex(tm, bm, bm);
        peak->SetRight(t2, b2, b2);
        peak->Area(0.0);
        peak->Response(0.0);
        peak->SignalToNoise(-1.0);
        peak->Flags(peak->Flags() & ~uint32_t(kPeakValid));
        if (settings)
            peak->KeyName(settings->ComponentName());
        return 0;
    }
    return 1;
}

int COstrelPeakDetection::DetectThisComponentThisSample(CTalloComponent* component, CSeqRow* row, int, int,
                                                        int, int)
{
    m_strErrorFile.clear();
    if (!m_pFile || !component || !row)
        return 0;
    CTalloResultsRow* result = component->GetTalloResultsRow(row->RowNumber());
    if (!result)
        return 0;
    if (!DetectInto(component, row, result, true)) {
        m_strErrorFile = RawPathOfRow(*row);
        return 0;
    }
    return 1;
}

int COstrelPeakDetection::DetectThisComponentAllSamples(CTalloComponent* component, int sampleSet, int, int)
{
    m_strErrorFile.clear();
    if (!m_pFile || !component)
        return 0;
    int ok = 1;
    for (int i = 0; i < m_pFile->NumSeqRows(); ++i) {
        CSeqRow* row = m_pFile->SeqRow(i);
        if (!row)
            continue;
        CTalloResultsRow* result = component->GetTalloResultsRow(row->RowNumber());
        if (!result)
            continue;
        if (sampleSet == 1 && result->ResultsType() != kResultsBlank && result->ResultsType() != kResultsUnknown)
            continue;
        if (!DetectInto(component, row, result, true)) {
            ok = 0;
            m_strErrorFile = RawPathOfRow(*row);
        }
    }
    return ok;
}

int COstrelPeakDetection::DetectAllComponentsThisSample(CSeqRow* row, int, int mode, int quantitate, int calibrate,
                                                        int keepRows)
{
    m_strErrorFile.clear();
    if (!m_pFile || !row)
        return 0;
    const int rowIndex = row->RowNumber();
    if (rowIndex < 0)
        return 0;
    bool failed = false;
    POSITION pos = m_pFile->GetStartComponentPos();
    for (int k = 0; k < m_pFile->NumComponents() && pos; ++k) {
        CTalloComponent* comp = m_pFile->GetNextComponent(pos);
        if (!comp)
            continue;
        CTalloResultsRow* result = comp->GetTalloResultsRow(rowIndex);
        if (!result && !keepRows) {
            result = comp->CreatePeak(nullptr, row->SampleType(), rowIndex);
            if (result) {
                result->LevelName(row->CalLevel());
                result->RawfileName(row->RawFile());
                result->SampleName(row->SampleName());
                result->SampleID(row->SampleId());
                result->ExpectedRT(comp->MethodSettings().ExpectedRT());
                result->CalculatedAmount(kNoValue);
                const CComponentIO& m = comp->MethodSettings();
                const int li = SampleTypeToResultsType(row->SampleType()) == kResultsQC ? m.FindQCLevel(row->CalLevel())
                                                                                         : m.FindCalLevel(row->CalLevel());
                const CLevel* lv = SampleTypeToResultsType(row->SampleType()) == kResultsQC ? m.GetQCLevel(li) : m.GetCalLevel(li);
                if (lv)
                    result->SpecifiedAmount(lv->BaseAmount());
            }
        }
        if (!result)
            continue;
        if (!DetectInto(comp, row, result, true))
            failed = true;
    }
    COstrelQuantitation q(m_pFile);
    if (calibrate) {
        // The sample may be a standard: every curve is fitted again (internal standards
        // first), which writes the amounts of every row, this sample's included.
        for (int pass = 0; pass < 2; ++pass) {
            POSITION cp = m_pFile->GetStartComponentPos();
            for (int k = 0; k < m_pFile->NumComponents() && cp; ++k) {
                CTalloComponent* comp = m_pFile->GetNextComponent(cp);
                if (comp && (comp->MethodSettings().ComponentType() == kComponentISTD) == (pass == 0))
                    q.CalibrateThisComponent(comp, mode, 0, nullptr);
            }
        }
        q.CalcPercentRSDsAllComponents();
    } else if (quantitate) {
        q.QuantitateAllComponentsThisSample(row, mode);
    }
    if (failed) {
        m_strErrorFile = RawPathOfRow(*row);
        if (m_strErrorFile.isEmpty())
            m_strErrorFile = row->RawFile();
        return 0;
    }
    return 1;
}

bool COstrelPeakDetection::DetectRow(const CSeqRow* row, const BatchRows& rows)
{
    bool ok = true;
    const int n = row->RowNumber();
    for (const auto& [comp, bySample] : rows) {
        CTalloResultsRow* result = n >= 0 && size_t(n) < bySample.size() ? bySample[size_t(n)] : nullptr;
        if (result && !DetectInto(comp, row, result, true))
            ok = false;
    }
    return ok;
}

int COstrelPeakDetection::ProcessWholeBatch(int mode, int threads)
{
    m_strErrorFile.clear();
    if (!m_pFile)
        return 0;
    const int nRows = m_pFile->NumSeqRows();
    if (threads <= 0)
        threads = QThread::idealThreadCount();
    threads = std::clamp(threads, 1, std::max(1, nRows));

    // 1. Detection: each worker takes the next sample and detects every component in it
    // (a sample's components in file order, so that a retention-time reference is
    // detected before its followers). Each worker has its own detector and raw file.
    // The components' result rows by sample are gathered once.
    BatchRows rows;
    {
        POSITION pos = m_pFile->GetStartComponentPos();
        for (int k = 0; k < m_pFile->NumComponents() && pos; ++k) {
            if (CTalloComponent* comp = m_pFile->GetNextComponent(pos))
                rows.emplace_back(comp, ResultRowsBySample(comp));
        }
    }
    std::vector<char> failedRow(size_t(std::max(0, nRows)), 0);
    std::atomic<int> next{0};
    auto work = [&](COstrelPeakDetection& det) {
        det.m_fixedQualifierTargets = true;
        for (int i = next++; i < nRows; i = next++) {
            const CSeqRow* row = m_pFile->SeqRow(i);
            if (row && !det.DetectRow(row, rows))
                failedRow[size_t(i)] = 1;
        }
        det.m_fixedQualifierTargets = false;
        det.m_ownRaw.reset();
        det.m_ownRawPath.clear();
    };
    {
        std::vector<std::unique_ptr<COstrelPeakDetection>> helpers;
        std::vector<std::jthread> pool;
        for (int w = 1; w < threads; ++w) {
            auto h = std::make_unique<COstrelPeakDetection>();
            h->m_pFile = m_pFile;
            h->m_pRawfile = m_pRawfile;
            h->m_provider = m_provider;
            COstrelPeakDetection* hp = h.get();
            helpers.push_back(std::move(h));
            pool.emplace_back([&work, hp] { work(*hp); });
        }
        work(*this);
    }

    // 2. Qualifier targets from the standards, now that every standard is detected.
    if (!m_provider && !(m_pFile->GetOptions().SpectralSwitchOff())) {
        for (int i = 0; i < nRows; ++i) {
            const CSeqRow* row = m_pFile->SeqRow(i);
            if (!row || failedRow[size_t(i)])
                continue;
            POSITION pos = m_pFile->GetStartComponentPos();
            for (int k = 0; k < m_pFile->NumComponents() && pos; ++k) {
                CTalloComponent* comp = m_pFile->GetNextComponent(pos);
                CTalloResultsRow* result = comp ? comp->GetTalloResultsRow(row->RowNumber()) : nullptr;
                if (!result)
                    continue;
                const int type = std::clamp(result->PeakType(), 0, kNumPeakTypes - 1);
                const CComponentIO* c = type == kPeakTypeMethod ? &comp->MethodSettings() : result->Component(type);
                if (!c)
                    c = &comp->MethodSettings();
                const CPeak* current = result->Peak(type);
                if (type == kPeakTypeManual || !current || !current->IsValid() || !c->IonRatioEnabled()
                    || c->IonRatioTargetMethod() == 3 || !RowRaw(row))
                    continue;
                CPeak peak = *current;
                DetectQualifiers(*c, row, peak, result, type, comp);
                result->Peak(&peak, type);
            }
        }
        m_ownRaw.reset();
        m_ownRawPath.clear();
    }

    // 3. Curves (internal standards first; the targets read their responses), each
    // writing the amounts of its rows, then the %RSDs. Components are independent
    // within each pass.
    for (const int pass : {0, 1}) {
        std::vector<CTalloComponent*> comps;
        POSITION cp = m_pFile->GetStartComponentPos();
        for (int k = 0; k < m_pFile->NumComponents() && cp; ++k) {
            CTalloComponent* comp = m_pFile->GetNextComponent(cp);
            if (comp && (comp->MethodSettings().ComponentType() == kComponentISTD) == (pass == 0))
                comps.push_back(comp);
        }
        std::atomic<size_t> nextComp{0};
        auto calibrate = [&] {
            COstrelQuantitation q(m_pFile);
            for (size_t k = nextComp++; k < comps.size(); k = nextComp++) {
                q.CalibrateThisComponent(comps[k], mode, 0, nullptr);
                q.CalcPercentRSDsThisComponent(comps[k]);
            }
        };
        std::vector<std::jthread> pool;
        for (int w = 1; w < std::min<int>(threads, int(comps.size())); ++w)
            pool.emplace_back(calibrate);
        calibrate();
    }

    for (int i = 0; i < nRows; ++i)
        if (failedRow[size_t(i)]) {
            const CSeqRow* row = m_pFile->SeqRow(i);
            m_strErrorFile = RawPathOfRow(*row);
            if (m_strErrorFile.isEmpty())
                m_strErrorFile = row->RawFile();
            return 0;
        }
    return 1;
}

CPeak* COstrelPeakDetection::DetectSingleComponent(CComponentIO* settings)
{
    if (!settings || (!m_pRawfile && !m_provider))
        return nullptr;
    QString err;
    if (!GetTrace(nullptr, *settings, m_trace, &err))
        return nullptr;
    const DetectSettings ds = ToDetectSettings(*settings, m_pFile ? &m_pFile->GetOptions() : nullptr);
    const auto& peaks = m_detector.Detect(m_trace.T(), m_trace.Y(), m_trace.N(), ds);
    bool below = false;
    unsigned bits = 0;
    const int idx = SelectPeak(peaks, *settings, settings->ExpectedRT(), &below, &bits);
    if (idx < 0)
        return nullptr;
    auto* peak = new CPeak;
    FillPeakRecord(peaks[size_t(idx)], *settings,
                   settings->peak_det_index() == kPeakDetHighest ? kDetectHighestPeak : kDetectNearestRT,
                   ds.noiseRegion, *peak);
    peak->DetectThreshold(uint16_t(bits));
    return peak;
}

void COstrelPeakDetection::AutoDetectPestraInitialValuesCurrentComponent(CComponentIO* working,
                                                                        CTalloComponent* component,
                                                                        CSeqRow* row)
{
    if (!working)
        return;
    (void)component;
    QString err;
    const bool have = GetTrace(row, *working, m_trace, &err);
    const DetectSettings ds = ToDetectSettings(*working, m_pFile ? &m_pFile->GetOptions() : nullptr);
    CPestraEventList events = working->PestraEventList();
    if (have)
        m_detector.AutoInitialEvents(m_trace.T(), m_trace.Y(), m_trace.N(), ds, events);
    else
        m_detector.AutoInitialEvents(nullptr, nullptr, 0, ds, events);
    working->PestraEventList(events);
}
