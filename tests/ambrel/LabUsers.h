#pragma once
// Lab users of one workstation, for tests that run as the super-user: an OS group and
// two users of it made for the test (removed after it), each with a profile folder of
// his own (his journals, what he verified), and the audit folder as set-up makes it
// (root's, the group's, setgid). Elsewhere the tests are skipped with the reason.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <sys/types.h>
#include <vector>

#include "KillRounds.h"

namespace ambrel_test {

class SharedWorkstation : public ::testing::Test {
public:
    QString User(int i) const { return m_users.value(i); }
    gid_t Group() const { return m_gid; }
    QString Folder() const { return m_folder; }
    QString Db() const { return m_folder + QStringLiteral("/audit.db"); }
    QString Home(int i) const;
    // The nine texts of user i's sessions.
    QStringList Identity(int i) const;

    // body in a process of user i's own (his group, his umask, his profile); its answer
    // as the exit code, -1 when it did not end by itself.
    int RunAs(int i, mode_t mask, const std::function<int()>& body) const;
    // The same, started, telling on its output (storekill::Fork).
    storekill::Started StartAs(int i, mode_t mask, const std::function<void(int out)>& body) const;

protected:
    void SetUp() override;
    void TearDown() override;
    void SetFolderMode(mode_t mode);

private:
    void Become(int i, mode_t mask) const;

    QTemporaryDir m_dir;
    QString m_group;
    gid_t m_gid = 0;
    bool m_madeGroup = false;
    QStringList m_users;
    std::vector<uid_t> m_uids;
    QString m_folder;
};

} // namespace ambrel_test
