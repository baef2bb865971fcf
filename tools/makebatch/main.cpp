// makebatch [--method METHOD.PMD] [--results FILE.csv] SAMPLES.csv COMPONENTS.csv OUTDIR
// [NAME]: a batch from two CSV files (see MakeBatch.h for their columns). makebatch
// --export METHOD.PMD SEQUENCE.SLD SAMPLES.csv COMPONENTS.csv writes an existing batch as
// the two CSV files.

#include "platform/FileReplace.h"
#include "suite/dorvex/Dorvex.h"
#include "tools/ToolOptions.h"
#include "tools/batchproc/ProgressLine.h"
#include "tools/makebatch/BatchAudit.h"
#include "tools/makebatch/MakeBatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <algorithm>

// Turns the command line into either an export or a batch run and reports the outcome through the
// exit status. An export loads a method and a sequence, hands both to ExportCsv and ends there. A
// batch run fills one Request with paths and callbacks and passes it to MakeBatch, which calls
// back for progress and, before it writes, for permission. One audit object serves both ends of
// that run: it answers the permission question and afterwards records the result. The status is 0
// on success, 1 on failure, 2 for an export with the wrong number of files and 3 for lost audit
// records.
int main(int argc, char** argv)
{
    platform::IgnoreFileSizeSignal();   // a write past ulimit -f fails with EFBIG
    QCoreApplication app(argc, argv);
    // Both streams buffer, and "\n" does not flush them: what is left in them goes out when they
    // are destroyed as main returns. Leave by return, therefore, since exit() would skip their
    // destructors and lose the text.
    QTextStream out(stdout), err(stderr);
    const char* const usage =
        "usage: makebatch [--method METHOD.PMD] [--results FILE.csv] SAMPLES.csv COMPONENTS.csv OUTDIR [NAME]\n"
        "       makebatch --export METHOD.PMD SEQUENCE.SLD SAMPLES.csv COMPONENTS.csv\n"
        "Processes the samples with the components and writes NAME.PMD (default Batch), NAME.SLD and one\n"
        "result file per sample into OUTDIR. --export writes an existing batch as the two CSV files.\n"
        "\n"
        "  --method METHOD.PMD  a processing method: each component of the same name (in any case) lends\n"
        "                       every setting the columns leave empty or do not have (algorithm, curve,\n"
        "                       origin, weighting, units, amount, view_width, the detection, integration\n"
        "                       and identification pages, events, ion ratio tests; not istd or\n"
        "                       rt_reference, which are the list's own); its processing options\n"
        "                       are used as well; a value outside a column's range is refused. A\n"
        "                       component of either that the other lacks is noted\n"
        "  --results FILE.csv   the findings, one row per sample and component:\n"
        "                       sample,component,found,rt_min,start_min,end_min,area,height,signal_to_noise\n"
        "                       (times in minutes, area in counts x seconds, height above the baseline,\n"
        "                       found 1 or 0, signal_to_noise -1 where the trace's noise cannot be\n"
        "                       measured; a component without a peak has empty figures)\n"
        "\n"
        "SAMPLES.csv columns: order, name, type (Unknown, Blank, QC, Std Clear, Std Update, Std Bracket,\n"
        "  Std Bracket Open, Std Bracket Close), level, raw (a file name), folder (relative to the CSV's\n"
        "  folder), dilution (default 1).\n"
        "COMPONENTS.csv columns (the first line names them, in any order, case ignored; a field that holds\n"
        "  a comma is quoted, numbers take a decimal point):\n"
        "  name, kind (ISTD or Target), istd (a target's internal standard: a component of kind ISTD),\n"
        "  rt_reference (a component whose observed apex moves this one's expected time in proportion: \"Adjust\n"
        "  Using\"; the named one is marked \"Use as RT Reference\" and keeps its own expected time),\n"
        "  detector (MS, PDA ...),\n"
        "  trace (Mass Range, SRM, TIC, Base Peak, Wavelength Range, Total Scan), mz (mass, LOW-HIGH, or\n"
        "  the SRM precursor), product (SRM product m/z), tolerance and unit (MMU or PPM; default 500 MMU,\n"
        "  half a mass unit, for SRM and 0 otherwise), rt (expected, minutes), window (seconds),\n"
        "  view_width (minutes the chromatogram shows, 0.1 to 999; default the method's, else the window),\n"
        "  cal:NAME and qc:NAME (the amount at each level); optional (empty: the method's, else the\n"
        "  default): algorithm (Sorvane, Kelvo, Mirren, Plainpeak; default Sorvane), curve (Linear,\n"
        "  Quadratic, ..., Average RF; default Linear), origin (Ignore, Force, Include; default Ignore),\n"
        "  weighting (Equal, 1/X, 1/X^2, 1/Y, 1/Y^2; default Equal), units (default ng/mL), amount (an\n"
        "  internal standard's);\n"
        "  detection and integration settings: smoothing (points of the moving average that heights are\n"
        "  taken on, 1 to 15, default 1; detection averages over a span that follows the expected width\n"
        "  and the sampling), sn_threshold (S/N threshold, default 3) and\n"
        "  expected_width (seconds, default 10) of Sorvane and Plainpeak, valley (Sorvane's valley\n"
        "  detection, yes/no, default no); filled under another detector they are noted,\n"
        "  selection (Highest Peak, Nearest RT or Spectrum; default Highest Peak: the most intense whole\n"
        "  peak of the window, its height weighed by its nearness to the expected time, of equal ones the nearest, one cut by the trace's start or end only where\n"
        "  no whole one is), response (Area or Height, default Area), min_sn (the least S/N of a peak,\n"
        "  default 3), min_height, min_area (the least height and area, default 0; the area in counts\n"
        "  x seconds; Mirren reads no least S/N, which is noted);\n"
        "  a fixed calibration instead of levels: slope and intercept (response = slope x amount +\n"
        "  intercept; the response is the area, or its ratio to the internal standard's) with curve\n"
        "  Linear, Quadratic, Average RF or Point-to-Point.\n"
        "\n"
        "A batch file or result file that exists is written over only with the right the program asks for it\n"
        "(File Save for NAME.PMD and NAME.SLD, Save all result files for the result files), nothing is written\n"
        "while the audit trail cannot take records, and every file written and the batch are recorded in the\n"
        "trail in the account's name. Exit status 1: refused or failed; 3: written, but its records are lost.\n";
    QCommandLineParser parser;
    // Without a value name this option is a plain switch, so the four export files arrive as
    // positional arguments. The two options below name a value and so consume the argument that
    // follows them.
    const QCommandLineOption exportOption(QStringLiteral("export"));
    const QCommandLineOption resultsOption(QStringLiteral("results"), QString(), QStringLiteral("file"));
    const QCommandLineOption methodOption(QStringLiteral("method"), QString(), QStringLiteral("file"));
    parser.addOption(exportOption);
    parser.addOption(resultsOption);
    parser.addOption(methodOption);
    // A code of 0 or more ends the program with that status; a negative one means carry on. The 3
    // and 4 bound the positional arguments for both modes, and the batch branch relies on the
    // lower bound when it reads args[0] to args[2] without looking at the size.
    if (const int code = tools::ParseOptions(parser, app.arguments(), "makebatch", usage, 3, 4); code >= 0)
        return code;
    const QStringList args = parser.positionalArguments();
    if (parser.isSet(exportOption)) {
        // The shared bounds also let three arguments through, which suits a batch without NAME but
        // not an export, where args[3] is read below.
        if (args.size() != 4) {
            err << usage;
            return 2;
        }
        CProcMethod method(args[0]);
        CSequence sequence(args[1], 1, 0);
        // The casts give the braced list a single element type, without which the loop would not
        // compile. The method is checked first, so if neither file loads only the method's error
        // is shown.
        for (const CBaseIO* f : {static_cast<const CBaseIO*>(&method), static_cast<const CBaseIO*>(&sequence)})
            if (f->IsError()) {
                err << "makebatch: " << f->GetErrorMessage() << "\n";
                return 1;
            }
        method.ClearSaveFlag();
        sequence.ClearSaveFlag();
        QString error;
        if (!makebatch::ExportCsv(method, sequence, args[2], args[3], &error)) {
            err << "makebatch: " << error << "\n";
            return 1;
        }
        return 0;
    }
    makebatch::Request req;
    req.samplesCsv = args[0];
    req.componentsCsv = args[1];
    req.outFolder = args[2];
    // With three arguments the name keeps the default set in Request, Batch, which gives Batch.PMD
    // and Batch.SLD.
    if (args.size() == 4)
        req.name = args[3];
    // An option that was not given yields an empty string, which leaves this field and the next
    // one unset as Request understands it.
    req.resultsCsv = parser.value(resultsOption);
    req.methodPmd = parser.value(methodOption);
    // Samples done and result files written on the terminal; Ctrl+C stops at the samples
    // under way.
    batchproc::ProgressLine line(QStringLiteral("makebatch"));
    // The callbacks hold references to line and, further down, to audit. Both are declared after
    // req and are destroyed before it, so the callbacks may run only while MakeBatch is working,
    // not from a copy kept for later.
    req.progress = [&line](int done, int total) { line.Update(done, total); };
    req.writing = [&line](int written, int total) { line.Writing(written, total); };
    req.cancel = batchproc::CancelOnInterrupt();
    // The rights the window checks, and the audit trail it writes to.
    makebatch::BatchAudit audit;
    // A false return makes MakeBatch write nothing, and the text put in why gives the reason.
    req.beforeWriting = [&audit](const QStringList& files, QString* why) { return audit.MayWrite(files, why); };
    const makebatch::Result r = makebatch::MakeBatch(req);
    line.Finish();
    QString unrecorded;
    bool kept = false;
    // Runs before r.ok is looked at, so a batch that failed or was stopped after writing some
    // files is passed to the audit as well. Records that wait in the journal leave the exit status
    // to r.ok; only lost ones force 3, and that return comes before the notes and the sequence
    // path are printed.
    if (!audit.Record(req, r, &unrecorded, &kept)) {
        err << "makebatch: the audit records of the files written could not be written: " << unrecorded << "\n"
            << (kept ? "makebatch: they wait in the journal and are written with the next commit that gets through\n"
                     : "makebatch: they could not be kept either: they are lost\n");
        if (!kept)
            return 3;
    }
    // A method made for another list notes most of its components: the first few do.
    constexpr qsizetype kShownNotices = 10;
    // The limit is a qsizetype because std::min needs both arguments of one type. With 13 notices
    // the loop prints ten and the line after it says "and 3 more"; with exactly ten that line is
    // left out.
    for (qsizetype i = 0; i < std::min(r.notices.size(), kShownNotices); ++i)
        err << "makebatch: note: " << r.notices[i] << "\n";
    if (r.notices.size() > kShownNotices)
        err << "makebatch: note: and " << r.notices.size() - kShownNotices << " more of the kind\n";
    // Tested after the notes, so a failed run still shows those it collected before its error.
    if (!r.ok) {
        err << "makebatch: " << r.error << "\n";
        return 1;
    }
    // The path is the only text main itself puts on standard output in a batch run; its notes and
    // errors go to standard error, so a script can read the path alone.
    out << QDir::toNativeSeparators(r.sequencePath) << "\n";
    return 0;
}
