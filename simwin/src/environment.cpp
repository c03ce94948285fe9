// The Windows environment over the host's: case-insensitive names and the
// machine's defaults where the host has none.
#include "simwin/environment.h"

#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/text.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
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

std::vector<std::pair<std::string, std::string>> machineDefaults() {
    const std::string user = getSetting("user_name", "Operator");
    const std::string profile = "C:\\Users\\" + user;
    const std::string temp = profile + "\\AppData\\Local\\Temp";
    const bool is64 = is64BitMachine();
    const bool wow64 = isWow64Process();
    // A 32-bit program on a 64-bit Windows is told the (x86) folders.
    const std::string programFiles = wow64 ? "C:\\Program Files (x86)" : "C:\\Program Files";
    std::vector<std::pair<std::string, std::string>> d = {
        {"windir", "C:\\Windows"},
        {"SystemRoot", "C:\\Windows"},
        {"SystemDrive", "C:"},
        {"ProgramFiles", programFiles},
        {"CommonProgramFiles", programFiles + "\\Common Files"},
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
        d.emplace_back("ProgramW6432", "C:\\Program Files");
        d.emplace_back("CommonProgramW6432", "C:\\Program Files\\Common Files");
    }
    if (wow64) d.emplace_back("PROCESSOR_ARCHITEW6432", "AMD64");
    return d;
}

}  // namespace

std::optional<std::string> getEnv(const std::string& name) {
    if (name.empty() || name.find('=') != std::string::npos) return std::nullopt;
    {
        std::lock_guard lock(g_envMutex);
        if (const auto n = hostName(name)) return std::string(std::getenv(n->c_str()));
    }
    for (const auto& [n, v] : machineDefaults()) {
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
}

void unsetEnv(const std::string& name) {
    if (name.empty() || name.find('=') != std::string::npos) return;
    std::lock_guard lock(g_envMutex);
    while (const auto n = hostName(name)) unsetenv(n->c_str());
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

std::vector<std::string> environmentBlock() {
    std::vector<std::string> block;
    std::vector<std::string> names;
    {
        std::lock_guard lock(g_envMutex);
        for (char** e = environ; e && *e; ++e) {
            const char* eq = std::strchr(*e, '=');
            if (!eq) continue;
            block.emplace_back(*e);
            names.emplace_back(*e, static_cast<size_t>(eq - *e));
        }
    }
    for (const auto& [n, v] : machineDefaults()) {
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
