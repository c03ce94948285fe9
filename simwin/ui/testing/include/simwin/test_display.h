// An X screen of the test's own size (a second Xvfb), for what only a
// screen of that size shows: a box that would run off an 800x600 screen.
//
// While it lives, DISPLAY names it: the programs the test starts open
// their windows there, and the helpers of gui_testing.h that work on other
// programs' windows (xdotool, screenshots, askToClose) and a WindowManager
// made meanwhile work there too. The test's own windows stay on the display
// the binary opened at its start.
#pragma once

#include <optional>
#include <string>

namespace simwin::testing {

class TestDisplay {
public:
    // Starts Xvfb with one screen of that size (24-bit colour) and waits
    // until it takes clients.
    TestDisplay(int width, int height);
    // Ends it; DISPLAY names the binary's display again.
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    // Whether it started; error() says why not.
    bool running() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    // Its name, ":N".
    const std::string& name() const { return name_; }

private:
    int pid_ = -1;
    std::string name_;
    std::string error_;
    std::optional<std::string> previousDisplay_;
};

}  // namespace simwin::testing
