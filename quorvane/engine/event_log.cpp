#include "event_log.h"

#include "simwin/environment.h"
#include "simwin/process.h"

#include "common_constants.h"
#include "run_ui.h"

namespace quorvane {

namespace {

const char* typeWord(int level) {
    switch (level) {
        case LOG_ERROR:
            return "ERROR";
        case LOG_INFORMATION:
            return "INFORMATION";
        default:
            return "WARNING";
    }
}

// The message becomes one argument of the command line: it is quoted, and
// since its own quotes are gone, only backslashes that end it would touch
// the closing quote. Doubling them keeps them as written.
wxString quotedMessage(const wxString& message) {
    wxString cleaned = message;
    cleaned.Replace(wxS("\""), wxEmptyString);
    size_t trailing = 0;
    while (trailing < cleaned.length() && cleaned[cleaned.length() - 1 - trailing] == wxS('\\')) {
        ++trailing;
    }
    return wxS("\"") + cleaned + wxString(wxS('\\'), trailing) + wxS("\"");
}

// The box comes through the installed dialogs: the engine holds no window.
void showAfterLogging(int level, const wxString& message, bool showBox, const wxString& suffix, MessageKind kind) {
    WriteEventLog(level, level, message);
    if (showBox) {
        if (RunDialogs* dialogs = GetRunDialogs()) {
            dialogs->ShowMessageBox(message, PRODUCT_NAME + suffix, kind);
        }
    }
}

}  // namespace

wxString BuildEventCreateCommandLine(int eventId, int level, const wxString& message) {
    return wxS("eventcreate /SO \"") + PRODUCT_NAME + wxS("\" /T ") + typeWord(level) + wxS(" /id ") +
           wxString::Format(wxS("%i"), eventId) + wxS(" /l ") + wxS("Application") + wxS(" /D ") +
           quotedMessage(message);
}

wxString EventCreatePath() {
    // The tool is taken from the system folder only, never from the current
    // folder, where anyone could have put a program of that name.
    std::string windir = simwin::getEnv(WINDIR_VARIABLE.utf8_string()).value_or("C:\\Windows");
    while (!windir.empty() && (windir.back() == '\\' || windir.back() == '/')) {
        windir.pop_back();
    }
    if (windir.empty()) {
        windir = "C:\\Windows";
    }
    return wxString::FromUTF8(windir) + wxS("\\System32\\eventcreate.exe");
}

void WriteEventLog(int eventId, int level, const wxString& message) {
    simwin::StartInfo info;
    info.applicationName = EventCreatePath().utf8_string();
    info.commandLine = BuildEventCreateCommandLine(eventId, level, message).utf8_string();
    info.hideConsole = true;
    info.captureOutput = true;
    // What the tool says and how it ends are of no interest: the caller goes
    // on whether or not the entry was written.
    (void)simwin::createProcess(info);
}

void ShowError(const wxString& message, bool showBox) {
    showAfterLogging(LOG_ERROR, message, showBox, wxS(" Error"), MessageKind::Error);
}

void ShowWarning(const wxString& message, bool showBox) {
    showAfterLogging(LOG_WARNING, message, showBox, wxS(" Warning"), MessageKind::Warning);
}

void ShowInfo(const wxString& message, bool showBox) {
    showAfterLogging(LOG_INFORMATION, message, showBox, wxS(" Info"), MessageKind::Information);
}

}  // namespace quorvane
