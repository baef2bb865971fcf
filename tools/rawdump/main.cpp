// rawdump FILE [options]: prints a raw data file's summary, a stored chromatogram, an
// extracted trace or a spectrum as tab-separated text (times in minutes).

#include "platform/FileReplace.h"
#include "suite/dorvex/raw/RawData.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "tools/ToolOptions.h"
#include "tools/TraceOptions.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <algorithm>

namespace {

// The text is passed to ParseOptions as a fixed string, so an option added to the parser has to be
// added here by hand as well.
const char* const kUsage =
    "usage: rawdump FILE [--chromatogram N | --trace | --spectrum-at RT] [options]\n"
    "  (no option)             summary as key<TAB>value lines (total signal: MS scans)\n"
    "  --chromatogram N        stored chromatogram N (0-based) as time<TAB>intensity\n"
    "  --trace                 extracted trace as time<TAB>intensity, with\n"
    "      --mass LOW[-HIGH][,LOW[-HIGH]...]   mass (or wavelength) ranges; none = total signal\n"
    "      --tolerance T       widening of each mass range (default 0)\n"
    "      --unit mmu|ppm      tolerance unit (default mmu)\n"
    "      --filter TEXT       scan filter (default: every scan)\n"
    "      --type N            trace type (default 0 with ranges, else 1; PDA 21/22)\n"
    "      --detector N        0 MS, 1 analog, 2 A/D, 3 PDA, 4 channel (default 0)\n"
    "      --base-peak         largest intensity in the ranges instead of the sum\n"
    "  --spectrum-at RT        spectrum nearest RT minutes as mz<TAB>intensity\n"
    "      --filter TEXT, --detector N as above\n";

// Formats with up to 10 significant digits and no trailing zeros, switching to an exponent for
// large or tiny values: 0.5 gives "0.5" and 12345678901 gives "1.23456789e+10". QString::number
// ignores the locale, so the decimal sign is a point on each system.
QString Num(double v)
{
    return QString::number(v, 'g', 10);
}

}  // namespace

int main(int argc, char** argv)
{
    platform::IgnoreFileSizeSignal();   // a write past ulimit -f fails with EFBIG
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    const tools::TraceOptions traceOptions(parser);
    const QCommandLineOption spectrumAt(QStringLiteral("spectrum-at"), QString(), QStringLiteral("value"));
    // Has to be registered before ParseOptions runs, or the parser would reject the option as
    // unknown.
    parser.addOption(spectrumAt);
    // A code of 0 or more ends the program with that exit status; a negative one lets it go on.
    // The first() below is invalid on an empty list, so it relies on this call to stop a run
    // without FILE.
    if (const int code = tools::ParseOptions(parser, app.arguments(), "rawdump", kUsage, 1, 1); code >= 0)
        return code;
    const QString file = parser.positionalArguments().first();
    int chromIndex = -1;
    double rt = 0.0;
    CRawTraceRequest req;
    // From here on, status 2 stands for a bad command line and status 1 for a file or data that
    // could not be read.
    if (!traceOptions.Read("rawdump", req, chromIndex, err))
        return 2;
    const bool haveType = traceOptions.HaveType(), basePeak = traceOptions.BasePeak();
    // Later tests overwrite earlier ones: --spectrum-at wins over the other two, and
    // --chromatogram wins over --trace. With none of them set the summary is printed.
    QString mode = QStringLiteral("summary");
    if (traceOptions.Chromatogram())
        mode = QStringLiteral("chromatogram");
    else if (traceOptions.Trace())
        mode = QStringLiteral("trace");
    if (parser.isSet(spectrumAt)) {
        mode = QStringLiteral("spectrum");
        bool ok = false;
        rt = parser.value(spectrumAt).toDouble(&ok);
        if (!ok) {
            err << "rawdump: bad value for --spectrum-at: " << parser.value(spectrumAt) << "\n";
            return 2;
        }
    }
    // The constructor has no return value, so a failed open shows only through IsError, which must
    // be tested before the file is used.
    CRawfile raw(file, 0);
    if (raw.IsError()) {
        err << "rawdump: " << raw.GetErrorMessage() << "\n";
        return 1;
    }
    if (mode == QLatin1String("summary")) {
        const CRawfileInfo& info = raw.Info();
        const CRawRunHeader h = raw.GetRunHeader();
        out << "file\t" << raw.FileName() << "\n";
        out << "spectra\t" << info.numSpectra << "\n";
        out << "chromatograms\t" << info.numChromatograms << "\n";
        QStringList levels;
        QList<int> seen;
        double total = 0.0;
        // Scan numbers start at 1 and include the last one. One pass sums the signal and collects
        // the distinct MS levels.
        for (int s = 1; s <= raw.NumScans(CRawfile::kDetectorMS); ++s) {
            CRawScanInfo si;
            raw.GetScanInfo(s, si, CRawfile::kDetectorMS);
            total += si.totalSignal;
            if (!seen.contains(si.msLevel))
                seen << si.msLevel;
        }
        // Levels were collected in scan order; scans of level 2, 1, 2 are printed as "1,2".
        std::sort(seen.begin(), seen.end());
        for (int l : seen)
            levels << QString::number(l);
        out << "ms levels\t" << levels.join(QLatin1Char(',')) << "\n";
        const QList<CFilter> filters = raw.GetFilters(-1, -1);
        out << "filters\t" << filters.size() << "\n";
        for (const CFilter& f : filters)
            out << "filter\t" << f.GetFilterString(-1, -1, 2) << "\n";
        QStringList dets;
        // Prints the detector numbers used by --detector, so a file with MS and PDA data gives
        // "0,3".
        for (int d = 0; d <= 4; ++d)
            if (raw.HasDetector(d))
                dets << QString::number(d);
        out << "detectors\t" << dets.join(QLatin1Char(',')) << "\n";
        out << "run start\t" << Num(info.runStart) << "\n";
        out << "run end\t" << Num(info.runEnd) << "\n";
        out << "mass range\t" << Num(h.lowMass) << "-" << Num(h.highMass) << "\n";
        // The key is printed even without a valid date, with an empty value, so a reader of the
        // output still finds the line.
        out << "acquisition date\t"
            << (info.acquisitionDate.isValid() ? info.acquisitionDate.toString(Qt::ISODate) : QString()) << "\n";
        out << "sample name\t" << info.sampleName << "\n";
        // A line break inside the comment would split the key and value line, so it is written as
        // a backslash and an n. The replacement works on a copy because info is const.
        out << "sample comment\t" << QString(info.sampleComment).replace(QLatin1Char('\n'), QLatin1String("\\n")) << "\n";
        out << "total signal\t" << Num(total) << "\n";
        out << "decoded bytes\t" << raw.DecodedBytes() << "\n";
        // Data() may be null, which counts as no warnings.
        const QStringList w = raw.Data() ? raw.Data()->warnings : QStringList();
        out << "warnings\t" << w.size() << "\n";
        for (const QString& t : w)
            out << "warning\t" << t << "\n";
        return 0;
    }
    // The three remaining modes each fill x and y, which the loop at the end prints. It runs over
    // the size of x, so y must be at least as long.
    std::vector<double> x, y;
    if (mode == QLatin1String("chromatogram")) {
        if (!raw.GetChromatogram(chromIndex, x, y)) {
            err << "rawdump: the file has no chromatogram " << chromIndex << " (it has " << raw.NumChromatograms()
                << ")\n";
            return 1;
        }
    } else if (mode == QLatin1String("trace")) {
        // Without an explicit type, ranges select 0 (PDA 21) and no ranges select 1 (PDA 22).
        // --base-peak then replaces either with 2 (PDA 23), with or without ranges. An explicit
        // type skips this block, base peak included.
        if (!haveType) {
            const bool pda = req.detector == CRawfile::kDetectorPDA;
            req.trace.traceType = req.trace.ranges.empty() ? (pda ? 22 : 1) : (pda ? 21 : 0);
            if (basePeak)
                req.trace.traceType = pda ? 23 : 2;
        }
        QString e;
        if (!raw.GetTrace(req, x, y, &e)) {
            err << "rawdump: " << e << "\n";
            return 1;
        }
    } else {
        std::vector<float> yf;
        int scan = 0;
        // The filter and detector come from the same request that traceOptions filled, which is
        // why --filter and --detector also work with --spectrum-at.
        if (!raw.GetSpectrumAtTime(rt, req.filter, CRawfile::kNearestScan, x, yf, &scan, req.detector)) {
            err << "rawdump: no spectrum near " << Num(rt) << " minutes\n";
            return 1;
        }
        // Spectrum intensities arrive as float and are widened to double for the shared print
        // loop.
        y.assign(yf.begin(), yf.end());
    }
    for (size_t i = 0; i < x.size(); ++i)
        out << Num(x[i]) << "\t" << Num(y[i]) << "\n";
    return 0;
}
