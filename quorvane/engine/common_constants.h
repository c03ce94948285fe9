// Names, folders, file names and registry paths shared by Quorvane's units.
//
// The texts are built before any other code of the program runs, so other
// translation units may read them from their own static initialisers.
// COMPANY_NAME and COPYRIGHT_TEXT belong to the deployment: they come from
// the environment variables QVN_COMPANY_NAME and QVN_COPYRIGHT_TEXT when those
// are set and not empty, otherwise from built-in defaults.
#pragma once

#include <wx/string.h>

namespace quorvane {

extern const wxString PRODUCT_NAME;            // "Quorvane"
extern const wxString PRODUCT_SHORT_NAME;      // "QVN"
extern const wxString COPYRIGHT_TEXT;          // deployment setting
extern const wxString COMPANY_NAME;            // deployment setting
extern const wxString VERSION_TEXT;            // "ver. R05.04"
extern const wxString WINDIR_VARIABLE;         // "windir"
extern const wxString WORK_DIR;                // "C:\QVN"
extern const wxString EXECUTION_LIST_FILE;     // "QVN_execution_list.xml"
extern const wxString EXECUTION_HISTORY_FILE;  // "QVN_execution_history.txt"
extern const wxString INSTALL_LIST_FILE;       // "QVN_install_list.xml"
extern const wxString RUNONCE_KEY_USER;        // HKEY_CURRENT_USER\...\RunOnce
extern const wxString RUNONCE_KEY_MACHINE;     // HKEY_LOCAL_MACHINE\...\RunOnce
extern const wxString UNINSTALL_KEY;           // HKEY_LOCAL_MACHINE\...\Uninstall
extern const wxString OUT_OF_MEMORY_MESSAGE;   // "Out of memory error"
extern const wxString VALUE_GLUE_MARKER;       // "%"

// The same constants under a qualified name, for code that prefers to say
// where a name comes from.
namespace CommonConstants {
using quorvane::COMPANY_NAME;
using quorvane::COPYRIGHT_TEXT;
using quorvane::EXECUTION_HISTORY_FILE;
using quorvane::EXECUTION_LIST_FILE;
using quorvane::INSTALL_LIST_FILE;
using quorvane::OUT_OF_MEMORY_MESSAGE;
using quorvane::PRODUCT_NAME;
using quorvane::PRODUCT_SHORT_NAME;
using quorvane::RUNONCE_KEY_MACHINE;
using quorvane::RUNONCE_KEY_USER;
using quorvane::UNINSTALL_KEY;
using quorvane::VALUE_GLUE_MARKER;
using quorvane::VERSION_TEXT;
using quorvane::WINDIR_VARIABLE;
using quorvane::WORK_DIR;

// Defaults of the two deployment settings.
inline constexpr const char DEFAULT_COMPANY_NAME[] = "Zarb";
inline constexpr const char DEFAULT_COPYRIGHT_TEXT[] = "Copyright (C) Zarb";
}  // namespace CommonConstants

}  // namespace quorvane
