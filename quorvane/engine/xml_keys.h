// Element, attribute and value names of the product format, defined once and
// read by every unit that walks a product, install or execution list.
#pragma once

#include <wx/string.h>

namespace quorvane {

struct XmlKeys {
    static const wxString XML_ID;
    static const wxString XML_INSTALLER;
    static const wxString XML_WORKING_DIR;
    static const wxString XML_INVOKE_COMMAND;
    static const wxString XML_VARIABLES;
    static const wxString XML_VALUE;
    static const wxString XML_VAR;
    static const wxString XML_NAME;
    static const wxString XML_APPLICATIONS;
    static const wxString XML_APP;
    static const wxString XML_FILE_PATH;
    static const wxString XML_INSTALL;
    static const wxString XML_FORCE32BIT;
    static const wxString XML_STATUS;
    static const wxString XML_INSTALL_SWITCHES;
    static const wxString XML_REGISTRY_KEYS;
    static const wxString XML_SWITCH;
    static const wxString XML_KEY;
    static const wxString XML_APP_NAME;
    static const wxString XML_SUCCESS;
    static const wxString XML_FAILED;
    static const wxString XML_GLOBAL;
    static const wxString XML_CONDITIONS;
    static const wxString XML_CONDITION;
    static const wxString XML_SKIPPED;
    static const wxString XML_SKIP_IF_INSTALLED;
    static const wxString XML_SKIP_DUPLICATE;
    static const wxString XML_RETRY;
    static const wxString XML_DISABLE_CONTINUE;
};

}  // namespace quorvane
