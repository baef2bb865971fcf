// Sorting the sample rows and the result rows of the bracket in use.
#include "DocFixture.h"

#include <cmath>

#include "suite/dorvex/SortKeys.h"
#include "suite/dorvex/raw/HeaderFile.h"
#include "suite/dorvex/raw/MzmlWriter.h"

namespace {

using namespace dorvex;

// Raw names identify the rows in these tests, because a sort changes row numbers but must leave
// names with their rows. The two helpers read the orders that can differ: RawOrder the sequence
// rows, ResultOrder the rows of one results type of one component. SeqKeys and ResultKeys store
// the sort keys in the document, and nothing moves until SortSampleList runs.
class SortingTest : public DocFixture {
protected:
    // Rows (sample type, raw name): 0 unknown "U1", 1 standard "S1", 2 blank "B1",
    // 3 QC "Q1", 4 standard "S2"; components "A" and "B".
    SortingTest() {
        Build({{"A", 1.0}, {"B", 2.0}}, {kSampleUnknown, kSampleStdBracket, kSampleBlank, kSampleQC, kSampleStdBracket});
        const char* names[] = {"U1", "S1", "B1", "Q1", "S2"};
        for (int r = 0; r < 5; ++r) {
            // The name goes on the sequence row and on the result rows of both components. After a
            // sort the two can be compared, which shows whether a result row still points at its
            // own sample.
            File().SeqRow(r)->RawFile(QString::fromLatin1(names[r]));
            for (const char* c : {"A", "B"})
                ResultRow(c, r)->RawfileName(QString::fromLatin1(names[r]));
        }
    }
    QStringList RawOrder() {
        QStringList out;
        for (int r = 0; r < File().NumSeqRows(); ++r)
            out << File().SeqRow(r)->RawFile();
        return out;
    }
    // The raw names of a component's rows in one results list.
    QStringList ResultOrder(const char* component, int type) {
        QStringList out;
        const CTalloResults& list = (*File().GetComponent(component))[type];
        for (int i = 0; i < list.NumResultRows(); ++i)
            out << list[i]->RawfileName();
        return out;
    }
    // Both keys are written on each call. A call that gives one key sets the second to 0, so no
    // key from an earlier step stays in force.
    void SeqKeys(int k1, int d1, int k2 = 0, int d2 = 0) {
        File().GetTalloInfo().SetSeqRowSortKey(1, k1, d1);
        File().GetTalloInfo().SetSeqRowSortKey(2, k2, d2);
    }
    void ResultKeys(int k1, int d1, int k2 = 0, int d2 = 0) {
        File().GetTalloInfo().SetResultsSortKey(1, k1, d1);
        File().GetTalloInfo().SetResultsSortKey(2, k2, d2);
    }
};

struct RowOrderCase {
    const char* name;
    int key1, desc1, key2, desc2;
    QStringList order;
};

class RowOrderTest : public SortingTest, public ::testing::WithParamInterface<RowOrderCase> {};

TEST_P(RowOrderTest, RowsFollowTheKeysThenTheirRowNumber) {
    const RowOrderCase& c = GetParam();
    SeqKeys(c.key1, c.desc1, c.key2, c.desc2);
    doc->SortSampleList(true, true);
    EXPECT_EQ(RawOrder(), c.order);
    // Result rows and selections refer to a sample by number, so after a sort a row's number must
    // equal its position again.
    for (int r = 0; r < File().NumSeqRows(); ++r)
        EXPECT_EQ(File().SeqRow(r)->RowNumber(), r);
}

// S1 (row 1) and S2 (row 4) tie on sample type and fall back to row order. In SecondKeyBreaksTies
// the raw name, descending, settles the tie before row order is asked, so S2 comes first.
INSTANTIATE_TEST_SUITE_P(Keys, RowOrderTest, ::testing::Values(
    RowOrderCase{"NoKeysKeepTheOrder", 0, 0, 0, 0, {"U1", "S1", "B1", "Q1", "S2"}},
    RowOrderCase{"UnknownKeyIsNoKey", 42, 1, 0, 0, {"U1", "S1", "B1", "Q1", "S2"}},
    RowOrderCase{"SampleTypeRank", kSeqSortSampleType, 0, 0, 0, {"S1", "S2", "Q1", "B1", "U1"}},
    // Descending reverses the key; the two standards still come in row-number order.
    RowOrderCase{"SampleTypeRankDescending", kSeqSortSampleType, 1, 0, 0, {"U1", "B1", "Q1", "S1", "S2"}},
    RowOrderCase{"SecondKeyBreaksTies", kSeqSortSampleType, 0, kSeqSortRawFile, 1, {"S2", "S1", "Q1", "B1", "U1"}},
    RowOrderCase{"RawFileName", kSeqSortRawFile, 0, 0, 0, {"B1", "Q1", "S1", "S2", "U1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SortingTest, ResultListsAndTheAllSamplesOrderFollowTheResultKeys) {
    // Responses A: U1 5, S1 NaN, B1 1, Q1 3, S2 2.
    const double responses[] = {5.0, std::nan(""), 1.0, 3.0, 2.0};
    for (int r = 0; r < 5; ++r)
        ResultRow("A", r)->Response(responses[r]);
    // Old rows 2, 3, 1, 4, 0 become 0 to 4, so the result rows are renumbered as well as sorted:
    // S1 goes from 1 to 2 and S2 from 4 to 3.
    SeqKeys(kSeqSortRawFile, 0);   // rows: B1 Q1 S1 S2 U1
    ResultKeys(kResSortResponse, 1);
    doc->SortSampleList(true, true);

    EXPECT_EQ(ResultOrder("A", kResultsStandard), (QStringList{"S2", "S1"})) << "a NaN after every number";
    // Every result row names its sample by its new number.
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(ResultRow("A", r)->RawfileName(), File().SeqRow(r)->RawFile());
    const CTalloResults& standards = (*File().GetComponent("A"))[kResultsStandard];
    // The list's own lookup and the index held in the row must agree after both the renumbering
    // and the reordering.
    for (int i = 0; i < standards.NumResultRows(); ++i)
        EXPECT_EQ(standards.SeqIndex(i), standards[i]->SampleRowIndex());

    // All samples by response, descending, the NaN last: U1 5, Q1 3, S2 2, B1 1, S1 NaN.
    const CTalloComponent* a = File().GetComponent("A");
    ASSERT_EQ(a->NumSortDisplayItems(), 5);
    struct Item { int type, position, stdQc, sampleRow, indexInList; };
    // Position counts through all five items. The stdQc number counts standards and QCs together
    // in display order, so Q1 is 1, S2 is 2 and S1 is 3, while unknowns and blanks hold 0. The
    // sample row is the new number (U1 is now 4), and the last value is the place within the row's
    // own type list.
    const Item expected[] = {{kResultsUnknown, 1, 0, 4, 0}, {kResultsQC, 2, 1, 1, 0}, {kResultsStandard, 3, 2, 3, 0},
                             {kResultsBlank, 4, 0, 0, 0},   {kResultsStandard, 5, 3, 2, 1}};
    for (int i = 0; i < 5; ++i) {
        const CompSortDispItem* it = a->SortDisplayItem(i);
        EXPECT_EQ(it->m_nResultsType, expected[i].type) << i;
        EXPECT_EQ(it->m_nPosition, expected[i].position) << i;
        EXPECT_EQ(it->m_nStdQcNumber, expected[i].stdQc) << i;
        EXPECT_EQ(it->m_nSampleRowIndex, expected[i].sampleRow) << i;
        EXPECT_EQ(it->m_nIndexInList, expected[i].indexInList) << i;
        int type = -1;
        // Looking a result row up by its sample row must lead to the same list index that the
        // display item stores.
        EXPECT_EQ(a->GetTalloResultsRowIndex(it->m_nSampleRowIndex, &type), it->m_nIndexInList) << i;
    }
}

// Ascending puts the excluded row first, which is the reverse of comparing the flags 0 and 1 as
// numbers. S2 holds 1 and S1 holds 0, yet S2 leads until the key is turned to descending.
TEST_F(SortingTest, ExcludedRowsComeFirstAndLastWhenDescending) {
    ResultRow("A", 4)->Excluded(1);   // S2
    ResultKeys(kResSortExclude, 0);
    doc->SortSampleList(true, true);
    EXPECT_EQ(ResultOrder("A", kResultsStandard), (QStringList{"S2", "S1"}));
    ResultKeys(kResSortExclude, 1);
    doc->SortSampleList(true, true);
    EXPECT_EQ(ResultOrder("A", kResultsStandard), (QStringList{"S1", "S2"}));
}

TEST_F(SortingTest, SelectionCurrentRowAndSampleListFollowTheRows) {
    Bracket().RemoveAllSelectedSamples();
    // The selection holds row numbers. After the sort S2 goes from 4 to 1 and U1 from 0 to 4, and
    // the result is in ascending order, not in the order of selection.
    for (int s : {4, 99, 0})   // S2, a number no row has, U1
        Bracket().AppendSelectedSample(s);
    doc->SetCurrentSampleIndex(3);   // Q1
    SeqKeys(kSeqSortSampleType, 0);  // S1 S2 Q1 B1 U1
    doc->SortSampleList(true, true);

    ASSERT_EQ(RawOrder(), (QStringList{"S1", "S2", "Q1", "B1", "U1"}));
    ASSERT_EQ(Bracket().NumSelectedSamples(), 2) << "the index that named no row is gone";
    EXPECT_EQ(Bracket().SelectedSample(0), 1);   // S2, ascending positions
    EXPECT_EQ(Bracket().SelectedSample(1), 4);   // U1
    EXPECT_EQ(doc->GetCurrentSampleIndex(), 2) << "Q1's new place";
    // Word 1 moves with its row (S1 was row 1: word 1 = 2); words 2 and 3 stay.
    ASSERT_EQ(Bracket().NumBracketSamples(), 5);
    // Word 1 started as the old row number plus one. The new order S1 S2 Q1 B1 U1 has old numbers
    // 1, 4, 3, 2, 0, which gives 2, 5, 4, 3, 1.
    const int firstWords[] = {2, 5, 4, 3, 1};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(Bracket().BracketSample(k).Word(1), firstWords[k]) << k;
        EXPECT_EQ(Bracket().BracketSample(k).Word(2), k + 1) << k;
    }
}

// With false as the second argument the current index does not follow its row. It stays 3, and as
// the order is now S1 S2 Q1 B1 U1, the current sample changes from Q1 to B1.
TEST_F(SortingTest, WithoutKeepCurrentTheIndexStaysTheSameNumber) {
    doc->SetCurrentSampleIndex(3);
    SeqKeys(kSeqSortSampleType, 0);
    doc->SortSampleList(true, false);
    EXPECT_EQ(doc->GetCurrentSampleIndex(), 3);
    EXPECT_EQ(doc->GetCurrentSeqRow()->RawFile(), QStringLiteral("B1"));
}

TEST_F(SortingTest, RowsMoveSoTheCurrentPeakStaysValid) {
    Select("A", 3);
    CPeak* pPeak = doc->GetCurrentPeak();
    CSeqRow* pRow = File().SeqRow(3);
    SeqKeys(kSeqSortSampleType, 0);
    doc->SortSampleList(true, true);
    // Addresses are compared, not values. A sort that copied rows would give equal values and
    // still break pointers taken before it.
    EXPECT_EQ(doc->GetCurrentPeak(), pPeak);
    EXPECT_EQ(ResultRow("A", doc->GetCurrentSampleIndex())->Peak(), pPeak);
    EXPECT_EQ(File().SeqRow(2), pRow) << "the row object moved, it was not copied";
}

TEST_F(SortingTest, WithoutRemapStatusModeZeroAndResultRowsUntouched) {
    // A mode other than 0 is set first, so that the 0 read below can come only from the sort.
    doc->SetStatusMode(2);
    SeqKeys(kSeqSortSampleType, 0);
    doc->SortSampleList(false, true);
    EXPECT_EQ(doc->GetStatusMode(), 0);
    EXPECT_EQ(ResultRow("A", 0)->RawfileName(), QStringLiteral("U1")) << "result rows keep their old numbers";
    EXPECT_EQ(File().SeqRow(0)->RawFile(), QStringLiteral("S1"));
}

TEST_F(SortingTest, ReindexRenumbersInPlace) {
    // Rows numbered 0, 2, 3, 5, 8 (as after deletions) with result rows to match.
    const int numbers[] = {0, 2, 3, 5, 8};
    // The loop runs from the last row down because ResultRow finds a row by its sample index.
    // Going up, row 1 would become 2, and the next lookup of 2 would meet two rows with that
    // index.
    for (const char* c : {"A", "B"})
        for (int r = 4; r >= 0; --r)
            ResultRow(c, r)->SampleRowIndex(numbers[r]);
    for (int r = 0; r < 5; ++r)
        File().SeqRow(r)->RowNumber(numbers[r]);
    // The current index is a row number here, not a position: 5 is Q1, the fourth row, so the
    // reindex turns it into 3.
    doc->SetCurrentSampleIndex(5);
    SeqKeys(kSeqSortRawFile, 0);   // a reindex does not sort
    doc->ReindexSampleList(true, true);
    EXPECT_EQ(RawOrder(), (QStringList{"U1", "S1", "B1", "Q1", "S2"}));
    EXPECT_EQ(doc->GetCurrentSampleIndex(), 3);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(File().SeqRow(r)->RowNumber(), r);
        EXPECT_EQ(ResultRow("B", r)->RawfileName(), File().SeqRow(r)->RawFile()) << r;
    }
}

TEST_F(SortingTest, AcquisitionDatesAreReadOnlyForTheDateKeyAndOnlyWhereMissing) {
    // S1 and Q1 have raw files with a run start time; the others have none on disk.
    for (const char* name : {"S1", "Q1"}) {
        MzmlWriter w;
        w.options.numScans = 5;
        w.options.startTimeStamp = QDateTime(QDate(2024, 3, 1), QTime(8, name[0] == 'S' ? 0 : 30, 0), Qt::UTC);
        ASSERT_TRUE(w.Write(m_dir.filePath(QString::fromLatin1(name) + ".mzML")));
    }
    ResultRow("B", 3)->AcquisitionDate(12345.0);   // Q1's B row already holds a date
    ResultKeys(kResSortResponse, 0);
    doc->SortSampleList(true, true);
    EXPECT_EQ(ResultRow("A", 1)->AcquisitionDate(), 0.0) << "no date key, no dates";

    ResultKeys(kResSortAcquisitionDate, 1);
    doc->SortSampleList(true, true);
    // Looks a row up by raw name, so the checks do not depend on where the sort put it; -1 means
    // no row has the name.
    auto rowOf = [&](const char* name) {
        for (int r = 0; r < File().NumSeqRows(); ++r)
            if (File().SeqRow(r)->RawFile() == QLatin1String(name))
                return r;
        return -1;
    };
    // Dates are days counted from 1899-12-30 with the time of day as a fraction: 2024-03-01 is day
    // 45352, and 08:30 adds 8.5 / 24. The tolerance of 1e-9 day is less than a tenth of a
    // millisecond.
    const double s1 = 45352.0 + 8.0 / 24.0, q1 = 45352.0 + 8.5 / 24.0;   // 2024-03-01 08:00 / 08:30
    EXPECT_NEAR(ResultRow("A", rowOf("S1"))->AcquisitionDate(), s1, 1e-9);
    EXPECT_NEAR(ResultRow("A", rowOf("Q1"))->AcquisitionDate(), q1, 1e-9);
    EXPECT_EQ(ResultRow("B", rowOf("Q1"))->AcquisitionDate(), 12345.0);
    EXPECT_EQ(ResultRow("A", rowOf("U1"))->AcquisitionDate(), 0.0) << "no raw file, no date";
    EXPECT_EQ(ResultOrder("A", kResultsStandard), (QStringList{"S1", "S2"})) << "descending dates, none last";
}

TEST_F(SortingTest, AResultRowNamingNoSampleIsLeftPointingAtNone) {
    // No sample has number 40, so the sort has no new number to give this row and must write -1.
    // Sample 2 (B1) is then without a result row for A.
    ResultRow("A", 2)->SampleRowIndex(40);
    doc->SortSampleList(true, true);
    const CTalloResults& blanks = (*File().GetComponent("A"))[kResultsBlank];
    ASSERT_EQ(blanks.NumResultRows(), 1);
    EXPECT_EQ(blanks[0]->SampleRowIndex(), -1);
    EXPECT_EQ(File().GetComponent("A")->GetTalloResultsRow(2), nullptr) << "no other sample takes it";
}

TEST_F(SortingTest, ComparatorsReadTheKeysOfTheDocument) {
    SeqKeys(kSeqSortSampleType, 0);
    const CSeqRow* a = File().SeqRow(0);   // unknown
    const CSeqRow* b = File().SeqRow(1);   // standard
    // The comparators take pointers to row pointers, as qsort hands them over, so a and b are
    // passed by address. The standard ranks before the unknown, hence a positive result for (a, b)
    // and a negative one for the reverse.
    EXPECT_GT(CompareSeqRows(&a, &b), 0);
    EXPECT_LT(CompareSeqRows(&b, &a), 0);
    const CTalloResultsRow* x = ResultRow("A", 0);
    const CTalloResultsRow* y = ResultRow("A", 1);
    EXPECT_LT(CompareResultRows(&x, &y), 0) << "tie: the lower sample row";
    // The keys are reached through the application's current document. Without one there is
    // nothing to compare by, and two different rows count as equal.
    app.SetDocument(nullptr);
    EXPECT_EQ(CompareSeqRows(&a, &b), 0) << "no document";
}

TEST_F(SortingTest, AnEmptyBracketSortsToNothing) {
    File().RemoveAll();
    doc->SortSampleList(true, true);
    doc->ReindexSampleList(false, false);
    EXPECT_EQ(File().NumSeqRows(), 0);
}

} // namespace
