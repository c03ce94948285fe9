#include "simwin/assert_handler.h"

#include "simwin/process.h"

#include <wx/debug.h>
#include <wx/string.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace simwin {

namespace {

bool failOnAssert() {
    const char* value = std::getenv("SIMWIN_FAIL_ON_ASSERT");
    return value && std::strcmp(value, "1") == 0;
}

std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

void reportAssertion(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    std::string text = std::string(program_invocation_short_name) + ": wxWidgets assertion \"" + utf8(cond) +
                       "\" failed in " + utf8(func) + "() at " + utf8(file) + ":" + std::to_string(line);
    if (!msg.empty()) text += ": " + utf8(msg);
    text += "\n";
    // One write, so that the line stays whole beside other processes' output.
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    if (!failOnAssert()) return;
    setExitCode(kAssertionFailureExitCode);
    // At once: the assertion may stand in the middle of the toolkit's own
    // work, where no destructor should run.
    std::_Exit(static_cast<int>(kAssertionFailureExitCode & 0xFF));
}

}  // namespace

void installAssertHandler() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    wxSetAssertHandler(reportAssertion);
}

}  // namespace simwin
