// The machine's UI journal: every modal dialog and message box that a GUI
// program showed under a dialog script, with the answer it got.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simwin {

struct UiEntry {
    int64_t id = 0;
    std::string time;
    std::string program;  // file name of the program
    std::string dialogClass;
    std::string title;
    std::string message;   // message-box text or the dialog's main static text
    std::string controls;  // "name=text" lines of named text controls (e.g. a progress log)
    std::string answer;    // the button or "close"/"default"
};

// An empty time takes the machine's clock, an empty program the file name of
// the running program.
void recordUiEvent(const UiEntry& entry);
std::vector<UiEntry> readUiJournal();

}  // namespace simwin
