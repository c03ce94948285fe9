// `simwin reg query|add|delete|import|export`, with reg.exe's arguments and
// messages.
#include "reg_command.h"

#include "simwin/paths.h"
#include "simwin/registry.h"
#include "simwin/text.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

namespace {

using namespace simwin;

constexpr const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.";
constexpr const char* kDone = "The operation completed successfully.";
// The largest .reg file import reads: it holds the whole text, and a
// version 5.00 file takes two bytes a character, so an export of a large
// hive still fits.
constexpr size_t kMaxImportBytes = size_t(64) << 20;

struct UsageError {
    std::string message;
};

struct Options {
    std::vector<std::string> positional;
    std::optional<std::string> valueName;  // /v NAME; "" for /ve
    bool allValues = false;                // /va
    std::optional<std::string> type;       // /t
    std::optional<std::string> separator;  // /s SEP (add)
    std::optional<std::string> data;       // /d
    bool force = false;                    // /f (add, delete), /y (export)
    bool recurse = false;                  // /s (query)
    REGSAM view = 0;
};

std::string upper(const std::string& op) { return toUpperAscii(op); }

[[noreturn]] void syntax(const std::string& op, const std::string& detail = "Invalid syntax.") {
    throw UsageError{"ERROR: " + detail + "\nType \"REG " + upper(op) + " /?\" for usage."};
}

bool isSwitch(const std::string& word, const char* name) {
    return (word.size() >= 2 && (word[0] == '/' || word[0] == '-')) && iequals(word.substr(1), name);
}

Options parseOptions(const std::string& op, const std::vector<std::string>& args) {
    Options o;
    auto takeValue = [&](size_t& i) -> std::string {
        if (i + 1 >= args.size()) syntax(op);
        return args[++i];
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& w = args[i];
        if (isSwitch(w, "reg:32")) {
            o.view = KEY_WOW64_32KEY;
        } else if (isSwitch(w, "reg:64")) {
            o.view = KEY_WOW64_64KEY;
        } else if (isSwitch(w, "v") && op != "import" && op != "export") {
            if (o.valueName || o.allValues) syntax(op);
            o.valueName = takeValue(i);
        } else if (isSwitch(w, "ve") && op != "import" && op != "export") {
            if (o.valueName || o.allValues) syntax(op);
            o.valueName = "";
        } else if (isSwitch(w, "va") && op == "delete") {
            if (o.valueName) syntax(op);
            o.allValues = true;
        } else if (isSwitch(w, "t") && op == "add") {
            o.type = toUpperAscii(takeValue(i));
        } else if (isSwitch(w, "s") && op == "add") {
            o.separator = takeValue(i);
        } else if (isSwitch(w, "s") && op == "query") {
            o.recurse = true;
        } else if (isSwitch(w, "d") && op == "add") {
            o.data = takeValue(i);
        } else if (isSwitch(w, "f") && (op == "add" || op == "delete")) {
            o.force = true;
        } else if (isSwitch(w, "y") && op == "export") {
            o.force = true;
        } else if (w.size() >= 2 && (w[0] == '/' || w[0] == '-') && o.positional.size() >= 1 &&
                   !(op == "export" && o.positional.size() == 1)) {
            syntax(op, "Invalid syntax: unknown option \"" + w + "\".");
        } else {
            o.positional.push_back(w);
        }
    }
    return o;
}

struct KeyName {
    HKEY root = nullptr;
    std::string sub;
};

KeyName parseKey(const std::string& op, const std::string& text) {
    if (text.rfind("\\\\", 0) == 0) syntax(op, "Remote machines are not available.");
    KeyName k;
    const size_t slash = text.find('\\');
    k.root = parseRootName(text.substr(0, slash));
    if (!k.root) syntax(op, "Invalid key name.");
    k.sub = slash == std::string::npos ? std::string() : text.substr(slash + 1);
    return k;
}

struct Key {
    HKEY h = nullptr;
    ~Key() {
        if (h) regCloseKey(h);
    }
};

int failure(LONG rc) {
    if (rc == ERROR_ACCESS_DENIED) {
        std::fprintf(stderr, "ERROR: Access is denied.\n");
    } else if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_KEY_DELETED) {
        std::fprintf(stderr, "%s\n", kNotFound);
    } else {
        std::fprintf(stderr, "ERROR: The registry operation failed (%s).\n", registryErrorText(rc).c_str());
    }
    return 1;
}

// reg.exe asks before it overwrites or deletes; no answer (end of input) is No.
bool confirm(const std::string& question) {
    std::printf("%s (Yes/No)? ", question.c_str());
    std::fflush(stdout);
    std::string answer;
    if (!std::getline(std::cin, answer)) answer.clear();
    answer = toLowerAscii(answer);
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
    if (answer == "y" || answer == "yes") return true;
    std::printf("The operation was cancelled by the user.\n");
    return false;
}

// ---- value data in reg.exe's text form --------------------------------------

const std::pair<const char*, DWORD> kTypes[] = {
    {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ}, {"REG_MULTI_SZ", REG_MULTI_SZ},
    {"REG_DWORD", REG_DWORD}, {"REG_QWORD", REG_QWORD},         {"REG_BINARY", REG_BINARY},
    {"REG_NONE", REG_NONE},
};

std::string typeName(DWORD type) {
    for (const auto& [n, t] : kTypes) {
        if (t == type) return n;
    }
    return "REG_UNKNOWN(" + std::to_string(type) + ")";
}

std::optional<uint64_t> parseNumber(const std::string& text, uint64_t max) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const unsigned long long v = std::strtoull(hex ? text.c_str() + 2 : text.c_str(), &end, hex ? 16 : 10);
    if (errno || !end || *end || v > max) return std::nullopt;
    return v;
}

std::vector<uint8_t> encodeData(const Options& o, DWORD type) {
    const std::string data = o.data.value_or("");
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return regStringData(data);
        case REG_DWORD: {
            const auto v = parseNumber(data.empty() ? "0" : data, 0xFFFFFFFFull);
            if (!v) syntax("add", "Invalid value \"" + data + "\" for REG_DWORD.");
            return regDwordData(static_cast<uint32_t>(*v));
        }
        case REG_QWORD: {
            const auto v = parseNumber(data.empty() ? "0" : data, ~0ull);
            if (!v) syntax("add", "Invalid value \"" + data + "\" for REG_QWORD.");
            return regQwordData(*v);
        }
        case REG_MULTI_SZ: {
            const std::string sep = o.separator.value_or("\\0");
            if (sep.empty()) syntax("add");
            std::vector<std::string> items;
            if (!data.empty()) {
                size_t start = 0;
                while (true) {
                    const size_t at = data.find(sep, start);
                    items.push_back(data.substr(start, at == std::string::npos ? std::string::npos : at - start));
                    if (at == std::string::npos) break;
                    start = at + sep.size();
                }
                if (items.size() > 1 && items.back().empty()) items.pop_back();
                for (const auto& item : items) {
                    // An empty string inside the list would end it for every reader.
                    if (item.empty()) syntax("add", "Invalid value: REG_MULTI_SZ holds an empty string.");
                }
            }
            std::vector<uint8_t> out;
            for (const auto& item : items) {
                const auto w = regStringData(item);
                out.insert(out.end(), w.begin(), w.end());
            }
            out.push_back(0);
            out.push_back(0);
            return out;
        }
        default: {
            // REG_BINARY and REG_NONE: hexadecimal digits, two per byte.
            if (data.size() % 2 || data.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                syntax("add",
                       "Invalid value \"" + data + "\" for " + typeName(type) + ": hexadecimal digits expected.");
            }
            std::vector<uint8_t> out;
            for (size_t i = 0; i < data.size(); i += 2) {
                out.push_back(static_cast<uint8_t>(std::stoul(data.substr(i, 2), nullptr, 16)));
            }
            return out;
        }
    }
}

std::string stringOf(const std::vector<uint8_t>& data) {
    std::string text =
        utf16leToUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), data.size() & ~size_t(1)));
    return text.substr(0, text.find('\0'));
}

std::string displayData(DWORD type, const std::vector<uint8_t>& data) {
    char buf[32];
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return stringOf(data);
        case REG_MULTI_SZ: {
            std::string text =
                utf16leToUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), data.size() & ~size_t(1)));
            while (!text.empty() && text.back() == '\0') text.pop_back();
            std::string out;
            for (const char c : text) {
                if (c == '\0') {
                    out += "\\0";
                } else {
                    out += c;
                }
            }
            return out;
        }
        case REG_DWORD:
            if (data.size() == 4) {
                std::snprintf(buf, sizeof buf, "0x%x", regDwordOf(data));
                return buf;
            }
            break;
        case REG_QWORD:
            if (data.size() == 8) {
                std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(regQwordOf(data)));
                return buf;
            }
            break;
        default:
            break;
    }
    std::string hex;
    for (const uint8_t b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        hex += buf;
    }
    return hex;
}

void printValue(const std::string& name, DWORD type, const std::vector<uint8_t>& data) {
    std::printf("    %s    %s    %s\n", name.empty() ? "(Default)" : name.c_str(), typeName(type).c_str(),
                displayData(type, data).c_str());
}

// ---- the operations -----------------------------------------------------------

// The value's name as kept (the program may have asked in another case).
std::string storedValueName(HKEY key, const std::string& asked) {
    for (DWORD i = 0;; ++i) {
        std::string name;
        if (regEnumValue(key, i, &name) != ERROR_SUCCESS) return asked;
        if (iequals(name, asked)) return name;
    }
}

// Lists one key: its values (or the one asked for), then its subkeys, or
// with /s everything beneath it. Returns the number of matches.
LONG queryKey(HKEY key, const Options& o, int* matches) {
    const std::string path = regViewPath(key);
    std::printf("\n%s\n", path.c_str());
    if (o.valueName) {
        DWORD type = 0;
        std::vector<uint8_t> data;
        const LONG rc = regQueryValueEx(key, *o.valueName, &type, &data);
        if (rc == ERROR_SUCCESS) {
            printValue(storedValueName(key, *o.valueName), type, data);
            ++*matches;
        } else if (rc == ERROR_FILE_NOT_FOUND && o.valueName->empty()) {
            std::printf("    (Default)    REG_SZ    (value not set)\n");
            ++*matches;
        } else if (rc != ERROR_FILE_NOT_FOUND) {
            return rc;
        }
    } else {
        std::vector<RegValue> values;
        if (const LONG rc = regEnumValues(key, &values)) return rc;
        for (const RegValue& v : values) {
            printValue(v.name, v.type, v.data);
            ++*matches;
        }
    }
    std::vector<std::string> subkeys;
    if (const LONG rc = regEnumSubkeys(key, &subkeys)) return rc;
    if (!o.recurse) {
        if (!o.valueName) {
            if (!subkeys.empty()) std::printf("\n");
            for (const auto& s : subkeys) std::printf("%s\\%s\n", path.c_str(), s.c_str());
        }
        return ERROR_SUCCESS;
    }
    for (const auto& s : subkeys) {
        Key child;
        if (const LONG rc = regOpenKeyEx(key, s, KEY_READ, &child.h)) return rc;
        if (!o.valueName) ++*matches;
        if (const LONG rc = queryKey(child.h, o, matches)) return rc;
    }
    return ERROR_SUCCESS;
}

int query(const Options& o) {
    if (o.positional.size() != 1) syntax("query");
    const KeyName k = parseKey("query", o.positional[0]);
    Key key;
    if (const LONG rc = regOpenKeyEx(k.root, k.sub, KEY_READ | o.view, &key.h)) return failure(rc);
    if (o.valueName && !o.recurse) {
        DWORD type = 0;
        if (regQueryValueEx(key.h, *o.valueName, &type, nullptr) == ERROR_FILE_NOT_FOUND && !o.valueName->empty()) {
            return failure(ERROR_FILE_NOT_FOUND);
        }
    }
    int matches = 0;
    if (const LONG rc = queryKey(key.h, o, &matches)) return failure(rc);
    if (o.recurse) {
        std::printf("End of search: %d match(es) found.\n", matches);
        return matches > 0 ? 0 : 1;
    }
    std::printf("\n");
    return 0;
}

int add(const Options& o) {
    if (o.positional.size() != 1) syntax("add");
    const KeyName k = parseKey("add", o.positional[0]);
    DWORD type = REG_SZ;
    if (o.type) {
        bool known = false;
        for (const auto& [n, t] : kTypes) {
            if (*o.type == n) {
                type = t;
                known = true;
            }
        }
        if (!known) syntax("add", "Invalid key type \"" + *o.type + "\".");
    }
    if (!o.valueName && (o.type || o.data)) syntax("add");
    if (o.separator && type != REG_MULTI_SZ) syntax("add");
    const std::vector<uint8_t> data = o.valueName ? encodeData(o, type) : std::vector<uint8_t>();

    Key key;
    if (const LONG rc = regCreateKeyEx(k.root, k.sub, KEY_ALL_ACCESS | o.view, &key.h)) return failure(rc);
    if (o.valueName) {
        DWORD existingType = 0;
        if (!o.force && regQueryValueEx(key.h, *o.valueName, &existingType, nullptr) == ERROR_SUCCESS) {
            const std::string shown = o.valueName->empty() ? "(Default)" : *o.valueName;
            if (!confirm("Value " + shown + " exists, overwrite")) return 1;
        }
        if (const LONG rc = regSetValueEx(key.h, *o.valueName, type, data.data(), static_cast<DWORD>(data.size()))) {
            return failure(rc);
        }
    }
    std::printf("%s\n", kDone);
    return 0;
}

int remove(const Options& o) {
    if (o.positional.size() != 1) syntax("delete");
    const KeyName k = parseKey("delete", o.positional[0]);
    if (!o.valueName && !o.allValues) {
        if (k.sub.empty()) syntax("delete", "Invalid key name.");
        Key probe;
        if (const LONG rc = regOpenKeyEx(k.root, k.sub, KEY_READ | o.view, &probe.h)) return failure(rc);
        if (!o.force && !confirm("Permanently delete the registry key " + regViewPath(probe.h))) return 1;
        if (const LONG rc = regDeleteTree(k.root, k.sub, o.view)) return failure(rc);
        std::printf("%s\n", kDone);
        return 0;
    }
    Key key;
    if (const LONG rc = regOpenKeyEx(k.root, k.sub, KEY_READ | KEY_SET_VALUE | o.view, &key.h)) return failure(rc);
    if (o.allValues) {
        if (!o.force && !confirm("Delete all values under the registry key " + regViewPath(key.h))) return 1;
        std::vector<std::string> names;
        for (DWORD i = 0;; ++i) {
            std::string name;
            if (regEnumValue(key.h, i, &name) != ERROR_SUCCESS) break;
            names.push_back(name);
        }
        for (const auto& n : names) {
            if (const LONG rc = regDeleteValue(key.h, n)) return failure(rc);
        }
    } else {
        DWORD type = 0;
        if (const LONG rc = regQueryValueEx(key.h, *o.valueName, &type, nullptr)) return failure(rc);
        const std::string shown = o.valueName->empty() ? "(Default)" : *o.valueName;
        if (!o.force && !confirm("Delete the registry value " + shown)) return 1;
        if (const LONG rc = regDeleteValue(key.h, *o.valueName)) return failure(rc);
    }
    std::printf("%s\n", kDone);
    return 0;
}

// A file argument: a host path when it starts with "/", else a Windows path.
std::string hostFile(const std::string& name) { return name.rfind('/', 0) == 0 ? name : toHostPath(name); }

int import(const Options& o) {
    if (o.positional.size() != 1) syntax("import");
    const std::string file = hostFile(o.positional[0]);
    std::string content;
    ReadFailure failure = ReadFailure::None;
    errno = 0;
    if (!readWholeFile(file, &content, &failure, kMaxImportBytes)) {
        const std::string why = failure == ReadFailure::CannotOpen && errno
                                    ? std::strerror(errno)
                                    : "the file " + readFailureText(failure, kMaxImportBytes);
        std::fprintf(stderr, "ERROR: Error opening the file \"%s\": %s.\n", o.positional[0].c_str(), why.c_str());
        return 1;
    }
    std::string error;
    const LONG rc = importRegText(content, o.view, &error);
    if (rc == ERROR_INVALID_PARAMETER) {
        std::fprintf(stderr, "ERROR: \"%s\" is not a valid registry file: %s\n", o.positional[0].c_str(),
                     error.c_str());
        return 1;
    }
    if (rc != ERROR_SUCCESS) {
        std::fprintf(stderr, "ERROR: Error accessing the registry: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", kDone);
    return 0;
}

int exportKey(const Options& o) {
    if (o.positional.size() != 2) syntax("export");
    const KeyName k = parseKey("export", o.positional[0]);
    (void)k;
    std::string text;
    if (const LONG rc = exportRegText(o.positional[0], o.view, &text)) return failure(rc);
    const std::string file = hostFile(o.positional[1]);
    if (file.empty()) {
        std::fprintf(stderr, "ERROR: \"%s\" is not a path on this machine.\n", o.positional[1].c_str());
        return 1;
    }
    struct stat st {};
    if (!o.force && stat(file.c_str(), &st) == 0 &&
        !confirm("File " + o.positional[1] + " already exists. Overwrite")) {
        return 1;
    }
    if (!writeFileAtomic(file, text)) {
        std::fprintf(stderr, "ERROR: Cannot write \"%s\": %s.\n", o.positional[1].c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("%s\n", kDone);
    return 0;
}

// What "REG /?" and "REG op /?" print, which every syntax error points to.
const char* usageOf(const std::string& op) {
    if (op == "query") {
        return "REG QUERY KEY [/v NAME | /ve] [/s] [/reg:32 | /reg:64]\n"
               "  KEY      ROOT\\SUBKEY, ROOT one of HKLM, HKCU, HKCR, HKU, HKCC (or the full name)\n"
               "  /v NAME  only this value         /ve  only the default value\n"
               "  /s       everything beneath the key\n"
               "  /reg:32  the 32-bit view         /reg:64  the 64-bit view\n";
    }
    if (op == "add") {
        return "REG ADD KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f] [/reg:32 | /reg:64]\n"
               "  KEY      ROOT\\SUBKEY, ROOT one of HKLM, HKCU, HKCR, HKU, HKCC (or the full name)\n"
               "  /v NAME  the value to add        /ve  the default value\n"
               "  /t TYPE  REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,\n"
               "           REG_BINARY, REG_NONE\n"
               "  /s SEP   separator of the strings of a REG_MULTI_SZ (default \\0)\n"
               "  /d DATA  the data: decimal or 0x hexadecimal for numbers, hex digits for binary\n"
               "  /f       overwrite without asking\n"
               "  /reg:32  the 32-bit view         /reg:64  the 64-bit view\n";
    }
    if (op == "delete") {
        return "REG DELETE KEY [/v NAME | /ve | /va] [/f] [/reg:32 | /reg:64]\n"
               "  KEY      ROOT\\SUBKEY, ROOT one of HKLM, HKCU, HKCR, HKU, HKCC (or the full name)\n"
               "  /v NAME  delete this value       /ve  the default value\n"
               "  /va      every value of the key\n"
               "           (without /v, /ve or /va the key goes, with everything beneath it)\n"
               "  /f       delete without asking\n"
               "  /reg:32  the 32-bit view         /reg:64  the 64-bit view\n";
    }
    if (op == "import") {
        return "REG IMPORT FILE [/reg:32 | /reg:64]\n"
               "  FILE     a .reg file (\"Windows Registry Editor Version 5.00\"), a Windows path\n"
               "           or a host path beginning with /\n";
    }
    if (op == "export") {
        return "REG EXPORT KEY FILE [/y] [/reg:32 | /reg:64]\n"
               "  FILE     a Windows path or a host path beginning with /\n"
               "  /y       replace an existing file without asking\n";
    }
    return "REG QUERY | ADD | DELETE | IMPORT | EXPORT ...\n"
           "Type \"REG QUERY /?\", \"REG ADD /?\" ... for the arguments of each.\n";
}

bool asksForHelp(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        if (a == "/?" || a == "-?") return true;
    }
    return false;
}

}  // namespace

int runRegCommand(const std::vector<std::string>& args) {
    try {
        if (args.empty()) throw UsageError{"ERROR: Invalid syntax.\nType \"REG /?\" for usage."};
        const std::string op = toLowerAscii(args[0]);
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (asksForHelp(args)) {
            const bool known = op == "query" || op == "add" || op == "delete" || op == "import" || op == "export";
            std::fputs(usageOf(known ? op : ""), stdout);
            return 0;
        }
        if (op == "query") return query(parseOptions(op, rest));
        if (op == "add") return add(parseOptions(op, rest));
        if (op == "delete") return remove(parseOptions(op, rest));
        if (op == "import") return import(parseOptions(op, rest));
        if (op == "export") return exportKey(parseOptions(op, rest));
        throw UsageError{"ERROR: Invalid operation \"" + args[0] +
                         "\" (query, add, delete, import, export).\n"
                         "Type \"REG /?\" for usage."};
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s\n", e.message.c_str());
        return 1;
    }
}
