#pragma once
// The sort keys of sequence rows and result rows: one comparison per key, ascending,
// reversed when `descending` is non-zero. Tie-breaks (row number, sample row index) are
// the caller's and are never reversed.
//
// Sequence-row keys: 0 none, 1 raw file name, 2 level name, 3 sample ID (texts without
// regard to case), 4 sample type rank (standards, QCs, blanks, unknowns), other none.
// Results keys: 0 none, 1 amount % difference, 2 %RSD, 3 response, 4 response ratio,
// 5 excluded rows first, 6 raw file name, 7 peak type, 8 level name, 9 peak status,
// 10 sample ID, 11 results type, 12 acquisition date, other none. A NaN, and a value
// that could not be calculated (the "no value" mark), comes after every number in
// either direction and equals another NaN, so every key is a strict weak ordering
// (std::sort may use it).

#include <QStringList>

class CSeqRow;
class CTalloResultsRow;

namespace dorvex {

enum eSeqRowSortKey : int {
    kSeqSortNone = 0,
    kSeqSortRawFile = 1,
    kSeqSortLevel = 2,
    kSeqSortSampleId = 3,
    kSeqSortSampleType = 4,
};

enum eResultsSortKey : int {
    kResSortNone = 0,
    kResSortAmountDiff = 1,
    kResSortRSD = 2,
    kResSortResponse = 3,
    kResSortResponseRatio = 4,
    kResSortExclude = 5,
    kResSortFileName = 6,
    kResSortPeakType = 7,
    kResSortLevel = 8,
    kResSortPeakStatus = 9,
    kResSortSampleId = 10,
    kResSortSampleType = 11,
    kResSortAcquisitionDate = 12,
};

// Standards (3-7) 0, QC 1, blank 2, unknown 3, any other value 0.
int SampleTypeRank(int sampleType);

int CompareSeqRowKey(const CSeqRow& a, const CSeqRow& b, int key, int descending = 0);
int CompareResultsRowKey(const CTalloResultsRow& a, const CTalloResultsRow& b, int key, int descending = 0);

// A row's value under one key, taken once for a sort that compares it many times:
// numbers and codes as a number, texts as they are (compared without regard to case).
// The row comparisons above compare these values.
struct SortValue {
    double number = 0.0;
    QString text;
    bool isText = false;
};
SortValue SeqRowSortValue(const CSeqRow& row, int key);
SortValue ResultsRowSortValue(const CTalloResultsRow& row, int key);
inline int CompareSortValues(const SortValue& a, const SortValue& b, int descending)
{
    int c;
    if (a.isText || b.isText) {
        c = a.text.compare(b.text, Qt::CaseSensitive);
        c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else {
        // A NaN after every number in either direction; two NaNs are equal.
        const bool aNaN = a.number != a.number, bNaN = b.number != b.number;
        if (aNaN || bNaN)
            return aNaN == bNaN ? 0 : (aNaN ? 1 : -1);
        c = a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    }
    return descending ? -c : c;
}

// The texts of the results keys 0..12 as the sort-order lists show them.
QStringList ResultsSortKeyTexts();

}  // namespace dorvex
