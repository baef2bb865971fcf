// The files the document writes besides itself, read back: the processing-method export,
// every result file of "Save all Result files" on the demo batch with its records, and the
// temporary files of the report jobs (also written on a worker while the document changes).
#include "SaveFixture.h"

#include <QDir>
#include <QFileInfo>
#include <thread>

#include "platform/Feedback.h"
#include "platform/WaitCursor.h"
#include "resources/CommandIds.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/dorvex/RsltFile.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/Sequence.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "tests/support/DemoDocument.h"

namespace {

class Exports : public SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        theApp.SetDocument(doc.get());
        doc = std::make_unique<CMerovanDoc>(&theApp);
        ASSERT_TRUE(doc->OnNewDocument());
        QString error;
        ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, Path("demo"), &error)) << error.toStdString();
        file = doc->GetTalloFile();
        ASSERT_GT(file->NumSeqRows(), 10);
    }
    QString ResultPath(int row) const {
        const CSeqRow* r = file->SeqRow(row);
        return r->Path() + u'/' + r->RawFile() + ".RST";
    }
    QString RawPath(int row) const {
        return CRawfile::ResolvePath(file->SeqRow(row)->Path() + u'/' + file->SeqRow(row)->RawFile());
    }
    CTalloFile* file = nullptr;
};

TEST_F(Exports, SaveAllResultFilesWritesEveryRowWithItsRecordsInRowOrder) {
    doc->m_nSource = 1;   // from a sequence: no document save at the end
    const int rows = file->NumSeqRows();
    // Row 0 gets a first file (action 0); row 2's raw file is gone; row 3 cannot be written.
    ASSERT_TRUE(QFile::remove(ResultPath(0)));
    ASSERT_TRUE(QFile::rename(RawPath(2), RawPath(2) + ".away"));
    ASSERT_TRUE(QFile::remove(ResultPath(2)));
    ASSERT_TRUE(QFile::remove(ResultPath(3)));
    ASSERT_TRUE(QDir().mkdir(ResultPath(3)));
    // Row 5 uses its own settings, whose levels must stay as they are.
    CTalloComponent* comp = file->GetComponentAt(1);
    CTalloResultsRow* own = comp->GetTalloResultsRow(5);
    CComponentIO userSettings(comp->MethodSettings());
    userSettings.NumCalLevels(0);
    userSettings.AddCalLevel(CLevel(QStringLiteral("only mine"), 1.0));
    own->Component(&userSettings, 1);
    own->PeakType(1);
    own->Peak(comp->GetTalloResultsRow(5)->Peak(0), 1);
    const int ownLevels = own->Component()->NumCalLevels();
    Edit();   // a waiting record, committed with the first file

    prompts.ExpectMessage(platform::IDOK, QStringLiteral("Unable to locate raw file"));
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("Save error: ") + ResultPath(3));
    const int beeps = platform::BeepCount();
    doc->OnSaveAllResultFiles();
    EXPECT_EQ(platform::BeepCount(), beeps + 1);
    EXPECT_EQ(platform::WaitCursorDepth(), 0);
    EXPECT_EQ(own->Component()->NumCalLevels(), ownLevels);
    EXPECT_EQ(Count("file_tracking", "file_name LIKE '%.KVR'"), 0);

    QList<QStringList> events, tracking;
    for (int r = 0; r < rows; ++r) {
        SCOPED_TRACE(r);
        if (r == 2 || r == 3) {
            EXPECT_FALSE(QFileInfo(ResultPath(r)).isFile());
            continue;
        }
        const QString path = ResultPath(r);
        events << QStringList{"Save results file", '"' + path + '"'};
        tracking << QStringList{r == 0 ? "0" : "16", QFileInfo(path).fileName()};
        CRsltFile back(path, 1);
        ASSERT_FALSE(back.IsError()) << back.GetErrorMessage().toStdString();
        EXPECT_EQ(back.GetSeqRow()->RawFile(), file->SeqRow(r)->RawFile());
        EXPECT_EQ(back.GetRawfileInfo().fileName, RawPath(r));
        const CProcMethod* method = back.GetProcMethod();
        ASSERT_EQ(method->NumComponents(), file->NumComponents());
        EXPECT_EQ(method->UserSettingsFlag(), r == 5 ? 1 : 0);
        POSITION pos = file->GetStartComponentPos();
        for (int c = 0; c < file->NumComponents(); ++c) {
            CTalloComponent* tc = file->GetNextComponent(pos);
            const QString name = tc->MethodSettings().ComponentName();
            // The method's levels, also for the row's own settings.
            EXPECT_EQ(method->GetComponent(c)->NumCalLevels(), tc->MethodSettings().NumCalLevels()) << name.toStdString();
            CTalloResultsRow* rr = tc->GetTalloResultsRow(file->SeqRow(r)->RowNumber());
            ASSERT_NE(rr, nullptr);
            CPeak* peak = back.GetPeak(name);
            ASSERT_NE(peak, nullptr) << name.toStdString();
            EXPECT_EQ(*peak, *rr->Peak()) << name.toStdString();
            for (int i = 0; i < kNumFindCandidates; ++i)
                EXPECT_EQ(back.GetFindCandidate(name, i) != nullptr, rr->GetFindCandidate(0, i) != nullptr);
            for (int i = 0; i < kNumQualifierIons; ++i)
                EXPECT_EQ(back.GetQualifierIon(name, i) != nullptr, rr->GetQualifierIon(0, i) != nullptr);
        }
    }
    EXPECT_EQ(Audit("SELECT event, detail FROM events WHERE event = 'Save results file' ORDER BY seq"), events);
    EXPECT_EQ(Audit("SELECT tracking_action, file_name FROM file_tracking ORDER BY seq"), tracking);
    EXPECT_EQ(Count("history"), 1);
    EXPECT_EQ(PendingHistory(), 0);
}

TEST_F(Exports, SaveAllResultFilesSavesADocumentThatCameFromAKvrFile) {
    doc->m_nSource = 3;
    doc->SetPathName(Path("Demo.KVR"));
    doc->SetModifiedFlag(true);
    doc->OnSaveAllResultFiles();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(CKVRFile(Path("Demo.KVR"), 0).IsError());
    EXPECT_EQ(Count("file_tracking", "file_name = 'Demo.KVR'"), 1);

    // A final save that fails: its message, the cursor back, no beep.
    ASSERT_TRUE(QDir().mkdir(Path("gone")));
    doc->SetPathName(Path("gone/sub/Demo.KVR"));
    doc->SetModifiedFlag(true);
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("Error saving file"));
    const int beeps = platform::BeepCount();
    doc->OnSaveAllResultFiles();
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(platform::WaitCursorDepth(), 0);
    EXPECT_EQ(platform::BeepCount(), beeps);
}

// The document's save at the end goes File Save's road: its right and its event. A user
// who may not save gets the result files and an unsaved document.
TEST_F(Exports, SaveAllResultFilesSavesTheDocumentOnlyUnderFileSavesRight) {
    for (const bool mayNotSave : {false, true}) {
        SCOPED_TRACE(mayNotSave);
        WritePolicy(mayNotSave ? QList<QPair<unsigned, QString>>{{ID_FILE_SAVE, "forbidden"}}
                               : QList<QPair<unsigned, QString>>{});
        delete theApp.m_pSecurity;
        theApp.m_pSecurity = new CSecurityCheck(Path("policy.json"));
        const QString kvr = Path(mayNotSave ? "Restricted.KVR" : "Allowed.KVR");
        doc->m_nSource = 3;
        doc->SetPathName(kvr);
        doc->SetModifiedFlag(true);
        const int resultEvents = Count("events", "event = 'Save results file'");
        doc->OnSaveAllResultFiles();
        EXPECT_GT(Count("events", "event = 'Save results file'"), resultEvents);
        EXPECT_EQ(doc->IsModified(), mayNotSave);
        EXPECT_EQ(QFileInfo::exists(kvr), !mayNotSave);
        EXPECT_EQ(Count("events", QStringLiteral("event = 'Save Tallo file' AND detail = '%1'").arg(QuoteString(kvr))),
                  mayNotSave ? 0 : 1);
    }
}

TEST_F(Exports, ExportMethodWritesThePmdOfTheCurrentSampleAndRecordsOnlyAWrittenFile) {
    const QString path = Path("export/Current.pmd");
    ASSERT_TRUE(QDir().mkpath(Path("export")));
    for (int round = 0; round < 2; ++round) {
        prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgFileDialog), [&](platform::DialogRequest& r) {
            EXPECT_EQ(r.in.value("defaultExt").toString(), QStringLiteral("pmd"));
            EXPECT_EQ(r.in.value("flags").toUInt(), 0x46u);
            EXPECT_EQ(r.in.value("filter").toString(), QStringLiteral("Process Files (*.pmd) |*.pmd || "));
            EXPECT_EQ(r.in.value("title").toString(), QStringLiteral("Save As"));
            r.out.insert("path", Path("export/Current"));
            return int(platform::IDOK);
        });
        doc->OnExportMethod();
    }
    CProcMethod back(path);
    ASSERT_FALSE(back.IsError()) << back.GetErrorMessage().toStdString();
    EXPECT_EQ(back.NumComponents(), file->NumComponents());
    EXPECT_EQ(Audit("SELECT tracking_action, file_name FROM file_tracking ORDER BY seq"),
              (QList<QStringList>{{"0", "Current.pmd"}, {"16", "Current.pmd"}}));
    EXPECT_EQ(Count("events", "event = 'Export processing method'"), 2);
    EXPECT_EQ(doc->GetDataPath(), Path("export") + '/');
    EXPECT_EQ(platform::GetProfileString("Options", "DataPath"), Path("export") + '/');

    // A file that cannot be written: the library's text, no record.
    ExpectSaveDialog(Path("missing/folder/X.pmd"));
    prompts.ExpectMessage(platform::IDOK, QStringLiteral("Error saving file"));
    doc->OnExportMethod();
    EXPECT_EQ(Count("file_tracking"), 2);
    EXPECT_EQ(Count("events", "event = 'Export processing method'"), 2);
}

TEST_F(Exports, TemporarySequenceKeepsTheRowsTheViewAllows) {
    QTemporaryDir tmp;
    CBracket* bracket = doc->GetKVRFile()->CurrentBracket();
    for (int viewAll : {0, 1}) {
        SCOPED_TRACE(viewAll);
        doc->m_nViewAllSamples = viewAll;
        const QString path = doc->WriteTempSequence(bracket, tmp.path());
        ASSERT_EQ(path, tmp.path() + "/TempSequence.sld");
        CSequence back(path, 1);
        ASSERT_FALSE(back.IsError());
        int expected = 0;
        for (int r = 0; r < file->NumSeqRows(); ++r)
            expected += viewAll || (file->SeqRow(r)->SampleType() >= 2 && file->SeqRow(r)->SampleType() <= 7);
        EXPECT_EQ(back.Rows(), expected);
        EXPECT_LT(expected, file->NumSeqRows() + viewAll);   // the demo batch has blanks
        const CSequenceInfo& info = back.GetSequenceInfo();
        EXPECT_EQ(info.FirstOptionWord(), 4);
        const int widths[] = {135, 100, 80, 90, 100, 113, 40, 60, 50, -75, -75, -80, -80};
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(info.ColumnWidth(i), widths[i]);
        EXPECT_EQ(info.UserLabel(0), QStringLiteral("Study"));
        EXPECT_EQ(info.UserLabel(4), QStringLiteral("Phone"));
    }
    CBracket empty;
    EXPECT_FALSE(doc->WriteTempSequence(&empty, tmp.path()).isEmpty());
    EXPECT_EQ(CSequence(tmp.path() + "/TempSequence.sld", 1).Rows(), 0);
    // The summary's title, the bracket it covers, goes with the sequence; none is none.
    EXPECT_EQ(CSequence(tmp.path() + "/TempSequence.sld", 1).GetSequenceInfo().Title(), QString());
    const QString title = doc->BracketHeading();
    EXPECT_TRUE(title.startsWith("Bracket 1 of 2: samples 1 to 21 of 35, ")) << title.toStdString();
    const QString path = doc->WriteTempSequence(bracket, tmp.path(), title);
    EXPECT_EQ(CSequence(path, 1).GetSequenceInfo().Title(), title);
    EXPECT_TRUE(doc->BracketHeading(1).startsWith("Bracket 2 of 2: samples 16 to 35 of 35, ")) << doc->BracketHeading(1).toStdString();
}

TEST_F(Exports, TemporaryResultFilesAreNamedSafelyAndDeletedAgain) {
    QTemporaryDir tmp;
    CBracket copy(*doc->GetKVRFile()->CurrentBracket());
    CTalloFile& f = *copy.GetTalloFile();
    // Rows 0 and 1 share a raw name from two folders; row 2 names a way out of its folder.
    const QString otherFolder = Path("elsewhere");
    ASSERT_TRUE(QDir().mkpath(otherFolder));
    ASSERT_TRUE(QFile::copy(RawPath(0), otherFolder + '/' + QFileInfo(RawPath(1)).fileName()));
    f.SeqRow(0)->RawFile(f.SeqRow(1)->RawFile());
    f.SeqRow(0)->Path(otherFolder);
    f.SeqRow(2)->RawFile(QStringLiteral("../escape"));
    const QString name0 = CMerovanDoc::TempResultFileName(&copy, 0);
    const QString name1 = CMerovanDoc::TempResultFileName(&copy, 1);
    EXPECT_NE(name0, name1);
    EXPECT_TRUE(name1 == f.SeqRow(1)->RawFile() || name1.startsWith(f.SeqRow(1)->RawFile() + '_'));
    EXPECT_TRUE(doc->WriteTempResultFile(&copy, 0, tmp.path()));
    EXPECT_TRUE(doc->WriteTempResultFile(&copy, 1, tmp.path()));
    EXPECT_FALSE(doc->WriteTempResultFile(&copy, 2, tmp.path()));
    EXPECT_TRUE(QFile::exists(tmp.path() + '/' + name0 + ".RST"));
    EXPECT_TRUE(QFile::exists(tmp.path() + '/' + name1 + ".RST"));
    EXPECT_FALSE(QFile::exists(Path("escape.RST")));
    EXPECT_TRUE(CMerovanDoc::DeleteResultFile(&copy, 0, tmp.path()));
    EXPECT_FALSE(CMerovanDoc::DeleteResultFile(&copy, 0, tmp.path()));   // already gone
    // A missing raw file: nothing written, nothing shown.
    f.SeqRow(3)->RawFile(QStringLiteral("no such raw"));
    EXPECT_FALSE(doc->WriteTempResultFile(&copy, 3, tmp.path()));
}

// The temporary files of every sample, written on every core, are the files written one
// after the other; two rows that name one raw file in one folder leave the later row's.
TEST_F(Exports, TemporaryFilesOfEverySampleAreThoseWrittenOneByOne) {
    CBracket copy(*doc->GetKVRFile()->CurrentBracket());
    CTalloFile& f = *copy.GetTalloFile();
    ASSERT_GE(f.NumSeqRows(), 4);
    f.SeqRow(2)->RawFile(f.SeqRow(1)->RawFile());
    f.SeqRow(2)->Path(f.SeqRow(1)->Path());
    const QString later = f.SeqRow(2)->SampleName();
    ASSERT_NE(later, f.SeqRow(1)->SampleName());
    QTemporaryDir one, all;
    for (int i = 0; i < f.NumSeqRows(); ++i)
        doc->WriteTempResultFile(&copy, i, one.path());
    doc->SaveResultFilesForAllSamples(&copy, all.path());
    const QStringList names = QDir(one.path()).entryList({"*.RST"});
    ASSERT_EQ(names.size(), f.NumSeqRows() - 1);
    EXPECT_EQ(QDir(all.path()).entryList({"*.RST"}), names);
    for (const QString& name : names) {
        QFile a(one.path() + '/' + name), b(all.path() + '/' + name);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_TRUE(a.readAll() == b.readAll()) << name.toStdString();
    }
    CRsltFile shared(all.path() + '/' + CMerovanDoc::TempResultFileName(&copy, 1) + ".RST", 1);
    ASSERT_FALSE(shared.IsError());
    EXPECT_EQ(shared.GetSeqRow()->SampleName(), later);
}

// A report worker writes the temporary files from its copy while the UI thread keeps
// changing the document (run under ThreadSanitizer too: the Tsan build type).
TEST_F(Exports, TemporaryFilesOnAWorkerFromACopyWhileTheDocumentChanges) {
    QTemporaryDir tmp;
    auto copy = std::make_unique<CBracket>(*doc->GetKVRFile()->CurrentBracket());
    for (int i = 0; i < copy->GetTalloFile()->NumSeqRows(); i += 2)
        copy->AppendSelectedSample(i);
    const QString expectedName = copy->GetTalloFile()->SeqRow(4)->SampleName();
    std::atomic<bool> done{false};
    QString sequencePath;
    std::thread worker([&] {
        doc->SaveResultFilesForSelectedSamples(copy.get(), tmp.path());
        doc->SaveResultFilesForAllSamples(copy.get(), tmp.path());
        sequencePath = doc->WriteTempSequence(copy.get(), tmp.path());
        done = true;
    });
    // The UI thread edits the bracket in use meanwhile: names, peaks, settings, rows.
    int n = 0;
    while (!done || n < 50) {
        CSeqRow* row = file->SeqRow(n % file->NumSeqRows());
        row->SampleName(QStringLiteral("edited %1").arg(n));
        CTalloComponent* comp = file->GetComponentAt(n % file->NumComponents());
        if (CTalloResultsRow* rr = comp->GetTalloResultsRow(row->RowNumber()))
            rr->ExpectedRT(0.01 * n);
        comp->MethodSettings().ExpectedRT(1.0 + 0.001 * n);
        doc->SetModifiedFlag(true);
        ++n;
    }
    worker.join();
    ASSERT_FALSE(sequencePath.isEmpty());
    // The files hold the copy's data, not the edits.
    CRsltFile back(tmp.path() + '/' + CMerovanDoc::TempResultFileName(copy.get(), 4) + ".RST", 1);
    ASSERT_FALSE(back.IsError());
    EXPECT_EQ(back.GetSeqRow()->SampleName(), expectedName);
    CMerovanDoc::DeleteResultFilesForAllSamples(copy.get(), tmp.path());
    EXPECT_EQ(QDir(tmp.path()).entryList({"*.RST"}).size(), 0);
}

} // namespace
