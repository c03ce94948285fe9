// The values of an application's `status` element. They are compared and
// written case-sensitively: "Pending" is not a status.
#pragma once

#include <array>

#include <wx/string.h>

namespace quorvane {

namespace Status_Type {

inline constexpr const char PENDING[] = "pending";  // to be installed
inline constexpr const char SKIP[] = "skip";        // a condition is not met; the run passes over it
inline constexpr const char ACTIVE[] = "active";    // installer started (interrupted by a reboot if still so)
inline constexpr const char SUCCESS[] = "success";  // installed
inline constexpr const char FAILED[] = "failed";    // installation failed, run went on
inline constexpr const char SKIPPED[] = "skipped";  // already installed, not run

inline constexpr std::array<const char*, 6> ALL = {PENDING, SKIP, ACTIVE, SUCCESS, FAILED, SKIPPED};

// True when text is exactly one of the six values.
inline bool IsStatus(const wxString& text) {
    for (const char* value : ALL) {
        if (text == value) {
            return true;
        }
    }
    return false;
}

}  // namespace Status_Type

}  // namespace quorvane
