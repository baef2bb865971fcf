// The password helper: yes, no, locked or no answer for one account and a password read
// from a pipe, a pause after every "no"; every check recorded before it is answered
// (never the password), checks of one account one at a time, the account locked after
// the policy's number of failures in a row; run set-group-id (as another user, when the test runs as root) it uses
// only files its group alone may read and takes no pause from the environment. The
// client runs it with an argument list and hands the password over the pipe only.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "hooks/TestSystemProfile.h"
#include "platform/Profile.h"
#include "suite/sekvar/Credentials.h"
#include "suite/sekvar/SecurityPolicy.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

struct Answer {
    int code = -1;
    QString err;
    qint64 ms = 0;
};

class CredentialHelper : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        helper = platform::SystemProfile().passwordHelper;
        ASSERT_TRUE(QFileInfo(helper).isExecutable()) << helper.toStdString();
        file = dir.filePath("credentials");
        Write(file, "# signers\nanna:" + sekvar::HashPassword("anna-secret", "$6$", 1000).toUtf8() + "\n", 0600);
    }
    static void Write(const QString& path, const QByteArray& text, int mode) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }
    // Runs a program with the password on standard input.
    static Answer Run(const QString& program, const QStringList& args, const QByteArray& input,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        Answer a;
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(program, args);
        if (!p.waitForStarted(20000))
            return a;
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return a;
        a.ms = t.elapsed();
        a.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        a.err = QString::fromLocal8Bit(p.readAllStandardError());
        return a;
    }
    QTemporaryDir dir;
    QString helper, file;
};

TEST_F(CredentialHelper, AnswersYesNoOrNothingForOneAccount) {
    Write(dir.filePath("changeable"), "anna:x\n", 0666);
    struct Case {
        const char* name;
        QStringList args;
        QByteArray input;
        int code;
    };
    const Case cases[] = {
        {"right_password", {"anna", file}, "anna-secret\n", 0},
        {"right_password_without_line_end", {"anna", file}, "anna-secret", 0},
        {"wrong_password", {"anna", file}, "anna-secreT\n", 1},
        {"empty_password", {"anna", file}, "\n", 1},
        {"unknown_account", {"ben", file}, "anna-secret\n", 1},
        {"account_by_prefix", {"ann", file}, "anna-secret\n", 1},
        {"name_that_breaks_the_file", {"an:na", file}, "anna-secret\n", 2},
        {"missing_file", {"anna", dir.filePath("none")}, "anna-secret\n", 2},
        {"file_others_may_change", {"anna", dir.filePath("changeable")}, "x\n", 2},
        {"no_account", {}, "anna-secret\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = Run(helper, c.args, c.input);
        EXPECT_EQ(a.code, c.code) << a.err.toStdString();
        EXPECT_EQ(a.err.isEmpty(), c.code != 2) << a.err.toStdString();
    }
}

TEST_F(CredentialHelper, PausesAfterEveryNo) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MEROVAN_CHKPWD_DELAY_MS", "400");
    for (const char* account : {"anna", "ben"}) {
        const Answer no = Run(helper, {account, file}, "guess\n", env);
        EXPECT_EQ(no.code, 1);
        EXPECT_GE(no.ms, 400) << account;
    }
}

// The record of the checks beside the credential file: answer, account and caller of each,
// an account the file does not hold as "-" (what was typed may be a password), never a
// password; after the policy's failures in a row the account is locked, the right
// password too refused without a check, until an "unlock" line (mvadmin unlock). A
// password set before the policy's minimum grew longer still checks: the minimum holds
// where a password is set.
TEST_F(CredentialHelper, RecordsEveryCheckAndLocksAfterTheFailuresThePolicyAllows) {
    const QString policy = dir.filePath("policy.json");
    Write(policy, R"({"format": "merovan-security-policy", "version": 1, "rules": [],
        "passwords": {"minimumLength": 8, "lockAfterFailures": 3}})", 0644);
    Write(file, "anna:" + sekvar::HashPassword("anna-secret", "$6$", 1000).toUtf8() + "\nshort:" +
                    sekvar::HashPassword("tiny", "$6$", 1000).toUtf8() + "\n",
          0600);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MEROVAN_CHKPWD_DELAY_MS", "0");
    env.insert("MEROVAN_CHKPWD_POLICY", policy);
    const auto check = [&](const char* account, const QByteArray& password) {
        return Run(helper, {account, file}, password + "\n", env).code;
    };
    EXPECT_EQ(check("anna", "anna-secret"), 0);
    EXPECT_EQ(check("tiny", "anna-secret"), 1) << "an account the file does not hold";
    EXPECT_EQ(check("short", "tiny"), 0) << "set before the minimum was the policy's";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(check("anna", "guess"), 1) << i;
    EXPECT_EQ(check("anna", "anna-secret"), 3) << "locked: not even the right password";
    // An administrator's unlock ends the failures in a row.
    QFile attempts(file + ".attempts");
    ASSERT_TRUE(attempts.open(QIODevice::Append));
    attempts.write("2026-01-01T00:00:00Z\tunlock\tanna\tPC\troot\n");
    attempts.close();
    EXPECT_EQ(check("anna", "anna-secret"), 0);

    ASSERT_TRUE(attempts.open(QIODevice::ReadOnly));
    const QByteArray text = attempts.readAll();
    QStringList answers;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty())
            answers << QString::fromUtf8(line.split('\t').mid(1, 2).join(' '));
    EXPECT_EQ(answers, (QStringList{"yes anna", "no -", "yes short", "no anna", "no anna", "no anna", "locked anna",
                                    "unlock anna", "yes anna"}));
    for (const char* secret : {"anna-secret", "guess", "tiny"})
        EXPECT_FALSE(text.contains(secret)) << secret;
}

// Forty wrong passwords at once for one account: the checks wait for each other, each
// with its pause, at most the policy's number are made before the lock, and every one of
// the forty is recorded.
TEST_F(CredentialHelper, FortyParallelWrongPasswordsCheckAtMostFiveAndRecordEveryOne) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MEROVAN_CHKPWD_DELAY_MS", "300");
    env.insert("MEROVAN_CHKPWD_POLICY", dir.filePath("no-policy.json"));
    constexpr int kGuesses = 40;
    std::vector<std::unique_ptr<QProcess>> runs;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kGuesses; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->start(helper, {"anna", file});
        runs.push_back(std::move(p));
    }
    for (int i = 0; i < kGuesses; ++i) {
        QProcess& p = *runs[static_cast<size_t>(i)];
        ASSERT_TRUE(p.waitForStarted(20000));
        p.write(QByteArray("guess ") + QByteArray::number(i) + "\n");
        p.closeWriteChannel();
    }
    int no = 0, locked = 0;
    for (auto& p : runs) {
        ASSERT_TRUE(p->waitForFinished(120000));
        no += p->exitCode() == 1;
        locked += p->exitCode() == 3;
    }
    EXPECT_EQ(no, 5);
    EXPECT_EQ(locked, kGuesses - 5);
    EXPECT_GE(t.elapsed(), 5 * 300) << "the failed checks did not wait for each other";
    QFile attempts(file + ".attempts");
    ASSERT_TRUE(attempts.open(QIODevice::ReadOnly));
    int recordedNo = 0, recordedLocked = 0;
    for (const QByteArray& line : attempts.readAll().split('\n')) {
        recordedNo += line.contains("\tno\tanna\t");
        recordedLocked += line.contains("\tlocked\tanna\t");
    }
    EXPECT_EQ(recordedNo, 5);
    EXPECT_EQ(recordedLocked, kGuesses - 5);
}

// The client: an argument list of the account and the file, the password on the pipe
// alone, and the helper's answer as the one answer.
TEST_F(CredentialHelper, ClientHandsThePasswordOverThePipeOnly) {
    const QString seen = dir.filePath("seen");
    const QString fake = dir.filePath("fake-helper");
    Write(fake,
          QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.args'\ncat > '%1.input'\n[ \"$1\" = anna ]\n")
              .arg(seen)
              .toUtf8(),
          0700);
    QString why;
    const sekvar::CredentialPlaces places{file, testhooks::CurrentAccount(), fake};
    EXPECT_EQ(sekvar::CheckCredential(places, "anna", "pass word; $(rm -rf /)", &why), sekvar::CredentialAnswer::Yes);
    QFile args(seen + ".args"), input(seen + ".input");
    ASSERT_TRUE(args.open(QIODevice::ReadOnly) && input.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), "anna\n" + QFile::encodeName(file) + "\n");
    EXPECT_EQ(input.readAll(), "pass word; $(rm -rf /)\n");
    EXPECT_EQ(sekvar::CheckCredential(places, "ben", "x", &why), sekvar::CredentialAnswer::No);

    // No helper, or a file others may change: no answer, and why.
    EXPECT_EQ(sekvar::CheckCredential({file, testhooks::CurrentAccount(), dir.filePath("gone")}, "anna", "x", &why),
              sekvar::CredentialAnswer::Unusable);
    EXPECT_TRUE(why.contains("password helper")) << why.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0622), 0);
    EXPECT_EQ(sekvar::CheckCredential(places, "anna", "anna-secret", &why), sekvar::CredentialAnswer::Unusable);
    EXPECT_TRUE(why.contains("other users may change it")) << why.toStdString();
}

// Installed as setup installs it: set-group-id to a group of its own, the file that
// group's alone. Run by another user, who cannot read the file himself.
TEST_F(CredentialHelper, SetGroupIdReadsOnlyItsGroupsFile) {
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    const struct group* g = ::getgrnam("nogroup");
    if (::geteuid() != 0 || setpriv.isEmpty() || !g)
        GTEST_SKIP() << "needs root, setpriv and the group nogroup";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' leak check cannot run in a set-group-id program (the build's helper has it)";
#endif
    const gid_t authGroup = g->gr_gid;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString installed = dir.filePath("merovan-chkpwd");
    ASSERT_TRUE(QFile::copy(helper, installed));
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(dir.path()).constData(), &fs) == 0 && (fs.f_flag & ST_NOSUID))
        GTEST_SKIP() << "the temporary folder's file system ignores set-group-id bits";
    const auto own = [&](const QString& path, gid_t group, int mode) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    };
    own(installed, authGroup, 02755);
    own(file, authGroup, 0640);
    // The record of the checks and their lock, as the set-up makes them.
    for (const char* suffix : {".attempts", ".lock"}) {
        Write(file + suffix, "", 0660);
        own(file + suffix, authGroup, 0660);
    }
    const QString readable = dir.filePath("readable");
    Write(readable, "anna:" + sekvar::HashPassword("anna-secret", "$6$", 1000).toUtf8() + "\n", 0644);
    const QString groupAndOthers = dir.filePath("group-and-others");
    Write(groupAndOthers, "anna:" + sekvar::HashPassword("anna-secret", "$6$", 1000).toUtf8() + "\n", 0644);
    own(groupAndOthers, authGroup, 0644);
    // As nobody, in the group daemon: the helper's group comes from its set-group-id bit.
    const auto asNobody = [&](const QStringList& command, const QByteArray& input, const QProcessEnvironment& env) {
        return Run(setpriv, QStringList{"--reuid=65534", "--regid=1", "--clear-groups"} + command, input, env);
    };
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    EXPECT_NE(asNobody({"cat", file}, {}, env).code, 0) << "the file is not his to read";
    EXPECT_EQ(asNobody({installed, "anna", file}, "anna-secret\n", env).code, 0);
    QProcessEnvironment quick = env;
    quick.insert("MEROVAN_CHKPWD_DELAY_MS", "0");
    const Answer no = asNobody({installed, "anna", file}, "guess\n", quick);
    EXPECT_EQ(no.code, 1);
    EXPECT_GE(no.ms, 2000) << "the pause is its own when it runs privileged";
    // Both checks recorded in the group's file, which he can neither read nor change.
    EXPECT_NE(asNobody({"sh", "-c", "echo forged >> " + file + ".attempts"}, {}, env).code, 0);
    QFile attempts(file + ".attempts");
    ASSERT_TRUE(attempts.open(QIODevice::ReadOnly));
    const QByteArray record = attempts.readAll();
    EXPECT_EQ(record.count('\n'), 2) << record.toStdString();
    EXPECT_TRUE(record.contains("\tyes\tanna\t") && record.contains("\tno\tanna\t") && record.contains("\tnobody\n"))
        << record.toStdString();
    // Without the record's lock the helper answers nothing.
    ASSERT_TRUE(QFile::remove(file + ".lock"));
    const Answer unrecorded = asNobody({installed, "anna", file}, "anna-secret\n", env);
    EXPECT_EQ(unrecorded.code, 2);
    EXPECT_TRUE(unrecorded.err.contains(".lock is missing")) << unrecorded.err.toStdString();
    for (const QString& other : {readable, groupAndOthers}) {
        const Answer a = asNobody({installed, "anna", other}, "anna-secret\n", env);
        EXPECT_EQ(a.code, 2) << other.toStdString();
        EXPECT_TRUE(a.err.contains("group's alone")) << a.err.toStdString();
    }
}

} // namespace
