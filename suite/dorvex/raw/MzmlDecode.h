#pragma once
// The hand-off from the scanner to the decoders: what the scanner collects of each
// spectrum and chromatogram (its parameters and the places of its base64 arrays in the
// text), and the decoding of a batch of them straight into contiguous blocks.

#include "suite/dorvex/raw/RawData.h"
#include "suite/dorvex/raw/RawDecode.h"
#include "suite/dorvex/raw/Rawfile.h"

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace mvraw::mzml {

enum ArrayKind { kArrOther = 0, kArrX = 1, kArrY = 2, kArrTime = 3 };
enum ValueType { kTypeUnknown = 0, kF32, kF64, kI32, kI64 };
enum Numpress { kNpNone = 0, kNpLinear, kNpPic, kNpSlof };

struct ArrayMeta {
    int kind = kArrOther;
    int type = kTypeUnknown;
    bool zlib = false;
    int numpress = kNpNone;
    bool seconds = true;     // time arrays
    bool unsupported = false;
    std::string unsupportedName;
    qint64 arrayLength = -1;
    qint64 encodedLength = -1;
    size_t textBegin = 0, textEnd = 0;   // base64 text in the file's text
    bool present = false;
};

struct ItemMeta {
    bool isChrom = false;
    QString id;
    qint64 defaultLength = -1;   // -1: not declared (or not a count)
    // spectra
    int msLevel = -1;
    bool pda = false;
    bool msSpectrum = false;
    int scanMode = 0;        // 0 full, 1 SIM, 2 SRM
    int polarity = 0;
    double time = 0.0;
    bool timeSet = false;
    QString filter;
    double windowLow = 0.0, windowHigh = 0.0;
    bool windowSet = false;
    double precursorMz = 0.0;
    double productMz = 0.0;
    // chromatograms
    int chromKind = CRawfile::kChroOther;
    ArrayMeta x, y;
    size_t textBegin = 0, textEnd = 0;   // the item's whole element
};

struct DecodedItem {
    SpectrumRec spec;
    ChromRec chrom;
    bool isChrom = false;
    QString warning;
};

// Consecutive items decoded together; the text [textBegin, textEnd) is theirs.
struct Batch {
    std::vector<ItemMeta> items;
    std::vector<DecodedItem> out;
    std::vector<Block> blocks;
    size_t textBegin = 0, textEnd = 0;
    std::string error;       // a decoding error (stops the load)
    size_t errorOffset = 0;  // where in the text the failing item starts
};

// A decoding thread's reusable buffers.
struct ThreadScratch {
    std::vector<unsigned char> b64;
    std::vector<unsigned char> raw;
    std::vector<double> vals;
    Inflater inflater;
};

// Decodes every item of the batch from `text` (out, blocks), or sets its error.
void DecodeBatch(const char* text, Batch& b, ThreadScratch& sc);

}  // namespace mvraw::mzml
