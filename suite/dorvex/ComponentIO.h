#pragma once
// One component's settings: identification, detection, integration and calibration.
// Ranges given in the comments are the settings pages' ranges; the record itself stores
// what it is given.

#include "suite/dorvex/Enums.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/MassRange.h"
#include "suite/dorvex/PestraEvents.h"
#include "suite/dorvex/fit/CurveFit.h"
#include "suite/dorvex/raw/Filter.h"

#include <QCborMap>
#include <QList>
#include <QString>

#include <vector>

class CCaliCurve;
namespace dorvex::io { class CborIn; }

constexpr int kMaxMIPairs = 50;
constexpr int kMaxIonRatioTests = 5;

class CComponentIO {
public:
    CComponentIO();
    CComponentIO(const CComponentIO&) = default;
    CComponentIO& operator=(const CComponentIO&) = default;
    bool operator==(const CComponentIO&) const;
    bool operator!=(const CComponentIO& o) const { return !(*this == o); }

    // --- identification -----------------------------------------------------------
    QString ComponentName() const { return m_strName; }
    void ComponentName(const QString& s) { m_strName = s; }
    // 0 target, 1 internal standard.
    int ComponentType() const { return m_nComponentType; }
    void ComponentType(int t) { m_nComponentType = t; }
    bool IsInternalStandard() const { return m_nComponentType != 0; }
    // Reporting flags text, at most 50 characters.
    QString Keys() const { return m_strKeys; }
    void Keys(const QString& s) { m_strKeys = s; }

    // Detector (VirtualDeviceType code).
    int VirtualDeviceType() const { return m_nDetectorType; }
    int DetectorType() const { return m_nDetectorType; }
    void DetectorType(int t) { m_nDetectorType = t; }

    // RT reference.
    int UseAsRTReference() const { return m_bUseAsRTReference; }
    void UseAsRTReference(int v) { m_bUseAsRTReference = v; }
    int AdjustUsingRTReference() const { return m_bAdjustUsingRTReference; }
    void AdjustUsingRTReference(int v) { m_bAdjustUsingRTReference = v; }
    QString RTReference() const { return m_strRTReference; }
    void RTReference(const QString& s) { m_strRTReference = s; }
    QString ISTDReference() const { return m_strISTDReference; }
    void ISTDReference(const QString& s) { m_strISTDReference = s; }

    double ExpectedRT() const { return m_dExpectedRT; }      // min, 0..999
    void ExpectedRT(double v) { m_dExpectedRT = v; }
    double RTWindow() const { return m_dRTWindow; }          // s, 1..999
    void RTWindow(double v) { m_dRTWindow = v; }
    double RTViewWidth() const { return m_dRTViewWidth; }    // min, 0.1..999
    void RTViewWidth(double v) { m_dRTViewWidth = v; }

    // ePeakDetectionAlgorithm 0..3, -1 in manual settings.
    int PeakDetectionAlgorithm() const { return m_nAlgorithm; }
    void PeakDetectionAlgorithm(int a) { m_nAlgorithm = a; }
    // Peak selection: 0 Spectrum, 1 Highest Peak, 2 Nearest RT.
    int peak_det_index() const { return m_nPeakDetIndex; }
    void peak_det_index(int v) { m_nPeakDetIndex = v; }

    // Trace settings.
    int ChroTraceTypes() const { return m_nTraceType; }
    void ChroTraceTypes(int t) { m_nTraceType = t; }
    int SecondTraceFlag() const { return m_bSecondTrace; }
    void SecondTraceFlag(int v) { m_bSecondTrace = v; }
    int TraceOperator() const { return m_nTraceOperator; }  // 0 none, 1 "-", 2 "+"
    void TraceOperator(int v) { m_nTraceOperator = v; }
    int SecondTraceType() const { return m_nSecondTraceType; }
    void SecondTraceType(int t) { m_nSecondTraceType = t; }
    double TraceValue() const { return m_dTraceValue; }
    void TraceValue(double v) { m_dTraceValue = v; }

    // First range list. NumMassRanges (n) resizes (0 clears; new ranges are 0-0).
    int NumMassRanges() const { return int(m_ranges1.size()); }
    void NumMassRanges(int n);
    CMassRange& operator[](int i) { return m_ranges1[i]; }
    const CMassRange& operator[](int i) const { return m_ranges1[i]; }
    QList<CMassRange>& MassRanges() { return m_ranges1; }
    const QList<CMassRange>& MassRanges() const { return m_ranges1; }
    // Second range list.
    int NumMassRanges2() const { return int(m_ranges2.size()); }
    void NumMassRanges2(int n);
    CMassRange& MassRanges2(int i) { return m_ranges2[i]; }
    const CMassRange& MassRanges2(int i) const { return m_ranges2[i]; }
    QList<CMassRange>& MassRanges2() { return m_ranges2; }
    const QList<CMassRange>& MassRanges2() const { return m_ranges2; }

    const CFilter& ScanFilter() const { return m_filter; }
    void ScanFilter(const CFilter& f) { m_filter = f; }

    // Smoothing points 1..15 odd, 0 = off (shared by the Mirren, Sorvane, Kelvo pages).
    int SmoothingPoints() const { return m_nSmoothingPoints; }
    void SmoothingPoints(int n) { m_nSmoothingPoints = n; }

    // Mass settings: decimals, tolerance, unit (0 MMU, 1 PPM).
    int MassPrecision() const { return m_nMassPrecision; }
    void MassPrecision(int v) { m_nMassPrecision = v; }
    double MassTolerance() const { return m_dMassTolerance; }
    void MassTolerance(double v) { m_dMassTolerance = v; }
    int ToleranceUnit() const { return m_nToleranceUnit; }
    void ToleranceUnit(int v) { m_nToleranceUnit = v; }
    // Keeps the three settings and rounds every mass (ranges, target-spectrum masses,
    // qualifier masses) to `precision` decimals.
    void ApplyMassSettings(int precision, double tolerance, int unit);

    // Peak purity.
    int PurityEnabled() const { return m_bPurityEnabled; }
    void PurityEnabled(int v) { m_bPurityEnabled = v; }
    int PurityInt1() const { return m_nPurity1; }
    void PurityInt1(int v) { m_nPurity1 = v; }
    int PurityInt2() const { return m_nPurity2; }
    void PurityInt2(int v) { m_nPurity2 = v; }
    double PurityValue() const { return m_dPurityValue; }
    void PurityValue(double v) { m_dPurityValue = v; }
    OV_RngStruct<double>& GetWaveRange() { return m_waveRange; }
    const OV_RngStruct<double>& GetWaveRange() const { return m_waveRange; }

    // Manual noise region: switch and pair 0 of the range list (start, end in minutes;
    // a missing pair reads 0.0 / 0.0).
    int NoiseRegionEnabled() const { return m_bNoiseRegion; }
    void NoiseRegionEnabled(int v) { m_bNoiseRegion = v; }
    OV_RngStruct<double>& NoiseRegion() { return m_noiseRegion; }
    const OV_RngStruct<double>& NoiseRegion() const { return m_noiseRegion; }
    double NoiseRegionStart() const { return m_noiseRegion.Count() ? m_noiseRegion[0].first : 0.0; }
    double NoiseRegionEnd() const { return m_noiseRegion.Count() ? m_noiseRegion[0].second : 0.0; }
    // Stores the pair as pair 0 (the flag word set); SetNoiseRegion with no pair clears
    // it (0.0 / 0.0 and the flag word cleared).
    void SetNoiseRegion(double start, double end);
    void ClearNoiseRegion();
    // 1 RMS, 0 peak to peak.
    int NoiseRMS() const { return m_bNoiseRMS; }
    void NoiseRMS(int v) { m_bNoiseRMS = v; }

    // Detection page.
    double MinPeakHeightSN() const { return m_dMinPeakHeightSN; }  // 0..999
    void MinPeakHeightSN(double v) { m_dMinPeakHeightSN = v; }
    double ForwardThreshold() const { return m_dForwardThreshold; }  // 0..1000
    void ForwardThreshold(double v) { m_dForwardThreshold = v; }
    double ReverseThreshold() const { return m_dReverseThreshold; }  // 0..1000
    void ReverseThreshold(double v) { m_dReverseThreshold = v; }
    double MatchThreshold() const { return m_dMatchThreshold; }      // 0..100
    void MatchThreshold(double v) { m_dMatchThreshold = v; }
    int IonRatioEnabled() const { return m_bIonRatio; }
    void IonRatioEnabled(int v) { m_bIonRatio = v; }
    // 0 Weighted Average, 1 Normal Average, 2 Use Standard, 3 Manual.
    int IonRatioTargetMethod() const { return m_nIonRatioMethod; }
    void IonRatioTargetMethod(int v) { m_nIonRatioMethod = v; }
    int IonRatioTargetStandard() const { return m_nIonRatioStandard; }  // 1..100
    void IonRatioTargetStandard(int v) { m_nIonRatioStandard = v; }
    int IonRatioWindowType() const { return m_nIonRatioWindowType; }  // 0 Relative, 1 Absolute
    void IonRatioWindowType(int v) { m_nIonRatioWindowType = v; }
    double QualifierIonCoelution() const { return m_dCoelution; }  // 0..0.1 min
    void QualifierIonCoelution(double v) { m_dCoelution = v; }

    // Target spectrum (at most 50 pairs, masses unique).
    int NumMIPairs() const { return int(m_miPairs.size()); }
    void NumMIPairs(int n);  // resize; 0 clears
    CMIPair* GetMIPair(int i) { return (i >= 0 && i < m_miPairs.size()) ? &m_miPairs[i] : nullptr; }
    const CMIPair* GetMIPair(int i) const { return (i >= 0 && i < m_miPairs.size()) ? &m_miPairs[i] : nullptr; }
    // Add / Insert refuse (false) a full list or a mass already present.
    bool AddMIPair(const CMIPair& p);
    bool InsertMIPair(int i, const CMIPair& p);
    void DeleteMIPair(int i);
    void SortMIPairs();  // ascending mass

    // Ion-ratio confirmation tests (at most 5).
    int NumIonRatioConfirmIons() const { return int(m_ionTests.size()); }
    void NumIonRatioConfirmIons(int n);
    CIonRatioTest* IonRatioTest(int i) { return (i >= 0 && i < m_ionTests.size()) ? &m_ionTests[i] : nullptr; }
    const CIonRatioTest* IonRatioTest(int i) const { return (i >= 0 && i < m_ionTests.size()) ? &m_ionTests[i] : nullptr; }
    // Inserts an empty test before i (i == count appends); false when full.
    bool InsertIRCEntry(int i, const CIonRatioTest& t = CIonRatioTest());
    void DeleteIRCEntry(int i);

    // Suitability-test switches.
    int SuitabilityTests() const { return m_bSuitFirstSeven; }  // first seven tests
    void SuitabilityTests(int v) { m_bSuitFirstSeven = v; }
    int ResolutionTest() const { return m_bSuitResolution; }
    void ResolutionTest(int v) { m_bSuitResolution = v; }
    int SymmetricalTest() const { return m_bSuitSymmetrical; }
    void SymmetricalTest(int v) { m_bSuitSymmetrical = v; }

    // Flags page thresholds.
    double AreaThreshold() const { return m_dAreaThreshold; }
    void AreaThreshold(double v) { m_dAreaThreshold = v; }
    double HeightThreshold() const { return m_dHeightThreshold; }
    void HeightThreshold(double v) { m_dHeightThreshold = v; }
    double AreaPercentThreshold() const { return m_dAreaPctThreshold; }
    void AreaPercentThreshold(double v) { m_dAreaPctThreshold = v; }
    double HeightPercentThreshold() const { return m_dHeightPctThreshold; }
    void HeightPercentThreshold(double v) { m_dHeightPctThreshold = v; }

    // Sorvane.
    double SorvaneSNThreshold() const { return m_dSvSNThreshold; }
    void SorvaneSNThreshold(double v) { m_dSvSNThreshold = v; }
    int SorvaneValley() const { return m_bSvValley; }
    void SorvaneValley(int v) { m_bSvValley = v; }
    double SorvaneExpectedWidth() const { return m_dSvExpectedWidth; }  // s
    void SorvaneExpectedWidth(double v) { m_dSvExpectedWidth = v; }
    int SorvaneConstrain() const { return m_bSvConstrain; }
    void SorvaneConstrain(int v) { m_bSvConstrain = v; }
    double SorvanePeakHeightPct() const { return m_dSvPeakHeightPct; }
    void SorvanePeakHeightPct(double v) { m_dSvPeakHeightPct = v; }
    double SorvaneTailingFactor() const { return m_dSvTailing; }
    void SorvaneTailingFactor(double v) { m_dSvTailing = v; }
    double SorvaneRiseFactor() const { return m_dSvRiseFactor; }  // stored 1 + %/100
    void SorvaneRiseFactor(double v) { m_dSvRiseFactor = v; }
    double SorvaneValleySN() const { return m_dSvValleySN; }
    void SorvaneValleySN(double v) { m_dSvValleySN = v; }
    double SorvanePeakSNCutoffRecip() const { return m_dSvSNCutoffRecip; }  // 1 / cutoff
    void SorvanePeakSNCutoffRecip(double v) { m_dSvSNCutoffRecip = v; }

    // Kelvo.
    double KelvoPeakNoiseFactor() const { return m_dKvPeakNoise; }
    void KelvoPeakNoiseFactor(double v) { m_dKvPeakNoise = v; }
    double KelvoBaselineWindow() const { return m_dKvBaselineWindow; }
    void KelvoBaselineWindow(double v) { m_dKvBaselineWindow = v; }
    double KelvoAreaNoiseFactor() const { return m_dKvAreaNoise; }
    void KelvoAreaNoiseFactor(double v) { m_dKvAreaNoise = v; }
    int KelvoConstrain() const { return m_bKvConstrain; }
    void KelvoConstrain(int v) { m_bKvConstrain = v; }
    double KelvoPeakHeightPct() const { return m_dKvPeakHeightPct; }
    void KelvoPeakHeightPct(double v) { m_dKvPeakHeightPct = v; }
    double KelvoTailingFactor() const { return m_dKvTailing; }
    void KelvoTailingFactor(double v) { m_dKvTailing = v; }
    int KelvoNoiseMethod() const { return m_nKvNoiseMethod; }  // 0 Trabel, 1 repetitive
    void KelvoNoiseMethod(int v) { m_nKvNoiseMethod = v; }
    double KelvoMinPeakWidth() const { return m_dKvMinPeakWidth; }
    void KelvoMinPeakWidth(double v) { m_dKvMinPeakWidth = v; }
    double KelvoMultipletResolution() const { return m_dKvMultiplet; }
    void KelvoMultipletResolution(double v) { m_dKvMultiplet = v; }
    double KelvoAreaTailExtension() const { return m_dKvTailExtension; }
    void KelvoAreaTailExtension(double v) { m_dKvTailExtension = v; }
    double KelvoAreaScanWindow() const { return m_dKvScanWindow; }
    void KelvoAreaScanWindow(double v) { m_dKvScanWindow = v; }

    // Two further values, copied with the identification settings.
    double ExtraValue1() const { return m_dExtra1; }
    void ExtraValue1(double v) { m_dExtra1 = v; }
    double ExtraValue2() const { return m_dExtra2; }
    void ExtraValue2(double v) { m_dExtra2 = v; }

    // Mirren event list.
    CPestraEventList& PestraEventList() { return m_events; }
    const CPestraEventList& PestraEventList() const { return m_events; }
    void PestraEventList(const CPestraEventList& l) { m_events = l; }

    // --- calibration -------------------------------------------------------------
    int response_index() const { return m_nResponseIndex; }  // 0 area, 1 height
    void response_index(int v) { m_nResponseIndex = v; }
    double ISTDAmount() const { return m_dISTDAmount; }      // 0..1e20
    void ISTDAmount(double v) { m_dISTDAmount = v; }
    QString ISTDUnits() const { return m_strISTDUnits; }     // <= 50 characters
    void ISTDUnits(const QString& s) { m_strISTDUnits = s; }
    QString CalibrationUnits() const { return m_strCalUnits; }  // <= 50 characters
    void CalibrationUnits(const QString& s) { m_strCalUnits = s; }
    int curve_index() const { return m_nCurveIndex; }
    void curve_index(int v) { m_nCurveIndex = v; }
    int origin_index() const { return m_nOriginIndex; }
    void origin_index(int v) { m_nOriginIndex = v; }
    int weighting_index() const { return m_nWeightingIndex; }
    void weighting_index(int v) { m_nWeightingIndex = v; }
    // Isotope correction (0..100 %).
    double ISTDInTargetPercent() const { return m_dISTDInTarget; }
    void ISTDInTargetPercent(double v) { m_dISTDInTarget = v; }
    double TargetInISTDPercent() const { return m_dTargetInISTD; }
    void TargetInISTDPercent(double v) { m_dTargetInISTD = v; }
    // Calibration flags limits (LOD <= LOQ < LIN <= CO).
    double RSquaredLimit() const { return m_dRSquared; }
    void RSquaredLimit(double v) { m_dRSquared = v; }
    double DetectionLimit() const { return m_dLOD; }
    void DetectionLimit(double v) { m_dLOD = v; }
    double QuantitationLimit() const { return m_dLOQ; }
    void QuantitationLimit(double v) { m_dLOQ = v; }
    double LinearityLimit() const { return m_dLinearity; }
    void LinearityLimit(double v) { m_dLinearity = v; }
    double CarryOverLimit() const { return m_dCarryOver; }
    void CarryOverLimit(double v) { m_dCarryOver = v; }

    // Calibration levels. NumCalLevels (n) resizes (0 clears).
    int NumCalLevels() const { return int(m_calLevels.size()); }
    void NumCalLevels(int n);
    CLevel* GetCalLevel(int i) { return (i >= 0 && i < m_calLevels.size()) ? &m_calLevels[i] : nullptr; }
    const CLevel* GetCalLevel(int i) const { return (i >= 0 && i < m_calLevels.size()) ? &m_calLevels[i] : nullptr; }
    void AddCalLevel(const CLevel& l) { m_calLevels.append(l); }
    void InsertCalLevel(int i, const CLevel& l);
    void CalDeleteOne(int i) { if (i >= 0 && i < m_calLevels.size()) m_calLevels.removeAt(i); }
    void CalDeleteAll() { m_calLevels.clear(); }
    // Empties the replicates of every calibration level; the levels stay.
    void ClearAllCalLevels();
    // Index of the calibration / QC level of that name (case-insensitive), -1 when none.
    int FindCalLevel(const QString& name) const;
    int FindQCLevel(const QString& name) const;

    // QC levels.
    int NumQCLevels() const { return int(m_qcLevels.size()); }
    void NumQCLevels(int n);
    CLevel* GetQCLevel(int i) { return (i >= 0 && i < m_qcLevels.size()) ? &m_qcLevels[i] : nullptr; }
    const CLevel* GetQCLevel(int i) const { return (i >= 0 && i < m_qcLevels.size()) ? &m_qcLevels[i] : nullptr; }
    void AddQCLevel(const CLevel& l) { m_qcLevels.append(l); }
    void InsertQCLevel(int i, const CLevel& l);
    void QCDeleteOne(int i) { if (i >= 0 && i < m_qcLevels.size()) m_qcLevels.removeAt(i); }
    void QCDeleteAll() { m_qcLevels.clear(); }

    // Sorts the calibration levels by base amount (ascending; equal amounts keep their
    // order) and the replicates of each level by amount, then file name.
    void SortCalLevelPairs();

    // Adds a copy of the replicate to the calibration level of that name (exact name
    // first, else ignoring case). False when there is no such level.
    bool AddCalReplicate(const CReplicate& r, const QString& levelName);
    // The replicate of the named level with that file (the name part: no folder or
    // extension, ignoring case), amount (within 0.001), response by the response setting
    // (within 1e-6, relative to its size) and exclusion flag; nullptr when none.
    CReplicate* FindReplicate(const QString& file, const QString& levelName, double amount,
                              double response, int excluded);
    // Deletes that replicate (same match as FindReplicate); false when none.
    bool DeleteCalReplicate(const QString& file, const QString& levelName, double amount,
                            double response, int excluded);
    bool DeleteCalReplicate(int level, int replicate);

    // The calibration points of every replicate of every calibration level (the
    // response by the response setting), as the fitting module takes them.
    std::vector<dorvex::fit::CalPoint> CalibrationPoints() const;
    // A new curve fitted through the calibration points with the curve settings; the
    // caller owns (deletes) it. Never null: an unusable fit gives an unfitted curve.
    CCaliCurve* BuildCaliCurve() const;

    QCborMap ToCbor() const;
    bool FromCbor(dorvex::io::CborIn& in);

private:
    QString m_strName;
    int m_nComponentType = 0;
    QString m_strKeys;
    int m_nDetectorType = 0;
    int m_bUseAsRTReference = 0;
    int m_bAdjustUsingRTReference = 0;
    QString m_strRTReference;
    QString m_strISTDReference;
    double m_dExpectedRT = 0.0;
    double m_dRTWindow = 30.0;
    double m_dRTViewWidth = 2.0;
    int m_nAlgorithm = kAlgorithmSorvane;
    int m_nPeakDetIndex = kPeakDetNearestRT;
    int m_nTraceType = kTraceTIC;
    int m_bSecondTrace = 0;
    int m_nTraceOperator = 0;
    int m_nSecondTraceType = 0;
    double m_dTraceValue = 0.0;
    QList<CMassRange> m_ranges1;
    QList<CMassRange> m_ranges2;
    CFilter m_filter;
    int m_nSmoothingPoints = 1;
    int m_nMassPrecision = 2;
    double m_dMassTolerance = 500.0;
    int m_nToleranceUnit = kToleranceMMU;
    int m_bPurityEnabled = 0;
    int m_nPurity1 = 0;
    int m_nPurity2 = 0;
    double m_dPurityValue = 0.0;
    OV_RngStruct<double> m_waveRange;
    int m_bNoiseRegion = 0;
    OV_RngStruct<double> m_noiseRegion;
    int m_bNoiseRMS = 1;
    double m_dMinPeakHeightSN = 3.0;
    double m_dForwardThreshold = 0.0;
    double m_dReverseThreshold = 0.0;
    double m_dMatchThreshold = 0.0;
    int m_bIonRatio = 0;
    int m_nIonRatioMethod = 0;
    int m_nIonRatioStandard = 1;
    int m_nIonRatioWindowType = 0;
    double m_dCoelution = 0.025;
    QList<CMIPair> m_miPairs;
    QList<CIonRatioTest> m_ionTests;
    int m_bSuitFirstSeven = 0;
    int m_bSuitResolution = 0;
    int m_bSuitSymmetrical = 0;
    double m_dAreaThreshold = 0.0;
    double m_dHeightThreshold = 0.0;
    double m_dAreaPctThreshold = 0.0;
    double m_dHeightPctThreshold = 0.0;
    double m_dSvSNThreshold = 3.0;
    int m_bSvValley = 0;
    double m_dSvExpectedWidth = 10.0;
    int m_bSvConstrain = 0;
    double m_dSvPeakHeightPct = 5.0;
    double m_dSvTailing = 1.0;
    double m_dSvRiseFactor = 1.1;
    double m_dSvValleySN = 2.0;
    double m_dSvSNCutoffRecip = 0.01;   // cutoff 100, inside the integration page's 50..10000
    double m_dKvPeakNoise = 10.0;
    double m_dKvBaselineWindow = 40.0;
    double m_dKvAreaNoise = 5.0;
    int m_bKvConstrain = 0;
    double m_dKvPeakHeightPct = 5.0;
    double m_dKvTailing = 1.0;
    int m_nKvNoiseMethod = 0;
    double m_dKvMinPeakWidth = 3.0;
    double m_dKvMultiplet = 10.0;
    double m_dKvTailExtension = 5.0;
    double m_dKvScanWindow = 0.0;
    double m_dExtra1 = 0.0;
    double m_dExtra2 = 0.0;
    CPestraEventList m_events;
    int m_nResponseIndex = kResponseArea;
    double m_dISTDAmount = 0.0;
    QString m_strISTDUnits;
    QString m_strCalUnits;
    int m_nCurveIndex = kCurveLinear;
    int m_nOriginIndex = kOriginIgnore;
    int m_nWeightingIndex = kWeightEqual;
    double m_dISTDInTarget = 0.0;
    double m_dTargetInISTD = 0.0;
    double m_dRSquared = 0.0;
    double m_dLOD = 0.0;
    double m_dLOQ = 0.0;
    double m_dLinearity = 0.0;
    double m_dCarryOver = 0.0;
    QList<CLevel> m_calLevels;
    QList<CLevel> m_qcLevels;
};
