// Manual integration and peak type switching on a batch whose sample "shared" is in
// brackets 0, 2 and 4 with a result for the component T, in bracket 1 (which has no
// component T) and in bracket 3 (whose T has no result for it). A recording engine
// stands in for the real one and notes in which bracket each call was made.
#include "BatchFixture.h"

#include "BracketEngine.h"

namespace {

constexpr int kShared = 100;  // the shared sample's sample-list number

class PeakChangesTest : public BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        engine.kvr = &Kvr();
        doc->SetEngine(&engine);
        for (int b = 0; b < 5; ++b) {
            CTalloFile* f = NewBracket();
            CBracket* pBracket = Kvr().Bracket(b);
            const bool bHasT = b != 1;
            CComponentIO t = Target(bHasT ? QStringLiteral("T") : QStringLiteral("U"), {"L1"}, {1});
            t.RTWindow(10.0 + b);
            CTalloComponent* c = f->AddOrReplaceComponent(&t);
            // Row 0 is a sample of this bracket alone; the shared standard follows, after a
            // blank in brackets 0 and 4.
            const CPeak own = Peak(10.0, 0.0, 1.0);
            AddResult(c, AddRow(f, kSampleUnknown, "", QStringLiteral("own%1").arg(b)), &own);
            pBracket->AppendBracketSample(CBracketSample(b + 1, 1, 0));
            if (b % 4 == 0) {
                AddRow(f, kSampleBlank, "", QStringLiteral("blank%1").arg(b));
                pBracket->AppendBracketSample(CBracketSample(50 + b, 2, 0));
            }
            CSeqRow* shared = AddRow(f, kSampleStdBracket, "L1", "shared", QStringLiteral("C:\\b%1").arg(b));
            pBracket->AppendBracketSample(CBracketSample(kShared, 3, 0));
            CPeak peak = Peak(20.0 + b, 0.0, 2.0);
            peak.SetLeftEdgeType(kEdgeValley);
            peak.SetRightEdgeType(kEdgeTail);
            if (b != 3)
                AddResult(c, shared, &peak, 1.0);
        }
        doc->m_strCurrentComponent = QStringLiteral("T");
        Use(2);
    }
    void TearDown() override
    {
        doc->SetEngine(nullptr);
        BatchTest::TearDown();
    }
    // Bracket b in use with the shared sample current.
    void Use(int b)
    {
        doc->SelectBracket(b);
        doc->SetCurrentSampleIndex(SharedRow(b));
        doc->ReloadCurrentComponent();
        engine.calls.clear();
        view.hints.clear();
    }
    static int SharedRow(int b) { return b % 4 == 0 ? 2 : 1; }
    CTalloResultsRow* SharedResult(int b) { return Bracket(b)->GetComponent("T")->GetTalloResultsRow(SharedRow(b)); }
    void Baseline(int mode = 3)
    {
        doc->m_nBaselineMode = mode;
        doc->SetManualBaseline(1.8, 11.0, 2.3, 12.0);
    }

    BracketEngine engine;
};

TEST_F(PeakChangesTest, BaselineModeStartsAtNeitherEnd)
{
    CMerovanDoc fresh(&theApp);
    EXPECT_EQ(fresh.m_nBaselineMode, -1);
}

TEST_F(PeakChangesTest, ManualIntegrationWalksTheOtherBracketsFirst)
{
    Baseline();
    doc->ManualIntegrateCurrentPeak();
    EXPECT_EQ(engine.calls, QStringList({"b0 ManualIntegrate method 5 algorithm -1 flags 0 depth 1", "b0 Calibrate T",
                                         "b4 ManualIntegrate method 5 algorithm -1 flags 0 depth 1", "b4 Calibrate T",
                                         "b2 ManualIntegrate method 5 algorithm -1 flags 0 depth 1", "b2 Calibrate T"}));
    EXPECT_EQ(platform::WaitCursorDepth(), 0);
    for (int b : {0, 2, 4}) {
        CTalloResultsRow* r = SharedResult(b);
        EXPECT_EQ(r->PeakType(), kPeakTypeManual) << b;
        ASSERT_NE(r->Peak(), nullptr);
        EXPECT_EQ(r->Peak()->LeftRT(), 1.8);
        EXPECT_EQ(r->Peak()->RightBase(), 12.0);
        EXPECT_EQ(r->Peak()->KeyName(), QStringLiteral("T"));
        EXPECT_EQ(r->Component()->PeakDetectionAlgorithm(), kAlgorithmNone);
        // Each bracket's own sample row is its current sample afterwards.
        EXPECT_EQ(Bracket(b)->GetTalloInfo().GetCurrentSeqRow(), SharedRow(b));
    }
    EXPECT_EQ(Bracket(3)->GetComponent("T")->GetTalloResultsRow(SharedRow(3)), nullptr);
    // The bracket in use, its sample and component as before; its peak is current.
    EXPECT_EQ(Kvr().GetBracketNumInUse(), 2);
    EXPECT_EQ(doc->GetTalloFile(), Bracket(2));
    EXPECT_EQ(doc->GetCurrentSampleIndex(), SharedRow(2));
    EXPECT_EQ(doc->GetCurrentComponent(), Bracket(2)->GetComponent("T"));
    EXPECT_EQ(doc->GetCurrentPeak(), SharedResult(2)->Peak());
    double a, b2, c2, d;
    EXPECT_FALSE(doc->GetManualBaseline(a, b2, c2, d));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(view.hints.size(), 3u);  // one results-changed hint per bracket

    // Only the bracket in use is recorded: its row, its file.
    const auto history = History();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history[0], QStringList({"Peak Type", "Method Settings", "Manual Integration", "Edit", "2", "2",
                                       "C:/b2/shared", "T"}));
    QStringList items;
    for (const QStringList& row : history) {
        items << row[0];
        EXPECT_EQ(row[4], "2");
        EXPECT_EQ(row[6], "C:/b2/shared");
    }
    EXPECT_TRUE(items.contains("Left peak retention time"));
    EXPECT_TRUE(items.contains("Right peak base"));
    EXPECT_FALSE(items.contains("Apex peak retention time"));  // the apex did not move
    EXPECT_EQ(Events(), std::vector<QStringList>({{"Manual integration"}}));
}

TEST_F(PeakChangesTest, PeakTypeSwitchWalksTheOtherBracketsFirst)
{
    doc->SetCurrentRowPeakType(kPeakTypeManual, &view);
    EXPECT_EQ(engine.calls, QStringList({"b0 Calibrate T", "b4 Calibrate T", "b2 Calibrate T"}));
    EXPECT_TRUE(view.hints.empty());  // the sender is not told
    for (int b : {0, 2, 4}) {
        CTalloResultsRow* r = SharedResult(b);
        EXPECT_EQ(r->PeakType(), kPeakTypeManual) << b;
        // Manual settings and peak seeded from the method settings and the current peak.
        EXPECT_EQ(r->Component()->RTWindow(), 10.0 + b);
        EXPECT_EQ(r->Peak()->Area(), 20.0 + b);
        EXPECT_EQ(r->ExpectedRT(), 2.0);
    }
    EXPECT_EQ(Kvr().GetBracketNumInUse(), 2);
    EXPECT_EQ(doc->GetCurrentPeak(), SharedResult(2)->Peak(kPeakTypeManual));
    const auto history = History();
    ASSERT_EQ(history.size(), 1u);  // the same peak: only the type changed
    EXPECT_EQ(history[0], QStringList({"Peak Type", "Method Settings", "Manual Integration", "Edit", "2", "2",
                                       "C:/b2/shared", "T"}));
}

TEST_F(PeakChangesTest, SwitchWhereTheBracketInUseHasTheTypeRecordsEachChangedBracket)
{
    SharedResult(2)->PeakType(kPeakTypeUser);
    SharedResult(4)->PeakType(kPeakTypeUser);
    Use(2);
    doc->SetCurrentRowPeakType(kPeakTypeUser, nullptr);
    EXPECT_EQ(engine.calls, QStringList({"b0 Calibrate T"}));
    EXPECT_EQ(SharedResult(0)->PeakType(), kPeakTypeUser);
    EXPECT_EQ(Kvr().GetBracketNumInUse(), 2);
    // Bracket 0's row has no user-settings peak yet: the peak values (its nine points and
    // its area) are recorded too.
    const auto history = History();
    ASSERT_EQ(history.size(), 11u);
    EXPECT_EQ(history[0], QStringList({"Peak Type", "Method Settings", "User Settings", "Edit", "3", "3",
                                       "C:/b0/shared", "T"}));
    for (const QStringList& row : history)
        EXPECT_EQ(row.mid(4, 3), QStringList({"3", "3", "C:/b0/shared"}));
}

TEST_F(PeakChangesTest, BracketInUseWithoutResultChangesNothingAnywhere)
{
    Use(3);
    ASSERT_EQ(doc->GetCurrentComponent(), Bracket(3)->GetComponent("T"));
    Baseline();
    doc->ManualIntegrateCurrentPeak();
    doc->SetCurrentRowPeakType(kPeakTypeManual, nullptr);
    double a, b, c, d;
    EXPECT_FALSE(doc->GetManualBaseline(a, b, c, d));  // the baseline is taken all the same
    EXPECT_TRUE(engine.calls.isEmpty());
    for (int k : {0, 2, 4})
        EXPECT_EQ(SharedResult(k)->PeakType(), kPeakTypeMethod);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(History().empty());
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Kvr().GetBracketNumInUse(), 3);
}

TEST_F(PeakChangesTest, WithoutPendingBaselineNothingHappens)
{
    doc->ManualIntegrateCurrentPeak();
    EXPECT_TRUE(engine.calls.isEmpty());
    EXPECT_EQ(SharedResult(2)->PeakType(), kPeakTypeMethod);
    EXPECT_TRUE(History().empty());
}

// The walk happens in bracket mode only, and only for a sample in several brackets.
TEST_F(PeakChangesTest, OnlyTheBracketInUseOutsideTheWalk)
{
    Kvr().GetOptions().BracketMode(kGroupMode);
    Baseline();
    doc->ManualIntegrateCurrentPeak();
    EXPECT_EQ(engine.calls, QStringList({"b2 ManualIntegrate method 5 algorithm -1 flags 0 depth 1", "b2 Calibrate T"}));

    Kvr().GetOptions().BracketMode(kBracketMode);
    Use(0);
    doc->SetCurrentSampleIndex(0);  // a sample of bracket 0 alone
    doc->ReloadCurrentComponent();
    engine.calls.clear();
    doc->SetCurrentRowPeakType(kPeakTypeUser, nullptr);
    EXPECT_EQ(engine.calls, QStringList({"b0 Quantitate own0"}));
    EXPECT_EQ(SharedResult(4)->PeakType(), kPeakTypeMethod);
}

// Edge types of the built peak by baseline mode; the detection method is always 5.
struct ModeCase {
    int mode;
    int left, right;
};

class BaselineModes : public PeakChangesTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(BaselineModes, EdgeTypes)
{
    Baseline(GetParam().mode);
    doc->ManualIntegrateCurrentPeak();
    const CPeak* p = SharedResult(2)->Peak();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->LeftEdgeType(), GetParam().left);
    EXPECT_EQ(p->RightEdgeType(), GetParam().right);
    EXPECT_EQ(p->DetectionMethod(), kDetectReworked);
    EXPECT_EQ(SharedResult(0)->Peak()->LeftEdgeType(), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(Table, BaselineModes,
                         ::testing::Values(ModeCase{0, kEdgeManual, kEdgeTail}, ModeCase{2, kEdgeValley, kEdgeManual},
                                           ModeCase{3, kEdgeManual, kEdgeManual},
                                           ModeCase{9, kEdgeValley, kEdgeTail}),
                         [](const auto& info) { return "mode_" + std::to_string(info.param.mode); });

// The manual settings a manual integration starts from, by the row's peak type and the
// settings it holds (the record used is told apart by its retention-time window).
struct SeedCase {
    const char* name;
    int type;
    bool user, manual;  // the row holds user / manual settings
    double window;      // of the manual settings afterwards
};

class ManualSeeding : public PeakChangesTest, public ::testing::WithParamInterface<SeedCase> {};

TEST_P(ManualSeeding, FromThePeakType)
{
    const SeedCase& k = GetParam();
    CTalloResultsRow* r = SharedResult(2);
    CComponentIO s = r->Component(kPeakTypeMethod) ? *r->Component(kPeakTypeMethod) : CComponentIO();
    if (k.user) {
        s.RTWindow(40.0);
        r->Component(&s, kPeakTypeUser);
        const CPeak p = Peak(30.0, 0.0, 2.0);
        r->Peak(&p, kPeakTypeUser);
    }
    if (k.manual) {
        s.RTWindow(50.0);
        r->Component(&s, kPeakTypeManual);
        const CPeak p = Peak(35.0, 0.0, 2.0);
        r->Peak(&p, kPeakTypeManual);
    }
    r->PeakType(k.type);
    Use(2);
    Baseline();
    doc->ManualIntegrateCurrentPeak();
    ASSERT_EQ(r->PeakType(), kPeakTypeManual);
    EXPECT_EQ(r->Component(kPeakTypeManual)->RTWindow(), k.window);
    EXPECT_EQ(r->Component(kPeakTypeManual)->PeakDetectionAlgorithm(), kAlgorithmNone);
    EXPECT_NE(Bracket(2)->GetComponent("T")->MethodSettings().PeakDetectionAlgorithm(), kAlgorithmNone);
}

INSTANTIATE_TEST_SUITE_P(Table, ManualSeeding,
                         ::testing::Values(SeedCase{"method", kPeakTypeMethod, false, true, 12.0},
                                           SeedCase{"user", kPeakTypeUser, true, true, 40.0},
                                           SeedCase{"user_without_settings", kPeakTypeUser, false, false, 12.0},
                                           SeedCase{"manual_keeps_its_own", kPeakTypeManual, false, true, 50.0},
                                           SeedCase{"manual_without_settings", kPeakTypeManual, false, false, 12.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where a switch finds the settings and peak of the new type.
TEST_F(PeakChangesTest, SwitchingBackFindsTheManualPeakAgain)
{
    Baseline();
    doc->ManualIntegrateCurrentPeak();
    const CPeak manual = *SharedResult(2)->Peak();
    doc->SetCurrentRowPeakType(kPeakTypeMethod, nullptr);
    EXPECT_EQ(SharedResult(2)->PeakType(), kPeakTypeMethod);
    EXPECT_EQ(SharedResult(2)->Peak()->Area(), 22.0);
    EXPECT_NE(SharedResult(2)->Peak(kPeakTypeManual), nullptr);  // kept
    doc->SetCurrentRowPeakType(kPeakTypeManual, nullptr);
    EXPECT_EQ(*SharedResult(2)->Peak(), manual);
    EXPECT_EQ(doc->GetCurrentPeak(), SharedResult(2)->Peak());
}

TEST_F(PeakChangesTest, ExpectedRetentionTimeFromTheCurrentPeak)
{
    doc->SetCurrentRowPeakType(kPeakTypeUser, nullptr);
    EXPECT_EQ(SharedResult(2)->ExpectedRT(), 2.0);
    EXPECT_EQ(SharedResult(0)->ExpectedRT(), 2.0);

    doc->SetCurrentSampleIndex(0);  // a sample of this bracket alone
    doc->ReloadCurrentComponent();
    doc->SetCurrentPeak(nullptr);
    CTalloResultsRow* own = Bracket(2)->GetComponent("T")->GetTalloResultsRow(0);
    own->ExpectedRT(5.0);
    doc->SetCurrentRowPeakType(kPeakTypeUser, nullptr);
    EXPECT_EQ(own->ExpectedRT(), 0.0);
}

TEST_F(PeakChangesTest, NoComponentNoChange)
{
    doc->SelectComponentByName(QStringLiteral("none"), true);
    ASSERT_EQ(doc->GetCurrentComponent(), nullptr);
    doc->SetCurrentRowPeakType(kPeakTypeManual, nullptr);
    Baseline();
    doc->ManualIntegrateCurrentPeak();
    EXPECT_TRUE(engine.calls.isEmpty());
    EXPECT_TRUE(History().empty());
}

} // namespace
