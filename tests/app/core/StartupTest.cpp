// The start-up decision procedure with scripted rights, registration results, dialogs
// and a windowless shell.
#include <gtest/gtest.h>

#include <QFile>

#include "StartupFixture.h"
#include "app/core/AppTexts.h"
#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"

using platform::IDCANCEL;
using platform::IDOK;

namespace {

class StartupTest : public AppFixture<> {
protected:
    // The program name takes the first place, as in a real argument list, and the extra arguments
    // follow it.
    bool Start(const QStringList& extra = {}) {
        return app.InitInstance(QStringList{"merovan"} + extra);
    }
    // The data-set dialog picks a name, then the File Open dialog is cancelled.
    void ExpectNormalDialogs(const QString& dataSet = QStringLiteral("Study B")) {
        // The queue order is the order of the dialogs at start-up. A test that expects a message
        // box in between has to queue its own sequence.
        prompts.ExpectDialog(app::kDlgDataSetList, IDOK, {{"selected", dataSet}});
        prompts.ExpectDialog(app::kDlgFileOpen, IDCANCEL);
    }
};

TEST_F(StartupTest, NormalStartRunsEveryStepInOrder) {
    ExpectNormalDialogs();
    ASSERT_TRUE(Start());
    // The whole list is compared, so an added, missing or moved question fails here. 10781 and
    // 10782 are asked before the compliance service is touched, 10973 and 10976 only after it has
    // registered. There is no "Hidden 10976" because that question is not asked while the button
    // is allowed.
    EXPECT_EQ(services.calls, (QStringList{
        "CreateSecurityClient", "LogSystemEvent Application started",
        "Authorize 10972 1 Merovan Authorize Application",
        "Forbidden 10781", "Forbidden 10782",
        "ComplianceInit", "ComplianceRegister", "ReadSelectedDataSet",
        "IsAuthorizationTurnedOn", "Forbidden 10973", "Forbidden 10976",
        "WriteSelectedDataSet Study B", "SetAuditDatabase Study B"}));
    // Shell calls are in a list of their own, so their order relative to the service calls is not
    // visible here. Both RefreshTitle entries are required.
    EXPECT_EQ(shell.calls, (QStringList{
        "Claim", "InitOle", "CreateMainFrame", "LoadMenu", "MarkMainWindow", "Post 57600",
        "DragAcceptFiles", "RefreshTitle", "RefreshTitle", "Post 57665"}));
    // The texts are compared by position. The first comes from ComputerName, the next two from the
    // security client's user and full name.
    EXPECT_EQ(services.registerTexts, (QStringList{"bench-07", "jdoe", "Jane Doe", "Merovan", "NA", "NA",
                                                   "NA", "NA", "Device Name"}));
    EXPECT_TRUE(app.m_bComplianceLogging);
    EXPECT_EQ(app.GetDataSetName(), QStringLiteral("Study B"));
    EXPECT_EQ(app.GetUserName(), QStringLiteral("jdoe"));      // the client's name wins
    EXPECT_EQ(app.GetFullName(), QStringLiteral("Jane Doe"));
    EXPECT_EQ(app.GetComputerName(), QStringLiteral("bench-07"));
    EXPECT_EQ(app.GetAppTitle(), QStringLiteral("Merovan"));
    ASSERT_NE(app.GetDocument(), nullptr);
    EXPECT_EQ(app.GetDocument()->GetCurrentFilePath(), QStringLiteral("Uninitialized"));
    ASSERT_NE(app.m_pSheetHistory, nullptr);
    ASSERT_NE(app.m_pReportHistory, nullptr);
    ASSERT_NE(app.m_pReportEvents, nullptr);
    // Called explicitly so that the stop event and the released document can be checked while the
    // application object still exists. A document pointer taken earlier must not be used after
    // this.
    app.Terminate();
    EXPECT_EQ(services.systemEvents, (QStringList{"Merovan|Application started", "Merovan|Application stopped"}));
    EXPECT_EQ(app.GetDocument(), nullptr);
}

// One result of ComplianceRegister and what start-up must make of it. The flags are expected
// outcomes, except that they also decide which dialogs the test queues.
struct RegistrationCase {
    const char* name;
    long result;
    bool started;
    bool logging;
    bool dataSetDialog;
    const char* message;   // expected message box text (part), or nullptr
};

// WithParamInterface adds just the parameter, because StartupTest already brings the gtest base
// class. TestWithParam would bring in a second one.
class RegistrationTest : public StartupTest, public ::testing::WithParamInterface<RegistrationCase> {};

// Prompts are queued in the order message, data set, File Open. A case that stops early queues no
// later dialog, so one that came anyway would not be expected.
TEST_P(RegistrationTest, ResultDecidesTheRun) {
    const RegistrationCase& c = GetParam();
    services.registerResult = c.result;
    if (c.message)
        prompts.ExpectMessage(IDOK, QString::fromUtf8(c.message));
    if (c.dataSetDialog)
        prompts.ExpectDialog(app::kDlgDataSetList, IDOK, {{"selected", "Study B"}});
    if (c.started)
        prompts.ExpectDialog(app::kDlgFileOpen, IDCANCEL);
    EXPECT_EQ(Start(), c.started);
    EXPECT_EQ(app.m_bComplianceLogging, c.logging);
    // 0x80002106 is the one result shown through the service's own error box. Both sides use the
    // same cast to long, so the comparison holds whether long has 32 or 64 bits.
    EXPECT_EQ(services.calls.contains("LastErrorBox"), c.result == long(0x80002106));
    if (c.started && !c.dataSetDialog) {
        // Logging off: no data set is chosen and none is handed to the client.
        EXPECT_EQ(services.auditDataSet, QStringLiteral("<none>"));
        EXPECT_FALSE(services.calls.contains("IsAuthorizationTurnedOn"));
    }
}

// Only 0x80002110 turns logging off, and the run goes on without a data set. 0x80002107 shows the
// text from ConnectionDownText and then continues as after 0. The two results that end the run
// leave the logging flag set. The lambda makes each name the test's suffix, so names must be
// unique and consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(Results, RegistrationTest, ::testing::Values(
    RegistrationCase{"Ok", 0, true, true, true, nullptr},
    RegistrationCase{"NotInUse", long(0x80002110), true, false, false, nullptr},
    RegistrationCase{"ConnectionDown", long(0x80002107), true, true, true, "connection is down"},
    RegistrationCase{"Refused", long(0x80002104), false, true, false,
                     "The application has failed to connect to the compliance database.\n It will be shut down"},
    RegistrationCase{"OtherError", long(0x80002106), false, true, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed ComplianceInit stops the sequence before registration, so registerResult plays no part
// here.
TEST_F(StartupTest, ComplianceServiceThatCannotBeCreatedEndsTheRun) {
    services.initResult = long(0x80002101);
    prompts.ExpectMessage(IDOK, "failed to create an instance of the compliance database service");
    EXPECT_FALSE(Start());
    EXPECT_FALSE(services.calls.contains("ComplianceRegister"));
}

// The refused authorization is the last service call, so neither view rights nor compliance are
// asked. The start event was already logged by then, which is why Terminate has to log the
// matching stop.
TEST_F(StartupTest, RefusedRunRightEndsBeforeAnythingElseButStillLogsTheStop) {
    services.runAllowed = false;
    EXPECT_FALSE(Start());
    EXPECT_EQ(services.calls.last(), QStringLiteral("Authorize 10972 1 Merovan Authorize Application"));
    EXPECT_FALSE(shell.calls.contains("CreateMainFrame"));
    app.Terminate();
    EXPECT_EQ(services.systemEvents, (QStringList{"Merovan|Application started", "Merovan|Application stopped"}));
}

// Either right forbidden alone still lets the application start, as ViewRightsTest shows. The
// missing InitOle call proves that the rights are checked before the shell is set up any further.
TEST_F(StartupTest, BothViewRightsForbiddenEndsWithTheMessage) {
    services.forbidden = {10781, 10782};
    prompts.ExpectMessage(IDOK, "All View Options have been disallowed in Authorization Settings for Merovan.\n"
                                "Application needs to be terminated.\nContact your System Administrator for assistance.");
    EXPECT_FALSE(Start());
    EXPECT_FALSE(shell.calls.contains("InitOle"));
}

TEST_F(StartupTest, EmbeddingThatCannotStartEndsWithString10116) {
    shell.ole = false;
    prompts.ExpectMessage(IDOK, "OLE initialization failed.  Make sure that the OLE libraries are the correct version.");
    EXPECT_FALSE(Start());
}

// Which of the two view rights is taken away, and the profile value that must result.
struct ViewRightsCase {
    const char* name;
    bool stdsForbidden;
    bool allForbidden;
    int expected;   // ViewAllSamples afterwards (preset 5)
};

class ViewRightsTest : public StartupTest, public ::testing::WithParamInterface<ViewRightsCase> {};

// The document must hold the same number as the profile. If it were created before the rights were
// applied, it would still hold the preset 5 in the two forbidden cases.
TEST_P(ViewRightsTest, ViewAllSamplesIsWrittenBeforeTheDocumentReadsIt) {
    const ViewRightsCase& c = GetParam();
    // 5 differs from both forced values, 9 and 0, so the result shows whether start-up overwrote
    // the setting or left it. The fixture has already moved the profile to its private folder.
    platform::WriteProfileInt("Options", "ViewAllSamples", 5);
    if (c.stdsForbidden)
        services.forbidden.insert(10781);
    if (c.allForbidden)
        services.forbidden.insert(10782);
    ExpectNormalDialogs();
    ASSERT_TRUE(Start());
    // The default of -1 would show that the entry is missing, as no case expects it.
    EXPECT_EQ(platform::GetProfileInt("Options", "ViewAllSamples", -1), c.expected);
    EXPECT_EQ(app.GetDocument()->m_nViewAllSamples, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rights, ViewRightsTest, ::testing::Values(
    ViewRightsCase{"StdsForbidden", true, false, 9},
    ViewRightsCase{"AllForbidden", false, true, 0},
    ViewRightsCase{"BothAllowed", false, false, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// The first two flags are the rights given to the fake, the last two what the dialog must be told
// about the button.
struct NewButtonCase {
    const char* name;
    bool forbidden;
    bool hidden;
    bool enabled;
    bool shownHidden;
};

class NewButtonTest : public StartupTest, public ::testing::WithParamInterface<NewButtonCase> {};

// The button is enabled when 10976 is not forbidden, and hidden only when it is both forbidden and
// marked hidden. A hidden mark alone has no effect: the case AllowedButMarkedHidden expects an
// enabled, visible button.
TEST_P(NewButtonTest, RightsOfTheNewButton) {
    const NewButtonCase& c = GetParam();
    if (c.forbidden)
        services.forbidden.insert(10976);
    if (c.hidden)
        services.hidden.insert(10976);
    QVariantMap in;
    // The handler runs inside Start and copies the request's input, so the values can be checked
    // after start-up has finished. The map must therefore be declared before the handler and
    // outlive the call.
    prompts.ExpectDialog(app::kDlgDataSetList, [&](platform::DialogRequest& r) {
        in = r.in;
        r.out["selected"] = "Study C";
        return IDOK;
    });
    prompts.ExpectDialog(app::kDlgFileOpen, IDCANCEL);
    ASSERT_TRUE(Start());
    EXPECT_EQ(in.value("newEnabled").toBool(), c.enabled);
    EXPECT_EQ(in.value("newHidden").toBool(), c.shownHidden);
    EXPECT_FALSE(in.value("fromMenu").toBool());
    EXPECT_EQ(in.value("selected").toString(), QStringLiteral("Study A"));   // the stored name is proposed
}

INSTANTIATE_TEST_SUITE_P(Rights, NewButtonTest, ::testing::Values(
    NewButtonCase{"Allowed", false, false, true, false},
    NewButtonCase{"AllowedButMarkedHidden", false, true, true, false},
    NewButtonCase{"ForbiddenAndHidden", true, true, false, true},
    NewButtonCase{"ForbiddenOnly", true, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// dialogShown is true exactly when authorization is on and the dialog is not forbidden.
struct DataSetCase {
    const char* name;
    bool authorizationOn;
    bool dialogForbidden;
    bool dialogShown;
};

class DataSetChoiceTest : public StartupTest, public ::testing::WithParamInterface<DataSetCase> {};

// Without the dialog the stored name "Study A" is used and still handed to the security client.
TEST_P(DataSetChoiceTest, DialogOnlyWithAuthorizationAndTheRight) {
    const DataSetCase& c = GetParam();
    services.authorizationOn = c.authorizationOn;
    if (c.dialogForbidden)
        services.forbidden.insert(10973);
    if (c.dialogShown)
        prompts.ExpectDialog(app::kDlgDataSetList, IDOK, {{"selected", "Study B"}});
    prompts.ExpectDialog(app::kDlgFileOpen, IDCANCEL);
    ASSERT_TRUE(Start());
    const QString expected = c.dialogShown ? QStringLiteral("Study B") : QStringLiteral("Study A");
    EXPECT_EQ(app.GetDataSetName(), expected);
    EXPECT_EQ(services.auditDataSet, expected);
    // A name is written back only after the dialog chose it. When the stored name is used unasked,
    // the marker must remain.
    EXPECT_EQ(services.writtenDataSet, c.dialogShown ? expected : QStringLiteral("<none>"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DataSetChoiceTest, ::testing::Values(
    DataSetCase{"Shown", true, false, true},
    DataSetCase{"AuthorizationOff", false, false, false},
    DataSetCase{"DialogForbidden", true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Cancelling ends the run before any data set reaches the security client. The single question
// counted is the dialog itself.
TEST_F(StartupTest, CancelledDataSetDialogEndsSilently) {
    prompts.ExpectDialog(app::kDlgDataSetList, IDCANCEL);
    EXPECT_FALSE(Start());
    EXPECT_EQ(services.auditDataSet, QStringLiteral("<none>"));
    EXPECT_TRUE(prompts.Questions().size() == 1);   // no message of any kind
}

// The two blanks count as no name, so OK with them has the same result as Cancel.
TEST_F(StartupTest, DataSetDialogConfirmedWithoutANameCountsAsCancelled) {
    prompts.ExpectDialog(app::kDlgDataSetList, IDOK, {{"selected", "  "}});
    EXPECT_FALSE(Start());
}

// Start-up takes the stored name silently because authorization is off. The same setting does not
// stop the menu call, which passes true and gets its dialog.
TEST_F(StartupTest, DataSetFromTheMenuIsAlwaysAsked) {
    services.authorizationOn = false;   // start-up asks nothing
    prompts.ExpectDialog(app::kDlgFileOpen, IDCANCEL);
    ASSERT_TRUE(Start());
    QVariantMap in;
    prompts.ExpectDialog(app::kDlgDataSetList, [&](platform::DialogRequest& r) {
        in = r.in;
        r.out["selected"] = "Study Z";
        return IDOK;
    });
    EXPECT_TRUE(app.SelectDataSet(true));
    EXPECT_TRUE(in.value("fromMenu").toBool());
    EXPECT_EQ(app.GetDataSetName(), QStringLiteral("Study Z"));
    EXPECT_EQ(services.auditDataSet, QStringLiteral("Study Z"));
    prompts.ExpectDialog(app::kDlgDataSetList, IDCANCEL);
    // Cancelling from the menu returns false but changes nothing: the earlier choice "Study Z"
    // stays in force.
    EXPECT_FALSE(app.SelectDataSet(true));
    EXPECT_EQ(app.GetDataSetName(), QStringLiteral("Study Z"));
}

// The call reports success although nothing was chosen, because without logging there is no data
// set to select.
TEST_F(StartupTest, WithoutLoggingTheMenuCommandAsksNoDataSetEither) {
    services.registerResult = long(0x80002110);
    prompts.ExpectDialog(app::kDlgFileOpen, IDCANCEL);
    ASSERT_TRUE(Start());
    EXPECT_TRUE(app.SelectDataSet(true));   // no dialog queued: none may come
    EXPECT_EQ(services.auditDataSet, QStringLiteral("<none>"));
    EXPECT_FALSE(services.calls.contains("IsAuthorizationTurnedOn"));
}

// The claim comes before the security client is created. The path goes to the other instance
// through the shell, and Terminate logs no stop since no start was logged.
TEST_F(StartupTest, SecondInstanceHandsOverWithoutClientOrLog) {
    shell.claim = false;
    EXPECT_FALSE(Start({"/data/batch.KVR"}));
    EXPECT_EQ(shell.handedPath, QStringLiteral("/data/batch.KVR"));
    EXPECT_TRUE(services.calls.isEmpty());
    app.Terminate();
    EXPECT_TRUE(services.systemEvents.isEmpty());
}

// The file is never created, so opening it must fail. Here that ends the run, and the data set has
// already been chosen and handed over by then.
TEST_F(StartupTest, PathOnTheCommandLineOpensAfterTheDataSetAndItsFailureEnds) {
    const QString path = profile.Path() + "/missing.KVR";
    prompts.ExpectDialog(app::kDlgDataSetList, IDOK, {{"selected", "Study B"}});
    prompts.ExpectMessage(IDOK, "Cannot locate file " + path);
    EXPECT_FALSE(Start({path}));
    // Without File New posted and without dropped files; the open came after the data set.
    EXPECT_FALSE(shell.posted.contains(app::kIdFileNew));
    EXPECT_FALSE(shell.calls.contains("DragAcceptFiles"));
    EXPECT_EQ(services.calls.last(), QStringLiteral("SetAuditDatabase Study B"));
}

// A request that arrives too early is kept until the data set is known. Unlike a path on the
// command line, its failure does not end the run: the message appears, then the File Open dialog,
// and Start returns true.
TEST_F(StartupTest, OpenRequestDuringStartUpWaitsForTheDataSetAndReplacesTheFileDialog) {
    const QString early = profile.Path() + "/early.KVR";
    prompts.ExpectDialog(app::kDlgDataSetList, [&](platform::DialogRequest& r) {
        // Another instance hands its path over while this one still asks for the data set.
        app.OpenRequestFromOtherInstance(early);
        // This is the last question before the dialog opens. The data set is handed to the client
        // only after the handler returns.
        EXPECT_EQ(services.calls.last(), QStringLiteral("Forbidden 10976"));   // nothing opened yet
        r.out["selected"] = "Study B";
        return IDOK;
    });
    prompts.ExpectMessage(IDOK, "Cannot locate file " + early);
    // It did not open, so nothing is loaded: the File Open dialog still comes.
    prompts.ExpectDialog(app::kDlgFileOpen, IDCANCEL);
    ASSERT_TRUE(Start());
    // The request is taken off the list even though its file could not be opened, so it is not
    // tried again.
    EXPECT_TRUE(app.PendingOpenRequests().isEmpty());
    EXPECT_EQ(services.calls.last(), QStringLiteral("SetAuditDatabase Study B"));
}

// No message is queued, so an attempt to open the missing file would bring up an unexpected box.
// The path is still in the pending list afterwards, because this start never gets as far as
// opening it.
TEST_F(StartupTest, OpenRequestOfAStartUpThatFailsIsDropped) {
    prompts.ExpectDialog(app::kDlgDataSetList, [&](platform::DialogRequest&) {
        app.OpenRequestFromOtherInstance(profile.Path() + "/early.KVR");
        return IDCANCEL;
    });
    EXPECT_FALSE(Start());   // nothing is opened and nothing is asked
    EXPECT_EQ(app.PendingOpenRequests().size(), 1);
}

// In the second call "-reverse" is skipped, "/a/b c.kvr" is taken with its blank, and "/d.sld" is
// ignored because a path was already found. A leading slash does not make an argument an option.
TEST_F(StartupTest, CommandLineTakesOnePathAndSkipsOptions) {
    EXPECT_EQ(CCommandLineInfo::Parse({"merovan"}).m_strFileName, QString());
    EXPECT_EQ(CCommandLineInfo::Parse({"merovan", "-reverse", "/a/b c.kvr", "/d.sld"}).m_strFileName,
              QStringLiteral("/a/b c.kvr"));
}

} // namespace
