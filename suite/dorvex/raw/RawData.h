#pragma once
// Decoded contents of one raw file, shared read-only between CRawfile objects.

#include "suite/dorvex/raw/Filter.h"
#include "suite/dorvex/raw/RawfileInfo.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace mvraw {

struct SpectrumRec {
    double time = 0.0;          // minutes
    double lowMass = 0.0;       // scan window (file's, else the data range)
    double highMass = 0.0;
    double totalSignal = 0.0;
    double basePeakMz = 0.0;
    double basePeakIntensity = 0.0;
    double precursorMz = 0.0;
    const double* x = nullptr;  // m/z or wavelength, ascending
    const float* y = nullptr;   // intensity
    quint32 count = 0;
    qint32 filterIndex = -1;    // into RawData::filters
    qint16 msLevel = 0;         // 0 for PDA spectra
    qint8 detector = 0;         // 0 MS, 3 PDA
    qint8 polarity = 0;         // +1, -1, 0 unknown
    qint32 nativeIdIndex = -1;  // into RawData::nativeIds
};

struct ChromRec {
    QString id;
    int kind = 0;               // CRawfile::kChro*
    int detector = 0;
    double precursorMz = 0.0;
    double productMz = 0.0;
    int polarity = 0;
    int filterIndex = -1;
    const double* t = nullptr;  // minutes, ascending
    const float* y = nullptr;
    quint32 count = 0;
};

// One contiguous block of decoded arrays (spectra point into it).
struct Block {
    std::unique_ptr<double[]> x;
    std::unique_ptr<float[]> y;
    size_t size = 0;
};

struct RawData {
    CRawfileInfo info;
    QString canonicalPath;
    std::vector<SpectrumRec> spectra;      // file order
    std::vector<int> scansByDetector[5];   // spectrum indices per detector, in file order
    std::vector<ChromRec> chroms;          // file order
    std::vector<QString> filters;          // distinct filter texts, first appearance order
    std::vector<CFilter> parsedFilters;    // the same, parsed once (matched by every trace request)
    std::vector<QString> nativeIds;
    std::vector<Block> blocks;
    QStringList warnings;                  // content that disagreed with its declarations
    qint64 decodedBytes = 0;
    int massPrecision = 2;
};

// Reads and decodes a file (no cache). On failure returns null and sets code/error.
std::shared_ptr<const RawData> LoadMzml(const QString& path, int& code, QString& error);

// For tests: the memory limit that bounds an inflated gzip text (0: the machine's), a
// call before each chunk a plain file's reader reads (the offset it reads at; null:
// none), and who decodes the arrays (-1: chosen by the file's size, 0: the scanning
// thread, n: n decoding threads whatever the size).
void SetMemoryLimitForTests(size_t bytes);
void SetReadHookForTests(std::function<void(size_t)> hook);
void SetDecodingThreadsForTests(int threads);

// The process-wide cache: returns the decoded file for `path` (resolved, existing),
// loading it when it is not cached or changed on disk.
std::shared_ptr<const RawData> CachedLoad(const QString& path, int& code, QString& error);

// Reads the start of a file (inflating a gzip file) until `stopAt` occurs or
// maxBytes are read. False with error text when the file cannot be read.
bool ReadHead(const QString& path, const QByteArray& stopAt, qint64 maxBytes, QByteArray& out,
              QString& error);

}  // namespace mvraw
