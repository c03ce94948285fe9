// Checks on application parameters: the form of one typed value, whether an
// application's parameters are complete, and the install list's status images
// that follow from both.
#pragma once

#include <wx/string.h>

#include "parameters.h"
#include "status_icon.h"

class wxListCtrl;

namespace quorvane {

class XmlData;

// Outcome of the form check of one value, apart from any window.
enum class ValueCheck {
    Ok,
    BadIpAddress,  // "Given IP address is incorrect."
    BadNumber,     // "Given number is incorrect."
    Blank,         // "This field cannot be blank."
    UnknownType,   // rejected without a message
};

// Checks a value against its parameter type ("ip_address", "number",
// "password", "string"; compared exactly). Any other type is UnknownType.
ValueCheck CheckParameterValue(const wxString& type, const wxString& value);

// The warning shown for a check outcome; empty for Ok and UnknownType.
wxString ValueCheckMessage(ValueCheck check);

// CheckParameterValue, and when it fails with a message, a warning box
// (caption "Warning", exclamation icon, no parent). True when acceptable.
bool ValidateParameterValue(const wxString& type, const wxString& value);

// A registry value's type may be anything; the ones the value checks do not
// know are checked as a string.
wxString RegistryValueCheckType(const wxString& type);

// True when every switch that takes a value (type other than "switch") and
// every registry value has a non-empty content.
bool ParametersComplete(const ParameterMapList& switches, const ParameterMapList& registryValues);

// The status image of one application: its final status when it has one
// ("success", "failed", "skipped"), else ready or warning by its parameters.
// Throws the model's plain message when the parameters cannot be read.
StatusIcon StatusIconForApp(const XmlData& model, const wxString& id);

// Hands the rows an editor returns to the model for one application. A
// failure (a password that cannot be encrypted without the key) leaves the
// model as it was and is reported with ShowError and a box: false then, so
// that the editor stays open with the operator's edits.
bool StoreEditedParameters(XmlData& model, const wxString& id, ParameterRowList& rows);

// Sets the image of the entry at index (every entry when index is -1) of a
// list whose item data are heap-allocated wxString identifiers. False when an
// entry got the warning image or a parameter read failed (the remaining
// entries then keep their images).
bool UpdateStatusIcons(wxListCtrl* list, XmlData* model, int index);

}  // namespace quorvane
