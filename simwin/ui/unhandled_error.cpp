#include "simwin/unhandled_error.h"

#include <wx/string.h>

#include <cstdio>
#include <exception>

namespace simwin {

std::string currentExceptionText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (const wxString& text) {
        return text.utf8_string();
    } catch (const std::string& text) {
        return text;
    } catch (const char* text) {
        return text ? text : "";
    } catch (...) {
        return "an error of a kind the program does not know (no text)";
    }
}

void reportUnhandledError(const char* program) { reportUnhandledError(program, currentExceptionText()); }

void reportUnhandledError(const char* program, const std::string& text) {
    std::fprintf(stderr, "%s: unhandled error: %s\n", program, text.c_str());
    std::fflush(stderr);
}

}  // namespace simwin
