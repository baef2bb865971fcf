/*
 * Reduces a row and a key number to a SortValue, and compares two rows by comparing their
 * SortValues. Texts are case-folded here, because CompareSortValues itself compares them
 * case-sensitively. A sort that takes each row's value once therefore gets the same order as one
 * that calls the row comparisons.
 */
#include "suite/dorvex/SortKeys.h"

#include "suite/dorvex/Enums.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloResults.h"

#include <cmath>
#include <limits>

namespace dorvex {

int SampleTypeRank(int sampleType)
{
    // The ranks run against the raw codes: 2, 1, 0 become 1, 2, 3, so ascending order ends with
    // code 0.
    switch (sampleType) {
    case 2: return 1;
    case 1: return 2;
    case 0: return 3;
    default: return 0;
    }
}

SortValue SeqRowSortValue(const CSeqRow& row, int key)
{
    SortValue v;
    switch (key) {
    // isText must be set along with the text: without it the comparison would look at the two
    // default numbers and find every pair equal.
    case kSeqSortRawFile: v.text = row.RawFile().toCaseFolded(); v.isText = true; break;
    case kSeqSortLevel: v.text = row.CalLevel().toCaseFolded(); v.isText = true; break;
    case kSeqSortSampleId: v.text = row.SampleId().toCaseFolded(); v.isText = true; break;
    case kSeqSortSampleType: v.number = SampleTypeRank(row.SampleType()); break;
    default: break;   // no key: every row equal
    }
    return v;
}

SortValue ResultsRowSortValue(const CTalloResultsRow& row, int key)
{
    SortValue v;
    switch (key) {
    case kResSortAmountDiff: v.number = row.AmountPercentDiff(); break;
    case kResSortRSD: v.number = row.PercentRSD(); break;
    case kResSortResponse: v.number = row.Response(); break;
    case kResSortResponseRatio: v.number = row.ResponseRatio(); break;
    case kResSortExclude: v.number = row.Excluded() ? 0 : 1; break;   // excluded rows first
    case kResSortFileName: v.text = row.RawfileName().toCaseFolded(); v.isText = true; break;
    case kResSortPeakType: v.number = row.PeakType(); break;
    case kResSortLevel: v.text = row.LevelName().toCaseFolded(); v.isText = true; break;
    case kResSortPeakStatus: v.number = row.PeakStatus(); break;
    case kResSortSampleId: v.text = row.SampleID().toCaseFolded(); v.isText = true; break;
    // Unlike the sequence rows, this sorts by the raw code and does not go through SampleTypeRank.
    case kResSortSampleType: v.number = row.ResultsType(); break;
    case kResSortAcquisitionDate: v.number = row.AcquisitionDate(); break;
    default: break;
    }
    // A value that could not be calculated sorts as a NaN does: after every number.
    if (!v.isText && IsNoValue(v.number))
        v.number = std::numeric_limits<double>::quiet_NaN();
    return v;
}

int CompareSeqRowKey(const CSeqRow& a, const CSeqRow& b, int key, int descending)
{
    return CompareSortValues(SeqRowSortValue(a, key), SeqRowSortValue(b, key), descending);
}

int CompareResultsRowKey(const CTalloResultsRow& a, const CTalloResultsRow& b, int key, int descending)
{
    // With 5 against 3, ascending gives 1 and descending -1; NaN against 3 gives 1 both ways.
    return CompareSortValues(ResultsRowSortValue(a, key), ResultsRowSortValue(b, key), descending);
}

QStringList ResultsSortKeyTexts()
{
    // A text's position is its key's value, so "Exclude" at index 5 stands for kResSortExclude; a
    // new key needs its text at the matching place.
    return {QStringLiteral("< none >"), QStringLiteral("% Difference"), QStringLiteral("% RSD"),
            QStringLiteral("Area / Height"), QStringLiteral("Area / Height Ratio"), QStringLiteral("Exclude"),
            QStringLiteral("File Name"), QStringLiteral("Integration Type"), QStringLiteral("Level Name"),
            QStringLiteral("Peak Status"), QStringLiteral("Sample ID"), QStringLiteral("Sample Type"),
            QStringLiteral("Acquisition Date")};
}

}  // namespace dorvex
