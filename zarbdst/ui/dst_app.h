// CDstApp: ZARBDST's application object. Its whole life is the start step
// (InitInstance); the program then ends with exit code 0, without a message
// loop of its own.
#pragma once

#include "start_logic.h"

#include <cstdint>

#include <wx/app.h>

namespace zarbdst {

class CHostFrame;

// The exit code of a start on a machine that cannot be used: as a failed start.
constexpr uint32_t kUnusableMachineExitCode = 255;

class CDstApp : public wxApp, private DstStartWindows {
public:
    bool OnInit() override;
    int OnRun() override;
    // An error nothing handled is written on standard error with its text.
    void OnUnhandledException() override;

    // The start step: "test.bat", then the road of the system. Always false.
    bool InitInstance();

private:
    void CreateHostFrame() override;
    bool RunAgreementDialog() override;
    void RunStatusDialog() override;

    CHostFrame* m_pMainWnd = nullptr;
};

}  // namespace zarbdst

// wxGetApp() lives where wxIMPLEMENT_APP_NO_MAIN defines it: in the global
// namespace.
wxDECLARE_APP(zarbdst::CDstApp);
