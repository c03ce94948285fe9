// Indexes into the install list's image list: which picture an entry shows.
#pragma once

namespace quorvane {

enum StatusIcon {
    ICON_READY = 0,      // no final status and every parameter has a value
    ICON_WARNING = 1,    // a parameter that needs a value has none
    ICON_INSTALLED = 2,  // status "success"
    ICON_FAIL = 3,       // status "failed"
    ICON_SKIPPED = 4,    // status "skipped"
};

// Resource names of the images, in image-list order.
inline constexpr const char* kStatusIconResources[] = {
    "ready_icon", "warning_icon", "installed_icon", "fail_icon", "skipped_icon",
};

}  // namespace quorvane
