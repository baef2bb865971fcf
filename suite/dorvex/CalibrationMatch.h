#pragma once
// How calibration replicates, standards and calibration-file entries are recognised as
// the same sample: by the name part of their raw file and by values compared with one
// tolerance.

#include <QString>

class CComponentIO;
class CTalloResultsRow;
class CSeqRow;

namespace dorvex {

// The file name of a path without its folder (either separator) and without its
// extension (everything from the first dot after the first character).
QString FileNamePart(const QString& path);

// The two paths name the same file once folder and extension are set aside.
bool SameFileNamePart(const QString& a, const QString& b, Qt::CaseSensitivity cs = Qt::CaseInsensitive);

// Two calibration values (amounts, responses, ratios) are the same value: they differ by
// at most one millionth of the larger of 1 and their size.
bool CalValuesMatch(double a, double b);

// The path a replicate carries for a standard: the folder, a backslash when the folder
// does not end with a separator, the raw file name, and ".raw" when that name has no
// extension.
QString ReplicateFilePath(const QString& folder, const QString& rawName);

// The amount of a standard or QC result: its own amount when it has one, else the base
// amount of its level in the method settings (the amount its calibration point carries).
double ResultAmount(const CComponentIO& method, const CTalloResultsRow& row);

// The factor a result's calculated amount carries beyond what its response reads off
// the curve: the sample's dilution factor (the amount in the original sample), 1 for a
// standard (its point is fitted at its level's amount), for an internal standard, and
// for a row without a sample row or with a factor that is not positive.
double AmountDilution(const CComponentIO& method, const CTalloResultsRow& row, const CSeqRow* sample);

}  // namespace dorvex
