// Quorvane's entry point.
#include <string>
#include <vector>

#include <wx/app.h>

#include "simwin/machine.h"
#include "simwin/process.h"

#include "command_line.h"
#include "qv_app.h"

wxIMPLEMENT_APP_NO_MAIN(quorvane::CQVApp);

int main(int argc, char** argv) {
    // The machine first: without it there is no box, event log or file to
    // report anything through, at the start or later (a full disk).
    // Known to the machine as running, so that a restart ends us too.
    simwin::registerOwnProgram();
    simwin::endProgramWhenMachineUnusable("quorvane", quorvane::kUnusableMachineExitCode);
    // GTK would take "--name" away before the command line is parsed.
    std::vector<std::string> arguments = quorvane::ShieldCommandLine(argc, argv);
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    int count = static_cast<int>(arguments.size());

    // A start that ends early (OnInit false) yields -1; everything else is
    // what OnRun returned. Whoever started us sees all 32 bits.
    const int code = wxEntry(count, pointers.data());
    simwin::setExitCode(static_cast<simwin::DWORD>(code));
    return code;
}
