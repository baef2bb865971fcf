// What the main window shows without a window: the title, the sample filter's and
// Delete Component's menu states, and the saved window placement.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/core/MainFrameState.h"
#include "app/core/MerovanApp.h"
#include "app/core/PolicyFile.h"
#include "document/MerovanDoc.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/sekvar/SecurityCheck.h"

namespace {

class MainFrameStateTest : public ::testing::Test {
protected:
    MainFrameStateTest() {
        platform::SetProfileRoot(m_dir.path());
        doc = std::make_unique<CMerovanDoc>(&app);
    }
    ~MainFrameStateTest() override {
        doc.reset();
        platform::SetProfileRoot(QString());
    }
    QTemporaryDir m_dir;
    CMerovanApp app;
    std::unique_ptr<CMerovanDoc> doc;
};

TEST_F(MainFrameStateTest, Title) {
    const QString full = QStringLiteral("Korvat Pelorix Merovan");
    struct Case {
        const char* what;
        bool logging;
        const char* dataSet;
        const char* label;     // machine-wide "Display Name", null: none
        const char* path;
        int brackets;          // brackets in the document
        int inUse;
        int mode;              // the document's: 1 brackets, 2 groups
        int viewAll;
        const char* tail;
    };
    const Case cases[] = {
        {"before any file", false, "", nullptr, "Uninitialized", 1, 0, 1, 1, " - Uninitialized (Bracket 1, View All)"},
        {"logging off hides the data set", false, "Study A", "Project", "/d/Demo.SLD", 1, 0, 1, 1,
         " - Demo.SLD (Bracket 1, View All)"},
        {"logging on, no label", true, "Study A", nullptr, "/d/Demo.SLD", 1, 0, 1, 0,
         " - Study: Study A - Demo.SLD (Bracket 1, View Stds and QCs)"},
        {"logging on with a label", true, "Study A", "Project", "/d/Demo.KVR", 2, 1, 1, 1,
         " - Project: Study A - Demo.KVR (Bracket 2, View All)"},
        {"logging on, no data set", true, "", "Project", "/d/Demo.KVR", 1, 0, 1, 1, " - Demo.KVR (Bracket 1, View All)"},
        {"group mode", false, "", nullptr, "/d/G.KVR", 3, 1, 2, 1, " - G.KVR (Group 2, View All)"},
        {"bracket mode (the bracket's own record says groups)", false, "", nullptr, "/d/G.KVR", 3, 2, 1, 1,
         " - G.KVR (Bracket 3, View All)"},
        {"no bracket in use", false, "", nullptr, "/d/G.KVR", 2, -1, 1, 0, " - G.KVR (Bracket None, View Stds and QCs)"},
        {"no file name", false, "", nullptr, "", 1, 0, 1, 1, " (Bracket 1, View All)"},
    };
    for (const Case& c : cases) {
        platform::DeleteKey(platform::ProfileScope::Machine, "\\DataSetList\\DataSetVals");
        if (c.label)
            platform::WriteValue(platform::ProfileScope::Machine, "\\DataSetList\\DataSetVals", "Display Name", c.label);
        app.m_bComplianceLogging = c.logging;
        app.SetDataSetName(c.dataSet);
        doc->SetCurrentFilePath(c.path);
        CKVRFile* kvr = doc->GetKVRFile();
        while (kvr->NumBrackets() < c.brackets)
            kvr->AppendBracket(CBracket());
        kvr->SetBracketNumInUse(c.inUse);
        doc->m_pTalloFile = c.inUse >= 0 ? kvr->Bracket(c.inUse)->GetTalloFile() : nullptr;
        // The bracket's settings record says the other mode: the document's decides.
        kvr->GetOptions().BracketMode(c.mode);
        if (doc->m_pTalloFile)
            doc->m_pTalloFile->GetOptions().BracketMode(c.mode == kGroupMode ? kBracketMode : kGroupMode);
        doc->m_nViewAllSamples = c.viewAll;
        EXPECT_EQ(BuildFrameTitle(app, *doc).toStdString(), (full + c.tail).toStdString()) << c.what;
        // The label is only read: no machine-wide key appears for it.
        EXPECT_EQ(platform::KeyExists(platform::ProfileScope::Machine, "\\DataSetList\\DataSetVals"), c.label != nullptr)
            << c.what;
    }
}

TEST_F(MainFrameStateTest, SampleFilterUnderTheViewRights) {
    struct Case { QMap<unsigned, QString> rights; int viewAll; CommandState state; };
    const Case cases[] = {
        {{{ID_VIEW_ALL, "forbidden"}}, 1, {"&View All", false}},
        {{{ID_VIEW_ALL, "forbidden"}, {ID_VIEW_STDS_AND_QCS, "forbidden"}}, 0, {"&View All", false}},
        {{{ID_VIEW_STDS_AND_QCS, "greyed"}}, 1, {"&View Stds and QCs", false}},
        {{}, 1, {"&View Stds and QCs", true}},
        {{}, 0, {"&View All", true}},
    };
    for (const Case& c : cases) {
        CSecurityCheck security(WriteTestPolicy(m_dir.path(), c.rights));
        ASSERT_TRUE(security.IsPolicyLoaded()) << security.PolicyError().toStdString();
        EXPECT_EQ(ViewSamplesState(&security, c.viewAll), c.state) << c.state.text.toStdString() << c.viewAll;
    }
    // Without a security client nothing may be viewed.
    EXPECT_EQ(ViewSamplesState(nullptr, 1), (CommandState{"&View All", false}));
}

TEST_F(MainFrameStateTest, SampleFilterToggleIsWrittenToTheProfile) {
    for (int from : {1, 0, 9}) {
        doc->m_nViewAllSamples = from;
        ToggleSampleFilter(*doc);
        const int expected = from == 0 ? 1 : 0;
        EXPECT_EQ(doc->m_nViewAllSamples, expected) << from;
        EXPECT_EQ(platform::GetProfileInt("Options", "ViewAllSamples", -1), expected) << from;
    }
}

TEST_F(MainFrameStateTest, DeleteComponentTextFollowsTheCurrentComponent) {
    EXPECT_EQ(DeleteComponentState(*doc), (CommandState{"&Delete Component...", false}));
    CComponentIO c;
    c.ComponentName("Caffeine");
    doc->m_pCurrentComponent = doc->GetTalloFile()->AddOrReplaceComponent(&c);
    EXPECT_EQ(DeleteComponentState(*doc), (CommandState{"&Delete Caffeine...", true}));
}

TEST_F(MainFrameStateTest, WindowPlacementNeedsExactlyFourNumbers) {
    struct Case { const char* text; std::optional<QRect> rect; };
    const Case cases[] = {
        {"10,20,800,600", QRect(10, 20, 800, 600)},
        {"10, 20, 800, 600", QRect(10, 20, 800, 600)},
        {"-5,0,1024,768,1", QRect(-5, 0, 1024, 768)},   // a fifth number is not read
        {"10,20,800", std::nullopt},
        {"10;20;800;600", std::nullopt},
        {"", std::nullopt},
        {"a,b,c,d", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseWindowPlacement(c.text), c.rect) << c.text;
    platform::WriteProfileString("Settings", "Window", "1,2,300,400");
    EXPECT_EQ(ReadWindowPlacement(), QRect(1, 2, 300, 400));
}

} // namespace
