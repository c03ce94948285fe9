#include "simwin/environment.h"

#include "simwin/machine.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"
#include "simwin/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace simwin;

// The block a child of the running program's own bitness gets.
std::vector<std::string> ownBlock() { return environmentBlock(programIs32Bit()); }

class Environment : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* n :
             {"SIMWIN_T_PATHLIKE", "simwin_t_pathlike", "Simwin_T_Pathlike", "SIMWIN_T_A", "SIMWIN_T_B"}) {
            unsetenv(n);
        }
        setProgramIs32Bit(false);
    }
    simwin::testing::TempMachine m;
};

TEST_F(Environment, NamesIgnoreCaseAndKeepTheExistingSpelling) {
    setenv("SIMWIN_T_PATHLIKE", "one", 1);
    EXPECT_EQ(getEnv("simwin_t_pathlike").value_or("?"), "one");
    setEnv("Simwin_T_Pathlike", "two");
    EXPECT_STREQ(std::getenv("SIMWIN_T_PATHLIKE"), "two");
    EXPECT_EQ(std::getenv("Simwin_T_Pathlike"), nullptr);
    // Two host spellings at once collapse into one.
    setenv("simwin_t_pathlike", "low", 1);
    setEnv("SIMWIN_T_PATHLIKE", "three");
    EXPECT_EQ(std::getenv("simwin_t_pathlike"), nullptr);
    EXPECT_EQ(getEnv("SiMwIn_T_pAtHlIkE").value_or("?"), "three");
    unsetEnv("simwin_t_PATHLIKE");
    EXPECT_FALSE(getEnv("SIMWIN_T_PATHLIKE").has_value());
    EXPECT_FALSE(getEnv("").has_value());
    EXPECT_FALSE(getEnv("A=B").has_value());
}

TEST_F(Environment, MachineDefaultsFillWhatTheHostLacks) {
    const std::pair<const char*, const char*> defaults[] = {
        {"windir", "C:\\Windows"},
        {"SYSTEMROOT", "C:\\Windows"},
        {"SystemDrive", "C:"},
        {"ProgramFiles", "C:\\Program Files"},
        {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
        {"CommonProgramFiles", "C:\\Program Files\\Common Files"},
        {"COMPUTERNAME", "SIMWIN-PC"},
        {"ComSpec", "C:\\Windows\\System32\\cmd.exe"},
        {"USERPROFILE", "C:\\Users\\Operator"},
        {"ALLUSERSPROFILE", "C:\\ProgramData"},
        {"PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"},
    };
    for (const auto& [name, value] : defaults) {
        if (std::getenv(name)) continue;  // the host's own value wins
        EXPECT_EQ(getEnv(name).value_or("?"), value) << name;
    }
    if (!std::getenv("TEMP") && !std::getenv("temp")) {
        EXPECT_EQ(getEnv("TEMP").value_or("?"), "C:\\Users\\Operator\\AppData\\Local\\Temp");
        EXPECT_EQ(getEnv("tmp").value_or("?"), "C:\\Users\\Operator\\AppData\\Local\\Temp");
    }
    setSetting("user_name", "Installer");
    setSetting("computer_name", "BUILD01");
    if (!std::getenv("USERNAME")) {
        EXPECT_EQ(getEnv("username").value_or("?"), "Installer");
    }
    EXPECT_EQ(getEnv("COMPUTERNAME").value_or("?"), "BUILD01");
    setEnv("windir", "D:\\WINNT");
    EXPECT_EQ(getEnv("WINDIR").value_or("?"), "D:\\WINNT");
    unsetEnv("windir");
}

TEST_F(Environment, A32BitProgramIsToldThe32BitFolders) {
    setProgramIs32Bit(true);
    EXPECT_EQ(getEnv("ProgramFiles").value_or("?"), "C:\\Program Files (x86)");
    EXPECT_EQ(getEnv("ProgramW6432").value_or("?"), "C:\\Program Files");
    EXPECT_EQ(getEnv("PROCESSOR_ARCHITECTURE").value_or("?"), "x86");
    EXPECT_EQ(getEnv("PROCESSOR_ARCHITEW6432").value_or("?"), "AMD64");
    setSetting("is64bit", "0");
    EXPECT_EQ(getEnv("ProgramFiles").value_or("?"), "C:\\Program Files");
    EXPECT_FALSE(getEnv("ProgramFiles(x86)").has_value());
}

// The Program Files names by the machine and the program's bitness, as the
// program itself reads them and as a child of either bitness gets them,
// whatever the starter's environment held for them.
struct FoldersCase {
    bool machine64;
    bool program32;
    const char* programFiles;
    const char* common;
    const char* w6432;  // nullptr: the name does not exist
    const char* commonW6432;
};

const char* const kFolderNames[] = {"ProgramFiles", "CommonProgramFiles", "ProgramW6432", "CommonProgramW6432"};

class ProgramFilesFolders : public Environment {
protected:
    void TearDown() override {
        for (const char* n : kFolderNames) {
            unsetEnv(n);
            unsetenv(n);
        }
        Environment::TearDown();
    }
    // What a starter hands down, as host variables (none: no such names).
    static void starter(const std::vector<std::string>& values) {
        for (size_t i = 0; i < std::size(kFolderNames); ++i) {
            if (i < values.size()) {
                setenv(kFolderNames[i], values[i].c_str(), 1);
            } else {
                unsetenv(kFolderNames[i]);
            }
        }
    }
    static std::vector<std::string> expected(const FoldersCase& c) {
        return {c.programFiles, c.common, c.w6432 ? c.w6432 : "(none)", c.commonW6432 ? c.commonW6432 : "(none)"};
    }
    static std::vector<std::string> seen() {
        std::vector<std::string> values;
        for (const char* n : kFolderNames) values.push_back(getEnv(n).value_or("(none)"));
        return values;
    }
    static std::vector<std::string> inBlock(const std::vector<std::string>& block) {
        std::vector<std::string> values;
        for (const char* n : kFolderNames) {
            std::vector<std::string> found;
            for (const auto& e : block) {
                if (e.size() > std::strlen(n) && e[std::strlen(n)] == '=' && iequals(e.substr(0, std::strlen(n)), n)) {
                    found.push_back(e.substr(std::strlen(n) + 1));
                }
            }
            values.push_back(found.empty() ? "(none)" : found.size() == 1 ? found[0] : "(twice)");
        }
        return values;
    }
};

TEST_F(ProgramFilesFolders, ByTheProgramsBitnessWhateverTheStarterSays) {
    const FoldersCase cases[] = {
        {true, true, "C:\\Program Files (x86)", "C:\\Program Files (x86)\\Common Files", "C:\\Program Files",
         "C:\\Program Files\\Common Files"},
        {true, false, "C:\\Program Files", "C:\\Program Files\\Common Files", "C:\\Program Files",
         "C:\\Program Files\\Common Files"},
        {false, true, "C:\\Program Files", "C:\\Program Files\\Common Files", nullptr, nullptr},
        {false, false, "C:\\Program Files", "C:\\Program Files\\Common Files", nullptr, nullptr},
    };
    const std::vector<std::string> starters[] = {
        {},  // a starter without them
        {"C:\\Program Files", "C:\\Program Files\\Common Files", "C:\\Program Files",
         "C:\\Program Files\\Common Files"},                                   // a 64-bit starter's
        {"C:\\Program Files (x86)", "C:\\Program Files (x86)\\Common Files"},  // a 32-bit starter's
        {"D:\\Apps", "D:\\Apps\\Common", "D:\\Apps64", "D:\\Apps64\\Common"},
    };
    for (const auto& c : cases) {
        setSetting("is64bit", c.machine64 ? "1" : "0");
        setProgramIs32Bit(c.program32);
        for (const auto& values : starters) {
            SCOPED_TRACE(std::string(c.machine64 ? "64" : "32") + "-bit machine, " + (c.program32 ? "32" : "64") +
                         "-bit program, starter with " + std::to_string(values.size()) + " names");
            starter(values);
            EXPECT_EQ(seen(), expected(c));
            EXPECT_EQ(expandEnvironmentStrings("%ProgramFiles%\\Outlook Express"),
                      std::string(c.programFiles) + "\\Outlook Express");
            EXPECT_EQ(inBlock(ownBlock()), expected(c)) << "a child of the same bitness";
            // A child of the other bitness gets its own folders.
            for (const auto& other : cases) {
                if (other.machine64 == c.machine64 && other.program32 != c.program32) {
                    EXPECT_EQ(inBlock(environmentBlock(other.program32)), expected(other));
                }
            }
        }
    }
}

TEST_F(ProgramFilesFolders, WhatTheProgramSetsItselfCountsUntilItUnsetsIt) {
    setProgramIs32Bit(true);
    starter({"C:\\Program Files"});
    EXPECT_EQ(getEnv("programfiles").value_or("?"), "C:\\Program Files (x86)");
    setEnv("ProgramFiles", "E:\\Mine");
    EXPECT_EQ(getEnv("PROGRAMFILES").value_or("?"), "E:\\Mine");
    setEnv("ProgramFiles", "");
    EXPECT_EQ(getEnv("ProgramFiles").value_or("?"), "") << "set empty is set";
    unsetEnv("programFiles");
    EXPECT_EQ(getEnv("ProgramFiles").value_or("?"), "C:\\Program Files (x86)");
}

// Real children on a 64-bit machine: a program in SysWOW64 is a 32-bit one,
// one in System32 a 64-bit one, one elsewhere what SIMWIN_PROGRAM_BITS hands
// down; each reads the folders of its own bitness, though this starter's
// environment says otherwise.
TEST_F(ProgramFilesFolders, ChildrenGetTheirOwnFolders) {
    setSetting("is64bit", "1");
    starter({"Q:\\Starter", "Q:\\Starter\\Common", "Q:\\Starter64", "Q:\\Starter64\\Common"});
    const std::string report = m.root() + "/folders.txt";
    const std::string script =
        "#!/bin/sh\nprintf '%s|%s|%s|%s\\n' \"${ProgramFiles-(none)}\" "
        "\"${CommonProgramFiles-(none)}\" \"${ProgramW6432-(none)}\" "
        "\"${CommonProgramW6432-(none)}\" >> '" +
        report + "'\n";
    for (const char* path :
         {"C:\\Windows\\SysWOW64\\folders.exe", "C:\\Windows\\System32\\folders.exe", "C:\\Tools\\folders.exe"}) {
        m.writeFile(path, script, true);
    }
    auto start = [](const char* commandLine) {
        StartInfo info;
        info.commandLine = commandLine;
        const ProcessResult r = createProcess(info);
        EXPECT_TRUE(r.started && r.exitCode == 0) << commandLine;
    };
    const char* const bits = std::getenv("SIMWIN_PROGRAM_BITS");
    const std::string savedBits = bits ? bits : "";
    unsetenv("SIMWIN_PROGRAM_BITS");
    start("C:\\Windows\\SysWOW64\\folders.exe");
    start("C:\\Windows\\System32\\folders.exe");
    start("C:\\Tools\\folders.exe");
    setenv("SIMWIN_PROGRAM_BITS", "32", 1);
    start("C:\\Tools\\folders.exe");
    if (bits) {
        setenv("SIMWIN_PROGRAM_BITS", savedBits.c_str(), 1);
    } else {
        unsetenv("SIMWIN_PROGRAM_BITS");
    }
    const std::string x86 = "C:\\Program Files (x86)|C:\\Program Files (x86)\\Common Files|";
    const std::string native = "C:\\Program Files|C:\\Program Files\\Common Files|";
    const std::string w6432 = "C:\\Program Files|C:\\Program Files\\Common Files\n";
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), x86 + w6432 + native + w6432 + native + w6432 + x86 + w6432);
}

struct ExpandCase {
    const char* text;
    const char* expanded;
};

TEST_F(Environment, ExpandsAsWindowsDoes) {
    setEnv("SIMWIN_T_A", "alpha");
    setEnv("SIMWIN_T_B", "");
    const ExpandCase cases[] = {
        {"%SIMWIN_T_A%", "alpha"},
        {"x%simwin_t_a%y", "xalphay"},
        {"%SIMWIN_T_A%%SIMWIN_T_A%", "alphaalpha"},
        {"%SIMWIN_T_B%.", "."},                                 // defined but empty
        {"%NO_SUCH_VAR_X%", "%NO_SUCH_VAR_X%"},                 // unknown: kept as written
        {"%NO_SUCH_VAR_X%SIMWIN_T_A%", "%NO_SUCH_VAR_Xalpha"},  // its closing sign opens the next
        {"100%", "100%"},
        {"%%", "%%"},
        {"%%SIMWIN_T_A%", "%alpha"},
        {"a % b % c", "a % b % c"},
        {"", ""},
        {"%windir%\\System32", "C:\\Windows\\System32"},
    };
    for (const auto& c : cases) {
        if (std::string(c.text).find("windir") != std::string::npos && std::getenv("windir")) continue;
        EXPECT_EQ(expandEnvironmentStrings(c.text), c.expanded) << "\"" << c.text << "\"";
    }
}

TEST_F(Environment, BlockHoldsHostVariablesAndDefaultsOnce) {
    setEnv("SIMWIN_T_A", "alpha");
    const auto block = ownBlock();
    auto count = [&](const std::string& name) {
        return std::count_if(block.begin(), block.end(), [&](const std::string& e) {
            return e.size() > name.size() && e[name.size()] == '=' && e.compare(0, name.size(), name) == 0;
        });
    };
    EXPECT_NE(std::find(block.begin(), block.end(), "SIMWIN_T_A=alpha"), block.end());
    EXPECT_EQ(count("SIMWIN_ROOT"), 1);
    if (!std::getenv("windir")) {
        EXPECT_NE(std::find(block.begin(), block.end(), "windir=C:\\Windows"), block.end());
    }
    if (!std::getenv("PATH")) return;
    int pathLike = 0;
    for (const auto& e : block)
        pathLike += e.size() > 5 && (e.compare(0, 5, "PATH=") == 0 || e.compare(0, 5, "Path=") == 0);
    EXPECT_EQ(pathLike, 1);
}

}  // namespace
