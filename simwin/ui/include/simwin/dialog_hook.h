// Scripted dialogs for GUI programs (wxWidgets).
//
// Every GUI program calls installDialogHook() at start. When SIMWIN_UI_SCRIPT
// names a file, each modal dialog and message box is written to the UI
// journal (simwin/uijournal.h) and answered from the script instead of
// waiting for a person; without it, dialogs show normally. Dialogs shown
// without a modal loop (Show) are left alone unless a window rule (below)
// names them.
//
// Script: one rule a line, first match wins, '#' at the start of a line or
// after a blank starts a comment:
//   [once] TITLE-PATTERN => ANSWER [; CONTROL=VALUE ...]
// - TITLE-PATTERN: the whole title, with * and ?, letters in any case.
// - ANSWER: a button label without '&' (any case), a button's window name
//   ("ID_BTN_RETRY"), or "close" for the close box. For a message box the
//   buttons are OK, Cancel, Yes, No, Help, or the labels the program gave them.
// - CONTROL=VALUE: before answering, a text control (by window name) gets
//   the text, a check box (by window name) is set to 1 or 0, and
//   grid(ROW,COL)=v (0-based, first grid of the dialog) edits a cell; each
//   sends the change events a person's edit would send, so the dialog's own
//   checks run. A value in double quotes may hold ';' and '#' ("" is a quote).
// - once: the rule answers the first dialog it matches in this process run
//   (reloadDialogScript forgets the marks). A dialog that stays open after
//   an answer is answered again (see below), so `once` rules in order act
//   on one dialog step by step: "once ZARBDST => Update DST" then
//   "ZARBDST => close" presses the button, then closes the dialog; rules
//   for the boxes the button opens may stand between them.
//
// Answers:
// - A message box is answered without being shown: ShowModal returns the id
//   of the button (wxID_OK, wxID_CANCEL, wxID_YES, wxID_NO, wxID_HELP);
//   "close" gives wxID_CANCEL as the close box does.
// - Any other dialog is shown, and once its modal loop runs it gets the
//   settings and then a real click of the button (wxEVT_BUTTON), so its own
//   handlers run and decide the result. A button without any handler ends
//   the dialog with the button's id. "close" closes it through its close
//   event (the toolkit's own handling: wxID_CANCEL unless the dialog
//   decides otherwise).
// - A rule naming a disabled or hidden button (a person cannot click it)
//   journals "disabled:LABEL", one naming a button the dialog lacks
//   journals "missing:ANSWER"; both then close the dialog with the close box.
// - A dialog no rule matches gets its default: for a message box Yes (in a
//   Yes/No box) or OK; for another dialog its affirmative button (wxID_OK
//   unless set otherwise), else its default button, else it ends with
//   wxID_OK. The journal shows "default:LABEL" (or "default" when no button
//   was clicked). An empty script answers everything by default.
// - A dialog still open after an answer (its handler refused, e.g. a failed
//   check) is answered again from the script; after 5 answers it is ended
//   with wxID_CANCEL and the journal shows "abandoned". No dialog waits.
// - A dialog is answered from the script when a script was active as its
//   ShowModal began; one opened without a script waits for a person even if
//   a script is set later (a test drives it itself, while the dialogs it
//   opens after that are answered).
// - Dialogs opened from inside another's modal loop are answered in turn:
//   only the innermost modal dialog, scripted or not, is ever acted on.
//
// Window rules, for top-level windows shown without a modal loop (a main
// window, a modeless dialog):
//   [once] window TITLE-PATTERN => BUTTON|close
// - The rule acts on a window once it is idle: shown, enabled, no modal
//   dialog open, and not still busy with what an earlier rule made it do
//   (a button's handler that runs a whole job, letting events through, keeps
//   its window busy until it returns). Other windows are driven meanwhile,
//   so a window that a job shows can be answered during the job.
// - BUTTON is pressed by label (without '&', any case) or window name, with
//   a real click event from the event loop; "close" closes the window
//   through its close command (the window may refuse, as with the close
//   box). A hidden or disabled button journals "disabled:LABEL", one the
//   window lacks "missing:BUTTON"; both then close the window, so nothing
//   ever waits.
// - Window rules and dialog rules never stand for each other: a dialog is
//   answered by the dialog rules only, a window is left alone when no window
//   rule matches it. `once` window rules are used up in order, one action
//   at a time, so "once window ZARBDST => Verify" then "once window
//   ZARBDST => close" is a whole session; the boxes the job shows are
//   answered by the dialog rules meanwhile. A window rule sets no controls.
// - Each action is journaled like an answer: class = the window's C++
//   class, message and controls as for a dialog, answer = the button's label,
//   "close", "disabled:LABEL" or "missing:BUTTON".
//
// Journal entries: program = file name of the running program, class = the
// dialog's C++ class without namespaces, message = the message-box text, or
// the label of the window "ID_STATICTEXT1", or of the first static text;
// controls = "name=value" of each text control and check box (multi-line
// values keep their line feeds); for a message box, the icon it shows:
// "icon=error", "warning", "information", "question", "auth" or "none" (the
// one its style names; without one, wx's choice: "question" in a Yes/No box,
// else "information"). Problems with a rule (unknown control,
// refused value, unreadable script) are reported on stderr.
//
// A script naming a file that cannot be read counts as an empty script.
//
// installDialogHook also installs the assertion handler of
// simwin/assert_handler.h: a toolkit assertion never reaches the user as a
// dialog.
//
// Windows look where GTK differs in what a user sees (installDialogHook sets
// both up, before the program makes its first window):
// - A message box that is really shown (no script) shows the icon its style
//   asks for, and none for wxICON_NONE (the journal's "icon=" names the
//   same): GTK 3 message dialogs draw none, so the box is shown as wx's
//   generic message dialog (class wxGenericMessageDialog) with the same text,
//   caption, style, parent and button labels; its answer is the box's.
//   Its lines are broken to fit the screen, as Windows does (no line wider
//   than five eighths of the screen, simwin/text_wrap.h); the journal and
//   the program keep the text as it was given.
// - Scrollbars are always shown (GTK_OVERLAY_SCROLLING=0 unless the user set
//   it): GTK's overlay scrollbars appear only while the pointer is over them.
#pragma once

#include <string>

namespace simwin {

void installDialogHook();
// Re-reads SIMWIN_UI_SCRIPT and its file (tests change it between cases).
void reloadDialogScript();
// Whether dialogs are being answered from a script right now.
bool dialogScriptActive();

}  // namespace simwin
