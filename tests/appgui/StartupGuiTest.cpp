// A whole start-up through the real windows: the data-set dialog (a data set is created
// and chosen), the File Open dialog (cancelled, which ends the application), and the
// audit trail of the run. Uses the process's one application object, so it runs once.
#include "tests/auditquery/AuditQuery.h"
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include "app/DataSetListDialog.h"
#include "app/GuiShell.h"
#include "app/core/MerovanApp.h"
#include "platform/Profile.h"
#include "platform/gui/QtPrompts.h"
#include "suite/sekvar/SecurityPolicy.h"
#include "hooks/TestSystemProfile.h"

namespace {

QStringList Events(const QString& dbPath) {
    QStringList out;
    for (const QStringList& row : auditquery::Query(dbPath, QStringLiteral("SELECT event, data_set, user_name FROM events ORDER BY seq")))
        out << row.join(QLatin1Char('|'));
    return out;
}

TEST(StartupGui, DataSetDialogThenFileOpenThenExitIsAudited) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath("audit.db");
    qputenv("MEROVAN_INSTANCE_DIR", dir.path().toUtf8());
    platform::SetProfileRoot(dir.path());
    // The run's trail lies in this test's folder: the tests after it log nothing to it,
    // whichever way this one ends.
    struct Restore {
        ~Restore() {
            theApp.m_bComplianceLogging = false;
            qunsetenv("MEROVAN_INSTANCE_DIR");
            testhooks::SetTestSystemProfile(QString());
            platform::SetProfileRoot(QString());
        }
    } restore;
    // The administrator's installation: system profile and policy.
    const QString policy = dir.filePath("policy.json");
    testhooks::SystemProfileValues values;
    values.auditDatabase = db;
    values.policyFile = policy;
    testhooks::SetTestSystemProfile(dir.filePath("merovan.ini"));
    ASSERT_TRUE(testhooks::WriteSystemProfile(dir.filePath("merovan.ini"), values));
    ASSERT_TRUE(testhooks::WriteProtectedFile(policy, sekvar::DefaultPolicyJson(sekvar::CurrentOsUser())));

    platform::QtPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    RegisterAppDialogs();
    CGuiShell shell;
    theApp.SetShell(&shell);

    QStringList seen;
    int panes = -1;
    QTimer driver;
    driver.setInterval(50);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->property("mv_handled").toBool())
            return;
        modal->setProperty("mv_handled", true);
        if (auto* dlg = qobject_cast<CDataSetListDialog*>(modal)) {
            seen << "DataSetListDlg";
            QTest::keyClicks(dlg->NameEdit(), "Study E2E");
            QTest::mouseClick(dlg->NewButton(), Qt::LeftButton);
            QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        } else if (qobject_cast<QFileDialog*>(modal)) {
            seen << "FileOpen";
            if (CMainFrame* frame = shell.MainFrame()) {
                panes = int(frame->Splitters()->Views().size());
                frame->grab().save(QStringLiteral(MV_BINARY_DIR "/appgui-startup.png"));
            }
            QTest::keyClick(modal, Qt::Key_Escape);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen << "Message: " + box->text();
            box->reject();
        } else {
            seen << "Other: " + QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    driver.start();
    QTimer::singleShot(20000, qApp, &QCoreApplication::quit);   // never hang the suite

    ASSERT_TRUE(theApp.InitInstance({"merovan"}));
    EXPECT_EQ(theApp.GetDataSetName(), QStringLiteral("Study E2E"));
    EXPECT_TRUE(theApp.m_bComplianceLogging);
    // Cancelling File Open with nothing loaded posted the exit: the loop ends by itself.
    QApplication::exec();
    EXPECT_FALSE(shell.MainFrame() && shell.MainFrame()->isVisible());
    driver.stop();
    delete shell.MainFrame();   // the frame goes before the document it points to
    theApp.Terminate();
    theApp.SetShell(nullptr);

    EXPECT_EQ(seen, (QStringList{"DataSetListDlg", "FileOpen"}));
    EXPECT_EQ(panes, 4);
    const QStringList events = Events(db);
    ASSERT_EQ(events.size(), 2) << events.join("\n").toStdString();
    EXPECT_TRUE(events.at(0).startsWith("Application started|Study E2E|"));
    EXPECT_TRUE(events.at(1).startsWith("Application stopped|Study E2E|"));
    testhooks::SetTestSystemProfile(QString());
    platform::SetProfileRoot(QString());
}

} // namespace
