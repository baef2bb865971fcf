#include "suite/dorvex/ComponentIO.h"

#include "suite/dorvex/CaliCurve.h"
#include "suite/dorvex/CalibrationMatch.h"
#include "suite/dorvex/Serial.h"

#include <algorithm>
#include <cmath>

using dorvex::io::CborIn;

#define PUT(key, value) m.insert(QStringLiteral(key), value)

namespace {

double RoundTo(double v, int decimals)
{
    if (!std::isfinite(v) || decimals < 0 || decimals > 12)
        return v;
    const double f = std::pow(10.0, decimals);
    const double r = std::round(v * f) / f;
    return std::isfinite(r) ? r : v;
}

bool ResponseMatches(double a, double b)
{
    return dorvex::CalValuesMatch(a, b);
}

bool AmountMatches(double a, double b)
{
    return std::fabs(a - b) <= kCalAmountTolerance;
}

QCborArray RangesToCbor(const QList<CMassRange>& list)
{
    QCborArray a;
    for (const CMassRange& r : list) {
        QCborArray p;
        p.append(r.Low());
        p.append(r.High());
        a.append(p);
    }
    return a;
}

QList<CMassRange> RangesFromCbor(CborIn& in, const char* key)
{
    QList<CMassRange> out;
    const QCborArray a = in.arr(key);
    for (qsizetype n = 0; in.ok() && n < a.size(); ++n) {
        double p[2];
        if (!CborIn::numbers(a.at(n), 2, p)) {
            in.fail(QStringLiteral("field \"%1[%2]\" is not a pair of finite numbers").arg(in.path(key)).arg(n));
            break;
        }
        out.append(CMassRange(p[0], p[1]));
    }
    return out;
}

QCborMap RngToCbor(const OV_RngStruct<double>& r)
{
    QCborMap m;
    QCborArray a;
    for (int i = 0; i < r.Count(); ++i) {
        QCborArray p;
        p.append(r[i].first);
        p.append(r[i].second);
        a.append(p);
    }
    PUT("pairs", a);
    PUT("flag", r.Flag());
    return m;
}

OV_RngStruct<double> RngFromCbor(CborIn& parent, const char* key)
{
    OV_RngStruct<double> r;
    CborIn in = parent.map(key);
    const QCborArray a = in.arr("pairs");
    for (qsizetype n = 0; in.ok() && n < a.size(); ++n) {
        double p[2];
        if (!CborIn::numbers(a.at(n), 2, p)) {
            in.fail(QStringLiteral("field \"%1.pairs[%2]\" is not a pair of finite numbers").arg(in.path(key)).arg(n));
            break;
        }
        r.Append(p[0], p[1]);
    }
    r.Flag(in.i("flag"));
    return r;
}

QCborArray LevelsToCbor(const QList<CLevel>& levels)
{
    QCborArray a;
    for (const CLevel& l : levels)
        a.append(l.ToCbor());
    return a;
}

QList<CLevel> LevelsFromCbor(CborIn& in, const char* key)
{
    QList<CLevel> out;
    for (CborIn& l : in.maps(key)) {
        CLevel level;
        if (!level.FromCbor(l))
            break;
        out.append(level);
    }
    return out;
}

}  // namespace

CComponentIO::CComponentIO()
{
    m_events = CPestraEventDefinitions().DefaultInitialEvents();
}

bool CComponentIO::operator==(const CComponentIO& o) const
{
    return ToCbor() == o.ToCbor();
}

void CComponentIO::NumMassRanges(int n)
{
    if (n <= 0) { m_ranges1.clear(); return; }
    m_ranges1.resize(n);
}

void CComponentIO::NumMassRanges2(int n)
{
    if (n <= 0) { m_ranges2.clear(); return; }
    m_ranges2.resize(n);
}

void CComponentIO::ApplyMassSettings(int precision, double tolerance, int unit)
{
    m_nMassPrecision = precision;
    m_dMassTolerance = tolerance;
    m_nToleranceUnit = unit;
    for (CMassRange& r : m_ranges1)
        r.Set(RoundTo(r.Low(), precision), RoundTo(r.High(), precision));
    for (CMassRange& r : m_ranges2)
        r.Set(RoundTo(r.Low(), precision), RoundTo(r.High(), precision));
    for (CMIPair& p : m_miPairs)
        p.Mass(RoundTo(p.Mass(), precision));
    for (CIonRatioTest& t : m_ionTests)
        t.Mass(RoundTo(t.Mass(), precision));
}

void CComponentIO::SetNoiseRegion(double start, double end)
{
    m_noiseRegion.RemoveAll();
    m_noiseRegion.Append(start, end);
    m_noiseRegion.Flag(1);
}

void CComponentIO::ClearNoiseRegion()
{
    m_noiseRegion.RemoveAll();
    m_noiseRegion.Append(0.0, 0.0);
    m_noiseRegion.Flag(0);
}

void CComponentIO::NumMIPairs(int n)
{
    if (n <= 0) { m_miPairs.clear(); return; }
    m_miPairs.resize(std::min(n, kMaxMIPairs));
}

bool CComponentIO::AddMIPair(const CMIPair& p)
{
    return InsertMIPair(int(m_miPairs.size()), p);
}

bool CComponentIO::InsertMIPair(int i, const CMIPair& p)
{
    if (m_miPairs.size() >= kMaxMIPairs)
        return false;
    for (const CMIPair& q : m_miPairs)
        if (q.Mass() == p.Mass())
            return false;
    i = std::clamp(i, 0, int(m_miPairs.size()));
    m_miPairs.insert(i, p);
    return true;
}

void CComponentIO::DeleteMIPair(int i)
{
    if (i >= 0 && i < m_miPairs.size())
        m_miPairs.removeAt(i);
}

void CComponentIO::SortMIPairs()
{
    std::stable_sort(m_miPairs.begin(), m_miPairs.end(),
                     [](const CMIPair& a, const CMIPair& b) { return a.Mass() < b.Mass(); });
}

void CComponentIO::NumIonRatioConfirmIons(int n)
{
    if (n <= 0) { m_ionTests.clear(); return; }
    m_ionTests.resize(std::min(n, kMaxIonRatioTests));
}

bool CComponentIO::InsertIRCEntry(int i, const CIonRatioTest& t)
{
    if (m_ionTests.size() >= kMaxIonRatioTests)
        return false;
    i = std::clamp(i, 0, int(m_ionTests.size()));
    m_ionTests.insert(i, t);
    return true;
}

void CComponentIO::DeleteIRCEntry(int i)
{
    if (i >= 0 && i < m_ionTests.size())
        m_ionTests.removeAt(i);
}

void CComponentIO::NumCalLevels(int n)
{
    if (n <= 0) { m_calLevels.clear(); return; }
    m_calLevels.resize(n);
}

void CComponentIO::NumQCLevels(int n)
{
    if (n <= 0) { m_qcLevels.clear(); return; }
    m_qcLevels.resize(n);
}

void CComponentIO::InsertCalLevel(int i, const CLevel& l)
{
    m_calLevels.insert(std::clamp(i, 0, int(m_calLevels.size())), l);
}

void CComponentIO::InsertQCLevel(int i, const CLevel& l)
{
    m_qcLevels.insert(std::clamp(i, 0, int(m_qcLevels.size())), l);
}

void CComponentIO::ClearAllCalLevels()
{
    for (CLevel& l : m_calLevels)
        l.DeleteAllReplicates();
}

int CComponentIO::FindCalLevel(const QString& name) const
{
    for (int i = 0; i < m_calLevels.size(); ++i)
        if (m_calLevels[i].LevelName().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int CComponentIO::FindQCLevel(const QString& name) const
{
    for (int i = 0; i < m_qcLevels.size(); ++i)
        if (m_qcLevels[i].LevelName().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void CComponentIO::SortCalLevelPairs()
{
    std::stable_sort(m_calLevels.begin(), m_calLevels.end(),
                     [](const CLevel& a, const CLevel& b) { return a.BaseAmount() < b.BaseAmount(); });
    for (CLevel& l : m_calLevels) {
        QList<CReplicate> reps;
        for (int i = 0; i < l.NumReplicates(); ++i)
            reps.append(l[i]);
        std::stable_sort(reps.begin(), reps.end(), [](const CReplicate& a, const CReplicate& b) {
            if (a.Amount() != b.Amount())
                return a.Amount() < b.Amount();
            return a.ResultFileName().compare(b.ResultFileName(), Qt::CaseInsensitive) < 0;
        });
        l.DeleteAllReplicates();
        for (const CReplicate& r : reps)
            l.AddReplicate(r);
    }
}

bool CComponentIO::AddCalReplicate(const CReplicate& r, const QString& levelName)
{
    int idx = -1;
    for (int i = 0; i < m_calLevels.size() && idx < 0; ++i)
        if (m_calLevels[i].LevelName() == levelName)
            idx = i;
    if (idx < 0)
        idx = FindCalLevel(levelName);
    if (idx < 0)
        return false;
    m_calLevels[idx].AddReplicate(r);
    return true;
}

CReplicate* CComponentIO::FindReplicate(const QString& file, const QString& levelName, double amount,
                                        double response, int excluded)
{
    for (CLevel& l : m_calLevels) {
        if (l.LevelName().compare(levelName, Qt::CaseInsensitive) != 0)
            continue;
        for (int i = 0; i < l.NumReplicates(); ++i) {
            CReplicate& r = l[i];
            if (dorvex::SameFileNamePart(r.ResultFileName(), file) && AmountMatches(r.Amount(), amount)
                && ResponseMatches(r.Response(m_nResponseIndex), response)
                && (r.Excluded() != 0) == (excluded != 0))
                return &r;
        }
    }
    return nullptr;
}

bool CComponentIO::DeleteCalReplicate(const QString& file, const QString& levelName, double amount,
                                      double response, int excluded)
{
    CReplicate* target = FindReplicate(file, levelName, amount, response, excluded);
    if (!target)
        return false;
    for (CLevel& l : m_calLevels)
        for (int i = 0; i < l.NumReplicates(); ++i)
            if (&l[i] == target) {
                l.DeleteReplicate(i);
                return true;
            }
    return false;
}

bool CComponentIO::DeleteCalReplicate(int level, int replicate)
{
    if (level < 0 || level >= m_calLevels.size())
        return false;
    CLevel& l = m_calLevels[level];
    if (replicate < 0 || replicate >= l.NumReplicates())
        return false;
    l.DeleteReplicate(replicate);
    return true;
}

std::vector<dorvex::fit::CalPoint> CComponentIO::CalibrationPoints() const
{
    std::vector<dorvex::fit::CalPoint> pts;
    for (const CLevel& l : m_calLevels)
        for (int i = 0; i < l.NumReplicates(); ++i) {
            const CReplicate& r = l[i];
            dorvex::fit::CalPoint p;
            p.x = r.Amount();
            p.y = r.Response(m_nResponseIndex);
            p.excluded = r.Excluded() != 0;
            pts.push_back(p);
        }
    return pts;
}

CCaliCurve* CComponentIO::BuildCaliCurve() const
{
    dorvex::fit::CurveSpec spec;
    spec.type = dorvex::fit::CurveTypeFromInt(m_nCurveIndex);
    spec.origin = dorvex::fit::OriginFromInt(m_nOriginIndex);
    spec.weighting = dorvex::fit::WeightingFromInt(m_nWeightingIndex);
    return new CCaliCurve(CalibrationPoints(), spec);
}

QCborMap CComponentIO::ToCbor() const
{
    QCborMap m;
    PUT("name", m_strName);
    PUT("type", m_nComponentType);
    PUT("keys", m_strKeys);
    PUT("detector", m_nDetectorType);
    PUT("useAsRTRef", m_bUseAsRTReference);
    PUT("adjustRTRef", m_bAdjustUsingRTReference);
    PUT("rtReference", m_strRTReference);
    PUT("istdReference", m_strISTDReference);
    PUT("expectedRT", m_dExpectedRT);
    PUT("rtWindow", m_dRTWindow);
    PUT("rtViewWidth", m_dRTViewWidth);
    PUT("algorithm", m_nAlgorithm);
    PUT("peakDetIndex", m_nPeakDetIndex);
    PUT("traceType", m_nTraceType);
    PUT("secondTrace", m_bSecondTrace);
    PUT("traceOperator", m_nTraceOperator);
    PUT("secondTraceType", m_nSecondTraceType);
    PUT("traceValue", m_dTraceValue);
    PUT("ranges1", RangesToCbor(m_ranges1));
    PUT("ranges2", RangesToCbor(m_ranges2));
    PUT("filter", m_filter.Text());
    PUT("filterPrecision", m_filter.FilterMassPrecision());
    PUT("smoothing", m_nSmoothingPoints);
    PUT("massPrecision", m_nMassPrecision);
    PUT("massTolerance", m_dMassTolerance);
    PUT("toleranceUnit", m_nToleranceUnit);
    PUT("purityEnabled", m_bPurityEnabled);
    PUT("purity1", m_nPurity1);
    PUT("purity2", m_nPurity2);
    PUT("purityValue", m_dPurityValue);
    PUT("waveRange", RngToCbor(m_waveRange));
    PUT("noiseRegionOn", m_bNoiseRegion);
    PUT("noiseRegion", RngToCbor(m_noiseRegion));
    PUT("noiseRMS", m_bNoiseRMS);
    PUT("minPeakHeightSN", m_dMinPeakHeightSN);
    PUT("forwardThreshold", m_dForwardThreshold);
    PUT("reverseThreshold", m_dReverseThreshold);
    PUT("matchThreshold", m_dMatchThreshold);
    PUT("ionRatio", m_bIonRatio);
    PUT("ionRatioMethod", m_nIonRatioMethod);
    PUT("ionRatioStandard", m_nIonRatioStandard);
    PUT("ionRatioWindowType", m_nIonRatioWindowType);
    PUT("coelution", m_dCoelution);
    QCborArray mi;
    for (const CMIPair& p : m_miPairs) {
        QCborArray a;
        a.append(p.Mass());
        a.append(p.Intensity());
        mi.append(a);
    }
    PUT("miPairs", mi);
    QCborArray ions;
    for (const CIonRatioTest& t : m_ionTests) {
        QCborArray a;
        a.append(t.Mass());
        a.append(t.TargetPercent());
        a.append(t.WindowPercent());
        ions.append(a);
    }
    PUT("ionTests", ions);
    PUT("suitFirstSeven", m_bSuitFirstSeven);
    PUT("suitResolution", m_bSuitResolution);
    PUT("suitSymmetrical", m_bSuitSymmetrical);
    PUT("areaThreshold", m_dAreaThreshold);
    PUT("heightThreshold", m_dHeightThreshold);
    PUT("areaPctThreshold", m_dAreaPctThreshold);
    PUT("heightPctThreshold", m_dHeightPctThreshold);
    PUT("svSNThreshold", m_dSvSNThreshold);
    PUT("svValley", m_bSvValley);
    PUT("svExpectedWidth", m_dSvExpectedWidth);
    PUT("svConstrain", m_bSvConstrain);
    PUT("svPeakHeightPct", m_dSvPeakHeightPct);
    PUT("svTailing", m_dSvTailing);
    PUT("svRiseFactor", m_dSvRiseFactor);
    PUT("svValleySN", m_dSvValleySN);
    PUT("svSNCutoffRecip", m_dSvSNCutoffRecip);
    PUT("kvPeakNoise", m_dKvPeakNoise);
    PUT("kvBaselineWindow", m_dKvBaselineWindow);
    PUT("kvAreaNoise", m_dKvAreaNoise);
    PUT("kvConstrain", m_bKvConstrain);
    PUT("kvPeakHeightPct", m_dKvPeakHeightPct);
    PUT("kvTailing", m_dKvTailing);
    PUT("kvNoiseMethod", m_nKvNoiseMethod);
    PUT("kvMinPeakWidth", m_dKvMinPeakWidth);
    PUT("kvMultiplet", m_dKvMultiplet);
    PUT("kvTailExtension", m_dKvTailExtension);
    PUT("kvScanWindow", m_dKvScanWindow);
    PUT("extra1", m_dExtra1);
    PUT("extra2", m_dExtra2);
    PUT("events", m_events.ToCbor());
    PUT("response", m_nResponseIndex);
    PUT("istdAmount", m_dISTDAmount);
    PUT("istdUnits", m_strISTDUnits);
    PUT("calUnits", m_strCalUnits);
    PUT("curve", m_nCurveIndex);
    PUT("origin", m_nOriginIndex);
    PUT("weighting", m_nWeightingIndex);
    PUT("istdInTarget", m_dISTDInTarget);
    PUT("targetInISTD", m_dTargetInISTD);
    PUT("rSquared", m_dRSquared);
    PUT("lod", m_dLOD);
    PUT("loq", m_dLOQ);
    PUT("linearity", m_dLinearity);
    PUT("carryOver", m_dCarryOver);
    PUT("calLevels", LevelsToCbor(m_calLevels));
    PUT("qcLevels", LevelsToCbor(m_qcLevels));
    return m;
}

bool CComponentIO::FromCbor(CborIn& in)
{
    CComponentIO c;
    c.m_strName = in.s("name");
    c.m_nComponentType = in.i("type");
    c.m_strKeys = in.s("keys");
    c.m_nDetectorType = in.i("detector");
    c.m_bUseAsRTReference = in.i("useAsRTRef");
    c.m_bAdjustUsingRTReference = in.i("adjustRTRef");
    c.m_strRTReference = in.s("rtReference");
    c.m_strISTDReference = in.s("istdReference");
    c.m_dExpectedRT = in.d("expectedRT");
    c.m_dRTWindow = in.d("rtWindow");
    c.m_dRTViewWidth = in.d("rtViewWidth");
    c.m_nAlgorithm = in.i("algorithm");
    c.m_nPeakDetIndex = in.i("peakDetIndex");
    c.m_nTraceType = in.i("traceType");
    c.m_bSecondTrace = in.i("secondTrace");
    c.m_nTraceOperator = in.i("traceOperator");
    c.m_nSecondTraceType = in.i("secondTraceType");
    c.m_dTraceValue = in.d("traceValue");
    c.m_ranges1 = RangesFromCbor(in, "ranges1");
    c.m_ranges2 = RangesFromCbor(in, "ranges2");
    const QString filterText = in.s("filter");
    const int filterPrecision = in.i("filterPrecision");
    c.m_filter = CFilter(filterText, filterPrecision);
    c.m_nSmoothingPoints = in.i("smoothing");
    c.m_nMassPrecision = in.i("massPrecision");
    c.m_dMassTolerance = in.d("massTolerance");
    c.m_nToleranceUnit = in.i("toleranceUnit");
    c.m_bPurityEnabled = in.i("purityEnabled");
    c.m_nPurity1 = in.i("purity1");
    c.m_nPurity2 = in.i("purity2");
    c.m_dPurityValue = in.d("purityValue");
    c.m_waveRange = RngFromCbor(in, "waveRange");
    c.m_bNoiseRegion = in.i("noiseRegionOn");
    c.m_noiseRegion = RngFromCbor(in, "noiseRegion");
    c.m_bNoiseRMS = in.i("noiseRMS");
    c.m_dMinPeakHeightSN = in.d("minPeakHeightSN");
    c.m_dForwardThreshold = in.d("forwardThreshold");
    c.m_dReverseThreshold = in.d("reverseThreshold");
    c.m_dMatchThreshold = in.d("matchThreshold");
    c.m_bIonRatio = in.i("ionRatio");
    c.m_nIonRatioMethod = in.i("ionRatioMethod");
    c.m_nIonRatioStandard = in.i("ionRatioStandard");
    c.m_nIonRatioWindowType = in.i("ionRatioWindowType");
    c.m_dCoelution = in.d("coelution");
    {
        const QCborArray a = in.arr("miPairs");
        for (qsizetype n = 0; in.ok() && n < a.size(); ++n) {
            double p[2];
            if (!CborIn::numbers(a.at(n), 2, p)) {
                in.fail(QStringLiteral("field \"%1[%2]\" is not a mass / intensity pair").arg(in.path("miPairs")).arg(n));
                break;
            }
            c.m_miPairs.append(CMIPair(p[0], p[1]));
        }
        if (in.ok() && c.m_miPairs.size() > kMaxMIPairs)
            in.fail(QStringLiteral("field \"%1\" holds more than %2 pairs").arg(in.path("miPairs")).arg(kMaxMIPairs));
    }
    {
        const QCborArray a = in.arr("ionTests");
        for (qsizetype n = 0; in.ok() && n < a.size(); ++n) {
            double p[3];
            if (!CborIn::numbers(a.at(n), 3, p)) {
                in.fail(QStringLiteral("field \"%1[%2]\" is not an ion-ratio test").arg(in.path("ionTests")).arg(n));
                break;
            }
            c.m_ionTests.append(CIonRatioTest(p[0], p[1], p[2]));
        }
        if (in.ok() && c.m_ionTests.size() > kMaxIonRatioTests)
            in.fail(QStringLiteral("field \"%1\" holds more than %2 tests").arg(in.path("ionTests")).arg(kMaxIonRatioTests));
    }
    c.m_bSuitFirstSeven = in.i("suitFirstSeven");
    c.m_bSuitResolution = in.i("suitResolution");
    c.m_bSuitSymmetrical = in.i("suitSymmetrical");
    c.m_dAreaThreshold = in.d("areaThreshold");
    c.m_dHeightThreshold = in.d("heightThreshold");
    c.m_dAreaPctThreshold = in.d("areaPctThreshold");
    c.m_dHeightPctThreshold = in.d("heightPctThreshold");
    c.m_dSvSNThreshold = in.d("svSNThreshold");
    c.m_bSvValley = in.i("svValley");
    c.m_dSvExpectedWidth = in.d("svExpectedWidth");
    c.m_bSvConstrain = in.i("svConstrain");
    c.m_dSvPeakHeightPct = in.d("svPeakHeightPct");
    c.m_dSvTailing = in.d("svTailing");
    c.m_dSvRiseFactor = in.d("svRiseFactor");
    c.m_dSvValleySN = in.d("svValleySN");
    c.m_dSvSNCutoffRecip = in.d("svSNCutoffRecip");
    c.m_dKvPeakNoise = in.d("kvPeakNoise");
    c.m_dKvBaselineWindow = in.d("kvBaselineWindow");
    c.m_dKvAreaNoise = in.d("kvAreaNoise");
    c.m_bKvConstrain = in.i("kvConstrain");
    c.m_dKvPeakHeightPct = in.d("kvPeakHeightPct");
    c.m_dKvTailing = in.d("kvTailing");
    c.m_nKvNoiseMethod = in.i("kvNoiseMethod");
    c.m_dKvMinPeakWidth = in.d("kvMinPeakWidth");
    c.m_dKvMultiplet = in.d("kvMultiplet");
    c.m_dKvTailExtension = in.d("kvTailExtension");
    c.m_dKvScanWindow = in.d("kvScanWindow");
    c.m_dExtra1 = in.d("extra1");
    c.m_dExtra2 = in.d("extra2");
    c.m_events.FromCbor(in, "events");
    c.m_nResponseIndex = in.i("response");
    c.m_dISTDAmount = in.d("istdAmount");
    c.m_strISTDUnits = in.s("istdUnits");
    c.m_strCalUnits = in.s("calUnits");
    c.m_nCurveIndex = in.i("curve");
    c.m_nOriginIndex = in.i("origin");
    c.m_nWeightingIndex = in.i("weighting");
    c.m_dISTDInTarget = in.d("istdInTarget");
    c.m_dTargetInISTD = in.d("targetInISTD");
    c.m_dRSquared = in.d("rSquared");
    c.m_dLOD = in.d("lod");
    c.m_dLOQ = in.d("loq");
    c.m_dLinearity = in.d("linearity");
    c.m_dCarryOver = in.d("carryOver");
    c.m_calLevels = LevelsFromCbor(in, "calLevels");
    c.m_qcLevels = LevelsFromCbor(in, "qcLevels");
    if (!in.ok())
        return false;
    *this = c;
    return true;
}
