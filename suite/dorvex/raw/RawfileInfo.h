#pragma once
// Summary of one raw data file: what a result file keeps of the raw file it was
// computed from, and what headings and the Add Sample dialog show. Plain value type:
// copyable, comparable, and serialisable to CBOR or a variant map (both round-trip
// every field exactly; doubles bit for bit).

#include "platform/OleDate.h"
#include <QCborMap>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

class CRawfileInfo {
public:
    // Format of the serialised form; FromCbor / FromVariantMap refuse newer versions.
    static constexpr int kFormatVersion = 1;

    QString fileName;          // resolved path of the file that was read ('/' separators)
    qint64 fileSize = 0;       // bytes on disk
    QDateTime fileModified;    // last modification time (UTC)
    QDateTime acquisitionDate; // run start time stamp (UTC); invalid when the file has none
    QString sampleName;        // sample name
    QString sampleComment;     // sample description / comment (may hold several lines)
    QString sampleId;          // sample id attribute
    QString instrument;        // instrument model text, or empty
    QString runId;             // run id attribute
    double runStart = 0.0;     // first scan or chromatogram time, minutes
    double runEnd = 0.0;       // last scan or chromatogram time, minutes
    double lowMass = 0.0;      // lowest scan limit over the MS scans (0 when unknown)
    double highMass = 0.0;     // highest scan limit over the MS scans
    int numSpectra = 0;
    int numChromatograms = 0;
    int detectorMask = 0;      // bit (1 << detector type) set for each detector with data
    int massPrecision = 2;     // decimals of the scan filters' masses
    int headerValue = 0;       // 8 for a file that was read and holds data; 0 otherwise

    bool HasDetector(int detectorType) const {
        return detectorType >= 0 && detectorType < 31 && (detectorMask & (1 << detectorType));
    }
    bool HasSampleInfo() const { return !sampleName.isEmpty() || !sampleComment.isEmpty(); }

    // Acquisition date as an OLE date (days since 1899-12-30, local wall time of the
    // time stamp, no time-zone change); 0.0 when there is none or it lies before 1900.
    double AcquisitionOleDate() const;

    QCborMap ToCbor() const;
    QVariantMap ToVariantMap() const;
    // Reads what ToCbor / ToVariantMap wrote. On a wrong type, missing field or newer
    // version returns false, leaves *this unchanged and sets *error (when given).
    bool FromCbor(const QCborMap& map, QString* error = nullptr);
    bool FromVariantMap(const QVariantMap& map, QString* error = nullptr);

    bool operator==(const CRawfileInfo& other) const;
    bool operator!=(const CRawfileInfo& other) const { return !(*this == other); }
};

// QDateTime <-> OLE date (days since 1899-12-30 00:00, fraction = time of day), using
// the date and time fields as they are (no time-zone change). Invalid -> 0.0.
inline double RawDateTimeToOleDate(const QDateTime& dt) { return platform::OleDateFromDateTime(dt); }
inline QDateTime RawOleDateToDateTime(double oleDate) { return platform::DateTimeFromOleDate(oleDate, Qt::UTC); }
