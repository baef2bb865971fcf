#pragma once
// The dialogs of the sample-list commands, run by the prompt service by id: the raw-file
// chooser is the program's "FileOpen", the Add Sample dialog "10211", the results sort
// order "10516" (see document/SampleListCommands.h for what each request carries).

void RegisterSampleListDialogs();
