#pragma once
// Starting the suite's other programs. Each program's path comes from the system
// profile (the administrator's): the value of the program's name in
// "Suite Settings\Programs"; nothing of the user's names a program. A program is started with an argument list, never through
// a shell; one that is not set up or cannot be started gives a message naming it.

#include <QString>
#include <QStringList>

namespace tesmar {

// The program numbers of the callers and their names in the settings.
enum : int {
    kProgramHomePage = 5701,
    kProgramVinsel = 10005,
    kProgramLudrin = 5204,
    kProgramHestor = 10004,
    kProgramTamrick = 10002,
};

// The settings key below the suite's root that holds the programs' paths.
inline constexpr const char* kProgramsKey = "Suite Settings\\Programs";

// "Home Page", "Vinsel", ... for a program number; empty for an unknown number.
QString ProgramName(int nProgram);
// The configured path of a program by name; empty when none is set up.
QString ProgramPath(const QString& strName);

} // namespace tesmar

// Starts program nProgram (a number above) with the arguments; nFlags is not used.
// True when it started; otherwise a message has been shown.
bool InvokeApp(int nProgram, int nFlags = 0, const QStringList& arguments = QStringList());
// The same by the program's name ("Hestor", "Pomark", ...).
bool InvokeApp(const QString& strName, const QStringList& arguments = QStringList());
