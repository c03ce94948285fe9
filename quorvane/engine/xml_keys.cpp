#include "xml_keys.h"

namespace quorvane {

const wxString XmlKeys::XML_ID = wxS("id");
const wxString XmlKeys::XML_INSTALLER = wxS("installer");
const wxString XmlKeys::XML_WORKING_DIR = wxS("workingDir");
const wxString XmlKeys::XML_INVOKE_COMMAND = wxS("invokeCommand");
const wxString XmlKeys::XML_VARIABLES = wxS("variables");
const wxString XmlKeys::XML_VALUE = wxS("value");
const wxString XmlKeys::XML_VAR = wxS("var");
const wxString XmlKeys::XML_NAME = wxS("name");
const wxString XmlKeys::XML_APPLICATIONS = wxS("applications");
const wxString XmlKeys::XML_APP = wxS("app");
const wxString XmlKeys::XML_FILE_PATH = wxS("filePath");
const wxString XmlKeys::XML_INSTALL = wxS("install");
const wxString XmlKeys::XML_FORCE32BIT = wxS("force32bit");
const wxString XmlKeys::XML_STATUS = wxS("status");
const wxString XmlKeys::XML_INSTALL_SWITCHES = wxS("installSwitches");
const wxString XmlKeys::XML_REGISTRY_KEYS = wxS("registryKeys");
const wxString XmlKeys::XML_SWITCH = wxS("switch");
const wxString XmlKeys::XML_KEY = wxS("key");
const wxString XmlKeys::XML_APP_NAME = wxS("AppName");
const wxString XmlKeys::XML_SUCCESS = wxS("success");
const wxString XmlKeys::XML_FAILED = wxS("failed");
const wxString XmlKeys::XML_GLOBAL = wxS("global");
const wxString XmlKeys::XML_CONDITIONS = wxS("conditions");
const wxString XmlKeys::XML_CONDITION = wxS("condition");
const wxString XmlKeys::XML_SKIPPED = wxS("skipped");
const wxString XmlKeys::XML_SKIP_IF_INSTALLED = wxS("skipIfInstalled");
const wxString XmlKeys::XML_SKIP_DUPLICATE = wxS("skipDuplicate");
const wxString XmlKeys::XML_RETRY = wxS("retry");
const wxString XmlKeys::XML_DISABLE_CONTINUE = wxS("disableContinue");

}  // namespace quorvane
