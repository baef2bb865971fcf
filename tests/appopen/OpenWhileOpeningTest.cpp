// A second instance of the real program asks, over the real socket, for a file to be
// opened while an open of this one is waiting in one of its questions: the request waits
// until that open has returned, and then opens. Start-up opens A.KVR (its sample-type
// notice is where B.KVR is asked for); then A.SLD, whose level warning is where C.KVR is
// asked for. Each time the document ends with the requested file, under its name, and its
// bracket in use is its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>

#include "app/GuiShell.h"
#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "hooks/TestSystemProfile.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/Sequence.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/sekvar/SecurityPolicy.h"
#include "tests/support/DemoDocument.h"
#include "tests/support/QtEnvironment.h"

#ifdef MV_MEROVAN_EXE

namespace {

// Answers every question with OK (the data-set dialog with a data set); at the question
// whose dialog id or message text contains the trigger, runs the hook first, once.
class HookedPrompts : public platform::PromptService {
public:
    int MessageBox(const QString& text, const QString&, unsigned) override {
        asked << text;
        Fire(text);
        return platform::IDOK;
    }
    int RunDialog(platform::DialogRequest& request) override {
        asked << request.id;
        if (request.id == QLatin1String("DataSetListDlg"))
            request.out.insert(QStringLiteral("selected"), QStringLiteral("Study"));
        Fire(request.id);
        return platform::IDOK;
    }
    void Arm(const QString& trigger, std::function<void()> hook) {
        m_trigger = trigger;
        m_hook = std::move(hook);
    }
    QStringList asked;

private:
    void Fire(const QString& question) {
        if (m_hook && !m_trigger.isEmpty() && question.contains(m_trigger)) {
            auto hook = std::exchange(m_hook, {});
            hook();
        }
    }
    QString m_trigger;
    std::function<void()> m_hook;
};

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return done();
}

class OpenWhileOpening : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("MEROVAN_INSTANCE_DIR", m_dir.path().toUtf8());
        platform::SetProfileRoot(Path("profile"));
        testhooks::SystemProfileValues values;
        values.auditDatabase = Path("audit.db");
        values.policyFile = Path("policy.json");
        testhooks::SetTestSystemProfile(Path("merovan.ini"));
        ASSERT_TRUE(testhooks::WriteSystemProfile(Path("merovan.ini"), values));
        ASSERT_TRUE(testhooks::WriteProtectedFile(values.policyFile, sekvar::DefaultPolicyJson(sekvar::CurrentOsUser())));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        m_env.insert("MEROVAN_INSTANCE_DIR", m_dir.path());
        m_env.insert("MEROVAN_PROFILE_DIR", Path("second"));
    }
    void TearDown() override {
        testhooks::SetTestSystemProfile(QString());
        platform::SetProfileRoot(QString());
    }
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // The demo batch saved three times, each with its own first sample name; and the
    // demo's sequence with a standard whose level the method does not have.
    void WriteFiles() {
        {
            CMerovanDoc doc(&theApp);
            ASSERT_TRUE(doc.OnNewDocument());
            QString error;
            ASSERT_TRUE(testsupport::LoadDemoBatch(doc, Path("demo"), &error)) << error.toStdString();
            for (const char* name : {"A", "B", "C"}) {
                doc.GetTalloFile()->SeqRow(0)->SampleName(QStringLiteral("Marker %1").arg(name));
                ASSERT_TRUE(doc.OnSaveDocument(Path(QStringLiteral("%1.KVR").arg(name)))) << name;
            }
        }
        theApp.SetDocument(nullptr);
        CSequence sequence(Path("demo/Demo.SLD"), 1);
        ASSERT_EQ(sequence.GetErrorCode(), 0);
        for (int i = 0; i < sequence.Rows(); ++i)
            if (sequence.SeqRow(i)->SampleType() >= 3) {
                sequence.SeqRow(i)->CalLevel(QStringLiteral("Cal 99"));
                break;
            }
        sequence.FileName(Path("demo/A.SLD"));
        sequence.SetSaveFlag(1);
        ASSERT_NE(sequence.SaveToDisk(), 0);
    }

    // Runs the real program as a second instance with the path: it hands the path over
    // and ends once the running instance has taken the request. The questions of this
    // process go on meanwhile (the hook runs inside one of them, as a modal dialog's own
    // event loop would).
    void SecondInstanceOpens(const QString& path) {
        QProcess second;
        second.setProcessEnvironment(m_env);
        second.start(QStringLiteral(MV_MEROVAN_EXE), {path});
        ASSERT_TRUE(second.waitForStarted(20000));
        EXPECT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000))
            << "the second instance did not end";
        if (second.state() != QProcess::NotRunning) {
            second.kill();
            second.waitForFinished(5000);
        }
    }

    // The document holds the file, under its name, and its bracket in use is its own.
    void ExpectDocumentIs(const QString& name) {
        CMerovanDoc* doc = theApp.GetDocument();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetCurrentFilePath().toStdString(), Path(name + ".KVR").toStdString());
        ASSERT_NE(doc->GetTalloFile(), nullptr);
        EXPECT_EQ(doc->GetTalloFile()->SeqRow(0)->SampleName().toStdString(), ("Marker " + name).toStdString());
        ASSERT_NE(doc->GetKVRFile()->CurrentBracket(), nullptr);
        EXPECT_EQ(doc->GetKVRFile()->CurrentBracket()->GetTalloFile(), doc->GetTalloFile());
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};

TEST_F(OpenWhileOpening, ARequestDuringAnOpensQuestionOpensAfterIt) {
    WriteFiles();
    if (HasFatalFailure())
        return;
    HookedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    CGuiShell shell;
    theApp.SetShell(&shell);

    // Start-up with A.KVR: B.KVR is asked for while A's sample-type notice is up.
    prompts.Arm(QStringLiteral("10737"), [&] { SecondInstanceOpens(Path("B.KVR")); });
    ASSERT_TRUE(theApp.InitInstance({"merovan", Path("A.KVR")}));
    EXPECT_TRUE(WaitFor([&] { return theApp.GetDocument()->GetCurrentFilePath() == Path("B.KVR"); }, 60000));
    ExpectDocumentIs(QStringLiteral("B"));

    // A sequence by path (a recent file): C.KVR is asked for during its level warning.
    prompts.Arm(QStringLiteral("The level defined for one or more Standards"),
                [&] { SecondInstanceOpens(Path("C.KVR")); });
    EXPECT_NE(theApp.OpenDocumentFile(Path("demo/A.SLD")), nullptr);
    EXPECT_TRUE(WaitFor([&] { return theApp.GetDocument()->GetCurrentFilePath() == Path("C.KVR"); }, 60000));
    ExpectDocumentIs(QStringLiteral("C"));
    // Both hooks ran (their questions were asked).
    EXPECT_TRUE(std::any_of(prompts.asked.begin(), prompts.asked.end(),
                            [](const QString& q) { return q.startsWith("The level defined for one or more Standards"); }));

    // As the program ends: the main window goes before the document it points to.
    if (shell.MainFrame()) {
        shell.MainFrame()->ReleasePanes();
        delete shell.MainFrame();
    }
    theApp.Terminate();
    theApp.SetShell(nullptr);
}

} // namespace

static ::testing::Environment* const s_qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment("test_appopen"));

#endif
