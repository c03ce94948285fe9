// Placeholder until the process commands land.
#include "process_commands.h"

#include <cstdio>

int runProcessCommand(const std::string& command, const std::vector<std::string>&) {
    std::fprintf(stderr, "simwin: unknown command \"%s\"\n", command.c_str());
    return 1;
}
