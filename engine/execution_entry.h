// One application of an execution list, ready for the executor to run or to
// report as passed over.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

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
