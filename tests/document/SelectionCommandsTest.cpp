// Commands on the current selection: Delete Component's checks, question and effects,
// and the component list's choice of a component.
#include <gtest/gtest.h>

#include "compliance/ComplianceFixture.h"
#include "document/MerovanDoc.h"
#include "resources/Hints.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"

namespace {

// Records each update it receives: hints[i] and senders[i] belong to the same call, since both
// lists grow together. Comparing a whole list therefore checks the number and order of updates as
// well as their values.
class HintView : public CView {
public:
    void OnUpdate(CView* pSender, long lHint, CTalloGlobalData*) override {
        hints.append(lHint);
        senders.append(pSender);
    }
    QList<long> hints;
    QList<CView*> senders;
};

// Gives each test a new document with one recording view attached. The components are added by the
// test itself, so their order in the document is the order of its Add calls.
class SelectionCommandsTest : public ComplianceTest {
protected:
    void SetUp() override {
        ComplianceTest::SetUp();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        doc->AddView(&view);
    }
    void TearDown() override {
        // The document goes first, while what it was given still exists: theApp, which the base
        // class has yet to tear down, and &view. Left to the destructor, view would be destroyed
        // before doc, because members go in reverse order of declaration.
        doc.reset();
        ComplianceTest::TearDown();
    }
    // Fills a local settings object and returns the document's own component, the pointer that
    // SetCurrentComponent needs. Empty istd or rtRef means that the component refers to no other.
    CTalloComponent* Add(const QString& name, double rt, const QString& istd = {}, const QString& rtRef = {}) {
        CComponentIO c;
        c.ComponentName(name);
        c.ExpectedRT(rt);
        c.ISTDReference(istd);
        c.RTReference(rtRef);
        return doc->GetTalloFile()->AddOrReplaceComponent(&c);
    }
    // Counts history records logged but neither committed nor discarded, so 0 after a command
    // shows that it left nothing for the audit trail.
    int Pending() const { return theApp.m_complianceSession.GetPendingHistoryCount(); }

    std::unique_ptr<CMerovanDoc> doc;
    HintView view;
};

TEST_F(SelectionCommandsTest, DeleteComponentIsRefusedWhileOthersNeedIt) {
    struct Case {
        const char* what;
        QStringList others;          // "name:istd:rtref" of the other components
        const char* message;
    };
    // The first four cases are refusals; with both kinds of reference the ISTD message wins,
    // although B's RT reference comes first in the list. The last case is no refusal: names are
    // compared with case, so "a" does not protect "A", and the confirmation is reached and then
    // declined.
    const Case cases[] = {
        {"the last one", {}, "Cannot delete the last component."},
        {"an internal standard", {"B:A:"}, "A is being used as an ISTD reference by one or more current components. "
                                            "Cannot remove this component"},
        {"an RT reference", {"B::A"}, "A is being used as an RT reference by one or more current components. "
                                       "Cannot remove this component"},
        {"both: the ISTD message", {"B::A", "C:A:"}, "A is being used as an ISTD reference"},
        {"a reference named in another case", {"B:a:"}, "Confirm delete component \"A\"?"},
    };
    for (const Case& c : cases) {
        doc->GetTalloFile()->RemoveAllComponents();
        CTalloComponent* a = Add("A", 1.0);
        for (const QString& o : c.others) {
            // split keeps empty parts, so "B::A" gives "B", "" and "A": no ISTD reference, RT
            // reference A. Both colons are needed in every entry, or f[2] would be out of range.
            const QStringList f = o.split(':');
            Add(f[0], 2.0, f[1], f[2]);
        }
        doc->SetCurrentComponent(a, true);
        // Flag and hints are cleared after the setup, so that what is checked below can come only
        // from the delete command.
        doc->SetModifiedFlag(false);
        view.hints.clear();
        prompts.ExpectMessage(platform::IDCANCEL, c.message);
        doc->DeleteCurrentComponent();
        EXPECT_EQ(doc->GetNumComponents(), 1 + c.others.size()) << c.what;
        EXPECT_EQ(doc->GetCurrentComponent(), doc->GetComponent("A")) << c.what;
        EXPECT_EQ(Pending(), 0) << c.what;
        EXPECT_TRUE(view.hints.isEmpty()) << c.what;
        EXPECT_FALSE(doc->IsModified()) << c.what;
    }
    // Questions accumulate over the loop: one per case, with no second prompt after a refusal.
    EXPECT_EQ(prompts.Questions().size(), 5);
}

TEST_F(SelectionCommandsTest, DeleteComponentRemovesItAndTheFirstBecomesCurrent) {
    // Retention times deliberately disagree with the order of adding. Once Second is gone, Third
    // (3.0) would lead by time, but First (5.0) leads by position.
    Add("First", 5.0);
    CTalloComponent* b = Add("Second", 1.0);
    Add("Third", 3.0);
    doc->SetCurrentComponent(b, true);
    // This edit is never stored. It must vanish with the component; the check for 5.0 below shows
    // that it does not carry over to First.
    doc->GetCurrentComponentIO()->ExpectedRT(9.5);   // an edit in the copy
    doc->SetStatusMode(2);
    // The peak lives on this test's stack while the document lasts until TearDown, so the delete
    // must also drop the document's pointer to it.
    CPeak peak;
    doc->SetCurrentPeak(&peak);

    prompts.ExpectMessage(platform::IDOK, "Confirm delete component \"Second\"?");
    doc->DeleteCurrentComponent();
    // The mask leaves only the button bits, so an icon flag cannot affect the comparison. value(0)
    // yields a default entry if no question was recorded, where an index would be out of range.
    EXPECT_EQ(prompts.Questions().value(0).flags & platform::kMB_BUTTONMASK, platform::kMB_OKCANCEL);
    EXPECT_EQ(doc->GetComponent("Second"), nullptr);
    EXPECT_EQ(doc->GetNumComponents(), 2);
    // The bracket's first component (not the first in retention time) with its own settings.
    ASSERT_EQ(doc->GetCurrentComponent(), doc->GetComponent("First"));
    ASSERT_NE(doc->GetCurrentComponentIO(), nullptr);
    EXPECT_EQ(doc->GetCurrentComponentIO()->ComponentName(), "First");
    EXPECT_EQ(doc->GetCurrentComponentIO()->ExpectedRT(), 5.0);
    EXPECT_EQ(doc->GetCurrentPeak(), nullptr);
    EXPECT_EQ(doc->GetStatusMode(), 0);
    EXPECT_EQ(view.hints, QList<long>{kHintDataChanged});
    EXPECT_TRUE(doc->IsModified());
    const auto history = CommitAndQuery("SELECT item, old_value, new_value, action, component FROM history");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0], (QStringList{"Component Removed", "Second", "N/A", "Delete", "Second"}));
}

TEST_F(SelectionCommandsTest, ChoosingAComponentMakesItCurrentForTheOtherViews) {
    CTalloComponent* a = Add("A", 1.0);
    CTalloComponent* b = Add("B", 2.0);
    CSeqRow row;
    row.RowNumber(0);
    row.SampleType(0);
    doc->GetTalloFile()->AddSeqRow(row);
    CPeak found;
    found.Area(123.0);
    // Only B gets a result for sample 0; A has none, which gives the case without a peak further
    // down. The current peak is later compared with the one held by this result row, not with the
    // local found.
    CTalloResultsRow* result = b->CreatePeak(&found, 0, 0);
    doc->SetCurrentSampleIndex(0);
    doc->SetCurrentComponent(a, true);
    HintView sender;
    doc->AddView(&sender);

    // No raw file is open: the raw file stays closed, the copy follows the component.
    doc->ChooseListComponent("B", &sender);
    EXPECT_EQ(doc->GetCurrentComponent(), b);
    EXPECT_EQ(doc->GetCurrentComponentName(), "B");
    EXPECT_EQ(doc->GetRawfile(), nullptr);
    ASSERT_NE(doc->GetCurrentComponentIO(), nullptr);
    EXPECT_EQ(doc->GetCurrentComponentIO()->ComponentName(), "B");
    EXPECT_EQ(doc->GetCurrentPeak(), result->Peak());
    // The hints were not cleared after the setup, so a single entry also shows that the setup
    // calls notified no view.
    EXPECT_EQ(view.hints, QList<long>{kHintComponentChanged});
    EXPECT_EQ(view.senders, QList<CView*>{&sender});
    EXPECT_TRUE(sender.hints.isEmpty());

    // A component without a result row for the current sample has no current peak;
    // an unknown name leaves none current.
    doc->ChooseListComponent("A", &sender);
    EXPECT_EQ(doc->GetCurrentPeak(), nullptr);
    doc->ChooseListComponent("Nothing", &sender);
    EXPECT_EQ(doc->GetCurrentComponent(), nullptr);
    EXPECT_EQ(doc->GetCurrentPeak(), nullptr);
    // sender is local and would be destroyed before the document, which must not keep a pointer to
    // it.
    doc->RemoveView(&sender);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(SelectionCommandsTest, NewKeepsTheDataAndTheWorkAfterTheSavePrompt) {
    Add("A", 1.0);
    doc->SetCurrentComponent(doc->GetComponent("A"), true);
    // Without a security client saving is forbidden: the prompt is the one of a user who
    // may not save; Yes goes on with New, No cancels it.
    for (int answer : {platform::IDYES, platform::IDNO}) {
        doc->SetModifiedFlag(true);
        // One blank record per round makes the work visible in the session. It is discarded at the
        // end of the round; otherwise the second answer would find 2 pending instead of 1.
        CDBHistoryArray records;
        records.Add(DBHistoryRecord());
        (void)theApp.m_complianceSession.LogHistoryRecords(records);
        prompts.ExpectMessage(answer, "User not allowed to save files.");
        doc->OnFileNew();
        // Nothing is unloaded and the work stays, with its records.
        EXPECT_EQ(doc->GetNumComponents(), 1) << answer;
        EXPECT_EQ(doc->GetCurrentComponent(), doc->GetComponent("A")) << answer;
        EXPECT_TRUE(doc->IsModified()) << answer;
        EXPECT_EQ(Pending(), 1) << answer;
        (void)theApp.m_complianceSession.DiscardAllRecords();
    }
    doc->SetModifiedFlag(false);
}

} // namespace
