#include "suite/dorvex/raw/MzmlIndex.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mvraw::mzml {

void BuildIndex(std::vector<std::unique_ptr<Batch>>& batches, const RunFacts& facts, const QString& path,
                RawData& d, QStringList& warnings)
{
    QHash<QString, int> filterIndex;
    int precision = -1;
    auto filterOf = [&](const QString& f) {
        auto it = filterIndex.constFind(f);
        if (it != filterIndex.constEnd())
            return *it;
        const int i = int(d.filters.size());
        d.filters.push_back(f);
        d.parsedFilters.emplace_back(f);
        filterIndex.insert(f, i);
        return i;
    };
    auto fmt = [](double v) { return QString::number(v, 'f', 2); };
    const QString polText[3] = {QStringLiteral("- "), QString(), QStringLiteral("+ ")};
    bool anyFileFilter = false;
    double lastTime = 0.0;
    bool missingTime = false;
    for (auto& b : batches) {
        for (size_t i = 0; i < b->items.size(); ++i) {
            const ItemMeta& m = b->items[i];
            DecodedItem& o = b->out[i];
            if (!o.warning.isEmpty())
                warnings << o.warning;
            if (m.isChrom) {
                ChromRec c = o.chrom;
                if (c.kind == CRawfile::kChroOther) {
                    const QString hint = QString::fromStdString(facts.detectorHint).toUpper();
                    if (hint.contains(QLatin1String("UV")) || hint.contains(QLatin1String("ABSORB")) ||
                        hint.contains(QLatin1String("DAD")) || hint.contains(QLatin1String("PDA")))
                        c.kind = CRawfile::kChroAbsorption;
                }
                switch (c.kind) {
                case CRawfile::kChroAbsorption:
                case CRawfile::kChroEmission: c.detector = CRawfile::kDetectorAnalog; break;
                case CRawfile::kChroPressure:
                case CRawfile::kChroFlow: c.detector = CRawfile::kDetectorA2D; break;
                default: c.detector = CRawfile::kDetectorMS; break;
                }
                if (c.kind == CRawfile::kChroSRM || c.kind == CRawfile::kChroSIM) {
                    const QString pol = polText[c.polarity + 1];
                    const QString f = c.kind == CRawfile::kChroSRM
                        ? QStringLiteral("MS2 %1SRM %2 [%3-%3]").arg(pol, fmt(c.precursorMz), fmt(c.productMz))
                        : QStringLiteral("MS1 %1SIM [%2-%2]").arg(pol, fmt(c.precursorMz > 0 ? c.precursorMz : c.productMz));
                    c.filterIndex = filterOf(f);
                }
                d.chroms.push_back(c);
                continue;
            }
            SpectrumRec s = o.spec;
            if (!m.timeSet) {
                s.time = lastTime;
                missingTime = true;
            }
            lastTime = s.time;
            if (!m.id.isEmpty()) {
                s.nativeIdIndex = int(d.nativeIds.size());
                d.nativeIds.push_back(m.id);
            }
            if (s.detector == CRawfile::kDetectorMS) {
                QString f = m.filter.trimmed();
                if (!f.isEmpty()) {
                    anyFileFilter = true;
                    if (!filterIndex.contains(f)) {
                        // The decimals of the masses in the file's own filter texts.
                        static const QRegularExpression sep(QStringLiteral("[\\s\\[\\]@-]+"));
                        for (const QString& w : f.split(sep, Qt::SkipEmptyParts)) {
                            const int dot = w.indexOf(QLatin1Char('.'));
                            bool ok = false;
                            w.toDouble(&ok);
                            if (ok && dot >= 0)
                                precision = std::max(precision, std::min(6, int(w.size() - dot - 1)));
                        }
                    }
                } else {
                    const QString pol = polText[s.polarity + 1];
                    const QString range = m.windowSet ? QStringLiteral(" [%1-%2]").arg(fmt(m.windowLow), fmt(m.windowHigh)) : QString();
                    const int level = s.msLevel;
                    if (m.scanMode == 2)
                        f = QStringLiteral("MS%1 %2SRM %3%4").arg(std::max(level, 2)).arg(pol, fmt(m.precursorMz), range);
                    else if (m.scanMode == 1)
                        f = QStringLiteral("MS%1 %2SIM%3").arg(level).arg(pol, range);
                    else if (level >= 2)
                        f = QStringLiteral("MS%1 %2Full %3%4").arg(level).arg(pol, fmt(m.precursorMz), range);
                    else
                        f = QStringLiteral("MS%1 %2Full%3").arg(level).arg(pol, range);
                }
                s.filterIndex = filterOf(f);
            }
            d.spectra.push_back(s);
        }
        for (Block& blk : b->blocks) {
            d.decodedBytes += qint64(blk.size) * 12;
            d.blocks.push_back(std::move(blk));
        }
        b.reset();
    }
    batches.clear();
    if (missingTime)
        warnings << QStringLiteral("some spectra have no scan start time; the previous spectrum's time is used");
    const qint64 nSpec = qint64(d.spectra.size());
    const qint64 nChrom = qint64(d.chroms.size());
    if (facts.declaredSpectra >= 0 && facts.declaredSpectra != nSpec)
        warnings << QStringLiteral("the spectrum list declares %1 spectra and holds %2").arg(facts.declaredSpectra).arg(nSpec);
    if (facts.declaredChroms >= 0 && facts.declaredChroms != nChrom)
        warnings << QStringLiteral("the chromatogram list declares %1 chromatograms and holds %2").arg(facts.declaredChroms).arg(nChrom);
    for (size_t i = 0; i < facts.spectrumIndices.size(); ++i)
        if (facts.spectrumIndices[i] != qint64(i)) {
            warnings << QStringLiteral("spectrum index attributes are not numbered from 0 in order; file order is used");
            break;
        }
    for (size_t i = 0; i < facts.chromIndices.size(); ++i)
        if (facts.chromIndices[i] != qint64(i)) {
            warnings << QStringLiteral("chromatogram index attributes are not numbered from 0 in order; file order is used");
            break;
        }
    d.massPrecision = anyFileFilter ? std::max(2, precision) : 2;

    // Scans per detector in time order (stable: file order for equal times).
    for (size_t i = 0; i < d.spectra.size(); ++i)
        d.scansByDetector[d.spectra[i].detector].push_back(int(i));
    for (auto& v : d.scansByDetector)
        std::stable_sort(v.begin(), v.end(), [&](int a, int b) { return d.spectra[size_t(a)].time < d.spectra[size_t(b)].time; });

    // Summary.
    CRawfileInfo& info = d.info;
    const QFileInfo fi(path);
    info.fileName = path;
    info.fileSize = fi.size();
    info.fileModified = fi.lastModified().toUTC();
    for (const RunFacts::Sample& s : facts.samples)
        if (!facts.haveSampleRef || s.id == facts.sampleRef || facts.samples.size() == 1) {
            info.sampleName = s.name;
            info.sampleComment = s.comment;
            info.sampleId = s.id;
            break;
        }
    double t0 = std::numeric_limits<double>::infinity(), t1 = -t0;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const SpectrumRec& s : d.spectra) {
        t0 = std::min(t0, s.time);
        t1 = std::max(t1, s.time);
        info.detectorMask |= 1 << s.detector;
        if (s.detector == CRawfile::kDetectorMS && s.highMass > 0) {
            lo = std::min(lo, s.lowMass);
            hi = std::max(hi, s.highMass);
        }
    }
    for (const ChromRec& c : d.chroms) {
        if (c.count) {
            t0 = std::min(t0, c.t[0]);
            t1 = std::max(t1, c.t[c.count - 1]);
        }
        info.detectorMask |= 1 << c.detector;
    }
    info.runStart = std::isfinite(t0) ? t0 : 0.0;
    info.runEnd = std::isfinite(t1) ? t1 : 0.0;
    info.lowMass = std::isfinite(lo) ? lo : 0.0;
    info.highMass = std::isfinite(hi) ? hi : 0.0;
    info.numSpectra = int(nSpec);
    info.numChromatograms = int(nChrom);
    info.massPrecision = d.massPrecision;
    info.headerValue = (nSpec + nChrom) > 0 ? 8 : 0;
}

}  // namespace mvraw::mzml
