#pragma once
// A batch from two CSV files of our own format: a processing method (.PMD), a sequence
// (.SLD) and, after processing with the engine, one result file (.RST) per sample, so
// that the application opens the sequence.
//
// samples.csv, one sample per line (header line first, column names in any order,
// case ignored; '#' starts a comment line):
//   order     row order (integer, unique)
//   name      sample name
//   type      Unknown, Blank, QC, Std Clear, Std Update, Std Bracket, Std Bracket Open,
//             Std Bracket Close
//   level     calibration level (standards) or QC level (QCs); empty for the others
//   raw       raw file name (a name, not a path; the extension may be left out)
//   folder    folder of the raw file (relative to the CSV file's folder)
//   dilution  dilution factor (optional, default 1)
// components.csv, one component per line:
//   name, kind (ISTD or Target), istd (a target's internal standard, a component of kind
//   ISTD; empty for external calibration, where no target names one, or for a target
//   whose amount comes from its own response), detector (MS, PDA ...), trace (Mass Range, SRM, TIC,
//   Wavelength Range), mz (mass, LOW-HIGH range, SRM precursor or wavelength), product
//   (SRM product m/z), tolerance and unit (MMU or PPM; default 500 MMU, half a mass
//   unit, for SRM and 0 otherwise), rt (expected retention time, minutes), window
//   (seconds), and one column per level: "cal:NAME" or "qc:NAME" holding the
//   component's amount at that level (empty: the level is not used by the component).
//   Optional (empty: the method's component, else the default): algorithm (Sorvane,
//   Kelvo, Mirren, Plainpeak; Sorvane), curve (Linear, Quadratic, ..., Average RF;
//   Linear), origin (Ignore, Force, Include; Ignore), weighting (Equal, 1/X, 1/X^2, 1/Y,
//   1/Y^2; Equal), units (ng/mL), amount (an internal standard's amount).
// Optional ties and view (never lent by a method): rt_reference (a component's name:
// this component's expected time moves in proportion to that one's observed apex, the
// program's "Adjust Using"; the named one becomes a "Use as RT Reference" component; it
// must keep its own expected time, not 0, so no chain or circle of references forms);
// view_width (minutes the chromatogram shows about the peak or the expected time, 0.1..999;
// empty: the method's, else the window).
// A column named twice, and a filled field beyond the header's columns (a decimal comma
// or an unquoted comma), are refused.
// Optional detection and integration columns (empty: the setting of the method given
// with --method for a component of the same name, else the default): smoothing (points,
// 1..15, default 1), sn_threshold (default 3), expected_width (seconds, default 10),
// valley (valley detection, yes/no), selection (Highest Peak, Nearest RT, Spectrum;
// default Highest Peak), response (Area, Height), min_sn (default 3), min_height,
// min_area (default 0). A fixed calibration in place of levels: slope and intercept (response = slope x
// amount + intercept), curve Linear, Quadratic, Average RF or Point-to-Point; it is
// carried by three points on the line (levels "Fixed 1" to "Fixed 3", amounts 1, 10,
// 100).
//
// A bad value is reported as "file:line:column: what is wrong" and nothing is written.
// The result files go into the output folder; a raw file kept elsewhere is linked into
// it (never copied or changed), since a sequence finds each result file next to its raw
// file.

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class CProcMethod;
class CSequence;

namespace makebatch {

struct Request {
    QString samplesCsv;
    QString componentsCsv;
    QString outFolder;
    QString name = QStringLiteral("Batch");  // NAME.PMD and NAME.SLD
    // When set, a processing method whose components lend their settings to the
    // components of the same name (see the column list above).
    QString methodPmd;
    // When set, the findings as CSV: one row per sample and component, header
    // sample,component,found,rt_min,start_min,end_min,area,height,signal_to_noise
    // (times in minutes, area in counts x seconds, found 1 or 0; a component without a
    // peak has found 0 and empty figures).
    QString resultsCsv;
    // Processing: workers (0: one per core), the stop flag (the result files written by
    // then are kept), the samples done of the total and the result files written of theirs.
    int threads = 0;
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(int done, int total)> progress;
    std::function<void(int written, int total)> writing;
    // When set, asked once the input is read and before anything is written, with every
    // file the batch is to write (its method, sequence, result files, raw-file links and
    // results file): false, with the reason, writes nothing (the tool's rights and audit
    // trail, BatchAudit.h).
    std::function<bool(const QStringList& files, QString* why)> beforeWriting;
};

struct Result {
    bool ok = false;
    QString error;
    QStringList files;  // every file written (links included, the results CSV last), in order
    // What the user should know of a batch that was made: with --method, a component of
    // the list the method lacks, and a component of the method the list lacks; a filled
    // setting that the component's detector does not read.
    QStringList notices;
    QString sequencePath;
};

Result MakeBatch(const Request& request);

// Writes a method and a sequence as the two CSV files (raw file folders as stored).
bool ExportCsv(const CProcMethod& method, const CSequence& sequence, const QString& samplesCsv,
               const QString& componentsCsv, QString* error);

}  // namespace makebatch
