// ZARBDST's entry point.
#include "dst_app.h"

#include <simwin/process.h>

wxIMPLEMENT_APP_NO_MAIN(CDstApp);

int main(int argc, char** argv) {
    const int code = wxEntry(argc, argv);
    simwin::setExitCode(static_cast<simwin::DWORD>(code));
    return code;
}
