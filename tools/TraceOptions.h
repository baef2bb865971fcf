/*
 * Adds the options to a caller's QCommandLineParser and later turns their values into a raw trace
 * request. This fixes the order of use: build TraceOptions, let the parser parse the command line,
 * then call Read or the presence queries. An option that was not given leaves its field in the
 * request untouched, so defaults are up to the caller.
 */
#pragma once
// The trace options that rawdump and peakdump share: --chromatogram N, --trace with
// --mass, --tolerance, --unit, --filter, --type, --detector, --base-peak.

#include <QCommandLineParser>
#include <QTextStream>

#include <utility>
#include <vector>

#include "suite/dorvex/raw/RawData.h"

namespace tools {

// "LOW[-HIGH][,LOW[-HIGH]...]": mass (or wavelength) ranges, each low <= high.
inline bool ParseRanges(const QString& text, std::vector<CRawRange>& out) {
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The search starts at the second character, so a leading minus sign is not taken for the
        // separator: "-5-10" gives low -5 and high 10.
        const int dash = int(part.indexOf(QLatin1Char('-'), 1));
        // ok2 starts as true because a single value sets only ok1; such a value becomes a range of
        // zero width.
        bool ok1 = false, ok2 = true;
        CRawRange r;
        if (dash > 0) {
            r.low = part.left(dash).toDouble(&ok1);
            r.high = part.mid(dash + 1).toDouble(&ok2);
        } else {
            r.low = r.high = part.toDouble(&ok1);
        }
        if (!ok1 || !ok2)
            return false;
        if (r.high < r.low)
            std::swap(r.low, r.high);
        // Ranges are appended, so entries already in out stay, and so do those read before a bad
        // part.
        out.push_back(r);
    }
    return !out.empty();
}

class TraceOptions {
public:
    explicit TraceOptions(QCommandLineParser& parser)
        : m_parser(parser),
          chromatogram(Valued("chromatogram")), mass(Valued("mass")), tolerance(Valued("tolerance")),
          unit(Valued("unit")), filter(Valued("filter")), type(Valued("type")), detector(Valued("detector")),
          trace(QStringLiteral("trace")), basePeak(QStringLiteral("base-peak")) {
        parser.addOption(trace);
        parser.addOption(basePeak);
    }

    // Reads the options into the request (the last value of an option counts). False
    // after naming the bad value.
    bool Read(const char* tool, CRawTraceRequest& req, int& chromIndex, QTextStream& err) const {
        bool ok = true;
        // The first bad value ends the reading: later options are skipped and one error is
        // printed, while fields set before it keep their new values.
        auto read = [&](const QCommandLineOption& option, auto&& take) {
            if (!ok || !m_parser.isSet(option))
                return;
            const QString v = m_parser.value(option);
            if (!take(v)) {
                err << tool << ": bad value for --" << option.names().first() << ": " << v << "\n";
                ok = false;
            }
        };
        read(chromatogram, [&](const QString& v) { bool o = false; chromIndex = v.toInt(&o); return o; });
        read(mass, [&](const QString& v) { return ParseRanges(v, req.trace.ranges); });
        read(tolerance, [&](const QString& v) { bool o = false; req.tolerance = v.toDouble(&o); return o; });
        read(unit, [&](const QString& v) {
            // Anything but "ppm" sets 0, and the next line then accepts only "mmu", in either case
            // of letters.
            req.toleranceUnit = v.compare(QLatin1String("ppm"), Qt::CaseInsensitive) == 0 ? 1 : 0;
            return req.toleranceUnit == 1 || v.compare(QLatin1String("mmu"), Qt::CaseInsensitive) == 0;
        });
        read(filter, [&](const QString& v) { req.filter = CFilter(v); return true; });
        read(type, [&](const QString& v) { bool o = false; req.trace.traceType = v.toInt(&o); return o; });
        read(detector, [&](const QString& v) { bool o = false; req.detector = v.toInt(&o); return o; });
        return ok;
    }
    bool HaveType() const { return m_parser.isSet(type); }
    bool BasePeak() const { return m_parser.isSet(basePeak); }
    bool Chromatogram() const { return m_parser.isSet(chromatogram); }
    bool Trace() const { return m_parser.isSet(trace); }

private:
    QCommandLineOption Valued(const char* name) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        m_parser.addOption(option);
        return option;
    }
    // Must stay declared before the options: members are initialised in declaration order, and
    // Valued already uses the parser while they are built.
    QCommandLineParser& m_parser;

public:
    const QCommandLineOption chromatogram, mass, tolerance, unit, filter, type, detector, trace, basePeak;
};

} // namespace tools
