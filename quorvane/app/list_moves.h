// What the move buttons of the main window do to the order of the install
// list, and the status texts they report, apart from the list controls.
#pragma once

#include <utility>
#include <vector>

#include <wx/string.h>

namespace quorvane {

// The install-list positions that Up (up true) or Down moves one place, in
// the order in which they are moved, given which positions are selected. A
// block of selected entries at the top (Up) or bottom (Down) stays; every
// other selected entry moves past its neighbour, a run of them as a block.
std::vector<long> PlanSelectedMoves(const std::vector<bool>& selected, bool up);

// Applies planned moves to a sequence: each position swaps with the one
// above (up) or below it. Used to predict the resulting order.
template <typename T>
void ApplyPlannedMoves(std::vector<T>& items, const std::vector<long>& plan, bool up) {
    for (long index : plan) {
        const long target = up ? index - 1 : index + 1;
        std::swap(items[static_cast<size_t>(index)], items[static_cast<size_t>(target)]);
    }
}

// Status text after Up or Down moved `moved` entries.
wxString UpDownStatusText(int moved, bool up);

// Status text after one entry went to the install list (right) or back to the
// available list.
wxString SideMoveStatusText(bool right);

}  // namespace quorvane
