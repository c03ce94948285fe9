#include "event_log.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simwin/eventlog.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"
#include "simwin/text.h"

#include "common_constants.h"
#include "run_ui.h"

using namespace quorvane;

namespace {

class EventLogTest : public ::testing::Test {
protected:
    simwin::testing::TempMachine machine;

    std::vector<simwin::EventEntry> entries() { return simwin::readEventLog(std::string("Quorvane")); }

    // The journal entries of eventcreate starts, oldest first.
    std::vector<simwin::JournalEntry> eventcreateStarts() {
        std::vector<simwin::JournalEntry> starts;
        for (const simwin::JournalEntry& entry : simwin::readProcessJournal()) {
            if (entry.commandLine.rfind("eventcreate ", 0) == 0) {
                starts.push_back(entry);
            }
        }
        return starts;
    }
};

struct ProgramBitness {
    explicit ProgramBitness(bool is32) { simwin::setProgramIs32Bit(is32); }
    ~ProgramBitness() { simwin::setProgramIs32Bit(false); }
};

}  // namespace

TEST(EventCreateCommandLineTest, IsBuiltAsTheToolExpectsIt) {
    struct Case {
        int id;
        int level;
        const char* message;
        const char* expected;
    };
    const Case cases[] = {
        {1, LOG_ERROR, "Installation started.",
         "eventcreate /SO \"Quorvane\" /T ERROR /id 1 /l Application /D \"Installation started.\""},
        {2, LOG_WARNING, "w", "eventcreate /SO \"Quorvane\" /T WARNING /id 2 /l Application /D \"w\""},
        {3, LOG_INFORMATION, "i", "eventcreate /SO \"Quorvane\" /T INFORMATION /id 3 /l Application /D \"i\""},
        {4, 4, "four", "eventcreate /SO \"Quorvane\" /T WARNING /id 4 /l Application /D \"four\""},
        {0, 0, "zero", "eventcreate /SO \"Quorvane\" /T WARNING /id 0 /l Application /D \"zero\""},
        {-7, -7, "minus", "eventcreate /SO \"Quorvane\" /T WARNING /id -7 /l Application /D \"minus\""},
        {1, LOG_ERROR, "", "eventcreate /SO \"Quorvane\" /T ERROR /id 1 /l Application /D \"\""},
        {1, LOG_ERROR, "say \"hi\"", "eventcreate /SO \"Quorvane\" /T ERROR /id 1 /l Application /D \"say hi\""},
        // Backslashes before the closing quote are doubled so that they stay backslashes.
        {1, LOG_ERROR, "C:\\dir\\", "eventcreate /SO \"Quorvane\" /T ERROR /id 1 /l Application /D \"C:\\dir\\\\\""},
        {1, LOG_ERROR, "a\\\\\"", "eventcreate /SO \"Quorvane\" /T ERROR /id 1 /l Application /D \"a\\\\\\\\\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildEventCreateCommandLine(c.id, c.level, wxString::FromUTF8(c.message)).utf8_string(), c.expected)
            << c.message;
    }
}

TEST_F(EventLogTest, NastyMessagesArriveAsWrittenWithoutTheirQuotes) {
    struct Case {
        const char* message;
        const char* logged;
    };
    const Case cases[] = {
        {"Installation started.", "Installation started."},
        {"Could not open file : 'C:\\a b\\x.xml'", "Could not open file : 'C:\\a b\\x.xml'"},
        {"say \"hello\" twice \"\"", "say hello twice "},
        {"\"\"\"", ""},
        {"$HOME $(id) `id` ${x}", "$HOME $(id) `id` ${x}"},
        {"a & b | c ; d > e < f ^ g", "a & b | c ; d > e < f ^ g"},
        {"%PATH% 100% %%", "%PATH% 100% %%"},
        {"trailing backslash\\", "trailing backslash\\"},
        {"two trailing\\\\", "two trailing\\\\"},
        {"quote after backslash\\\"", "quote after backslash\\"},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
        {"line one\nline two\r\nline three", "line one\nline two\r\nline three"},
        {"tab\there", "tab\there"},
        {"/T ERROR /id 9 /D fake", "/T ERROR /id 9 /D fake"},
        {"'single' quotes", "'single' quotes"},
        {"Caf\xc3\xa9 \xe2\x82\xac", "Caf\xc3\xa9 \xe2\x82\xac"},
    };
    int id = 0;
    for (const Case& c : cases) {
        WriteEventLog(LOG_INFORMATION, LOG_INFORMATION, wxString::FromUTF8(c.message));
        ++id;
        const std::vector<simwin::EventEntry> log = entries();
        ASSERT_EQ(log.size(), static_cast<size_t>(id)) << c.message;
        EXPECT_EQ(log.back().text, c.logged) << c.message;
        EXPECT_EQ(log.back().source, "Quorvane");
        EXPECT_EQ(log.back().log, "Application");
    }
    // What reached the tool is exactly the command line built for it.
    const std::vector<simwin::JournalEntry> starts = eventcreateStarts();
    ASSERT_EQ(starts.size(), std::size(cases));
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(starts[i].commandLine,
                  BuildEventCreateCommandLine(LOG_INFORMATION, LOG_INFORMATION, wxString::FromUTF8(cases[i].message))
                      .utf8_string());
    }
}

TEST_F(EventLogTest, LevelsGiveTypeAndId) {
    struct Case {
        int level;
        const char* type;
    };
    const Case cases[] = {{1, "ERROR"}, {2, "WARNING"}, {3, "INFORMATION"}, {4, "WARNING"}};
    for (const Case& c : cases) {
        WriteEventLog(c.level, c.level, wxString::Format(wxS("level %d"), c.level));
    }
    const std::vector<simwin::EventEntry> log = entries();
    ASSERT_EQ(log.size(), std::size(cases));
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].type, cases[i].type);
        EXPECT_EQ(log[i].eventId, cases[i].level);
        EXPECT_EQ(log[i].text, "level " + std::to_string(cases[i].level));
    }
}

// Writing an entry shows no console window.
TEST_F(EventLogTest, TheToolRunsWithItsConsoleHidden) {
    WriteEventLog(LOG_INFORMATION, LOG_INFORMATION, wxS("quiet"));
    const std::vector<simwin::JournalEntry> starts = eventcreateStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(starts[0].started);
    EXPECT_TRUE(starts[0].consoleHidden);
}

TEST_F(EventLogTest, EmptyMessageEndsTheCommandLineWithTwoQuotes) {
    WriteEventLog(LOG_ERROR, LOG_ERROR, wxEmptyString);
    const std::vector<simwin::JournalEntry> starts = eventcreateStarts();
    ASSERT_EQ(starts.size(), 1u);
    const std::string& line = starts[0].commandLine;
    ASSERT_GE(line.size(), 6u);
    EXPECT_EQ(line.substr(line.size() - 6), " /D \"\"");
}

TEST_F(EventLogTest, ToolIsTakenFromTheSystemFolderOnly) {
    // A program of the same name in the current folder must not run.
    machine.writeFile("C:\\Work\\eventcreate.exe",
                      "#!/bin/sh\necho planted > \"" + machine.host("C:\\Work") + "/planted.txt\"\n", true);
    machine.writeFile("C:\\Work\\eventcreate.bat", "echo planted\n", true);
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\Work"));
    WriteEventLog(LOG_ERROR, LOG_ERROR, wxS("from the system folder"));
    EXPECT_FALSE(simwin::pathExists("C:\\Work\\planted.txt"));
    const std::vector<simwin::EventEntry> log = entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "from the system folder");
    const std::vector<simwin::JournalEntry> starts = eventcreateStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(simwin::iequals(starts[0].programPath, "C:\\Windows\\System32\\eventcreate.exe"))
        << starts[0].programPath;
}

TEST_F(EventLogTest, A32BitProgramUsesItsOwnSystemFolder) {
    ProgramBitness bitness(true);
    WriteEventLog(LOG_WARNING, LOG_WARNING, wxS("from a 32-bit program"));
    const std::vector<simwin::EventEntry> log = entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "from a 32-bit program");
    const std::vector<simwin::JournalEntry> starts = eventcreateStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].view, "32");
}

TEST_F(EventLogTest, MissingToolIsNoError) {
    for (const char* folder : {"C:\\Windows\\System32\\eventcreate.exe", "C:\\Windows\\SysWOW64\\eventcreate.exe"}) {
        std::remove(machine.host(folder).c_str());
    }
    WriteEventLog(LOG_ERROR, LOG_ERROR, wxS("nobody hears this"));
    ShowError(wxS("nor this"), false);
    EXPECT_TRUE(entries().empty());
}

TEST_F(EventLogTest, ShowFunctionsWithoutBoxOnlyLog) {
    // No window system is set up here: asking for a box would fail.
    ShowError(wxS("an \"error\""), false);
    ShowWarning(wxS("a warning"), false);
    ShowInfo(wxS("some information"), false);
    const std::vector<simwin::EventEntry> log = entries();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].type, "ERROR");
    EXPECT_EQ(log[0].eventId, 1);
    EXPECT_EQ(log[0].text, "an error");
    EXPECT_EQ(log[1].type, "WARNING");
    EXPECT_EQ(log[1].eventId, 2);
    EXPECT_EQ(log[2].type, "INFORMATION");
    EXPECT_EQ(log[2].eventId, 3);
    EXPECT_EQ(log[2].text, "some information");
}

namespace {

// Dialogs that keep the boxes they are asked for.
class BoxRecorder : public RunDialogs {
public:
    struct Box {
        std::string message;
        std::string caption;
        MessageKind kind;
    };
    FailureAnswer AskAfterFailure(const wxString&, const wxString&, bool) override { return FailureAnswer::Cancel; }
    void ShowErrorBox(const wxString&) override { ADD_FAILURE() << "a run's error box"; }
    void ShowMessageBox(const wxString& message, const wxString& caption, MessageKind kind) override {
        boxes.push_back({message.utf8_string(), caption.utf8_string(), kind});
    }
    std::vector<Box> boxes;
};

}  // namespace

TEST_F(EventLogTest, BoxesComeThroughTheInstalledDialogsAfterTheEntry) {
    BoxRecorder recorder;
    RunDialogs* before = InstallRunDialogs(&recorder);
    ShowError(wxS("an error"), true);
    ShowWarning(wxS("a warning"), true);
    ShowInfo(wxS("some news"), true);
    ShowError(wxS("logged only"), false);
    InstallRunDialogs(before);
    ASSERT_EQ(recorder.boxes.size(), 3u);
    EXPECT_EQ(recorder.boxes[0].caption, "Quorvane Error");
    EXPECT_EQ(recorder.boxes[0].message, "an error");
    EXPECT_EQ(recorder.boxes[0].kind, MessageKind::Error);
    EXPECT_EQ(recorder.boxes[1].caption, "Quorvane Warning");
    EXPECT_EQ(recorder.boxes[1].kind, MessageKind::Warning);
    EXPECT_EQ(recorder.boxes[2].caption, "Quorvane Info");
    EXPECT_EQ(recorder.boxes[2].kind, MessageKind::Information);
    EXPECT_EQ(entries().size(), 4u);

    // Without dialogs (a program without windows) the entry is all there is.
    RunDialogs* none = InstallRunDialogs(nullptr);
    ShowError(wxS("no box"), true);
    InstallRunDialogs(none);
    EXPECT_EQ(entries().size(), 5u);
    EXPECT_EQ(recorder.boxes.size(), 3u);
}
