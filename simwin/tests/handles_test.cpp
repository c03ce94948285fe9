// Pipes, handles and processes started with standard handles: real pipes,
// real child processes on a fresh machine.
#include "probe_program.h"

#include "simwin/handles.h"
#include "simwin/process.h"
#include "simwin/registry.h"
#include "simwin/test_console.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace simwin;
using simwin::testing::TempMachine;

std::string readAll(HANDLE pipe, DWORD* lastError = nullptr) {
    std::string text;
    char buffer[64];
    DWORD read = 0;
    while (readFile(pipe, buffer, sizeof buffer, &read)) text.append(buffer, read);
    if (lastError) *lastError = getLastError();
    return text;
}

TEST(Handles, PipeCarriesBytesUntilEveryWriterIsClosed) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(createPipe(&readEnd, &writeEnd, true));
    HANDLE copy = nullptr;
    ASSERT_TRUE(duplicateHandle(writeEnd, &copy, false));
    DWORD written = 0;
    ASSERT_TRUE(writeFile(writeEnd, "abc", 3, &written));
    EXPECT_EQ(written, 3u);
    ASSERT_TRUE(closeHandle(writeEnd));
    // The duplicate still holds the write end open.
    ASSERT_TRUE(writeFile(copy, "de", 2, &written));
    ASSERT_TRUE(closeHandle(copy));
    DWORD error = 0;
    EXPECT_EQ(readAll(readEnd, &error), "abcde");
    EXPECT_EQ(error, ERROR_BROKEN_PIPE);
    EXPECT_TRUE(closeHandle(readEnd));
}

TEST(Handles, WritingToAGoneReaderFailsWithoutEndingTheProgram) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(createPipe(&readEnd, &writeEnd, false));
    ASSERT_TRUE(closeHandle(readEnd));
    DWORD written = 99;
    // Without care SIGPIPE would end this test binary here.
    EXPECT_FALSE(writeFile(writeEnd, "x", 1, &written));
    EXPECT_EQ(getLastError(), ERROR_NO_DATA);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(closeHandle(writeEnd));
}

TEST(Handles, BadHandlesAndWrongDirections) {
    DWORD read = 0;
    char byte = 0;
    for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x7ffc)}) {
        EXPECT_FALSE(closeHandle(bad));
        EXPECT_EQ(getLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(readFile(bad, &byte, 1, &read));
        EXPECT_EQ(getLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(waitForSingleObject(bad, 0), WAIT_FAILED);
    }
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(createPipe(&readEnd, &writeEnd, false));
    EXPECT_FALSE(readFile(writeEnd, &byte, 1, &read));
    EXPECT_EQ(getLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(writeFile(readEnd, "x", 1, &read));
    EXPECT_EQ(getLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A pipe is no process.
    DWORD code = 0;
    EXPECT_FALSE(getExitCodeProcess(readEnd, &code));
    EXPECT_EQ(waitForSingleObject(readEnd, 0), WAIT_FAILED);
    EXPECT_TRUE(closeHandle(readEnd));
    EXPECT_FALSE(closeHandle(readEnd)) << "closed twice";
    EXPECT_TRUE(closeHandle(writeEnd));
}

class ProcessHandles : public ::testing::Test {
protected:
    // Starts commandLine with the three ends of fresh pipes as its standard
    // handles; out and err share one pipe when shared is set.
    void start(const std::string& commandLine, bool shared = true) {
        ASSERT_TRUE(createPipe(&outRead_, &outWrite_, true));
        ASSERT_TRUE(createPipe(&inRead_, &inWrite_, true));
        HANDLE err = outWrite_;
        if (shared) {
            ASSERT_TRUE(duplicateHandle(outWrite_, &errWrite_, true));
            err = errWrite_;
        }
        STARTUPINFOA startup;
        startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        startup.hStdInput = inRead_;
        startup.hStdOutput = outWrite_;
        startup.hStdError = err;
        ASSERT_TRUE(createProcessA(nullptr, commandLine, true, 0, nullptr, startup, &info_)) << getLastError();
        // Only the child holds its ends now.
        for (HANDLE* h : {&outWrite_, &inRead_, &errWrite_}) {
            if (*h) {
                EXPECT_TRUE(closeHandle(*h));
            }
            *h = nullptr;
        }
    }
    void TearDown() override {
        for (HANDLE h : {outRead_, inWrite_, info_.hProcess, info_.hThread}) {
            if (h) closeHandle(h);
        }
    }

    TempMachine m_;
    HANDLE outRead_ = nullptr, outWrite_ = nullptr, errWrite_ = nullptr;
    HANDLE inRead_ = nullptr, inWrite_ = nullptr;
    PROCESS_INFORMATION info_;
};

TEST_F(ProcessHandles, OutputAndErrorInOnePipeInWriteOrderInputFedExitCodeWhole) {
    probe::write(m_, "C:\\Tools\\talk.exe", "talk",
                 "printf one; printf two >&2; printf three; read line; printf '[%s]' \"$line\" >&2;"
                 " \"$SIMWIN\" exit 0xC0000005");
    start("C:\\Tools\\talk.exe now");
    // It waits for its input: still running.
    DWORD code = 0;
    EXPECT_EQ(waitForSingleObject(info_.hProcess, 50), WAIT_TIMEOUT);
    ASSERT_TRUE(getExitCodeProcess(info_.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    DWORD written = 0;
    ASSERT_TRUE(writeFile(inWrite_, "hello\n", 6, &written));
    ASSERT_TRUE(closeHandle(inWrite_));
    inWrite_ = nullptr;
    DWORD error = 0;
    EXPECT_EQ(readAll(outRead_, &error), "onetwothree[hello]");
    EXPECT_EQ(error, ERROR_BROKEN_PIPE);
    EXPECT_EQ(waitForSingleObject(info_.hProcess, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(getExitCodeProcess(info_.hProcess, &code));
    EXPECT_EQ(code, 0xC0000005u);
    ASSERT_FALSE(readProcessJournal().empty());
    const JournalEntry last = readProcessJournal().back();
    EXPECT_EQ(last.commandLine, "C:\\Tools\\talk.exe now");
    EXPECT_EQ(last.exitCode, 0xC0000005);
    EXPECT_EQ(probe::read(m_, "talk").at(0).args, std::vector<std::string>{"now"});
}

TEST_F(ProcessHandles, AChildWhoseOwnCodeIs259IsToldApartByTheWait) {
    probe::write(m_, "C:\\Tools\\busy.exe", "busy", "exec \"$SIMWIN\" exit 259");
    start("C:\\Tools\\busy.exe");
    readAll(outRead_);
    EXPECT_EQ(waitForSingleObject(info_.hProcess, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(getExitCodeProcess(info_.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE) << "the child's own code";
    EXPECT_EQ(waitForSingleObject(info_.hProcess, 0), WAIT_OBJECT_0) << "and it has ended";
}

TEST(ProcessHandlesStart, AMissingProgramGivesTheSystemError) {
    TempMachine m;
    STARTUPINFOA startup;
    PROCESS_INFORMATION info;
    EXPECT_FALSE(createProcessA(nullptr, "C:\\Nowhere\\none.exe", true, 0, nullptr, startup, &info));
    EXPECT_EQ(getLastError(), 3u);
    EXPECT_FALSE(createProcessA(nullptr, "none-such-program", true, 0, nullptr, startup, &info));
    EXPECT_EQ(getLastError(), 2u);
    EXPECT_EQ(info.hProcess, nullptr);
}

TEST(ProcessHandlesStart, NullStandardHandlesGiveAnEmptyInputAndADiscardedOutput) {
    TempMachine m;
    probe::write(
        m, "C:\\Tools\\quiet.exe", "quiet",
        "echo lost; if read line; then echo \"read $line\" > \"$0.result\"; else echo eof > \"$0.result\"; fi");
    STARTUPINFOA startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION info;
    ASSERT_TRUE(createProcessA(nullptr, "C:\\Tools\\quiet.exe", false, 0, nullptr, startup, &info));
    EXPECT_EQ(waitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(m.readFile("C:\\Tools\\quiet.exe.result"), "eof\n");
    EXPECT_TRUE(closeHandle(info.hProcess));
    EXPECT_TRUE(closeHandle(info.hThread));
}

// Whether a child's console is hidden, as the start asked, is in the
// journal: for starts that failed as well.
TEST(ProcessHandlesStart, TheJournalRecordsWhetherTheConsoleIsHidden) {
    TempMachine m;
    probe::write(m, "C:\\Tools\\child.exe", "child", "exit 0");
    struct Case {
        const char* what;
        DWORD creationFlags;
        DWORD startFlags;
        WORD show;
        const char* program;
        bool hidden;
    };
    const Case cases[] = {
        {"no flags", 0, 0, SW_SHOW, "C:\\Tools\\child.exe", false},
        {"CREATE_NO_WINDOW", CREATE_NO_WINDOW, 0, SW_SHOW, "C:\\Tools\\child.exe", true},
        {"SW_HIDE", 0, STARTF_USESHOWWINDOW, SW_HIDE, "C:\\Tools\\child.exe", true},
        {"SW_SHOW", 0, STARTF_USESHOWWINDOW, SW_SHOW, "C:\\Tools\\child.exe", false},
        {"SW_HIDE unused without its flag", 0, STARTF_USESTDHANDLES, SW_HIDE, "C:\\Tools\\child.exe", false},
        {"a failed start, hidden", CREATE_NO_WINDOW, 0, SW_SHOW, "C:\\Tools\\none.exe", true},
    };
    for (const Case& c : cases) {
        STARTUPINFOA startup;
        startup.dwFlags = c.startFlags;
        startup.wShowWindow = c.show;
        PROCESS_INFORMATION info;
        if (createProcessA(nullptr, c.program, false, c.creationFlags, nullptr, startup, &info)) {
            EXPECT_EQ(waitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
            closeHandle(info.hProcess);
            closeHandle(info.hThread);
        }
    }
    StartInfo hidden;
    hidden.commandLine = "C:\\Tools\\child.exe";
    hidden.hideConsole = true;
    EXPECT_TRUE(createProcess(hidden).started);
    StartInfo plain;
    plain.commandLine = "C:\\Tools\\child.exe";
    EXPECT_TRUE(createProcess(plain).started);
    const auto journal = readProcessJournal();
    ASSERT_EQ(journal.size(), std::size(cases) + 2);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(journal[i].consoleHidden, cases[i].hidden) << cases[i].what;
    EXPECT_TRUE(journal[std::size(cases)].consoleHidden) << "createProcess, hideConsole";
    EXPECT_FALSE(journal[std::size(cases) + 1].consoleHidden) << "createProcess, by default";
}

TEST(ProcessHandlesStart, ManyRunsLeaveNoDescriptorOpen) {
    TempMachine m;
    probe::write(m, "C:\\Tools\\echo.exe", "echo", "cat; exit 3");
    // The first run opens what stays open for the program's life (the
    // machine database); count from after it.
    int before = -1;
    for (int run = 0; run < 30; ++run) {
        HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
        ASSERT_TRUE(createPipe(&outRead, &outWrite, true));
        ASSERT_TRUE(createPipe(&inRead, &inWrite, true));
        STARTUPINFOA startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inRead;
        startup.hStdOutput = outWrite;
        startup.hStdError = outWrite;
        PROCESS_INFORMATION info;
        ASSERT_TRUE(createProcessA(nullptr, "C:\\Tools\\echo.exe", true, 0, nullptr, startup, &info));
        closeHandle(outWrite);
        closeHandle(inRead);
        DWORD written = 0;
        writeFile(inWrite, "x", 1, &written);
        closeHandle(inWrite);
        EXPECT_EQ(readAll(outRead), "x");
        closeHandle(outRead);
        DWORD code = 0;
        waitForSingleObject(info.hProcess, INFINITE);
        getExitCodeProcess(info.hProcess, &code);
        EXPECT_EQ(code, 3u);
        closeHandle(info.hProcess);
        closeHandle(info.hThread);
        if (run == 0) before = simwin::testing::openDescriptorCount();
    }
    EXPECT_EQ(simwin::testing::openDescriptorCount(), before);
}

}  // namespace
