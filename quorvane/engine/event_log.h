// Reporting to the Windows event log (through the system's eventcreate tool)
// and the message boxes that go with it.
#pragma once

#include <wx/string.h>

namespace quorvane {

// Event type and event id at once: callers pass the same value for both.
enum LogLevel : int {
    LOG_ERROR = 1,
    LOG_WARNING = 2,
    LOG_INFORMATION = 3,
};

// Writes one entry to the "Application" log with PRODUCT_NAME as source.
// Double quotes are removed from the message; everything else arrives as
// given. A level other than 1, 2 or 3 is logged as a warning. Blocks until
// eventcreate has finished; a failure to log is not reported.
void WriteEventLog(int eventId, int level, const wxString& message);

// The command line handed to eventcreate for one entry.
wxString BuildEventCreateCommandLine(int eventId, int level, const wxString& message);

// The Windows path of the eventcreate program that WriteEventLog starts.
wxString EventCreatePath();

// Log the message with its level, then, when showBox is true, show it in a
// message box without parent, captioned PRODUCT_NAME + " Error" / " Warning"
// / " Info", with the matching icon and an OK button: through the installed
// run dialogs (run_ui.h), none when there are none.
void ShowError(const wxString& message, bool showBox);
void ShowWarning(const wxString& message, bool showBox);
void ShowInfo(const wxString& message, bool showBox);

}  // namespace quorvane
