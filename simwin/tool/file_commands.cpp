// `simwin drive|dir|attrib|mkpe|filever|now|ticks`: the machine's drives,
// listings, attributes, program-file versions and clock, for fixtures and
// tests.
#include "file_commands.h"

#include "simwin/clock.h"
#include "simwin/drives.h"
#include "simwin/file_version.h"
#include "simwin/files.h"
#include "simwin/paths.h"
#include "simwin/text.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <optional>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return 1;
}

// "D:" or "D:\" -> 'D'.
std::optional<char> driveLetter(const std::string& text) {
    const bool form = (text.size() == 2 || (text.size() == 3 && text[2] == '\\')) && text[1] == ':';
    if (!form) return std::nullopt;
    const char c = text[0];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return std::nullopt;
    return static_cast<char>(c & ~0x20);
}

// A byte count for --free, or "host".
bool parseFree(const std::string& text, std::optional<uint64_t>* value) {
    if (simwin::iequals(text, "host")) {
        value->reset();
        return true;
    }
    uint64_t n = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || n > static_cast<uint64_t>(LLONG_MAX)) {
        return false;
    }
    *value = n;
    return true;
}

int driveCommand(const std::vector<std::string>& args) {
    if (args.empty()) {
        for (const auto& d : simwin::listDrives()) {
            uint64_t freeBytes = 0, total = 0, totalFree = 0;
            const std::string root = std::string(1, d.letter) + ":\\";
            const bool known = simwin::getDiskFreeSpaceEx(root, &freeBytes, &total, &totalFree);
            std::printf("%c: %-9s %s%s\n", d.letter, simwin::driveTypeName(d.type).c_str(),
                        known ? std::to_string(freeBytes).c_str() : "?", d.freeBytes ? "" : " (host)");
        }
        return 0;
    }
    const std::string verb = simwin::toLowerAscii(args[0]);
    const char* usage =
        "usage: simwin drive [add L: fixed|removable|cdrom|remote|ramdisk [--free BYTES] | set L: --free BYTES|host "
        "| remove L:]";
    if (args.size() < 2) return fail(usage);
    const auto letter = driveLetter(args[1]);
    if (!letter) return fail("\"" + args[1] + "\" is not a drive: write it as a letter and a colon, such as D:");

    // --free BYTES after the fixed words.
    std::optional<uint64_t> freeBytes;
    bool freeGiven = false;
    auto readOptions = [&](size_t from) -> std::string {
        for (size_t i = from; i < args.size(); ++i) {
            if (args[i] == "--free" && i + 1 < args.size()) {
                if (!parseFree(args[i + 1], &freeBytes)) return "\"" + args[i + 1] + "\" is not a number of bytes";
                freeGiven = true;
                ++i;
            } else {
                return std::string("unexpected \"") + args[i] + "\"\n" + usage;
            }
        }
        return "";
    };

    std::string why;
    if (verb == "add") {
        if (args.size() < 3) return fail(usage);
        const auto type = simwin::driveTypeFromName(args[2]);
        if (!type) return fail("\"" + args[2] + "\" is not a drive type (fixed, removable, cdrom, remote, ramdisk)");
        if (std::string bad = readOptions(3); !bad.empty()) return fail(bad);
        why = simwin::addDrive(*letter, *type, freeBytes);
    } else if (verb == "set") {
        if (std::string bad = readOptions(2); !bad.empty()) return fail(bad);
        if (!freeGiven) return fail(usage);
        why = simwin::setDriveFreeSpace(*letter, freeBytes);
    } else if (verb == "remove") {
        if (args.size() != 2) return fail(usage);
        why = simwin::removeDrive(*letter);
    } else {
        return fail(usage);
    }
    return why.empty() ? 0 : fail(why);
}

int dirCommand(const std::vector<std::string>& args) {
    unsigned what = simwin::FIND_FILES | simwin::FIND_FOLDERS;
    std::string pattern;
    for (const auto& a : args) {
        if (simwin::iequals(a, "/a")) {
            what = simwin::FIND_EVERYTHING;
        } else if (pattern.empty()) {
            pattern = a;
        } else {
            return fail("usage: simwin dir [/a] PATTERN");
        }
    }
    if (pattern.empty()) return fail("usage: simwin dir [/a] PATTERN");
    std::vector<simwin::FindData> found;
    if (const simwin::DWORD rc = simwin::findFiles(pattern, what, &found)) {
        return fail(pattern + ": " + simwin::fileErrorText(rc));
    }
    for (const auto& f : found) {
        const bool folder = (f.attributes & simwin::FILE_ATTRIBUTE_DIRECTORY) != 0;
        std::printf("%s%s\n", f.name.c_str(), folder && f.name != "." && f.name != ".." ? "\\" : "");
    }
    return 0;
}

int attribCommand(const std::vector<std::string>& args) {
    simwin::DWORD set = 0, clear = 0;
    std::string path;
    for (const auto& a : args) {
        if (a.size() == 2 && (a[0] == '+' || a[0] == '-')) {
            simwin::DWORD bit = 0;
            switch (a[1] | 0x20) {
                case 'h':
                    bit = simwin::FILE_ATTRIBUTE_HIDDEN;
                    break;
                case 's':
                    bit = simwin::FILE_ATTRIBUTE_SYSTEM;
                    break;
                case 'r':
                    bit = simwin::FILE_ATTRIBUTE_READONLY;
                    break;
                default:
                    return fail("\"" + a + "\" is not an attribute (+h -h +s -s +r -r)");
            }
            (a[0] == '+' ? set : clear) |= bit;
        } else if (path.empty()) {
            path = a;
        } else {
            return fail("usage: simwin attrib [+h|-h] [+s|-s] [+r|-r] WINPATH");
        }
    }
    if (path.empty()) return fail("usage: simwin attrib [+h|-h] [+s|-s] [+r|-r] WINPATH");
    simwin::DWORD attributes = 0;
    if (const simwin::DWORD rc = simwin::getFileAttributes(path, &attributes)) {
        return fail(path + ": " + simwin::fileErrorText(rc));
    }
    if (set || clear) {
        const simwin::DWORD wanted = (attributes | set) & ~clear;
        if (const simwin::DWORD rc = simwin::setFileAttributes(path, wanted)) {
            return fail(path + ": " + simwin::fileErrorText(rc));
        }
        return 0;
    }
    auto flag = [&](simwin::DWORD bit, char letter) { return (attributes & bit) ? letter : ' '; };
    std::printf("%c%c%c%c  %s\n", flag(simwin::FILE_ATTRIBUTE_ARCHIVE, 'A'), flag(simwin::FILE_ATTRIBUTE_SYSTEM, 'S'),
                flag(simwin::FILE_ATTRIBUTE_HIDDEN, 'H'), flag(simwin::FILE_ATTRIBUTE_READONLY, 'R'),
                simwin::getFullPathName(path).c_str());
    return 0;
}

int mkpeCommand(const std::vector<std::string>& args) {
    if (args.size() != 2) return fail("usage: simwin mkpe WINPATH VERSION");
    const simwin::DWORD rc = simwin::writeVersionedProgram(args[0], args[1]);
    if (rc == simwin::ERROR_INVALID_PARAMETER) {
        return fail("\"" + args[1] + "\" is not a version: one to four numbers from 0 to 65535 joined by dots");
    }
    if (rc) return fail(args[0] + ": " + simwin::fileErrorText(rc));
    return 0;
}

int fileverCommand(const std::vector<std::string>& args) {
    if (args.size() != 1) return fail("usage: simwin filever WINPATH");
    simwin::FileVersionInfo info;
    const simwin::DWORD rc = simwin::getFileVersionInfo(args[0], &info);
    if (rc == simwin::ERROR_BAD_FORMAT) return fail(args[0] + ": not a program file");
    if (rc == simwin::ERROR_RESOURCE_TYPE_NOT_FOUND || rc == simwin::ERROR_RESOURCE_DATA_NOT_FOUND) {
        return fail(args[0] + ": no version information");
    }
    if (rc) return fail(args[0] + ": " + simwin::fileErrorText(rc));
    std::printf("%s\n", simwin::getFileVersion(args[0]).c_str());
    return 0;
}

}  // namespace

bool isFileCommand(const std::string& command) {
    for (const char* c : {"drive", "dir", "attrib", "mkpe", "filever", "now", "ticks"}) {
        if (command == c) return true;
    }
    return false;
}

int runFileCommand(const std::string& command, const std::vector<std::string>& args) {
    if (command == "drive") return driveCommand(args);
    if (command == "dir") return dirCommand(args);
    if (command == "attrib") return attribCommand(args);
    if (command == "mkpe") return mkpeCommand(args);
    if (command == "filever") return fileverCommand(args);
    if (!args.empty()) return fail("usage: simwin " + command);
    if (command == "now") {
        std::printf("%s\n", simwin::formatGeneralDateTime(simwin::getLocalTime()).c_str());
    } else {
        std::printf("%u\n", simwin::getTickCount());
    }
    return 0;
}
