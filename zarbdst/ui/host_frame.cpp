#include "host_frame.h"

#include "resource_images.h"

namespace zarbdst {

CHostFrame::CHostFrame()
    : wxFrame(nullptr, wxID_ANY, wxS("ZARBDST"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE) {
    const wxIcon icon = LoadSmallProgramIcon();
    if (icon.IsOk()) SetIcon(icon);
}

}  // namespace zarbdst
