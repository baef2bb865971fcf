#include "suite/dorvex/raw/MzmlDecode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <numeric>
#include <stdexcept>

static_assert(std::endian::native == std::endian::little, "the decoder assumes a little-endian host");

namespace mvraw::mzml {

namespace {

size_t ElemSize(int type)
{
    switch (type) {
    case kF32: case kI32: return 4;
    case kF64: case kI64: return 8;
    default: return 0;
    }
}

// An array that declares no length of its own (or none that is a count) may hold at most
// this many values when it is compressed, so that such a file cannot ask for more than a
// few hundred megabytes either.
constexpr size_t kUndeclaredValues = size_t(1) << 24;

// The most bytes a compressed array of at most `values` values can inflate to.
size_t InflatedBound(const ArrayMeta& a, size_t values)
{
    if (a.numpress != kNpNone)
        return NumpressBytesBound(values);
    const size_t es = ElemSize(a.type) ? ElemSize(a.type) : 8;
    return values > SIZE_MAX / 8 ? SIZE_MAX : values * es;
}

std::string LongerThanDeclared(qint64 declared)
{
    return declared >= 0 ? "compressed array longer than the " + std::to_string(declared) +
                               " values it declares (damaged)"
                         : "compressed array longer than " + std::to_string(kUndeclaredValues) +
                               " values without a declared length (damaged)";
}

// Decodes one array into sc.vals (as doubles) or, for the common exact cases, straight
// into dstD / dstF when given and large enough. declared is the array's declared length
// (-1 none): a compressed array is inflated no further than that length can need, and
// one that holds more is refused. Returns the element count, or -1 with why set.
qint64 DecodeArray(const char* text, const ArrayMeta& a, qint64 expected, qint64 declared, ThreadScratch& sc,
                   std::string& why, double* dstD, float* dstF, size_t cap, bool& direct)
{
    direct = false;
    sc.vals.clear();
    if (!a.present)
        return 0;
    if (a.unsupported) {
        why = "unsupported array encoding \"" + a.unsupportedName + "\"";
        return -1;
    }
    sc.b64.clear();
    if (!DecodeBase64(text + a.textBegin, a.textEnd - a.textBegin, sc.b64)) {
        why = "invalid base64 text";
        return -1;
    }
    const size_t maxValues = declared >= 0 ? size_t(declared) : kUndeclaredValues;
    const std::vector<unsigned char>* bytes = &sc.b64;
    if (a.zlib && a.numpress == kNpNone && cap > 0 &&
        ((a.type == kF64 && dstD) || (a.type == kF32 && dstF))) {
        // The common case: inflate straight into the arrays.
        const size_t es = ElemSize(a.type);
        unsigned char* dst = a.type == kF64 ? reinterpret_cast<unsigned char*>(dstD) : reinterpret_cast<unsigned char*>(dstF);
        size_t produced = 0;
        const size_t room = std::min(cap, maxValues);
        const int rc = sc.inflater.InflateTo(sc.b64.data(), sc.b64.size(), dst, room * es, produced);
        if (rc < 0) {
            why = "corrupt zlib data";
            return -1;
        }
        if (rc == 1) {
            if (produced % es != 0) {
                why = "array length is not a whole number of values";
                return -1;
            }
            direct = true;
            return qint64(produced / es);
        }
        if (room == maxValues) {
            why = LongerThanDeclared(declared);
            return -1;
        }
        // Longer than planned, within what it declares: inflate again into scratch memory below.
    }
    if (a.zlib) {
        const size_t limit = InflatedBound(a, maxValues);
        const size_t hint = expected > 0 ? std::min(limit, size_t(expected) * std::max<size_t>(ElemSize(a.type), 8))
                                         : std::min(limit, sc.b64.size() * 4);
        const int rc = sc.inflater.Inflate(sc.b64.data(), sc.b64.size(), hint, limit, sc.raw);
        if (rc < 0) {
            why = "corrupt zlib data";
            return -1;
        }
        if (rc == 0) {
            why = LongerThanDeclared(declared);
            return -1;
        }
        bytes = &sc.raw;
    }
    const unsigned char* d = bytes->data();
    const size_t n = bytes->size();
    if (a.numpress != kNpNone) {
        // Inflated values are held to the declared length; plain text bounds its own.
        const size_t most = a.zlib ? maxValues : SIZE_MAX;
        bool ok = false;
        if (a.numpress == kNpLinear) ok = DecodeNumpressLinear(d, n, sc.vals, why, most);
        else if (a.numpress == kNpPic) ok = DecodeNumpressPic(d, n, sc.vals, why, most);
        else ok = DecodeNumpressSlof(d, n, sc.vals, why, most);
        if (!ok && a.zlib && why == "more values than the array declares")
            why = LongerThanDeclared(declared);
        return ok ? qint64(sc.vals.size()) : -1;
    }
    const size_t es = ElemSize(a.type);
    if (es == 0) {
        why = "array without a value type";
        return -1;
    }
    if (n % es != 0) {
        why = "array length is not a whole number of values";
        return -1;
    }
    const size_t count = n / es;
    if (a.type == kF64 && dstD && count <= cap) {
        std::memcpy(dstD, d, n);
        direct = true;
        return qint64(count);
    }
    if (a.type == kF32 && dstF && count <= cap) {
        std::memcpy(dstF, d, n);
        direct = true;
        return qint64(count);
    }
    if (dstD && count <= cap) {
        for (size_t i = 0; i < count; ++i) {
            if (a.type == kF32) { float f; std::memcpy(&f, d + 4 * i, 4); dstD[i] = f; }
            else if (a.type == kI32) { int32_t v; std::memcpy(&v, d + 4 * i, 4); dstD[i] = double(v); }
            else { int64_t v; std::memcpy(&v, d + 8 * i, 8); dstD[i] = double(v); }
        }
        direct = true;
        return qint64(count);
    }
    if (dstF && count <= cap) {
        for (size_t i = 0; i < count; ++i) {
            if (a.type == kF64) { double f; std::memcpy(&f, d + 8 * i, 8); dstF[i] = float(f); }
            else if (a.type == kI32) { int32_t v; std::memcpy(&v, d + 4 * i, 4); dstF[i] = float(v); }
            else { int64_t v; std::memcpy(&v, d + 8 * i, 8); dstF[i] = float(v); }
        }
        direct = true;
        return qint64(count);
    }
    sc.vals.resize(count);
    for (size_t i = 0; i < count; ++i) {
        switch (a.type) {
        case kF32: { float f; std::memcpy(&f, d + 4 * i, 4); sc.vals[i] = f; break; }
        case kF64: { std::memcpy(&sc.vals[i], d + 8 * i, 8); break; }
        case kI32: { int32_t v; std::memcpy(&v, d + 4 * i, 4); sc.vals[i] = double(v); break; }
        default: { int64_t v; std::memcpy(&v, d + 8 * i, 8); sc.vals[i] = double(v); break; }
        }
    }
    return qint64(count);
}

void DecodeBatchUnguarded(const char* text, Batch& b, ThreadScratch& sc)
{
    // One block sized from the declared lengths; items whose real length is larger
    // get a block of their own.
    // A declared length is trusted only as far as the array's text could hold it
    // (deflate expands at most about 1032 times; the numeric compressions at most
    // two values per byte), so a wrong attribute cannot ask for absurd memory.
    size_t total = 0;
    std::vector<size_t> planned(b.items.size());
    for (size_t i = 0; i < b.items.size(); ++i) {
        const ItemMeta& m = b.items[i];
        qint64 len = m.x.arrayLength >= 0 ? m.x.arrayLength : m.defaultLength;
        const size_t bytes = (m.x.textEnd - m.x.textBegin) / 4 * 3 + 3;
        const size_t plausible = m.x.zlib ? bytes * 1032 / 4 : bytes * 2;
        if (len < 0)
            len = 0;
        planned[i] = std::min<size_t>(size_t(len), plausible);
        total += planned[i];
    }
    Block main;
    main.size = total;
    if (total) {
        main.x.reset(new double[total]);
        main.y.reset(new float[total]);
    }
    size_t used = 0;
    b.out.resize(b.items.size());
    std::vector<double> xs;
    for (size_t i = 0; i < b.items.size(); ++i) {
        const ItemMeta& m = b.items[i];
        DecodedItem& o = b.out[i];
        o.isChrom = m.isChrom;
        std::string why;
        const size_t cap = std::min(total - used, planned[i]);
        bool directX = false, directY = false;
        const qint64 declared = m.x.arrayLength >= 0 ? m.x.arrayLength : m.defaultLength;
        qint64 nx = DecodeArray(text, m.x, qint64(planned[i]), declared, sc, why, main.x.get() + used, nullptr, cap,
                                directX);
        if (nx < 0) {
            b.error = (m.isChrom ? "chromatogram \"" : "spectrum \"") + m.id.toStdString() + "\": " + why;
            b.errorOffset = m.textBegin;
            return;
        }
        if (!directX)
            xs.assign(sc.vals.begin(), sc.vals.end());
        const qint64 ydeclared = m.y.arrayLength >= 0 ? m.y.arrayLength : m.defaultLength;
        qint64 ny = DecodeArray(text, m.y, std::min<qint64>(ydeclared, qint64(planned[i])), ydeclared, sc, why,
                                nullptr, main.y.get() + used, cap, directY);
        if (ny < 0) {
            b.error = (m.isChrom ? "chromatogram \"" : "spectrum \"") + m.id.toStdString() + "\": " + why;
            b.errorOffset = m.textBegin;
            return;
        }
        if (nx != ny) {
            o.warning = QStringLiteral("%1 \"%2\": arrays of %3 and %4 values; the shorter length is used")
                            .arg(m.isChrom ? QStringLiteral("chromatogram") : QStringLiteral("spectrum"), m.id)
                            .arg(nx).arg(ny);
        } else if (declared >= 0 && declared != nx) {
            o.warning = QStringLiteral("%1 \"%2\": declares %3 values, holds %4")
                            .arg(m.isChrom ? QStringLiteral("chromatogram") : QStringLiteral("spectrum"), m.id)
                            .arg(declared).arg(nx);
        }
        const size_t count = size_t(std::min(nx, ny));
        double* dx;
        float* dy;
        if (directX && directY && count <= cap) {
            dx = main.x.get() + used;
            dy = main.y.get() + used;
            used += count;
        } else {
            // Gather into a block of this item's own.
            Block own;
            own.size = count;
            own.x.reset(new double[std::max<size_t>(count, 1)]);
            own.y.reset(new float[std::max<size_t>(count, 1)]);
            for (size_t k = 0; k < count; ++k) {
                own.x[k] = directX ? main.x[used + k] : xs[k];
                own.y[k] = directY ? main.y[used + k] : float(sc.vals[k]);
            }
            dx = own.x.get();
            dy = own.y.get();
            b.blocks.push_back(std::move(own));
        }
        if (m.isChrom) {
            if (m.x.present && m.x.seconds)
                for (size_t k = 0; k < count; ++k)
                    dx[k] /= 60.0;
        }
        // Keep x ascending (m/z, wavelength, time).
        bool sorted = true;
        for (size_t k = 1; k < count && sorted; ++k)
            sorted = !(dx[k] < dx[k - 1]);
        if (!sorted) {
            std::vector<size_t> idx(count);
            std::iota(idx.begin(), idx.end(), size_t(0));
            std::stable_sort(idx.begin(), idx.end(), [&](size_t p, size_t q) { return dx[p] < dx[q]; });
            std::vector<double> tx(count);
            std::vector<float> ty(count);
            for (size_t k = 0; k < count; ++k) {
                tx[k] = dx[idx[k]];
                ty[k] = dy[idx[k]];
            }
            std::copy(tx.begin(), tx.end(), dx);
            std::copy(ty.begin(), ty.end(), dy);
        }
        if (m.isChrom) {
            ChromRec& c = o.chrom;
            c.id = m.id;
            c.kind = m.chromKind;
            c.precursorMz = m.precursorMz;
            c.productMz = m.productMz;
            c.polarity = m.polarity;
            c.t = dx;
            c.y = dy;
            c.count = quint32(count);
        } else {
            SpectrumRec& s = o.spec;
            s.time = m.time;
            s.x = dx;
            s.y = dy;
            s.count = quint32(count);
            s.msLevel = qint16(m.pda ? 0 : (m.msLevel > 0 ? m.msLevel : 1));
            s.detector = qint8(m.pda ? CRawfile::kDetectorPDA : CRawfile::kDetectorMS);
            s.polarity = qint8(m.polarity);
            s.precursorMz = m.precursorMz;
            double tic = 0.0, bpI = 0.0, bpX = 0.0;
            for (size_t k = 0; k < count; ++k) {
                tic += dy[k];
                if (dy[k] > bpI) {
                    bpI = dy[k];
                    bpX = dx[k];
                }
            }
            s.totalSignal = tic;
            s.basePeakIntensity = bpI;
            s.basePeakMz = bpX;
            if (m.windowSet) {
                s.lowMass = m.windowLow;
                s.highMass = m.windowHigh;
            } else if (count) {
                s.lowMass = dx[0];
                s.highMass = dx[count - 1];
            }
        }
    }
    if (main.size)
        b.blocks.push_back(std::move(main));
}

}  // namespace

void DecodeBatch(const char* text, Batch& b, ThreadScratch& sc)
{
    try {
        DecodeBatchUnguarded(text, b, sc);
    } catch (const std::bad_alloc&) {
        b.error = "not enough memory to decode the arrays";
        b.errorOffset = b.textBegin;
    } catch (const std::length_error&) {
        b.error = "not enough memory to decode the arrays";
        b.errorOffset = b.textBegin;
    }
}

}  // namespace mvraw::mzml
