// ZarbPatch's entry point.
#include "zarbpatch_app.h"

#include <simwin/process.h>

#include <wx/app.h>

wxIMPLEMENT_APP_NO_MAIN(zarbpatch::ui::ZarbPatchApp);

int main(int argc, char** argv) {
    const int code = wxEntry(argc, argv);
    simwin::setExitCode(static_cast<simwin::DWORD>(code));
    return code;
}
