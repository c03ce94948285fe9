#include "reg_command.h"

#include <cstdio>

int runRegCommand(const std::vector<std::string>&) {
    std::fprintf(stderr, "ERROR: the registry commands are not available yet.\n");
    return 1;
}
