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
//   name, kind (ISTD or Target), istd (a target's internal standard; empty for
//   external calibration), detector (MS, PDA ...), trace (Mass Range, SRM, TIC,
//   Wavelength Range), mz (mass, LOW-HIGH range, SRM precursor or wavelength), product
//   (SRM product m/z), tolerance and unit (MMU or PPM), rt (expected retention time,
//   minutes), window (seconds), algorithm (Sorvane, Kelvo, Mirren, Plainpeak), min_sn and
//   min_height (optional: the least signal-to-noise and height of a peak), curve
//   (Linear, Quadratic, ..., Average RF), origin (Ignore, Force, Include), weighting
//   (Equal, 1/X, 1/X^2, 1/Y, 1/Y^2), units (optional), amount (an internal standard's
//   amount), and one column per level: "cal:NAME" or "qc:NAME" holding the component's
//   amount at that level (empty: the level is not used by the component).
//
// A bad value is reported as "file:line:column: what is wrong" and nothing is written.
// The result files go into the output folder; a raw file kept elsewhere is linked into
// it (never copied or changed), since a sequence finds each result file next to its raw
// file.

#include <QString>
#include <QStringList>

class CProcMethod;
class CSequence;

namespace makebatch {

struct Request {
    QString samplesCsv;
    QString componentsCsv;
    QString outFolder;
    QString name = QStringLiteral("Batch");  // NAME.PMD and NAME.SLD
    // When set, the findings as CSV: one row per sample and component, header
    // sample,component,found,rt_min,start_min,end_min,area,height,signal_to_noise
    // (times in minutes, area in counts x seconds, found 1 or 0; a component without a
    // peak has found 0 and empty figures).
    QString resultsCsv;
};

struct Result {
    bool ok = false;
    QString error;
    QStringList files;  // every file written (links included, the results CSV last), in order
    QString sequencePath;
};

Result MakeBatch(const Request& request);

// Writes a method and a sequence as the two CSV files (raw file folders as stored).
bool ExportCsv(const CProcMethod& method, const CSequence& sequence, const QString& samplesCsv,
               const QString& componentsCsv, QString* error);

}  // namespace makebatch
