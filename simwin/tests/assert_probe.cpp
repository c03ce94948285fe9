// A windowed program that trips one toolkit assertion after installing the
// dialog hook, as the real programs do at start.
//
// Prints "went on" when the program goes on after the assertion. Ends with
// exit code 97 when the assertion ran an event loop (a dialog waiting for
// a person), which it sees through a timer that only an event loop fires.
#include "simwin/dialog_hook.h"

#include <wx/app.h>
#include <wx/timer.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool g_insideAssertion = false;

class DialogDetector : public wxTimer {
public:
    void Notify() override {
        if (!g_insideAssertion) return;
        std::fputs("assert_probe: an event loop ran inside the assertion\n", stderr);
        std::fflush(stderr);
        std::_Exit(97);
    }
};

class AssertProbe : public wxApp {
public:
    bool OnInit() override {
        simwin::installDialogHook();
        return true;
    }
    int OnRun() override {
        DialogDetector detector;
        detector.Start(20);
        g_insideAssertion = true;
        wxFAIL_MSG("assert_probe: deliberate assertion");
        g_insideAssertion = false;
        detector.Stop();
        std::puts("went on");
        return 0;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(AssertProbe);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
