/*
 * Gives each test a registered audit session and reads back what was written. Records wait in the
 * global application's session until CommitAndQuery commits them; Query reads the database as it
 * stands, which lets a test tell pending records from written ones. Derived fixtures must call
 * SetUp before logging and TearDown at the end, since the application object outlives the test.
 */
#pragma once
// The application object's identity and compliance session pointed at a fresh
// database, the profile at a private folder, and a scripted prompt service.

#include "tests/auditquery/AuditQuery.h"
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "app/core/MerovanApp.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "suite/ambrel/Ambrel.h"
#include "hooks/TestSystemProfile.h"

class ComplianceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("audit.db"));
        platform::SetProfileRoot(dir.filePath(QStringLiteral("profile")));
        testhooks::SetTestSystemProfile(dir.filePath(QStringLiteral("merovan.ini")));
        // The system profile names the database, so it must be written before the session's Init.
        UseDatabase(db);
        theApp.m_strComputerName = QStringLiteral("LAB-PC");
        theApp.m_strUserName = QStringLiteral("anna");
        theApp.m_strFullName = QStringLiteral("Anna Berg");
        theApp.m_strAppTitle = QStringLiteral("Merovan");
        theApp.m_strDataSetName = QStringLiteral("Study 1");
        (void)theApp.m_complianceSession.DiscardAllRecords();
        ASSERT_EQ(theApp.m_complianceSession.Init(), 0);
        ASSERT_EQ(theApp.m_complianceSession.RegisterAppSession(theApp.m_strComputerName, theApp.m_strUserName,
                                                                theApp.m_strFullName, theApp.m_strAppTitle, "NA",
                                                                "NA", "NA", "NA", "Device Name"),
                  0);
        scope = std::make_unique<platform::ScopedPrompts>(prompts);
    }
    void TearDown() override
    {
        // Ends the use of the scripted prompts first, so that their failures and unasked questions
        // can be counted below.
        scope.reset();
        (void)theApp.m_complianceSession.DiscardAllRecords();
        // Cleared so that a security object set by one test is not seen by the next.
        theApp.m_pSecurity = nullptr;
        testhooks::SetTestSystemProfile(QString());
        platform::SetProfileRoot(QString());
        EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join('\n').toStdString();
        EXPECT_EQ(prompts.Pending(), 0) << "expected questions that were not asked";
    }

    // Names the audit database in the test's system profile.
    void UseDatabase(const QString& path)
    {
        testhooks::SystemProfileValues v;
        v.auditDatabase = path;
        // A short wait and two attempts keep tests with an unreachable database quick.
        v.auditBusyTimeoutMs = QStringLiteral("20");
        v.auditWriteAttempts = QStringLiteral("2");
        ASSERT_TRUE(testhooks::WriteSystemProfile(dir.filePath(QStringLiteral("merovan.ini")), v));
    }

    // Commits what waits in the application's session and answers the rows of a query.
    std::vector<QStringList> CommitAndQuery(const QString& sql)
    {
        // A failed commit is reported, but the query still runs.
        EXPECT_EQ(theApp.m_complianceSession.CommitAllRecords(QString(), QString()), 0);
        return Query(sql);
    }
    std::vector<QStringList> Query(const QString& sql) const { return Query(db, sql); }
    static std::vector<QStringList> Query(const QString& db, const QString& sql) { return auditquery::Query(db, sql); }

    QTemporaryDir dir;
    QString db;
    platform::ScriptedPrompts prompts;
    // Declared after prompts, so it is destroyed first and never outlasts the object it refers to.
    std::unique_ptr<platform::ScopedPrompts> scope;
};
