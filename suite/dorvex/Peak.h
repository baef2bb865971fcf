#pragma once
// Peaks: the detected or hand-integrated peak of a component in a sample, its qualifier
// ions and spectrum-search candidates.

#include "suite/dorvex/Enums.h"

#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QString>

#include <cstdint>

namespace dorvex::io { class CborIn; class ArrayIn; }

// One point of a peak: retention time (min), signal height and baseline level there.
struct _ov_peak_point {
    double rt = 0.0;
    double height = 0.0;
    double base = 0.0;
    bool operator==(const _ov_peak_point&) const = default;
};

// The peak record. Fields are public (the engine fills them in place); CPeak adds
// accessors by name.
struct _peak_info {
    _ov_peak_point m_left;   // left edge
    _ov_peak_point m_apex;   // apex
    _ov_peak_point m_right;  // right edge

    uint32_t m_nFlags = 0;           // see kPeak* flags in Enums.h; unknown bits are kept
    uint16_t m_nSuitability = 0;     // kSuit* (set = passed)
    uint16_t m_nDetectThreshold = 0; // kThresh*
    uint16_t m_nCalThreshold = 0;    // kCalThresh*
    uint8_t m_bIonRatioPassed = 0;   // qualifier ions: ion ratio test passed
    uint8_t m_bCoelutionPassed = 0;  // qualifier ions: coelution test passed
    double m_dTargetRatio = 0.0;     // target ratio %
    double m_dAbsWindow = 0.0;       // absolute window %

    double m_dForward = 0.0;  // spectrum search scores
    double m_dReverse = 0.0;
    double m_dMatch = 0.0;

    double m_dArea = 0.0;
    double m_dBasePeakMass = 0.0;
    double m_dAmount = 0.0;  // stored (calculated) amount
    double m_dISTDArea = 0.0;
    double m_dISTDHeight = 0.0;
    double m_dResponse = 0.0;      // area or height by the response setting
    double m_dISTDResponse = 0.0;  // ISTD area or height
    double m_dSignalToNoise = -1.0;  // -1 = none

    // Peak shape figures (for suitability tests and the peak information pages).
    double m_dWidth = 0.0;     // width at half height (min)
    double m_dTailing = 0.0;   // tailing factor
    double m_dResolution = 0.0;
    double m_dNoise = 0.0;     // noise level used for S/N

    int m_bUsedNoiseRegion = 0;  // the peak used the manual noise region
    double m_dNoiseLevel1 = 0.0;
    double m_dNoiseLevel2 = 0.0;
    int16_t m_nFillDirection = 0;  // found-peak marker fill direction

    QString m_strKeyName;

    bool operator==(const _peak_info&) const = default;

    QCborMap ToCbor() const;
    bool FromCbor(dorvex::io::CborIn& in);
    // The same fields by position (kArrayFields of them, in the order of ToCbor), the
    // form a result row of the document stores: a third of a million peaks in a batch of
    // a thousand samples.
    static constexpr qsizetype kArrayFields = 37;
    // finite goes false on a NaN or an infinity (written all the same).
    void Write(QCborStreamWriter& w, QCborValue::EncodingOptions options, bool& finite) const;
    bool FromArray(dorvex::io::ArrayIn& in);
    // Equal to the last bit (0.0 and -0.0 differ), so that one stored for the other
    // reads back the same.
    bool SameBits(const _peak_info& o) const;
};

class CPeak : public _peak_info {
public:
    CPeak() = default;
    explicit CPeak(const _peak_info& info) : _peak_info(info) {}

    double LeftRT() const { return m_left.rt; }
    double LeftHeight() const { return m_left.height; }
    double LeftBase() const { return m_left.base; }
    double ApexRT() const { return m_apex.rt; }
    double ApexHeight() const { return m_apex.height; }
    double ApexBase() const { return m_apex.base; }
    double RightRT() const { return m_right.rt; }
    double RightHeight() const { return m_right.height; }
    double RightBase() const { return m_right.base; }
    void SetLeft(double rt, double height, double base) { m_left = {rt, height, base}; }
    void SetApex(double rt, double height, double base) { m_apex = {rt, height, base}; }
    void SetRight(double rt, double height, double base) { m_right = {rt, height, base}; }

    uint32_t Flags() const { return m_nFlags; }
    void Flags(uint32_t f) { m_nFlags = f; }
    int LeftEdgeType() const { return int(m_nFlags & 0x7); }
    int RightEdgeType() const { return int((m_nFlags >> 3) & 0x7); }
    int DetectionMethod() const { return int((m_nFlags >> 6) & 0x7); }
    void SetLeftEdgeType(int t) { m_nFlags = (m_nFlags & ~0x7u) | (uint32_t(t) & 0x7u); }
    void SetRightEdgeType(int t) { m_nFlags = (m_nFlags & ~0x38u) | ((uint32_t(t) & 0x7u) << 3); }
    void SetDetectionMethod(int m) { m_nFlags = (m_nFlags & ~0x1C0u) | ((uint32_t(m) & 0x7u) << 6); }
    bool IsManual() const { return (m_nFlags & kPeakDetectMask) == kPeakDetectManual; }
    bool IsValid() const { return (m_nFlags & kPeakValid) != 0; }

    uint16_t Suitability() const { return m_nSuitability; }
    void Suitability(uint16_t v) { m_nSuitability = v; }
    uint16_t DetectThreshold() const { return m_nDetectThreshold; }
    void DetectThreshold(uint16_t v) { m_nDetectThreshold = v; }
    uint16_t CalThreshold() const { return m_nCalThreshold; }
    void CalThreshold(uint16_t v) { m_nCalThreshold = v; }

    double Area() const { return m_dArea; }
    void Area(double v) { m_dArea = v; }
    double Height() const { return m_apex.height; }
    double BasePeakMass() const { return m_dBasePeakMass; }
    void BasePeakMass(double v) { m_dBasePeakMass = v; }
    double Amount() const { return m_dAmount; }
    void Amount(double v) { m_dAmount = v; }
    double ISTDArea() const { return m_dISTDArea; }
    void ISTDArea(double v) { m_dISTDArea = v; }
    double ISTDHeight() const { return m_dISTDHeight; }
    void ISTDHeight(double v) { m_dISTDHeight = v; }
    double Response() const { return m_dResponse; }
    void Response(double v) { m_dResponse = v; }
    double ISTDResponse() const { return m_dISTDResponse; }
    void ISTDResponse(double v) { m_dISTDResponse = v; }
    // response / ISTD response, 0 when the ISTD response is exactly 0.
    double ResponseRatio() const { return m_dISTDResponse == 0.0 ? 0.0 : m_dResponse / m_dISTDResponse; }

    double Forward() const { return m_dForward; }
    double Reverse() const { return m_dReverse; }
    double Match() const { return m_dMatch; }
    void SetSearchScores(double f, double r, double m) { m_dForward = f; m_dReverse = r; m_dMatch = m; }

    QString KeyName() const { return m_strKeyName; }
    void KeyName(const QString& s) { m_strKeyName = s; }
    double SignalToNoise() const { return m_dSignalToNoise; }
    void SignalToNoise(double v) { m_dSignalToNoise = v; }

    int UsedNoiseRegion() const { return m_bUsedNoiseRegion; }
    void UsedNoiseRegion(int v) { m_bUsedNoiseRegion = v; }
    double NoiseLevel1() const { return m_dNoiseLevel1; }
    double NoiseLevel2() const { return m_dNoiseLevel2; }
    void SetNoiseLevels(double a, double b) { m_dNoiseLevel1 = a; m_dNoiseLevel2 = b; }
    int16_t FillDirection() const { return m_nFillDirection; }
    void FillDirection(int16_t v) { m_nFillDirection = v; }

    // The peak record itself; the setter takes ownership of `info` (a heap copy) and
    // keeps its content.
    _peak_info* pPeakInfo() { return this; }
    const _peak_info* pPeakInfo() const { return this; }
    void pPeakInfo(_peak_info* info);
};

// A qualifier ion's peak (a whole peak record with the peak accessors); flag 0x200 = found.
class CQualifierIon : public CPeak {
public:
    CQualifierIon() = default;
    explicit CQualifierIon(const _peak_info& info) : CPeak(info) {}
    bool IsFound() const { return (m_nFlags & kPeakValid) != 0; }
};

// A spectrum-search candidate peak.
struct CFindCandidate {
    double m_dForward = 0.0;
    double m_dReverse = 0.0;
    double m_dMatch = 0.0;
    double m_dApexRT = 0.0;
    double m_dLeftRT = 0.0;
    double m_dRightRT = 0.0;
    double m_dArea = 0.0;
    double m_dHeight = 0.0;
    bool operator==(const CFindCandidate&) const = default;

    QCborMap ToCbor() const;
    bool FromCbor(dorvex::io::CborIn& in);
};

constexpr int kNumFindCandidates = 2;
constexpr int kNumQualifierIons = 5;
