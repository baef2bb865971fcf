/*
 * Turns the raw file summary into a CBOR map and back, and compares two summaries. The variant map
 * form is a detour through the CBOR one, so the field names and checks stand in one place. Writing
 * cannot fail; reading checks the format name and version first, then every field, and replaces
 * the object only when all of them passed. A new field has to be added to the writer, the reader
 * and the comparison together, or it is lost on a round trip or ignored when comparing.
 */
#include "suite/dorvex/raw/RawfileInfo.h"

#include <QCborValue>
#include <QTimeZone>

#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// Written into each map and compared on reading, so changing this text makes maps saved earlier
// unreadable.
const char* const kFormatName = "merovan.rawfileinfo";

// Dates are stored as milliseconds since the epoch (UTC), or absent when invalid.
QCborValue DateToCbor(const QDateTime& dt)
{
    // An invalid date still gets its key, with a null value: the reader accepts null but refuses a
    // missing key.
    return dt.isValid() ? QCborValue(dt.toMSecsSinceEpoch()) : QCborValue(QCborSimpleType::Null);
}

}  // namespace

double CRawfileInfo::AcquisitionOleDate() const
{
    // 0.0 is itself the OLE date 1899-12-30, so refusing years before 1900 keeps it free to mean
    // "no date". The earliest date let through, 1900-01-01 00:00, gives 2.0.
    if (!acquisitionDate.isValid() || acquisitionDate.date().year() < 1900)
        return 0.0;
    return RawDateTimeToOleDate(acquisitionDate);
}

QCborMap CRawfileInfo::ToCbor() const
{
    QCborMap m;
    m.insert(QStringLiteral("format"), QString::fromLatin1(kFormatName));
    m.insert(QStringLiteral("version"), kFormatVersion);
    m.insert(QStringLiteral("fileName"), fileName);
    m.insert(QStringLiteral("fileSize"), fileSize);
    m.insert(QStringLiteral("fileModified"), DateToCbor(fileModified));
    m.insert(QStringLiteral("acquisitionDate"), DateToCbor(acquisitionDate));
    m.insert(QStringLiteral("sampleName"), sampleName);
    m.insert(QStringLiteral("sampleComment"), sampleComment);
    m.insert(QStringLiteral("sampleId"), sampleId);
    m.insert(QStringLiteral("instrument"), instrument);
    m.insert(QStringLiteral("runId"), runId);
    m.insert(QStringLiteral("runStart"), runStart);
    m.insert(QStringLiteral("runEnd"), runEnd);
    m.insert(QStringLiteral("lowMass"), lowMass);
    m.insert(QStringLiteral("highMass"), highMass);
    m.insert(QStringLiteral("numSpectra"), numSpectra);
    m.insert(QStringLiteral("numChromatograms"), numChromatograms);
    m.insert(QStringLiteral("detectorMask"), detectorMask);
    m.insert(QStringLiteral("massPrecision"), massPrecision);
    m.insert(QStringLiteral("headerValue"), headerValue);
    return m;
}

bool CRawfileInfo::FromCbor(const QCborMap& m, QString* error)
{
    // Fields are read into a local copy, so a failure halfway leaves the object as it was.
    CRawfileInfo r;
    QString err;
    auto fail = [&](const QString& what) {
        if (err.isEmpty())
            err = what;
        return false;
    };
    auto text = [&](const char* key, QString& out) {
        const QCborValue v = m.value(QLatin1String(key));
        if (!v.isString())
            return fail(QStringLiteral("raw file information: field \"%1\" is missing or not a text").arg(QLatin1String(key)));
        out = v.toString();
        return true;
    };
    // The cast follows the type of the target, so one helper serves the 64-bit file size and the
    // int fields.
    auto integer = [&](const char* key, auto& out) {
        const QCborValue v = m.value(QLatin1String(key));
        if (!v.isInteger())
            return fail(QStringLiteral("raw file information: field \"%1\" is missing or not an integer").arg(QLatin1String(key)));
        out = static_cast<std::remove_reference_t<decltype(out)>>(v.toInteger());
        return true;
    };
    auto real = [&](const char* key, double& out) {
        const QCborValue v = m.value(QLatin1String(key));
        // A whole number stored as an integer is taken too, 12 reading as 12.0. NaN and the
        // infinities are refused.
        if (!v.isInteger() && !(v.isDouble() && std::isfinite(v.toDouble())))
            return fail(QStringLiteral("raw file information: field \"%1\" is missing or not a finite number").arg(QLatin1String(key)));
        out = v.toDouble();
        return true;
    };
    auto date = [&](const char* key, QDateTime& out) {
        const QCborValue v = m.value(QLatin1String(key));
        if (v.isNull()) {
            out = QDateTime();
            return true;
        }
        if (!v.isInteger())
            return fail(QStringLiteral("raw file information: field \"%1\" is missing or not a date").arg(QLatin1String(key)));
        // The moment survives exactly, but the result is in UTC: a time stamp given in another
        // zone comes back with UTC date and time fields.
        out = QDateTime::fromMSecsSinceEpoch(v.toInteger(), Qt::UTC);
        return true;
    };
    QString format;
    qint64 version = 0;
    bool ok = text("format", format) && integer("version", version);
    if (ok && format != QLatin1String(kFormatName))
        ok = fail(QStringLiteral("raw file information: unknown format \"%1\"").arg(format));
    // Checked before the other fields, so that a map of a newer version is reported as such and
    // not as having a missing field.
    if (ok && (version < 1 || version > kFormatVersion))
        ok = fail(QStringLiteral("raw file information: version %1 is not supported (this program reads up to %2)")
                      .arg(version).arg(kFormatVersion));
    // The chain stops at the first field that fails, and the error text names that field.
    ok = ok && text("fileName", r.fileName) && integer("fileSize", r.fileSize) &&
         date("fileModified", r.fileModified) && date("acquisitionDate", r.acquisitionDate) &&
         text("sampleName", r.sampleName) && text("sampleComment", r.sampleComment) &&
         text("sampleId", r.sampleId) && text("instrument", r.instrument) && text("runId", r.runId) &&
         real("runStart", r.runStart) && real("runEnd", r.runEnd) && real("lowMass", r.lowMass) &&
         real("highMass", r.highMass) && integer("numSpectra", r.numSpectra) &&
         integer("numChromatograms", r.numChromatograms) && integer("detectorMask", r.detectorMask) &&
         integer("massPrecision", r.massPrecision) && integer("headerValue", r.headerValue);
    if (!ok) {
        if (error)
            *error = err;
        return false;
    }
    *this = r;
    return true;
}

QVariantMap CRawfileInfo::ToVariantMap() const
{
    return ToCbor().toVariantMap();
}

bool CRawfileInfo::FromVariantMap(const QVariantMap& map, QString* error)
{
    return FromCbor(QCborMap::fromVariantMap(map), error);
}

bool CRawfileInfo::operator==(const CRawfileInfo& o) const
{
    // Compares bits, not values: a NaN equals the same NaN, while 0.0 and -0.0 differ. This
    // matches the bit-exact round trip.
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    return fileName == o.fileName && fileSize == o.fileSize && fileModified == o.fileModified &&
           acquisitionDate == o.acquisitionDate && sampleName == o.sampleName &&
           sampleComment == o.sampleComment && sampleId == o.sampleId && instrument == o.instrument &&
           runId == o.runId && same(runStart, o.runStart) && same(runEnd, o.runEnd) &&
           same(lowMass, o.lowMass) && same(highMass, o.highMass) && numSpectra == o.numSpectra &&
           numChromatograms == o.numChromatograms && detectorMask == o.detectorMask &&
           massPrecision == o.massPrecision && headerValue == o.headerValue;
}
