// The raw Windows command line of the running program.
#include "simwin/process.h"

#include <algorithm>
#include <cstdlib>

namespace simwin {

std::string getCommandLine(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    const char* raw = std::getenv("SIMWIN_CMDLINE");
    if (raw && *raw) {
        // SIMWIN_CMDLINE is inherited by everything the child starts in turn
        // (a script installer's own programs): it is ours only when it splits
        // into the arguments we actually got.
        const auto split = commandLineToArgv(raw);
        if (!split.empty() && split.size() == args.size() &&
            std::equal(split.begin() + 1, split.end(), args.begin() + 1)) {
            return raw;
        }
    }
    return argvToCommandLine(args);
}

}  // namespace simwin
