// The raw Windows command line of the running program.
#include "process_internal.h"

#include <algorithm>

namespace simwin {

std::string getCommandLine(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    const auto raw = detail::commandLineFromStarter();
    if (raw && !raw->empty()) {
        // The file's name is inherited by everything the child starts in turn
        // (a script installer's own programs): the line is ours only when it
        // splits into the arguments we actually got.
        const auto split = commandLineToArgv(*raw);
        if (!split.empty() && split.size() == args.size() &&
            std::equal(split.begin() + 1, split.end(), args.begin() + 1)) {
            return *raw;
        }
    }
    return argvToCommandLine(args);
}

}  // namespace simwin
