#include "common_constants.h"

#include <cstdlib>

namespace quorvane {

namespace {

// A deployment setting: the environment variable when it is set and not
// empty, else the default. Read once, at program start.
wxString deploymentSetting(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
        return wxString::FromUTF8(value);
    }
    return wxString::FromUTF8(fallback);
}

}  // namespace

// Constructed ahead of every ordinary static object of the program, so that
// no other unit ever sees them empty.
#define QVN_EARLY __attribute__((init_priority(200)))

QVN_EARLY const wxString PRODUCT_NAME(wxS("Quorvane"));
QVN_EARLY const wxString PRODUCT_SHORT_NAME(wxS("QVN"));
QVN_EARLY const wxString COPYRIGHT_TEXT(deploymentSetting("QVN_COPYRIGHT_TEXT",
                                                          CommonConstants::DEFAULT_COPYRIGHT_TEXT));
QVN_EARLY const wxString COMPANY_NAME(deploymentSetting("QVN_COMPANY_NAME", CommonConstants::DEFAULT_COMPANY_NAME));
QVN_EARLY const wxString VERSION_TEXT(wxS("ver. R05.04"));
QVN_EARLY const wxString WINDIR_VARIABLE(wxS("windir"));
QVN_EARLY const wxString WORK_DIR(wxS("C:\\QVN"));
QVN_EARLY const wxString EXECUTION_LIST_FILE(wxS("QVN_execution_list.xml"));
QVN_EARLY const wxString EXECUTION_HISTORY_FILE(wxS("QVN_execution_history.txt"));
QVN_EARLY const wxString INSTALL_LIST_FILE(wxS("QVN_install_list.xml"));
QVN_EARLY const wxString
    RUNONCE_KEY_USER(wxS("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"));
QVN_EARLY const wxString
    RUNONCE_KEY_MACHINE(wxS("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"));
QVN_EARLY const wxString
    UNINSTALL_KEY(wxS("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
QVN_EARLY const wxString OUT_OF_MEMORY_MESSAGE(wxS("Out of memory error"));
QVN_EARLY const wxString VALUE_GLUE_MARKER(wxS("%"));

}  // namespace quorvane
