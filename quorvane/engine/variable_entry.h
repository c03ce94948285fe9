// A variable of a product file: from a `var` element, an answer-file line or
// the global variables a model has collected.
#pragma once

#include <vector>

#include <wx/string.h>

namespace quorvane {

struct VariableEntry {
    wxString name;
    wxString value;
};

// Variables in declaration order; when a name occurs twice, the first wins.
using VariableList = std::vector<VariableEntry>;

}  // namespace quorvane
