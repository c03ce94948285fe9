// Placeholder until the stand-in programs land.
#include "standins.h"

#include <cstdio>

int runStandin(const std::string& lowerName, int, char**) {
    std::fprintf(stderr, "%s: this stand-in program is not available\n", lowerName.c_str());
    return 1;
}
