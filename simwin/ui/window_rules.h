// The window rules of a dialog script (see dialog_hook.h): presses a button
// of, or closes, a top-level window shown without a modal loop.
#pragma once

#include "simwin/dialog_script.h"

namespace simwin::detail {

// Takes the window rules of a newly read script (a script without any stops
// the watching); called by the dialog hook whenever it reads its script.
void useWindowRules(const DialogScript& script);

// For tests (simwin/gui_testing.h): how many times the rules have been
// given their turn so far, and one look at the windows right now.
int windowRuleLooks();
void lookWithWindowRulesNow();

}  // namespace simwin::detail
