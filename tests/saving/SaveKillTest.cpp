// A save killed at each of its steps (its records journaled but the file not yet written,
// the file written but its records not yet committed, the records committed but the
// journal not yet emptied) leaves a whole document, and after a restart the trail agrees
// with it: the history, the "Save Tallo file" event and the file record of exactly the
// saves that reached the disk, each once.
#include "SaveFixture.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <iostream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/KillPoints.h"
#include "suite/dorvex/SeqRow.h"

namespace {

// The child's kill point and the pipe it reports on when it gets there.
const char* g_point = nullptr;
int g_reportFd = -1;

void StopAtPoint(const char* name) {
    if (std::strcmp(name, g_point) != 0)
        return;
    (void)::write(g_reportFd, "k", 1);
    for (;;)
        ::pause();   // killed here by the parent
}

struct Step {
    const char* name;
    const char* point;
    bool reachesTheDisk;   // the document on the disk is the new one
};

const Step kSteps[] = {
    {"before the write", "save: journaled", false},
    {"after the write", "save: written", true},
    {"after the commit", "commit: committed", true},
};

class SaveKill : public SaveFixture {
protected:
    // Saves the document in a child process that is killed at the step; true when it
    // got there and was killed.
    bool SaveKilledAt(const Step& step) {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            g_point = step.point;
            g_reportFd = fds[1];
            platform::SetKillPointHandler(StopAtPoint);
            doc->OnFileSave();
            ::_exit(3);   // the save ended without passing the point
        }
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        const bool reached = ::poll(&p, 1, 120000) == 1 && ::read(fds[0], &c, 1) == 1 && c == 'k';
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(fds[0]);
        return reached && WIFSIGNALED(status);
    }
    // A later run of the program: its first commit writes what waits in the journal.
    void Restart() {
        // The killed process's records in memory are gone with it.
        (void)theApp.m_complianceSession.DiscardAllRecords();
        CAmbrel next;
        ASSERT_EQ(next.Init(AmbrelConfig::FromSettings()), 0);
        ASSERT_EQ(next.RegisterAppSession("bench-07", "jdoe", "Jane Doe", "Merovan", "NA", "NA", "NA", "NA",
                                          "Device Name"),
                  0);
        ASSERT_EQ(next.CommitEventRecords(), 0);
    }
};

TEST_F(SaveKill, EachStepLeavesAWholeDocumentAndATrailThatAgreesWithIt) {
    const QString path = Path("Killed.KVR");
    CSeqRow row;
    row.RowNumber(0);
    row.SampleName(QStringLiteral("first"));
    doc->GetTalloFile()->AddSeqRow(row);
    Edit(QStringLiteral("first"));
    ExpectSaveDialog(path);
    doc->OnFileSave();
    ASSERT_FALSE(doc->IsModified());

    constexpr int kRounds = 5;
    for (const Step& step : kSteps) {
        int kills = 0, intact = 0, agreeing = 0;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(step.name) + " " + std::to_string(round));
            const QString tag = QStringLiteral("%1 %2").arg(QLatin1String(step.name)).arg(round);
            Edit(tag);
            doc->GetTalloFile()->SeqRow(0)->SampleName(tag);
            const int events = Count("events", "event = 'Save Tallo file'");
            const int files = Count("file_tracking");
            ASSERT_TRUE(SaveKilledAt(step));
            ++kills;
            Restart();
            // The restarted program knows the file as the killed save left it (else its
            // next save would take it for another program's).
            doc->GetKVRFile()->RememberFile(path);

            CKVRFile back(path, 0);
            EXPECT_FALSE(back.IsError()) << back.GetErrorMessage().toStdString();
            intact += back.IsError() ? 0 : 1;
            const CSeqRow* saved0 = back.IsError() ? nullptr : back.CurrentBracket()->GetTalloFile()->SeqRow(0);
            const bool onDisk = saved0 && saved0->SampleName() == tag;
            EXPECT_EQ(onDisk, step.reachesTheDisk);
            const int saved = onDisk ? 1 : 0;
            const bool agrees = Count("history", QStringLiteral("new_value = '%1'").arg(tag)) == saved &&
                                Count("events", "event = 'Save Tallo file'") == events + saved &&
                                Count("file_tracking") == files + saved;
            EXPECT_TRUE(agrees) << "history " << Count("history", QStringLiteral("new_value = '%1'").arg(tag))
                                << ", save events " << Count("events", "event = 'Save Tallo file'") - events
                                << ", file records " << Count("file_tracking") - files << " for a save that "
                                << (onDisk ? "reached" : "did not reach") << " the disk";
            agreeing += agrees ? 1 : 0;
        }
        std::cout << "| " << step.name << " | " << kills << " | " << intact << " | " << agreeing << " |\n";
    }
    AmbrelVerifyResult v;
    EXPECT_EQ(CAmbrel::VerifyDatabase(DbPath(), v), 0) << v.strProblem.toStdString();
}

} // namespace
