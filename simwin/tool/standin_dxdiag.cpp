// dxdiag.exe: writes the DirectX diagnostic text report of the machine.
//
//   dxdiag /t FILE      the text report into FILE
//   dxdiag FILE         the same (the older, plain form)
// /whql:on|off, /64bit and /dontskip are taken and change nothing. The report
// names the system from the registry and the DirectX version from
// HKLM\SOFTWARE\Microsoft\DirectX "Version" (4.09.00.0904 reads
// "DirectX 9.0c (4.09.0000.0904)"); without that value the report has no
// DirectX Version line. Text in the ANSI code page with CR LF line ends.
#include "standins_internal.h"

#include "simwin/files.h"
#include "simwin/machine.h"
#include "simwin/process.h"
#include "simwin/registry.h"
#include "simwin/text.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace standins {

namespace {

const char* const kUsage =
    "Usage: dxdiag [/whql:on|/whql:off] [/64bit] [/dontskip] [/t FILE | FILE]\n"
    "  /t FILE   save the text report to FILE\n"
    "(the diagnostic window itself is not part of this machine)\n";

std::optional<std::string> stringValue(const std::string& keyPath, const std::string& name) {
    simwin::HKEY key = nullptr;
    if (simwin::regOpenKeyEx(simwin::HKEY_LOCAL_MACHINE, keyPath, simwin::KEY_READ, &key) != simwin::ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::string value;
    const auto rc = simwin::regGetString(key, name, &value);
    simwin::regCloseKey(key);
    if (rc != simwin::ERROR_SUCCESS) return std::nullopt;
    return value;
}

std::string padded(const std::string& digits, size_t width) {
    return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

// "4.09.00.0904" -> "DirectX 9.0c (4.09.0000.0904)"; any other text as it is.
std::string directXName(const std::string& version) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= version.size()) {
        size_t dot = version.find('.', start);
        if (dot == std::string::npos) dot = version.size();
        parts.push_back(version.substr(start, dot - start));
        start = dot + 1;
    }
    if (parts.size() != 4 || parts[0] != "4") return version;
    for (const auto& p : parts) {
        if (!isDigits(p, 4)) return version;
    }
    const int major = std::stoi(parts[1]);
    const int minor = std::stoi(parts[2]);
    const int build = std::stoi(parts[3]);
    // The lettered releases of the versions that had them.
    std::string letter;
    if (major == 9 && minor == 0) {
        letter = build >= 903 ? "c" : build == 902 ? "b" : build == 901 ? "a" : "";
    } else if (major == 7 && minor == 0 && build == 716) {
        letter = "a";
    }
    return "DirectX " + std::to_string(major) + "." + std::to_string(minor) + letter + " (4." + padded(parts[1], 2) +
           "." + padded(parts[2], 4) + "." + padded(parts[3], 4) + ")";
}

// "2007-03-07T10:21:33" -> "3/7/2007, 10:21:33", as dxdiag stamps its report.
std::string reportTime(const std::string& iso) {
    if (iso.size() < 19) return iso;
    const int month = std::stoi(iso.substr(5, 2));
    const int day = std::stoi(iso.substr(8, 2));
    return std::to_string(month) + "/" + std::to_string(day) + "/" + iso.substr(0, 4) + ", " + iso.substr(11, 8);
}

std::string report() {
    const std::string nt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    const std::string product = stringValue(nt, "ProductName").value_or("Windows");
    const std::string version = stringValue(nt, "CurrentVersion").value_or("");
    const std::string build = stringValue(nt, "CurrentBuildNumber").value_or("");
    const std::string servicePack = stringValue(nt, "CSDVersion").value_or("");
    std::string system = product + " (" + version + ", Build " + build + ")";
    if (!servicePack.empty()) system += " " + servicePack;

    std::vector<std::string> lines = {
        "------------------",
        "System Information",
        "------------------",
        "Time of this report: " + reportTime(simwin::machineTime()),
        "       Machine name: " + simwin::getSetting("computer_name", "SIMWIN-PC"),
        "   Operating System: " + system,
        "           Language: English (Regional Setting: English)",
        "System Manufacturer: Simwin",
        "       System Model: Simulated machine",
    };
    if (const auto directx = stringValue("SOFTWARE\\Microsoft\\DirectX", "Version")) {
        lines.push_back("    DirectX Version: " + directXName(*directx));
    }
    lines.push_back("     DxDiag Version: 6.01.7601.17514 32bit");
    lines.push_back("");
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return simwin::utf8ToAnsi(text);
}

}  // namespace

int runDxdiag(const std::string& commandLine) {
    auto args = simwin::commandLineToArgv(commandLine);
    if (!args.empty()) args.erase(args.begin());
    std::optional<std::string> file;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string lower = simwin::toLowerAscii(args[i]);
        if (lower == "/whql:on" || lower == "/whql:off" || lower == "/64bit" || lower == "/dontskip") continue;
        if (lower == "/?" || lower == "-?") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (lower == "/t" && i + 1 < args.size() && !file) {
            file = args[++i];
            continue;
        }
        if (!lower.empty() && lower[0] != '/' && !file) {
            file = args[i];
            continue;
        }
        std::fprintf(stderr, "dxdiag: invalid argument: %s\n%s", args[i].c_str(), kUsage);
        return 87;  // ERROR_INVALID_PARAMETER
    }
    if (!file) {
        std::fputs(kUsage, stderr);
        return 87;
    }
    const simwin::DWORD error = simwin::writeFile(*file, report());
    if (error != 0) {
        std::fprintf(stderr, "dxdiag: cannot write %s: %s\n", file->c_str(), simwin::fileErrorText(error).c_str());
        return static_cast<int>(error);
    }
    return 0;
}

}  // namespace standins
