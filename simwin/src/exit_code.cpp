// A program's own 32-bit exit code, handed to whoever started it.
#include "simwin/process.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace simwin {

void setExitCode(DWORD code) {
    const char* file = std::getenv("SIMWIN_EXIT_CODE_FILE");
    if (!file || !*file) return;
    const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = std::to_string(code) + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
}

void exitProcess(DWORD code) {
    // A code that fits the 8-bit status reaches the starter without the file.
    // Leaving the file alone then keeps a program run from inside a script
    // (say `simwin reg add` in a test installer) from overwriting the code
    // that the script itself reports.
    if (code > 0xFF) setExitCode(code);
    std::fflush(nullptr);
    std::exit(static_cast<int>(code & 0xFF));
}

}  // namespace simwin
