// The status bar's word on the audit trail, on a real status bar: hidden while the trail
// takes records; while it cannot, a red pane that says which it is and how many records
// the program keeps, with the whole message as its tooltip; and the half-minute retry
// that writes what was kept once the trail can take it again.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "QtTestEnvironment.h"
#include "app/StatusBar.h"
#include "app/TrailIndicator.h"
#include "app/core/MerovanApp.h"
#include "compliance/AuditTrail.h"
#include "compliance/TrailGate.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "tests/auditquery/AuditQuery.h"

namespace {

TEST(TrailIndicator, SaysWhatTheTrailIsAndTheRetryWritesWhatWasKept) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    platform::SetProfileRoot(dir.filePath("profile"));
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AmbrelConfig config;
    config.strDatabasePath = dir.filePath("blocked/audit.db");
    ASSERT_EQ(theApp.m_complianceSession.Init(config), 0);
    EXPECT_EQ(theApp.m_complianceSession.RegisterAppSession("LAB-PC", "anna", "Anna Berg", "Merovan", "NA", "NA", "NA",
                                                            "NA", "Device Name"),
              AMBREL_E_CONNECTION_DOWN);
    theApp.m_bComplianceLogging = true;

    KWStatusBar bar;
    const unsigned ids[] = {ID_SEPARATOR, ID_INDICATOR_REPORT};
    ASSERT_TRUE(bar.SetupIndicators(ids, 2));
    auto* indicator = new CTrailIndicator(&bar);
    bar.insertPermanentWidget(0, indicator);
    bar.resize(1200, 24);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));

    prompts.ExpectMessage(platform::IDOK, CAmbrel::csConnectionDown);
    LogEvent(QStringLiteral("Open quantitation file"), QString(), QString(), QString());
    indicator->Refresh();
    QTest::qWait(50);   // the bar lays its panes out again
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->text(), QStringLiteral("Audit trail down (1 record kept): nothing can be saved"));
    EXPECT_TRUE(indicator->toolTip().contains(QStringLiteral("cannot be created"))) << indicator->toolTip().toStdString();
    EXPECT_GE(indicator->contentsRect().width(), indicator->fontMetrics().horizontalAdvance(indicator->text()))
        << "read whole";

    // The trail can be made now: the retry writes the kept record, and the pane goes.
    ASSERT_TRUE(QFile::remove(dir.filePath("blocked")));
    indicator->Retry();
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_EQ(auditquery::Query(config.strDatabasePath, QStringLiteral("SELECT event FROM events")),
              (std::vector<QStringList>{{"Open quantitation file"}}));

    theApp.m_bComplianceLogging = false;
    (void)theApp.m_complianceSession.DiscardAllRecords();
    platform::SetProfileRoot(QString());
    EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join("\n").toStdString();
}

} // namespace
