// Test helpers for console programs: a pseudo-terminal to type into, this
// process's standard input put aside for a test, and a count of open
// descriptors.
#pragma once

#include <string>

namespace simwin::testing {

// A pseudo-terminal: the slave side is a console's input, the master side
// the keyboard. slave is -1 when the system has none to give.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Types the keys; false when they could not all be written.
    bool type(const std::string& keys) const;
    // Hangs up: the console's input ends.
    void hangUp();

    int master() const { return master_; }
    int slave() const { return slave_; }

private:
    int master_ = -1;
    int slave_ = -1;
};

// Puts a descriptor (or /dev/null for -1) in place of this process's
// standard input for the object's life, and drops simwin's standard input
// handle on both ends so that it looks at the input in place.
class StandardInputSwap {
public:
    explicit StandardInputSwap(int fd = -1);
    ~StandardInputSwap();
    StandardInputSwap(const StandardInputSwap&) = delete;
    StandardInputSwap& operator=(const StandardInputSwap&) = delete;

private:
    int saved_ = -1;
};

// Descriptors this process has open now.
int openDescriptorCount();

}  // namespace simwin::testing
