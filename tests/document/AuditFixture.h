#pragma once
// A document fixture whose history records go to a temporary audit database, committed
// and read back in the order they were written.
#include "tests/auditquery/AuditQuery.h"
#include "DocFixture.h"

#include <QFile>

#include <sqlite3.h>

#include "hooks/TestSystemProfile.h"
#include "suite/ambrel/Ambrel.h"

class AuditDocFixture : public DocFixture {
protected:
    void SetUp() override {
        db = m_dir.filePath("audit.db");
        testhooks::SetTestSystemProfile(m_dir.filePath("merovan.ini"));
        testhooks::SystemProfileValues values;
        values.auditDatabase = db;
        ASSERT_TRUE(testhooks::WriteSystemProfile(m_dir.filePath("merovan.ini"), values));
        app.m_strComputerName = "LAB-PC";
        app.m_strUserName = "anna";
        app.m_strFullName = "Anna Berg";
        app.m_strAppTitle = "Merovan";
        ASSERT_EQ(app.m_complianceSession.Init(), 0);
        ASSERT_EQ(app.m_complianceSession.RegisterAppSession("LAB-PC", "anna", "Anna Berg", "Merovan", "NA", "NA", "NA",
                                                             "NA", "Device Name"),
                  0);
    }
    void TearDown() override {
        EXPECT_EQ(app.m_complianceSession.DiscardAllRecords(), 0);
        testhooks::SetTestSystemProfile(QString());
    }
    // old, new, item, action, first row, last row, file, component of every record.
    std::vector<QStringList> CommitAndRead() { return Read("SELECT old_value, new_value, item, action, first_row, "
                                                           "last_row, file_name, component FROM history ORDER BY seq"); }
    // The event texts committed.
    std::vector<QStringList> CommitAndReadEvents() { return Read("SELECT event FROM events ORDER BY seq"); }

    QString db;

private:
    std::vector<QStringList> Read(const char* sql) {
        EXPECT_EQ(app.m_complianceSession.CommitAllRecords(QString(), QString()), 0);
        return auditquery::Query(db, QString::fromUtf8(sql));
    }
};
