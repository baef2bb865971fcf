// The results grid's document operations on a batch of three brackets: a sample type
// change, a level change, and deletions, with the engine's calls, the audit records and
// the hints. The standard "shared" (sample-list number 100) is in every bracket.
#include "peakchanges/BatchFixture.h"
#include "peakchanges/BracketEngine.h"

namespace {

constexpr int kShared = 100;

class SampleEditsTest : public BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        theApp.SetDocument(doc.get());
        engine.kvr = &Kvr();
        doc->SetEngine(&engine);
        // Bracket b: "u<b>" unknown, "shared" standard L1, "q<b>" QC, "s<b>" standard L2;
        // sample-list numbers 10b+1, 100, 10b+2, 10b+3.
        for (int b = 0; b < 3; ++b) {
            CTalloFile* f = NewBracket();
            CComponentIO t = Target(QStringLiteral("T"), {"L1", "L2"}, {1, 2});
            t.AddQCLevel(CLevel(QStringLiteral("Q1"), 1.5));
            CComponentIO a = Target(QStringLiteral("A"), {"L1", "L2"}, {1, 2});
            CTalloComponent* cs[] = {f->AddOrReplaceComponent(&t), f->AddOrReplaceComponent(&a)};
            struct R {
                int type;
                const char* level;
                QString raw;
                int number;
            };
            const R rows[] = {{kSampleUnknown, "", QStringLiteral("u%1").arg(b), 10 * b + 1},
                              {kSampleStdBracket, "L1", QStringLiteral("shared"), kShared},
                              {kSampleQC, "Q1", QStringLiteral("q%1").arg(b), 10 * b + 2},
                              {kSampleStdBracket, "L2", QStringLiteral("s%1").arg(b), 10 * b + 3}};
            for (const R& r : rows) {
                CSeqRow* row = AddRow(f, r.type, QString::fromLatin1(r.level), r.raw);
                Kvr().Bracket(b)->AppendBracketSample(CBracketSample(r.number, row->RowNumber() + 1, 0));
                const CPeak peak = Peak(10.0 * (row->RowNumber() + 1), 5.0);
                for (CTalloComponent* c : cs)
                    AddResult(c, row, &peak, 1.0);
            }
        }
        doc->m_strCurrentComponent = QStringLiteral("T");
        doc->SelectBracket(0);
        doc->SortSampleList(true, true);
        Use(0, 0);
    }
    void Use(int b, int row)
    {
        doc->SelectBracket(b);
        doc->SetCurrentSampleIndex(row);
        doc->SetCurrentComponent(doc->GetComponent(QStringLiteral("T")), true);
        doc->SetStatusMode(2);
        engine.calls.clear();
        view.hints.clear();
        doc->SetModifiedFlag(false);
    }
    int RowOf(CTalloFile* f, const QString& raw)
    {
        for (int i = 0; i < f->NumSeqRows(); ++i)
            if (f->SeqRow(i)->RawFile() == raw)
                return i;
        return -1;
    }
    QStringList Raws(CTalloFile* f)
    {
        QStringList l;
        for (int i = 0; i < f->NumSeqRows(); ++i)
            l << f->SeqRow(i)->RawFile();
        return l;
    }
    QList<long> Hints() const
    {
        QList<long> l;
        for (const auto& h : view.hints)
            l << h.code;
        return l;
    }
    BracketEngine engine;
};

TEST_F(SampleEditsTest, UnknownToBlankRequantitatesOnlyThatSample)
{
    const int s = RowOf(Bracket(0), "u0");
    ASSERT_TRUE(doc->ChangeSampleType(s, kResultsBlank, QString()));
    EXPECT_EQ(engine.calls, QStringList{"b0 Quantitate u0"});
    const int now = RowOf(Bracket(0), "u0");
    EXPECT_EQ(Bracket(0)->SeqRow(now)->SampleType(), kSampleBlank);
    // Every component's result row moved to the blanks.
    for (const char* name : {"T", "A"}) {
        CTalloComponent* c = Bracket(0)->GetComponent(QString::fromLatin1(name));
        EXPECT_EQ(c->GetTalloResultsRow(now)->ResultsType(), kResultsBlank) << name;
        EXPECT_EQ((*c)[kResultsUnknown].NumResultRows(), 0) << name;
        EXPECT_EQ((*c)[kResultsBlank].NumResultRows(), 1) << name;
    }
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Hints(), QList<long>{kHintResultsChanged});
    const auto history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0], (QStringList{"SampleType", "Unknown", "Blank", "Edit", QString::number(s + 1),
                                       QString::number(s + 1), "NA", "T"}));  // no raw file open
}

TEST_F(SampleEditsTest, UnknownToStandardTakesTheLevelAndRecalibratesEverything)
{
    const int s = RowOf(Bracket(0), "u0");
    ASSERT_TRUE(doc->ChangeSampleType(s, kResultsStandard, QStringLiteral("L2")));
    const int now = RowOf(Bracket(0), "u0");
    EXPECT_EQ(Bracket(0)->SeqRow(now)->SampleType(), kSampleStdBracket);
    EXPECT_EQ(Bracket(0)->SeqRow(now)->CalLevel(), "L2");
    EXPECT_EQ(doc->GetComponent("A")->GetTalloResultsRow(now)->LevelName(), "L2");
    EXPECT_TRUE(engine.calls.contains("b0 Calibrate T"));
    EXPECT_TRUE(engine.calls.contains("b0 Calibrate A"));
    EXPECT_FALSE(engine.calls.join(' ').contains("b1"));
    EXPECT_EQ(History().at(0).mid(0, 3), (QStringList{"SampleType", "Unknown", "Standard"}));
}

TEST_F(SampleEditsTest, NothingHappensForTheSameValueOrASharedSamplesType)
{
    const int u = RowOf(Bracket(0), "u0"), shared = RowOf(Bracket(0), "shared");
    EXPECT_FALSE(doc->ChangeSampleType(u, kResultsUnknown, QString()));
    EXPECT_FALSE(doc->ChangeSampleType(shared, kResultsQC, QStringLiteral("Q1")));
    EXPECT_FALSE(doc->ChangeSampleLevel(shared, QStringLiteral("L1")));
    EXPECT_FALSE(doc->ChangeSampleType(99, kResultsBlank, QString()));
    EXPECT_TRUE(engine.calls.isEmpty());
    EXPECT_TRUE(view.hints.empty());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Bracket(0)->SeqRow(shared)->SampleType(), kSampleStdBracket);
    EXPECT_TRUE(History().empty());
}

TEST_F(SampleEditsTest, ASharedStandardsLevelChangesInEveryBracket)
{
    const int s = RowOf(Bracket(0), "shared");
    ASSERT_TRUE(doc->ChangeSampleLevel(s, QStringLiteral("L2")));
    for (int b = 0; b < 3; ++b) {
        const int row = RowOf(Bracket(b), "shared");
        EXPECT_EQ(Bracket(b)->SeqRow(row)->CalLevel(), "L2") << b;
        EXPECT_EQ(Bracket(b)->GetComponent("T")->GetTalloResultsRow(row)->LevelName(), "L2") << b;
        EXPECT_EQ(Bracket(b)->GetComponent("A")->GetTalloResultsRow(row)->LevelName(), "L2") << b;
    }
    // Recalibrated in the bracket in use first, then the others in order.
    QStringList brackets;
    for (const QString& call : engine.calls)
        if (brackets.isEmpty() || brackets.last() != call.left(2))
            brackets << call.left(2);
    EXPECT_EQ(brackets, (QStringList{"b0", "b1", "b2"}));
    EXPECT_EQ(Kvr().GetBracketNumInUse(), 0);
    EXPECT_EQ(doc->GetStatusMode(), 2);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Hints(), QList<long>{kHintResultsChanged});
    const auto history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0], (QStringList{"Level", "L1", "L2", "Edit", QString::number(s + 1), QString::number(s + 1), "NA",
                                       "All components"}));
}

TEST_F(SampleEditsTest, AQcsLevelRequantitatesTheSample)
{
    ASSERT_TRUE(doc->ChangeSampleLevel(RowOf(Bracket(0), "q0"), QStringLiteral("Q2")));
    EXPECT_EQ(engine.calls, QStringList{"b0 Quantitate q0"});
}

TEST_F(SampleEditsTest, DeletionGoesFromTheHighestSequenceRowWhateverTheOrderGiven)
{
    const int u = RowOf(Bracket(0), "u0"), s = RowOf(Bracket(0), "s0");
    ASSERT_LT(u, s);
    // The QCs tab lists "q0" first; the rows come in the grid's order, not the sequence's.
    ASSERT_TRUE(doc->DeleteSamples({u, s}, kResultsAll, true));
    EXPECT_EQ(Raws(Bracket(0)), (QStringList{"shared", "q0"}));
    EXPECT_EQ(Raws(Bracket(1)).size(), 4);
    for (const char* name : {"T", "A"})
        EXPECT_EQ(Bracket(0)->GetComponent(QString::fromLatin1(name))->NumResultRows(), 2) << name;
    const auto history = History();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0], (QStringList{"Sample", "File:s0; Sample:;  LevelName:L2", "N/A", "Delete",
                                       QString::number(s + 1), "NA", "C:/data/s0", "All components"}));
    EXPECT_EQ(history[1][1], "File:u0; Sample:;  LevelName:");
    EXPECT_EQ(history[1][4], QString::number(u + 1));
    EXPECT_EQ(Events(), (std::vector<QStringList>{{"Delete sample"}, {"Delete sample"}}));
    EXPECT_EQ(Hints().last(), long(kHintResultsChanged));
}

TEST_F(SampleEditsTest, EveryRowIsNeverDeleted)
{
    EXPECT_FALSE(doc->DeleteSamples({0, 1, 2, 3}, kResultsAll, true));
    EXPECT_FALSE(doc->DeleteSamples({}, kResultsAll, true));
    EXPECT_EQ(Bracket(0)->NumSeqRows(), 4);
    EXPECT_TRUE(History().empty());
}

TEST_F(SampleEditsTest, ASampleInThreeBracketsGoesFromEach)
{
    ASSERT_TRUE(doc->DeleteSamples({RowOf(Bracket(0), "shared")}, kResultsStandard, false));
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(RowOf(Bracket(b), "shared"), -1) << b;
        EXPECT_EQ(Bracket(b)->NumSeqRows(), 3) << b;
        EXPECT_EQ(Bracket(b)->GetComponent("T")->NumResultRows(), 3) << b;
        EXPECT_FALSE(Kvr().OccursInMultipleBrackets(kShared)) << b;
    }
    EXPECT_TRUE(engine.calls.contains("b1 Calibrate T"));
    EXPECT_TRUE(engine.calls.contains("b2 Calibrate T"));
    EXPECT_EQ(Kvr().GetBracketNumInUse(), 0);
    // One record and one event: only the bracket in use writes them.
    EXPECT_EQ(History().size(), 1u);
}

TEST_F(SampleEditsTest, DeletingTheCurrentSampleMakesTheTabsFirstRowCurrent)
{
    Use(0, RowOf(Bracket(0), "s0"));
    ASSERT_TRUE(doc->DeleteSamples({RowOf(Bracket(0), "s0")}, kResultsStandard, false));
    const CTalloResultsRow* first = doc->GetCurrentComponent()->GetTalloResultsRow(kResultsStandard, 0, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(doc->GetCurrentSampleIndex(), first->SampleRowIndex());
    EXPECT_EQ(doc->GetCurrentPeak(), doc->GetCurrentComponent()->GetTalloResultsRow(doc->GetCurrentSampleIndex())->Peak());
}

TEST_F(SampleEditsTest, AnotherCurrentSampleFollowsItsRow)
{
    Use(0, RowOf(Bracket(0), "s0"));
    ASSERT_TRUE(doc->DeleteSamples({RowOf(Bracket(0), "u0")}, kResultsAll, true));
    EXPECT_EQ(Bracket(0)->SeqRow(doc->GetCurrentSampleIndex())->RawFile(), "s0");
}

} // namespace
