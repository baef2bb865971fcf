// The bracket in use, the current component with its editable copy and peak, the one
// open raw file, and the small services for views and sheets.
#include "DocFixture.h"

#include <QFile>

#include "document/ReviewViews.h"
#include "platform/PromptService.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "suite/dorvex/raw/MzmlWriter.h"

namespace {

// The brackets differ in length and in components, which gives the tests a component that is
// missing after a switch and an index that is valid in only one of them.
class NavigationTest : public DocFixture {
protected:
    // Bracket 0: "A" and "B", rows 0-2; bracket 1: only "A", rows 0-1.
    NavigationTest() {
        Build({{"A", 1.0}, {"B", 2.0}}, {kSampleStdBracket, kSampleQC, kSampleUnknown});
        CBracket second;
        CTalloFile* pFile = second.GetTalloFile();
        CComponentIO a = File().GetComponent("A")->MethodSettings();
        CTalloComponent* pA = pFile->AddOrReplaceComponent(&a);
        // The apex is 1.1 in row 0 and 2.1 in row 1, so the peaks of the two samples can be told
        // apart. The row is added before the peak that refers to it by index.
        for (int r = 0; r < 2; ++r) {
            CSeqRow row;
            row.RowNumber(r);
            row.SampleType(kSampleUnknown);
            pFile->AddSeqRow(row);
            CPeak peak;
            peak.SetApex(1.1 + r, 50.0, 0.0);
            pA->CreatePeak(&peak, kSampleUnknown, r);
        }
        // The local bracket ends with the constructor, and pFile and pA point into it. Tests must
        // reach the second bracket through Bracket(1) and not through pointers kept from here.
        doc->GetKVRFile()->AppendBracket(second);
    }
    // Writes a small readable file with 20 scans and one analyte into the test's folder. EXPECT is
    // used because ASSERT would need a function that returns void.
    QString WriteRaw(const QString& name) {
        MzmlWriter w;
        w.options.numScans = 20;
        w.AddAnalyte({"x", {150.0}, {1.0}, 1.0, 1e5, 0.05});
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(w.Write(path));
        return path;
    }
};

// With two brackets, 2 is the first index past the end. A refused index returns null and leaves
// file, bracket in use and component alone, so a caller may test the result and carry on.
TEST_F(NavigationTest, SelectBracketOutOfRangeChangesNothing) {
    Select("A", 0);
    CTalloFile* pBefore = doc->GetTalloFile();
    for (int index : {-1, 2, 99}) {
        EXPECT_EQ(doc->SelectBracket(index), nullptr) << index;
        EXPECT_EQ(doc->SelectBracketAndRefresh(index), nullptr) << index;
        EXPECT_EQ(doc->GetTalloFile(), pBefore);
        EXPECT_EQ(doc->GetKVRFile()->GetBracketNumInUse(), 0);
        EXPECT_EQ(doc->GetCurrentComponent(), File().GetComponent("A"));
    }
}

// The component is looked up by name in the new bracket, so the pointer changes although the name
// does not. The peak then follows that bracket's own current row.
TEST_F(NavigationTest, SelectBracketTakesTheComponentOfTheSameNameThere) {
    Select("A", 1);
    CTalloFile* pSecond = doc->GetKVRFile()->Bracket(1)->GetTalloFile();
    pSecond->GetTalloInfo().SetCurrentSeqRow(1);   // each bracket keeps its own current row
    EXPECT_EQ(doc->SelectBracket(1), pSecond);
    EXPECT_EQ(doc->GetTalloFile(), pSecond);
    EXPECT_EQ(doc->GetKVRFile()->GetBracketNumInUse(), 1);
    EXPECT_EQ(doc->GetCurrentComponent(), pSecond->GetComponent("A"));
    EXPECT_EQ(doc->GetCurrentPeak(), pSecond->GetComponent("A")->GetTalloResultsRow(1)->Peak())
        << "the current sample's peak";
    EXPECT_EQ(pSecond->GetTalloInfo().ComponentName(), QStringLiteral("A"));
}

// A missing component does not make the switch fail: the file is still returned. Component and
// peak become null, while the name and the editable copy stay, and the name lets B become current
// again on the way back.
TEST_F(NavigationTest, ABracketWithoutTheComponentHasNoCurrentComponent) {
    Select("B", 1);
    CComponentIO* pCopy = doc->GetCurrentComponentIO();
    ASSERT_NE(doc->SelectBracket(1), nullptr);
    EXPECT_EQ(doc->GetCurrentComponent(), nullptr) << "B is not in bracket 1";
    EXPECT_EQ(doc->GetCurrentPeak(), nullptr);
    EXPECT_EQ(doc->GetCurrentComponentIO(), pCopy) << "the editable copy stays";
    EXPECT_EQ(doc->GetCurrentComponentName(), QStringLiteral("B"));
    // Work on the current component is skipped in that bracket.
    doc->ReprocessAfterPeakChange(nullptr);
    // A peak change handled here would otherwise run on a component that belongs to the bracket
    // just left.
    EXPECT_TRUE(engine.Calls().isEmpty());
    // Back in bracket 0, B is current again.
    doc->SelectBracket(0);
    EXPECT_EQ(doc->GetCurrentComponent(), File().GetComponent("B"));
}

TEST_F(NavigationTest, SelectBracketWorksOnTheApplicationsDocument) {
    CMerovanDoc other(&app);   // not registered: the calls reach the registered one
    Select("A", 0);
    EXPECT_EQ(other.SelectBracket(1), doc->GetKVRFile()->Bracket(1)->GetTalloFile());
    EXPECT_EQ(doc->GetKVRFile()->GetBracketNumInUse(), 1);
    // The object the call is made on keeps its own bracket; only its return value shows what
    // happened in the registered document.
    EXPECT_EQ(other.GetKVRFile()->GetBracketNumInUse(), 0);
    app.SetDocument(doc.get());
}

// The results view is found among the document's views, and the refresh calls it only when there
// is one.
TEST_F(NavigationTest, SelectBracketAndRefreshTellsTheResultsView) {
    // A minimal view that only counts the calls telling it that the bracket changed.
    struct Results : CResultsViewBase {
        void OnUpdate(CView*, long, CTalloGlobalData*) override {}
        void OnBracketChanged() override { ++changed; }
        void UpdateComponent() override {}
        int changed = 0;
    } results;
    EXPECT_EQ(doc->FindResultsView(), nullptr) << "before the panes are built";
    doc->SelectBracketAndRefresh(1);   // no results view: no call, no crash
    doc->AddView(&results);
    EXPECT_EQ(doc->FindResultsView(), &results);
    EXPECT_EQ(doc->SelectBracketAndRefresh(0), doc->GetKVRFile()->Bracket(0)->GetTalloFile());
    // The count is 1 and not 2, because the first refresh ran before the view was added.
    EXPECT_EQ(results.changed, 1);
    EXPECT_EQ(doc->FindComponentListView(), nullptr);
    // The view lives on this function's stack and the document outlives it, so it has to be taken
    // out before the function ends.
    doc->RemoveView(&results);
}

// The second argument decides whether the editable copy is made again. The component and the name
// in the bracket's info change either way.
TEST_F(NavigationTest, SetCurrentComponentWithAndWithoutReload) {
    Select("A", 2);
    CComponentIO* pCopy = doc->GetCurrentComponentIO();
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(*pCopy, File().GetComponent("A")->MethodSettings());
    EXPECT_EQ(doc->GetCurrentPeak(), ResultRow("A", 2)->Peak()) << "row 2's peak, not the first row's";

    doc->SetCurrentComponent(File().GetComponent("B"), false);
    EXPECT_EQ(doc->GetCurrentComponent(), File().GetComponent("B"));
    // The copy still holds A's settings while B is current, so code that edits through it must not
    // assume that the two match.
    EXPECT_EQ(doc->GetCurrentComponentIO(), pCopy) << "without reload the copy stays";
    EXPECT_EQ(File().GetTalloInfo().ComponentName(), QStringLiteral("B"));

    CPeak* pPeak = doc->GetCurrentPeak();
    // Null with reload clears the component and the copy but not the peak. A current peak is
    // therefore no proof that there is a current component.
    doc->SetCurrentComponent(nullptr, true);
    EXPECT_EQ(doc->GetCurrentComponent(), nullptr);
    EXPECT_EQ(doc->GetCurrentComponentIO(), nullptr);
    EXPECT_EQ(doc->GetCurrentPeak(), pPeak) << "the peak is left as it was";

    // A sample without a row of the component: no peak of another sample.
    File().GetComponent("B")->DeleteResults(1);
    doc->SetCurrentSampleIndex(1);
    doc->SetCurrentComponent(File().GetComponent("B"), true);
    EXPECT_EQ(doc->GetCurrentPeak(), nullptr);

    // The call stands alone because the order in which function arguments are evaluated is not
    // fixed. Inside the comparison, the current copy might be read before the selection.
    auto* selected = doc->SelectComponentByName("A", true);   // before the current one is read
    EXPECT_EQ(selected, doc->GetCurrentComponentIO());
    EXPECT_EQ(doc->GetCurrentComponent(), File().GetComponent("A"));
    // An unknown name is not ignored: it returns null and also clears the current component.
    EXPECT_EQ(doc->SelectComponentByName("nothing", true), nullptr);
    EXPECT_EQ(doc->GetCurrentComponent(), nullptr);
}

// Two paths name the same file when they agree after folder form, slashes, letter case and
// extension are evened out. The open file is then returned as it is.
TEST_F(NavigationTest, LoadRawFileKeepsTheOpenFileWhenThePathNamesIt) {
    const QString path = WriteRaw("Run7.mzML");
    CRawfile* pRaw = doc->LoadRawFile(path);
    ASSERT_NE(pRaw, nullptr);
    ASSERT_FALSE(pRaw->IsError());
    const QStringList filters = doc->m_scanFilters;
    EXPECT_FALSE(filters.isEmpty());
    // Reading the file would fill the filters again, so the marker surviving shows that nothing
    // was read.
    doc->m_scanFilters = QStringList{"marker"};
    for (const QString& other : {m_dir.filePath("Run7"), m_dir.filePath("Run7.raw"), m_dir.filePath("RUN7.RAW"),
                                 m_dir.path() + "/./Run7.mzML", m_dir.path() + "\\Run7"}) {
        EXPECT_EQ(doc->LoadRawFile(other), pRaw) << other.toStdString();
        EXPECT_EQ(doc->m_scanFilters, QStringList{"marker"}) << "not read again";
    }
    // Another file replaces it.
    const QString second = WriteRaw("Run8.mzML");
    CRawfile* pSecond = doc->LoadRawFile(second);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(doc->GetRawfile(), pSecond);
    // Both files come from the same writer with the same options, so the filters must equal those
    // of the first file, and the marker must be gone.
    EXPECT_EQ(doc->m_scanFilters, filters);
    // An empty path closes it.
    EXPECT_EQ(doc->LoadRawFile(QString()), nullptr);
    EXPECT_EQ(doc->GetRawfile(), nullptr);
}

// A file that is there but cannot be read is reported with the reader's text, once; a
// missing one (the open reports those) is not.
TEST_F(NavigationTest, AnUnreadableOrMissingRawFileLeavesNone) {
    // Three kinds of failure are tried twice each: a file the reader rejects, a missing file and
    // one that cannot be read.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    ASSERT_NE(doc->LoadRawFile(WriteRaw("Good.mzML")), nullptr);
    QFile bad(m_dir.filePath("Bad.mzML"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Well-formed XML with the wrong root element, so the file opens and it is the reader that
    // turns it down.
    bad.write("<?xml version=\"1.0\"?><notmzml/>");
    bad.close();
    prompts.ExpectMessage(platform::IDOK, "Bad.mzML cannot be read: not an mzML file");
    prompts.ExpectMessage(platform::IDOK, "raw data file /proc/1/mem: ");
    // Only two messages are queued for the two passes. A second report of the same file would
    // count as a failure, and so would any report of the missing one.
    for (int pass = 0; pass < 2; ++pass)
        for (const QString& path : {m_dir.filePath("Bad.mzML"), m_dir.filePath("Missing"), QStringLiteral("/proc/1/mem")}) {
            // A good file is opened before each attempt, so the null afterwards shows that the
            // failed load closed it. Opening it must not make the document forget what it has
            // already reported.
            ASSERT_NE(doc->LoadRawFile(m_dir.filePath("Good.mzML")), nullptr);
            EXPECT_EQ(doc->LoadRawFile(path), nullptr) << path.toStdString();
            EXPECT_EQ(doc->GetRawfile(), nullptr);
        }
    EXPECT_EQ(prompts.Pending(), 0);
    EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join("\n").toStdString();
}

// Only sample 1 has a file on disk, so its path carries the real extension. Sample 2 falls back to
// the name in the sequence, S2.raw.
TEST_F(NavigationTest, ReloadOpensTheCurrentSamplesRawFile) {
    WriteRaw("S1.mzML");
    Select("A", 1);
    ASSERT_NE(doc->GetRawfile(), nullptr);
    EXPECT_EQ(QFileInfo(doc->GetRawfile()->FileName()).fileName(), QStringLiteral("S1.mzML"));
    EXPECT_EQ(doc->GetCurrentRawFilePath(), m_dir.filePath("S1.mzML")) << "the real file";
    doc->SetCurrentSampleIndex(2);   // S2 has no file on disk
    EXPECT_EQ(doc->GetCurrentRawFilePath(), m_dir.filePath("S2.raw"));
    File().SeqRow(2)->Path(QString());
    EXPECT_EQ(doc->GetCurrentRawFilePath(), QStringLiteral("S2.raw")) << "no folder: the name alone";
    // An index past the last row gives an empty path.
    doc->SetCurrentSampleIndex(9);
    EXPECT_EQ(doc->GetCurrentRawFilePath(), QString());
}

// The selection calls are static and work on the registered document. Samples keep the order in
// which they were added, so 2 comes before 0.
TEST_F(NavigationTest, SelectedSamplesTopRowAndIonRatioTests) {
    CMerovanDoc::ClearSelectedSamples();
    CMerovanDoc::AddSelectedSample(2);
    CMerovanDoc::AddSelectedSample(0);
    CMerovanDoc::AddSelectedSample(3);    // past the bracket's rows: dropped
    CMerovanDoc::AddSelectedSample(-1);
    CMerovanDoc::AddSelectedSample(2);    // selected already
    ASSERT_EQ(Bracket().NumSelectedSamples(), 2);
    EXPECT_EQ(Bracket().SelectedSample(0), 2);
    EXPECT_EQ(Bracket().SelectedSample(1), 0);
    CMerovanDoc::SetBracketTopRow(7);
    EXPECT_EQ(Bracket().GetTopRow(), 7);

    EXPECT_EQ(doc->GetIonRatioTest(0), nullptr) << "no editable copy";
    Select("A", 0);
    CComponentIO* pCopy = doc->GetCurrentComponentIO();
    // Starts from an empty list, so that the counts below come only from the calls made here.
    pCopy->NumIonRatioConfirmIons(0);
    EXPECT_EQ(doc->GetIonRatioTest(-1), nullptr);
    EXPECT_NE(doc->GetIonRatioTest(0), nullptr);
    EXPECT_EQ(pCopy->NumIonRatioConfirmIons(), 1) << "at the end: one more";
    // The index is not a size: 40 adds a single test at position 1 and returns that one.
    CIonRatioTest* pFar = doc->GetIonRatioTest(40);
    EXPECT_EQ(pCopy->NumIonRatioConfirmIons(), 2) << "far past the end: still one more";
    EXPECT_EQ(pFar, pCopy->IonRatioTest(1));
    EXPECT_EQ(doc->GetIonRatioTest(1), pFar) << "inside: that test, nothing added";
    EXPECT_EQ(pCopy->NumIonRatioConfirmIons(), 2);
    // Each pass asks for the index equal to the current count, which adds one test, so the loop
    // ends when the list is full.
    while (pCopy->NumIonRatioConfirmIons() < kMaxIonRatioTests)
        doc->GetIonRatioTest(pCopy->NumIonRatioConfirmIons());
    EXPECT_EQ(doc->GetIonRatioTest(kMaxIonRatioTests), nullptr) << "a full list takes no more";

    app.SetDocument(nullptr);
    CMerovanDoc::AddSelectedSample(1);   // no document: nothing, no crash
    EXPECT_EQ(Bracket().NumSelectedSamples(), 2);
}

} // namespace
