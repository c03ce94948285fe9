// The parameters of one application (its switches and registry values) as the
// document hands them out and as the parameter editor hands them back.
#pragma once

#include <map>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

namespace quorvane {

// One `switch` or `key` element: every attribute under its own name, plus
// "content" holding the element's text (a password switch's text decrypted).
// An attribute named "content" is hidden by the text.
using ParameterMap = std::map<wxString, wxString>;

// The switches, or the registry values, of one application in document order.
using ParameterMapList = std::vector<ParameterMap>;

// One edited parameter, five cells in the editor's column order.
using ParameterRow = wxArrayString;

// Every row of the editor, switches and registry values alike.
using ParameterRowList = std::vector<ParameterRow>;

// Cell positions of a ParameterRow and the number of cells it holds.
namespace ParameterRowCell {
constexpr size_t NAME = 0;
constexpr size_t DESCRIPTION = 1;
constexpr size_t PASS_VALUE_ONLY = 2;
constexpr size_t TYPE = 3;
constexpr size_t VALUE = 4;
constexpr size_t COUNT = 5;
}  // namespace ParameterRowCell

// Key under which a ParameterMap holds the element's text.
inline const wxString PARAMETER_CONTENT_KEY = wxS("content");

}  // namespace quorvane
