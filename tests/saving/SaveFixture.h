#pragma once
// A document on the real compliance store and security client in a private folder:
// the application object's identity, its registered session on an SQLite file, a
// policy that gives everyone every right unless a test narrows it, and a shell that
// records the commands posted to the main window. The store is read back with SQL.

#include "tests/auditquery/AuditQuery.h"
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <sqlite3.h>

#include "app/core/AppShell.h"
#include "app/core/MerovanApp.h"
#include "compliance/AuditTrail.h"
#include "tests/support/PolicyFile.h"
#include "document/MerovanDoc.h"
#include "hooks/TestSystemProfile.h"
#include "platform/Profile.h"
#include "platform/PromptService.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/tesmar/core/FileDialogs.h"

class RecordingShell : public CAppShell {
public:
    QList<unsigned> posted;
    bool ClaimSingleInstance(const QString&) override { return true; }
    bool CreateMainFrame(CMerovanDoc*) override { return true; }
    void LoadMenu(CSecurityCheck*) override {}
    void MarkMainWindow() override {}
    void PostCommand(unsigned id) override { posted << id; }
    void DragAcceptFiles() override {}
    void RefreshTitle() override {}
    void ShowAboutBox(const QString&, const QString&) override {}
};

// Rows of an SQL query on the audit store, each a list of texts.
inline QList<QStringList> QueryAudit(const QString& dbPath, const QString& sql) {
    QString error;
    const std::vector<QStringList> rows = auditquery::Query(dbPath, sql, &error);
    if (!error.isEmpty())
        ADD_FAILURE() << error.toStdString();
    return QList<QStringList>(rows.begin(), rows.end());
}

class SaveFixture : public ::testing::Test {
protected:
    // Rules after the one that allows everything (e.g. {57603, "greyed"}).
    virtual QList<QPair<unsigned, QString>> ExtraRights() const { return {}; }

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        platform::SetProfileRoot(m_dir.path());
        testhooks::SetTestSystemProfile(m_dir.filePath("merovan.ini"));
        testhooks::SystemProfileValues values;
        values.auditDatabase = DbPath();
        ASSERT_TRUE(testhooks::WriteSystemProfile(m_dir.filePath("merovan.ini"), values));
        WritePolicy(ExtraRights());
        theApp.m_pSecurity = new CSecurityCheck(m_dir.filePath("policy.json"));
        theApp.m_strComputerName = QStringLiteral("bench-07");
        theApp.m_strUserName = QStringLiteral("jdoe");
        theApp.m_strFullName = QStringLiteral("Jane Doe");
        theApp.m_strAppTitle = QStringLiteral("Merovan");
        theApp.m_strAppKey = QStringLiteral("Merovan");
        theApp.SetDataSetName(QStringLiteral("Study A"));
        theApp.m_bComplianceLogging = true;
        theApp.SetShell(&shell);
        ASSERT_EQ(theApp.m_complianceSession.Init(), 0);
        ASSERT_EQ(theApp.m_complianceSession.RegisterAppSession("bench-07", "jdoe", "Jane Doe", "Merovan", "NA", "NA",
                                                                "NA", "NA", "Device Name"),
                  0);
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
        AddComponent(QStringLiteral("Caffeine"));
        AddComponent(QStringLiteral("Theobromine"));
    }
    void TearDown() override {
        doc.reset();
        (void)theApp.m_complianceSession.DiscardAllRecords();
        theApp.SetShell(nullptr);
        delete theApp.m_pSecurity;
        theApp.m_pSecurity = nullptr;
        testhooks::SetTestSystemProfile(QString());
        platform::SetProfileRoot(QString());
        EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join("\n").toStdString();
        EXPECT_EQ(prompts.Pending(), 0);
    }

    void WritePolicy(const QList<QPair<unsigned, QString>>& extra) {
        ASSERT_TRUE(testsupport::WritePolicy(m_dir.filePath("policy.json"), extra));
    }

    void AddComponent(const QString& name) {
        CComponentIO c;
        c.ComponentName(name);
        doc->GetTalloFile()->AddOrReplaceComponent(&c);
    }

    // One waiting history record and the modified flag, as an edit leaves them.
    void Edit(const QString& value = QStringLiteral("12.5")) {
        QString old = QStringLiteral("10");
        LogHistoryChange(old, value, QStringLiteral("Expected RT"), QStringLiteral("Edit"), true, 3, 3,
                         QStringLiteral("S1.raw"), QStringLiteral("Caffeine"), QString(), QString(), QString());
        doc->SetModifiedFlag(true);
    }

    // Answers the save dialog with this path.
    void ExpectSaveDialog(const QString& path) {
        prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgFileDialog), platform::IDOK, {{"path", path}});
    }
    void ExpectSummaryDialog(int answer, const QString& description = QString()) {
        QVariantMap out;
        if (!description.isNull())
            out.insert("description", description);
        prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgSummaryInfo), answer, out);
    }

    // The application's session opened anew on what the system profile names, as at
    // start-up (the whole trail verified): its registration's answer.
    long ReopenTrail() {
        AmbrelConfig config = AmbrelConfig::FromSettings();
        config.nWholeTrailRecords = AmbrelConfig::kWholeTrailAtStartUp;
        config.nBusyTimeoutMs = 20;
        config.nWriteAttempts = 2;
        EXPECT_EQ(theApp.m_complianceSession.Init(config), 0);
        return theApp.m_complianceSession.RegisterAppSession(theApp.m_strComputerName, theApp.m_strUserName,
                                                             theApp.m_strFullName, theApp.m_strAppTitle, "NA", "NA",
                                                             "NA", "NA", "Device Name");
    }

    QList<QStringList> Audit(const QString& sql) const { return QueryAudit(DbPath(), sql); }
    // A file's content (empty when it cannot be read).
    static QByteArray FileBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int Count(const QString& table, const QString& where = QString()) const {
        const auto rows = Audit(QStringLiteral("SELECT count(*) FROM %1%2").arg(table, where.isEmpty() ? QString() : " WHERE " + where));
        return rows.isEmpty() ? -1 : rows.first().first().toInt();
    }
    int PendingHistory() const { return theApp.m_complianceSession.GetPendingHistoryCount(); }

    QString DbPath() const { return m_dir.filePath("audit.db"); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope{prompts};
    RecordingShell shell;
    std::unique_ptr<CMerovanDoc> doc;
};
