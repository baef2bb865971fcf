// The loaders on the demo batch and on broken inputs: what each builds, the message of
// each failure, the previous document left whole, the replaced document kept until the
// panes were rebuilt, the result-row builder and the raw-file search.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <memory>

#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "platform/Feedback.h"
#include "platform/Profile.h"
#include "platform/Progress.h"
#include "platform/PromptService.h"
#include "platform/WaitCursor.h"
#include "resources/CommandIds.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/dorvex/CaliCurve.h"
#include "suite/dorvex/Dorvex.h"
#include "tools/demobatch/DemoBatch.h"

using platform::IDCANCEL;
using platform::IDOK;

namespace {

// The application with its posted commands noted.
class PostRecordingApp : public CMerovanApp {
public:
    // Posted commands are only noted and not carried out. A test that needs the pane rebuild or
    // the release of the replaced document must trigger it itself.
    void PostToMainWindow(unsigned nId) override { posted << nId; }
    QList<unsigned> posted;
};

// The demo batch, written once for every test of this file.
QString DemoFolder() {
    // The static folder lives until the program ends, so its paths stay valid for all tests.
    // `written` is set even when writing failed: the failure is reported once and not tried again.
    // Since the folder is shared, a test must not change anything in it and works on copies or
    // links in its own folder.
    static QTemporaryDir dir;
    static bool written = false;
    if (!written) {
        const demobatch::Result r = demobatch::WriteDemoBatch(dir.filePath("demo"));
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        written = true;
    }
    return dir.filePath("demo");
}

// The first call in a run also writes the batch, because the path goes through DemoFolder.
QString Demo(const QString& name) {
    return DemoFolder() + "/" + name;
}

// Size and time of every file below a folder.
std::map<QString, std::pair<qint64, qint64>> Snapshot(const QString& folder) {
    // Keyed by path, so comparing two snapshots shows a file that was added or removed as well as
    // one whose size or modification time changed.
    std::map<QString, std::pair<qint64, qint64>> out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        out[fi.filePath()] = {fi.size(), fi.lastModified().toMSecsSinceEpoch()};
    }
    return out;
}

// Opening for writing replaces the old content. On a linked file the bytes would go to the link's
// target, so this is used on copied or newly made files. The ASSERT leaves this helper only; the
// calling test goes on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, the same as a file without content.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

template <class T>
void Save(T& file, const QString& path) {
    // Sequence, result and quantitation files all offer these calls, so one template serves them.
    // The name is set first and decides where the save goes. When the save fails, the ASSERT
    // returns before the flag is cleared and the calling test continues.
    file.FileName(path);
    file.SetSaveFlag(1);
    ASSERT_TRUE(file.SaveToDisk()) << file.GetErrorMessage().toStdString();
    file.ClearSaveFlag();
}

// Each test gets an empty profile, a work folder, scripted answers for its prompts and a new
// document that an open can replace. Prompts are scripted before the call that asks them.
class LoadingTest : public ::testing::Test {
protected:
    // The profile root is moved to the temporary folder before the document is created, so nothing
    // the document reads or writes there touches the user's settings. `scope` takes `prompts` by
    // reference, which works because `prompts` is declared, and so constructed, before it.
    LoadingTest() : scope(prompts) {
        platform::SetProfileRoot(m_profile.path());
        doc = std::make_unique<CMerovanDoc>(&app);
        doc->OnNewDocument();
    }
    // The document goes first, while the application, the prompts and the temporary profile still
    // exist; only then is the profile root given back.
    ~LoadingTest() override {
        doc.reset();
        platform::SetProfileRoot(QString());
    }
    // Checked after every test: no prompt went against the script, and no scripted answer was left
    // unused. A test that scripts nothing therefore also proves that nothing was asked.
    void TearDown() override {
        EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join("\n").toStdString();
        EXPECT_EQ(prompts.Pending(), 0);
    }

    // Opens the demo sequence the way the dispatch does; the notice answered.
    void OpenDemo() {
        // The answer is scripted before the open. The open, its completion and the release run in
        // this order, and the noted commands are cleared, so a test that begins here sees only the
        // commands of its own steps.
        prompts.ExpectDialog("10737", IDOK);
        ASSERT_TRUE(doc->OpenSequenceFile(Demo("Demo.SLD")));
        doc->CompleteOpen();
        doc->ReleaseReplacedDocument();
        app.posted.clear();
    }
    // Tests compare this count before and after a step, because earlier opens leave events pending
    // in the same session.
    int PendingEvents() { return app.GetComplianceSession().GetPendingEventCount(); }
    // Three rows of the demo sequence whose files are linked (or copied) into a folder
    // of their own.
    static CSequence ThreeDemoRows(const QString& folder, bool copyRaw) {
        return DemoRows(folder, copyRaw, {1, 2, 12});
    }
    // Those rows of the demo sequence (every row when none is named).
    static CSequence DemoRows(const QString& folder, bool copyRaw, std::vector<int> rows) {
        // Builds a new sequence with the demo's options whose rows point to `folder`. Row numbers
        // count from 0. The demo sequence itself is only read.
        QDir().mkpath(folder);
        CSequence seq(Demo("Demo.SLD"), 1, 0);
        seq.ClearSaveFlag();
        CSequence out;
        out.GetOptions() = seq.GetOptions();
        // `rows` is passed by value, so filling it here does not change the caller's list.
        if (rows.empty())
            for (int i = 0; i < seq.Rows(); ++i)
                rows.push_back(i);
        for (int i : rows) {
            // The row is copied before its folder is changed, which leaves the loaded demo
            // sequence as it was.
            CSeqRow row(*seq.SeqRow(i));
            row.Path(folder);
            const QString base = folder + "/" + row.RawFile();
            if (copyRaw)
                QFile::copy(Demo(row.RawFile() + ".mzML"), base + ".mzML");
            else
                QFile::link(Demo(row.RawFile() + ".mzML"), base + ".mzML");
            // Result files are copied in both modes, since the tests edit or shorten them in
            // place. Raw files may be links as long as a test does no more than remove them; one
            // that rewrites them must ask for copies.
            QFile::copy(Demo(row.RawFile() + ".RST"), base + ".RST");
            out.Add(row);
        }
        return out;
    }

    // Returns null for an unknown component instead of failing, so callers check the result before
    // they use it.
    CTalloResultsRow* Row(CTalloFile* pFile, const QString& component, int r) {
        CTalloComponent* c = pFile->GetComponent(component);
        return c ? c->GetTalloResultsRow(r) : nullptr;
    }

    QTemporaryDir m_profile;
    QTemporaryDir m_work;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope;
    PostRecordingApp app;
    std::unique_ptr<CMerovanDoc> doc;
};

// ---------------------------------------------------------------------------------
// The demo sequence

TEST_F(LoadingTest, DemoSequenceBuildsItsBracketsCalibratesAndTouchesNoFile) {
    // Taken before the open and compared at the end: opening must not write, add or remove
    // anything in the batch folder.
    const auto before = Snapshot(DemoFolder());
    CKVRFile* pOld = doc->GetKVRFile();
    const int events = PendingEvents();
    prompts.ExpectDialog("10737", IDOK);
    ASSERT_TRUE(doc->OpenSequenceFile(Demo("Demo.SLD")));
    // The event is already pending when OpenSequenceFile returns, before CompleteOpen runs.
    EXPECT_EQ(PendingEvents(), events + 1);
    doc->CompleteOpen();
    // The pane rebuild first, then the release of the replaced document.
    EXPECT_EQ(app.posted, (QList<unsigned>{ID_BUILD_VIEWS, CMerovanDoc::kIdReleaseReplacedDocument}));
    // Comparing with the old pointer means something because the replaced document is still held;
    // a freed address could have been used again for the new one.
    EXPECT_NE(doc->GetKVRFile(), pOld);
    EXPECT_TRUE(doc->HasReplacedDocument());
    EXPECT_EQ(doc->GetStatusMode(), 2);
    EXPECT_FALSE(doc->IsModified());

    CKVRFile* pKVR = doc->GetKVRFile();
    ASSERT_EQ(pKVR->NumBrackets(), 2);
    EXPECT_EQ(pKVR->GetBracketNumInUse(), 0);
    EXPECT_EQ(doc->GetTalloFile(), pKVR->Bracket(0)->GetTalloFile());
    // The standards between the brackets belong to both.
    const CTalloFile* b0 = pKVR->Bracket(0)->GetTalloFile();
    const CTalloFile* b1 = pKVR->Bracket(1)->GetTalloFile();
    // Start and End are both inclusive, hence the + 1.
    EXPECT_EQ(b0->NumSeqRows(), pKVR->End(0) - pKVR->Start(0) + 1);
    EXPECT_EQ(b1->NumSeqRows(), pKVR->End(1) - pKVR->Start(1) + 1);
    // The last row of the first bracket is row 5 of the second, so the brackets overlap and their
    // row counts add up to more than the number of samples.
    EXPECT_EQ(b0->SeqRow(b0->NumSeqRows() - 1)->RawFile(), b1->SeqRow(5)->RawFile());
    EXPECT_TRUE(pKVR->OccursInMultipleBrackets(pKVR->GetSampleListNum(0, 1)));

    const QList<demobatch::DemoSample> truth = demobatch::DemoSamples();
    for (int b = 0; b < 2; ++b) {
        CTalloFile* pFile = pKVR->Bracket(b)->GetTalloFile();
        ASSERT_EQ(pFile->NumComponents(), 4);
        ASSERT_NE(pKVR->Bracket(b)->ProcMethod(), nullptr);
        // These three are the targets among the four components; Caffeine-d9, checked further
        // down, is the fourth.
        for (const char* target : {"Caffeine", "Theobromine", "Paracetamol"}) {
            CTalloComponent* c = pFile->GetComponent(target);
            // BuildCaliCurve hands over a new curve that the caller owns, so it goes straight into
            // a unique_ptr.
            std::unique_ptr<CCaliCurve> curve(c->MethodSettings().BuildCaliCurve());
            ASSERT_TRUE(curve && curve->IsValid()) << target << " in bracket " << b;
            EXPECT_GT(curve->RSquared(), 0.995) << target;
            for (int r = 0; r < pFile->NumSeqRows(); ++r) {
                const CSeqRow* pRow = pFile->SeqRow(r);
                const CTalloResultsRow* res = c->GetTalloResultsRow(r);
                ASSERT_NE(res, nullptr) << target << " row " << r;
                // The true amount is looked up by the sample's own index, not by r: r starts again
                // at 0 in each bracket and would pick the wrong sample in the second.
                const double amount = truth.value(pRow->SampleIndex()).amount;
                if (pRow->SampleType() == kSampleQC) {
                    // A negative index would mean that the level is unknown. The limit for the
                    // difference comes from the method's QC level and not from a number in this
                    // test.
                    const int l = c->MethodSettings().FindQCLevel(pRow->CalLevel());
                    ASSERT_GE(l, 0);
                    EXPECT_LE(std::fabs(res->AmountPercentDiff()),
                              c->MethodSettings().GetQCLevel(l)->AllowedPercentDiff())
                        << target << " " << pRow->RawFile().toStdString();
                }
                if (pRow->SampleType() == kSampleUnknown) {
                    // The tolerance is relative: for a drawn amount of 40 the result may lie
                    // between 38 and 42.
                    EXPECT_NEAR(res->CalculatedAmount(), amount, 0.05 * amount) << pRow->RawFile().toStdString();
                }
                if (pRow->SampleType() == kSampleBlank) {
                    EXPECT_EQ(res->PeakStatus(), kPeakNotFound) << pRow->RawFile().toStdString();
                }
            }
        }
    }
    // The first component of the first bracket is current, with its settings copy.
    ASSERT_NE(doc->GetCurrentComponent(), nullptr);
    EXPECT_EQ(doc->GetCurrentComponent()->Name(), QStringLiteral("Caffeine-d9"));
    ASSERT_NE(doc->GetCurrentComponentIO(), nullptr);
    EXPECT_EQ(Snapshot(DemoFolder()), before);

    // Once the panes were rebuilt the replaced document goes.
    doc->ReleaseReplacedDocument();
    EXPECT_FALSE(doc->HasReplacedDocument());
}

// A view that keeps what it showed and paints from it at any time (a notice's modal
// loop, a forced repaint before the posted rebuild), the way a pane does.
class CachingView : public CView {
public:
    // The view holds plain pointers into the document and does not refresh them in OnUpdate. They
    // stay usable only while the document they came from exists, which is what the test with this
    // view puts to the proof.
    explicit CachingView(CMerovanDoc* pDoc) : m_pDoc(pDoc) { Rebuild(); }
    void Rebuild() {
        m_pFile = m_pDoc->GetTalloFile();
        m_pComponent = m_pDoc->GetCurrentComponent();
    }
    int Paint() const {
        // The sum depends on the number of rows, the component name and all raw file names.
        // Painting therefore reads through every cached pointer, and another document is expected
        // to give another number.
        int n = m_pFile ? m_pFile->NumSeqRows() : 0;
        if (m_pComponent)
            n += int(m_pComponent->Name().size());
        if (m_pFile)
            for (int r = 0; r < m_pFile->NumSeqRows(); ++r)
                n += int(m_pFile->SeqRow(r)->RawFile().size());
        return n;
    }
    void OnUpdate(CView*, long, CTalloGlobalData*) override {}

private:
    CMerovanDoc* m_pDoc;
    CTalloFile* m_pFile = nullptr;
    CTalloComponent* m_pComponent = nullptr;
};

namespace waitcursor {
// The hook is a plain function without captures, so its record has to be a global list. The test
// clears it before use.
QList<bool> g_shown;
void Record(bool bWait) { g_shown << bWait; }
} // namespace waitcursor

TEST_F(LoadingTest, ASequenceOpenShowsTheWaitCursorUntilItEnds) {
    waitcursor::g_shown.clear();
    const platform::WaitCursorHook previous = platform::SetWaitCursorHook(waitcursor::Record);
    // The result is kept in a variable so that the previous hook is back before any ASSERT can
    // leave the test. No dialog is scripted, since the 10737 notice belongs to CompleteOpen, which
    // is not called here.
    const bool bOpened = doc->OpenSequenceFile(Demo("Demo.SLD"));
    platform::SetWaitCursorHook(previous);
    ASSERT_TRUE(bOpened);
    ASSERT_FALSE(waitcursor::g_shown.isEmpty());
    EXPECT_TRUE(waitcursor::g_shown.first());
    EXPECT_FALSE(waitcursor::g_shown.last());
    EXPECT_EQ(platform::WaitCursorDepth(), 0);
}

// The value painted from the demo must stay the same after the new document is in place, while the
// notice is open and after CompleteOpen. It changes only when the view rebuilds.
TEST_F(LoadingTest, ViewsPaintFromTheReplacedDocumentUntilThePanesWereRebuilt) {
    OpenDemo();
    CachingView view(doc.get());
    doc->AddView(&view);
    const int shown = view.Paint();
    // Under AddressSanitizer a read of freed brackets here fails the test.
    prompts.ExpectDialog("10737", [&](platform::DialogRequest&) {
        // Runs inside the notice, at a moment when the document already points to the new file
        // while the view still reads the replaced one.
        EXPECT_EQ(view.Paint(), shown);
        return IDOK;
    });
    ASSERT_TRUE(doc->OpenResultFile(Demo("Unk_01.RST")));
    doc->CompleteOpen();
    EXPECT_EQ(view.Paint(), shown);
    EXPECT_TRUE(doc->HasReplacedDocument());
    // The posted commands in their order: the rebuild, then the release.
    for (unsigned id : app.posted) {
        // The commands run in the order they were posted. With the release first, the view would
        // still hold pointers into freed brackets.
        if (id == ID_BUILD_VIEWS)
            view.Rebuild();
        else
            doc->OnCommand(id);
    }
    EXPECT_FALSE(doc->HasReplacedDocument());
    EXPECT_NE(view.Paint(), shown);
    // The view is a local object and ends before the document does, so it is taken off the
    // document's list here.
    doc->RemoveView(&view);
}

// ---------------------------------------------------------------------------------
// Broken sequences: the message of each case, and the previous document stays.

struct SequenceCase {
    // One way to break a sequence. The name selects the branch in MakeSequence and also names the
    // test; the message need only be contained in the text shown.
    const char* name;
    const char* message;  // part of the (only) message
    int beeps;            // 1: a row's file is missing or unusable, which beeps first
};

class BrokenSequenceTest : public LoadingTest, public ::testing::WithParamInterface<SequenceCase> {
protected:
    // A sequence of three demo rows whose files are linked into a folder of its own,
    // then broken as the case says.
    QString MakeSequence(const QString& name) {
        // Damage to single files is done before the sequence is saved; damage to the sequence file
        // itself comes after. A name that matches no branch gives an intact sequence.
        const QString folder = m_work.filePath("batch");
        // The case of the last bracket needs the full batch, which has two brackets; an empty list
        // means all rows. The other cases use three rows.
        CSequence out = name == "BadRowInTheLastBracket" ? DemoRows(folder, false, {}) : ThreeDemoRows(folder, false);
        // Most cases break the second row, so the check has already passed a good row before it
        // meets the bad one.
        const QString second = folder + "/" + out.SeqRow(1)->RawFile();
        if (name == "MissingRawFile") {
            // This removes the link in the work folder; the demo's raw file stays.
            QFile::remove(second + ".mzML");
        } else if (name == "MissingResultFile") {
            QFile::remove(second + ".RST");
        } else if (name == "NoQuantitation") {
            CRsltFile rst(second + ".RST", 1);
            rst.HasQuantitation(0);
            Save(rst, second + ".RST");
        } else if (name == "TruncatedResultFile") {
            const QByteArray bytes = ReadBytes(second + ".RST");
            // Half of the bytes leave a file that exists but cannot give its results, so the case
            // ends in the message about missing quantitation and not in the one about a missing
            // file.
            WriteBytes(second + ".RST", bytes.left(bytes.size() / 2));
        } else if (name == "FirstOfTwoBadRows") {
            // The result files are read side by side: the first bad row is still the
            // one named, not the later one whose read ends first.
            QFile::remove(second + ".mzML");
            // The third row is damaged in another way than the second: a result file of 10 bytes
            // against a missing raw file. The wording of the single message thus shows which row
            // was reported.
            const QString third = folder + "/" + out.SeqRow(2)->RawFile() + ".RST";
            WriteBytes(third, ReadBytes(third).left(10));
        } else if (name == "BadRowInTheLastBracket") {
            // Found once the first bracket was built and calibrated aside.
            const QString last = folder + "/" + out.SeqRow(out.Rows() - 1)->RawFile() + ".RST";
            WriteBytes(last, ReadBytes(last).left(ReadBytes(last).size() / 3));
        } else if (name == "NoSamples") {
            out.RemoveAll();
        } else if (name == "NoComponents") {
            // The components are removed from every result file, so that no row is left to supply
            // a method with components.
            for (int i = 0; i < out.Rows(); ++i) {
                const QString p = folder + "/" + out.SeqRow(i)->RawFile() + ".RST";
                CRsltFile rst(p, 1);
                rst.GetProcMethod()->RemoveAllComponents();
                Save(rst, p);
            }
        } else if (name == "RawNameIsAPath") {
            out.SeqRow(1)->RawFile("../" + out.SeqRow(1)->RawFile());
        }
        // The sequence is saved in good form first. The two cases below then overwrite it, one
        // with its own first 40 bytes and the other with plain text.
        const QString path = folder + "/Broken.SLD";
        Save(out, path);
        if (name == "TruncatedSequence")
            WriteBytes(path, ReadBytes(path).left(40));
        else if (name == "ForeignFile")
            WriteBytes(path, "Sample,Type\nA,Blank\n");
        return path;
    }
};

// A refused open must be invisible apart from its message and beep. The document's pointers,
// bracket and row counts, modified flag and posted commands are compared with their state before
// the call.
TEST_P(BrokenSequenceTest, IsRefusedWithItsMessageAndTheDocumentStaysAsItWas) {
    OpenDemo();
    const QString path = MakeSequence(GetParam().name);
    CKVRFile* pKVR = doc->GetKVRFile();
    CTalloFile* pFile = doc->GetTalloFile();
    CTalloComponent* pComponent = doc->GetCurrentComponent();
    CComponentIO* pIO = doc->GetCurrentComponentIO();
    // Set on purpose: a refused open that reset the flag would lose the mark of unsaved changes,
    // and with a clean document this would go unnoticed.
    doc->SetModifiedFlag(true);
    prompts.ExpectMessage(IDOK, QString::fromUtf8(GetParam().message));
    // The beep counter runs on through the whole program, so only the difference counts.
    const int beeps = platform::BeepCount();
    EXPECT_FALSE(doc->OpenSequenceFile(path));
    EXPECT_EQ(platform::BeepCount() - beeps, GetParam().beeps);
    EXPECT_EQ(platform::WaitCursorDepth(), 0);
    EXPECT_EQ(doc->GetKVRFile(), pKVR);
    EXPECT_EQ(doc->GetTalloFile(), pFile);
    EXPECT_EQ(doc->GetCurrentComponent(), pComponent);
    EXPECT_EQ(doc->GetCurrentComponentIO(), pIO);
    // Reading through the old pointers also checks that the earlier brackets were not emptied or
    // cut, which comparing addresses alone would not show.
    EXPECT_EQ(pKVR->NumBrackets(), 2);
    EXPECT_EQ(pFile->NumSeqRows(), pKVR->End(0) - pKVR->Start(0) + 1);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(doc->HasReplacedDocument());
    EXPECT_TRUE(app.posted.isEmpty());
}

// Cases that fail on one row's files beep once; those refused for the sequence as a whole do not
// beep. The names become test names and so may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenSequenceTest,
    ::testing::Values(SequenceCase{"MissingRawFile", "cannot be located.\r\nA new Sequence needs to be created", 1},
                      SequenceCase{"MissingResultFile", ".RST cannot be located.", 1},
                      SequenceCase{"NoQuantitation", "does not contain any Quantitation results.\r\nYou must batch process again", 1},
                      SequenceCase{"TruncatedResultFile", "does not contain any Quantitation results", 1},
                      SequenceCase{"FirstOfTwoBadRows", "Raw file ", 1},
                      SequenceCase{"BadRowInTheLastBracket", "does not contain any Quantitation results", 1},
                      SequenceCase{"NoSamples", "Selected sequence file has no samples defined. Cannot Continue.", 0},
                      SequenceCase{"NoComponents", "No Components defined for current Sequence. Cannot continue.", 0},
                      SequenceCase{"RawNameIsAPath", "is a path, not a file name", 1},
                      SequenceCase{"TruncatedSequence", "Broken.SLD", 0},
                      SequenceCase{"ForeignFile", "Broken.SLD", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The open reads every result file (checked and built in one pass): a thousand take a
// while, so it shows its progress, and a Cancel then leaves the document as it was.
TEST_F(LoadingTest, AnOpenCancelledWhileItsResultFilesAreReadLeavesTheDocument) {
    // Nothing is scripted after OpenDemo, so the cancelled open must end without a message of its
    // own.
    OpenDemo();
    CKVRFile* pKVR = doc->GetKVRFile();
    CTalloFile* pFile = doc->GetTalloFile();
    struct Shown {
        QStringList labels;
        int updates = 0;
    } shown;
    class Display : public platform::ProgressDisplay {
    public:
        Display(Shown& s, QString label) : m_s(s), m_label(std::move(label)) { m_s.labels << m_label; }
        // Returning false is the user's Cancel. It is limited to labels that begin with "Opening",
        // so another progress display would run on and show up in the list of labels.
        bool Update(int, int) override {
            ++m_s.updates;
            return !m_label.startsWith(QStringLiteral("Opening"));
        }

    private:
        Shown& m_s;
        QString m_label;
    };
    platform::SetProgressDisplayFactory(
        [&shown](const QString& label, int) { return std::make_unique<Display>(shown, label); });
    const bool opened = doc->OpenSequenceFile(Demo("Demo.SLD"));
    // The factory captures the local `shown` by reference, so it is taken out before the test can
    // end and before any check is made.
    platform::SetProgressDisplayFactory({});
    EXPECT_FALSE(opened);
    // Exactly one label: after the Cancel no later stage of the open started a progress display.
    EXPECT_EQ(shown.labels, QStringList{QStringLiteral("Opening Demo.SLD...")});
    EXPECT_GT(shown.updates, 0);
    EXPECT_EQ(doc->GetKVRFile(), pKVR);
    EXPECT_EQ(doc->GetTalloFile(), pFile);
    EXPECT_FALSE(doc->HasReplacedDocument());
}

// Rows whose result files carry the same settings share one settings record; a file
// whose settings of a component differ gives that row a record of its own, with them.
TEST_F(LoadingTest, RowsShareOneSettingsRecordWhereTheirResultFilesCarryTheSame) {
    // One of three result files gets a different retention time window for Caffeine. Sharing is
    // checked by comparing record addresses, since equal values in separate records would not show
    // it.
    const QString folder = m_work.filePath("settings");
    CSequence out = ThreeDemoRows(folder, false);
    const QString changedName = out.SeqRow(1)->RawFile();
    double window = 0.0;
    {
        const QString rstPath = folder + "/" + changedName + ".RST";
        CRsltFile rst(rstPath, 1);
        CComponentIO* pC = rst.GetProcMethod()->GetComponent("Caffeine");
        ASSERT_NE(pC, nullptr);
        // Halving the stored window gives a value that differs from the other files whatever the
        // demo uses, as long as it is not 0.
        window = pC->RTWindow() * 0.5;
        pC->RTWindow(window);
        Save(rst, rstPath);
    }
    const QString path = folder + "/Settings.SLD";
    Save(out, path);
    prompts.ExpectDialog("10737", IDOK);
    ASSERT_TRUE(doc->OpenSequenceFile(path));
    doc->CompleteOpen();
    doc->ReleaseReplacedDocument();

    CKVRFile* pKVR = doc->GetKVRFile();
    ASSERT_EQ(pKVR->NumBrackets(), 1);
    CTalloFile* pFile = doc->GetTalloFile();
    ASSERT_EQ(pFile->NumSeqRows(), 3);
    // Picks a component whose settings were not touched: the first one, or the second if the first
    // is Caffeine.
    const QString other = pFile->GetFirstComponent()->Name() == "Caffeine" ? pFile->GetComponentAt(1)->Name()
                                                                            : pFile->GetFirstComponent()->Name();
    std::map<QString, std::vector<const CComponentIO*>> records;  // by component: the changed row's, then the others'
    for (int r = 0; r < pFile->NumSeqRows(); ++r) {
        const bool changed = pFile->SeqRow(r)->RawFile() == changedName;
        for (const QString& name : {QStringLiteral("Caffeine"), other}) {
            const CTalloResultsRow* pRow = Row(pFile, name, r);
            ASSERT_NE(pRow, nullptr) << name.toStdString() << " row " << r;
            const CComponentIO* pUser = pRow->Component(kPeakTypeUser);
            EXPECT_EQ(pRow->Component(kPeakTypeMethod), pUser) << "one record for both";
            // The changed row is put at the front and the others at the back, so index 0 is the
            // changed file and 1 and 2 are the unchanged ones wherever the row stands in the
            // bracket.
            auto& list = records[name];
            if (changed)
                list.insert(list.begin(), pUser);
            else
                list.push_back(pUser);
        }
    }
    const auto& caffeine = records["Caffeine"];
    EXPECT_EQ(caffeine[0]->RTWindow(), window) << "the changed file's own settings";
    EXPECT_NE(caffeine[1], caffeine[0]);
    EXPECT_NE(caffeine[1]->RTWindow(), window);
    EXPECT_EQ(caffeine[1], caffeine[2]) << "the two unchanged files' rows share";
    const auto& others = records[other];
    EXPECT_EQ(others[0], others[1]);
    EXPECT_EQ(others[1], others[2]) << other.toStdString() << ": the same in every file, one record";
}

// Rows 3 and 5 are both given names without files, but one message is scripted. A check that went
// on to row 5 would ask a second time and fail the test at its end. A null sequence gives false
// without a message.
TEST_F(LoadingTest, CheckSequenceFilesStopsAtTheFirstBadRow) {
    CSequence seq(Demo("Demo.SLD"), 1, 0);
    seq.ClearSaveFlag();
    seq.SeqRow(3)->RawFile("Gone3");   // raw file missing
    seq.SeqRow(5)->RawFile("Gone5");   // never looked at
    prompts.ExpectMessage(IDOK, "Gone3 cannot be located");
    EXPECT_FALSE(doc->CheckSequenceFiles(&seq));
    EXPECT_FALSE(doc->CheckSequenceFiles(nullptr));
    // The rows before it took their result file's barcode.
    CSequence good(Demo("Demo.SLD"), 1, 0);
    good.ClearSaveFlag();
    EXPECT_TRUE(doc->CheckSequenceFiles(&good));
}

// ---------------------------------------------------------------------------------
// A raw file cut short

// Three demo rows in a folder of their own, the raw file of row `damaged` cut to two
// thirds of its length: the open names the file with the reader's reason in one
// message; every row of that sample says its raw file cannot be read and keeps the
// values of its result file; making the sample current again asks nothing more.
class DamagedRawFileTest : public LoadingTest, public ::testing::WithParamInterface<int> {
protected:
    // The raw files are copied and not linked, because cutting a linked file would damage the
    // batch shared by the other tests. The name of the damaged sample is handed back through
    // `damagedName`.
    QString MakeBatch(int damaged, QString* damagedName) {
        const QString folder = m_work.filePath("damaged");
        CSequence out = ThreeDemoRows(folder, true);
        *damagedName = out.SeqRow(damaged)->RawFile();
        const QString raw = folder + "/" + *damagedName + ".mzML";
        const QByteArray bytes = ReadBytes(raw);
        WriteBytes(raw, bytes.left(bytes.size() * 2 / 3));
        const QString path = folder + "/Damaged.SLD";
        Save(out, path);
        return path;
    }
    // The message boxes asked so far.
    QStringList Messages() const {
        // The prompts keep all questions of the test, so this list grows with each open, and a
        // later check counts the earlier messages too.
        QStringList out;
        for (const auto& q : prompts.Questions())
            if (!q.isDialog)
                out << q.text;
        return out;
    }
};

// A raw file that cannot be read does not stop the open, unlike one that is missing. The user is
// told once, the row is marked, and its stored results are used.
TEST_P(DamagedRawFileTest, ASequenceOpenSaysWhichFileAndWhyOnceAndItsRowSaysSo) {
    QString name;
    const QString path = MakeBatch(GetParam(), &name);
    // Two prompts in this order: the message about the file comes from the open, the notice from
    // CompleteOpen.
    prompts.ExpectMessage(IDOK, name + ".mzML");
    prompts.ExpectDialog("10737", IDOK);
    ASSERT_TRUE(doc->OpenSequenceFile(path));
    doc->CompleteOpen();
    doc->ReleaseReplacedDocument();
    const QStringList messages = Messages();
    ASSERT_EQ(messages.size(), 1) << messages.join("\n").toStdString();
    EXPECT_TRUE(messages[0].contains("truncated")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("results stored in its result file")) << messages[0].toStdString();

    CTalloFile* pFile = doc->GetTalloFile();
    // The row is searched by raw file name, and the same loop checks that the other rows report no
    // such problem.
    int damagedRow = -1;
    for (int r = 0; r < pFile->NumSeqRows(); ++r) {
        const CSeqRow* pRow = pFile->SeqRow(r);
        const bool isDamaged = pRow->RawFile() == name;
        EXPECT_EQ(doc->RawFileProblem(*pRow).contains("truncated"), isDamaged) << pRow->RawFile().toStdString();
        if (isDamaged)
            damagedRow = r;
    }
    ASSERT_GE(damagedRow, 0);
    // The sample's values are its result file's.
    CRsltFile rst(m_work.filePath("damaged/" + name + ".RST"), 1);
    rst.ClearSaveFlag();
    ASSERT_NE(rst.GetPeak("Caffeine"), nullptr);
    const CTalloResultsRow* pResult = Row(pFile, "Caffeine", damagedRow);
    ASSERT_NE(pResult, nullptr);
    EXPECT_EQ(pResult->RetentionTime(), rst.GetPeak("Caffeine")->ApexRT());

    // The sample made current again, after another one: no raw file, nothing asked.
    for (int r : {(damagedRow + 1) % pFile->NumSeqRows(), damagedRow}) {
        // Another row is made current first, so that the damaged one is truly selected anew. With
        // three rows, damaged row 2 is preceded by (2 + 1) % 3 = 0, and damaged row 0 by row 1.
        doc->SetCurrentSampleIndex(r);
        doc->ReloadCurrentComponent();
    }
    // No raw file is held for the damaged sample, and the message count is still 1 although the
    // sample was loaded again.
    EXPECT_EQ(doc->GetRawfile(), nullptr);
    EXPECT_EQ(Messages().size(), 1);
}

// The current sample at the open, and another one.
INSTANTIATE_TEST_SUITE_P(Rows, DamagedRawFileTest, ::testing::Values(0, 2));

// Uses the fixture without a parameter, so GetParam must not be called here and the damaged row is
// fixed at 1.
TEST_F(DamagedRawFileTest, AResultFileOpenSaysWhichFileAndWhy) {
    QString name;
    MakeBatch(1, &name);
    prompts.ExpectMessage(IDOK, name + ".mzML");
    ASSERT_TRUE(doc->OpenResultFile(m_work.filePath("damaged/" + name + ".RST")));
    const QStringList messages = Messages();
    ASSERT_EQ(messages.size(), 1) << messages.join("\n").toStdString();
    EXPECT_TRUE(messages[0].contains("truncated")) << messages[0].toStdString();
    // A result file opens as a document with a single row, so the problem is looked up for row 0.
    EXPECT_FALSE(doc->RawFileProblem(*doc->GetTalloFile()->SeqRow(0)).isEmpty());
}

// The batch saved as a quantitation document and opened again: the new document says
// so again, once.
TEST_F(DamagedRawFileTest, AQuantitationDocumentOpenSaysWhichFileAndWhy) {
    // The same damaged file is met twice, by the sequence open and by the open of the saved
    // document. What was already reported for the first must not silence the second.
    QString name;
    const QString path = MakeBatch(2, &name);
    prompts.ExpectMessage(IDOK, name + ".mzML");
    prompts.ExpectDialog("10737", IDOK);
    ASSERT_TRUE(doc->OpenSequenceFile(path));
    doc->CompleteOpen();
    doc->ReleaseReplacedDocument();
    // A copy is saved, so the open document keeps its own file name and save state.
    CKVRFile copy(*doc->GetKVRFile());
    const QString kvr = m_work.filePath("damaged/Damaged.KVR");
    Save(copy, kvr);
    prompts.ExpectMessage(IDOK, name + ".mzML");
    prompts.ExpectDialog("10737", IDOK);
    ASSERT_TRUE(doc->OpenKVRFile(kvr, false));
    const QStringList messages = Messages();
    // Two in total: the first message belongs to the sequence, the second to the quantitation
    // document.
    ASSERT_EQ(messages.size(), 2) << messages.join("\n").toStdString();
    EXPECT_TRUE(messages[1].contains("truncated")) << messages[1].toStdString();
    const CTalloFile* pFile = doc->GetTalloFile();
    int marked = 0;
    // Counts the rows with a problem; exactly one may be marked, however many rows the bracket
    // has.
    for (int r = 0; r < pFile->NumSeqRows(); ++r)
        marked += doc->RawFileProblem(*pFile->SeqRow(r)).isEmpty() ? 0 : 1;
    EXPECT_EQ(marked, 1);
}

// ---------------------------------------------------------------------------------
// A result file

TEST_F(LoadingTest, ResultFileBecomesOneBracketWithOneSample) {
    // The chosen sample is a QC in the batch, yet as a document of its own it is treated as an
    // unknown. The document has one bracket with one row and all four components, and its row path
    // ends in a slash.
    OpenDemo();
    const int events = PendingEvents();
    ASSERT_TRUE(doc->OpenResultFile(Demo("QC_A_QCMid.RST")));
    EXPECT_EQ(PendingEvents(), events + 1);
    CKVRFile* pKVR = doc->GetKVRFile();
    ASSERT_EQ(pKVR->NumBrackets(), 1);
    CTalloFile* pFile = doc->GetTalloFile();
    ASSERT_EQ(pFile->NumSeqRows(), 1);
    EXPECT_EQ(pFile->SeqRow(0)->SampleType(), kSampleUnknown);
    EXPECT_EQ(pFile->SeqRow(0)->RawFile(), QStringLiteral("QC_A_QCMid"));
    EXPECT_EQ(pFile->SeqRow(0)->Path(), DemoFolder() + "/");
    EXPECT_EQ(pFile->NumComponents(), 4);
    ASSERT_NE(pKVR->CurrentBracket()->ProcMethod(), nullptr);
    EXPECT_EQ(pKVR->CurrentBracket()->NumComponents(), 4);
    const CTalloResultsRow* r = Row(pFile, "Caffeine", 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->PeakStatus(), kPeakFound);
    // The result must lie within 2 of 40, which is 5 percent.
    EXPECT_NEAR(r->CalculatedAmount(), 40.0, 2.0);
    EXPECT_EQ(doc->GetCurrentComponent(), pFile->GetFirstComponent());
}

struct ResultCase {
    // The messages are listed in the order they must appear, since one case shows two.
    const char* name;
    QStringList messages;
    int beeps;   // one before each message of a file missing or without results
};

class BrokenResultFileTest : public LoadingTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(BrokenResultFileTest, IsRefusedWithItsMessageAndTheDocumentStaysAsItWas) {
    OpenDemo();
    const QString name = GetParam().name;
    const QString path = m_work.filePath("Unk_02.RST");
    // The demo file is loaded, changed in memory and saved under the same name in the work folder,
    // so the original is not written to.
    CRsltFile rst(Demo("Unk_02.RST"), 1);
    rst.ClearSaveFlag();
    if (name == "NoQuantitation")
        rst.HasQuantitation(0);
    if (name == "NoComponents")
        rst.GetProcMethod()->RemoveAllComponents();
    // Except in the case about locating it, the raw file is linked beside the result file, so that
    // the search succeeds and the fault under test is the only one. In that case the row also
    // points to a folder that does not exist, and both places of the search fail.
    if (name != "RawFileNotLocated")
        QFile::link(Demo("Unk_02.mzML"), m_work.filePath("Unk_02.mzML"));
    else
        rst.GetSeqRow()->Path(m_work.filePath("nowhere"));
    Save(rst, path);
    // As with the sequences, cutting or replacing the file comes after the save, which would
    // otherwise overwrite the damage.
    if (name == "Truncated")
        WriteBytes(path, ReadBytes(path).left(100));
    if (name == "Foreign")
        WriteBytes(path, "not a result file");
    CKVRFile* pKVR = doc->GetKVRFile();
    CTalloFile* pFile = doc->GetTalloFile();
    // For the raw file that is not found the script becomes message, locate dialog answered with
    // Cancel, second message. The other cases have one message and no dialog.
    for (const QString& m : GetParam().messages) {
        prompts.ExpectMessage(IDOK, m);
        // After the first message of a raw file not found: the locate dialog.
        if (name == "RawFileNotLocated" && m == GetParam().messages.first())
            prompts.ExpectDialog(CMerovanDoc::kDlgLocateRawFile, IDCANCEL);
    }
    const int beeps = platform::BeepCount();
    EXPECT_FALSE(doc->OpenResultFile(path));
    EXPECT_EQ(platform::BeepCount() - beeps, GetParam().beeps);
    EXPECT_EQ(doc->GetKVRFile(), pKVR);
    EXPECT_EQ(doc->GetTalloFile(), pFile);
    EXPECT_EQ(pKVR->NumBrackets(), 2);
    EXPECT_FALSE(doc->HasReplacedDocument());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenResultFileTest,
    ::testing::Values(
        ResultCase{"NoQuantitation", {"does not contain any Quantitation results.\r\nYou must reprocess this data"}, 1},
        ResultCase{"NoComponents", {"No components defined for current result file. Cannot continue."}, 0},
        ResultCase{"Truncated", {"does not contain any Quantitation results"}, 1},
        ResultCase{"Foreign", {"does not contain any Quantitation results"}, 1},
        ResultCase{"RawFileNotLocated",
                   {"Cannot locate raw data file", "Unable to locate raw data file"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------
// Finding a result file's raw file

TEST_F(LoadingTest, LocateRawFileBesideTheResultFileThenInTheRowFolderThenByDialog) {
    // This result file is never created: the search needs only its folder and the raw name of the
    // row.
    const QString rst = m_work.filePath("here/Unk_03.RST");
    QDir().mkpath(m_work.filePath("here"));
    QDir().mkpath(m_work.filePath("row"));
    QDir().mkpath(m_work.filePath("picked"));

    // Beside the result file: the row's folder becomes the result file's.
    QFile::link(Demo("Unk_03.mzML"), m_work.filePath("here/Unk_03.mzML"));
    CSeqRow row;
    row.RawFile("Unk_03");
    row.Path(m_work.filePath("row"));
    EXPECT_TRUE(doc->LocateRawFile(&row, rst));
    EXPECT_EQ(row.Path(), m_work.filePath("here") + "/");

    // In the row's folder (a stored backslash and trailing separator as a path):
    // the row is kept.
    QFile::remove(m_work.filePath("here/Unk_03.mzML"));
    // The link has its extension in capitals, so the search must also accept that spelling where
    // file names are case-sensitive.
    QFile::link(Demo("Unk_03.mzML"), m_work.filePath("row/Unk_03.MZML"));
    row.Path(m_work.filePath("row") + "\\");
    EXPECT_TRUE(doc->LocateRawFile(&row, rst));
    EXPECT_EQ(row.Path(), m_work.filePath("row") + "\\");

    // Neither: the dialog. An unreadable choice asks again; OK sets the folder and the
    // profile's data path.
    QFile::remove(m_work.filePath("row/Unk_03.MZML"));
    WriteBytes(m_work.filePath("picked/junk.mzML"), "no xml here");
    QFile::link(Demo("Unk_03.mzML"), m_work.filePath("picked/Unk_03.mzML"));
    // The row still holds its folder with a trailing backslash, but the message shows it joined
    // with a single forward slash.
    prompts.ExpectMessage(IDOK, "Cannot locate raw data file " + m_work.filePath("row") + "/Unk_03\r\n");
    QString caption;
    // The first answer picks a file that exists but is not a raw file. No message is scripted
    // between the two dialogs, so the second one must follow directly.
    prompts.ExpectDialog(CMerovanDoc::kDlgLocateRawFile, [&](platform::DialogRequest& r) {
        caption = r.caption;
        r.out["path"] = m_work.filePath("picked/junk.mzML");
        return IDOK;
    });
    prompts.ExpectDialog(CMerovanDoc::kDlgLocateRawFile, IDOK, {{"path", m_work.filePath("picked/Unk_03.mzML")}});
    EXPECT_TRUE(doc->LocateRawFile(&row, rst));
    EXPECT_EQ(caption, QStringLiteral("Locate Rawfile: Unk_03.raw"));
    // The row gets the picked folder without a trailing slash, while the data path in the profile
    // and in the document ends with one.
    EXPECT_EQ(row.Path(), m_work.filePath("picked"));
    EXPECT_EQ(platform::GetProfileString("Options", "DataPath"), m_work.filePath("picked") + "/");
    EXPECT_EQ(doc->GetDataPath(), m_work.filePath("picked") + "/");

    // Cancel gives up.
    row.Path(m_work.filePath("row"));
    prompts.ExpectMessage(IDOK, "Cannot locate raw data file");
    prompts.ExpectDialog(CMerovanDoc::kDlgLocateRawFile, IDCANCEL);
    prompts.ExpectMessage(IDOK, "Unable to locate raw data file " + m_work.filePath("row") + "/Unk_03");
    EXPECT_FALSE(doc->LocateRawFile(&row, rst));
    EXPECT_EQ(row.Path(), m_work.filePath("row"));
}

// Backslashes become forward slashes, and a separator at the end of the folder is not doubled. An
// empty folder gives the bare name, not "/S1", while the root "/" does give "/S1". A plain name
// has no separator of either kind and is not "." or ".."; a dot inside it is allowed.
TEST(JoinRowPath, FolderAndNameJoinWithOneSlash) {
    EXPECT_EQ(CMerovanDoc::JoinRowPath("/data/run", "S1", ".RST"), QStringLiteral("/data/run/S1.RST"));
    EXPECT_EQ(CMerovanDoc::JoinRowPath("/data/run/", "S1"), QStringLiteral("/data/run/S1"));
    EXPECT_EQ(CMerovanDoc::JoinRowPath("C:\\data\\run\\", "S1", ".RST"), QStringLiteral("C:/data/run/S1.RST"));
    EXPECT_EQ(CMerovanDoc::JoinRowPath("", "S1"), QStringLiteral("S1"));
    EXPECT_EQ(CMerovanDoc::JoinRowPath("/", "S1"), QStringLiteral("/S1"));
    EXPECT_TRUE(CMerovanDoc::IsPlainFileName("S1.x"));
    for (const char* bad : {"../S1", "a/b", "a\\b", "..", "."})
        EXPECT_FALSE(CMerovanDoc::IsPlainFileName(bad)) << bad;
}

// ---------------------------------------------------------------------------------
// The result-row builder

struct RowCase {
    // One row of the result builder: the inputs first, then the expected values. `flags` is added
    // to the valid flag of the peak, and `ratio` is the response divided by that of the internal
    // standard.
    const char* name;
    int sampleType;
    const char* level;
    const char* component;  // "IS" or "T"
    bool peak;
    uint32_t flags;
    int response;          // 0 area, 1 height
    double istdArea;
    double specifiedZero;  // the level's amount (for the zero-amount case)
    // expected
    int peakType;
    int status;
    double specified;
    double ratio;
    bool differences;      // amount and response differences calculated
};

class BuildResultRowsTest : public LoadingTest, public ::testing::WithParamInterface<RowCase> {};

// Everything is built in memory. The method has an internal standard and one target, and a peak is
// given to the component under test only, so the other one covers a row without a peak.
TEST_P(BuildResultRowsTest, RowFromTheResultFile) {
    const RowCase& c = GetParam();
    CProcMethod method;
    CComponentIO is;
    is.ComponentName("IS");
    is.ComponentType(kComponentISTD);
    is.ISTDAmount(25.0);
    is.ISTDUnits("pg");
    CComponentIO t;
    t.ComponentName("T");
    t.ComponentType(kComponentTarget);
    t.ISTDReference("IS");
    t.CalibrationUnits("ng/mL");
    t.response_index(c.response);
    t.curve_index(kCurveLinear);
    t.weighting_index(kWeightEqual);
    // The two replicates lie at (1, 2) and (10, 20), so the fitted line has slope 2 and passes
    // through 0. The checks at the end rely on this when they expect a response of twice the
    // specified amount.
    t.AddCalLevel(CLevel("L1", 1.0));
    t.AddCalLevel(CLevel("L2", 10.0));
    t.AddCalLevel(CLevel("L0", c.specifiedZero));
    t.AddQCLevel(CLevel("Q1", 5.0));
    for (double a : {1.0, 10.0}) {
        CReplicate rep;
        rep.Amount(a);
        rep.AreaResponse(2.0 * a);
        rep.HeightResponse(2.0 * a);
        t.AddCalReplicate(rep, a == 1.0 ? "L1" : "L2");
    }
    is.response_index(c.response);
    method.AddComponent(is);
    method.AddComponent(t);
    CRsltFile rst;
    rst.SetProcMethod(method);
    CComponentIO& settings = std::string(c.component) == "IS" ? is : t;
    if (c.peak) {
        CPeak p;
        // The height response is the apex less its base: 450 - 50 = 400.
        p.SetApex(2.5, 450.0, 50.0);  // 400 above a raised baseline: the height response
        p.Area(100.0);
        p.Amount(7.0);
        p.ISTDArea(c.istdArea);
        // The height of the internal standard is twice its area, so the two response kinds give
        // different ratios: with an area of 50 they are 100 / 50 = 2 by area and 400 / 100 = 4 by
        // height.
        p.ISTDHeight(c.istdArea * 2.0);
        p.Flags(kPeakValid | c.flags);
        rst.AddOrReplacePeak(settings.ComponentName(), p);
    }
    CSeqRow row;
    row.SampleType(c.sampleType);
    row.CalLevel(c.level);
    row.RawFile("S7");
    row.SampleName("Sample 7");
    row.SampleId("ID7");
    CTalloFile* pFile = doc->GetTalloFile();
    // The rows go into the empty file of the new document at index 3, although no rows 0 to 2 were
    // built before, and both components must be created by the call.
    ASSERT_TRUE(doc->BuildResultRows(&rst, pFile, &row, 3, c.sampleType));
    ASSERT_EQ(pFile->NumComponents(), 2);
    const CTalloResultsRow* r = Row(pFile, c.component, 3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->PeakType(), c.peakType);
    EXPECT_EQ(r->PeakStatus(), c.status);
    EXPECT_EQ(r->RawfileName(), QStringLiteral("S7"));
    EXPECT_EQ(r->SampleName(), QStringLiteral("Sample 7"));
    EXPECT_EQ(r->SampleID(), QStringLiteral("ID7"));
    EXPECT_EQ(r->SampleRowIndex(), 3);
    EXPECT_EQ(r->Units(), std::string(c.component) == "IS" ? QStringLiteral("pg") : QStringLiteral("ng/mL"));
    EXPECT_DOUBLE_EQ(r->SpecifiedAmount(), c.specified);
    EXPECT_DOUBLE_EQ(r->ResponseRatio(), c.ratio);
    // Without a peak the row still exists and carries the sample's names and units, but no peak
    // type holds a peak and the specified amount stays 0 even though level Q1 is in the method.
    if (!c.peak) {
        for (int type = 0; type < 3; ++type)
            EXPECT_EQ(r->Peak(type), nullptr);
        EXPECT_EQ(r->Response(), 0.0);
        EXPECT_EQ(r->RetentionTime(), 0.0);
        return;
    }
    // A peak is stored under its own type: a manual one must leave the method's place empty.
    EXPECT_EQ(r->Peak(c.peakType) != nullptr, true);
    EXPECT_EQ(r->Peak(kPeakTypeMethod) != nullptr, c.peakType == kPeakTypeMethod);
    EXPECT_NE(r->Component(c.peakType), nullptr);
    EXPECT_DOUBLE_EQ(r->Response(), c.response == 0 ? 100.0 : 400.0);
    EXPECT_DOUBLE_EQ(r->RetentionTime(), 2.5);
    EXPECT_DOUBLE_EQ(r->CalculatedAmount(), 7.0);
    // Holds for all cases with a peak, including a specified amount of 0 and an internal standard
    // response of 0, where a plain division would give infinity or not a number.
    for (double v : {r->AmountPercentDiff(), r->ExpectedResponse(), r->ResponsePercentDiff()})
        EXPECT_FALSE(std::isnan(v) || std::isinf(v));
    if (!c.differences) {
        // A blank with level L2 has a specified amount of 10 but still shows differences of 0. A
        // QC whose level is not in the method has a specified amount of 0 and shows the "no value"
        // mark in place of a percentage.
        if (c.specified != 0.0 || c.sampleType < kSampleQC) {
            EXPECT_EQ(r->AmountPercentDiff(), 0.0);
            EXPECT_EQ(r->ResponsePercentDiff(), 0.0);
        } else {
            // A specified amount of 0: no difference to show.
            EXPECT_TRUE(IsNoValue(r->AmountPercentDiff()));
        }
        return;
    }
    // For the QC at level Q1: (7 - 5) / 5 gives 40 percent, the expected response is 2 * 5 = 10,
    // and a response of 100 is then 900 percent above it. For the standard at L2 the amount lies
    // 30 percent below, and the difference is negative.
    EXPECT_NEAR(r->AmountPercentDiff(), (7.0 - c.specified) / c.specified * 100.0, 1e-9);
    EXPECT_NEAR(r->ExpectedResponse(), 2.0 * c.specified, 1e-9);
    EXPECT_NEAR(r->ResponsePercentDiff(), (r->Response() - 2.0 * c.specified) / (2.0 * c.specified) * 100.0, 1e-9);
}

// Each row changes one condition against its neighbours. When the flags for a high response and a
// failed QC are both set, the status is 2, that of the QC, and not 4. The L0 amount is 3 except in
// the case that needs it to be 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildResultRowsTest,
    ::testing::Values(
        //      name        type level  comp peak flags     resp istdA  L0    -> ptype status spec ratio diffs
        RowCase{"NoPeak", kSampleQC, "Q1", "T", false, 0, 0, 50.0, 3.0, 0, 0, 0.0, 0.0, false},
        RowCase{"Manual", kSampleUnknown, "", "T", true, kPeakDetectManual, 0, 50.0, 3.0, 2, 1, 0.0, 2.0, false},
        RowCase{"ISTD", kSampleStdBracket, "L1", "IS", true, 0, 0, 50.0, 3.0, 0, 1, 25.0, 0.0, false},
        RowCase{"QcLevelFound", kSampleQC, "Q1", "T", true, 0, 0, 50.0, 3.0, 0, 1, 5.0, 2.0, true},
        RowCase{"QcLevelNotFound", kSampleQC, "Q9", "T", true, 0, 0, 50.0, 3.0, 0, 1, 0.0, 2.0, false},
        RowCase{"StandardLevelFound", kSampleStdBracket, "L2", "T", true, 0, 0, 50.0, 3.0, 0, 1, 10.0, 2.0, true},
        RowCase{"StandardLevelNotFound", kSampleStdBracket, "L7", "T", true, 0, 0, 50.0, 3.0, 0, 1, 0.0, 2.0, false},
        RowCase{"Blank", kSampleBlank, "L2", "T", true, 0, 0, 50.0, 3.0, 0, 1, 10.0, 2.0, false},
        RowCase{"Unknown", kSampleUnknown, "", "T", true, 0, 0, 50.0, 3.0, 0, 1, 0.0, 2.0, false},
        RowCase{"ResponseHigh", kSampleUnknown, "", "T", true, kPeakFlagResponseHigh, 0, 50.0, 3.0, 0, 4, 0.0, 2.0, false},
        RowCase{"ResponseLow", kSampleUnknown, "", "T", true, kPeakFlagResponseLow, 0, 50.0, 3.0, 0, 5, 0.0, 2.0, false},
        RowCase{"QcFailedWins", kSampleUnknown, "", "T", true, kPeakFlagResponseHigh | kPeakFlagQCFailed, 0, 50.0, 3.0,
                0, 2, 0.0, 2.0, false},
        RowCase{"Height", kSampleStdBracket, "L2", "T", true, 0, 1, 50.0, 3.0, 0, 1, 10.0, 4.0, true},
        RowCase{"IstdResponseZero", kSampleUnknown, "", "T", true, 0, 0, 0.0, 3.0, 0, 1, 0.0, 0.0, false},
        RowCase{"SpecifiedAmountZero", kSampleStdBracket, "L0", "T", true, 0, 0, 50.0, 0.0, 0, 1, 0.0, 2.0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------
// A quantitation document

class KvrTest : public LoadingTest {
protected:
    // The demo opened, its saved state set, written as a quantitation document.
    QString SaveDemoDocument() {
        // The state is set on a copy, not on the open document, which stays at bracket 0. What a
        // test finds after reopening can therefore come only from the file.
        OpenDemo();
        CKVRFile copy(*doc->GetKVRFile());
        copy.SetBracketNumInUse(1);
        CTalloInfo& info = copy.Bracket(1)->GetTalloFile()->GetTalloInfo();
        info.ComponentName("Theobromine");
        info.SetWord(CTalloInfo::kChroXZoom, 1);
        info.SetDouble(CTalloInfo::kChroXStart, 1.25);
        info.SetDouble(CTalloInfo::kChroXEnd, 3.5);
        // The sort word at position 1 is set to 3 and descending; the reopening test reads the two
        // back separately.
        info.SetSeqRowSortKey(1, 3, 1);
        const QString path = m_work.filePath("Saved.kvr");
        Save(copy, path);
        return path;
    }
};

TEST_F(KvrTest, SavedDocumentReopensWithBracketsZoomSortWordsAndComponent) {
    const QString path = SaveDemoDocument();
    // This reference points into the document that is about to be replaced. It stays valid after
    // the open because the replaced document is kept, and must not be used after
    // ReleaseReplacedDocument below.
    CComponentIO& theobromine = doc->GetKVRFile()->Bracket(1)->GetTalloFile()->GetComponent("Theobromine")->MethodSettings();
    const QByteArray bytes = ReadBytes(path);
    const int events = PendingEvents();
    // For a quantitation document the notice is asked within OpenKVRFile, so no CompleteOpen is
    // needed here. The extra answer ticks the box that turns the notice off.
    prompts.ExpectDialog("10737", IDOK, {{"dontAskAgain", true}});
    ASSERT_TRUE(doc->OpenKVRFile(path, false));
    EXPECT_EQ(PendingEvents(), events + 1);
    CKVRFile* pKVR = doc->GetKVRFile();
    ASSERT_EQ(pKVR->NumBrackets(), 2);
    EXPECT_EQ(pKVR->GetBracketNumInUse(), 1);
    EXPECT_EQ(doc->GetTalloFile(), pKVR->Bracket(1)->GetTalloFile());
    const CTalloInfo& info = doc->GetTalloFile()->GetTalloInfo();
    EXPECT_EQ(info.GetWord(CTalloInfo::kChroXZoom), 1);
    EXPECT_EQ(info.GetDouble(CTalloInfo::kChroXStart), 1.25);
    EXPECT_EQ(info.GetDouble(CTalloInfo::kChroXEnd), 3.5);
    EXPECT_EQ(info.SeqRowSortKey(1), 3);
    EXPECT_EQ(info.SeqRowSortDescending(1), 1);
    ASSERT_NE(doc->GetCurrentComponent(), nullptr);
    EXPECT_EQ(doc->GetCurrentComponent()->Name(), QStringLiteral("Theobromine"));
    EXPECT_EQ(doc->m_nMassPrecision, theobromine.MassPrecision());
    EXPECT_EQ(doc->m_dMassTolerance, theobromine.MassTolerance());
    for (int b = 0; b < 2; ++b)
        EXPECT_NE(pKVR->Bracket(b)->ProcMethod(), nullptr);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetCurrentFilePath(), path);
    EXPECT_EQ(ReadBytes(path), bytes) << "an open writes nothing back";
    // The notice's box cleared the bit: the next open shows none.
    EXPECT_FALSE(doc->IsWarningEnabled(0x20));
    // The first replaced document is let go before the next open puts another in its place. No
    // dialog is scripted for that open, so a notice that still appeared would fail the test.
    doc->ReleaseReplacedDocument();
    ASSERT_TRUE(doc->OpenKVRFile(path, false));
    EXPECT_EQ(PendingEvents(), events + 2);
}

struct KvrCase {
    const char* name;
    const char* message;
};

class BrokenKvrTest : public KvrTest, public ::testing::WithParamInterface<KvrCase> {};

// Unlike a refused save question, a failed open leaves an event in the audit session. The current
// document stays in use and no pane rebuild is posted.
TEST_P(BrokenKvrTest, IsRefusedTheEventIsLoggedAndTheDocumentStays) {
    const QString path = SaveDemoDocument();
    const QString name = GetParam().name;
    if (name == "Truncated")
        WriteBytes(path, ReadBytes(path).left(300));
    if (name == "Foreign")
        WriteBytes(path, "<xml/>");
    if (name == "BracketWithoutRows" || name == "ResultFileUnreadable") {
        // The saved file is loaded, damaged in its second bracket and written back under the same
        // name. The file itself is well formed, so the open fails only on its contents. Index 1 is
        // the "Bracket 2" of the message, which counts from 1.
        CKVRFile k(path, 0);
        k.ClearSaveFlag();
        if (name == "BracketWithoutRows")
            k.Bracket(1)->GetTalloFile()->RemoveAll();
        else
            k.Bracket(1)->GetTalloFile()->SeqRow(0)->RawFile("Gone");
        Save(k, path);
    }
    CKVRFile* pKVR = doc->GetKVRFile();
    CTalloFile* pFile = doc->GetTalloFile();
    const int events = PendingEvents();
    // The script checks the common opening with the path, and the part that differs by case is
    // then looked for in the same message.
    prompts.ExpectMessage(IDOK, "Error in opening file <" + path + ">");
    EXPECT_FALSE(doc->OpenKVRFile(path, false));
    EXPECT_TRUE(prompts.Questions().last().text.contains(QString::fromUtf8(GetParam().message)))
        << prompts.Questions().last().text.toStdString();
    EXPECT_EQ(PendingEvents(), events + 1);
    EXPECT_EQ(doc->GetKVRFile(), pKVR);
    EXPECT_EQ(doc->GetTalloFile(), pFile);
    EXPECT_TRUE(app.posted.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenKvrTest,
                         ::testing::Values(KvrCase{"Truncated", "Saved.kvr"}, KvrCase{"Foreign", "Saved.kvr"},
                                           KvrCase{"BracketWithoutRows", "Bracket 2 has no samples."},
                                           KvrCase{"ResultFileUnreadable", "Gone.RST"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The file is intact, so the open can fail only through the question, which is asked because the
// document is marked as modified. No is taken as giving up the open: the unsaved mark stays, and
// no event is added because the open never began.
TEST_F(KvrTest, RefusedSaveQuestionChangesNothingAndLogsNothing) {
    const QString path = SaveDemoDocument();
    doc->SetModifiedFlag(true);
    const int events = PendingEvents();
    // Without a security client saving is forbidden: the question of a user who may
    // not save, answered No.
    prompts.ExpectMessage(platform::IDNO, "User not allowed to save files");
    EXPECT_FALSE(doc->OpenKVRFile(path));
    EXPECT_EQ(PendingEvents(), events);
    EXPECT_TRUE(doc->IsModified());
}

}  // namespace
