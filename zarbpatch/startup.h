// What ZarbPatch's start and end need apart from its windows: the program's
// folder as the working folder, the box for a system it does not support,
// the log lines of the main window's end, and the box of an error that ends
// the program.
#pragma once

#include <exception>
#include <string>

namespace zarbpatch {

// Makes the folder that holds the program file the current folder (drive
// and folder), so that Data\... and patches\... resolve beside the program
// wherever it was started from. A folder that cannot be entered raises
// "Path not found" (76).
void MakeProgramFolderCurrent();

// The start's first step: what a killed patch run left goes, the filler and
// the temporaries of the files it writes whole (see RemoveKilledRunLeftovers);
// true when anything of the filler was there, for the load step to log once
// its log is open. A filler that cannot go now stays for the next patch run,
// which tries again and reports why.
bool RemoveKilledRunLeftoversAtStart();

// The message for a system that ZarbPatch does not support, from the
// captions of the system and service-pack labels.
std::string UnsupportedOSMessage(const std::string& osCaption, const std::string& servicePackCaption);

// The main window's unload: two records that hold a CR alone, in a log
// opened and closed around them.
void WriteUnloadLines();

// The text of the box that reports an error nothing handled before the
// program ends: "Run-time error 'N':", a blank line and the description.
std::string RuntimeErrorText(const std::exception& error);

}  // namespace zarbpatch
