// peakdump FILE TRACE-CHOICE (--from T1 --to T2 | --detect ALGORITHM [--set NAME=VALUE]...)
// Prints the manual-integration peak between two times, or every peak a detector finds,
// as key<TAB>value lines. Exit status 0 on success, 2 for bad arguments or settings,
// 1 when the file cannot be read or has no such trace.

#include "platform/FileReplace.h"
#include "suite/bemrin/PeakCore.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "tools/ToolOptions.h"
#include "tools/TraceOptions.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

// The setting names and algorithm names listed here are matched by plain string comparisons in
// ApplySetting and by the map in main, so a name added or changed in one place has to be changed
// by hand in the other.
const char* const kUsage =
    "usage: peakdump FILE (--chromatogram N | --trace [trace options])\n"
    "                (--from T1 --to T2 | --detect ALGORITHM [--set NAME=VALUE]...)\n"
    "  --chromatogram N        stored chromatogram N (0-based)\n"
    "  --trace                 extracted trace, with\n"
    "      --mass LOW[-HIGH][,LOW[-HIGH]...]   mass (or wavelength) ranges; none = total signal\n"
    "      --tolerance T       widening of each mass range (default 0)\n"
    "      --unit mmu|ppm      tolerance unit (default mmu)\n"
    "      --filter TEXT       scan filter (default: every scan)\n"
    "      --type N            trace type (default 0 with ranges, else 1)\n"
    "      --detector N        0 MS, 1 analog, 2 A/D, 3 PDA, 4 channel (default 0)\n"
    "      --base-peak         largest intensity in the ranges instead of the sum\n"
    "  --from T1 --to T2       manual integration, baseline from the signal at T1 to the signal at T2 (minutes)\n"
    "  --detect ALGORITHM      sorvane | kelvo | mirren | plainpeak (or 0..3)\n"
    "  --set NAME=VALUE        a detector setting; NAME is one of\n"
    "      smoothing, rms (0/1), noise_start, noise_end (minutes; both set = manual noise region),\n"
    "      sn_threshold, valley (0/1), expected_width (s), constrain (0/1), peak_height_pct, tailing,\n"
    "      rise_pct, valley_sn, sn_cutoff, noise_tolerance_pct, min_baseline_scans, background_scans,\n"
    "      noise_rejection, kelvo_noise_method, kelvo_min_width, kelvo_peak_noise, kelvo_baseline_window,\n"
    "      kelvo_area_noise, kelvo_multiplet, kelvo_tail_extension, kelvo_scan_window, kelvo_constrain,\n"
    "      kelvo_peak_height_pct, kelvo_tailing,\n"
    "      event=OPCODE:TIME:VALUE[:VALUE2]   a Mirren event (time 0 for the initial opcodes >= 100)\n";

QString Num(double v)
{
    // Ten significant digits in 'g' form: 12.5 prints as 12.5, while 1.5e12 has too many digits
    // and prints as 1.5e+12. QString::number ignores the user's locale, so the decimal mark is a
    // point on every machine.
    return QString::number(v, 'g', 10);
}

const char* EdgeName(int e)
{
    // The position in the table is the edge code itself, so the order matters, and the upper bound
    // of 5 below has to grow with the table. A code outside 0 to 5 gives "Unknown" instead of
    // reading past the array.
    static const char* const names[] = {"Baseline", "Valley", "Manual", "Stripe", "Tail", "Tilt"};
    return (e >= 0 && e <= 5) ? names[e] : "Unknown";
}

// Applies one NAME=VALUE setting; false with an error text when it is not valid.
bool ApplySetting(bemrin::DetectSettings& s, const QString& item, QString& error)
{
    // Only the first '=' splits the item, so later ones stay in the value. The test for eq <= 0
    // refuses both an item without '=' and one that starts with it, such as "=5".
    const int eq = int(item.indexOf(QLatin1Char('=')));
    if (eq <= 0) {
        error = QStringLiteral("setting \"%1\" is not NAME=VALUE").arg(item);
        return false;
    }
    const QString name = item.left(eq).trimmed().toLower();
    const QString value = item.mid(eq + 1).trimmed();
    if (name == QLatin1String("event")) {
        const QStringList f = value.split(QLatin1Char(':'));
        // QStringList::value gives an empty string for a missing field, which fails to convert, so
        // a short event is caught by its flags without an index error. ok4 starts true because
        // VALUE2 may be left out and then counts as 0.
        bool ok1 = false, ok2 = false, ok3 = false, ok4 = true;
        const int op = f.value(0).toInt(&ok1);
        const double t = f.value(1).toDouble(&ok2);
        const double v = f.value(2).toDouble(&ok3);
        const double v2 = f.size() > 3 ? f.value(3).toDouble(&ok4) : 0.0;
        const CPestraEventDefinitions defs;
        if (f.size() < 3 || f.size() > 4 || !ok1 || !ok2 || !ok3 || !ok4 || !defs.IsKnownOPCode(op)) {
            error = QStringLiteral("event \"%1\" is not OPCODE:TIME:VALUE[:VALUE2] with a known opcode").arg(value);
            return false;
        }
        CPestraEvent e(op, t, v, v2);
        // Whether the event is timed comes from the opcode's definition, not from the TIME field
        // the user typed.
        e.Timed(defs.IsOPCodeTimedEvent(op) ? 1 : 0);
        // Events accumulate: each event setting adds one more, whereas repeating any other setting
        // overwrites the earlier value.
        s.events.Add(e);
        return true;
    }
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        error = QStringLiteral("setting %1 needs a number, not \"%2\"").arg(name, value);
        return false;
    }
    // Despite its name this is an inclusive lower bound: positive(0) lets zero through. It fills
    // in the error text itself, so the branches only have to return false.
    auto positive = [&](double min) {
        if (v < min) {
            error = QStringLiteral("setting %1 must be at least %2").arg(name).arg(min);
            return false;
        }
        return true;
    };
    // Whole-number and 0/1 settings use the value rounded to nearest, halves away from zero: 2.6
    // becomes 3, and for a flag 0.4 means off while 0.5 means on.
    const int iv = int(std::lround(v));
    // Each branch checks its limit before it assigns, so a refused value leaves the settings as
    // they were. Percentages are converted on the way in: rise_pct 5 is stored as a factor of
    // 1.05, and noise_tolerance_pct 10 as the fraction 0.1.
    if (name == QLatin1String("smoothing")) { if (!positive(1)) return false; s.smoothingPoints = iv; }
    else if (name == QLatin1String("rms")) s.noiseRMS = iv != 0;
    else if (name == QLatin1String("noise_start")) { s.noiseStart = v; s.noiseRegion = true; }
    else if (name == QLatin1String("noise_end")) { s.noiseEnd = v; s.noiseRegion = true; }
    else if (name == QLatin1String("sn_threshold")) { if (!positive(0)) return false; s.snThreshold = v; }
    else if (name == QLatin1String("valley")) s.valley = iv != 0;
    else if (name == QLatin1String("expected_width")) { if (!positive(0)) return false; s.expectedWidthSec = v; }
    else if (name == QLatin1String("constrain")) s.constrain = iv != 0;
    else if (name == QLatin1String("peak_height_pct")) { if (!positive(0)) return false; s.peakHeightPct = v; }
    else if (name == QLatin1String("tailing")) { if (!positive(0)) return false; s.tailing = v; }
    else if (name == QLatin1String("rise_pct")) { if (!positive(0)) return false; s.riseFactor = 1.0 + v / 100.0; }
    else if (name == QLatin1String("valley_sn")) { if (!positive(0)) return false; s.valleySN = v; }
    else if (name == QLatin1String("sn_cutoff")) {
        // Zero has to be refused here, unlike in the settings that use positive(0), because the
        // value is a divisor on the next line.
        if (!(v > 0)) { error = QStringLiteral("setting sn_cutoff must be above 0"); return false; }
        // The cutoff is held as its reciprocal, so sn_cutoff 4 is stored as 0.25 and a larger
        // cutoff gives a smaller stored number.
        s.snCutoffRecip = 1.0 / v;
    }
    else if (name == QLatin1String("noise_tolerance_pct")) { if (!positive(0)) return false; s.noiseTolerance = v / 100.0; }
    else if (name == QLatin1String("min_baseline_scans")) { if (!positive(1)) return false; s.minScansBaseline = iv; }
    else if (name == QLatin1String("background_scans")) { if (!positive(1)) return false; s.backgroundScans = iv; }
    else if (name == QLatin1String("noise_rejection")) { if (!positive(0)) return false; s.noiseRejection = v; }
    else if (name == QLatin1String("kelvo_noise_method")) s.kvNoiseMethod = iv;
    else if (name == QLatin1String("kelvo_min_width")) { if (!positive(0)) return false; s.kvMinPeakWidth = iv; }
    else if (name == QLatin1String("kelvo_peak_noise")) { if (!positive(0)) return false; s.kvPeakNoise = v; }
    else if (name == QLatin1String("kelvo_baseline_window")) { if (!positive(1)) return false; s.kvBaselineWindow = iv; }
    else if (name == QLatin1String("kelvo_area_noise")) { if (!positive(0)) return false; s.kvAreaNoise = v; }
    else if (name == QLatin1String("kelvo_multiplet")) { if (!positive(1)) return false; s.kvMultiplet = iv; }
    else if (name == QLatin1String("kelvo_tail_extension")) { if (!positive(0)) return false; s.kvTailExtension = iv; }
    else if (name == QLatin1String("kelvo_scan_window")) { if (!positive(0)) return false; s.kvScanWindow = iv; }
    else if (name == QLatin1String("kelvo_constrain")) s.kvConstrain = iv != 0;
    else if (name == QLatin1String("kelvo_peak_height_pct")) { if (!positive(0)) return false; s.kvPeakHeightPct = v; }
    else if (name == QLatin1String("kelvo_tailing")) { if (!positive(0)) return false; s.kvTailing = v; }
    else {
        error = QStringLiteral("unknown setting %1").arg(name);
        return false;
    }
    return true;
}

// Writes one peak as a fixed sequence of lines opened by "peak" and its number, which is how a
// reader can tell where the next peak begins. Both the manual and the detector path in main print
// through it, so their peak blocks have the same keys.
void PrintPeak(QTextStream& out, int index, const bemrin::PeakResult& p)
{
    out << "peak\t" << index << "\n";
    out << "left_rt\t" << Num(p.leftRT) << "\n";
    out << "apex_rt\t" << Num(p.apexRT) << "\n";
    out << "right_rt\t" << Num(p.rightRT) << "\n";
    out << "left_height\t" << Num(p.leftY) << "\n";
    out << "apex_height\t" << Num(p.apexY) << "\n";
    out << "right_height\t" << Num(p.rightY) << "\n";
    out << "left_base\t" << Num(p.leftBase) << "\n";
    out << "apex_base\t" << Num(p.apexBase) << "\n";
    out << "right_base\t" << Num(p.rightBase) << "\n";
    out << "height\t" << Num(p.height) << "\n";
    out << "area\t" << Num(p.area) << "\n";
    // A negative ratio marks a peak without a signal-to-noise value and prints as "none"; zero is
    // a real value and is printed as a number.
    out << "sn\t" << (p.sn < 0 ? QStringLiteral("none") : Num(p.sn)) << "\n";
    out << "fwhm\t" << Num(p.fwhm) << "\n";
    out << "left_edge\t" << EdgeName(p.leftEdge) << "\n";
    out << "right_edge\t" << EdgeName(p.rightEdge) << "\n";
}

}  // namespace

// Works in stages: parse and check all arguments, open the file, load one trace into t and y, then
// integrate by hand or run the detector. Argument checks come before the file is opened, so a bad
// setting gives status 2 even when the file is unreadable too.
int main(int argc, char** argv)
{
    platform::IgnoreFileSizeSignal();   // a write past ulimit -f fails with EFBIG
    QCoreApplication app(argc, argv);
    // Both streams buffer their text and write it out when they are destroyed on return from main.
    // Leaving through exit() would skip that and could lose output.
    QTextStream out(stdout), err(stderr);
    QCommandLineParser parser;
    const tools::TraceOptions traceOptions(parser);
    // Registers an option that takes a value and returns a copy, which is later used as the key to
    // look the option up in the parser. All of these calls have to come before ParseOptions.
    auto valued = [&](const char* name) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        parser.addOption(option);
        return option;
    };
    const QCommandLineOption fromOption = valued("from"), toOption = valued("to"), detect = valued("detect"),
                             set = valued("set");
    // A code of 0 or more ends the program with that status; a negative one means carry on.
    if (const int code = tools::ParseOptions(parser, app.arguments(), "peakdump", kUsage, 0, 1); code >= 0)
        return code;
    const QString file = parser.positionalArguments().value(0);
    int chromIndex = -1;
    CRawTraceRequest req;
    if (!traceOptions.Read("peakdump", req, chromIndex, err))
        return 2;
    const bool haveType = traceOptions.HaveType(), basePeak = traceOptions.BasePeak();
    const QString mode = traceOptions.Chromatogram() ? QStringLiteral("chromatogram")
                         : traceOptions.Trace()      ? QStringLiteral("trace")
                                                     : QString();
    const bool haveFrom = parser.isSet(fromOption), haveTo = parser.isSet(toOption);
    double from = 0, to = 0;
    // An option that was not given leaves its time at 0 with ok still true, so only text that is
    // present but not a number is an error here. Missing times are dealt with below through
    // haveFrom and haveTo.
    for (auto [option, target] : {std::pair{&fromOption, &from}, std::pair{&toOption, &to}}) {
        bool ok = true;
        if (parser.isSet(*option))
            *target = parser.value(*option).toDouble(&ok);
        if (!ok) {
            err << "peakdump: bad value \"" << parser.value(*option) << "\" for --" << option->names().first() << "\n";
            return 2;
        }
    }
    const QString algorithm = parser.value(detect).toLower();
    bemrin::DetectSettings settings;
    const QStringList sets = parser.values(set);
    if (file.isEmpty() || mode.isEmpty()) {
        err << "peakdump: a file and a trace choice (--chromatogram N or --trace) are needed\n" << kUsage;
        return 2;
    }
    const bool manual = haveFrom || haveTo;
    // The equality holds both when the two modes are given together and when neither is, so it
    // refuses both cases. The second part catches half a range: --from alone makes manual true
    // with no algorithm, passes the first test and fails here for want of --to.
    if (manual == !algorithm.isEmpty() || (manual && !(haveFrom && haveTo))) {
        err << "peakdump: give either --from T1 --to T2 or --detect ALGORITHM\n" << kUsage;
        return 2;
    }
    if (!algorithm.isEmpty()) {
        static const std::map<QString, int> names = {{"sorvane", 0}, {"kelvo", 1}, {"mirren", 2}, {"plainpeak", 3},
                                                     {"0", 0},       {"1", 1},     {"2", 2},      {"3", 3}};
        const auto it = names.find(algorithm);
        if (it == names.end()) {
            err << "peakdump: unknown algorithm " << algorithm << "\n";
            return 2;
        }
        settings.algorithm = it->second;
        // Settings are applied in command-line order, so the last of two equal names wins, and the
        // first bad one stops the run.
        for (const QString& s : sets) {
            QString e;
            if (!ApplySetting(settings, s, e)) {
                err << "peakdump: " << e << "\n";
                return 2;
            }
        }
    } else if (!sets.isEmpty()) {
        err << "peakdump: --set is only for --detect\n";
        return 2;
    }
    CRawfile raw(file);
    if (raw.IsError()) {
        err << "peakdump: " << raw.GetErrorMessage() << "\n";
        return 1;
    }
    std::vector<double> t, y;
    if (mode == QLatin1String("chromatogram")) {
        if (!raw.GetChromatogram(chromIndex, t, y)) {
            err << "peakdump: the file has no chromatogram " << chromIndex << " (it has " << raw.NumChromatograms()
                << ")\n";
            return 1;
        }
    } else {
        // Without --type the choice depends on the ranges: none gives type 1, at least one gives
        // type 0.
        if (!haveType)
            req.trace.traceType = req.trace.ranges.empty() ? 1 : 0;
        // Comes after the default so that --base-peak decides the type even when --type was given.
        // Detector 3 has its own code for it, 23 instead of 2.
        if (basePeak)
            req.trace.traceType = req.detector == 3 ? 23 : 2;
        QString e;
        if (!raw.GetTrace(req, t, y, &e)) {
            err << "peakdump: " << (e.isEmpty() ? QStringLiteral("no trace") : e) << "\n";
            return 1;
        }
    }
    if (t.size() < 3) {
        err << "peakdump: the trace has " << t.size() << " points; at least 3 are needed\n";
        return 1;
    }
    const int n = int(t.size());
    // These two lines are written before integration starts, so they also appear when the manual
    // path then ends with status 1.
    out << "area_unit\tsignal x seconds (trapezoid sum above the baseline)\n";
    out << "points\t" << n << "\n";
    if (manual) {
        // Returns the signal at the point closest to rt, and needs t in ascending order. With
        // times 1.0, 1.1, 1.2 and rt 1.14, lower_bound gives index 2, but index 1 is closer (0.04
        // against 0.06) and is used. A tie goes to the later point, and a time outside the trace
        // takes the first or last one.
        auto nearest = [&](double rt) {
            const int k = int(std::lower_bound(t.begin(), t.end(), rt) - t.begin());
            int best = std::clamp(k, 0, n - 1);
            if (k > 0 && (k >= n || std::fabs(t[size_t(k - 1)] - rt) < std::fabs(t[size_t(best)] - rt)))
                best = k - 1;
            return y[size_t(best)];
        };
        std::vector<double> scratch;
        // The noise is estimated over the whole trace, not just between the two times, and is both
        // handed to ManualIntegrate and printed.
        const bemrin::NoiseInfo ni = bemrin::EstimateNoise(y.data(), n, scratch);
        bemrin::PeakResult p;
        // The baseline ends sit at the exact times the user typed, while their heights come from
        // the nearest measured points.
        if (!bemrin::ManualIntegrate(t.data(), y.data(), n, from, nearest(from), to, nearest(to), ni.rms, p)) {
            err << "peakdump: no trace point between " << Num(from) << " and " << Num(to) << "\n";
            return 1;
        }
        out << "noise_rms\t" << Num(ni.rms) << "\n";
        PrintPeak(out, 1, p);
        return 0;
    }
    bemrin::PeakDetector det;
    const auto& peaks = det.Detect(t.data(), y.data(), n, settings);
    // Noise() is read after Detect has run on this trace. Finding no peaks is not an error: the
    // output then ends with a count of 0 and the status is still 0.
    out << "noise\t" << Num(det.Noise()) << "\n";
    out << "peaks\t" << peaks.size() << "\n";
    // Peaks are numbered from 1 in the output, matching the single peak of the manual path.
    for (size_t i = 0; i < peaks.size(); ++i)
        PrintPeak(out, int(i + 1), peaks[i]);
    return 0;
}
