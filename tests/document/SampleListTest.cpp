// Adding raw files as samples and copying a sample, on the demo batch with the real
// engine: the chooser's loop over invalid files, the rows and sample-list entries
// appended, names from the raw file or the dialog, detection failures, view mode 2, the
// audit events; the sort-order command's record round trip.
#include "AuditFixture.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <utility>

#include "document/ProcessingEngine.h"
#include "document/SampleListCommands.h"
#include "platform/PromptService.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "tools/demobatch/DemoBatch.h"
#include "tests/support/DemoDocument.h"
#include "suite/dorvex/raw/MzmlWriter.h"

using platform::IDCANCEL;
using platform::IDOK;

namespace {

// Passes every call to the real engine, except that detection of every component in
// one sample fails on its failAt-th call (1-based; 0 never) naming errorFile.
class FailingEngine : public CRecordingEngine {
public:
    using CRecordingEngine::CRecordingEngine;
    int DetectAllComponentsThisSample(CTalloFile* pFile, CSeqRow* pRow, int nPreviousMode, int nMode,
                                      int nQuantitate, int nCalibrate, int nKeepRows, QString* pErrorFile) override {
        const int result = CRecordingEngine::DetectAllComponentsThisSample(pFile, pRow, nPreviousMode, nMode,
                                                                           nQuantitate, nCalibrate, nKeepRows,
                                                                           pErrorFile);
        if (++calls != failAt)
            return result;
        if (pErrorFile)
            *pErrorFile = errorFile;
        return 0;
    }
    int calls = 0;
    int failAt = 0;
    QString errorFile;
};

class SampleListTest : public AuditDocFixture {
protected:
    static void SetUpTestSuite() {
        s_folder = new QTemporaryDir;
        ASSERT_TRUE(demobatch::WriteDemoBatch(s_folder->path()).ok);
        // Raw files to add: two readable ones with their own sample texts, and files
        // the data library cannot take.
        for (int i = 1; i <= 3; ++i) {
            MzmlWriter w;
            w.options.numScans = 60;
            w.options.sampleName = QStringLiteral("Added %1").arg(i);
            w.options.sampleComment = QStringLiteral("Comment %1").arg(i);
            w.AddAnalyte({"caffeine", {195.088}, {1.0}, 2.0, 1e5, 0.1});
            ASSERT_TRUE(w.Write(AddedPath(QStringLiteral("New%1.mzML").arg(i))));
        }
        MzmlWriter empty;
        empty.options.numScans = 0;
        empty.options.writeTic = false;
        ASSERT_TRUE(empty.Write(AddedPath(QStringLiteral("NoData.mzML"))));
        QFile text(AddedPath(QStringLiteral("Garbage.mzML")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a raw file\n");
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static QString AddedPath(const QString& name) {
        QDir(s_folder->path()).mkpath(QStringLiteral("added"));
        return QDir(s_folder->path()).filePath(QStringLiteral("added/") + name);
    }

    void SetUp() override {
        AuditDocFixture::SetUp();
        doc->SetEngine(&engine);
        QString error;
        ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, s_folder->path(), &error)) << error.toStdString();
        doc->SetModifiedFlag(false);
        engine.Clear();
        engine.calls = 0;
        rowsBefore = File().NumSeqRows();
        entriesBefore = Bracket().NumBracketSamples();
        platform::SetPrompts(&prompts);
    }
    void TearDown() override {
        platform::SetPrompts(nullptr);
        EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join("\n").toStdString();
        EXPECT_EQ(prompts.Pending(), 0);
        AuditDocFixture::TearDown();
    }

    void ExpectFiles(const QStringList& names) {
        QStringList paths;
        for (const QString& n : names)
            paths << AddedPath(n);
        prompts.ExpectDialog("FileOpen", IDOK, {{"paths", paths}});
    }
    // The events of the sample-list commands: event and detail.
    std::vector<QStringList> SampleEvents() {
        EXPECT_EQ(app.m_complianceSession.CommitAllRecords(QString(), QString()), 0);
        return auditquery::Query(db, QStringLiteral("SELECT event, detail FROM events WHERE event IN "
                                                    "('Add sample', 'Copy sample') ORDER BY seq"));
    }
    const CSeqRow* RowOf(const QString& raw) {
        for (int r = 0; r < File().NumSeqRows(); ++r)
            if (File().SeqRow(r)->RawFile() == raw)
                return File().SeqRow(r);
        return nullptr;
    }
    // Every sample's result row of each component shows the method's units (an internal
    // standard's own, a target's calibration units), as a row read from a result file
    // does: added and copied rows too.
    void ExpectTheMethodsUnitsOnEveryRow() {
        POSITION pos = File().GetStartComponentPos();
        for (int k = 0; k < File().NumComponents() && pos; ++k) {
            CTalloComponent* pComp = File().GetNextComponent(pos);
            // Read, not taken for writing.
            const CComponentIO& method = std::as_const(*pComp).MethodSettings();
            const QString units =
                method.ComponentType() == kComponentISTD ? method.ISTDUnits() : method.CalibrationUnits();
            ASSERT_FALSE(units.isEmpty()) << pComp->Name().toStdString();
            for (int r = 0; r < File().NumSeqRows(); ++r) {
                if (const CTalloResultsRow* pRow = pComp->GetTalloResultsRow(r)) {
                    EXPECT_EQ(pRow->Units(), units)
                        << pComp->Name().toStdString() << ", " << File().SeqRow(r)->RawFile().toStdString();
                }
            }
        }
    }
    // Sample-list numbers of the bracket in use, sorted.
    std::vector<int> Numbers() {
        std::vector<int> n;
        for (int i = 0; i < Bracket().NumBracketSamples(); ++i)
            n.push_back(Bracket().BracketSample(i).SampleListNum());
        std::sort(n.begin(), n.end());
        return n;
    }

    static QTemporaryDir* s_folder;
    CBemrinEngine bemrin;
    FailingEngine engine{&bemrin};
    platform::ScriptedPrompts prompts;
    int rowsBefore = 0, entriesBefore = 0;
};

QTemporaryDir* SampleListTest::s_folder = nullptr;

// Any invalid file among the chosen ones adds nothing and opens the chooser again, with
// the invalid file named; cancelling the chooser then ends the command.
TEST_F(SampleListTest, AnInvalidFileAddsNothingAndAsksAgain) {
    for (const char* invalid : {"Garbage.mzML", "NoData.mzML", "Missing.mzML"}) {
        SCOPED_TRACE(invalid);
        const QString name = QFileInfo(QString::fromLatin1(invalid)).completeBaseName();
        ExpectFiles({"New1.mzML", QString::fromLatin1(invalid), "New3.mzML"});
        prompts.ExpectMessage(IDOK, "Invalid data file was encountered while adding " + name + ".\n");
        prompts.ExpectDialog("FileOpen", IDCANCEL);
        CSampleListCommands(*doc).AddSample();
        EXPECT_EQ(File().NumSeqRows(), rowsBefore);
        EXPECT_EQ(Bracket().NumBracketSamples(), entriesBefore);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_TRUE(engine.CallsOf("DetectAllComponentsThisSample").isEmpty());
    }
    EXPECT_TRUE(SampleEvents().empty());
}

// Files chosen, then the dialog cancelled: nothing is added.
TEST_F(SampleListTest, CancelledDialogAddsNothing) {
    ExpectFiles({"New1.mzML"});
    prompts.ExpectDialog("10211", IDCANCEL);
    CSampleListCommands(*doc).AddSample();
    EXPECT_EQ(File().NumSeqRows(), rowsBefore);
    EXPECT_FALSE(doc->IsModified());
}

// Two files added: one row and one sample-list entry each, numbered after the highest
// number of the whole document, counted anew after each entry; the dialog's fields on
// both rows; name and comment from each raw file while the box is checked, from the
// dialog otherwise; each sample detected (quantitated with the last); one event each.
class SampleListAddTest : public SampleListTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SampleListAddTest, AddedFilesGetRowsEntriesDetectionAndEvents) {
    const bool useRawfileInfo = GetParam();
    const QString modes = QStringLiteral("%1, %2").arg(doc->GetPreviousStatusMode()).arg(doc->GetStatusMode());
    const int highest = doc->GetKVRFile()->HighestSampleListNum();
    ExpectFiles({"New1.mzML", "New2.mzML"});
    prompts.ExpectDialog("10211", [&](platform::DialogRequest& r) {
        EXPECT_EQ(r.in, CSampleListCommands::SeqRowFields(*File().SeqRow(doc->GetCurrentSampleIndex())));
        r.out = r.in;
        r.out.insert("sampleType", kSampleQC);
        r.out.insert("calLevel", "QC Mid");
        r.out.insert("sampleId", "ID-7");
        r.out.insert("sampleName", "Typed name");
        r.out.insert("comment", "Typed comment");
        r.out.insert("dilutionFactor", 2.5);
        r.out.insert("istdCorrectionAmount", 1.25);
        r.out.insert("useRawfileInfo", useRawfileInfo);
        return IDOK;
    });
    CSampleListCommands(*doc).AddSample();

    ASSERT_EQ(File().NumSeqRows(), rowsBefore + 2);
    EXPECT_EQ(Bracket().NumBracketSamples(), entriesBefore + 2);
    const std::vector<int> numbers = Numbers();
    EXPECT_EQ(numbers.back(), highest + 2);
    EXPECT_EQ(numbers[numbers.size() - 2], highest + 1);
    for (int i = 1; i <= 2; ++i) {
        const CSeqRow* pRow = RowOf(QStringLiteral("New%1").arg(i));
        ASSERT_NE(pRow, nullptr);
        EXPECT_EQ(pRow->Path(), QDir(s_folder->path()).filePath("added"));
        EXPECT_EQ(pRow->SampleType(), kSampleQC);
        EXPECT_EQ(pRow->CalLevel(), "QC Mid");
        EXPECT_EQ(pRow->SampleId(), "ID-7");
        EXPECT_EQ(pRow->DilutionFactor(), 2.5);
        EXPECT_EQ(pRow->ISTDCorrectionAmount(), 1.25);
        EXPECT_EQ(pRow->SampleName(), useRawfileInfo ? QStringLiteral("Added %1").arg(i) : "Typed name");
        EXPECT_EQ(pRow->Comment(), useRawfileInfo ? QStringLiteral("Comment %1").arg(i) : "Typed comment");
        // Re-sorted: row numbers are positions again.
        EXPECT_EQ(File().SeqRow(pRow->RowNumber()), pRow);
    }
    const QStringList detections = engine.CallsOf("DetectAllComponentsThisSample");
    ASSERT_EQ(detections.size(), 2);
    EXPECT_TRUE(detections[0].endsWith(QStringLiteral("row %1, %2, 0, 0, 0)").arg(rowsBefore).arg(modes)))
        << detections[0].toStdString();
    EXPECT_TRUE(detections[1].endsWith(QStringLiteral("row %1, %2, 1, 1, 0)").arg(rowsBefore + 1).arg(modes)))
        << detections[1].toStdString();
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(SampleEvents(), (std::vector<QStringList>{{"Add sample", "New1"}, {"Add sample", "New2"}}));
    ExpectTheMethodsUnitsOnEveryRow();
}

INSTANTIATE_TEST_SUITE_P(Names, SampleListAddTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "FromRawFiles" : "FromDialog");
});

// Detection fails on the second of three files: the first two keep their rows and
// entries, the third is not added, the message names the file the engine gave (or is
// the general one), and the re-sort and the modified flag still follow.
struct FailureCase {
    const char* errorFile;
    const char* message;
};

class SampleListFailureTest : public SampleListTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SampleListFailureTest, DetectionFailureKeepsTheFilesBeforeIt) {
    const FailureCase c = GetParam();
    engine.failAt = 2;
    engine.errorFile = QString::fromLatin1(c.errorFile);
    ExpectFiles({"New1.mzML", "New2.mzML", "New3.mzML"});
    prompts.ExpectDialog("10211", IDOK, {{"useRawfileInfo", true}});
    prompts.ExpectMessage(IDOK, QString::fromLatin1(c.message));
    CSampleListCommands(*doc).AddSample();
    EXPECT_EQ(File().NumSeqRows(), rowsBefore + 2);
    EXPECT_EQ(Bracket().NumBracketSamples(), entriesBefore + 2);
    EXPECT_NE(RowOf("New1"), nullptr);
    EXPECT_NE(RowOf("New2"), nullptr);
    EXPECT_EQ(RowOf("New3"), nullptr);
    for (int r = 0; r < File().NumSeqRows(); ++r)
        EXPECT_EQ(File().SeqRow(r)->RowNumber(), r);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(SampleEvents(), (std::vector<QStringList>{{"Add sample", "New1"}, {"Add sample", "New2"}}));
}

INSTANTIATE_TEST_SUITE_P(Messages, SampleListFailureTest,
                         ::testing::Values(FailureCase{"New2", "An error was encountered while processing New2.\n"
                                                               "The results may be incomplete."},
                                           FailureCase{"", "An error was encountered while processing. The "
                                                           "results may be\nincomplete."}),
                         [](const auto& info) { return std::string(*info.param.errorFile ? "NamedFile" : "NoFile"); });

// View mode 2: rows and entries are added and re-sorted without detection; each added
// file and the copy still write their events.
TEST_F(SampleListTest, ViewModeTwoAddsWithoutDetection) {
    File().GetTalloInfo().SetViewMode(2);
    ExpectFiles({"New1.mzML", "New2.mzML"});
    prompts.ExpectDialog("10211", IDOK);
    CSampleListCommands(*doc).AddSample();
    EXPECT_EQ(File().NumSeqRows(), rowsBefore + 2);
    EXPECT_EQ(Bracket().NumBracketSamples(), entriesBefore + 2);
    doc->SetCurrentSampleIndex(0);
    const QString copied = File().SeqRow(0)->RawFile();
    CSampleListCommands(*doc).CopySample();
    EXPECT_EQ(File().NumSeqRows(), rowsBefore + 3);
    EXPECT_TRUE(engine.CallsOf("DetectAllComponentsThisSample").isEmpty());
    EXPECT_EQ(SampleEvents(), (std::vector<QStringList>{
                                  {"Add sample", "New1"}, {"Add sample", "New2"}, {"Copy sample", copied}}));
}

// Copy Row: a copy of the current row with a new sample-list entry, detected, re-sorted,
// the document modified, "Copy sample" naming the copied row's raw file whether or not a
// raw file is open, its results in the method's units. Without a current sample: the
// message, nothing changed.
class SampleListCopyTest : public SampleListTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SampleListCopyTest, CopyRowDuplicatesTheCurrentSample) {
    const bool rawOpen = GetParam();
    const int row = 3;
    doc->SetCurrentSampleIndex(row);
    const CSeqRow original = *File().SeqRow(row);
    doc->LoadRawFile(rawOpen ? doc->GetCurrentRawFilePath() : QString());
    ASSERT_EQ(doc->GetRawfile() != nullptr, rawOpen);
    const int highest = doc->GetKVRFile()->HighestSampleListNum();
    CSampleListCommands(*doc).CopySample();
    ASSERT_EQ(File().NumSeqRows(), rowsBefore + 1);
    EXPECT_EQ(Bracket().NumBracketSamples(), entriesBefore + 1);
    EXPECT_EQ(Numbers().back(), highest + 1);
    int copies = 0;
    for (int r = 0; r < File().NumSeqRows(); ++r) {
        const CSeqRow* pRow = File().SeqRow(r);
        copies += pRow->RawFile() == original.RawFile() && pRow->SampleName() == original.SampleName() &&
                  pRow->CalLevel() == original.CalLevel() && pRow->SampleType() == original.SampleType();
    }
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(engine.CallsOf("DetectAllComponentsThisSample").size(), 1);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(SampleEvents(), (std::vector<QStringList>{{"Copy sample", original.RawFile()}}));
    ExpectTheMethodsUnitsOnEveryRow();
}

INSTANTIATE_TEST_SUITE_P(RawFile, SampleListCopyTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Open" : "NotOpen");
});

TEST_F(SampleListTest, CopyRowWithoutCurrentSampleChangesNothing) {
    doc->SetCurrentSampleIndex(-1);
    prompts.ExpectMessage(IDOK, "No selected sample to duplicate.");
    CSampleListCommands(*doc).CopySample();
    EXPECT_EQ(File().NumSeqRows(), rowsBefore);
    EXPECT_FALSE(doc->IsModified());
}

// The chosen paths: each keeps its own folder and extension; a file in "/" keeps "/".
TEST(SampleListPaths, FolderNameAndExtensionOfAChosenFile) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    } cases[] = {
        {"/data/run/S1.mzML", "/data/run", "S1", ".mzML"},
        {"/S1.mzML", "/", "S1", ".mzML"},
        {"/data/run/S1.mzML.gz", "/data/run", "S1", ".mzML.gz"},
        {"/data/a.b.RAW", "/data", "a.b", ".RAW"},
        {"/data/plain", "/data", "plain", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QString name, extension;
        CSampleListCommands::SplitRawFileName(QString::fromLatin1(c.path), name, extension);
        EXPECT_EQ(CSampleListCommands::GetSelectedFolder(QString::fromLatin1(c.path), true), c.folder);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(extension, c.extension);
    }
    EXPECT_EQ(CSampleListCommands::GetSelectedFolder("/data/run/", false), "/data/run");
    EXPECT_EQ(CSampleListCommands::GetSelectedFolder("/", false), "/");
}

// The sort-order command: the bracket's keys go to the dialog, OK stores what it gives
// and re-sorts with them, Cancel leaves them.
TEST_F(SampleListTest, SortOrderStoresTheChosenKeysOnOk) {
    CTalloInfo& info = File().GetTalloInfo();
    info.SetResultsSortKey(1, 6, 0);
    info.SetResultsSortKey(2, 0, 1);
    info.SetResultsSortKey(3, 11, 0);
    const QVariantMap chosen = {{"firstOrder", 10}, {"firstOrderDesc", 1}, {"secondOrder", 10},
                                {"secondOrderDesc", 0}, {"thirdOrder", 0}, {"thirdOrderDesc", 1}};
    prompts.ExpectDialog("10516", [&](platform::DialogRequest& r) {
        EXPECT_EQ(r.in, (QVariantMap{{"firstOrder", 6}, {"firstOrderDesc", 0}, {"secondOrder", 0},
                                     {"secondOrderDesc", 1}, {"thirdOrder", 11}, {"thirdOrderDesc", 0}}));
        r.out = chosen;
        return IDCANCEL;
    });
    EXPECT_FALSE(CSampleListCommands(*doc).ChooseSortOrder());
    EXPECT_EQ(info.ResultsSortKey(1), 6);
    prompts.ExpectDialog("10516", IDOK, chosen);
    EXPECT_TRUE(CSampleListCommands(*doc).ChooseSortOrder());
    EXPECT_EQ(CSampleListCommands::SortOrderFields(info), chosen);
}

}  // namespace
