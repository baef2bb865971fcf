#include "suite/dorvex/SortKeys.h"

#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloResults.h"

#include <cmath>

namespace dorvex {
namespace {

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int CompareDouble(double a, double b)
{
    if (a < b) return -1;
    if (b < a) return 1;
    return 0;
}

// A double key: ascending or descending, a NaN after every number in both directions
// (two NaNs are equal), so that the order stays a strict weak ordering.
int CompareDoubleKey(double a, double b, int descending)
{
    const bool aNaN = std::isnan(a), bNaN = std::isnan(b);
    if (aNaN || bNaN)
        return aNaN == bNaN ? 0 : (aNaN ? 1 : -1);
    const int c = CompareDouble(a, b);
    return descending ? -c : c;
}

int CompareInt(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

int CompareText(const QString& a, const QString& b) { return Sign(a.compare(b, Qt::CaseInsensitive)); }

}  // namespace

int SampleTypeRank(int sampleType)
{
    switch (sampleType) {
    case 2: return 1;
    case 1: return 2;
    case 0: return 3;
    default: return 0;
    }
}

int CompareSeqRowKey(const CSeqRow& a, const CSeqRow& b, int key, int descending)
{
    int c = 0;
    switch (key) {
    case kSeqSortRawFile: c = CompareText(a.RawFile(), b.RawFile()); break;
    case kSeqSortLevel: c = CompareText(a.CalLevel(), b.CalLevel()); break;
    case kSeqSortSampleId: c = CompareText(a.SampleId(), b.SampleId()); break;
    case kSeqSortSampleType: c = CompareInt(SampleTypeRank(a.SampleType()), SampleTypeRank(b.SampleType())); break;
    default: break;
    }
    return descending ? -c : c;
}

int CompareResultsRowKey(const CTalloResultsRow& a, const CTalloResultsRow& b, int key, int descending)
{
    int c = 0;
    switch (key) {
    case kResSortAmountDiff: return CompareDoubleKey(a.AmountPercentDiff(), b.AmountPercentDiff(), descending);
    case kResSortRSD: return CompareDoubleKey(a.PercentRSD(), b.PercentRSD(), descending);
    case kResSortResponse: return CompareDoubleKey(a.Response(), b.Response(), descending);
    case kResSortResponseRatio: return CompareDoubleKey(a.ResponseRatio(), b.ResponseRatio(), descending);
    case kResSortExclude: c = CompareInt(b.Excluded() ? 1 : 0, a.Excluded() ? 1 : 0); break;
    case kResSortFileName: c = CompareText(a.RawfileName(), b.RawfileName()); break;
    case kResSortPeakType: c = CompareInt(a.PeakType(), b.PeakType()); break;
    case kResSortLevel: c = CompareText(a.LevelName(), b.LevelName()); break;
    case kResSortPeakStatus: c = CompareInt(a.PeakStatus(), b.PeakStatus()); break;
    case kResSortSampleId: c = CompareText(a.SampleID(), b.SampleID()); break;
    case kResSortSampleType: c = CompareInt(a.ResultsType(), b.ResultsType()); break;
    case kResSortAcquisitionDate: return CompareDoubleKey(a.AcquisitionDate(), b.AcquisitionDate(), descending);
    default: break;
    }
    return descending ? -c : c;
}

QStringList ResultsSortKeyTexts()
{
    return {QStringLiteral("< none >"), QStringLiteral("% Difference"), QStringLiteral("% RSD"),
            QStringLiteral("Area / Height"), QStringLiteral("Area / Height Ratio"), QStringLiteral("Exclude"),
            QStringLiteral("File Name"), QStringLiteral("Integration Type"), QStringLiteral("Level Name"),
            QStringLiteral("Peak Status"), QStringLiteral("Sample ID"), QStringLiteral("Sample Type"),
            QStringLiteral("Acquisition Date")};
}

}  // namespace dorvex
