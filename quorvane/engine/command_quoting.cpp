// Quoting of values for cmd and PowerShell.
#include "command_quoting.h"

#include "simwin/process.h"

namespace quorvane {

namespace {

const wxString CMD_SPECIAL = wxS("&|<>^()");

bool IsBlank(wxUniChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v'; }

// PowerShell's single quotes: the ASCII one and the typographic ones.
bool IsPowerShellSingleQuote(wxUniChar c) {
    const auto v = c.GetValue();
    return v == '\'' || (v >= 0x2018 && v <= 0x201B);
}

// Characters that PowerShell reads specially in a command's arguments.
bool IsPowerShellSpecial(wxUniChar c) {
    static const wxString special = wxS("\"`$;&|(){}<>@#,");
    const auto v = c.GetValue();
    return IsBlank(c) || IsPowerShellSingleQuote(c) || (v >= 0x201C && v <= 0x201E) || special.Find(c) != wxNOT_FOUND;
}

// Backslashes and quotes escaped as CommandLineToArgvW reads them inside a
// quoted run.
wxString EscapeInsideQuotedRun(const wxString& text, bool beforeClosingQuote) {
    return wxString::FromUTF8(simwin::escapeInsideQuotes(text.utf8_string(), beforeClosingQuote));
}

}  // namespace

wxString QuoteForCmdArgument(const wxString& value) {
    bool needs = false;
    for (const wxUniChar c : value) {
        needs = needs || IsBlank(c) || c == '"' || CMD_SPECIAL.Find(c) != wxNOT_FOUND;
    }
    if (!needs) {
        return value;
    }
    return wxS("\"") + EscapeInsideQuotedRun(value, true) + wxS("\"");
}

wxString QuoteForPowerShellArgument(const wxString& value) {
    bool needs = false;
    for (const wxUniChar c : value) {
        needs = needs || IsPowerShellSpecial(c);
    }
    if (!needs) {
        return value;
    }
    wxString quoted = wxS("'");
    for (const wxUniChar c : value) {
        if (IsPowerShellSingleQuote(c)) {
            quoted += c;  // doubled: one quote of the value
        }
        quoted += c;
    }
    quoted += wxS("'");
    // The PowerShell text is itself in a quoted run of powershell.exe's
    // command line; what follows the value there is not a closing quote.
    return EscapeInsideQuotedRun(quoted, false);
}

wxString JoinForCmd(const std::vector<ArgumentPart>& parts) {
    wxString out;
    bool quoted = false;
    for (const ArgumentPart& part : parts) {
        for (const wxUniChar c : part.text) {
            if (part.value && !quoted && CMD_SPECIAL.Find(c) != wxNOT_FOUND) {
                out += '^';
            }
            if (c == '"') {
                quoted = !quoted;
            }
            out += c;
        }
    }
    return out;
}

}  // namespace quorvane
