// Options > Masses with the recording engine over two brackets: rounding, the settings
// records carried into user rows, one detection per changed sample, the dialog and the
// notice answered from a script, the history and the event.
#include "AuditFixture.h"

#include <cmath>

#include "platform/PromptService.h"
#include "resources/CommandIds.h"
#include "resources/Hints.h"
#include "suite/dorvex/MassRange.h"

namespace {

using platform::IDCANCEL;
using platform::IDOK;

// The cases fit scaling by a power of ten, adding a half and rounding down. 127.146 at 2 decimals
// gives 12714.6, plus 0.5 is 12715.1, hence 12715 and 127.15; -0.125 gives -12.5, plus 0.5 is -12,
// hence -0.12. A number of decimals outside 0 to 10, here -1 and 11, returns the value unchanged.
TEST(RoundToDecimals, HalvesUpWithinZeroToTenDecimals) {
    struct Case {
        double value;
        int decimals;
        double expected;
    };
    const std::vector<Case> cases = {
        {127.146, 2, 127.15},
        {127.15, 3, 127.15},
        {0.125, 2, 0.13},
        {-0.125, 2, -0.12},            // upwards, not away from zero
        {5.5, 0, 6.0},
        {1.005, 2, 1.0},               // 1.005 is stored just below it
        {1.2345, -1, 1.2345},
        {1.2345, 11, 1.2345},
        {123.456789012345, 10, 123.4567890123},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CMerovanDoc::RoundToDecimals(c.value, c.decimals), c.expected)
            << c.value << " at " << c.decimals;
}

// One call stores precision, tolerance and unit in the settings and rounds four lists: both sets
// of mass ranges, the mass and intensity pairs and the ion ratio tests. A mass list added to
// CComponentIO needs its own line here, or it could keep its old digits unnoticed.
TEST(ApplyMassSettings, StoresTheSettingsAndRoundsEveryMassList) {
    CComponentIO s;
    s.NumMassRanges(1);
    // The high end guards against rounding in stages: 128.1449 is 128.14 at two decimals, but
    // would become 128.15 by way of 128.145.
    s[0].Set(127.146, 128.1449);
    s.NumMassRanges2(1);
    s.MassRanges2(0).Set(50.555, 50.555);
    s.AddMIPair(CMIPair(127.146, 100.0));
    // 99.996 carries over into the whole number and becomes 100.0 at two decimals.
    s.InsertIRCEntry(0, CIonRatioTest(99.996, 50.0, 20.0));
    CMerovanDoc::ApplyMassSettings(&s, 2, 5.0, 1);
    EXPECT_EQ(s.MassPrecision(), 2);
    EXPECT_EQ(s.MassTolerance(), 5.0);
    EXPECT_EQ(s.ToleranceUnit(), 1);
    EXPECT_DOUBLE_EQ(s[0].Low(), 127.15);
    EXPECT_DOUBLE_EQ(s[0].High(), 128.14);
    EXPECT_DOUBLE_EQ(s.MassRanges2(0).Low(), 50.56);
    EXPECT_DOUBLE_EQ(s.GetMIPair(0)->Mass(), 127.15);
    EXPECT_DOUBLE_EQ(s.IonRatioTest(0)->Mass(), 100.0);
    // Back to three decimals: the lost digit stays lost.
    CMerovanDoc::ApplyMassSettings(&s, 3, 5.0, 1);
    EXPECT_DOUBLE_EQ(s[0].Low(), 127.15);
    // Null settings must be accepted. There is nothing to compare afterwards, so the check is that
    // the call returns.
    CMerovanDoc::ApplyMassSettings(nullptr, 2, 5.0, 1);
}

// Holds two brackets with the same components and rows, so each test can tell whether a change
// reached the bracket that is not in use. The prompts are scripted: a test queues its answers
// first and then runs the command.
class MassSettingsTest : public AuditDocFixture {
protected:
    void SetUp() override {
        AuditDocFixture::SetUp();
        // Two brackets of four rows: method, manual, user settings, none to change.
        doc->GetKVRFile()->AppendBracket(CBracket());
        // Bracket 0 comes last, so it is the one in use when a test starts and the one that must
        // be in use again when the command ends.
        for (int b : {1, 0}) {
            doc->SelectBracket(b);
            Build({{"Caffeine", 3.2}, {"Theobromine", 4.0}},
                  {kSampleStdBracket, kSampleQC, kSampleUnknown, kSampleUnknown});
            POSITION pos = File().GetStartComponentPos();
            for (int c = 0; c < File().NumComponents(); ++c) {
                CTalloComponent* pComponent = File().GetNextComponent(pos);
                CComponentIO& method = pComponent->MethodSettings();
                method.NumMassRanges(1);
                method[0].Set(127.146, 127.146);
                // A copy, while method is a reference to the component's own settings. Setting
                // 130.1234 on the copy therefore leaves the method at 127.146.
                CComponentIO manual = method;
                manual[0].Set(130.1234, 130.1234);
                // Rows 0 to 2 get user settings but row 3 gets none, and that alone decides which
                // rows are converted. Row 0 keeps the method peak type, so its user settings are
                // present without being in effect.
                for (int r = 0; r < 3; ++r)
                    pComponent->GetTalloResultsRow(r)->Component(&method, kPeakTypeUser);
                // Row 1 has user settings with 127.146 and manual ones with 130.1234. The
                // differing masses show which of the two a conversion started from.
                pComponent->GetTalloResultsRow(1)->Component(&manual, kPeakTypeManual);
                pComponent->GetTalloResultsRow(1)->PeakType(kPeakTypeManual);
                pComponent->GetTalloResultsRow(2)->PeakType(kPeakTypeUser);
            }
            // The current rows differ, 2 in bracket 1 and 1 in bracket 0, so a run that puts the
            // same row back everywhere is noticed.
            File().GetTalloInfo().SetCurrentSeqRow(b == 1 ? 2 : 1);
        }
        Select("Caffeine", 1);
        // The start values 10.0, 0 and 3 all differ from the 5.0, 1 and 2 that most tests enter,
        // so each of the three settings counts as changed.
        doc->m_dMassTolerance = 10.0;
        doc->m_nToleranceUnit = 0;
        doc->m_nMassPrecision = 3;
        doc->ResetWarnings();
    }
    void TearDown() override {
        // A prompt that went wrong shows up in Failures, and an answer that was queued but not
        // asked for shows up in Pending. Both are checked here, so the tests need not do it
        // themselves.
        EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join("\n").toStdString();
        EXPECT_EQ(prompts.Pending(), 0);
        AuditDocFixture::TearDown();
    }
    // Queues one answer for the Masses dialog. Each run of the command uses one up, so it is
    // called again before every run, and the notice's answer is queued after it.
    void AnswerMasses(int answer, double tolerance, int unit, int precision) {
        prompts.ExpectDialog("CMassesOptions", answer,
                             {{"tolerance", tolerance}, {"unit", unit}, {"precision", precision}});
    }
    // Reaches the row through the bracket's index without selecting that bracket, so looking at a
    // result cannot disturb the selection under test.
    CTalloResultsRow* RowOf(int b, const QString& name, int r) {
        return doc->GetKVRFile()->Bracket(b)->GetTalloFile()->GetComponent(name)->GetTalloResultsRow(r);
    }
    // Counts only the results hint sent without a sender. Other hints the view received are left
    // out of the count.
    int ResultHints() const {
        int n = 0;
        for (const auto& h : view.hints)
            n += h.hint == kHintResultsChanged && h.sender == nullptr;
        return n;
    }

    // Declared before scope, which refers to it. Members are destroyed in reverse order, so the
    // scope ends while the prompts still exist.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope{prompts};
};

// Runs the whole command with both prompts accepted, then checks rows, engine calls, hints,
// selection, history and event in turn.
TEST_F(MassSettingsTest, EveryRowWithUserSettingsBecomesAUserRowWithRoundedMasses) {
    AnswerMasses(IDOK, 5.0, 1, 2);
    prompts.ExpectDialog("10964", IDOK, {{"dontShowAgain", false}});
    ASSERT_TRUE(doc->OnCommand(ID_CHANGE_MASS_SETTINGS));

    // Each row starts from the settings in effect before the command: 127.146 becomes 127.15 in
    // rows 0 and 2, and the manual 130.1234 becomes 130.12 in row 1.
    const double expected[3] = {127.15, 130.12, 127.15};   // method, manual, user copy
    for (int b : {0, 1})
        for (const QString& name : {QStringLiteral("Caffeine"), QStringLiteral("Theobromine")}) {
            SCOPED_TRACE(QString("bracket %1 %2").arg(b).arg(name).toStdString());
            for (int r = 0; r < 3; ++r) {
                CTalloResultsRow* pRow = RowOf(b, name, r);
                EXPECT_EQ(pRow->PeakType(), kPeakTypeUser) << r;
                const CComponentIO* pUser = pRow->Component(kPeakTypeUser);
                EXPECT_EQ(pUser->MassPrecision(), 2);
                EXPECT_EQ(pUser->ToleranceUnit(), 1);
                EXPECT_DOUBLE_EQ((*pUser)[0].Low(), expected[r]) << r;
            }
            EXPECT_EQ(RowOf(b, name, 3)->PeakType(), kPeakTypeMethod) << "no user settings to carry";
            const CComponentIO& method =
                doc->GetKVRFile()->Bracket(b)->GetTalloFile()->GetComponent(name)->MethodSettings();
            // The method's mass keeps its third decimal, since the command changes the rows' user
            // settings and not the method.
            EXPECT_EQ(method[0].Low(), 127.146);
        }
    // One detection per changed sample, none for the rows without user settings.
    const QStringList detections = engine.CallsOf("DetectAllComponentsThisSample");
    // Two brackets with three changed rows each make 6. Both components of a sample share one
    // detection; a call per component would make 12.
    ASSERT_EQ(detections.size(), 6);
    // The remainder of i by 3 gives rows 0, 1, 2 and again 0, 1, 2, so one bracket is finished in
    // row order before the next begins.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(detections[i].startsWith(QString("DetectAllComponentsThisSample(row %1, 0, ").arg(i % 3)))
            << detections[i].toStdString();
    // One hint covers the whole run, however many samples and brackets were changed.
    EXPECT_EQ(ResultHints(), 1);
    EXPECT_TRUE(doc->IsModified());
    // Selection as before: bracket, component and each bracket's current row.
    EXPECT_EQ(doc->GetKVRFile()->GetBracketNumInUse(), 0);
    EXPECT_EQ(doc->GetCurrentComponentName(), "Caffeine");
    ASSERT_NE(doc->GetCurrentComponent(), nullptr);
    EXPECT_EQ(doc->GetCurrentSampleIndex(), 1);
    EXPECT_EQ(doc->GetKVRFile()->Bracket(1)->GetTalloFile()->GetTalloInfo().GetCurrentSeqRow(), 2);
    EXPECT_EQ(app.m_specDisplayOptions.m_nLabelDecimals, 2);

    // Each record begins with the old value, the new value and the name of the setting. The units
    // are written as words, 0 as MMU and 1 as PPM.
    const std::vector<QStringList> history = {
        {"10.0", "5.0", "Mass Tolerance", "Edit", "NA", "NA", "NA", "NA"},
        {"MMU", "PPM", "Mass Tolerance Units", "Edit", "NA", "NA", "NA", "NA"},
        {"3", "2", "Mass Precision (decimals)", "Edit", "NA", "NA", "NA", "NA"},
    };
    EXPECT_EQ(CommitAndRead(), history);
    EXPECT_EQ(CommitAndReadEvents(), (std::vector<QStringList>{{"Mass settings changed; re-quantitate"}}));
}

// The manual settings supply the masses but not the algorithm. That comes from the row's user
// settings, or from the method when those have none.
TEST_F(MassSettingsTest, AManualRowIsDetectedAgainWithTheAlgorithmOfItsUserOrMethodSettings) {
    // A Kelvo component whose manual row's settings carry no algorithm, as a manual
    // integration leaves them.
    struct Case {
        const char* name;
        int userAlgorithm;
        int expected;
    };
    const Case cases[] = {{"user settings with their own", kAlgorithmMirren, kAlgorithmMirren},
                          {"user settings without one", kAlgorithmNone, kAlgorithmKelvo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTalloComponent* pComponent = doc->GetKVRFile()->Bracket(0)->GetTalloFile()->GetComponent("Caffeine");
        pComponent->MethodSettings().PeakDetectionAlgorithm(kAlgorithmKelvo);
        CTalloResultsRow* pRow = RowOf(0, "Caffeine", 1);
        // The first pass leaves a user row behind, so peak type and algorithms are set again
        // before each run.
        pRow->PeakType(kPeakTypeManual);
        pRow->Component(kPeakTypeManual)->PeakDetectionAlgorithm(kAlgorithmNone);
        pRow->Component(kPeakTypeUser)->PeakDetectionAlgorithm(c.userAlgorithm);
        doc->SetWarningEnabled(kWarnMassPrecision, false);
        AnswerMasses(IDOK, 5.0, 1, 2);
        ASSERT_TRUE(doc->OnCommand(ID_CHANGE_MASS_SETTINGS));
        EXPECT_EQ(pRow->PeakType(), kPeakTypeUser);
        EXPECT_EQ(pRow->Component(kPeakTypeUser)->PeakDetectionAlgorithm(), c.expected);
        EXPECT_DOUBLE_EQ((*pRow->Component(kPeakTypeUser))[0].Low(), 130.12) << "the manual masses, rounded";
    }
}

// The entered values may reach the document only after both prompts are accepted. The second pass
// accepts the dialog and cancels the notice, which catches a command that stores them in between.
TEST_F(MassSettingsTest, CancelInTheDialogOrTheNoticeChangesAndRecordsNothing) {
    for (bool bInNotice : {false, true}) {
        SCOPED_TRACE(bInNotice ? "notice" : "dialog");
        AnswerMasses(bInNotice ? IDOK : IDCANCEL, 5.0, 1, 2);
        if (bInNotice)
            prompts.ExpectDialog("10964", IDCANCEL);
        doc->OnCommand(ID_CHANGE_MASS_SETTINGS);
        EXPECT_EQ(doc->m_nMassPrecision, 3);
        EXPECT_EQ(doc->m_dMassTolerance, 10.0);
        // One row from each bracket, with different starting types, shows that no conversion had
        // begun.
        EXPECT_EQ(RowOf(0, "Caffeine", 0)->PeakType(), kPeakTypeMethod);
        EXPECT_EQ(RowOf(1, "Caffeine", 1)->PeakType(), kPeakTypeManual);
        EXPECT_TRUE(engine.Calls().isEmpty());
        EXPECT_FALSE(doc->IsModified());
    }
    EXPECT_TRUE(CommitAndRead().empty());
    EXPECT_TRUE(CommitAndReadEvents().empty());
}

// The dialog returns exactly the values from SetUp. History compares old with new and stays empty,
// while conversion and detection depend on OK alone.
TEST_F(MassSettingsTest, AnUnchangedDialogStillConvertsAndWritesTheEventButNoHistory) {
    doc->SetWarningEnabled(kWarnMassPrecision, false);   // no notice asked
    AnswerMasses(IDOK, 10.0, 0, 3);
    doc->OnCommand(ID_CHANGE_MASS_SETTINGS);
    EXPECT_EQ(RowOf(1, "Theobromine", 0)->PeakType(), kPeakTypeUser);
    EXPECT_EQ(engine.CallsOf("DetectAllComponentsThisSample").size(), 6);
    EXPECT_TRUE(CommitAndRead().empty());
    EXPECT_EQ(CommitAndReadEvents().size(), 1u);
}

// Calls the conversion directly, without dialog or notice, after taking the user settings away
// from every row.
TEST_F(MassSettingsTest, NothingToChangeSendsNoHintButSelectsTheBracketAgain) {
    for (int b : {0, 1}) {
        CTalloFile* pFile = doc->GetKVRFile()->Bracket(b)->GetTalloFile();
        POSITION pos = pFile->GetStartComponentPos();
        for (int c = 0; c < pFile->NumComponents(); ++c) {
            CTalloComponent* pComponent = pFile->GetNextComponent(pos);
            for (int r = 0; r < pFile->NumSeqRows(); ++r)
                pComponent->GetTalloResultsRow(r)->Component(nullptr, kPeakTypeUser);
        }
    }
    doc->ApplyMassSettingsToAllSamples(2, 5.0, 1);
    EXPECT_TRUE(engine.Calls().isEmpty());
    EXPECT_EQ(ResultHints(), 0);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetKVRFile()->GetBracketNumInUse(), 0);
    EXPECT_EQ(doc->GetCurrentComponentName(), "Caffeine");
}

} // namespace
