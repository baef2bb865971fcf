#pragma once
// Binary array decoding of mzML: base64, zlib and the three numeric compressions
// (linear prediction, positive integer, short logged float).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct z_stream_s;
struct libdeflate_decompressor;

namespace mvraw {

// Appends the bytes of base64 text [p, p + n) to out (whitespace skipped).
// False on a character outside the alphabet or a bad length.
bool DecodeBase64(const char* p, size_t n, std::vector<unsigned char>& out);

// Inflates a zlib (or gzip) stream into out (replacing its contents). expected is a
// size hint, limit the most bytes the stream may give: 1 inflated, 0 the stream is
// longer than limit (nothing more is inflated, out is left short), -1 corrupt data.
// Whole buffers are inflated with libdeflate; zlib takes what libdeflate does not read
// (a gzip wrapper) and serves as the fallback.
class Inflater {
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    int Inflate(const unsigned char* in, size_t n, size_t expected, size_t limit, std::vector<unsigned char>& out);
    // Inflates straight into dst: 1 when the whole stream fitted (*produced bytes),
    // 0 when it did not fit, -1 on corrupt data.
    int InflateTo(const unsigned char* in, size_t n, unsigned char* dst, size_t cap, size_t& produced);

    // Process-wide choice of the inflate library (for measurements): true libdeflate
    // (the default), false zlib alone.
    static void UseLibdeflate(bool on);
    static bool UsingLibdeflate();

private:
    int ZlibInflate(const unsigned char* in, size_t n, size_t expected, size_t limit, std::vector<unsigned char>& out);
    int ZlibInflateTo(const unsigned char* in, size_t n, unsigned char* dst, size_t cap, size_t& produced);

    z_stream_s* m_zs = nullptr;
    bool m_ready = false;
    libdeflate_decompressor* m_ld = nullptr;
};

// Numeric compressions. Each appends the decoded values to out and returns false
// (with a reason) for malformed input, or for input of more than maxValues values.
bool DecodeNumpressLinear(const unsigned char* d, size_t n, std::vector<double>& out, std::string& why,
                          size_t maxValues = SIZE_MAX);
bool DecodeNumpressPic(const unsigned char* d, size_t n, std::vector<double>& out, std::string& why,
                       size_t maxValues = SIZE_MAX);
bool DecodeNumpressSlof(const unsigned char* d, size_t n, std::vector<double>& out, std::string& why,
                        size_t maxValues = SIZE_MAX);

// The most bytes a numerically compressed array of `values` values can take (linear
// prediction's header and first two values, 4.5 bytes a value at worst).
size_t NumpressBytesBound(size_t values);

}  // namespace mvraw
