// Scripted dialogs for GUI programs (wxWidgets).
//
// Every GUI program calls installDialogHook() at start. When SIMWIN_UI_SCRIPT
// names a file, each modal dialog and message box is written to the UI
// journal and answered from the script instead of waiting for a person;
// without it, dialogs show normally.
//
// Script: one rule a line, first match wins, '#' starts a comment:
//   [once] TITLE-PATTERN => ANSWER [; CONTROL=VALUE ...]
// TITLE-PATTERN uses * and ?; ANSWER is a button label without '&', a window
// name, or "close"; CONTROL=VALUE sets a text control (window name), a grid
// cell (grid(ROW,COL)=v) or a check box (NAME=1|0) before answering. A dialog
// no rule matches gets its default (a message box: OK or its affirmative).
#pragma once

#include <string>

namespace simwin {

void installDialogHook();
// Re-reads the script (tests change SIMWIN_UI_SCRIPT between cases).
void reloadDialogScript();

}  // namespace simwin
