#include "simwin/environment.h"

#include "simwin/machine.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace simwin;

class Environment : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* n : {"SIMWIN_T_PATHLIKE", "simwin_t_pathlike", "Simwin_T_Pathlike", "SIMWIN_T_A", "SIMWIN_T_B"}) {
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
        {"%SIMWIN_T_B%.", "."},                     // defined but empty
        {"%NO_SUCH_VAR_X%", "%NO_SUCH_VAR_X%"},     // unknown: kept as written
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
    const auto block = environmentBlock();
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
    for (const auto& e : block) pathLike += e.size() > 5 && (e.compare(0, 5, "PATH=") == 0 || e.compare(0, 5, "Path=") == 0);
    EXPECT_EQ(pathLike, 1);
}

}  // namespace
