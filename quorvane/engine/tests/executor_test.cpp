// Installation runs without windows: real execution lists on a fresh
// simulated machine, stand-in installers that are shell scripts returning
// Windows exit codes, and the machine's process journal, registry and event
// log as the witnesses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "simwin/environment.h"
#include "simwin/eventlog.h"
#include "simwin/files.h"
#include "simwin/logon.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"
#include "simwin/text.h"

#include "common_constants.h"
#include "execution_history.h"
#include "executor.h"
#include "executor_support.h"
#include "executor_test_support.h"
#include "qvn_exception.h"
#include "xml_data.h"

using namespace quorvane;

namespace {

using simwin::testing::TempMachine;

using namespace executor_test;

std::string Utf8(const wxString& text) { return text.utf8_string(); }

// Records what a run asks of its dialogs and answers from a queue.
class RecordingDialogs : public RunDialogs {
public:
    struct Question {
        std::string titleSuffix;
        std::string applicationText;
        bool disableContinue;
    };

    FailureAnswer AskAfterFailure(const wxString& titleSuffix, const wxString& applicationText,
                                  bool disableContinue) override {
        questions.push_back({Utf8(titleSuffix), Utf8(applicationText), disableContinue});
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected failure question for " << Utf8(applicationText);
            return FailureAnswer::Cancel;
        }
        const FailureAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void ShowErrorBox(const wxString& message) override { errorBoxes.push_back(Utf8(message)); }
    void ShowMessageBox(const wxString& message, const wxString& caption, MessageKind kind) override {
        messageBoxes.push_back({Utf8(message), Utf8(caption), kind});
    }

    struct MessageBox {
        std::string message;
        std::string caption;
        MessageKind kind;
    };
    std::vector<MessageBox> messageBoxes;

    std::deque<FailureAnswer> answers;
    std::vector<Question> questions;
    std::vector<std::string> errorBoxes;
};

// A progress window without a window: keeps the text it is given.
class RecordingProgress : public RunProgressView {
public:
    void AppendText(const wxString& text) override { log += Utf8(text); }
    void FocusLog() override { ++focusCount; }
    void WaitWhile(const std::function<bool()>& stillWaiting) override {
        ++waits;
        while (stillWaiting()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::string log;
    int focusCount = 0;
    int waits = 0;
};

class ExecutorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Quorvane is a 32-bit program: on the 64-bit machine it is a WOW64
        // process with System32 redirection on.
        simwin::setProgramIs32Bit(true);
        ASSERT_TRUE(simwin::createDirectory("C:\\QVN"));
        previousDialogs_ = InstallRunDialogs(&dialogs_);
    }
    void TearDown() override {
        InstallRunDialogs(previousDialogs_);
        simwin::setProgramIs32Bit(false);
    }

    void WriteInstaller(const std::string& name, const std::string& script, const std::string& folder = kMedia) {
        machine_.writeFile(folder + "\\" + name, script, true);
    }
    void WriteList(const std::string& xml, const std::string& prefix = "") {
        machine_.writeFile(ListPath(prefix), xml);
    }
    // Command lines that the run itself started (not eventcreate, not what
    // the stand-in system programs started in turn), with their folders.
    static std::vector<simwin::JournalEntry> InstallerStarts() {
        const std::string self = simwin::getModuleFileName();
        std::vector<simwin::JournalEntry> starts;
        for (const auto& entry : simwin::readProcessJournal()) {
            // The test itself plays the next logon, which starts Quorvane.
            if (simwin::iequals(entry.parent, self) && entry.commandLine.find("eventcreate") == std::string::npos &&
                entry.commandLine.find("quorvane.exe") == std::string::npos) {
                starts.push_back(entry);
            }
        }
        return starts;
    }
    static std::vector<std::string> InstallerCommandLines() {
        std::vector<std::string> lines;
        for (const auto& entry : InstallerStarts()) {
            lines.push_back(entry.commandLine);
        }
        return lines;
    }
    static std::vector<simwin::EventEntry> Events() { return simwin::readEventLog(std::string("Quorvane")); }
    static std::vector<std::string> EventTexts() {
        std::vector<std::string> texts;
        for (const auto& e : Events()) {
            texts.push_back(e.text);
        }
        return texts;
    }
    static int CountEvents(const std::string& text) {
        const auto texts = EventTexts();
        return static_cast<int>(std::count(texts.begin(), texts.end(), text));
    }

    static std::string StatusOf(Executor& executor, const std::string& id) {
        XmlData* list = executor.GetExecutionList();
        if (list == nullptr) {
            return "<no list>";
        }
        wxXmlNode* app = nullptr;
        if (!list->FindApp(wxString::FromUTF8(id), app)) {
            return "<no app>";
        }
        wxXmlNode* status = nullptr;
        if (!list->FindElement(wxS("status"), status, app)) {
            return "<no status>";
        }
        return Utf8(status->GetNodeContent());
    }
    // Statuses in document order, as a file on disk holds them.
    std::vector<std::string> StatusesOnDisk(const std::string& prefix = "") const {
        XmlData list;
        EXPECT_TRUE(list.Load(wxString::FromUTF8(machine_.host(ListPath(prefix)))));
        std::vector<std::string> statuses;
        wxXmlNode* apps = nullptr;
        if (!list.FindElement(wxS("applications"), apps)) {
            return statuses;
        }
        for (wxXmlNode* app = XmlData::FirstChildElement(apps); app; app = XmlData::NextSiblingElement(app)) {
            wxXmlNode* status = nullptr;
            statuses.push_back(list.FindElement(wxS("status"), status, app) ? Utf8(status->GetNodeContent())
                                                                            : std::string());
        }
        return statuses;
    }

    std::string RunOnceValue(simwin::HKEY root) const {
        simwin::HKEY key = nullptr;
        if (simwin::regOpenKeyEx(root, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                 simwin::KEY_READ | simwin::KEY_WOW64_64KEY, &key) != simwin::ERROR_SUCCESS) {
            return "<no key>";
        }
        // The resume entry is the deferred "!" value; the plain name is
        // never written (a run before that change wrote it).
        std::string value;
        std::string plain;
        const auto rc = simwin::regGetString(key, "!Quorvane", &value);
        const bool plainThere = simwin::regGetString(key, "Quorvane", &plain) == simwin::ERROR_SUCCESS;
        simwin::regCloseKey(key);
        if (plainThere) {
            return "<plain value: " + plain + ">";
        }
        return rc == simwin::ERROR_SUCCESS ? value : "<no value>";
    }

    bool RunFilesGone(const std::string& prefix = "") const {
        return !simwin::pathExists(ListPath(prefix)) && !simwin::pathExists(HistoryPath(prefix));
    }

    TempMachine machine_;
    RecordingDialogs dialogs_;
    RunDialogs* previousDialogs_ = nullptr;
};

// ----- the object: paths, codes, resume command, prefix --------------------------

TEST_F(ExecutorTest, RunFilePathsFollowThePrefix) {
    Executor plain(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(Utf8(plain.GetExecutionListPath()), "C:\\QVN\\QVN_execution_list.xml");
    EXPECT_EQ(Utf8(plain.GetHistoryPath()), "C:\\QVN\\QVN_execution_history.txt");
    EXPECT_EQ(plain.GetExecutionList(), nullptr);

    Executor lab(RUN_MODE_INTERACTIVE, false, wxS("lab1"), true);
    EXPECT_EQ(Utf8(lab.GetExecutionListPath()), "C:\\QVN\\lab1_QVN_execution_list.xml");
    EXPECT_EQ(Utf8(lab.GetHistoryPath()), "C:\\QVN\\lab1_QVN_execution_history.txt");
}

TEST_F(ExecutorTest, SuccessAndRebootCodes) {
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    for (int code : {0, 2359297, 2359298, 2359299, 2359300, 2359302, 2359303, 2359304}) {
        EXPECT_TRUE(executor.IsSuccessCode(code)) << code;
        EXPECT_FALSE(executor.IsRebootCode(code)) << code;
    }
    for (int code : {3010, 2359301}) {
        EXPECT_TRUE(executor.IsRebootCode(code)) << code;
        EXPECT_FALSE(executor.IsSuccessCode(code)) << code;
    }
    for (int code : {1, -1, 1641, 1603, 2359305}) {
        EXPECT_FALSE(executor.IsSuccessCode(code)) << code;
        EXPECT_FALSE(executor.IsRebootCode(code)) << code;
    }
}

TEST_F(ExecutorTest, ResumeCommands) {
    struct Case {
        int mode;
        bool force;
        const char* prefix;
        bool userScope;
        const char* invoke;
        const char* workingDir;
        const char* expected;
    };
    const Case cases[] = {
        {RUN_MODE_INTERACTIVE, false, "", true, "C:\\Q\\quorvane.exe", "C:\\media",
         "\"C:\\Q\\quorvane.exe\" /e /i \"C:\\QVN\\QVN_execution_list.xml\""},
        {RUN_MODE_QUIET, true, "lab1", true, "C:\\Q\\quorvane.exe", "C:\\media",
         "\"C:\\Q\\quorvane.exe\" /e /i \"C:\\QVN\\lab1_QVN_execution_list.xml\" /n lab1 /q /f"},
        {RUN_MODE_EXECUTE, false, "", false, "C:\\Q\\quorvane.exe", "C:\\media",
         "\"C:\\Q\\quorvane.exe\" /e /i \"C:\\QVN\\QVN_execution_list.xml\" /l"},
        {RUN_MODE_QUIET, true, "x", false, "C:\\Q\\quorvane.exe", "C:\\media",
         "\"C:\\Q\\quorvane.exe\" /e /i \"C:\\QVN\\x_QVN_execution_list.xml\" /n x /q /f /l"},
        // A relative program lies in the working folder; a trailing backslash
        // of the folder leaves no doubled one.
        {RUN_MODE_INTERACTIVE, false, "", true, "quorvane.exe", "C:\\media\\",
         "\"C:\\media\\quorvane.exe\" /e /i \"C:\\QVN\\QVN_execution_list.xml\""},
        {RUN_MODE_INTERACTIVE, false, "", true, "bin\\quorvane.exe", "C:\\media",
         "\"C:\\media\\bin\\quorvane.exe\" /e /i \"C:\\QVN\\QVN_execution_list.xml\""},
        // Pairs collapse from the left: three become two, four become two.
        {RUN_MODE_INTERACTIVE, false, "", true, "C:\\a\\\\\\b\\\\\\\\c.exe", "C:\\media",
         "\"C:\\a\\\\b\\\\c.exe\" /e /i \"C:\\QVN\\QVN_execution_list.xml\""},
        // A UNC program keeps its leading double backslash.
        {RUN_MODE_INTERACTIVE, false, "", true, "\\\\server\\share\\\\quorvane.exe", "C:\\media",
         "\"\\\\server\\share\\quorvane.exe\" /e /i \"C:\\QVN\\QVN_execution_list.xml\""},
        {RUN_MODE_INTERACTIVE, false, "", true, "quorvane.exe", "\\\\server\\share\\",
         "\"\\\\server\\share\\quorvane.exe\" /e /i \"C:\\QVN\\QVN_execution_list.xml\""},
    };
    for (const Case& c : cases) {
        Executor executor(c.mode, c.force, wxString::FromUTF8(c.prefix), c.userScope);
        EXPECT_EQ(Utf8(executor.BuildResumeCommand(wxString::FromUTF8(c.invoke), wxString::FromUTF8(c.workingDir))),
                  c.expected)
            << c.invoke << " in " << c.workingDir;
    }
}

TEST_F(ExecutorTest, NamePrefixRules) {
    for (const char* good : {"", "lab1", "LAB-1", "a.b", "x_y", "n\xC3\xA9"}) {
        EXPECT_TRUE(Executor::IsValidNamePrefix(wxString::FromUTF8(good))) << good;
    }
    for (const char* bad : {".", "..", "a b", "a\"b", "a'b", "a\\b", "a/b", "c:", "a*", "a?", "a<b", "a>b", "a|b",
                            "a\tb", "a\nb", "\x7f"}) {
        EXPECT_FALSE(Executor::IsValidNamePrefix(wxString::FromUTF8(bad))) << bad;
        try {
            Executor executor(RUN_MODE_QUIET, false, wxString::FromUTF8(bad), true);
            ADD_FAILURE() << "prefix accepted: " << bad;
        } catch (const wxString& message) {
            EXPECT_TRUE(message.StartsWith(wxS("The name prefix '"))) << Utf8(message);
        }
    }
}

// ----- command lines per installer kind ----------------------------------------

TEST_F(ExecutorTest, CommandLinesPerInstallerKind) {
    struct Case {
        int mode;
        const char* file;
        const char* interpreter;
        const char* interpreterArguments;
        const char* arguments;
        const char* prefix;
        const char* expected;
    };
    const char* wow = "C:\\Windows\\SysWOW64\\";
    const Case cases[] = {
        // Programs never get the tool prefix.
        {RUN_MODE_QUIET, "setup.exe", "", "", " /S", wow, "\"setup.exe\" /S"},
        {RUN_MODE_QUIET, "SETUP.EXE", "", "", "", "", "\"SETUP.EXE\""},
        {RUN_MODE_INTERACTIVE, "x.msi", "", "", " /norestart", "", "msiexec /i \"x.msi\" /norestart"},
        {RUN_MODE_QUIET, "x.msi", "", "", " /norestart", "", "msiexec /q /i \"x.msi\" /norestart"},
        {RUN_MODE_QUIET, "X.MSI", "", "", "", wow, "C:\\Windows\\SysWOW64\\msiexec /q /i \"X.MSI\""},
        {RUN_MODE_QUIET, "z.vbs", "", "", " //B", "", "cscript.exe \"z.vbs\" //B"},
        {RUN_MODE_QUIET, "z.wsf", "", "", "", wow, "C:\\Windows\\SysWOW64\\cscript.exe \"z.wsf\""},
        {RUN_MODE_QUIET, "w.ps1", "", "", " -Mode full", "",
         "cmd /c \"powershell \"trap { $error[0]; exit 1} \".\\w.ps1\" -Mode full; exit $LASTEXITCODE\"\""},
        {RUN_MODE_QUIET, "y.bat", "", "", " /log C:\\l.txt", "", "cmd /c \"\"y.bat\" /log C:\\l.txt\""},
        {RUN_MODE_QUIET, "install.bat", "", "", "", wow, "C:\\Windows\\SysWOW64\\cmd /c \"\"install.bat\"\""},
        {RUN_MODE_QUIET, "setup", "", "", "", "", "cmd /c \"\"setup\"\""},
        // No character before the extension: not a program.
        {RUN_MODE_QUIET, ".exe", "", "", "", "", "cmd /c \"\".exe\"\""},
        {RUN_MODE_QUIET, "t.pl", "C:\\Perl\\perl.exe", "-w", " a b", "",
         "cmd.exe /c \"\"C:\\Perl\\perl.exe\" -w \"t.pl\" a b\""},
        // An interpreter wins over the file's own kind.
        {RUN_MODE_QUIET, "t.exe", "perl", "", "", wow, "C:\\Windows\\SysWOW64\\cmd.exe /c \"\"perl\"  \"t.exe\"\""},
    };
    for (const Case& c : cases) {
        Executor executor(c.mode, false, wxEmptyString, true);
        ExecutionEntry entry;
        entry.interpreter = wxString::FromUTF8(c.interpreter);
        entry.interpreterArguments = wxString::FromUTF8(c.interpreterArguments);
        entry.arguments = wxString::FromUTF8(c.arguments);
        EXPECT_EQ(Utf8(executor.BuildCommandLine(entry, wxString::FromUTF8(c.file), wxString::FromUTF8(c.prefix))),
                  c.expected)
            << c.file;
    }
}

// ----- small rules --------------------------------------------------------------

TEST(ExecutorSupport, DwordAsAtoi) {
    struct Case {
        const char* text;
        uint32_t expected;
    };
    const Case cases[] = {
        {"12", 12},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"  +7", 7},
        {"\t-3", 0xFFFFFFFD},
        {"-1", 0xFFFFFFFF},
        {"+-1", 0},
        {"2147483647", 0x7FFFFFFF},
        {"2147483648", 0x7FFFFFFF},
        {"99999999999999999999", 0x7FFFFFFF},
        {"-2147483648", 0x80000000},
        {"-99999999999", 0x80000000},
        {"007", 7},
        {"4 2", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDwordAsAtoi(wxString::FromUTF8(c.text)), c.expected) << '"' << c.text << '"';
    }
}

TEST(ExecutorSupport, WildcardsIgnoreCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"setup.exe", "SETUP.EXE", true},
        {"setup*.exe", "setup-1.2.exe", true},
        {"setup*.exe", "setup.exe", true},
        {"setup?.exe", "Setup2.exe", true},
        {"setup?.exe", "setup12.exe", false},
        {"*", "anything", true},
        {"*.msi", "a.msi.bak", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"x.msi", "y.msi", false},
        // The file system's own rules: '?' may match nothing before a dot or
        // at the end, "*.*" takes names without a dot, "*." only those.
        {"setup?.exe", "setup.exe", true},
        {"setup??", "setup1", true},
        {"setup?", "setup", true},
        {"*.*", "setup", true},
        {"*.*", "setup.exe", true},
        {"*.", "setup", true},
        {"*.", "setup.exe", false},
        {"setup.*", "setup", true},
        {"setup.*", "setup.msi", true},
        {"*.exe", "a.b.exe", true},
        {"a*.exe", "a.exe.exe", true},
        {"*.e?e", "x.exe", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesWildcard(wxString::FromUTF8(c.pattern), wxString::FromUTF8(c.name)), c.matches)
            << c.pattern << " / " << c.name;
    }
}

TEST(ExecutorSupport, InstallerPathSplit) {
    wxString folder;
    wxString pattern;
    SplitInstallerPath(wxS("C:\\media\\sub\\setup*.exe"), wxS("C:\\w"), folder, pattern);
    EXPECT_EQ(Utf8(folder), "C:\\media\\sub");
    EXPECT_EQ(Utf8(pattern), "setup*.exe");
    SplitInstallerPath(wxS("sub\\setup.exe"), wxS("C:\\w"), folder, pattern);
    EXPECT_EQ(Utf8(folder), "C:\\w\\sub");
    SplitInstallerPath(wxS("setup.exe"), wxS("C:\\w"), folder, pattern);
    EXPECT_EQ(Utf8(folder), "C:\\w\\");
    EXPECT_EQ(Utf8(pattern), "setup.exe");
    EXPECT_TRUE(IsAbsoluteWindowsPath(wxS("\\\\srv\\share\\a.exe")));
    EXPECT_TRUE(IsAbsoluteWindowsPath(wxS("d:x.exe")));
    EXPECT_FALSE(IsAbsoluteWindowsPath(wxS("a\\b.exe")));
    EXPECT_FALSE(IsAbsoluteWindowsPath(wxEmptyString));
}

TEST_F(ExecutorTest, HistoryLinesReadBackAsWritten) {
    ExecutionHistory history(wxS("C:\\QVN\\h.txt"));
    EXPECT_FALSE(history.Exists());
    EXPECT_FALSE(history.AddLineAndWrite(wxS("not opened")));  // nothing is written unopened
    EXPECT_FALSE(history.Exists());
    ASSERT_TRUE(history.Create());
    EXPECT_TRUE(history.Exists());
    ASSERT_TRUE(history.AddLineAndWrite(wxS("Caf\u00e9 started.\n\n")));
    ASSERT_TRUE(history.AddLineAndWrite(wxS("second\n\n")));
    // Windows-1252 bytes, CR LF line ends.
    EXPECT_EQ(machine_.readFile("C:\\QVN\\h.txt"), "Caf\xE9 started.\n\n\r\nsecond\n\n\r\n");

    ExecutionHistory again(wxS("C:\\QVN\\h.txt"));
    ASSERT_TRUE(again.Open());
    const std::vector<wxString> expected = {
        wxS("Caf\u00e9 started."), wxS(""), wxS(""), wxS("second"), wxS(""), wxS("")};
    EXPECT_EQ(again.GetLines(), expected);
    EXPECT_TRUE(again.Remove());
    EXPECT_FALSE(again.Exists());

    const std::vector<wxString> mixed = {wxS("a"), wxS("b"), wxS(""), wxS("c")};
    EXPECT_EQ(ExecutionHistory::SplitLines(wxS("a\rb\n\r\nc")), mixed);
}

// ----- whole runs -------------------------------------------------------------------

// Four kinds of installers in order, registry values in both views, event
// log, statuses, and nothing of the run left afterwards.
TEST_F(ExecutorTest, QuietRunOfFourInstallerKinds) {
    WriteInstaller("setup.exe", ExitingInstaller(0));
    WriteInstaller("x.msi", ExitingInstaller(3010));
    WriteInstaller("y.bat", ExitingInstaller(0));
    WriteInstaller("z.vbs", ExitingInstaller(2359301));
    WriteList(ListXml(
        App("setup.exe",
            "   <installSwitches><switch name=\"/S\" type=\"switch\"/></installSwitches>\n"
            "   <registryKeys>\n"
            "    <key name=\"Edition\" regPath=\"HKEY_LOCAL_MACHINE\\Software\\Acme\" type=\"string\">Pro</key>\n"
            "    <key name=\"Level\" regPath=\"HKEY_LOCAL_MACHINE\\Software\\Acme\" type=\"number\">-1</key>\n"
            "    <key name=\"Seats\" regPath=\"HKEY_LOCAL_MACHINE\\Software\\Acme\" type=\"number\">12abc</key>\n"
            "    <key name=\"Text\" regPath=\"HKEY_LOCAL_MACHINE\\Software\\Acme\" type=\"Number\">12abc</key>\n"
            "   </registryKeys>\n") +
        App("x.msi",
            "   <force32bit>true</force32bit>\n"
            "   <installSwitches><switch name=\"/norestart\" type=\"switch\"/></installSwitches>\n"
            "   <registryKeys><key name=\"Mode\" regPath=\"HKEY_LOCAL_MACHINE\\Software\\Acme32\" "
            "type=\"string\">wow</key></registryKeys>\n") +
        App("y.bat",
            "   <installSwitches><switch name=\"/log\" type=\"string\">C:\\logs\\y.txt</switch>"
            "</installSwitches>\n") +
        App("C:\\media\\z.vbs", "   <installSwitches><switch name=\"//B\" type=\"switch\"/></installSwitches>\n")));

    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);

    const std::vector<std::string> expectedLines = {
        "\"setup.exe\" /S",
        "C:\\Windows\\SysWOW64\\msiexec /q /i \"x.msi\" /norestart",
        "cmd /c \"\"y.bat\" /log C:\\logs\\y.txt\"",
        "cscript.exe \"z.vbs\" //B",
    };
    const auto starts = InstallerStarts();
    ASSERT_EQ(InstallerCommandLines(), expectedLines);
    for (const auto& start : starts) {
        std::string folder = start.workingDirectory;
        if (!folder.empty() && folder.back() == '\\') {
            folder.pop_back();
        }
        EXPECT_TRUE(simwin::iequals(folder, kMedia)) << start.workingDirectory;
        EXPECT_TRUE(start.started) << start.commandLine;
        // Redirection is off while the run starts its programs.
        EXPECT_FALSE(start.redirection) << start.commandLine;
        // An installer's own windows, a console for cmd and cscript, are shown.
        EXPECT_FALSE(start.consoleHidden) << start.commandLine;
    }
    // The 64-bit msiexec would have been System32's; the 32-bit one is asked for.
    EXPECT_NE(starts[1].programPath.find("SysWOW64"), std::string::npos) << starts[1].programPath;
    EXPECT_NE(starts[2].programPath.find("System32"), std::string::npos) << starts[2].programPath;

    // Registry values: the 64-bit view for an ordinary application.
    simwin::HKEY acme = nullptr;
    ASSERT_EQ(simwin::regOpenKeyEx(simwin::HKEY_LOCAL_MACHINE, "Software\\Acme",
                                   simwin::KEY_READ | simwin::KEY_WOW64_64KEY, &acme),
              simwin::ERROR_SUCCESS);
    std::string text;
    uint32_t number = 0;
    EXPECT_EQ(simwin::regGetString(acme, "Edition", &text), simwin::ERROR_SUCCESS);
    EXPECT_EQ(text, "Pro");
    EXPECT_EQ(simwin::regGetDword(acme, "Level", &number), simwin::ERROR_SUCCESS);
    EXPECT_EQ(number, 0xFFFFFFFFu);
    EXPECT_EQ(simwin::regGetDword(acme, "Seats", &number), simwin::ERROR_SUCCESS);
    EXPECT_EQ(number, 12u);
    simwin::DWORD type = 0;
    std::vector<uint8_t> raw;
    EXPECT_EQ(simwin::regQueryValueEx(acme, "Text", &type, &raw), simwin::ERROR_SUCCESS);
    EXPECT_EQ(type, simwin::REG_SZ);
    simwin::regCloseKey(acme);
    // ... and the 32-bit view, under Wow6432Node, for a force32bit one.
    simwin::HKEY wow = nullptr;
    ASSERT_EQ(simwin::regOpenKeyEx(simwin::HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Acme32",
                                   simwin::KEY_READ | simwin::KEY_WOW64_64KEY, &wow),
              simwin::ERROR_SUCCESS);
    EXPECT_EQ(simwin::regGetString(wow, "Mode", &text), simwin::ERROR_SUCCESS);
    EXPECT_EQ(text, "wow");
    simwin::regCloseKey(wow);
    simwin::HKEY notThere = nullptr;
    EXPECT_NE(simwin::regOpenKeyEx(simwin::HKEY_LOCAL_MACHINE, "Software\\Acme32",
                                   simwin::KEY_READ | simwin::KEY_WOW64_64KEY, &notThere),
              simwin::ERROR_SUCCESS);

    const std::vector<std::string> expectedEvents = {
        "Installation started.",
        "Value : Edition (Pro) in key: HKEY_LOCAL_MACHINE\\Software\\Acme added to the registry.",
        "Value : Level (-1) in key: HKEY_LOCAL_MACHINE\\Software\\Acme added to the registry.",
        "Value : Seats (12abc) in key: HKEY_LOCAL_MACHINE\\Software\\Acme added to the registry.",
        "Value : Text (12abc) in key: HKEY_LOCAL_MACHINE\\Software\\Acme added to the registry.",
        "Starting installation of 'setup.exe /S' .",
        "Installation of 'setup.exe' was successful.",
        "Value : Mode (wow) in key: HKEY_LOCAL_MACHINE\\Software\\Acme32 added to the registry.",
        "Starting installation of 'x.msi /norestart' .",
        "Installation of 'x.msi' was successful.",
        "Starting installation of 'y.bat /log C:\\logs\\y.txt' .",
        "Installation of 'y.bat' was successful.",
        "Starting installation of 'C:\\media\\z.vbs //B' .",
        "Installation of 'C:\\media\\z.vbs' was successful.",
        "Installation finished.",
    };
    // The display text's double quotes do not survive eventcreate's command line.
    EXPECT_EQ(EventTexts(), expectedEvents);
    for (const auto& e : Events()) {
        EXPECT_EQ(e.type, "INFORMATION") << e.text;
        EXPECT_EQ(e.eventId, 3) << e.text;
        EXPECT_EQ(e.log, "Application");
    }

    for (const char* id : {"1", "2", "3", "4"}) {
        EXPECT_EQ(StatusOf(executor, id), "success") << id;
    }
    EXPECT_TRUE(RunFilesGone());
    EXPECT_EQ(RunOnceValue(simwin::HKEY_CURRENT_USER), "<no value>");
    EXPECT_TRUE(simwin::fsRedirectionEnabled());
    EXPECT_TRUE(dialogs_.errorBoxes.empty());
    EXPECT_FALSE(executor.IsCancelled());
}

TEST_F(ExecutorTest, PowerShellAndInterpreterInstallers) {
    WriteInstaller("w.ps1", ExitingInstaller(0));
    WriteInstaller("t.pl", ExitingInstaller(0));
    WriteInstaller("perl.exe", "#!/bin/sh\nexec \"$SIMWIN_BIN\" exit 0\n", "C:\\Perl");
    WriteList(ListXml(
        App("w.ps1", "   <installSwitches><switch name=\"-Mode\" type=\"string\">full</switch></installSwitches>\n") +
        "  <app>\n   <install>true</install>\n"
        "   <filePath interpreter=\"C:\\Perl\\perl.exe\" interpreterArguments=\"-w\">t.pl</filePath>\n  </app>\n"));
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    const std::vector<std::string> expected = {
        "cmd /c \"powershell \"trap { $error[0]; exit 1} \".\\w.ps1\" -Mode full; exit $LASTEXITCODE\"\"",
        "cmd.exe /c \"\"C:\\Perl\\perl.exe\" -w \"t.pl\"\"",
    };
    EXPECT_EQ(InstallerCommandLines(), expected);
    EXPECT_EQ(StatusOf(executor, "1"), "success");
    EXPECT_EQ(StatusOf(executor, "2"), "success");
}

TEST_F(ExecutorTest, ThirtyTwoBitMachineUsesNoToolPrefix) {
    simwin::setSetting("is64bit", "0");
    WriteInstaller("x.msi", ExitingInstaller(0));
    WriteList(ListXml(App("x.msi",
                          "   <force32bit>true</force32bit>\n"
                          "   <registryKeys><key name=\"Mode\" regPath=\"HKEY_LOCAL_MACHINE\\Software\\Acme\" "
                          "type=\"string\">one</key></registryKeys>\n")));
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    EXPECT_EQ(InstallerCommandLines(), std::vector<std::string>{"msiexec /q /i \"x.msi\""});
    simwin::HKEY key = nullptr;
    EXPECT_EQ(simwin::regOpenKeyEx(simwin::HKEY_LOCAL_MACHINE, "Software\\Acme", simwin::KEY_READ, &key),
              simwin::ERROR_SUCCESS);
    simwin::regCloseKey(key);
}

TEST_F(ExecutorTest, ForceThirtyTwoBitProgramGetsNoPrefixButThirtyTwoBitView) {
    WriteInstaller("setup.exe", ExitingInstaller(0));
    WriteList(ListXml(App("setup.exe",
                          "   <force32bit>true</force32bit>\n"
                          "   <registryKeys><key name=\"N\" regPath=\"HKEY_LOCAL_MACHINE\\Software\\Acme\" "
                          "type=\"number\">5</key></registryKeys>\n")));
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    EXPECT_EQ(InstallerCommandLines(), std::vector<std::string>{"\"setup.exe\""});
    simwin::HKEY key = nullptr;
    ASSERT_EQ(simwin::regOpenKeyEx(simwin::HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Acme",
                                   simwin::KEY_READ | simwin::KEY_WOW64_64KEY, &key),
              simwin::ERROR_SUCCESS);
    uint32_t value = 0;
    EXPECT_EQ(simwin::regGetDword(key, "N", &value), simwin::ERROR_SUCCESS);
    EXPECT_EQ(value, 5u);
    simwin::regCloseKey(key);
}

TEST_F(ExecutorTest, RegistryValueThatCannotBeWrittenIsLoggedAsError) {
    WriteInstaller("setup.exe", ExitingInstaller(0));
    WriteList(ListXml(App("setup.exe",
                          "   <registryKeys><key name=\"N\" regPath=\"HKLM\\Software\\Acme\" type=\"string\">v"
                          "</key><key name=\"P\" regPath=\"HKEY_LOCAL_MACHINE\\Software\\Acme\" "
                          "type=\"password\">0x01</key></registryKeys>\n")));
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    EXPECT_EQ(CountEvents("Value : N (v) in key: HKLM\\Software\\Acme couldn't be added to the registry."), 1);
    for (const auto& e : Events()) {
        if (e.text.find("couldn't") != std::string::npos) {
            EXPECT_EQ(e.type, "ERROR");
            EXPECT_EQ(e.eventId, 1);
        }
        // A password value is never shown.
        EXPECT_EQ(e.text.find("0x01"), std::string::npos) << e.text;
    }
    EXPECT_EQ(StatusOf(executor, "1"), "success");
}

TEST_F(ExecutorTest, RetryAfterFailureThenSuccess) {
    WriteInstaller("a.exe", FlakyInstaller(1));
    WriteList(ListXml(App("a.exe", "   <retry wait=\"0\">1</retry>\n")));
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    EXPECT_EQ(InstallerCommandLines().size(), 2u);
    EXPECT_EQ(CountEvents("Starting installation of 'a.exe' ."), 2);
    EXPECT_EQ(CountEvents("Installation pauses for 0 seconds, please wait."), 1);
    EXPECT_EQ(CountEvents("Installation of 'a.exe' was successful."), 1);
    EXPECT_EQ(StatusOf(executor, "1"), "success");
}

TEST_F(ExecutorTest, RetryPausesForTheGivenSeconds) {
    // On a fixed clock the pause moves the clock on instead of waiting: the
    // retry starts 90 seconds after the failure, in the log's own times.
    simwin::setSetting("clock", "2024-03-01T10:00:00");
    WriteInstaller("a.exe", FlakyInstaller(1));
    WriteList(ListXml(App("a.exe", "   <retry wait=\"90\">3</retry>\n")));
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    EXPECT_EQ(CountEvents("Installation pauses for 90 seconds, please wait."), 1);
    EXPECT_EQ(InstallerStarts().size(), 2u);
    std::vector<std::string> startTimes;
    std::string pauseTime;
    for (const auto& e : Events()) {
        if (e.text == "Starting installation of 'a.exe' .") {
            startTimes.push_back(e.time);
        } else if (e.text.rfind("Installation pauses", 0) == 0) {
            pauseTime = e.time;
        }
    }
    ASSERT_EQ(startTimes.size(), 2u);
    EXPECT_EQ(startTimes[0], "2024-03-01T10:00:00");
    EXPECT_EQ(pauseTime, "2024-03-01T10:00:00");
    EXPECT_EQ(startTimes[1], "2024-03-01T10:01:30");
    EXPECT_EQ(simwin::machineTime(), "2024-03-01T10:01:30");
}

TEST_F(ExecutorTest, RetryPauseWaitsOnTheHostClock) {
    // Without a fixed clock the run really waits.
    WriteInstaller("a.exe", FlakyInstaller(1));
    WriteList(ListXml(App("a.exe", "   <retry wait=\"1\">3</retry>\n")));
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(InstallerStarts().size(), 2u);
}

TEST_F(ExecutorTest, AlwaysFailingInstallerStopsAQuietRun) {
    WriteInstaller("a.exe", ExitingInstaller(1603));
    WriteInstaller("b.exe", ExitingInstaller(0));
    WriteList(ListXml(App("a.exe", "   <retry wait=\"0\">2</retry>\n") + App("b.exe")));
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_CANCELLED);

    EXPECT_EQ(InstallerCommandLines(), std::vector<std::string>(3, "\"a.exe\""));
    EXPECT_EQ(CountEvents("Starting installation of 'a.exe' ."), 3);
    EXPECT_EQ(CountEvents("Installation pauses for 0 seconds, please wait."), 2);
    EXPECT_EQ(CountEvents("Installation of 'a.exe' failed with return code: 1603 ."), 1);
    EXPECT_EQ(CountEvents("Installation finished."), 0);
    for (const auto& e : Events()) {
        if (e.text.find("failed with") != std::string::npos) {
            EXPECT_EQ(e.type, "ERROR");
        }
    }
    EXPECT_EQ(StatusOf(executor, "1"), "pending");
    EXPECT_EQ(StatusOf(executor, "2"), "pending");
    // A quiet run is never marked cancelled, and asks nobody.
    EXPECT_FALSE(executor.IsCancelled());
    EXPECT_TRUE(dialogs_.questions.empty());
    EXPECT_TRUE(RunFilesGone());
    EXPECT_EQ(RunOnceValue(simwin::HKEY_CURRENT_USER), "<no value>");
}

TEST_F(ExecutorTest, ForcedRunGoesOnPastAFailure) {
    WriteInstaller("a.exe", ExitingInstaller(1603));
    WriteInstaller("b.exe", ExitingInstaller(0));
    WriteList(ListXml(App("a.exe") + App("b.exe")));
    Executor executor(RUN_MODE_QUIET, true, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    EXPECT_EQ(InstallerCommandLines(), (std::vector<std::string>{"\"a.exe\"", "\"b.exe\""}));
    EXPECT_EQ(StatusOf(executor, "1"), "failed");
    EXPECT_EQ(StatusOf(executor, "2"), "success");
    EXPECT_EQ(CountEvents("Installation finished."), 1);
}

TEST_F(ExecutorTest, ForcedRunStopsWhereTheProductForbidsContinuing) {
    WriteInstaller("a.exe", ExitingInstaller(1603));
    WriteInstaller("b.exe", ExitingInstaller(0));
    WriteList(ListXml(App("a.exe", "", " disableContinue=\"yes\"") + App("b.exe")));
    Executor executor(RUN_MODE_QUIET, true, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_ERROR);

    const std::string message = "Continue cannot be enforced. Continue on error has been disabled in product XML.";
    EXPECT_EQ(dialogs_.errorBoxes, std::vector<std::string>{message});
    EXPECT_EQ(CountEvents(message), 1);
    EXPECT_EQ(InstallerCommandLines(), std::vector<std::string>{"\"a.exe\""});
    // Not installed: it is to be tried again, not counted as installed.
    EXPECT_EQ(StatusOf(executor, "1"), "pending");
    EXPECT_EQ(StatusOf(executor, "2"), "pending");
    EXPECT_TRUE(RunFilesGone());
    EXPECT_TRUE(simwin::fsRedirectionEnabled());
}

TEST_F(ExecutorTest, MissingFileIsAnErrorOfThatApplication) {
    WriteInstaller("b.exe", ExitingInstaller(0));
    WriteList(ListXml(App("nothere.exe") + App("b.exe")));
    Executor executor(RUN_MODE_QUIET, true, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_APP_ERROR);
    const std::string message = "File : nothere.exe not found";
    EXPECT_EQ(dialogs_.errorBoxes, std::vector<std::string>{message});
    EXPECT_EQ(CountEvents(message), 1);
    EXPECT_EQ(CountEvents("Installation of 'nothere.exe' failed with return code: 1 ."), 1);
    EXPECT_EQ(StatusOf(executor, "1"), "failed");
    EXPECT_EQ(StatusOf(executor, "2"), "success");
}

TEST_F(ExecutorTest, AmbiguousPatternAndCancelKeepTheErrorResult) {
    WriteInstaller("setup1.exe", ExitingInstaller(0));
    WriteInstaller("SETUP2.EXE", ExitingInstaller(0));
    WriteList(ListXml(App("C:\\media\\setup*.exe") + App("setup1.exe")));
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_APP_ERROR);
    EXPECT_EQ(dialogs_.errorBoxes,
              std::vector<std::string>{"More than one file match the pattern : C:\\media\\setup*.exe"});
    EXPECT_TRUE(InstallerCommandLines().empty());
    EXPECT_EQ(StatusOf(executor, "1"), "pending");
}

TEST_F(ExecutorTest, PatternFindsTheOneMatchWhateverItsCase) {
    WriteInstaller("Setup-2.1.EXE", ExitingInstaller(0));
    WriteList(ListXml(App("sub\\..\\setup-*.exe")));
    machine_.writeFile("C:\\media\\sub\\keep.txt", "x");
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    EXPECT_EQ(InstallerCommandLines(), std::vector<std::string>{"\"Setup-2.1.EXE\""});
}

TEST_F(ExecutorTest, AFolderMatchingThePatternCounts) {
    ASSERT_TRUE(simwin::createDirectory(kMedia));
    ASSERT_TRUE(simwin::createDirectory(kMedia + "\\pack.exe"));
    WriteList(ListXml(App("pack.exe")));
    Executor executor(RUN_MODE_QUIET, true, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    // Found, but it cannot be started.
    EXPECT_EQ(CountEvents("Starting installation of 'pack.exe' ."), 1);
    EXPECT_EQ(CountEvents("Installation of 'pack.exe' failed with return code: -1 ."), 1);
    EXPECT_EQ(StatusOf(executor, "1"), "failed");
}

// A command line beyond Windows' limits: CreateProcess refuses the program's
// (error 206, so it cannot be started), cmd.exe the batch file's; each is a
// failed installer with the code the run got.
TEST_F(ExecutorTest, CommandLinesBeyondWindowsLimitsFail) {
    WriteInstaller("setup.exe", ExitingInstaller(0));
    WriteInstaller("y.bat", ExitingInstaller(0));
    const std::string tooLongForCreateProcess(40000, 'p');
    const std::string tooLongForCmd(9000, 'b');
    WriteList(ListXml(App("setup.exe", "   <installSwitches><switch name=\"/D\" type=\"string\">" +
                                           tooLongForCreateProcess + "</switch></installSwitches>\n") +
                      App("y.bat", "   <installSwitches><switch name=\"/log\" type=\"string\">" + tooLongForCmd +
                                       "</switch></installSwitches>\n")));
    Executor executor(RUN_MODE_QUIET, true, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    EXPECT_EQ(CountEvents("Installation of 'setup.exe' failed with return code: -1 ."), 1);
    EXPECT_EQ(CountEvents("Installation of 'y.bat' failed with return code: 1 ."), 1);
    EXPECT_EQ(StatusOf(executor, "1"), "failed");
    EXPECT_EQ(StatusOf(executor, "2"), "failed");
    const auto starts = InstallerStarts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_FALSE(starts[0].started);
    EXPECT_EQ(starts[0].error, simwin::ERROR_FILENAME_EXCED_RANGE);
    EXPECT_TRUE(starts[1].started);
    EXPECT_EQ(starts[1].exitCode, 1);  // cmd's refusal: the batch file would have ended with 0
}

TEST_F(ExecutorTest, InstalledInTheThirtyTwoBitViewOnlyIsSkipped) {
    simwin::HKEY key = nullptr;
    ASSERT_EQ(simwin::regCreateKeyEx(simwin::HKEY_LOCAL_MACHINE,
                                     "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmeTool",
                                     simwin::KEY_ALL_ACCESS | simwin::KEY_WOW64_32KEY, &key),
              simwin::ERROR_SUCCESS);
    simwin::regCloseKey(key);
    WriteInstaller("a.exe", ExitingInstaller(0));
    WriteInstaller("b.exe", ExitingInstaller(0));
    WriteInstaller("c.exe", ExitingInstaller(0));
    WriteList(
        ListXml(App("a.exe", "   <skipIfInstalled>AcmeTool</skipIfInstalled>\n") +
                App("b.exe", "   <conditions><condition name=\"os\" value=\"yes\">no</condition></conditions>\n") +
                App("c.exe", "   <skipIfInstalled>OtherTool</skipIfInstalled>\n")));
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    EXPECT_EQ(InstallerCommandLines(), std::vector<std::string>{"\"c.exe\""});
    EXPECT_EQ(CountEvents("Application 'a.exe' already installed."), 1);
    EXPECT_EQ(CountEvents("Skipping installation of 'b.exe' ."), 1);
    EXPECT_EQ(StatusOf(executor, "1"), "skipped");
    EXPECT_EQ(StatusOf(executor, "2"), "skipped");
    EXPECT_EQ(StatusOf(executor, "3"), "success");
}

TEST_F(ExecutorTest, RetriedInstallerThatRegisteredItselfIsReportedInstalled) {
    // Registers its uninstall entry, yet fails.
    WriteInstaller("a.exe",
                   "#!/bin/sh\n\"$SIMWIN_BIN\" reg add "
                   "\"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme\" /f "
                   ">/dev/null\nexec \"$SIMWIN_BIN\" exit 1603\n");
    WriteList(ListXml(App("a.exe", "   <skipIfInstalled>Acme</skipIfInstalled>\n   <retry wait=\"0\">1</retry>\n")));
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    EXPECT_EQ(InstallerCommandLines().size(), 1u);
    EXPECT_EQ(CountEvents("Application 'a.exe' already installed."), 1);
    EXPECT_EQ(StatusOf(executor, "1"), "skipped");
}

// ----- run errors ---------------------------------------------------------------------

TEST_F(ExecutorTest, MissingWorkingFolderEndsTheRun) {
    WriteInstaller("a.exe", ExitingInstaller(0));
    WriteList(ListXml(App("a.exe"), ""));
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_ERROR);
    const std::string message = "Element <workingDir> doesn't exist or doesn't have a valid content";
    EXPECT_EQ(dialogs_.errorBoxes, std::vector<std::string>{message});
    EXPECT_EQ(CountEvents(message), 1);
    EXPECT_TRUE(InstallerCommandLines().empty());
    EXPECT_TRUE(RunFilesGone());
    EXPECT_EQ(RunOnceValue(simwin::HKEY_CURRENT_USER), "<no value>");
}

TEST_F(ExecutorTest, MissingExecutionListIsLoggedWithoutABox) {
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    int result = -100;
    try {
        result = executor.Run(nullptr);
    } catch (const qvnException& error) {
        // A file error of the list is the run's own error, not the caller's.
        ADD_FAILURE() << "passed out of the run: " << Utf8(error.GetMessage());
        return;
    }
    EXPECT_EQ(result, RUN_RESULT_ERROR);
    EXPECT_TRUE(dialogs_.errorBoxes.empty());
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "ERROR");
    EXPECT_EQ(events[0].eventId, 1);
    EXPECT_EQ(events[0].text, "Could not load file : 'C:\\QVN\\QVN_execution_list.xml'");
    EXPECT_TRUE(InstallerCommandLines().empty());
    EXPECT_EQ(RunOnceValue(simwin::HKEY_CURRENT_USER), "<no value>");
    EXPECT_TRUE(simwin::fsRedirectionEnabled());
}

// The same for a list that exists but is not well-formed XML.
TEST_F(ExecutorTest, BrokenExecutionListIsLoggedWithoutABox) {
    WriteList("<installer><applications>");
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_ERROR);
    EXPECT_TRUE(dialogs_.errorBoxes.empty());
    EXPECT_EQ(EventTexts(), std::vector<std::string>{"Could not load file : 'C:\\QVN\\QVN_execution_list.xml'"});
    EXPECT_TRUE(InstallerCommandLines().empty());
    EXPECT_TRUE(RunFilesGone());
}

TEST_F(ExecutorTest, NoDialogsInstalledMeansNoBoxAndCancel) {
    InstallRunDialogs(nullptr);
    WriteInstaller("a.exe", ExitingInstaller(5));
    WriteList(ListXml(App("a.exe")));
    Executor executor(RUN_MODE_INTERACTIVE, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_CANCELLED);
    EXPECT_TRUE(executor.IsCancelled());
    EXPECT_EQ(StatusOf(executor, "1"), "pending");
}

// ----- decisions after a failure in an interactive run -----------------------------------

TEST_F(ExecutorTest, AnswersOfTheFailureQuestion) {
    struct Case {
        const char* name;
        std::vector<FailureAnswer> answers;
        int expectedResult;
        std::string expectedStatus;
        bool secondRuns;
        bool cancelled;
        int starts;
    };
    const Case cases[] = {
        {"continue", {FailureAnswer::Continue}, RUN_RESULT_DONE, "failed", true, false, 1},
        {"cancel", {FailureAnswer::Cancel}, RUN_RESULT_CANCELLED, "pending", false, true, 1},
        {"closed", {FailureAnswer::Closed}, RUN_RESULT_CANCELLED, "pending", false, true, 1},
        {"retry, continue", {FailureAnswer::Retry, FailureAnswer::Continue}, RUN_RESULT_DONE, "failed", true, false, 2},
        {"retry, retry, cancel",
         {FailureAnswer::Retry, FailureAnswer::Retry, FailureAnswer::Cancel},
         RUN_RESULT_CANCELLED,
         "pending",
         false,
         true,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempMachine fresh;  // a clean journal and event log per case
        simwin::createDirectory("C:\\QVN");
        machine_.writeFile("C:\\media\\a.exe", ExitingInstaller(1603), true);
        machine_.writeFile("C:\\media\\b.exe", ExitingInstaller(0), true);
        machine_.writeFile(ListPath("lab1"), ListXml(App("a.exe") + App("b.exe")));
        dialogs_.answers.assign(c.answers.begin(), c.answers.end());
        dialogs_.questions.clear();

        RecordingProgress progress;
        Executor executor(RUN_MODE_EXECUTE, false, wxS("lab1"), true);
        EXPECT_EQ(executor.Run(&progress), c.expectedResult);
        EXPECT_EQ(StatusOf(executor, "1"), c.expectedStatus);
        EXPECT_EQ(StatusOf(executor, "2"), c.secondRuns ? "success" : "pending");
        EXPECT_EQ(executor.IsCancelled(), c.cancelled);
        EXPECT_EQ(CountEvents("Starting installation of 'a.exe' ."), c.starts);
        EXPECT_EQ(dialogs_.questions.size(), c.answers.size());
        for (const auto& q : dialogs_.questions) {
            EXPECT_EQ(q.titleSuffix, "lab1");
            EXPECT_EQ(q.applicationText, "a.exe");
            EXPECT_FALSE(q.disableContinue);
        }
        EXPECT_TRUE(RunFilesGone("lab1"));
        EXPECT_TRUE(dialogs_.answers.empty());
    }
}

TEST_F(ExecutorTest, QuestionKnowsWhenContinueIsForbidden) {
    WriteInstaller("a.exe", ExitingInstaller(1603));
    WriteList(ListXml(App("C:\\media\\a.exe", "", " disableContinue=\"yes\"")));
    dialogs_.answers = {FailureAnswer::Cancel};
    Executor executor(RUN_MODE_INTERACTIVE, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_CANCELLED);
    ASSERT_EQ(dialogs_.questions.size(), 1u);
    EXPECT_EQ(dialogs_.questions[0].titleSuffix, "");
    EXPECT_EQ(dialogs_.questions[0].applicationText, "C:\\media\\a.exe");
    EXPECT_TRUE(dialogs_.questions[0].disableContinue);
}

TEST_F(ExecutorTest, RetryAfterTheQuestionMakesNoFurtherAutomaticRetries) {
    WriteInstaller("a.exe", FlakyInstaller(3));
    WriteList(ListXml(App("a.exe", "   <retry wait=\"0\">2</retry>\n")));
    dialogs_.answers = {FailureAnswer::Retry};
    RecordingProgress progress;
    Executor executor(RUN_MODE_INTERACTIVE, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(&progress), RUN_RESULT_DONE);
    // Three automatic starts, the question, one more start that succeeds.
    EXPECT_EQ(CountEvents("Starting installation of 'a.exe' ."), 4);
    EXPECT_EQ(CountEvents("Installation pauses for 0 seconds, please wait."), 2);
    EXPECT_EQ(dialogs_.questions.size(), 1u);
    EXPECT_EQ(StatusOf(executor, "1"), "success");
}

// ----- the progress window and the history file ------------------------------------------

TEST_F(ExecutorTest, InteractiveRunWritesWindowAndHistory) {
    WriteInstaller("a.exe", ExitingInstaller(1641));
    WriteInstaller("b.exe", ExitingInstaller(0));
    WriteList(ListXml(App("a.exe") + App("b.exe")));
    RecordingProgress progress;
    {
        Executor executor(RUN_MODE_INTERACTIVE, false, wxEmptyString, true);
        EXPECT_EQ(executor.Run(&progress), RUN_RESULT_REBOOT_STARTED);
    }
    EXPECT_EQ(progress.log, "Installation started.\n\nStarting installation of '\"a.exe\"' .\n\n");
    EXPECT_GT(progress.focusCount, 0);
    EXPECT_GT(progress.waits, 0);
    EXPECT_EQ(machine_.readFile(HistoryPath()),
              "Installation started.\n\n\r\nStarting installation of '\"a.exe\"' .\n\n\r\n");

    // The next start replays the history and carries on.
    RecordingProgress resumed;
    Executor executor(RUN_MODE_EXECUTE, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(&resumed), RUN_RESULT_DONE);
    // Each stored line comes back followed by a carriage return.
    EXPECT_EQ(resumed.log,
              "Installation started.\r\r\r"
              "Starting installation of '\"a.exe\"' .\r\r\r"
              "Installation of a.exe was successful.\n\n"
              "Machine successfully rebooted\n\n"
              "Starting installation of '\"b.exe\"' .\n\n"
              "Installation of 'b.exe' was successful.\n\n"
              "Installation finished.\n\n");
    EXPECT_TRUE(RunFilesGone());
}

TEST_F(ExecutorTest, QuietRunKeepsAnEmptyHistory) {
    WriteInstaller("a.exe", ExitingInstaller(1641));
    WriteList(ListXml(App("a.exe")));
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_REBOOT_STARTED);
    EXPECT_TRUE(simwin::pathExists(HistoryPath()));
    EXPECT_EQ(machine_.readFile(HistoryPath()), "");
}

TEST_F(ExecutorTest, UnreadableHistoryIsReportedNotReplayed) {
    WriteInstaller("a.exe", ExitingInstaller(0));
    WriteList(ListXml(App("a.exe")));
    // A history that exists but cannot be read: a file whose reading fails
    // even for root.
    ASSERT_EQ(::symlink("/proc/self/mem", machine_.host(HistoryPath()).c_str()), 0);
    RecordingProgress progress;
    Executor executor(RUN_MODE_INTERACTIVE, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(&progress), RUN_RESULT_DONE);
    const auto events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].text, "Could not open file: QVN_execution_history.txt .");
    EXPECT_EQ(events[0].type, "WARNING");
    EXPECT_EQ(events[0].eventId, 2);
    // Nothing was written into it, and nothing of the earlier run replayed.
    EXPECT_EQ(progress.log.find("Installation started."), std::string::npos);
    EXPECT_NE(progress.log.find("Installation finished."), std::string::npos);
    EXPECT_TRUE(RunFilesGone());
}

// ----- reboot and resume -------------------------------------------------------------------

TEST_F(ExecutorTest, RebootStartedByAnInstallerIsResumedAtNextLogon) {
    // The program named in the list: it records the command line Windows
    // starts it with at the next logon.
    machine_.writeFile("C:\\Program Files\\Quorvane\\quorvane.exe",
                       "#!/bin/sh\ncat \"$SIMWIN_CMDLINE_FILE\" > \"$0.cmdline\"\n", true);
    WriteInstaller("a.exe", ExitingInstaller(1641));
    WriteInstaller("b.exe", ExitingInstaller(0));
    WriteList(ListXml(App("a.exe") + App("b.exe")), "lab1");

    {
        Executor executor(RUN_MODE_QUIET, false, wxS("lab1"), true);
        EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_REBOOT_STARTED);
        EXPECT_EQ(StatusOf(executor, "1"), "active");
        EXPECT_EQ(StatusOf(executor, "2"), "pending");
    }
    EXPECT_EQ(StatusesOnDisk("lab1"), (std::vector<std::string>{"active", "pending"}));
    EXPECT_TRUE(simwin::pathExists(HistoryPath("lab1")));
    EXPECT_EQ(CountEvents("Installation finished."), 0);
    const std::string resume =
        "\"C:\\Program Files\\Quorvane\\quorvane.exe\" /e /i \"C:\\QVN\\lab1_QVN_execution_list.xml\" /n lab1 /q";
    EXPECT_EQ(RunOnceValue(simwin::HKEY_CURRENT_USER), resume);
    EXPECT_EQ(RunOnceValue(simwin::HKEY_LOCAL_MACHINE), "<no value>");
    EXPECT_TRUE(simwin::fsRedirectionEnabled());

    // Next logon: Windows runs the value once and removes it.
    EXPECT_EQ(simwin::rebootMachine(), 1);
    EXPECT_EQ(machine_.readFile("C:\\Program Files\\Quorvane\\quorvane.exe.cmdline"), resume);
    EXPECT_EQ(RunOnceValue(simwin::HKEY_CURRENT_USER), "<no value>");

    // ... and Quorvane, started so, runs the same list again.
    Executor resumed(RUN_MODE_QUIET, false, wxS("lab1"), true);
    EXPECT_EQ(resumed.Run(nullptr), RUN_RESULT_DONE);
    EXPECT_EQ(InstallerCommandLines(), (std::vector<std::string>{"\"a.exe\"", "\"b.exe\""}));
    EXPECT_EQ(CountEvents("Installation of a.exe was successful."), 1);
    EXPECT_EQ(CountEvents("Machine successfully rebooted"), 1);
    EXPECT_EQ(CountEvents("Installation finished."), 1);
    EXPECT_EQ(StatusOf(resumed, "1"), "success");
    EXPECT_EQ(StatusOf(resumed, "2"), "success");
    EXPECT_TRUE(RunFilesGone("lab1"));
    EXPECT_EQ(RunOnceValue(simwin::HKEY_CURRENT_USER), "<no value>");
}

TEST_F(ExecutorTest, ResumeWithoutAnActiveApplicationNamesNone) {
    WriteInstaller("a.exe", ExitingInstaller(0));
    WriteList(ListXml(App("a.exe")));
    machine_.writeFile(HistoryPath(), "");
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    const auto texts = EventTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Installation of  was successful.");
    EXPECT_EQ(texts[1], "Machine successfully rebooted");
}

TEST_F(ExecutorTest, MachineScopeResumeEntry) {
    WriteInstaller("a.exe", ExitingInstaller(1641));
    WriteList(ListXml(App("a.exe")));
    Executor executor(RUN_MODE_QUIET, true, wxEmptyString, false);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_REBOOT_STARTED);
    EXPECT_EQ(RunOnceValue(simwin::HKEY_LOCAL_MACHINE),
              "\"C:\\Program Files\\Quorvane\\quorvane.exe\" /e /i \"C:\\QVN\\QVN_execution_list.xml\" /q /f /l");
    EXPECT_EQ(RunOnceValue(simwin::HKEY_CURRENT_USER), "<no value>");
    executor.Cleanup();
    EXPECT_EQ(RunOnceValue(simwin::HKEY_LOCAL_MACHINE), "<no value>");
    EXPECT_TRUE(RunFilesGone());
}

TEST_F(ExecutorTest, CleanupRemovesOnlyItsOwnTraces) {
    Executor nothing(RUN_MODE_INTERACTIVE, false, wxEmptyString, false);
    nothing.Cleanup();  // nothing there: returns normally

    for (simwin::HKEY root : {simwin::HKEY_CURRENT_USER, simwin::HKEY_LOCAL_MACHINE}) {
        simwin::HKEY key = nullptr;
        ASSERT_EQ(simwin::regCreateKeyEx(root, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                         simwin::KEY_ALL_ACCESS | simwin::KEY_WOW64_64KEY, &key),
                  simwin::ERROR_SUCCESS);
        simwin::regSetString(key, "Quorvane", "x");
        simwin::regSetString(key, "!Quorvane", "x");
        simwin::regSetString(key, "Other", "y");
        simwin::regCloseKey(key);
    }
    for (const std::string& prefix : {std::string(), std::string("lab1")}) {
        machine_.writeFile(ListPath(prefix), "<installer/>");
        machine_.writeFile(HistoryPath(prefix), "h");
    }
    Executor lab(RUN_MODE_INTERACTIVE, false, wxS("lab1"), false);
    lab.Cleanup();
    EXPECT_TRUE(RunFilesGone("lab1"));
    EXPECT_TRUE(simwin::pathExists(ListPath()));
    EXPECT_TRUE(simwin::pathExists(HistoryPath()));
    for (simwin::HKEY root : {simwin::HKEY_CURRENT_USER, simwin::HKEY_LOCAL_MACHINE}) {
        EXPECT_EQ(RunOnceValue(root), "<no value>");
        simwin::HKEY key = nullptr;
        ASSERT_EQ(simwin::regOpenKeyEx(root, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                       simwin::KEY_READ | simwin::KEY_WOW64_64KEY, &key),
                  simwin::ERROR_SUCCESS);
        std::string other;
        EXPECT_EQ(simwin::regGetString(key, "Other", &other), simwin::ERROR_SUCCESS);
        simwin::regCloseKey(key);
    }
}

// The executor process is killed while an installer that asked for a
// restart is running (Windows restarting under it): the next logon resumes
// from what was on disk at that moment.
TEST_F(ExecutorTest, KilledDuringAnInstallerThatRequestedARestart) {
    WriteInstaller("a.exe",
                   "#!/bin/sh\n"
                   "\"$SIMWIN_BIN\" run -- \"shutdown.exe /r /t 0\" >/dev/null 2>&1\n"
                   "kill -9 $PPID\n"
                   "exec \"$SIMWIN_BIN\" exit 0\n");
    WriteInstaller("b.exe", ExitingInstaller(0));
    WriteList(ListXml(App("a.exe") + App("b.exe")));

    const std::string self = simwin::toHostPath(simwin::getModuleFileName());
    std::string childOutput;
    std::string childErrors;
    const uint32_t code = simwin::testing::runHost(
        {self, "--gtest_also_run_disabled_tests", "--gtest_filter=ExecutorChild.DISABLED_RunsTheListOfItsMachine"},
        {"QVN_EXECUTOR_CHILD=1"}, &childOutput, &childErrors);
    EXPECT_EQ(code, 0xC000013Au) << childOutput << childErrors;  // ended from outside

    EXPECT_EQ(StatusesOnDisk(), (std::vector<std::string>{"active", "pending"}));
    EXPECT_TRUE(simwin::pathExists(HistoryPath()));
    ASSERT_NE(RunOnceValue(simwin::HKEY_CURRENT_USER), "<no value>");
    EXPECT_TRUE(simwin::pendingRestart().has_value());

    // The resume command names a program that does not exist here: the
    // deferred value stays for the next logon, as it does for a resumed run
    // that could not get going.
    const std::string resume = RunOnceValue(simwin::HKEY_CURRENT_USER);
    simwin::rebootMachine();
    EXPECT_EQ(RunOnceValue(simwin::HKEY_CURRENT_USER), resume);
    EXPECT_FALSE(simwin::pendingRestart().has_value());

    Executor resumed(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(resumed.Run(nullptr), RUN_RESULT_DONE);
    EXPECT_EQ(StatusOf(resumed, "1"), "success");
    EXPECT_EQ(StatusOf(resumed, "2"), "success");
    EXPECT_EQ(CountEvents("Installation of a.exe was successful."), 1);
    EXPECT_TRUE(RunFilesGone());
}

// Started only as the child process of the test above.
TEST(ExecutorChild, DISABLED_RunsTheListOfItsMachine) {
    if (std::getenv("QVN_EXECUTOR_CHILD") == nullptr) {
        GTEST_SKIP() << "runs only as a child of KilledDuringAnInstallerThatRequestedARestart";
    }
    simwin::setProgramIs32Bit(true);
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    const int result = executor.Run(nullptr);
    ADD_FAILURE() << "the run was expected to be killed, it ended with " << result;
}

}  // namespace
