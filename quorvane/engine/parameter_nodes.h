// Reading and writing the parameter elements of one application node; shared
// by the parameter accessors and the building of the execution list.
#pragma once

#include <wx/string.h>
#include <wx/xml/xml.h>

#include "parameters.h"

namespace quorvane {

// Appends one map per `switch` of the application's last `installSwitches`
// and one per `key` of its last `registryKeys` (either list may be null).
// Password switches are decrypted.
void ReadAppParameters(const wxXmlNode* app, ParameterMapList* switches, ParameterMapList* registryValues);

// Makes text the element's content: its first text (or CDATA) child takes
// the text, whatever other nodes (comments) stand before it; an element
// without one gets a new text child.
void SetElementText(wxXmlNode* element, const wxString& text);

}  // namespace quorvane
