// The last word of a GUI program on an error that nothing handled: its text
// on standard error, whatever the error object is, instead of wxWidgets'
// "Unhandled unknown exception" for everything that is not a standard one.
#pragma once

#include <string>

namespace simwin {

// The text of the exception being handled (call only inside a handler):
// what() of a standard exception, a thrown wxString, std::string or C
// string as it is; for anything else, a sentence saying so.
std::string currentExceptionText();

// Writes "PROGRAM: unhandled error: TEXT" on standard error for the
// exception being handled (call only inside a handler, such as
// wxApp::OnUnhandledException), or with a text the program found itself
// (an error type of its own).
void reportUnhandledError(const char* program);
void reportUnhandledError(const char* program, const std::string& text);

}  // namespace simwin
