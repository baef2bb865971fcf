#pragma once
// Rounds of writers on one embedded trail, each writer killed with SIGKILL at a random
// moment of its round. A writer tells on its standard output each commit that returned
// ("ack MARK") and each whose records the journal took instead ("kept MARK"), only after
// the call came back; the rounds collect what each writer told. After every round the
// trail is checked as the program checks it at start-up; after the last, a session
// writes what waits in the journals, and every acknowledged mark must be in the trail.

#include <QString>
#include <QStringList>

#include "suite/ambrel/Ambrel.h"

#include <functional>
#include <map>
#include <random>
#include <set>
#include <sys/types.h>
#include <vector>

namespace storekill {

// A writer started for a round: its process and its standard output.
struct Started {
    pid_t pid = -1;
    int out = -1;
};

struct WriterKind {
    QString name;
    // Starts the writer of a round; the kill comes between the two times (ms after the
    // round's start).
    std::function<Started(int round)> start;
    int killFromMs = 100;   // stretched under the address sanitizer (Slowness)
    int killToMs = 1500;
};

struct Told {
    std::set<QString> acked;   // "NAME MARK" of each commit that returned
    std::set<QString> kept;    // ... of each commit the journal took
};

// Runs the round: starts every writer, kills each at its moment, reads what they told
// until their ends, reaps them.
void RunRound(const std::vector<WriterKind>& writers, int round, std::mt19937& random, Told* told);

// A forked child that runs body with the write end of a pipe as its output; never
// returns in the child.
Started Fork(const std::function<void(int out)>& body);
// One line to the writer's output, written whole.
void Tell(int out, const QByteArray& line);

// A GUI-free writer of a round, run in its child: sessions of its own on the trail of
// config, one after the other (each ends after seven commits), committing until it is
// killed. Each commit holds a history record and an event marked "NAME-ROUND-N" (the
// event's mark ending "-session"); every fifth writes an event ("...-brief") through a
// short-lived session of its own besides, as the program's report jobs write theirs.
// identity: the nine texts of the sessions.
[[noreturn]] void WriteUntilKilled(int out, const AmbrelConfig& config, const QStringList& identity, const QString& name,
                                   int round);

// What the trail holds of what the writers told: the marks of acknowledged commits it
// lacks (lost), of those the journal took (lostKept); each save of the program (the
// "program" writer's "ack N FROM TO") must have its file record, timed between the two.
struct Outcome {
    int acked = 0;
    int kept = 0;
    int programAcks = 0;
    int lost = 0;
    int lostKept = 0;
    QStringList missing;   // the first few lost marks
};
Outcome Compare(const QString& db, const Told& told);

// The rounds' count: 60, fewer under the address sanitizer, or MEROVAN_KILL_ROUNDS.
int Rounds();
// How much longer a round's moments are: 3 under the address sanitizer, whose
// programs start and run several times slower, else 1.
int Slowness();
// A seed of the clock, or MEROVAN_KILL_SEED; printed so that a failure can be replayed.
unsigned Seed();

} // namespace storekill
