// A console program for the runner's tests: runs argv[1] (a whole command
// line) through CConsoleRunner, in the folder argv[2] when given, and
// prints the result as "<exit code>\n<output>". The output string starts as
// "<untouched>" so that a run that leaves it alone shows.
#include "console_runner.h"

#include "simwin/process.h"

#include <cstdio>
#include <string>

using namespace zarbdst;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: zarbdst_runner_probe \"COMMAND LINE\" [FOLDER]\n");
        return 2;
    }
    std::string output = "<untouched>";
    CConsoleRunner runner;
    const int32_t code = runner.Run(argv[1], &output, argc == 3 ? argv[2] : nullptr);
    std::printf("%d\n", code);
    std::fwrite(output.data(), 1, output.size(), stdout);
    std::fflush(stdout);
    return 0;
}
