// synthraw OUTPUT [options]: writes a synthetic mzML raw data file.

#include "tests/support/MzmlWriter.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

namespace {

const char* const kUsage =
    "usage: synthraw OUTPUT [options]\n"
    "  --scans N              MS1 scans (default 600)\n"
    "  --rt START-END         run time in minutes (default 0-10)\n"
    "  --mz LOW-HIGH          scan range (default 100-1000)\n"
    "  --analyte MZ[,MZ...]@RT:HEIGHT[:SIGMA[:TAU]]   an analyte (repeatable); SIGMA, TAU in minutes\n"
    "  --noise-points N       noise points per scan (default 0)\n"
    "  --noise LEVEL          noise amplitude (default 0)\n"
    "  --baseline B           constant baseline of the noise points\n"
    "  --drift D              baseline drift per minute\n"
    "  --seed S               noise seed (default 1)\n"
    "  --uv-spectra           add PDA spectra\n"
    "  --uv-chromatogram NM   add an absorption chromatogram at NM\n"
    "  --uv-band NM@RT:HEIGHT[:SIGMA]  a UV band (repeatable)\n"
    "  --srm Q1/Q3@RT:HEIGHT[:SIGMA]   an SRM chromatogram (repeatable)\n"
    "  --srm-points N         points per SRM chromatogram (default 300 when --srm is given)\n"
    "  --no-zlib --mz32 --int64 --no-index --gzip --no-filter --seconds --no-tic\n"
    "  --sample NAME  --comment TEXT\n";

bool Pair(const QString& s, double& a, double& b)
{
    const int dash = s.indexOf(QLatin1Char('-'), 1);
    if (dash < 0)
        return false;
    bool ok1 = false, ok2 = false;
    a = s.left(dash).toDouble(&ok1);
    b = s.mid(dash + 1).toDouble(&ok2);
    return ok1 && ok2;
}

// "X@RT:HEIGHT[:SIGMA[:TAU]]" -> X text and the peak.
bool PeakSpec(const QString& s, QString& head, MzmlPeak& p)
{
    const int at = s.indexOf(QLatin1Char('@'));
    if (at <= 0)
        return false;
    head = s.left(at);
    const QStringList f = s.mid(at + 1).split(QLatin1Char(':'));
    if (f.size() < 2 || f.size() > 4)
        return false;
    bool ok = true, o = false;
    p.rt = f[0].toDouble(&o); ok = ok && o;
    p.height = f[1].toDouble(&o); ok = ok && o;
    if (f.size() > 2) { p.sigma = f[2].toDouble(&o); ok = ok && o; }
    if (f.size() > 3) { p.tau = f[3].toDouble(&o); ok = ok && o; }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.contains(QStringLiteral("--help"))) {
        err << kUsage;
        return args.isEmpty() ? 2 : 0;
    }
    MzmlWriter w;
    MzmlWriterOptions& o = w.options;
    QString out;
    bool srmPointsGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        QString v;
        auto value = [&]() {
            if (i + 1 >= args.size())
                return false;
            v = args[++i];
            return true;
        };
        bool ok = true;
        if (a == QLatin1String("--scans")) { ok = value(); o.numScans = v.toInt(&ok); }
        else if (a == QLatin1String("--rt")) { ok = value() && Pair(v, o.rtStart, o.rtEnd); }
        else if (a == QLatin1String("--mz")) { ok = value() && Pair(v, o.mzLow, o.mzHigh); }
        else if (a == QLatin1String("--analyte")) {
            QString head;
            MzmlPeak p;
            ok = value() && PeakSpec(v, head, p);
            MzmlAnalyte an;
            for (const QString& m : head.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool o2 = false;
                an.mz.push_back(m.toDouble(&o2));
                ok = ok && o2;
            }
            an.rt = p.rt; an.height = p.height; an.sigma = p.sigma; an.tau = p.tau;
            an.name = QStringLiteral("A%1").arg(w.Analytes().size() + 1);
            if (ok) w.AddAnalyte(an);
        }
        else if (a == QLatin1String("--noise-points")) { ok = value(); o.gridPoints = v.toInt(&ok); }
        else if (a == QLatin1String("--noise")) { ok = value(); o.noiseLevel = v.toDouble(&ok); }
        else if (a == QLatin1String("--baseline")) { ok = value(); o.baseline = v.toDouble(&ok); }
        else if (a == QLatin1String("--drift")) { ok = value(); o.drift = v.toDouble(&ok); }
        else if (a == QLatin1String("--seed")) { ok = value(); o.seed = v.toUInt(&ok); }
        else if (a == QLatin1String("--uv-spectra")) o.uvSpectra = true;
        else if (a == QLatin1String("--uv-chromatogram")) { ok = value(); o.uvChromatogram = true; o.uvWavelength = v.toDouble(&ok); }
        else if (a == QLatin1String("--uv-band")) {
            QString head;
            MzmlUvAnalyte u;
            ok = value() && PeakSpec(v, head, u.peak);
            bool o2 = false;
            u.lambdaMax = head.toDouble(&o2);
            ok = ok && o2;
            if (ok) w.AddUvAnalyte(u);
        }
        else if (a == QLatin1String("--srm")) {
            QString head;
            MzmlSrmTransition t;
            ok = value() && PeakSpec(v, head, t.peak);
            const QStringList q = head.split(QLatin1Char('/'));
            bool o1 = false, o2 = false;
            if (q.size() == 2) { t.precursor = q[0].toDouble(&o1); t.product = q[1].toDouble(&o2); }
            ok = ok && o1 && o2;
            if (ok) w.AddSrm(t);
        }
        else if (a == QLatin1String("--srm-points")) { ok = value(); o.srmPoints = v.toInt(&ok); srmPointsGiven = true; }
        else if (a == QLatin1String("--no-zlib")) o.zlib = false;
        else if (a == QLatin1String("--mz32")) o.mz64 = false;
        else if (a == QLatin1String("--int64")) o.intensity64 = true;
        else if (a == QLatin1String("--no-index")) o.indexed = false;
        else if (a == QLatin1String("--gzip")) o.gzip = true;
        else if (a == QLatin1String("--no-filter")) o.writeFilterString = false;
        else if (a == QLatin1String("--seconds")) o.timeInSeconds = true;
        else if (a == QLatin1String("--no-tic")) o.writeTic = false;
        else if (a == QLatin1String("--sample")) { ok = value(); o.sampleName = v; }
        else if (a == QLatin1String("--comment")) { ok = value(); o.sampleComment = v; }
        else if (a.startsWith(QLatin1String("--"))) { err << "synthraw: unknown option " << a << "\n" << kUsage; return 2; }
        else if (out.isEmpty()) out = a;
        else { err << "synthraw: more than one output given\n"; return 2; }
        if (!ok) {
            err << "synthraw: bad or missing value for " << a << "\n";
            return 2;
        }
    }
    if (out.isEmpty()) {
        err << kUsage;
        return 2;
    }
    if (!srmPointsGiven && o.srmPoints == 0)
        o.srmPoints = 300;
    QString e;
    if (!w.Write(out, &e)) {
        err << "synthraw: " << e << "\n";
        return 1;
    }
    return 0;
}
