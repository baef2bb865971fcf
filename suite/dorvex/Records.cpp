// Serialisation of the small records and the shared code conversions.

#include "suite/dorvex/Enums.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/PestraEvents.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/Serial.h"
#include "suite/dorvex/TalloInfo.h"

#include <cmath>
#include <cstring>

using dorvex::io::CborIn;

// Each ToCbor below names its map m for this macro. The key strings are the stored format: a key
// changed here must change in the matching FromCbor too.
#define PUT(key, value) m.insert(QStringLiteral(key), value)

// --- code conversions -------------------------------------------------------------

int SampleTypeToResultsType(int sampleType)
{
    // Sample types 3 to 7 all fold into the one standard type. Code 0 and anything outside 1 to 7
    // become unknown.
    switch (sampleType) {
    case 1: return kResultsBlank;
    case 2: return kResultsQC;
    case 3: case 4: case 5: case 6: case 7: return kResultsStandard;
    default: return kResultsUnknown;
    }
}

// Not a full inverse of SampleTypeToResultsType: a sample type of 5 becomes kResultsStandard, and
// coming back it is kSampleStdBracket, whichever of the five standard types it was.
int ResultsTypeToSampleType(int resultsType)
{
    switch (resultsType) {
    case 1: return kSampleQC;
    case 2: return kSampleBlank;
    case 3: return kSampleUnknown;
    default: return kSampleStdBracket;  // standards (and anything else)
    }
}

// The range test is needed because SampleTypeToResultsType turns a code such as 9 into
// kResultsUnknown, so it would otherwise count as a match for the unknowns.
bool IsSampleOfResultsType(int sampleType, int resultsType)
{
    // "All samples" is no results type of a sample, and neither is an unknown code.
    if (resultsType == kResultsAll || sampleType < 0 || sampleType > 7)
        return false;
    return SampleTypeToResultsType(sampleType) == resultsType;
}

// --- CSeqRow ---------------------------------------------------------------------

QCborMap CSeqRow::ToCbor() const
{
    QCborMap m;
    PUT("rowNumber", m_nRowNumber);
    PUT("sampleType", m_nSampleType);
    PUT("level", m_strCalLevel);
    PUT("rawFile", m_strRawFile);
    PUT("path", m_strPath);
    PUT("sampleName", m_strSampleName);
    PUT("sampleId", m_strSampleId);
    PUT("comment", m_strComment);
    PUT("barcode", m_strBarcode);
    PUT("barcodeStatus", m_nBarcodeStatus);
    PUT("calibrationFile", m_strCalibrationFile);
    PUT("dilution", m_dDilutionFactor);
    PUT("istdCorrection", m_dISTDCorrectionAmount);
    PUT("injectionVolume", m_dInjectionVolume);
    PUT("vial", m_strVial);
    PUT("sampleIndex", m_nSampleIndex);
    // The key is left out for a row without a result file, and FromCbor reads it as optional to
    // match.
    if (!m_strResultFile.isEmpty())
        PUT("resultFile", m_strResultFile);
    return m;
}

// Writes straight into the row and checks the reader once at the end, so a caller must not use the
// row after a false return.
bool CSeqRow::FromCbor(CborIn& in)
{
    m_nRowNumber = in.i("rowNumber");
    m_nSampleType = in.i("sampleType");
    m_strCalLevel = in.s("level");
    m_strRawFile = in.s("rawFile");
    m_strPath = in.s("path");
    m_strSampleName = in.s("sampleName");
    m_strSampleId = in.s("sampleId");
    m_strComment = in.s("comment");
    m_strBarcode = in.s("barcode");
    m_nBarcodeStatus = in.i("barcodeStatus");
    m_strCalibrationFile = in.s("calibrationFile");
    m_dDilutionFactor = in.d("dilution");
    m_dISTDCorrectionAmount = in.d("istdCorrection");
    m_dInjectionVolume = in.d("injectionVolume");
    m_strVial = in.s("vial");
    m_nSampleIndex = in.i("sampleIndex");
    // The default also clears a result file left over from earlier use of this object when the
    // record has no such key.
    m_strResultFile = in.sOpt("resultFile", QString());
    return in.ok();
}

// --- peaks -------------------------------------------------------------------------

namespace {
// The three numbers carry no keys, so PointFromCbor depends on this order: retention time, height,
// base.
QCborArray PointToCbor(const _ov_peak_point& p)
{
    QCborArray a;
    a.append(p.rt);
    a.append(p.height);
    a.append(p.base);
    return a;
}

_ov_peak_point PointFromCbor(CborIn& in, const char* key)
{
    const std::vector<double> v = in.doubles(key);
    // An earlier failure is left as it stands; going on would report a wrong count for a field
    // that may not have been read at all.
    if (!in.ok())
        return {};
    // The size must be checked before indexing. An array such as [1.2, 500, 10] gives rt 1.2,
    // height 500 and base 10; one of two numbers fails the read.
    if (v.size() != 3) {
        in.fail(QStringLiteral("field \"%1\" must hold 3 numbers").arg(in.path(key)));
        return {};
    }
    return {v[0], v[1], v[2]};
}
}  // namespace

// The keyed form of a peak, read by FromCbor. Write and FromArray handle the same fields as an
// array without keys, so a new field has to be added to all four, and to SameBits if it is a
// double.
QCborMap _peak_info::ToCbor() const
{
    QCborMap m;
    PUT("left", PointToCbor(m_left));
    PUT("apex", PointToCbor(m_apex));
    PUT("right", PointToCbor(m_right));
    // Widening to a signed 64-bit number keeps a 32-bit word with its top bit set positive:
    // 0x80000000 is stored as 2147483648.
    PUT("flags", qint64(m_nFlags));
    PUT("suitability", int(m_nSuitability));
    PUT("detectThreshold", int(m_nDetectThreshold));
    PUT("calThreshold", int(m_nCalThreshold));
    PUT("ionRatioPassed", int(m_bIonRatioPassed));
    PUT("coelutionPassed", int(m_bCoelutionPassed));
    PUT("targetRatio", m_dTargetRatio);
    PUT("absWindow", m_dAbsWindow);
    PUT("forward", m_dForward);
    PUT("reverse", m_dReverse);
    PUT("match", m_dMatch);
    PUT("area", m_dArea);
    PUT("basePeakMass", m_dBasePeakMass);
    PUT("amount", m_dAmount);
    PUT("istdArea", m_dISTDArea);
    PUT("istdHeight", m_dISTDHeight);
    PUT("response", m_dResponse);
    PUT("istdResponse", m_dISTDResponse);
    PUT("signalToNoise", m_dSignalToNoise);
    PUT("width", m_dWidth);
    PUT("tailing", m_dTailing);
    PUT("resolution", m_dResolution);
    PUT("noise", m_dNoise);
    PUT("usedNoiseRegion", m_bUsedNoiseRegion);
    PUT("noiseLevel1", m_dNoiseLevel1);
    PUT("noiseLevel2", m_dNoiseLevel2);
    PUT("fillDirection", int(m_nFillDirection));
    PUT("keyName", m_strKeyName);
    return m;
}

bool _peak_info::FromCbor(CborIn& in)
{
    // Checks the range before the caller narrows the number. A plain cast to uint16_t would
    // quietly turn 65536 into 0; here it fails the read with the field's path. After any failure
    // the result is 0, which fits each target type.
    auto ranged = [&in](const char* key, qint64 lo, qint64 hi) -> qint64 {
        const qint64 v = in.i64(key);
        if (in.ok() && (v < lo || v > hi))
            in.fail(QStringLiteral("field \"%1\" is out of range").arg(in.path(key)));
        return in.ok() ? v : 0;
    };
    m_left = PointFromCbor(in, "left");
    m_apex = PointFromCbor(in, "apex");
    m_right = PointFromCbor(in, "right");
    m_nFlags = uint32_t(ranged("flags", 0, 0xFFFFFFFFll));
    m_nSuitability = uint16_t(ranged("suitability", 0, 0xFFFF));
    m_nDetectThreshold = uint16_t(ranged("detectThreshold", 0, 0xFFFF));
    m_nCalThreshold = uint16_t(ranged("calThreshold", 0, 0xFFFF));
    m_bIonRatioPassed = uint8_t(ranged("ionRatioPassed", 0, 0xFF));
    m_bCoelutionPassed = uint8_t(ranged("coelutionPassed", 0, 0xFF));
    m_dTargetRatio = in.d("targetRatio");
    m_dAbsWindow = in.d("absWindow");
    m_dForward = in.d("forward");
    m_dReverse = in.d("reverse");
    m_dMatch = in.d("match");
    m_dArea = in.d("area");
    m_dBasePeakMass = in.d("basePeakMass");
    m_dAmount = in.d("amount");
    m_dISTDArea = in.d("istdArea");
    m_dISTDHeight = in.d("istdHeight");
    m_dResponse = in.d("response");
    m_dISTDResponse = in.d("istdResponse");
    m_dSignalToNoise = in.d("signalToNoise");
    m_dWidth = in.d("width");
    m_dTailing = in.d("tailing");
    m_dResolution = in.d("resolution");
    m_dNoise = in.d("noise");
    m_bUsedNoiseRegion = in.i("usedNoiseRegion");
    m_dNoiseLevel1 = in.d("noiseLevel1");
    m_dNoiseLevel2 = in.d("noiseLevel2");
    // This is the one signed field among the narrowed ones, hence the limits of int16_t.
    m_nFillDirection = int16_t(ranged("fillDirection", -32768, 32767));
    m_strKeyName = in.s("keyName");
    return in.ok();
}

// Streams the peak as an array of 37 elements: nine point numbers, six integers, seventeen
// doubles, the noise region flag, two noise levels, the fill direction and the key name. FromArray
// reads by place, so the order here is part of the format. The flag finite is only ever lowered,
// so the caller has to set it to true first.
void _peak_info::Write(QCborStreamWriter& w, QCborValue::EncodingOptions options, bool& finite) const
{
    using dorvex::io::WriteNumber;
    // The length is announced before the elements, so kArrayFields must equal the number of values
    // appended below.
    w.startArray(quint64(kArrayFields));
    for (const _ov_peak_point* p : {&m_left, &m_apex, &m_right})
        for (double v : {p->rt, p->height, p->base})
            finite = WriteNumber(w, v, options) && finite;
    w.append(qint64(m_nFlags));
    w.append(qint64(m_nSuitability));
    w.append(qint64(m_nDetectThreshold));
    w.append(qint64(m_nCalThreshold));
    w.append(qint64(m_bIonRatioPassed));
    w.append(qint64(m_bCoelutionPassed));
    for (double v : {m_dTargetRatio, m_dAbsWindow, m_dForward, m_dReverse, m_dMatch, m_dArea, m_dBasePeakMass,
                     m_dAmount, m_dISTDArea, m_dISTDHeight, m_dResponse, m_dISTDResponse, m_dSignalToNoise, m_dWidth,
                     m_dTailing, m_dResolution, m_dNoise})
        finite = WriteNumber(w, v, options) && finite;
    w.append(qint64(m_bUsedNoiseRegion));
    finite = WriteNumber(w, m_dNoiseLevel1, options) && finite;
    finite = WriteNumber(w, m_dNoiseLevel2, options) && finite;
    w.append(qint64(m_nFillDirection));
    w.append(m_strKeyName);
    w.endArray();
}

// Reads the elements in the order Write puts them out. The values go into a local peak first, so
// unlike FromCbor a failed read leaves this object unchanged.
bool _peak_info::FromArray(dorvex::io::ArrayIn& in)
{
    _peak_info p;
    for (_ov_peak_point* pt : {&p.m_left, &p.m_apex, &p.m_right}) {
        pt->rt = in.d();
        pt->height = in.d();
        pt->base = in.d();
    }
    // The limits are the same as in FromCbor, so both forms accept the same integers and the casts
    // lose nothing.
    p.m_nFlags = uint32_t(in.ranged(0, 0xFFFFFFFFll));
    p.m_nSuitability = uint16_t(in.ranged(0, 0xFFFF));
    p.m_nDetectThreshold = uint16_t(in.ranged(0, 0xFFFF));
    p.m_nCalThreshold = uint16_t(in.ranged(0, 0xFFFF));
    p.m_bIonRatioPassed = uint8_t(in.ranged(0, 0xFF));
    p.m_bCoelutionPassed = uint8_t(in.ranged(0, 0xFF));
    p.m_dTargetRatio = in.d();
    p.m_dAbsWindow = in.d();
    p.m_dForward = in.d();
    p.m_dReverse = in.d();
    p.m_dMatch = in.d();
    p.m_dArea = in.d();
    p.m_dBasePeakMass = in.d();
    p.m_dAmount = in.d();
    p.m_dISTDArea = in.d();
    p.m_dISTDHeight = in.d();
    p.m_dResponse = in.d();
    p.m_dISTDResponse = in.d();
    p.m_dSignalToNoise = in.d();
    p.m_dWidth = in.d();
    p.m_dTailing = in.d();
    p.m_dResolution = in.d();
    p.m_dNoise = in.d();
    p.m_bUsedNoiseRegion = in.i();
    p.m_dNoiseLevel1 = in.d();
    p.m_dNoiseLevel2 = in.d();
    p.m_nFillDirection = int16_t(in.ranged(-32768, 32767));
    p.m_strKeyName = in.s();
    if (!in.ok())
        return false;
    *this = p;
    return true;
}

// Stricter than ==: an area of 0.0 and one of -0.0 compare equal, yet their stored bytes differ. A
// peak holding NaN is not even the same as itself.
bool _peak_info::SameBits(const _peak_info& o) const
{
    // The tables below cover only doubles; integers and the key name rest on this comparison.
    if (!(*this == o))
        return false;
    // Equal numbers differ in their bits only as 0.0 and -0.0 (NaN is never equal).
    const double _peak_info::*const numbers[] = {
        &_peak_info::m_dTargetRatio, &_peak_info::m_dAbsWindow, &_peak_info::m_dForward, &_peak_info::m_dReverse,
        &_peak_info::m_dMatch, &_peak_info::m_dArea, &_peak_info::m_dBasePeakMass, &_peak_info::m_dAmount,
        &_peak_info::m_dISTDArea, &_peak_info::m_dISTDHeight, &_peak_info::m_dResponse, &_peak_info::m_dISTDResponse,
        &_peak_info::m_dSignalToNoise, &_peak_info::m_dWidth, &_peak_info::m_dTailing, &_peak_info::m_dResolution,
        &_peak_info::m_dNoise, &_peak_info::m_dNoiseLevel1, &_peak_info::m_dNoiseLevel2};
    for (const auto m : numbers)
        if (std::signbit(this->*m) != std::signbit(o.*m))
            return false;
    const _ov_peak_point _peak_info::*const points[] = {&_peak_info::m_left, &_peak_info::m_apex, &_peak_info::m_right};
    for (const auto m : points)
        for (const double _ov_peak_point::*c : {&_ov_peak_point::rt, &_ov_peak_point::height, &_ov_peak_point::base})
            if (std::signbit((this->*m).*c) != std::signbit((o.*m).*c))
                return false;
    return true;
}

// Takes over a peak allocated with new: its values are copied in and the object is deleted, so the
// caller must not use the pointer afterwards. Null changes nothing.
void CPeak::pPeakInfo(_peak_info* info)
{
    if (!info)
        return;
    // When handed its own base part, the object must neither copy nor delete, since the delete
    // would destroy the peak itself.
    if (info != static_cast<_peak_info*>(this)) {
        // Assigns through the base type, so only the _peak_info part changes and the fields CPeak
        // adds keep their values.
        static_cast<_peak_info&>(*this) = *info;
        delete info;
    }
}

QCborMap CFindCandidate::ToCbor() const
{
    QCborMap m;
    PUT("forward", m_dForward);
    PUT("reverse", m_dReverse);
    PUT("match", m_dMatch);
    PUT("apexRT", m_dApexRT);
    PUT("leftRT", m_dLeftRT);
    PUT("rightRT", m_dRightRT);
    PUT("area", m_dArea);
    PUT("height", m_dHeight);
    return m;
}

bool CFindCandidate::FromCbor(CborIn& in)
{
    m_dForward = in.d("forward");
    m_dReverse = in.d("reverse");
    m_dMatch = in.d("match");
    m_dApexRT = in.d("apexRT");
    m_dLeftRT = in.d("leftRT");
    m_dRightRT = in.d("rightRT");
    m_dArea = in.d("area");
    m_dHeight = in.d("height");
    return in.ok();
}

// --- levels --------------------------------------------------------------------------

QCborMap CReplicate::ToCbor() const
{
    QCborMap m;
    PUT("amount", m_dAmount);
    PUT("height", m_dHeightResponse);
    PUT("area", m_dAreaResponse);
    PUT("excluded", m_bExcluded);
    PUT("file", m_strResultFileName);
    return m;
}

bool CReplicate::FromCbor(CborIn& in)
{
    m_dAmount = in.d("amount");
    m_dHeightResponse = in.d("height");
    m_dAreaResponse = in.d("area");
    // Any non-zero number is reduced to 1, so a stored 5 is written back as 1.
    m_bExcluded = in.i("excluded") ? 1 : 0;
    m_strResultFileName = in.s("file");
    return in.ok();
}

QCborMap CLevel::ToCbor() const
{
    QCborMap m;
    PUT("name", m_strLevelName);
    PUT("amount", m_dBaseAmount);
    PUT("amount2", m_dSecondAmount);
    QCborArray reps;
    for (const CReplicate& r : m_replicates)
        reps.append(r.ToCbor());
    PUT("replicates", reps);
    return m;
}

bool CLevel::FromCbor(CborIn& in)
{
    m_strLevelName = in.s("name");
    m_dBaseAmount = in.d("amount");
    m_dSecondAmount = in.d("amount2");
    // Needed because the loop appends: reading into a level already in use would otherwise keep
    // its old replicates in front of the new ones.
    m_replicates.clear();
    for (CborIn& r : in.maps("replicates")) {
        CReplicate rep;
        // Stops at the first bad replicate; those read before it stay in the list, so the level is
        // not usable after a failure.
        if (!rep.FromCbor(r))
            break;
        m_replicates.append(rep);
    }
    return in.ok();
}

// --- options -------------------------------------------------------------------------

QCborMap COptions::ToCbor() const
{
    QCborMap m;
    PUT("bracketMode", m_nBracketMode);
    PUT("calibrationMode", m_nCalibrationMode);
    PUT("rsdBasis", m_nRSDBasis);
    PUT("spectralOff", m_nSpectralOff);
    PUT("noiseTolerance", m_dNoiseTolerance);
    PUT("minScansBaseline", m_nMinScansBaseline);
    PUT("backgroundScans", m_nBackgroundScans);
    PUT("noiseRejection", m_dNoiseRejection);
    return m;
}

bool COptions::FromCbor(CborIn& in)
{
    m_nBracketMode = in.i("bracketMode");
    m_nCalibrationMode = in.i("calibrationMode");
    m_nRSDBasis = in.i("rsdBasis");
    m_nSpectralOff = in.i("spectralOff");
    m_dNoiseTolerance = in.d("noiseTolerance");
    m_nMinScansBaseline = in.i("minScansBaseline");
    m_nBackgroundScans = in.i("backgroundScans");
    m_dNoiseRejection = in.d("noiseRejection");
    return in.ok();
}

QCborMap CPeakOptions::ToCbor() const
{
    QCborMap m;
    PUT("flags", qint64(m_nFlags));
    PUT("fillPeaks", m_bFillPeaks);
    return m;
}

bool CPeakOptions::FromCbor(CborIn& in)
{
    // Read as unsigned, matching the widened number that ToCbor writes.
    m_nFlags = in.u("flags");
    m_bFillPeaks = in.i("fillPeaks");
    return in.ok();
}

QCborMap CResultColumns::ToCbor() const
{
    QCborMap m;
    PUT("hidden", qint64(m_nHidden));
    return m;
}

bool CResultColumns::FromCbor(CborIn& in)
{
    const unsigned v = in.u("hidden");
    // Any bit outside kAllBits fails the read. If the mask were 0x7, a value of 0x9 would leave
    // 0x8 over and be refused.
    if (in.ok() && (v & ~kAllBits))
        in.fail(QStringLiteral("field \"%1\" names columns that do not exist").arg(in.path("hidden")));
    // The old setting is replaced only after a good read, so a refused record leaves the columns
    // as they were.
    if (in.ok())
        m_nHidden = v;
    return in.ok();
}

// --- CTalloInfo ---------------------------------------------------------------------

CTalloInfo::CTalloInfo()
{
    // Words are numbered from 1 and slot 0 of the array is not used. These two start at -1, which
    // sets them apart from the 0 that GetWord returns for a number out of range.
    m_words[kCurrentSeqRow] = -1;
    m_words[kResultGridRow] = -1;
}

int32_t CTalloInfo::GetWord(int n) const
{
    // A result of 0 may be a stored 0 or a word number outside 1 to kNumWords; callers cannot tell
    // them apart.
    return (n >= 1 && n <= kNumWords) ? m_words[size_t(n)] : 0;
}

void CTalloInfo::SetWord(int n, int32_t v)
{
    if (n >= 1 && n <= kNumWords)
        m_words[size_t(n)] = v;
}

double CTalloInfo::GetDouble(int n) const
{
    // A double fills words n and n + 1, so the last word cannot be the start of one.
    if (n < 1 || n + 1 > kNumWords)
        return 0.0;
    // The low half comes first. Each word passes through uint32_t because a negative int32_t
    // widened directly would fill the upper 32 bits with ones and spoil the high half.
    const uint64_t bits = uint64_t(uint32_t(m_words[size_t(n)])) | (uint64_t(uint32_t(m_words[size_t(n + 1)])) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Splits the bits the way GetDouble joins them: 1.0 is 0x3FF0000000000000, so word n becomes 0 and
// word n + 1 becomes 0x3FF00000. Setting either word later with SetWord changes the double.
void CTalloInfo::SetDouble(int n, double v)
{
    if (n < 1 || n + 1 > kNumWords)
        return;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof v);
    m_words[size_t(n)] = int32_t(uint32_t(bits & 0xFFFFFFFFu));
    m_words[size_t(n + 1)] = int32_t(uint32_t(bits >> 32));
}

int CTalloInfo::SetStatusMode(int mode)
{
    const int old = GetWord(kStatusMode);
    // Must come before the new mode is stored. Only one step is remembered: setting mode 5 twice
    // in a row leaves 5 as the previous mode as well.
    SetWord(kPreviousStatusMode, old);
    SetWord(kStatusMode, mode);
    return old;
}

namespace {
// These tables turn sort key number 1 to 3 into a word number, at index k - 1. A key and its
// descending flag share the same index, so the tables must stay in step.
constexpr int kSeqKeyWords[3] = {CTalloInfo::kSeqKey1, CTalloInfo::kSeqKey2, CTalloInfo::kSeqKey3};
constexpr int kSeqDescWords[3] = {CTalloInfo::kSeqKey1Desc, CTalloInfo::kSeqKey2Desc, CTalloInfo::kSeqKey3Desc};
constexpr int kResKeyWords[3] = {CTalloInfo::kResKey1, CTalloInfo::kResKey2, CTalloInfo::kResKey3};
constexpr int kResDescWords[3] = {CTalloInfo::kResKey1Desc, CTalloInfo::kResKey2Desc, CTalloInfo::kResKey3Desc};
}  // namespace

int CTalloInfo::SeqRowSortKey(int k) const { return (k >= 1 && k <= 3) ? GetWord(kSeqKeyWords[k - 1]) : 0; }
int CTalloInfo::SeqRowSortDescending(int k) const { return (k >= 1 && k <= 3) ? GetWord(kSeqDescWords[k - 1]) : 0; }
void CTalloInfo::SetSeqRowSortKey(int k, int key, int descending)
{
    // Needed although SetWord checks its own range, because the table is indexed first: k = 0
    // would read before its start.
    if (k < 1 || k > 3) return;
    SetWord(kSeqKeyWords[k - 1], key);
    SetWord(kSeqDescWords[k - 1], descending);
}
int CTalloInfo::ResultsSortKey(int k) const { return (k >= 1 && k <= 3) ? GetWord(kResKeyWords[k - 1]) : 0; }
int CTalloInfo::ResultsSortDescending(int k) const { return (k >= 1 && k <= 3) ? GetWord(kResDescWords[k - 1]) : 0; }
void CTalloInfo::SetResultsSortKey(int k, int key, int descending)
{
    if (k < 1 || k > 3) return;
    SetWord(kResKeyWords[k - 1], key);
    SetWord(kResDescWords[k - 1], descending);
}

QCborMap CTalloInfo::ToCbor() const
{
    QCborMap m;
    QCborArray words;
    // Skips the unused slot 0, so word n lands at array index n - 1.
    for (int n = 1; n <= kNumWords; ++n)
        words.append(qint64(m_words[size_t(n)]));
    PUT("words", words);
    PUT("component", m_strComponentName);
    return m;
}

bool CTalloInfo::FromCbor(CborIn& in)
{
    const std::vector<int> w = in.ints("words");
    // The count must match exactly, since the loop below reads kNumWords entries from w without
    // further checks.
    if (in.ok() && int(w.size()) != kNumWords)
        in.fail(QStringLiteral("field \"%1\" must hold %2 words, not %3")
                    .arg(in.path("words")).arg(kNumWords).arg(w.size()));
    const QString name = in.s("component");
    // Both fields are read before anything is stored, so a bad record leaves the words and the
    // component name untouched.
    if (!in.ok())
        return false;
    m_words[0] = 0;
    for (int n = 1; n <= kNumWords; ++n)
        m_words[size_t(n)] = int32_t(w[size_t(n - 1)]);
    m_strComponentName = name;
    return true;
}
