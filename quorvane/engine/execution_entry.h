// One application of an execution list, ready for the executor to run or to
// report as passed over.
#pragma once

#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

namespace quorvane {

// A piece of an entry's switch string: text of the product (a switch name, a
// value's prefix and suffix), or a value that parameters, answer files or
// variables gave, which the command line must keep one argument.
struct ArgumentPart {
    wxString text;
    bool value = false;
};

struct ExecutionEntry {
    // The application's id in the loaded list.
    wxString id;
    // Installer path or file-name pattern.
    wxString filePath;
    // Program that runs the file, and its own arguments; empty when absent.
    wxString interpreter;
    wxString interpreterArguments;
    // Switch string to put after the quoted installer path (passwords in
    // clear: never log it).
    wxString arguments;
    // The same string in its parts, so that values can be quoted for the
    // interpreter that reads the command line; joined, they give arguments.
    std::vector<ArgumentPart> argumentParts;
    // Registry values to write before the installer runs, four cells per
    // value: name, key path, type, data.
    wxArrayString registryValues;
    // Quoted installer path and switches with every password masked; the
    // only form of the command that may reach a log.
    wxString displayText;
    // Use the 32-bit tools and registry view.
    bool force32bit = false;
    // Only to be reported as passed over.
    bool skip = false;
    // Uninstall entry whose existence means "already installed"; empty when
    // there is none.
    wxString skipIfInstalled;
    // Automatic retries after a failure and the seconds to wait before each.
    int retry = 0;
    int wait = 0;
    // After a failure the run may not simply continue.
    bool disableContinue = false;
};

// Number of cells each registry value takes in ExecutionEntry::registryValues.
constexpr size_t REGISTRY_VALUE_CELLS = 4;

// A product file may ask for any 32-bit retry count and wait; these bounds keep
// a run from sleeping for days (retries x wait stays under about four days).
constexpr int MAX_RETRY_COUNT = 100;
constexpr int MAX_RETRY_WAIT_SECONDS = 3600;
// Seconds between automatic retries when the product names none.
constexpr int DEFAULT_RETRY_WAIT_SECONDS = 60;

// The registry data as it may appear in a log line: a value of type
// "password" is masked, whatever the product file holds.
inline wxString RegistryValueLogData(const wxString& type, const wxString& data) {
    return type == wxS("password") ? wxString(wxS("******")) : data;
}

}  // namespace quorvane
