// Quorvane given hostile input, end to end: files built to exhaust time,
// memory or the stack, special files in a file's place, values that try to
// start another program, a work folder prepared by someone else, name
// prefixes that would split a path. The real quorvane and simwin programs
// against a fresh machine; each case's own messages, exit code, time and
// peak memory measured from outside.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "product_text.h"
#include "simwin/eventlog.h"
#include "simwin/gui_testing.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"

namespace {

using quorvane::app_test::Product;

using Strings = std::vector<std::string>;

constexpr uint32_t kStartFailed = 0xFFFFFFFF;  // -1

std::string Doubling(int levels) {
    std::string variables = "  <variables>\n   <var name=\"v0\">0123456789abcdef0123456789abcdef</var>\n";
    for (int i = 1; i <= levels; ++i) {
        variables += "   <var name=\"v" + std::to_string(i) + "\">${v" + std::to_string(i - 1) + "}${v" +
                     std::to_string(i - 1) + "}</var>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<installer>\n" + variables +
           "  </variables>\n <applications>\n  <app>\n   <AppName>${v" + std::to_string(levels) +
           "}</AppName>\n   <install>true</install>\n   <filePath>a.exe</filePath>\n  </app>\n"
           " </applications>\n</installer>\n";
}

std::string Nested(size_t depth) {
    std::string xml =
        "<?xml version=\"1.0\"?>\n<installer><applications><app><install>true</install>"
        "<filePath>a.exe</filePath>";
    for (size_t i = 0; i < depth; ++i) xml += "<d>";
    for (size_t i = 0; i < depth; ++i) xml += "</d>";
    return xml + "</app></applications></installer>\n";
}

// What a run of quorvane gave and cost.
struct Measured : simwin::testing::ChildUsage {
    uint32_t code = 0;
    std::string err;
};

class HostileInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(simwin::createDirectory("C:\\media"));
        ASSERT_TRUE(simwin::setCurrentDirectory("C:\\media"));
        simwin::testing::setDialogScript("");
    }

    // Runs quorvane in C:\media; its full exit code, what it printed on its
    // error stream, the time it took and its peak resident memory.
    Measured Quorvane(const Strings& args, const Strings& extraEnv = {}) {
        Strings argv = {simwin::testing::binDir() + "/quorvane"};
        argv.insert(argv.end(), args.begin(), args.end());
        Measured m;
        m.code = simwin::testing::runHost(argv, extraEnv, nullptr, &m.err, {}, &m);
        return m;
    }

    static bool HasError(const std::string& text) {
        for (const simwin::EventEntry& e : simwin::readEventLog(std::string("Quorvane"))) {
            if (e.type == "ERROR" && e.text == text) return true;
        }
        return false;
    }
    static Strings Errors() {
        Strings texts;
        for (const simwin::EventEntry& e : simwin::readEventLog(std::string("Quorvane"))) {
            if (e.type == "ERROR") texts.push_back(e.text);
        }
        return texts;
    }
    Strings Entries(const std::string& windowsFolder) const {
        Strings names;
        const std::string host = simwin::toHostPath(windowsFolder);
        if (DIR* d = ::opendir(host.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    simwin::testing::TempMachine m_machine;
};

// Each hostile file ends the start with its message in the event log and
// exit code -1, within a second or so, and without taking much memory.
TEST_F(HostileInputTest, HostileFilesGiveTheirMessageQuicklyAndWithinBoundedMemory) {
    const std::string media = simwin::toHostPath("C:\\media");
    m_machine.writeFile("C:\\media\\a.exe", "#!/bin/sh\nexit 0\n", true);
    m_machine.writeFile("C:\\media\\doubling.xml", Doubling(26));
    m_machine.writeFile("C:\\media\\deep.xml", Nested(100000));
    {
        std::ofstream big(media + "/big.xml", std::ios::binary);
        big << "<?xml version=\"1.0\"?>\n<installer><applications><app><install>true</install><filePath>";
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 50; ++i) big << chunk;
        big << "</filePath></app></applications></installer>\n";
    }
    ASSERT_EQ(::mkfifo((media + "/fifo.xml").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((media + "/loop-b.xml").c_str(), (media + "/loop-a.xml").c_str()), 0);
    ASSERT_EQ(::symlink((media + "/loop-a.xml").c_str(), (media + "/loop-b.xml").c_str()), 0);
    // Good products whose answer files are special files.
    const std::string good = Product(
        "  <app><AppName>A</AppName><install>true</install>"
        "<filePath>a.exe</filePath></app>\n");
    m_machine.writeFile("C:\\media\\piped.xml", good);
    ASSERT_EQ(::mkfifo((media + "/piped.ans").c_str(), 0600), 0);
    m_machine.writeFile("C:\\media\\zeroed.xml", good);
    ASSERT_EQ(::symlink("/dev/zero", (media + "/zeroed.ans").c_str()), 0);

    struct Case {
        const char* what;
        Strings args;
        Strings messages;  // in the event log, as errors
    };
    const std::string notValid =
        "Installation can't be performed.\nThe XML config file does not exist or is not valid.";
    const Case cases[] = {
        {"variables doubling 26 times (1 KB that would grow to gigabytes)",
         {"/q", "/i", "doubling.xml"},
         {"Could not load file : 'doubling.xml' (the value of variable 'v16' grows beyond 1 MB when its variables "
          "are expanded)",
          notValid}},
        {"a 50 MB text",
         {"/q", "/i", "big.xml"},
         {"Failed to parse xml: big.xml (the file is larger than 16 MB)", notValid}},
        {"elements nested 100,000 deep", {"/q", "/i", "deep.xml"}, {"Failed to parse xml: deep.xml", notValid}},
        {"a pipe as the product",
         {"/q", "/i", "fifo.xml"},
         {"Failed to parse xml: fifo.xml (the file is not a regular file)", notValid}},
        {"a link loop as the product", {"/q", "/i", "loop-a.xml"}, {"Failed to parse xml: loop-a.xml", notValid}},
        {"a pipe as the answer file",
         {"/q", "/i", "piped.xml"},
         {"Could not open file : 'piped.ans' (the file is not a regular file)", notValid}},
        {"a link to /dev/zero as the answer file",
         {"/q", "/i", "zeroed.xml"},
         {"Could not open file : 'zeroed.ans' (the file is not a regular file)", notValid}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        simwin::testing::TempMachine fresh;  // a clean event log per case
        ASSERT_TRUE(simwin::createDirectory("C:\\media"));
        // The files of the first machine, through their host path.
        ASSERT_TRUE(simwin::setCurrentDirectory(simwin::toWindowsPath(media)));
        const Measured m = Quorvane(c.args);
        EXPECT_EQ(m.code, kStartFailed) << m.err;
        EXPECT_EQ(Errors(), c.messages);
        EXPECT_LT(m.cpuSeconds, 5.0) << "took " << m.cpuSeconds << " s of processor time";
        EXPECT_LT(m.peakKilobytes, 250 * 1024) << "peak memory " << m.peakKilobytes << " KB";
        std::printf("hostile input: %-62s %5.2f s (processor %5.2f s), peak %4ld MB\n", c.what, m.wallSeconds,
                    m.cpuSeconds, m.peakKilobytes / 1024);
    }
}

// The default install list of the current folder is loaded without
// validation: its depth is checked all the same, where a tree walk once
// ran out of stack.
TEST_F(HostileInputTest, DeeplyNestedDefaultInstallListIsRefusedCleanly) {
    m_machine.writeFile("C:\\media\\QVN_install_list.xml", Nested(100000));
    const Measured m = Quorvane({"/q"});
    EXPECT_EQ(m.code, kStartFailed) << m.err;
    EXPECT_EQ(Errors(), (Strings{"Could not load file : 'QVN_install_list.xml' (elements nested deeper than 256 "
                                 "levels)",
                                 "Installation can't be performed.\nThe XML config file does not exist or is not "
                                 "valid."}));
    EXPECT_LT(m.peakKilobytes, 250 * 1024);
    std::printf("hostile input: %-62s %5.2f s, peak %4ld MB\n", "default install list nested 100,000 deep",
                m.wallSeconds, m.peakKilobytes / 1024);
}

TEST_F(HostileInputTest, APipeAsThePasswordKeyFileIsRefused) {
    const std::string fifo = m_machine.root() + "/key.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Measured m = Quorvane({"/p", "secret"}, {"QVN_PASSWORD_KEY_FILE=" + fifo});
    EXPECT_EQ(m.code, kStartFailed);
    EXPECT_NE(m.err.find("(the file is not a regular file)"), std::string::npos) << m.err;
    EXPECT_LT(m.cpuSeconds, 5.0);
}

// Values with the characters cmd and PowerShell read specially, given as a
// switch's value, through an answer file and through a variable, reach a
// batch file and a PowerShell script each as one argument; no other program
// runs.
TEST_F(HostileInputTest, ValuesCannotStartASecondCommand) {
    const Strings values = {
        "a; C:\\media\\other.exe",      "b & C:\\media\\other.exe && C:\\media\\other.exe || C:\\media\\other.exe",
        "c | C:\\media\\other.exe",     "d ^& \"e\" & C:\\media\\other.exe",
        "it's $(C:\\media\\other.exe)",
    };
    const std::string recorder =
        "#!/bin/sh\n"
        "{ for a in \"$@\"; do printf '%s\\036' \"$a\"; done; printf '\\n'; } >> \"$0.args\"\n"
        "exit 0\n";
    for (const char* file : {"setup.bat", "setup.ps1", "other.exe"}) {
        m_machine.writeFile(std::string("C:\\media\\") + file, recorder, true);
    }
    // Switch values straight from the product, one through a variable the
    // answer file sets, one through a variable of the product.
    std::string switches = "   <installSwitches>\n";
    for (size_t i = 0; i < values.size(); ++i) {
        switches += "    <switch name=\"/v" + std::to_string(i) + "\" valueOnly=\"yes\" type=\"string\">" +
                    simwin::testing::xmlEscaped(values[i]) + "</switch>\n";
    }
    switches +=
        "    <switch name=\"/a\" valueOnly=\"yes\" type=\"string\">${answered}</switch>\n"
        "    <switch name=\"/w\" valueOnly=\"yes\" type=\"string\">${declared}</switch>\n"
        "   </installSwitches>\n";
    const std::string variables =
        " <variables>\n  <var name=\"answered\">harmless</var>\n"
        "  <var name=\"declared\">" +
        simwin::testing::xmlEscaped("w | C:\\media\\other.exe & 'x'") + "</var>\n </variables>\n";
    std::string apps;
    for (const char* file : {"setup.bat", "setup.ps1"}) {
        apps += "  <app><AppName>" + std::string(file) + "</AppName><install>true</install><filePath>" + file +
                "</filePath>\n" + switches + "  </app>\n";
    }
    m_machine.writeFile("C:\\media\\prod.xml", Product(apps, variables));
    m_machine.writeFile("C:\\media\\prod.ans",
                        "answered = v; C:\\media\\other.exe & \"q\" | $(C:\\media\\other.exe)\n");

    const Measured m = Quorvane({"/q", "/i", "prod.xml"});
    EXPECT_EQ(m.code, 0u) << m.err;
    Strings expected = values;
    expected.push_back("v; C:\\media\\other.exe & \"q\" | $(C:\\media\\other.exe)");
    expected.push_back("w | C:\\media\\other.exe & 'x'");
    for (const char* file : {"setup.bat", "setup.ps1"}) {
        std::istringstream lines(m_machine.readFile(std::string("C:\\media\\") + file + ".args"));
        std::vector<Strings> starts;
        for (std::string line; std::getline(lines, line);) {
            Strings args;
            std::istringstream records(line);
            for (std::string arg; std::getline(records, arg, '\036');) args.push_back(arg);
            starts.push_back(args);
        }
        ASSERT_EQ(starts.size(), 1u) << file;
        EXPECT_EQ(starts[0], expected) << file;
    }
    EXPECT_EQ(m_machine.readFile("C:\\media\\other.exe.args"), "") << "a value started another program";
    for (const auto& entry : simwin::readProcessJournal()) {
        EXPECT_EQ(entry.programPath.find("other.exe"), std::string::npos) << entry.commandLine;
    }
}

// The work folder another user made, one left open to everyone, and name
// prefixes that would split the list's path.
TEST_F(HostileInputTest, WorkFolderAndPrefixCases) {
    m_machine.writeFile("C:\\media\\a.exe", "#!/bin/sh\nexit 0\n", true);
    m_machine.writeFile("C:\\media\\prod.xml", Product("  <app><AppName>A</AppName><install>true</install>"
                                                       "<filePath>a.exe</filePath></app>\n"));
    const std::string work = simwin::toHostPath("C:\\QVN");
    const std::string noFolder = "Could not create directory for QVN files :C:\\QVN";

    // Open to everyone, but the user's own: closed to others, and used.
    ASSERT_EQ(::mkdir(work.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(work.c_str(), 0777), 0);
    EXPECT_EQ(Quorvane({"/q", "/i", "prod.xml"}).code, 0u);
    struct stat st {};
    ASSERT_EQ(::stat(work.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Another user's: refused, nothing written into it.
    ASSERT_EQ(::rmdir(work.c_str()), 0);
    std::string foreign;
    if (::geteuid() == 0) {
        ASSERT_EQ(::mkdir(work.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(work.c_str(), 0777), 0);
        ASSERT_EQ(::chown(work.c_str(), 65534, 65534), 0);
        foreign = work;
    } else {
        // A link to a folder that root owns stands for one another user made.
        ASSERT_EQ(::symlink("/usr/share", work.c_str()), 0);
    }
    const size_t errorsBefore = Errors().size();
    const Measured refused = Quorvane({"/q", "/i", "prod.xml"});
    EXPECT_EQ(refused.code, kStartFailed);
    const Strings errors = Errors();
    ASSERT_GT(errors.size(), errorsBefore);
    EXPECT_EQ(errors[errorsBefore], noFolder);
    if (!foreign.empty()) {
        EXPECT_EQ(Entries("C:\\QVN"), Strings{}) << "written into another user's folder";
        ASSERT_EQ(::stat(work.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0777u) << "another user's folder is left as it is";
        ASSERT_EQ(::rmdir(work.c_str()), 0);
    } else {
        ASSERT_EQ(::unlink(work.c_str()), 0);
    }

    // Prefixes with the characters that split a path or a command.
    for (const char* prefix : {"lab;x", "lab,x", "lab=x", "..\\up", "a b"}) {
        SCOPED_TRACE(prefix);
        const size_t before = Errors().size();
        const Measured m = Quorvane({"/q", "/n", prefix, "/i", "prod.xml"});
        EXPECT_EQ(m.code, kStartFailed);
        const Strings after = Errors();
        ASSERT_GT(after.size(), before);
        EXPECT_EQ(after[before].rfind(std::string("The name prefix '") + prefix + "' is not valid", 0), 0u)
            << after[before];
        EXPECT_EQ(Entries("C:\\QVN"), Strings{});
    }
}

}  // namespace
