// main() of every GUI test binary: wxWidgets without a main window, the
// scripted-dialog hook, wx asserts and GTK's criticals as test failures (and
// wx asserts as an error exit of every program a test starts), wx log
// messages on stderr, and a watchdog that ends a binary whose test stopped
// moving.

#include "harness.h"
#include "simwin/dialog_hook.h"
#include "simwin/gui_testing.h"
#include "simwin/machine.h"
#include "simwin/toolkit.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Tests make their own windows; the application object only has to exist.
class GuiTestApp : public wxApp {
public:
    bool OnInit() override { return true; }  // no command-line parsing: gtest owns argv
};

std::atomic<bool> g_assertOutsideTest{false};

void reportWxAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    std::string text =
        "wxWidgets assertion \"" + std::string(cond.utf8_str()) + "\" failed in " + std::string(func.utf8_str()) + "()";
    if (!msg.empty()) text += ": " + std::string(msg.utf8_str());
    const std::string where(file.utf8_str());
    if (::testing::UnitTest::GetInstance()->current_test_info()) {
        ADD_FAILURE_AT(where.c_str(), line) << text;
    } else {
        std::fprintf(stderr, "%s:%d: %s\n", where.c_str(), line, text.c_str());
        g_assertOutsideTest = true;
    }
}

// A critical of GTK or GLib is the toolkit's own assertion (a check of
// what its caller gave it, as "gtk_box_gadget_distribute: assertion 'size
// >= 0' failed" when a window is smaller than its controls): it fails the
// test as a wx assertion does. Warnings stay lines on stderr.
void reportToolkitComplaint(simwin::ToolkitComplaint kind, const std::string& line) {
    if (kind != simwin::ToolkitComplaint::Critical) {
        std::fprintf(stderr, "%s\n", line.c_str());
        return;
    }
    if (::testing::UnitTest::GetInstance()->current_test_info()) {
        ADD_FAILURE() << line;
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
        g_assertOutsideTest = true;
    }
}

class Watchdog {
public:
    explicit Watchdog(int seconds) : seconds_(seconds) {
        touch("(start-up)");
        thread_ = std::thread([this] { run(); });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void touch(const std::string& test) {
        std::lock_guard lock(mutex_);
        last_ = Clock::now();
        if (!test.empty()) test_ = test;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::seconds(1));
            if (stop_) break;
            if (Clock::now() - last_ < std::chrono::seconds(seconds_)) continue;
            std::fprintf(stderr,
                         "\n*** GUI test watchdog: \"%s\" made no progress for %d s "
                         "(QVN_GUI_WATCHDOG); a dialog or loop is probably waiting. Aborting.\n",
                         test_.c_str(), seconds_);
            const std::string shot = simwin::testing::screenshot(simwin::testing::artefactDir() + "/watchdog.png");
            if (!shot.empty()) std::fprintf(stderr, "*** The screen at that moment: %s\n", shot.c_str());
            std::fflush(stderr);
            std::abort();
        }
    }

    const int seconds_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    Clock::time_point last_;
    std::string test_;
    std::thread thread_;
};

Watchdog* g_watchdog = nullptr;

// Marks progress and gives every test the baseline dialog script, so no test
// inherits another's rules, `once` marks or a cleared script.
class HarnessListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        g_watchdog->touch(std::string(info.test_suite_name()) + "." + info.name());
        simwin::testing::detail::restoreBaselineDialogScript();
    }
    void OnTestPartResult(const ::testing::TestPartResult&) override { g_watchdog->touch({}); }
    void OnTestEnd(const ::testing::TestInfo&) override { g_watchdog->touch({}); }
};

int watchdogSeconds() {
    const char* text = std::getenv("QVN_GUI_WATCHDOG");
    if (text && *text) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (*end == '\0' && value > 0 && value < 100000) return static_cast<int>(value);
        std::fprintf(stderr, "QVN_GUI_WATCHDOG=\"%s\" is not a number of seconds; using 240\n", text);
    }
    return 240;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery must work without a display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    // Keep GTK from waiting for an accessibility bus that Xvfb runs lack.
    setenv("NO_AT_BRIDGE", "1", 0);
    // Every program a test starts ends with an error on a toolkit assertion
    // (simwin/assert_handler.h), so the test that caused it fails.
    setenv("SIMWIN_FAIL_ON_ASSERT", "1", 1);
    bool ownMachine = false;
    if (!std::getenv("SIMWIN_ROOT")) {
        const std::string root = simwin::testing::detail::harnessDir() + "/machine";
        setenv("SIMWIN_ROOT", root.c_str(), 1);
        ownMachine = true;
    }
    simwin::testing::detail::captureBaselineDialogScript();

    Watchdog watchdog(watchdogSeconds());
    g_watchdog = &watchdog;

    wxSetAssertHandler(reportWxAssert);
    wxApp::SetInstance(new GuiTestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "Cannot start wxWidgets (no X display?): run GUI tests under xvfb-run -a\n");
        g_watchdog = nullptr;
        simwin::testing::detail::removeHarnessDir();
        return 1;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    simwin::installDialogHook();
    // The hook put the programs' handler in place: the tests' own takes it
    // back, and keeps it whatever the windows under test install.
    wxSetAssertHandler(reportWxAssert);
    simwin::onToolkitComplaints(reportToolkitComplaint);
    simwin::testing::detail::restoreBaselineDialogScript();

    ::testing::UnitTest::GetInstance()->listeners().Append(new HarnessListener);
    int result = RUN_ALL_TESTS();

    wxTheApp->OnExit();
    wxEntryCleanup();
    g_watchdog = nullptr;
    if (ownMachine) simwin::resetMachineCache();
    simwin::testing::detail::removeHarnessDir();
    if (g_assertOutsideTest && result == 0) result = 1;
    return result;
}
