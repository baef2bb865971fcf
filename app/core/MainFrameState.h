#pragma once
// What the main window shows that does not need a window: its title, the texts and
// states of the commands whose menu items change with the user's rights and the
// document, and the saved window placement.

#include <QRect>
#include <QString>
#include <optional>

class CMerovanApp;
class CMerovanDoc;
class CSecurityCheck;

// The data set's label: "Display Name" of the machine-wide "\DataSetList\DataSetVals",
// "Study" when there is none (the key is not created).
QString DataSetLabel();

// The window title: the full title, " - <label>: <data set>" with compliance logging on
// and a data set chosen, " - <file name>", and the bracket part with the sample filter.
QString BuildFrameTitle(const CMerovanApp& app, const CMerovanDoc& doc);

// Menu text and state of one command.
struct CommandState {
    QString text;
    bool enabled = false;
    bool operator==(const CommandState&) const = default;
};

// The sample filter (10898) under the two view rights.
CommandState ViewSamplesState(CSecurityCheck* pSecurity, int nViewAllSamples);
// The sample filter's toggle: all samples <-> standards and QCs, written to the profile
// ("Options" / "ViewAllSamples").
void ToggleSampleFilter(CMerovanDoc& doc);
// Delete Component (10574) for the document's current component.
CommandState DeleteComponentState(CMerovanDoc& doc);

// The profile's "Settings" / "Window" as "x,y,width,height" (exactly four numbers read
// by "%d,%d,%d,%d"); nothing when it does not parse so.
std::optional<QRect> ParseWindowPlacement(const QString& value);
std::optional<QRect> ReadWindowPlacement();
