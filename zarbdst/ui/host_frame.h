// CHostFrame: the program's main window on the Windows NT road, shown
// minimized with the program's icon so that the dialogs have an owner and
// the program a task-bar entry.
#pragma once

#include <wx/frame.h>

namespace zarbdst {

class CHostFrame : public wxFrame {
public:
    CHostFrame();
};

}  // namespace zarbdst
