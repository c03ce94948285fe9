#include "start_logic.h"

#include "console_runner.h"
#include "os_info.h"

#include "simwin/handles.h"

#include <cstring>
#include <string>

namespace zarbdst {

void StartZarbPatch() {
    simwin::STARTUPINFOA startup;
    // Shown, and with no standard handles: ZarbPatch is a windowed program.
    startup.dwFlags = simwin::STARTF_USESHOWWINDOW | simwin::STARTF_USESTDHANDLES;
    startup.wShowWindow = simwin::SW_SHOW;
    simwin::PROCESS_INFORMATION information;
    // The handles are left to the end of the program, which comes at once.
    simwin::createProcessA(nullptr, "ZarbPatch.exe", false, 0, nullptr, startup, &information);
}

bool RunDstStart(DstStartWindows& windows) {
    {
        // Its output and exit code are not used: only its end matters.
        CConsoleRunner runner;
        std::string output;
        runner.Run("test.bat", &output, nullptr);
    }
    char osName[kOsNameSize];
    GetOsName(osName);
    if (std::strstr(osName, "Windows NT") != nullptr) {
        windows.CreateHostFrame();
        if (windows.RunAgreementDialog()) windows.RunStatusDialog();
    } else {
        StartZarbPatch();
    }
    return false;
}

}  // namespace zarbdst
