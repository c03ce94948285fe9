// Quorvane's command line: the option table, the parser settings, and the
// evaluation of what the parser found, kept apart from the application
// object so that it can be tested on its own.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <wx/cmdline.h>
#include <wx/string.h>

namespace quorvane {

// The option table, installed with wxCmdLineParser::SetDesc. Every switch and
// option but help has a lower-case and an upper-case short name (short names
// are case-sensitive); only the upper-case entry has the long name.
extern const wxCmdLineEntryDesc CommandLineOptions[];

// Installs the table, the switch characters "/" and "-", long options after
// two hyphens, and a note on input file names for the usage text.
void ConfigureCommandLineParser(wxCmdLineParser& parser);

// What the parser found, lower-case form first.
struct CommandLineFlags {
    bool version = false;              // v or V
    bool input = false;                // i or I
    bool quiet = false;                // q or Q
    bool execute = false;              // e or E, or quiet
    bool force = false;                // f or F
    bool encrypt = false;              // p or P
    wxString prefix;                   // value of n or N; empty without the option
    std::optional<wxString> password;  // value of the password option
};

CommandLineFlags EvaluateCommandLine(const wxCmdLineParser& parser);

// Writes the cipher text of password to out with no line end. When the
// deployment's key cannot be had, writes the reason to err, nothing to out,
// and returns false.
bool WriteEncryptedPassword(const wxString& password, std::FILE* out, std::FILE* err);

// GTK takes "--name" (and its value) off the command line before the parser
// sees it. ShieldCommandLine hides that option from GTK in a copy of argv;
// UnshieldArgument gives an argument of the copy its original form again.
std::vector<std::string> ShieldCommandLine(int argc, char** argv);
wxString UnshieldArgument(const wxString& argument);

}  // namespace quorvane
