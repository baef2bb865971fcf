// Two runs of the real program: the second hands over to the first and ends.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "app/instance/SingleInstance.h"
#include "suite/sekvar/SecurityPolicy.h"
#include "hooks/TestSystemProfile.h"

#include <QDir>

#ifdef MV_MEROVAN_EXE

namespace {

class TwoInstancesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        // The program under test is linked with the test-support library: its system
        // profile lies below the redirected profile root (policy and database with it).
        const QString profile = m_dir.filePath("profile");
        m_env.insert("MEROVAN_PROFILE_DIR", profile);
        m_env.insert("MEROVAN_INSTANCE_DIR", m_dir.path());
        ASSERT_TRUE(testhooks::WriteProtectedFile(QDir(profile).filePath("Dravell/Merovan/security-policy.json"),
                                                    sekvar::DefaultPolicyJson(sekvar::CurrentOsUser())));
        m_first.setProcessEnvironment(m_env);
        m_first.start(MV_MEROVAN_EXE, {});
        ASSERT_TRUE(m_first.waitForStarted(10000));
        // The first run listens once its main window exists (it then waits in the
        // data-set dialog).
        const QString socket = merovan::CSingleInstance("Merovan", m_dir.path()).ServerPath();
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(socket) && t.elapsed() < 20000)
            QThread::msleep(50);
        ASSERT_TRUE(QFile::exists(socket));
    }
    void TearDown() override {
        m_first.kill();
        m_first.waitForFinished(10000);
    }
    int RunSecond(const QStringList& args, int* elapsedMs) {
        QProcess second;
        second.setProcessEnvironment(m_env);
        QElapsedTimer t;
        t.start();
        second.start(MV_MEROVAN_EXE, args);
        if (!second.waitForFinished(30000)) {
            second.kill();
            return -1;
        }
        *elapsedMs = int(t.elapsed());
        return second.exitCode();
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QProcess m_first;
};

TEST_F(TwoInstancesTest, SecondRunEndsAfterTheFirstHandledItsRequest) {
    int ms = 0;
    EXPECT_EQ(RunSecond({}, &ms), 0);
    // A file of a type that opens nothing is handled without any question.
    QFile f(m_dir.filePath("notes.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(RunSecond({f.fileName()}, &ms), 0);
    EXPECT_EQ(m_first.state(), QProcess::Running);
}

} // namespace

#endif
