// A real window manager (openbox) on the test's X display, for the tests
// that need what only a window manager does: title bars and their close
// box, resizing by the frame, Alt+F4, giving a new window the focus.
// Bare Xvfb has none, so the other tests run without one.
#pragma once

#include <string>

namespace simwin::testing {

class WindowManager {
public:
    // Starts openbox with its default configuration and lets events through
    // until it manages the screen (windows already shown get their frames).
    WindowManager();
    // Ends it; the windows lose their frames and stay shown.
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Whether it started; error() says why not.
    bool running() const { return pid_ > 0; }
    const std::string& error() const { return error_; }

private:
    void stop();

    int pid_ = -1;
    std::string error_;
};

}  // namespace simwin::testing
