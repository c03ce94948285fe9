// Consoles: console input from a real terminal (a pseudo-terminal put in
// place of this test's standard input), redirected input, windowed
// programs, and console windows recorded in the machine.
#include "probe_program.h"

#include "simwin/console.h"
#include "simwin/paths.h"
#include "simwin/registry.h"
#include "simwin/test_console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace simwin;
using simwin::testing::TempMachine;

using simwin::testing::PseudoTerminal;
using simwin::testing::StandardInputSwap;

std::string readConsoleLine(HANDLE console) {
    std::string line;
    char c = 0;
    DWORD read = 0;
    while (readConsoleA(console, &c, 1, &read) && read == 1) {
        line += c;
        if (c == '\n') break;
    }
    return line;
}

TEST(Console, ATerminalIsConsoleInputReadAsTyped) {
    PseudoTerminal terminal;
    ASSERT_GE(terminal.slave(), 0) << "no pseudo-terminal";
    StandardInputSwap swap(terminal.slave());
    const HANDLE input = getStdHandle(STD_INPUT_HANDLE);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(getStdHandle(STD_INPUT_HANDLE), input) << "the same handle until it is closed";
    ASSERT_TRUE(terminal.type("typed words\n"));
    EXPECT_EQ(readConsoleLine(input), "typed words\n");
}

TEST(Console, ClosingTheHandleEndsAWaitingReadAndKeepsTheRealInput) {
    PseudoTerminal terminal;
    ASSERT_GE(terminal.slave(), 0) << "no pseudo-terminal";
    StandardInputSwap swap(terminal.slave());
    const HANDLE input = getStdHandle(STD_INPUT_HANDLE);
    auto reader = std::async(std::launch::async, [input] {
        char c = 0;
        DWORD read = 0;
        const bool ok = readConsoleA(input, &c, 1, &read);
        return std::make_pair(ok, getLastError());
    });
    // Nothing typed: the read waits.
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    ASSERT_TRUE(closeHandle(input));
    // However long it takes: closing the handle is what ends the read.
    reader.wait();
    const auto [ok, error] = reader.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ERROR_OPERATION_ABORTED);
    EXPECT_NE(::fcntl(0, F_GETFD), -1) << "the program's standard input is still open";
    // A fresh handle reads on.
    const HANDLE again = getStdHandle(STD_INPUT_HANDLE);
    EXPECT_NE(again, input);
    ASSERT_TRUE(terminal.type("more\n"));
    EXPECT_EQ(readConsoleLine(again), "more\n");
}

TEST(Console, AHungUpTerminalEndsTheInput) {
    PseudoTerminal terminal;
    ASSERT_GE(terminal.slave(), 0) << "no pseudo-terminal";
    StandardInputSwap swap(terminal.slave());
    const HANDLE input = getStdHandle(STD_INPUT_HANDLE);
    terminal.hangUp();
    char c = 0;
    DWORD read = 0;
    EXPECT_FALSE(readConsoleA(input, &c, 1, &read));
    EXPECT_EQ(getLastError(), ERROR_HANDLE_EOF);
}

TEST(Console, RedirectedInputIsNoConsoleButReadsAsAFile) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    StandardInputSwap swap(fds[0]);
    ::close(fds[0]);
    ASSERT_EQ(::write(fds[1], "piped", 5), 5);
    ::close(fds[1]);
    const HANDLE input = getStdHandle(STD_INPUT_HANDLE);
    char buffer[16];
    DWORD read = 0;
    EXPECT_FALSE(readConsoleA(input, buffer, sizeof buffer, &read));
    EXPECT_EQ(getLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    ASSERT_TRUE(readFile(input, buffer, sizeof buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "piped");
    EXPECT_FALSE(readFile(input, buffer, sizeof buffer, &read));
    EXPECT_EQ(getLastError(), ERROR_HANDLE_EOF);
}

TEST(Console, AWindowedProgramHasNoConsole) {
    TempMachine m;
    setWindowedProgram(true);
    EXPECT_EQ(getStdHandle(STD_INPUT_HANDLE), nullptr);
    EXPECT_EQ(getConsoleWindow(), nullptr);
    char c = 0;
    DWORD read = 0;
    EXPECT_FALSE(readConsoleA(getStdHandle(STD_INPUT_HANDLE), &c, 1, &read));
    EXPECT_EQ(getLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_NE(getStdHandle(STD_ERROR_HANDLE), nullptr) << "its output goes where it was started with";
    setWindowedProgram(false);
    EXPECT_NE(getStdHandle(STD_INPUT_HANDLE), nullptr);
    EXPECT_EQ(getStdHandle(12345), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(readConsoleWindows().empty());
}

TEST(Console, TheConsoleWindowIsRecordedShownAndHidden) {
    TempMachine m;
    const HWND window = getConsoleWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(getConsoleWindow(), window);
    auto windows = readConsoleWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0].visible);
    EXPECT_EQ(windows[0].program, getModuleFileName());
    EXPECT_TRUE(windows[0].changed.empty());

    EXPECT_TRUE(showWindow(window, SW_HIDE)) << "it was visible";
    EXPECT_FALSE(readConsoleWindows().at(0).visible);
    EXPECT_FALSE(readConsoleWindows().at(0).changed.empty());
    EXPECT_FALSE(showWindow(window, SW_SHOW)) << "it was hidden";
    EXPECT_TRUE(readConsoleWindows().at(0).visible);
    EXPECT_FALSE(showWindow(reinterpret_cast<HWND>(intptr_t{999}), SW_HIDE));

    // The listing shows it.
    showWindow(window, SW_HIDE);
    std::string out;
    ASSERT_EQ(simwin::testing::runHost({probe::simwinBinary(), "console"}, {}, &out), 0u);
    EXPECT_NE(out.find("simwin_tests\thidden\t"), std::string::npos) << out;
}

TEST(Console, AnotherMachineGetsItsOwnConsoleWindow) {
    {
        TempMachine first;
        ASSERT_NE(getConsoleWindow(), nullptr);
    }
    TempMachine second;
    const HWND window = getConsoleWindow();
    ASSERT_EQ(readConsoleWindows().size(), 1u);
    EXPECT_TRUE(showWindow(window, SW_HIDE));
}

}  // namespace
