#include "suite/dorvex/raw/RawDecode.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace mvraw {

namespace {

// 0..63 alphabet, 64 whitespace, 65 padding, 255 invalid.
struct Base64Table {
    unsigned char v[256];
    Base64Table()
    {
        std::memset(v, 255, sizeof v);
        const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            v[static_cast<unsigned char>(a[i])] = static_cast<unsigned char>(i);
        v[static_cast<unsigned char>(' ')] = 64;
        v[static_cast<unsigned char>('\n')] = 64;
        v[static_cast<unsigned char>('\r')] = 64;
        v[static_cast<unsigned char>('\t')] = 64;
        v[static_cast<unsigned char>('=')] = 65;
    }
};
const Base64Table kB64;

// Half-byte reader for the integer packing used by the linear and pic compressions.
struct Nibbles {
    const unsigned char* d;
    size_t count;  // number of half-bytes
    size_t pos = 0;
    int At(size_t i) const { return (i & 1) ? (d[i >> 1] & 0x0f) : (d[i >> 1] >> 4); }
};

// One packed integer: a head half-byte h, then the value's low half-bytes (least
// significant first). h <= 8: h leading zero half-bytes; h > 8: h - 8 leading 0xf
// half-bytes (a negative value).
bool ReadPackedInt(Nibbles& nb, int32_t& value)
{
    if (nb.pos >= nb.count)
        return false;
    const int head = nb.At(nb.pos++);
    int lead;
    bool negative;
    if (head <= 8) {
        lead = head;
        negative = false;
    } else {
        lead = head - 8;
        negative = true;
    }
    const int n = 8 - lead;
    if (nb.pos + size_t(n) > nb.count)
        return false;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint32_t(nb.At(nb.pos++)) << (4 * i);
    if (negative)
        for (int i = n; i < 8; ++i)
            v |= 0xfu << (4 * i);
    value = static_cast<int32_t>(v);
    return true;
}

// Reads packed integers until the data ends. A single trailing zero half-byte is
// padding.
// 1 read, -1 a value cut short, 0 more than maxValues values.
int ReadAllPacked(Nibbles& nb, std::vector<int32_t>& vals, size_t maxValues)
{
    while (nb.pos < nb.count) {
        if (nb.count - nb.pos == 1 && nb.At(nb.pos) == 0)
            break;
        if (vals.size() >= maxValues)
            return 0;
        int32_t v = 0;
        if (!ReadPackedInt(nb, v))
            return -1;
        vals.push_back(v);
    }
    return 1;
}

const char* const kMoreThanDeclared = "more values than the array declares";

double BigEndianDouble(const unsigned char* d)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u = (u << 8) | d[i];
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

int32_t LittleInt32(const unsigned char* d)
{
    return static_cast<int32_t>(uint32_t(d[0]) | (uint32_t(d[1]) << 8) | (uint32_t(d[2]) << 16) |
                                (uint32_t(d[3]) << 24));
}

}  // namespace

bool DecodeBase64(const char* p, size_t n, std::vector<unsigned char>& out)
{
    out.reserve(out.size() + n / 4 * 3 + 3);
    uint32_t acc = 0;
    int bits = 0;
    size_t pad = 0;
    size_t chars = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* e = s + n;
    // Fast path: four alphabet characters at a time.
    size_t base = out.size();
    out.resize(base + n / 4 * 3 + 3);
    unsigned char* o = out.data() + base;
    while (s < e) {
        if (e - s >= 4) {
            const unsigned a = kB64.v[s[0]], b = kB64.v[s[1]], c = kB64.v[s[2]], d = kB64.v[s[3]];
            if ((a | b | c | d) < 64 && bits == 0) {
                const uint32_t w = (a << 18) | (b << 12) | (c << 6) | d;
                o[0] = static_cast<unsigned char>(w >> 16);
                o[1] = static_cast<unsigned char>(w >> 8);
                o[2] = static_cast<unsigned char>(w);
                o += 3;
                s += 4;
                chars += 4;
                continue;
            }
        }
        const unsigned v = kB64.v[*s++];
        if (v == 64)
            continue;
        if (v == 65) {
            ++pad;
            ++chars;
            continue;
        }
        if (v == 255 || pad > 0)
            return false;
        ++chars;
        acc = (acc << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = static_cast<unsigned char>(acc >> bits);
        }
    }
    if (pad > 2 || (chars % 4) == 1)
        return false;
    out.resize(size_t(o - out.data()));
    return true;
}

namespace {
std::atomic<bool> g_useLibdeflate{true};
// One array of more than 2 GiB is refused rather than grown without end.
constexpr size_t kMaxArrayBytes = size_t(1) << 31;
}  // namespace

void Inflater::UseLibdeflate(bool on)
{
    g_useLibdeflate = on;
}

bool Inflater::UsingLibdeflate()
{
    return g_useLibdeflate;
}

Inflater::Inflater()
{
    m_zs = new z_stream;
    std::memset(m_zs, 0, sizeof(z_stream));
    m_ready = inflateInit2(m_zs, 15 + 32) == Z_OK;
    m_ld = libdeflate_alloc_decompressor();
}

Inflater::~Inflater()
{
    if (m_ready)
        inflateEnd(m_zs);
    delete m_zs;
    if (m_ld)
        libdeflate_free_decompressor(m_ld);
}

int Inflater::Inflate(const unsigned char* in, size_t n, size_t expected, size_t limit, std::vector<unsigned char>& out)
{
    limit = std::min(limit, kMaxArrayBytes);
    if (m_ld && g_useLibdeflate) {
        // One byte more than the limit tells a stream of exactly `limit` bytes from a longer one.
        const size_t most = limit + 1;
        size_t size = std::min(std::max<size_t>(expected, 64), most);
        for (;;) {
            out.resize(size);
            size_t produced = 0;
            const libdeflate_result r = libdeflate_zlib_decompress(m_ld, in, n, out.data(), size, &produced);
            if (r == LIBDEFLATE_SUCCESS) {
                out.resize(produced);
                return produced <= limit ? 1 : 0;
            }
            if (r != LIBDEFLATE_INSUFFICIENT_SPACE)
                break;  // not a zlib stream (gzip-wrapped, or damaged): zlib decides
            if (size >= most)
                return 0;
            size = size > most / 2 ? most : size * 2;
        }
    }
    return ZlibInflate(in, n, expected, limit, out);
}

int Inflater::InflateTo(const unsigned char* in, size_t n, unsigned char* dst, size_t cap, size_t& produced)
{
    produced = 0;
    if (m_ld && g_useLibdeflate) {
        const libdeflate_result r =
            libdeflate_zlib_decompress(m_ld, in, n, dst, std::min(cap, kMaxArrayBytes), &produced);
        if (r == LIBDEFLATE_SUCCESS)
            return 1;
        produced = 0;
        if (r == LIBDEFLATE_INSUFFICIENT_SPACE)
            return 0;
    }
    return ZlibInflateTo(in, n, dst, cap, produced);
}

int Inflater::ZlibInflate(const unsigned char* in, size_t n, size_t expected, size_t limit, std::vector<unsigned char>& out)
{
    if (!m_ready)
        return -1;
    if (inflateReset(m_zs) != Z_OK)
        return -1;
    limit = std::min(limit, kMaxArrayBytes);
    const size_t most = limit + 1;
    out.resize(std::min(std::max<size_t>(expected, 64), most));
    m_zs->next_in = const_cast<Bytef*>(in);
    m_zs->avail_in = uInt(n);
    size_t produced = 0;
    for (;;) {
        m_zs->next_out = out.data() + produced;
        m_zs->avail_out = uInt(out.size() - produced);
        const int rc = inflate(m_zs, Z_FINISH);
        produced = out.size() - m_zs->avail_out;
        if (rc == Z_STREAM_END)
            break;
        if ((rc == Z_BUF_ERROR || rc == Z_OK) && m_zs->avail_out == 0) {
            if (out.size() >= most) {
                out.resize(limit);
                return 0;
            }
            out.resize(out.size() > most / 2 ? most : out.size() * 2);
            continue;
        }
        return -1;   // corrupt or cut-short stream
    }
    out.resize(produced);
    return produced <= limit ? 1 : 0;
}

int Inflater::ZlibInflateTo(const unsigned char* in, size_t n, unsigned char* dst, size_t cap, size_t& produced)
{
    produced = 0;
    if (!m_ready || inflateReset(m_zs) != Z_OK)
        return -1;
    m_zs->next_in = const_cast<Bytef*>(in);
    m_zs->avail_in = uInt(n);
    m_zs->next_out = dst;
    m_zs->avail_out = uInt(std::min<size_t>(cap, kMaxArrayBytes));
    const int rc = inflate(m_zs, Z_FINISH);
    produced = size_t(m_zs->next_out - dst);
    if (rc == Z_STREAM_END)
        return 1;
    if ((rc == Z_BUF_ERROR || rc == Z_OK) && m_zs->avail_out == 0)
        return 0;
    return -1;
}

size_t NumpressBytesBound(size_t values)
{
    return values > (SIZE_MAX - 32) / 9 ? SIZE_MAX : 16 + (values * 9 + 1) / 2;
}

bool DecodeNumpressLinear(const unsigned char* d, size_t n, std::vector<double>& out, std::string& why,
                          size_t maxValues)
{
    if (n == 0)
        return true;
    if (n < 8) {
        why = "linear-prediction array shorter than its header";
        return false;
    }
    const double fp = BigEndianDouble(d);
    if (!(fp > 0) || !std::isfinite(fp)) {
        why = "linear-prediction array with an invalid scaling factor";
        return false;
    }
    if (n == 8)
        return true;
    if (n < 12 || (n > 12 && n < 16)) {
        why = "linear-prediction array cut inside its first values";
        return false;
    }
    if (maxValues < (n == 12 ? 1u : 2u)) {
        why = kMoreThanDeclared;
        return false;
    }
    int64_t v0 = LittleInt32(d + 8) & 0xffffffffll;
    out.push_back(double(v0) / fp);
    if (n == 12)
        return true;
    int64_t v1 = LittleInt32(d + 12) & 0xffffffffll;
    out.push_back(double(v1) / fp);
    Nibbles nb{d + 16, (n - 16) * 2};
    std::vector<int32_t> res;
    const int read = ReadAllPacked(nb, res, maxValues - 2);
    if (read <= 0) {
        why = read < 0 ? "linear-prediction array with a value cut short" : kMoreThanDeclared;
        return false;
    }
    for (int32_t r : res) {
        // A crafted array of large residuals would run the prediction out of range.
        int64_t twice = 0, extrapol = 0, y = 0;
        if (__builtin_mul_overflow(v1, int64_t(2), &twice) || __builtin_sub_overflow(twice, v0, &extrapol)
            || __builtin_add_overflow(extrapol, int64_t(r), &y)) {
            why = "linear-prediction array whose values run out of range";
            return false;
        }
        out.push_back(double(y) / fp);
        v0 = v1;
        v1 = y;
    }
    return true;
}

bool DecodeNumpressPic(const unsigned char* d, size_t n, std::vector<double>& out, std::string& why,
                       size_t maxValues)
{
    Nibbles nb{d, n * 2};
    std::vector<int32_t> vals;
    const int read = ReadAllPacked(nb, vals, maxValues);
    if (read <= 0) {
        why = read < 0 ? "positive-integer array with a value cut short" : kMoreThanDeclared;
        return false;
    }
    for (int32_t v : vals)
        out.push_back(double(uint32_t(v)));
    return true;
}

bool DecodeNumpressSlof(const unsigned char* d, size_t n, std::vector<double>& out, std::string& why,
                        size_t maxValues)
{
    if (n == 0)
        return true;
    if (n < 8 || (n - 8) % 2 != 0) {
        why = "short-logged-float array with a bad length";
        return false;
    }
    const double fp = BigEndianDouble(d);
    if (!(fp > 0) || !std::isfinite(fp)) {
        why = "short-logged-float array with an invalid scaling factor";
        return false;
    }
    if ((n - 8) / 2 > maxValues) {
        why = kMoreThanDeclared;
        return false;
    }
    for (size_t i = 8; i + 1 < n; i += 2) {
        const unsigned x = unsigned(d[i]) | (unsigned(d[i + 1]) << 8);
        out.push_back(std::exp(double(x) / fp) - 1.0);
    }
    return true;
}

}  // namespace mvraw
