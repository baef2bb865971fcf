#pragma once
// The chromatogram view on the demo batch (written once per test process), offscreen
// through the real widget: bracket 0 in use, its first sample and first component
// current.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "platform/Commands.h"
#include "platform/Profile.h"
#include "resources/Hints.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/TalloResults.h"
#include "hooks/TestSystemProfile.h"
#include "suite/ambrel/Ambrel.h"
#include "tests/auditquery/AuditQuery.h"
#include "tests/support/DemoDocument.h"
#include "views/TalloChroSpecView.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class ChroFixture : public ::testing::Test {
public:
    ChroFixture() {
        platform::SetProfileRoot(m_profile.path());
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
    }
    ~ChroFixture() override {
        view.reset();
        doc.reset();
        platform::SetProfileRoot(QString());
    }
    static QString DemoFolder() {
        static QTemporaryDir folder;
        return folder.path();
    }
    void Load() {
        QString error;
        ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, DemoFolder(), &error)) << error.toStdString();
    }
    void MakeView() {
        view = std::make_unique<CTalloChroSpecView>(doc.get());
        view->resize(900, 500);
        view->show();
        view->OnUpdate(nullptr, kHintDataChanged, nullptr);
    }
    // A fresh empty document (and no view) for the next case of a table.
    virtual void Renew() {
        view.reset();
        doc.reset();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
    }
    CTalloInfo& Info() { return doc->GetTalloFile()->GetTalloInfo(); }
    CTalloResultsRow* Result() {
        CTalloComponent* c = doc->GetCurrentComponent();
        return c ? c->GetTalloResultsRow(doc->GetCurrentSampleIndex()) : nullptr;
    }
    bool Enabled(unsigned id) {
        platform::CmdUI ui(id);
        view->OnUpdateCommand(id, ui);
        return ui.IsEnabled();
    }

    QTemporaryDir m_profile;
    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CTalloChroSpecView> view;
};

// The same with the history and event records going to a temporary audit database,
// read back in the order they were written.
class ChroAuditFixture : public ChroFixture {
public:
    void SetUp() override {
        m_db = m_profile.filePath("audit.db");
        const QString ini = m_profile.filePath("merovan.ini");
        testhooks::SetTestSystemProfile(ini);
        testhooks::SystemProfileValues values;
        values.auditDatabase = m_db;
        ASSERT_TRUE(testhooks::WriteSystemProfile(ini, values));
        theApp.m_strComputerName = "LAB-PC";
        theApp.m_strUserName = "anna";
        theApp.m_strFullName = "Anna Berg";
        theApp.m_strAppTitle = "Merovan";
        ASSERT_EQ(theApp.m_complianceSession.Init(), 0);
        ASSERT_EQ(theApp.m_complianceSession.RegisterAppSession("LAB-PC", "anna", "Anna Berg", "Merovan", "NA", "NA",
                                                                "NA", "NA", "Device Name"),
                  0);
    }
    void TearDown() override {
        EXPECT_EQ(theApp.m_complianceSession.DiscardAllRecords(), 0);
        testhooks::SetTestSystemProfile(QString());
    }
    // old, new, item, action, first row, last row, file, component of the history
    // records written since the last call.
    std::vector<QStringList> NewHistory() { return Since(m_nHistory, "SELECT old_value, new_value, item, action, "
                                                                     "first_row, last_row, file_name, component FROM "
                                                                     "history ORDER BY seq"); }
    // The event texts written since the last call.
    std::vector<QStringList> NewEvents() { return Since(m_nEvents, "SELECT event FROM events ORDER BY seq"); }

private:
    std::vector<QStringList> Since(size_t& seen, const char* sql) {
        EXPECT_EQ(theApp.m_complianceSession.CommitAllRecords(QString(), QString()), 0);
        std::vector<QStringList> rows = auditquery::Query(m_db, QString::fromUtf8(sql));
        std::vector<QStringList> fresh(rows.begin() + std::ptrdiff_t(std::min(seen, rows.size())), rows.end());
        seen = rows.size();
        return fresh;
    }
    QString m_db;
    size_t m_nHistory = 0;
    size_t m_nEvents = 0;
};
