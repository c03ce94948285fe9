// The Windows environment over the host's: case-insensitive names, the
// machine's defaults where the host has none, and the Program Files folders
// of the program's bitness.
#include "simwin/environment.h"

#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/text.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string_view>
#include <utility>

extern char** environ;

namespace simwin {
namespace {

std::mutex g_envMutex;

// Name of the host variable that matches name ignoring case: the exact
// spelling first, else the first one found.
std::optional<std::string> hostName(const std::string& name) {
    if (std::getenv(name.c_str())) return name;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq) continue;
        const std::string_view n(*e, static_cast<size_t>(eq - *e));
        if (iequals(n, name)) return std::string(n);
    }
    return std::nullopt;
}

// The Program Files folders a program of that bitness is told on this
// machine (no value: the name does not exist for it).
std::optional<std::string> programFilesValue(std::string_view name, bool program32) {
    const bool is64 = is64BitMachine();
    const std::string native = "C:\\Program Files";
    const std::string folder = (is64 && program32) ? "C:\\Program Files (x86)" : native;
    if (iequals(name, "ProgramFiles")) return folder;
    if (iequals(name, "CommonProgramFiles")) return folder + "\\Common Files";
    if (!is64) return std::nullopt;
    if (iequals(name, "ProgramW6432")) return native;
    if (iequals(name, "CommonProgramW6432")) return native + "\\Common Files";
    return std::nullopt;
}

// Windows sets these for every new process by its bitness, whatever its
// starter's environment holds (a 64-bit starter's ProgramFiles would send a
// 32-bit program to the 64-bit folders); only what the program sets itself
// afterwards counts.
constexpr const char* kProgramFilesNames[] = {"ProgramFiles", "CommonProgramFiles", "ProgramW6432",
                                              "CommonProgramW6432"};
// Which of them the program has set itself (under g_envMutex).
bool g_setByProgram[std::size(kProgramFilesNames)] = {};

// Index of a name among kProgramFilesNames, or -1.
int programFilesIndex(std::string_view name) {
    for (size_t i = 0; i < std::size(kProgramFilesNames); ++i) {
        if (iequals(name, kProgramFilesNames[i])) return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::pair<std::string, std::string>> machineDefaults(bool program32) {
    const std::string user = getSetting("user_name", "Operator");
    const std::string profile = "C:\\Users\\" + user;
    const std::string temp = profile + "\\AppData\\Local\\Temp";
    const bool is64 = is64BitMachine();
    const bool wow64 = is64 && program32;
    std::vector<std::pair<std::string, std::string>> d = {
        {"windir", "C:\\Windows"},
        {"SystemRoot", "C:\\Windows"},
        {"SystemDrive", "C:"},
        {"ProgramData", "C:\\ProgramData"},
        {"ALLUSERSPROFILE", "C:\\ProgramData"},
        {"PUBLIC", "C:\\Users\\Public"},
        {"COMPUTERNAME", getSetting("computer_name", "SIMWIN-PC")},
        {"USERNAME", user},
        {"USERDOMAIN", getSetting("computer_name", "SIMWIN-PC")},
        {"USERPROFILE", profile},
        {"HOMEDRIVE", "C:"},
        {"HOMEPATH", "\\Users\\" + user},
        {"APPDATA", profile + "\\AppData\\Roaming"},
        {"LOCALAPPDATA", profile + "\\AppData\\Local"},
        {"TEMP", temp},
        {"TMP", temp},
        {"ComSpec", "C:\\Windows\\System32\\cmd.exe"},
        {"PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"},
        {"OS", "Windows_NT"},
        {"PROCESSOR_ARCHITECTURE", (is64 && !wow64) ? "AMD64" : "x86"},
    };
    if (is64) {
        d.emplace_back("ProgramFiles(x86)", "C:\\Program Files (x86)");
        d.emplace_back("CommonProgramFiles(x86)", "C:\\Program Files (x86)\\Common Files");
    }
    if (wow64) d.emplace_back("PROCESSOR_ARCHITEW6432", "AMD64");
    return d;
}

}  // namespace

std::optional<std::string> getEnv(const std::string& name) {
    if (name.empty() || name.find('=') != std::string::npos) return std::nullopt;
    bool byBitness = false;
    {
        std::lock_guard lock(g_envMutex);
        const int folder = programFilesIndex(name);
        byBitness = folder >= 0 && !g_setByProgram[folder];
        if (!byBitness) {
            if (const auto n = hostName(name)) return std::string(std::getenv(n->c_str()));
        }
    }
    if (byBitness) return programFilesValue(name, programIs32Bit());
    for (const auto& [n, v] : machineDefaults(programIs32Bit())) {
        if (iequals(n, name)) return v;
    }
    return std::nullopt;
}

void setEnv(const std::string& name, const std::string& value) {
    if (name.empty() || name.find('=') != std::string::npos) return;
    std::lock_guard lock(g_envMutex);
    // Keep the spelling of a variable that exists already (PATH stays PATH
    // when a program sets "Path"), and leave no second spelling behind.
    const std::string target = hostName(name).value_or(name);
    std::vector<std::string> others;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq) continue;
        std::string n(*e, static_cast<size_t>(eq - *e));
        if (n != target && iequals(n, name)) others.push_back(std::move(n));
    }
    for (const auto& n : others) unsetenv(n.c_str());
    setenv(target.c_str(), value.c_str(), 1);
    if (const int folder = programFilesIndex(name); folder >= 0) g_setByProgram[folder] = true;
}

void unsetEnv(const std::string& name) {
    if (name.empty() || name.find('=') != std::string::npos) return;
    std::lock_guard lock(g_envMutex);
    while (const auto n = hostName(name)) unsetenv(n->c_str());
    // The machine's value again, as for every name the machine has one of.
    if (const int folder = programFilesIndex(name); folder >= 0) g_setByProgram[folder] = false;
}

std::string expandEnvironmentStrings(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find('%', pos);
        if (open == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, open - pos);
        const size_t close = text.find('%', open + 1);
        if (close == std::string::npos) {
            out.append(text, open, std::string::npos);
            break;
        }
        const std::string name = text.substr(open + 1, close - open - 1);
        const auto value = name.empty() ? std::nullopt : getEnv(name);
        if (value) {
            out += *value;
            pos = close + 1;
        } else {
            // Unknown names stay as written; the closing percent sign may
            // open the next reference ("%NOPE%PATH%" keeps "%NOPE" and
            // expands %PATH%).
            out.append(text, open, close - open);
            pos = close;
        }
    }
    return out;
}

std::vector<std::string> environmentBlock(bool for32BitProgram) {
    std::vector<std::string> block;
    std::vector<std::string> names;
    {
        std::lock_guard lock(g_envMutex);
        for (char** e = environ; e && *e; ++e) {
            const char* eq = std::strchr(*e, '=');
            if (!eq) continue;
            const std::string_view name(*e, static_cast<size_t>(eq - *e));
            if (programFilesIndex(name) >= 0) continue;
            block.emplace_back(*e);
            names.emplace_back(name);
        }
    }
    for (const char* name : kProgramFilesNames) {
        if (const auto value = programFilesValue(name, for32BitProgram))
            block.push_back(std::string(name) + "=" + *value);
    }
    for (const auto& [n, v] : machineDefaults(for32BitProgram)) {
        bool present = false;
        for (const auto& existing : names) {
            if (iequals(existing, n)) {
                present = true;
                break;
            }
        }
        if (!present) block.push_back(n + "=" + v);
    }
    return block;
}

}  // namespace simwin
