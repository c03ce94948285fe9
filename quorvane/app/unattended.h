// The parameter check of an unattended start: every application selected
// for installation must have complete parameters before the run begins.
#pragma once

namespace quorvane {

class XmlData;

// True when the model has applications to install and none of them lacks a
// parameter value. Interactive: the parameter editor opens first, without a
// parent window, for each application whose parameters are incomplete (the
// operator's Ok stores the rows); a silent re-check of every application
// follows. Not interactive: only the check, no window. A failure to read or
// store parameters gives false. Throws OUT_OF_MEMORY_MESSAGE when the list of
// identifiers cannot be made.
bool PromptMissingParameters(XmlData& model, bool interactive);

}  // namespace quorvane
