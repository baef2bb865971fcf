#include "platform/PromptService.h"
#include "platform/gui/QtPrompts.h"
#include "TestApp.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QCursor>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform;

TEST(HeadlessPrompts, AnswersTheFirstButtonAndCancelsDialogs) {
    struct Case { unsigned flags; int answer; };
    const Case cases[] = {
        {kMB_OK, IDOK},
        {kMB_OKCANCEL | kMB_ICONQUESTION, IDOK},
        {kMB_YESNO | kMB_ICONEXCLAMATION, IDYES},
        {kMB_YESNOCANCEL, IDYES},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageBox("q", "c", c.flags), c.answer) << c.flags;
    DialogRequest req{"Password", "", {}, {}};
    EXPECT_EQ(Prompts().RunDialog(req), IDCANCEL);
    EXPECT_TRUE(req.out.isEmpty());
}

TEST(ScriptedPrompts, AnswersInOrderAndRecordsEveryQuestion) {
    ScriptedPrompts s;
    s.ExpectMessage(IDNO, "overwrite");
    s.ExpectDialog("FileOpen", IDOK, {{"path", "/tmp/a.mzML"}});
    s.ExpectDialog("Password", [](DialogRequest& r) {
        r.out["password"] = r.in.value("user").toString() + "!";
        return 42;
    });
    {
        ScopedPrompts scope(s);
        EXPECT_EQ(MessageBox("Do you want to overwrite it?", "Save", kMB_YESNO), IDNO);
        DialogRequest open{"FileOpen", "Open", {}, {}};
        EXPECT_EQ(Prompts().RunDialog(open), IDOK);
        EXPECT_EQ(open.out.value("path").toString(), "/tmp/a.mzML");
        DialogRequest pw{"Password", "", {{"user", "ann"}}, {}};
        EXPECT_EQ(Prompts().RunDialog(pw), 42);
        EXPECT_EQ(pw.out.value("password").toString(), "ann!");
    }
    EXPECT_TRUE(s.Failures().isEmpty()) << s.Failures().join("\n").toStdString();
    EXPECT_EQ(s.Pending(), 0);
    const auto q = s.Questions();
    ASSERT_EQ(q.size(), 3);
    EXPECT_FALSE(q[0].isDialog);
    EXPECT_EQ(q[0].caption, "Save");
    EXPECT_EQ(q[0].flags, kMB_YESNO);
    EXPECT_EQ(q[0].answer, IDNO);
    EXPECT_TRUE(q[1].isDialog);
    EXPECT_EQ(q[1].text, "FileOpen");
    EXPECT_EQ(q[2].in.value("user").toString(), "ann");
    // The scope restored the headless default.
    EXPECT_EQ(MessageBox("x", "", kMB_YESNO), IDYES);
}

TEST(ScriptedPrompts, UnexpectedQuestionsAreFailuresAnsweredCancel) {
    struct Case {
        const char* name;
        std::function<void(ScriptedPrompts&)> script;
        bool askDialog;
    };
    const Case cases[] = {
        {"empty queue, message", [](ScriptedPrompts&) {}, false},
        {"empty queue, dialog", [](ScriptedPrompts&) {}, true},
        {"text mismatch", [](ScriptedPrompts& s) { s.ExpectMessage(IDYES, "delete"); }, false},
        {"dialog where message expected", [](ScriptedPrompts& s) { s.ExpectMessage(IDOK); }, true},
        {"message where dialog expected", [](ScriptedPrompts& s) { s.ExpectDialog("FileOpen", IDOK); }, false},
        {"other dialog id", [](ScriptedPrompts& s) { s.ExpectDialog("FileOpen", IDOK); }, true},
    };
    for (const Case& c : cases) {
        ScriptedPrompts s;
        c.script(s);
        const int pendingBefore = s.Pending();
        ScopedPrompts scope(s);
        int answer;
        if (c.askDialog) {
            DialogRequest r{"Password", "", {}, {}};
            answer = Prompts().RunDialog(r);
        } else {
            answer = MessageBox("Save the changes?", "", kMB_YESNO);
        }
        EXPECT_EQ(answer, IDCANCEL) << c.name;
        EXPECT_EQ(s.Failures().size(), 1) << c.name;
        EXPECT_EQ(s.Questions().size(), 1) << c.name;
        EXPECT_EQ(s.Pending(), pendingBefore) << c.name << ": a mismatch must not consume the entry";
    }
}

TEST(ScriptedPrompts, SetPromptsIsSafeFromManyThreads) {
    ScriptedPrompts a, b;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop)
            (void)Prompts().MessageBox("x", "", kMB_OK);
    });
    for (int i = 0; i < 2000; ++i) {
        PromptService* prev = SetPrompts(i % 2 ? &a : &b);
        SetPrompts(prev);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(MessageBox("x", "", kMB_OKCANCEL), IDOK);
}

// --- The Qt implementation, through a real QMessageBox ---------------------------

namespace {

// Clicks the button with this text on the next modal message box; records its icon,
// caption and button texts.
struct BoxClicker {
    QString buttonText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title, text;
    QStringList buttons;
    bool useEscape = false;
    QThread* boxThread = nullptr;
    int cursorShape = -1;   // of the override cursor while the box is up (-1: none)

    void Arm() {
        QTimer::singleShot(0, [this] { Poll(); });
    }
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(5, [this] { Poll(); });
            return;
        }
        boxThread = box->thread();
        cursorShape = QGuiApplication::overrideCursor() ? int(QGuiApplication::overrideCursor()->shape()) : -1;
        icon = box->icon();
        title = box->windowTitle();
        text = box->text();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text().remove('&');
        if (useEscape) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove('&') == buttonText) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << buttonText.toStdString();
        box->reject();
    }
};

} // namespace

TEST(QtPrompts, ShowsButtonsAndIconAndMapsTheClickBack) {
    testing_support::EnsureApp();
    struct Case { unsigned flags; const char* click; int answer; QMessageBox::Icon icon; int nButtons; };
    const Case cases[] = {
        {kMB_OK | kMB_ICONINFORMATION, "OK", IDOK, QMessageBox::Information, 1},
        {kMB_OKCANCEL | kMB_ICONSTOP, "Cancel", IDCANCEL, QMessageBox::Critical, 2},
        {kMB_OKCANCEL, "OK", IDOK, QMessageBox::NoIcon, 2},
        {kMB_YESNO | kMB_ICONQUESTION, "No", IDNO, QMessageBox::Question, 2},
        {kMB_YESNOCANCEL | kMB_ICONEXCLAMATION, "Yes", IDYES, QMessageBox::Warning, 3},
        {kMB_YESNOCANCEL, "Cancel", IDCANCEL, QMessageBox::NoIcon, 3},
    };
    QtPrompts prompts;
    ScopedPrompts scope(prompts);
    for (const Case& c : cases) {
        BoxClicker clicker;
        clicker.buttonText = c.click;
        clicker.Arm();
        EXPECT_EQ(MessageBox("Line one\nline two", "Merovan", c.flags), c.answer) << c.flags;
        EXPECT_EQ(clicker.icon, c.icon) << c.flags;
        EXPECT_EQ(clicker.title, "Merovan");
        EXPECT_EQ(clicker.text, "Line one\nline two");
        EXPECT_EQ(clicker.buttons.size(), c.nButtons) << c.flags;
    }
}

TEST(QtPrompts, UntitledBoxesCarryTheApplicationTitle) {
    testing_support::EnsureApp();
    QtPrompts prompts;
    BoxClicker clicker;
    clicker.buttonText = "OK";
    clicker.Arm();
    EXPECT_EQ(prompts.MessageBox("Level already exists", QString(), kMB_OK), IDOK);
    EXPECT_EQ(clicker.title, "Merovan");
}

TEST(QtPrompts, AQuestionAskedUnderTheWaitCursorShowsTheArrowAndTheWaitCursorComesBack) {
    testing_support::EnsureApp();
    QtPrompts prompts;
    {
        BoxClicker clicker;
        clicker.buttonText = "OK";
        clicker.Arm();
        EXPECT_EQ(prompts.MessageBox("nothing waits", "c", kMB_OK), IDOK);
        EXPECT_EQ(clicker.cursorShape, -1);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    BoxClicker clicker;
    clicker.buttonText = "OK";
    clicker.Arm();
    EXPECT_EQ(prompts.MessageBox("a file is missing", "c", kMB_OK), IDOK);
    EXPECT_EQ(clicker.cursorShape, int(Qt::ArrowCursor));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(QtPrompts, EscapeAnswersCancelOrNo) {
    testing_support::EnsureApp();
    struct Case { unsigned flags; int answer; };
    const Case cases[] = {{kMB_OKCANCEL, IDCANCEL}, {kMB_YESNO, IDNO}, {kMB_YESNOCANCEL, IDCANCEL}, {kMB_OK, IDOK}};
    QtPrompts prompts;
    for (const Case& c : cases) {
        BoxClicker clicker;
        clicker.useEscape = true;
        clicker.Arm();
        EXPECT_EQ(prompts.MessageBox("q", "c", c.flags), c.answer) << c.flags;
    }
}

TEST(QtPrompts, MessageFromWorkerThreadIsShownOnGuiThread) {
    QApplication* app = testing_support::EnsureApp();
    QtPrompts prompts;
    BoxClicker clicker;
    clicker.buttonText = "No";
    std::atomic<int> answer{0};
    std::atomic<bool> done{false};
    QTimer::singleShot(0, [&] { clicker.Poll(); });
    std::thread worker([&] {
        answer = prompts.MessageBox("From a worker", "", kMB_YESNO);
        done = true;
    });
    // Pump the GUI thread until the worker has its answer.
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    worker.join();
    EXPECT_EQ(answer.load(), IDNO);
    EXPECT_EQ(clicker.text, "From a worker");
    EXPECT_EQ(clicker.boxThread, app->thread());
}

TEST(QtPrompts, RunsRegisteredDialogsAndCancelsUnknownIds) {
    testing_support::EnsureApp();
    QWidget parent;
    QtPrompts prompts(&parent);
    QWidget* seenParent = nullptr;
    RegisterDialog("TestSelectLevel", [&](DialogRequest& r, QWidget* p) {
        seenParent = p;
        QDialog dlg(p);
        dlg.setWindowTitle(r.caption);
        auto* ok = new QPushButton("OK", &dlg);
        QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
        QTimer::singleShot(0, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
        const int rc = dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
        r.out["level"] = r.in.value("level").toInt() + 1;
        return rc;
    });
    EXPECT_TRUE(IsDialogRegistered("TestSelectLevel"));
    DialogRequest r{"TestSelectLevel", "Select Level", {{"level", 3}}, {}};
    EXPECT_EQ(prompts.RunDialog(r), IDOK);
    EXPECT_EQ(r.out.value("level").toInt(), 4);
    EXPECT_EQ(seenParent, &parent);

    UnregisterDialog("TestSelectLevel");
    EXPECT_FALSE(IsDialogRegistered("TestSelectLevel"));
    DialogRequest unknown{"TestSelectLevel", "", {}, {}};
    EXPECT_EQ(prompts.RunDialog(unknown), IDCANCEL);
}
