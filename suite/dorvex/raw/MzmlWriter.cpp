/*
 * Writes a synthetic mzML file computed from the analytes, UV bands and SRM transitions held by
 * the writer. Write asks the time and Expected functions for each point, so those functions give
 * the noise-free signal behind the file's contents. The whole document is built in memory,
 * strictly front to back: the index needs the byte offset of each element as it is appended, and
 * the checksum covers what has been appended before it. The scan loop also collects the sums that
 * later become the TIC chromatogram. Compression and the write to disk come last, on the finished
 * text.
 */
#include "suite/dorvex/raw/MzmlWriter.h"

#include <QCryptographicHash>
#include <QSaveFile>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Small deterministic generator (splitmix64): the same seed gives the same file on
// every platform and library.
struct Rng {
    quint64 s;
    explicit Rng(quint64 seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    quint64 Next()
    {
        // The state moves by a fixed step and the output is a scrambled copy of it. The unsigned
        // products wrap modulo 2^64, which the method relies on.
        quint64 z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
    // result lies in [0, 1): the largest value is 1 - 2^-53.
    double Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
};

// 17 significant digits bring any finite double back to the same bits when the text is parsed.
QByteArray Num(double v)
{
    return QByteArray::number(v, 'g', 17);
}

// Line breaks and tabs become character references because an XML parser turns the bare characters
// in an attribute into spaces. Apostrophes can stay, as the attributes here are written in double
// quotes.
QByteArray Escape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\n': out += QLatin1String("&#10;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        case '\t': out += QLatin1String("&#9;"); break;
        default: out += c;
        }
    }
    return out.toUtf8();
}

// A null value leaves the attribute out, while an empty but non-null one writes value="". Name and
// value go in unescaped, so text that may hold markup characters has to pass through Escape first.
QByteArray Cv(const char* acc, const char* name, const QByteArray& value = {},
              const char* unitAcc = nullptr, const char* unitName = nullptr)
{
    QByteArray s = "<cvParam cvRef=\"MS\" accession=\"";
    s += acc;
    s += "\" name=\"";
    s += name;
    s += '"';
    if (!value.isNull()) {
        s += " value=\"";
        s += value;
        s += '"';
    }
    if (unitAcc) {
        s += " unitCvRef=\"";
        // The vocabulary is the prefix of the accession: "UO:0000031" gives "UO", "MS:1000040"
        // gives "MS".
        s += QByteArray(unitAcc).left(2);
        s += "\" unitAccession=\"";
        s += unitAcc;
        s += "\" unitName=\"";
        s += unitName;
        s += '"';
    }
    s += "/>\n";
    return s;
}

// Compresses in a single call, which works only if the output has room for everything;
// deflateBound gives that size. `out` holds a usable result only when true is returned.
bool Deflate(const QByteArray& in, QByteArray& out, bool gzipWrapper, int level)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    // 15 selects the zlib format that binary arrays use, 31 (15 + 16) the gzip format for the
    // whole file.
    if (deflateInit2(&zs, level, Z_DEFLATED, gzipWrapper ? 31 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out.resize(qsizetype(deflateBound(&zs, uLong(in.size()))) + 64);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = uInt(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    // With Z_FINISH only Z_STREAM_END means that all input was taken and the trailer written. The
    // length is read before deflateEnd, and the stream is freed on either outcome.
    const int rc = deflate(&zs, Z_FINISH);
    const qsizetype n = qsizetype(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return false;
    out.resize(n);
    return true;
}

// One binary array element: cvParams for type and compression, then the base64 text.
QByteArray BinaryArray(const std::vector<double>& v, bool as64, bool zlib, const char* arrAcc,
                       const char* arrName, const char* unitAcc, const char* unitName)
{
    QByteArray raw;
    if (as64) {
        raw.resize(qsizetype(v.size() * 8));
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!v.empty())
            std::memcpy(raw.data(), v.data(), v.size() * 8);
    } else {
        raw.resize(qsizetype(v.size() * 4));
        for (size_t i = 0; i < v.size(); ++i) {
            const float f = float(v[i]);
            std::memcpy(raw.data() + i * 4, &f, 4);
        }
    }
    QByteArray packed;
    if (zlib) {
        if (!Deflate(raw, packed, false, Z_DEFAULT_COMPRESSION))
            packed.clear();
    } else {
        packed = raw;
    }
    // encodedLength counts base64 characters, not bytes: three uncompressed doubles are 24 bytes
    // and 32 characters. The text stands in <binary> without any white space, so the closing tag
    // follows after exactly that many characters, as Scanner::SkipText requires.
    const QByteArray b64 = packed.toBase64();
    QByteArray s = "<binaryDataArray encodedLength=\"" + QByteArray::number(b64.size()) + "\">\n";
    s += as64 ? Cv("MS:1000523", "64-bit float") : Cv("MS:1000521", "32-bit float");
    s += zlib ? Cv("MS:1000574", "zlib compression") : Cv("MS:1000576", "no compression");
    s += Cv(arrAcc, arrName, QByteArray(), unitAcc, unitName);
    s += "<binary>" + b64 + "</binary>\n</binaryDataArray>\n";
    return s;
}

QByteArray Fixed(double v, int decimals) { return QByteArray::number(v, 'f', decimals); }

}  // namespace

// Both ends of the range are hit, so n scans span n - 1 intervals: five scans from 0 to 10 fall at
// 0, 2.5, 5, 7.5 and 10. A single scan sits at the start, which also avoids dividing by zero.
double MzmlWriter::ScanTime(int i) const
{
    if (options.numScans <= 1)
        return options.rtStart;
    return options.rtStart + i * (options.rtEnd - options.rtStart) / (options.numScans - 1);
}

// Same spacing rule as ScanTime but with its own number of points, so the SRM traces need not
// share the time grid of the scans.
double MzmlWriter::SrmTime(int i) const
{
    if (options.srmPoints <= 1)
        return options.rtStart;
    return options.rtStart + i * (options.rtEnd - options.rtStart) / (options.srmPoints - 1);
}

// The result is relative and callers multiply it by a height; a Gaussian reaches 1 at p.rt.
// Without a width the peak is a spike, seen only at a time exactly equal to p.rt.
double MzmlWriter::PeakShape(const MzmlPeak& p, double t)
{
    if (p.sigma <= 0)
        return t == p.rt ? 1.0 : 0.0;
    const double z = (t - p.rt) / p.sigma;
    if (p.tau <= 0)
        return std::exp(-0.5 * z * z);
    // Exponentially modified Gaussian, scaled so that tau -> 0 gives the Gaussian:
    //   (sigma/tau) sqrt(pi/2) exp(0.5 (sigma/tau)^2 - (t - rt)/tau) erfc((sigma/tau - z)/sqrt 2)
    const double r = p.sigma / p.tau;
    const double arg = (r - z) / std::sqrt(2.0);
    // For large arguments use the asymptotic form of exp(x^2) erfc(x) to avoid overflow.
    if (arg > 20.0) {
        // The exponent of the exact form equals arg^2 - z^2/2, so the first terms of the series
        // for exp(x^2) erfc(x) leave only exp(-z^2/2), which cannot overflow. With sigma 0.1 and
        // tau 0.002 at t = rt, r is 50 and arg about 35.4: the exact form would multiply an
        // infinite exp by an erfc of 0 and give NaN, while this one gives 0.9996.
        const double e = std::exp(-0.5 * z * z);
        return e * r / (arg * std::sqrt(2.0)) * (1.0 - 1.0 / (2.0 * arg * arg));
    }
    return r * std::sqrt(M_PI / 2.0) * std::exp(0.5 * r * r - (t - p.rt) / p.tau) * std::erfc(arg);
}

// Unknown analytes or ions give 0. An ion without an entry in `relative` counts as 1. Height 1000,
// relative 0.3 and a shape of 0.5 give 150; values below minIntensity become 0, and Write then
// leaves the point out of the spectrum.
double MzmlWriter::ExpectedIntensity(int analyte, int ion, double t) const
{
    if (analyte < 0 || analyte >= int(m_analytes.size()))
        return 0.0;
    const MzmlAnalyte& a = m_analytes[size_t(analyte)];
    if (ion < 0 || ion >= int(a.mz.size()))
        return 0.0;
    const double rel = ion < int(a.relative.size()) ? a.relative[size_t(ion)] : 1.0;
    const double v = a.height * rel * PeakShape(a.Peak(), t);
    return v >= options.minIntensity ? v : 0.0;
}

// The bands add up on a baseline that drifts linearly in time; each is a Gaussian in wavelength
// times a peak in time. A band without a width has d = 0 and absorbs equally at every wavelength.
// No intensity threshold applies here.
double MzmlWriter::ExpectedAbsorbance(double w, double t) const
{
    double sum = options.baseline + options.drift * t;
    for (const MzmlUvAnalyte& u : m_uv) {
        const double d = u.bandWidth > 0 ? (w - u.lambdaMax) / u.bandWidth : 0.0;
        sum += u.peak.height * std::exp(-0.5 * d * d) * PeakShape(u.peak, t);
    }
    return sum;
}

// As in ExpectedIntensity an unknown index gives 0, but neither minIntensity nor the background is
// applied.
double MzmlWriter::ExpectedSrm(int transition, double t) const
{
    if (transition < 0 || transition >= int(m_srm.size()))
        return 0.0;
    return m_srm[size_t(transition)].peak.height * PeakShape(m_srm[size_t(transition)].peak, t);
}

bool MzmlWriter::Write(const QString& path, QString* error) const
{
    const MzmlWriterOptions& o = options;
    // Background points need a grid and at least one term that is not zero. Asking for gridPoints
    // first also keeps the step below from dividing by zero.
    const bool noise = o.gridPoints > 0 && (o.noiseLevel > 0 || o.baseline != 0 || o.drift != 0);
    const char* pol = o.positive ? "+" : "-";
    // The generator is local to the call, so writing twice with unchanged settings repeats the
    // same noise.
    Rng rng(o.seed);

    // Held as UTF-8 bytes, so that doc.size() is a byte offset even when names contain other than
    // ASCII characters.
    QByteArray doc;
    doc.reserve(1 << 20);
    doc += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    if (o.indexed)
        doc += "<indexedmzML xmlns=\"http://psi.hupo.org/ms/mzml\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
    doc += "<mzML xmlns=\"http://psi.hupo.org/ms/mzml\" version=\"1.1.0\" id=\"" + Escape(o.runId) + "\">\n";
    doc += "<cvList count=\"2\">\n"
           "<cv id=\"MS\" fullName=\"Proteomics Standards Initiative Mass Spectrometry Ontology\" "
           "URI=\"https://raw.githubusercontent.com/HUPO-PSI/psi-ms-CV/master/psi-ms.obo\"/>\n"
           "<cv id=\"UO\" fullName=\"Unit Ontology\" "
           "URI=\"http://ontologies.berkeleybop.org/uo.obo\"/>\n</cvList>\n";
    doc += "<fileDescription>\n<fileContent>\n";
    if (o.numScans > 0)
        doc += Cv("MS:1000579", "MS1 spectrum");
    if (o.uvSpectra)
        doc += Cv("MS:1000804", "electromagnetic radiation spectrum");
    doc += "</fileContent>\n</fileDescription>\n";
    doc += "<sampleList count=\"1\">\n<sample id=\"" + Escape(o.sampleId) + "\" name=\"" +
           Escape(o.sampleName) + "\">\n";
    if (!o.sampleComment.isEmpty())
        doc += "<userParam name=\"description\" type=\"xsd:string\" value=\"" + Escape(o.sampleComment) + "\"/>\n";
    doc += "</sample>\n</sampleList>\n";
    doc += "<softwareList count=\"1\">\n<software id=\"synthraw\" version=\"1.0\">\n" +
           Cv("MS:1000799", "custom unreleased software tool", "synthraw") + "</software>\n</softwareList>\n";
    doc += "<instrumentConfigurationList count=\"1\">\n<instrumentConfiguration id=\"IC1\">\n" +
           Cv("MS:1000031", "instrument model", "Synthetic") + "</instrumentConfiguration>\n"
           "</instrumentConfigurationList>\n";
    doc += "<dataProcessingList count=\"1\">\n<dataProcessing id=\"dp1\">\n"
           "<processingMethod order=\"0\" softwareRef=\"synthraw\">\n" +
           Cv("MS:1000544", "Conversion to mzML") + "</processingMethod>\n</dataProcessing>\n"
           "</dataProcessingList>\n";
    doc += "<run id=\"" + Escape(o.runId) + "\" defaultInstrumentConfigurationRef=\"IC1\" sampleRef=\"" +
           Escape(o.sampleId) + "\"";
    // An invalid time leaves the attribute out. The conversion to UTC makes the ISO text end in
    // 'Z', so the stamp does not depend on the local time zone.
    if (o.startTimeStamp.isValid())
        doc += " startTimeStamp=\"" + o.startTimeStamp.toUTC().toString(Qt::ISODate).toLatin1() + "\"";
    doc += ">\n";

    std::vector<std::pair<QByteArray, qint64>> specOffsets, chromOffsets;
    // There is one UV spectrum for each MS scan, taken at the same times.
    const int nUv = o.uvSpectra ? o.numScans : 0;
    const int nSpec = o.numScans + nUv;
    std::vector<double> ticTimes, ticValues;
    std::vector<double> x, y;
    std::vector<std::pair<double, double>> pts;
    const char* timeUnitAcc = o.timeInSeconds ? "UO:0000010" : "UO:0000031";
    const char* timeUnitName = o.timeInSeconds ? "second" : "minute";
    // Times are kept in minutes throughout and are scaled only where they are written, for spectra
    // as well as chromatograms. Scaling them earlier would also shift the peaks, whose times are
    // compared in the same unit.
    const double timeScale = o.timeInSeconds ? 60.0 : 1.0;
    if (nSpec > 0) {
        doc += "<spectrumList count=\"" + QByteArray::number(nSpec) + "\" defaultDataProcessingRef=\"dp1\">\n";
        // The index runs on across both kinds of spectra while the ids start again: with three
        // scans, scan=1 to scan=3 have indices 0 to 2 and pda=1 to pda=3 have 3 to 5.
        int index = 0;
        for (int i = 0; i < o.numScans; ++i) {
            const double t = ScanTime(i);
            pts.clear();
            for (size_t a = 0; a < m_analytes.size(); ++a)
                for (size_t k = 0; k < m_analytes[a].mz.size(); ++k) {
                    const double v = ExpectedIntensity(int(a), int(k), t);
                    if (v > 0)
                        pts.emplace_back(m_analytes[a].mz[k], v);
                }
            if (noise) {
                const double step = (o.mzHigh - o.mzLow) / o.gridPoints;
                for (int j = 0; j < o.gridPoints; ++j) {
                    // Each grid cell gets one point at a random place inside it. From 100 to 1000
                    // with 9000 cells the step is 0.1, and point 5 falls between 100.5 and 100.6.
                    // Position is drawn before height; changing the order or number of draws
                    // changes the file that a seed gives.
                    const double mz = o.mzLow + (j + rng.Uniform()) * step;
                    // Whole detector counts, as an instrument reports them.
                    const double v = std::floor(o.baseline + o.drift * t + o.noiseLevel * rng.Uniform());
                    pts.emplace_back(mz, v);
                }
            }
            // Analyte and background points were appended separately and must be in m/z order
            // together. A stable sort fixes the order of equal m/z values, so the file does not
            // depend on the library's sorting method.
            std::stable_sort(pts.begin(), pts.end(),
                             [](const auto& p, const auto& q) { return p.first < q.first; });
            x.resize(pts.size());
            y.resize(pts.size());
            double tic = 0.0;
            for (size_t j = 0; j < pts.size(); ++j) {
                x[j] = pts[j].first;
                // Rounded to the stored precision before summing, so the total ion current is the
                // sum of the values that the file really holds.
                y[j] = o.intensity64 ? pts[j].second : double(float(pts[j].second));
                tic += y[j];
            }
            ticTimes.push_back(t);
            ticValues.push_back(tic);
            const QByteArray id = "scan=" + QByteArray::number(i + 1);
            // Taken before the element is appended, so the offset points at its '<'.
            specOffsets.emplace_back(id, doc.size());
            doc += "<spectrum index=\"" + QByteArray::number(index++) + "\" id=\"" + id +
                   "\" defaultArrayLength=\"" + QByteArray::number(qulonglong(x.size())) + "\">\n";
            doc += Cv("MS:1000511", "ms level", "1");
            doc += Cv("MS:1000579", "MS1 spectrum");
            doc += o.positive ? Cv("MS:1000130", "positive scan") : Cv("MS:1000129", "negative scan");
            doc += Cv("MS:1000127", "centroid spectrum");
            doc += Cv("MS:1000285", "total ion current", Num(tic));
            doc += "<scanList count=\"1\">\n" + Cv("MS:1000795", "no combination") + "<scan>\n";
            doc += Cv("MS:1000016", "scan start time", Num(t * timeScale), timeUnitAcc, timeUnitName);
            // For a positive scan from 100 to 1000 this reads "MS1 + Full [100.00-1000.00]".
            if (o.writeFilterString)
                doc += Cv("MS:1000512", "filter string",
                          QByteArray("MS1 ") + pol + " Full [" + Fixed(o.mzLow, 2) + "-" + Fixed(o.mzHigh, 2) + "]");
            doc += "<scanWindowList count=\"1\">\n<scanWindow>\n" +
                   Cv("MS:1000501", "scan window lower limit", Num(o.mzLow), "MS:1000040", "m/z") +
                   Cv("MS:1000500", "scan window upper limit", Num(o.mzHigh), "MS:1000040", "m/z") +
                   "</scanWindow>\n</scanWindowList>\n</scan>\n</scanList>\n";
            doc += "<binaryDataArrayList count=\"2\">\n";
            doc += BinaryArray(x, o.mz64, o.zlib, "MS:1000514", "m/z array", "MS:1000040", "m/z");
            doc += BinaryArray(y, o.intensity64, o.zlib, "MS:1000515", "intensity array", "MS:1000131",
                               "number of detector counts");
            doc += "</binaryDataArrayList>\n</spectrum>\n";
        }
        for (int i = 0; i < nUv; ++i) {
            const double t = ScanTime(i);
            x.clear();
            y.clear();
            // The wavelength is built up by repeated addition, whose rounding could push the last
            // one just above uvHigh; the small tolerance keeps it. From 200 to 400 in steps of 2
            // this gives 101 points.
            for (double w = o.uvLow; w <= o.uvHigh + 1e-9; w += o.uvStep) {
                x.push_back(w);
                y.push_back(o.intensity64 ? ExpectedAbsorbance(w, t) : double(float(ExpectedAbsorbance(w, t))));
            }
            const QByteArray id = "pda=" + QByteArray::number(i + 1);
            specOffsets.emplace_back(id, doc.size());
            doc += "<spectrum index=\"" + QByteArray::number(index++) + "\" id=\"" + id +
                   "\" defaultArrayLength=\"" + QByteArray::number(qulonglong(x.size())) + "\">\n";
            doc += Cv("MS:1000804", "electromagnetic radiation spectrum");
            doc += Cv("MS:1000128", "profile spectrum");
            doc += "<scanList count=\"1\">\n" + Cv("MS:1000795", "no combination") + "<scan>\n";
            doc += Cv("MS:1000016", "scan start time", Num(t * timeScale), timeUnitAcc, timeUnitName);
            doc += "</scan>\n</scanList>\n<binaryDataArrayList count=\"2\">\n";
            doc += BinaryArray(x, o.mz64, o.zlib, "MS:1000617", "wavelength array", "UO:0000018", "nanometer");
            doc += BinaryArray(y, o.intensity64, o.zlib, "MS:1000515", "intensity array", "UO:0000269",
                               "absorbance unit");
            doc += "</binaryDataArrayList>\n</spectrum>\n";
        }
        doc += "</spectrumList>\n";
    }

    // Transitions without points are not written at all, so they must not be counted either:
    // nChrom becomes the declared count of the list. TIC, UV trace and four transitions give 6.
    const int nSrm = o.srmPoints > 0 ? int(m_srm.size()) : 0;
    const bool tic = o.writeTic && o.numScans > 0;
    const bool uvChrom = o.uvChromatogram && o.numScans > 0;
    const int nChrom = (tic ? 1 : 0) + (uvChrom ? 1 : 0) + nSrm;
    if (nChrom > 0) {
        doc += "<chromatogramList count=\"" + QByteArray::number(nChrom) + "\" defaultDataProcessingRef=\"dp1\">\n";
        int index = 0;
        // Also closes the <chromatogram> element that the caller has opened, so anything else
        // belonging to the element has to be appended first. It scales a copy of the times and
        // stores them as 64-bit values whatever the options say; only the intensities follow
        // intensity64.
        auto chromArrays = [&](const std::vector<double>& t, const std::vector<double>& v) {
            std::vector<double> ts(t);
            for (double& d : ts)
                d *= timeScale;
            doc += "<binaryDataArrayList count=\"2\">\n";
            doc += BinaryArray(ts, true, o.zlib, "MS:1000595", "time array", timeUnitAcc, timeUnitName);
            doc += BinaryArray(v, o.intensity64, o.zlib, "MS:1000515", "intensity array", "MS:1000131",
                               "number of detector counts");
            doc += "</binaryDataArrayList>\n</chromatogram>\n";
        };
        if (tic) {
            chromOffsets.emplace_back("TIC", doc.size());
            doc += "<chromatogram index=\"" + QByteArray::number(index++) + "\" id=\"TIC\" defaultArrayLength=\"" +
                   QByteArray::number(qulonglong(ticTimes.size())) + "\">\n";
            doc += Cv("MS:1000235", "total ion current chromatogram");
            chromArrays(ticTimes, ticValues);
        }
        if (uvChrom) {
            // Uses the same function and times as the UV spectra, so the trace agrees with them at
            // this wavelength. It depends on numScans, not on uvSpectra, and can be written
            // without those spectra.
            std::vector<double> t, v;
            for (int i = 0; i < o.numScans; ++i) {
                t.push_back(ScanTime(i));
                const double a = ExpectedAbsorbance(o.uvWavelength, t.back());
                v.push_back(o.intensity64 ? a : double(float(a)));
            }
            const QByteArray id = "UV " + Fixed(o.uvWavelength, 0) + " nm";
            chromOffsets.emplace_back(id, doc.size());
            doc += "<chromatogram index=\"" + QByteArray::number(index++) + "\" id=\"" + id +
                   "\" defaultArrayLength=\"" + QByteArray::number(qulonglong(t.size())) + "\">\n";
            doc += Cv("MS:1000812", "absorption chromatogram");
            chromArrays(t, v);
        }
        for (int s = 0; s < nSrm; ++s) {
            const MzmlSrmTransition& tr = m_srm[size_t(s)];
            std::vector<double> t, v;
            for (int i = 0; i < o.srmPoints; ++i) {
                t.push_back(SrmTime(i));
                const double a = ExpectedSrm(s, t.back());
                v.push_back(o.intensity64 ? a : double(float(a)));
            }
            const QByteArray id = "SRM SIC Q1=" + Fixed(tr.precursor, 3) + " Q3=" + Fixed(tr.product, 3);
            chromOffsets.emplace_back(id, doc.size());
            doc += "<chromatogram index=\"" + QByteArray::number(index++) + "\" id=\"" + id +
                   "\" defaultArrayLength=\"" + QByteArray::number(qulonglong(t.size())) + "\">\n";
            doc += Cv("MS:1001473", "selected reaction monitoring chromatogram");
            doc += o.positive ? Cv("MS:1000130", "positive scan") : Cv("MS:1000129", "negative scan");
            // The precursor window carries the first mass of the transition and the product window
            // the second, both in full precision; the id above shows them rounded to three
            // decimals.
            doc += "<precursor>\n<isolationWindow>\n" +
                   Cv("MS:1000827", "isolation window target m/z", Num(tr.precursor), "MS:1000040", "m/z") +
                   "</isolationWindow>\n<activation>\n" + Cv("MS:1000133", "collision-induced dissociation") +
                   "</activation>\n</precursor>\n<product>\n<isolationWindow>\n" +
                   Cv("MS:1000827", "isolation window target m/z", Num(tr.product), "MS:1000040", "m/z") +
                   "</isolationWindow>\n</product>\n";
            chromArrays(t, v);
        }
        doc += "</chromatogramList>\n";
    }
    doc += "</run>\n</mzML>\n";
    if (o.indexed) {
        // Remembered before the list is appended, because indexListOffset has to point at the '<'
        // of <indexList>.
        const qint64 indexOffset = doc.size();
        doc += "<indexList count=\"2\">\n<index name=\"spectrum\">\n";
        for (const auto& [id, off] : specOffsets)
            doc += "<offset idRef=\"" + id + "\">" + QByteArray::number(off) + "</offset>\n";
        doc += "</index>\n<index name=\"chromatogram\">\n";
        for (const auto& [id, off] : chromOffsets)
            doc += "<offset idRef=\"" + Escape(QString::fromUtf8(id)) + "\">" + QByteArray::number(off) + "</offset>\n";
        doc += "</index>\n</indexList>\n<indexListOffset>" + QByteArray::number(indexOffset) +
               "</indexListOffset>\n<fileChecksum>";
        // The SHA-1 covers every byte so far, up to and including the opening <fileChecksum> tag.
        // Nothing before this point may change afterwards, or the checksum and the offsets would
        // no longer match.
        doc += QCryptographicHash::hash(doc, QCryptographicHash::Sha1).toHex();
        doc += "</fileChecksum>\n</indexedmzML>\n";
    }

    QByteArray out;
    // Compressed only now: offsets and checksum refer to the plain text, which is what a reader
    // sees after inflating.
    if (o.gzip) {
        if (!Deflate(doc, out, true, Z_DEFAULT_COMPRESSION)) {
            if (error)
                *error = QStringLiteral("cannot compress %1").arg(path);
            return false;
        }
    }
    // QSaveFile writes to a temporary file and puts it in place on commit. A short write returns
    // without committing, so a file already at `path` keeps its old content.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    const QByteArray& data = o.gzip ? out : doc;
    if (f.write(data) != data.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}
