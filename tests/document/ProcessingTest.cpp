// The document's calls into the engine, in order, for each road of re-processing.
#include "DocFixture.h"

#include <cmath>

#include "resources/Hints.h"

namespace {

// Components: the reference "Ref", its follower "Fol", "Lookalike" that names "ref"
// (another case) as its reference, and the internal standard "IS". Rows: 0 standard,
// 1 QC, 2 unknown.
class ProcessingTest : public DocFixture {
protected:
    // Fol names its reference exactly, Lookalike only in another letter case. Comparing names
    // without regard to case would detect Lookalike as well and break the expected call lists
    // below.
    ProcessingTest() {
        Build({{"IS", 0.9, kComponentISTD},
               {"Ref", 2.0, kComponentTarget, true},
               {"Fol", 2.6, kComponentTarget, false, "Ref"},
               {"Lookalike", 3.1, kComponentTarget, false, "ref"}},
              {kSampleStdBracket, kSampleQC, kSampleUnknown});
    }
    // Moves the current peak of `name` in row r by dMove from the row's expected time.
    void MovePeak(double dMove) {
        CPeak* pPeak = doc->GetCurrentPeak();
        // ASSERT leaves only this helper and not the test that called it. The test goes on with an
        // unmoved peak, but is already marked as failed.
        ASSERT_NE(pPeak, nullptr);
        const CTalloResultsRow* pRow = doc->GetCurrentComponent()->GetTalloResultsRow(doc->GetCurrentSampleIndex());
        // Works on the current component and sample, so Select has to come first. Height and base
        // are passed through unchanged and only the time moves.
        pPeak->SetApex(pRow->ExpectedRT() + dMove, pPeak->ApexHeight(), pPeak->ApexBase());
    }
    // Lists the components in the order they were built, each with its own bracket component, in
    // the text form the recording engine uses.
    QStringList CalibrateAll() const {
        return {"CalibrateThisComponent(IS, 2, 0, bracket IS)", "CalibrateThisComponent(Ref, 2, 0, bracket Ref)",
                "CalibrateThisComponent(Fol, 2, 0, bracket Fol)",
                "CalibrateThisComponent(Lookalike, 2, 0, bracket Lookalike)"};
    }
    // True for exactly one hint of this kind from the given sender. A second hint of any kind
    // makes it false.
    bool ResultsChangedSent(CView* pExpectedSender = nullptr) const {
        return view.hints.size() == 1 && view.hints[0].hint == kHintResultsChanged &&
               view.hints[0].sender == pExpectedSender;
    }
};

// One branch of the re-processing after a peak change: the conditions that choose it and the
// engine calls it must make, in order.
struct ReprocessCase {
    const char* name;
    // 0 in the cases named Internal and 1 in those named External.
    int calibrationMode;
    int row;             // 0 standard, 1 QC, 2 unknown
    const char* current; // "Ref" or "IS"
    bool moved;          // the reference peak moved by more than 0.0001 min
    // A %1 in a call is replaced by the row number before comparing.
    std::vector<const char*> calls;   // "*" stands for the calibration of every component
};

class ReprocessTest : public ProcessingTest, public ::testing::WithParamInterface<ReprocessCase> {};

TEST_P(ReprocessTest, CallsTheEngineInThePartsOrder) {
    const ReprocessCase& c = GetParam();
    File().GetOptions().CalibrationMode(c.calibrationMode);
    // Set before Select, which makes the editable copy from the component's settings.
    if (QLatin1String(c.current) == QLatin1String("IS"))
        File().GetComponent("IS")->MethodSettings().UseAsRTReference(1);
    Select(c.current, c.row);
    // 0.01 minutes lies well above the limit of 0.0001; 0.0 leaves the peak exactly at its
    // expected time.
    MovePeak(c.moved ? 0.01 : 0.0);
    doc->ReprocessAfterPeakChange(&view);

    QStringList expected;
    for (const char* call : c.calls) {
        // The star becomes four calls. The test for %1 is needed because QString::arg prints a
        // warning when the text has no place marker.
        if (QLatin1String(call) == QLatin1String("*"))
            expected << CalibrateAll();
        else if (QByteArray(call).contains("%1"))
            expected << QString::fromLatin1(call).arg(c.row);
        else
            expected << QString::fromLatin1(call);
    }
    // The whole list is compared, so an additional call or a changed order fails just as a missing
    // call does.
    EXPECT_EQ(engine.Calls(), expected);
    EXPECT_TRUE(view.hints.empty()) << "the sender does not hear its own change";
    EXPECT_TRUE(doc->IsModified());
}

// A moved reference has its followers detected first. In mode 0 the work then covers all
// components: a standard row calibrates them, a QC row quantitates the sample and updates the
// RSDs, an unknown row only quantitates. In mode 1 only the followers and then the current
// component are handled. An internal standard leads to calibration even on an unknown row, for all
// components in mode 0 and for itself in mode 1.
INSTANTIATE_TEST_SUITE_P(Branches, ReprocessTest, ::testing::Values(
    ReprocessCase{"InternalStandardRowFollowerMoved", 0, 0, "Ref", true,
                  {"DetectThisComponentThisSample(Fol, row %1, 7, 2, 0, 0)", "*"}},
    ReprocessCase{"InternalQcRow", 0, 1, "Ref", true,
                  {"DetectThisComponentThisSample(Fol, row %1, 7, 2, 0, 0)", "QuantitateAllComponentsThisSample(row %1, 2)",
                   "CalcPercentRSDsAllComponents()"}},
    ReprocessCase{"InternalUnknownRow", 0, 2, "Ref", true,
                  {"DetectThisComponentThisSample(Fol, row %1, 7, 2, 0, 0)", "QuantitateAllComponentsThisSample(row %1, 2)"}},
    ReprocessCase{"InternalUnknownNotMoved", 0, 2, "Ref", false, {"QuantitateAllComponentsThisSample(row %1, 2)"}},
    ReprocessCase{"InternalIstdOnUnknownRecalibratesAll", 0, 2, "IS", false, {"*"}},
    ReprocessCase{"ExternalStandardRow", 1, 0, "Ref", true,
                  {"DetectThisComponentThisSample(Fol, row %1, 7, 2, 0, 0)", "CalibrateThisComponent(Fol, 2, 0, bracket Fol)",
                   "CalibrateThisComponent(Ref, 2, 0, bracket Ref)"}},
    ReprocessCase{"ExternalQcRow", 1, 1, "Ref", true,
                  {"DetectThisComponentThisSample(Fol, row %1, 7, 2, 0, 0)",
                   "QuantitateThisComponentThisSample(Fol, row %1, 2)", "CalcPercentRSDsThisComponent(Fol)",
                   "QuantitateThisComponentThisSample(Ref, row %1, 2)", "CalcPercentRSDsThisComponent(Ref)"}},
    ReprocessCase{"ExternalUnknownRow", 1, 2, "Ref", true,
                  {"DetectThisComponentThisSample(Fol, row %1, 7, 2, 0, 0)",
                   "QuantitateThisComponentThisSample(Fol, row %1, 2)", "QuantitateThisComponentThisSample(Ref, row %1, 2)"}},
    ReprocessCase{"ExternalUnknownNotMoved", 1, 2, "Ref", false, {"QuantitateThisComponentThisSample(Ref, row %1, 2)"}},
    ReprocessCase{"ExternalIstdOnUnknownCalibratesItself", 1, 2, "IS", false,
                  {"CalibrateThisComponent(IS, 2, 0, bracket IS)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit itself does not count as a move. Since 2.0001 - 2.0 need not come out as exactly
// 0.0001 in binary, the comparison has to allow for rounding. 2.00011 is 0.00011 away and counts;
// 1.9998 is 0.0002 early and counts by its absolute distance.
TEST_F(ProcessingTest, FollowersMoveOnlyBeyondATenThousandthOfAMinute) {
    struct Move { double expected; double apex; bool followers; };
    const Move moves[] = {
        {2.0, 2.0001, false},   // exactly 0.0001, with the rounding of 2.0001 - 2.0
        {3.2, 3.2001, false},
        {0.0, 0.0001, false},
        {2.0, 2.00011, true},   // just above
        {2.0, 1.9998, true},    // earlier counts too
    };
    for (const Move& m : moves) {
        // The count below is for one pass, so each pass relies on starting with an empty engine
        // record.
        Select("Ref", 2);
        CTalloResultsRow* pRow = ResultRow("Ref", 2);
        pRow->ExpectedRT(m.expected);
        doc->GetCurrentPeak()->SetApex(m.apex, 1.0, 0.0);
        doc->ReprocessAfterPeakChange(nullptr);
        EXPECT_EQ(engine.CallsOf("DetectThisComponentThisSample").size(), m.followers ? 1 : 0)
            << m.expected << " -> " << m.apex;
        // The follower that names "ref" differs only in case: never a follower.
        for (const QString& call : engine.Calls())
            EXPECT_FALSE(call.contains("Lookalike")) << call.toStdString();
    }
}

// A missing peak counts as an apex at 0, so the move equals the expected time: 0.0001 stays at the
// limit, 0.5 goes beyond it and Fol is detected.
TEST_F(ProcessingTest, WithoutACurrentPeakTheExpectedTimeIsTheMove) {
    Select("Ref", 2);
    doc->SetCurrentPeak(nullptr);
    ResultRow("Ref", 2)->ExpectedRT(0.0001);
    doc->ReprocessAfterPeakChange(nullptr);
    EXPECT_TRUE(engine.CallsOf("DetectThisComponentThisSample").isEmpty());
    ResultRow("Ref", 2)->ExpectedRT(0.5);
    doc->ReprocessAfterPeakChange(nullptr);
    EXPECT_EQ(engine.CallsOf("DetectThisComponentThisSample"),
              QStringList{"DetectThisComponentThisSample(Fol, row 2, 7, 2, 0, 0)"});
}

// Whether a component is a reference is read from the settings the row uses, not from the method,
// which still says that Ref is one.
TEST_F(ProcessingTest, ReprocessingUsesTheSettingsInEffect) {
    // The row's own settings say "not a reference": no follower is detected.
    Select("Ref", 2);
    CTalloResultsRow* pRow = ResultRow("Ref", 2);
    CComponentIO own = File().GetComponent("Ref")->MethodSettings();
    own.UseAsRTReference(0);
    // The settings are stored before the peak type is switched, so the row does not point at user
    // settings that are not there.
    pRow->Component(&own, kPeakTypeUser);
    pRow->PeakType(kPeakTypeUser);
    CPeak peak = *pRow->Peak(kPeakTypeMethod);
    // The move to 2.5 is far beyond the limit, so only the reference setting can keep Fol from
    // being detected.
    peak.SetApex(2.5, 1.0, 0.0);
    pRow->Peak(&peak, kPeakTypeUser);
    // The row was switched by hand, so the current peak is also set by hand to the one the row now
    // uses.
    doc->SetCurrentPeak(pRow->Peak());
    doc->ReprocessAfterPeakChange(nullptr);
    EXPECT_EQ(engine.Calls(), QStringList{"QuantitateAllComponentsThisSample(row 2, 2)"});
}

// Both roads check component, sample and result row before they do anything, so a missing one
// leaves no engine call, no hint and no modified flag.
TEST_F(ProcessingTest, NothingHappensWithoutCurrentComponentSampleOrResultRow) {
    struct Missing { const char* name; std::function<void()> arrange; };
    const Missing cases[] = {
        {"no component", [&] { doc->SetCurrentComponent(nullptr, true); }},
        {"no sample", [&] { doc->SetCurrentSampleIndex(7); }},
        {"no result row", [&] { File().GetComponent("Ref")->DeleteResults(2); }},
    };
    for (const Missing& m : cases) {
        Select("Ref", 2);
        m.arrange();
        doc->ReprocessAfterPeakChange(nullptr);
        // Scope 1 is used because it would detect and calibrate if the checks let it through;
        // scope 0 makes no engine call in any case.
        doc->RedetectCurrentComponent(1);
        EXPECT_TRUE(engine.Calls().isEmpty()) << m.name << ": " << engine.Calls().join("; ").toStdString();
        EXPECT_TRUE(view.hints.empty()) << m.name;
        EXPECT_FALSE(doc->IsModified()) << m.name;
    }
}

// Calibration covers the whole bracket, so it needs neither a valid sample nor a result row,
// unlike the re-processing of a peak.
TEST_F(ProcessingTest, CalibratingTheCurrentComponentNeedsOnlyTheComponent) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool calibrated;
    };
    const Case cases[] = {
        {"no component", [&] { doc->SetCurrentComponent(nullptr, true); }, false},
        {"no sample", [&] { doc->SetCurrentSampleIndex(7); }, true},
        {"no result row", [&] { File().GetComponent("Ref")->DeleteResults(2); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select("Ref", 2);
        c.arrange();
        // Cleared after the arranging step, so that the calls, hints and flag seen below come from
        // the calibration alone.
        engine.Clear();
        view.hints.clear();
        doc->SetModifiedFlag(false);
        doc->CalibrateCurrentComponent(nullptr, true);
        EXPECT_EQ(engine.Calls(), c.calibrated ? QStringList{"CalibrateThisComponent(Ref, 2, 0, bracket Ref)"} : QStringList());
        EXPECT_EQ(view.hints.size(), c.calibrated ? 1u : 0u);
        // The flag is set even when there is no component and nothing was calibrated.
        EXPECT_TRUE(doc->IsModified()) << "the callers changed the method's settings";
    }
}

// One scope of detecting again with the engine calls it must make. Scope 1 stands for the current
// sample and scope 2 for all samples.
struct RedetectCase {
    int scope;
    std::vector<const char*> calls;   // "*": every component calibrated
};

class RedetectTest : public ProcessingTest, public ::testing::WithParamInterface<RedetectCase> {};

// The row changes to user settings for every scope, including those that detect nothing. Only the
// engine calls depend on the scope.
TEST_P(RedetectTest, SwitchesToUserSettingsAndDetectsOnlyForScopesOneAndTwo) {
    Select("Ref", 2);
    MovePeak(0.04);
    // Read before the call, since the switch gives the row another current peak. The move of 0.04
    // makes this apex differ from the old expected time, so the check below can tell them apart.
    const double apex = doc->GetCurrentPeak()->ApexRT();
    doc->RedetectCurrentComponent(GetParam().scope);

    QStringList expected;
    for (const char* call : GetParam().calls)
        if (QLatin1String(call) == QLatin1String("*"))
            expected << CalibrateAll();
        else
            expected << QString::fromLatin1(call);
    EXPECT_EQ(engine.Calls(), expected);
    const CTalloResultsRow* pRow = ResultRow("Ref", 2);
    EXPECT_EQ(pRow->PeakType(), kPeakTypeUser);
    EXPECT_DOUBLE_EQ(pRow->ExpectedRT(), apex) << "the apex of the peak before the switch";
    ASSERT_NE(pRow->Component(kPeakTypeUser), nullptr) << "a user-settings row has settings of its own";
    // The current peak has to follow the switch; otherwise later edits would go to the peak of the
    // former type.
    EXPECT_EQ(doc->GetCurrentPeak(), ResultRow("Ref", 2)->Peak());
    EXPECT_TRUE(ResultsChangedSent());
    EXPECT_TRUE(doc->IsModified());
}

// Detection comes before the calibration of all components. Scope 7 stands for an unknown value
// and acts like 0: the settings are switched without any engine call.
INSTANTIATE_TEST_SUITE_P(Scopes, RedetectTest, ::testing::Values(
    RedetectCase{0, {}},
    RedetectCase{1, {"DetectThisComponentThisSample(Ref, row 2, 0, 2, 0, 1)", "*"}},
    RedetectCase{2, {"DetectThisComponentAllSamples(Ref, 0, 2, 1)", "*"}},
    RedetectCase{7, {}}),
    [](const auto& info) { return "Scope" + std::to_string(info.param.scope); });

// The apex becomes the expected time only when a row changes to user settings. On a row that
// already has them, 1.75 must survive, or an edited time would be lost with each new detection.
TEST_F(ProcessingTest, RedetectingAUserSettingsRowKeepsItsExpectedTime) {
    Select("Ref", 2);
    CTalloResultsRow* pRow = ResultRow("Ref", 2);
    pRow->PeakType(kPeakTypeUser);
    pRow->ExpectedRT(1.75);
    doc->RedetectCurrentComponent(1);
    EXPECT_DOUBLE_EQ(pRow->ExpectedRT(), 1.75);
}

// Both services only pass work to the engine. The number given, 4 or 3 here, has to arrive there
// unchanged.
TEST_F(ProcessingTest, CalibrateAllAndQuantitateSample) {
    Select("Ref", 0);
    doc->CalibrateAllComponents(4);
    QStringList all = CalibrateAll();
    // The pattern takes in the commas and the word after them, so only this one argument is
    // replaced and no other digit in the calls.
    all.replaceInStrings(", 2, 0, bracket", ", 4, 0, bracket");
    EXPECT_EQ(engine.Calls(), all);
    EXPECT_FALSE(doc->IsModified()) << "left to the caller";
    EXPECT_TRUE(view.hints.empty());

    // A bracket without its bracket components passes none.
    engine.Clear();
    // Calibration must still run for each component when the bracket has no matching bracket
    // component; the engine is then given none.
    Bracket().RemoveAllComponents();
    doc->CalibrateAllComponents(0);
    EXPECT_EQ(engine.Calls().first(), QStringLiteral("CalibrateThisComponent(IS, 0, 0, none)"));

    // Only the QC row asks for the RSDs afterwards. The standard row is quantitated like an
    // unknown one and is not calibrated here.
    struct Sample { int row; QStringList calls; };
    const Sample samples[] = {
        {1, {"QuantitateAllComponentsThisSample(row 1, 3)", "CalcPercentRSDsAllComponents()"}},
        {2, {"QuantitateAllComponentsThisSample(row 2, 3)"}},
        {0, {"QuantitateAllComponentsThisSample(row 0, 3)"}},
    };
    for (const Sample& s : samples) {
        engine.Clear();
        doc->QuantitateSample(File().SeqRow(s.row), 3);
        EXPECT_EQ(engine.Calls(), s.calls) << s.row;
    }
    engine.Clear();
    // A null row is accepted and makes no call.
    doc->QuantitateSample(nullptr, 3);
    EXPECT_TRUE(engine.Calls().isEmpty());
}

// The flag governs only the hint. Calibration and the modified flag are the same with and without
// it.
TEST_F(ProcessingTest, CalibrateCurrentComponentNotifiesOnRequest) {
    for (bool notify : {false, true}) {
        Select("Fol", 1);
        doc->CalibrateCurrentComponent(nullptr, notify);
        EXPECT_EQ(engine.Calls(), QStringList{"CalibrateThisComponent(Fol, 2, 0, bracket Fol)"});
        EXPECT_EQ(ResultsChangedSent(), notify);
        // Without notice the view must receive no hint at all, which is stricter than the lack of
        // a results hint.
        EXPECT_EQ(view.hints.empty(), !notify);
        EXPECT_TRUE(doc->IsModified());
    }
}

// Neither call is given a component or a row, so both depend on the current selection.
TEST_F(ProcessingTest, InitialEventValuesAndDetectorTypeComeFromTheCurrentSelection) {
    Select("Fol", 2);
    CComponentIO working;
    // The caller's settings object is handed on to the engine, together with the current component
    // and the current sample's row.
    doc->AutoDetectPestraInitialValues(&working);
    EXPECT_EQ(engine.Calls(), QStringList{"AutoDetectPestraInitialValuesCurrentComponent(settings, Fol, row 2)"});

    // The row still uses the method's settings at this point, so the method's 3 is what comes
    // back.
    File().GetComponent("Fol")->MethodSettings().DetectorType(3);
    EXPECT_EQ(doc->GetCurrentDetectorType(), 3);
    CTalloResultsRow* pRow = ResultRow("Fol", 2);
    CComponentIO own;
    own.DetectorType(1);
    pRow->Component(&own, kPeakTypeManual);
    pRow->PeakType(kPeakTypeManual);
    EXPECT_EQ(doc->GetCurrentDetectorType(), 1) << "the row's own settings";
    // The row keeps its manual type without manual settings. The answer is 0 and not the method's
    // 3, so there is no falling back to the method.
    pRow->Component(nullptr, kPeakTypeManual);
    EXPECT_EQ(doc->GetCurrentDetectorType(), 0) << "no settings";
    doc->SetCurrentComponent(nullptr, false);
    EXPECT_EQ(doc->GetCurrentDetectorType(), 0);
}

} // namespace
