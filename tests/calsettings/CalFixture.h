/*
 * Gives the suites that derive from CalBatchTest a loaded document whose engine calls are
 * recorded. SetUp builds the document, attaches a view, loads the batch, selects Caffeine and then
 * swaps in the recording engine, so a test starts with no calibrations counted. Tests change
 * settings through a window and read the outcome from three places: the method entry and result
 * rows, the audit database through History and Events, and the call count through Calibrations.
 * The helpers look up the current component anew at each call, so they follow SelectComponent.
 */
#pragma once
// The demo batch in a document on a fresh audit database, Caffeine current on its first
// standard, the real engine behind one that counts its calls.

#include "compliance/ComplianceFixture.h"

#include "document/MerovanDoc.h"
#include "document/ProcessingEngine.h"
#include "resources/Hints.h"
#include "suite/dorvex/CalibrationMatch.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/TalloFile.h"
#include "tests/support/DemoDocument.h"
#include "tests/support/QtEnvironment.h"
#include "tests/support/RecordingEngine.h"

#include <QApplication>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// googletest finds this by argument lookup, so a failed comparison shows the text of the string.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// A view that keeps the hints it was sent.
class HintView : public CView {
public:
    struct Hint { long code; };
    void OnUpdate(CView*, long lHint, CTalloGlobalData*) override { hints.push_back({lHint}); }
    std::vector<Hint> hints;
};

// Counts the engine's calibrations and hands every call to the real engine.
struct CountingEngine {
    CBemrinEngine real;
    // Holds the address of real, so real has to stay declared before it.
    CRecordingEngine recording{&real};
    int calibrations = 0;
    // Recounts the whole recording instead of adding to the old count, so repeated calls give the
    // same number.
    void Update() { calibrations = int(recording.CallsOf(QStringLiteral("CalibrateThisComponent")).size()); }
};

class CalBatchTest : public ComplianceTest {
protected:
    // One folder serves the tests of a suite; each test loads the batch into it again.
    static void SetUpTestSuite() { s_batch = new QTemporaryDir; }
    static void TearDownTestSuite() {
        delete s_batch;
        s_batch = nullptr;
    }
    void SetUp() override {
        ComplianceTest::SetUp();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        // Attached before the load, so the view may already hold hints when a test begins; tests
        // that look at hints clear them first.
        doc->AddView(&view);
        doc->OnNewDocument();
        QString error;
        ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, s_batch->path(), &error)) << error.toStdString();
        SelectComponent("Caffeine");
        // Set after the load, which keeps calibrations made while loading out of the count.
        doc->SetEngine(&counting.recording);
        (void)theApp.m_complianceSession.DiscardAllRecords();
    }
    void TearDown() override {
        // The document goes first, while the view and engine it points to still exist.
        doc.reset();
        ComplianceTest::TearDown();
    }

    void SelectComponent(const char* name) {
        doc->m_strCurrentComponent = QString::fromLatin1(name);
        ASSERT_NE(doc->SelectComponentByName(QString::fromLatin1(name), true), nullptr);
    }
    CTalloFile* Bracket() { return doc->GetKVRFile()->CurrentBracket()->GetTalloFile(); }
    CComponentIO* Method() { return doc->GetCurrentComponent()->GetComponent(kPeakTypeMethod, 0); }
    // The bracket's standard of a level and its result row for the current component.
    int StandardRowOf(const QString& level) {
        // A level match alone is not enough: the row must also have a result for the current
        // component, otherwise the search goes on and ends at -1.
        for (int i = 0; i < Bracket()->NumSeqRows(); ++i)
            if (Bracket()->SeqRow(i)->CalLevel() == level && doc->GetCurrentComponent()->GetTalloResultsRow(i))
                return i;
        return -1;
    }
    CTalloResultsRow* StandardResultOf(const QString& level) {
        const int row = StandardRowOf(level);
        return row < 0 ? nullptr : doc->GetCurrentComponent()->GetTalloResultsRow(row);
    }
    // The result row of the bracket's first unknown sample.
    CTalloResultsRow* UnknownResult() {
        for (int i = 0; i < Bracket()->NumSeqRows(); ++i)
            if (Bracket()->SeqRow(i)->SampleType() == 0)
                if (CTalloResultsRow* r = doc->GetCurrentComponent()->GetTalloResultsRow(i))
                    return r;
        return nullptr;
    }
    QString StandardFileOf(const QString& level) {
        // The level must be one that StandardRowOf finds, because its -1 is not handled here.
        return CMerovanDoc::RecordRawFilePath(*Bracket()->SeqRow(StandardRowOf(level)));
    }

    std::vector<QStringList> History() {
        // Tests address these columns by position: 0 is the item, 2 the new value, 6 the file
        // name.
        return CommitAndQuery(QStringLiteral(
            "SELECT item, old_value, new_value, action, first_row, last_row, file_name, component FROM history ORDER BY seq"));
    }
    std::vector<QStringList> Events() { return CommitAndQuery(QStringLiteral("SELECT event FROM events ORDER BY seq")); }
    int Calibrations() {
        counting.Update();
        return counting.calibrations;
    }

    static QTemporaryDir* s_batch;
    std::unique_ptr<CMerovanDoc> doc;
    HintView view;
    CountingEngine counting;
};
