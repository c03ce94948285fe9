#include "run_ui.h"

namespace quorvane {

namespace {
RunDialogs* g_runDialogs = nullptr;
}

RunDialogs* InstallRunDialogs(RunDialogs* dialogs) {
    RunDialogs* previous = g_runDialogs;
    g_runDialogs = dialogs;
    return previous;
}

RunDialogs* GetRunDialogs() { return g_runDialogs; }

}  // namespace quorvane
