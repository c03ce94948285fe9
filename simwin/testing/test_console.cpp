// Test helpers for console programs.
#include "simwin/test_console.h"

#include "simwin/console.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace simwin::testing {

namespace {

void dropStandardInputHandle() {
    if (const HANDLE input = getStdHandle(STD_INPUT_HANDLE)) closeHandle(input);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
}

PseudoTerminal::~PseudoTerminal() {
    if (slave_ >= 0) ::close(slave_);
    hangUp();
}

bool PseudoTerminal::type(const std::string& keys) const {
    return master_ >= 0 && ::write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

void PseudoTerminal::hangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

StandardInputSwap::StandardInputSwap(int fd) : saved_(::dup(0)) {
    dropStandardInputHandle();
    if (fd >= 0) {
        ::dup2(fd, 0);
    } else {
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::dup2(null, 0);
        ::close(null);
    }
}

StandardInputSwap::~StandardInputSwap() {
    dropStandardInputHandle();
    ::dup2(saved_, 0);
    ::close(saved_);
}

int openDescriptorCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++count;
        ::closedir(dir);
    }
    return count;
}

}  // namespace simwin::testing
