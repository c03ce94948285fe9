#include "list_moves.h"

namespace quorvane {

std::vector<long> PlanSelectedMoves(const std::vector<bool>& selected, bool up) {
    std::vector<long> plan;
    const long count = static_cast<long>(selected.size());
    bool passedUnselected = false;
    for (long step = 0; step < count; ++step) {
        const long index = up ? step : count - 1 - step;
        const bool isSelected = selected[static_cast<size_t>(index)];
        if (!passedUnselected) {
            if (!isSelected) passedUnselected = true;
            continue;
        }
        if (isSelected) plan.push_back(index);
    }
    return plan;
}

wxString UpDownStatusText(int moved, bool up) {
    if (moved <= 0) return wxT("No item moved");
    return wxString::Format(wxT("%s moved %s"), moved == 1 ? wxT("Item") : wxT("Items"), up ? wxT("up") : wxT("down"));
}

wxString SideMoveStatusText(bool right) {
    return wxString::Format(wxT("Item moved %s"), right ? wxT("right") : wxT("left"));
}

}  // namespace quorvane
