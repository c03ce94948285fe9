// The .reg text form of the registry: export of a key with everything
// beneath it (version 5.00, UTF-8), and import of a file in either form:
// - "Windows Registry Editor Version 5.00": UTF-16LE after its byte-order
//   mark, else UTF-8 (with or without its mark); hex(n) data are the bytes
//   kept, strings among them in UTF-16LE.
// - "REGEDIT4": text in the machine's ANSI code page (unless a byte-order
//   mark says otherwise); the data of hex(1), hex(2) and hex(7) are ANSI
//   bytes too, kept converted to UTF-16LE as RegSetValueExA keeps them.
#include "registry_internal.h"
#include "simwin/machine.h"
#include "simwin/text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <variant>

namespace simwin {
namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00";
constexpr const char* kAnsiHeader = "REGEDIT4";
constexpr size_t kLineWidth = 80;

// RAII for a key opened here.
struct OpenKey {
    HKEY key = nullptr;
    ~OpenKey() {
        if (key) regCloseKey(key);
    }
};

std::string quoteRegString(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The data of a REG_SZ as one line of text, when the bytes are exactly what
// writing that text gives back (one terminating zero, no line breaks);
// anything else goes out as hex so nothing is lost.
std::optional<std::string> plainString(const std::vector<uint8_t>& data) {
    if (data.size() < 2 || data.size() % 2 || data[data.size() - 1] || data[data.size() - 2]) return std::nullopt;
    const std::string_view body(reinterpret_cast<const char*>(data.data()), data.size() - 2);
    const std::string text = utf16leToUtf8(body);
    if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return std::nullopt;
    if (utf8ToUtf16le(text) != body) return std::nullopt;
    return text;
}

void appendHex(std::string& out, const std::string& prefix, const std::vector<uint8_t>& data) {
    std::string line = prefix;
    for (size_t i = 0; i < data.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", data[i]);
        line += byte;
        if (i + 1 < data.size()) {
            line += ',';
            if (line.size() > kLineWidth - 4) {
                out += line + "\\\n";
                line = "  ";
            }
        }
    }
    out += line + "\n";
}

void appendValue(std::string& out, const std::string& name, DWORD type, const std::vector<uint8_t>& data) {
    const std::string lhs = (name.empty() ? std::string("@") : quoteRegString(name)) + "=";
    if (type == REG_SZ) {
        if (const auto text = plainString(data)) {
            out += lhs + quoteRegString(*text) + "\n";
            return;
        }
    }
    if (type == REG_DWORD && data.size() == 4) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", regDwordOf(data));
        out += lhs + buf + "\n";
        return;
    }
    if (type == REG_BINARY) {
        appendHex(out, lhs + "hex:", data);
        return;
    }
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", type);
    appendHex(out, lhs + prefix, data);
}

LONG exportKey(HKEY key, const std::string& displayPath, std::string& out) {
    out += "\n[" + displayPath + "]\n";
    std::vector<RegValue> values;
    if (const LONG rc = regEnumValues(key, &values)) return rc;
    for (const RegValue& v : values) appendValue(out, v.name, v.type, v.data);
    std::vector<std::string> subkeys;
    if (const LONG rc = regEnumSubkeys(key, &subkeys)) return rc;
    for (const std::string& sub : subkeys) {
        OpenKey child;
        if (const LONG orc = regOpenKeyEx(key, sub, KEY_READ, &child.key)) return orc;
        if (const LONG erc = exportKey(child.key, displayPath + "\\" + sub, out)) return erc;
    }
    return ERROR_SUCCESS;
}

// ---- import ---------------------------------------------------------------

struct KeyHeader {
    std::string path;
    bool remove = false;
};
struct ValueLine {
    std::string name;
    bool remove = false;
    DWORD type = REG_SZ;
    std::vector<uint8_t> data;
};
using Operation = std::variant<KeyHeader, ValueLine>;

struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The line a byte offset lies on (1 for the first).
int lineOf(const std::string& text, size_t offset) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// Whether the first line that is neither blank nor a comment is the
// REGEDIT4 header. Both headers are ASCII, which reads the same in every
// code page and in UTF-8.
bool hasAnsiHeader(const std::string& raw) {
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\n', start);
        if (end == std::string::npos) end = raw.size();
        const std::string line = trim(raw.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == ';') continue;
        return line == kAnsiHeader;
    }
    return false;
}

// UTF-8 text as it is; anything else is refused at its line rather than
// stored as characters it does not hold.
std::string checkedUtf8(const std::string& text) {
    const std::string again = utf16leToUtf8(utf8ToUtf16le(text));
    if (again == text) return text;
    const size_t at =
        static_cast<size_t>(std::mismatch(text.begin(), text.end(), again.begin(), again.end()).first - text.begin());
    throw ParseError("line " + std::to_string(lineOf(text, at)) + ": the text is not UTF-8 (a file in the " + kHeader +
                     " form is UTF-8, or UTF-16LE after its byte-order mark; one in the " + kAnsiHeader +
                     " form is ANSI text)");
}

// The file's text in UTF-8, by its byte-order mark, else by its header.
std::string decodeFile(const std::string& raw, unsigned ansiCodePage) {
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE) {
        return utf16leToUtf8(std::string_view(raw).substr(2));
    }
    if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) return checkedUtf8(raw.substr(3));
    if (hasAnsiHeader(raw)) return codePageToUtf8(ansiCodePage, raw);
    return checkedUtf8(raw);
}

// Reads a quoted text at pos (which holds the opening quote) with the \\ and
// \" escapes; pos ends after the closing quote.
std::string readQuoted(const std::string& line, size_t& pos, int lineNo) {
    std::string out;
    ++pos;
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c == '"') return out;
        if (c == '\\' && pos < line.size()) {
            out += line[pos++];
            continue;
        }
        out += c;
    }
    throw ParseError("line " + std::to_string(lineNo) + ": missing closing quote");
}

std::vector<uint8_t> parseHexBytes(const std::string& text, int lineNo) {
    std::vector<uint8_t> out;
    std::string digits;
    auto flush = [&] {
        if (digits.empty()) return;
        if (digits.size() > 2) throw ParseError("line " + std::to_string(lineNo) + ": bad hex byte \"" + digits + "\"");
        out.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
        digits.clear();
    };
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c == ',') {
            if (digits.empty()) throw ParseError("line " + std::to_string(lineNo) + ": empty hex byte");
            flush();
        } else if (c != ' ' && c != '\t') {
            throw ParseError("line " + std::to_string(lineNo) + ": unexpected character '" + std::string(1, c) +
                             "' in hex data");
        }
    }
    flush();
    return out;
}

// How a file's hex data of string types is read: in the REGEDIT4 form they
// are ANSI bytes of this code page.
struct DataForm {
    bool ansi = false;
    unsigned codePage = 1252;
};

ValueLine parseValue(const std::string& line, int lineNo, const DataForm& form) {
    ValueLine v;
    size_t pos = 0;
    if (line[0] == '@') {
        pos = 1;
    } else {
        v.name = readQuoted(line, pos, lineNo);
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') throw ParseError("line " + std::to_string(lineNo) + ": '=' expected");
    const std::string rhs = trim(line.substr(pos + 1));
    if (rhs == "-") {
        v.remove = true;
        return v;
    }
    if (!rhs.empty() && rhs[0] == '"') {
        size_t p = 0;
        const std::string text = readQuoted(rhs, p, lineNo);
        if (!trim(rhs.substr(p)).empty())
            throw ParseError("line " + std::to_string(lineNo) + ": text after the string");
        v.type = REG_SZ;
        v.data = regStringData(text);
        return v;
    }
    const std::string lower = toLowerAscii(rhs);
    if (lower.rfind("dword:", 0) == 0) {
        const std::string digits = trim(rhs.substr(6));
        if (digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            throw ParseError("line " + std::to_string(lineNo) + ": bad dword \"" + digits + "\"");
        }
        v.type = REG_DWORD;
        v.data = regDwordData(static_cast<uint32_t>(std::stoul(digits, nullptr, 16)));
        return v;
    }
    if (lower.rfind("hex:", 0) == 0) {
        v.type = REG_BINARY;
        v.data = parseHexBytes(rhs.substr(4), lineNo);
        return v;
    }
    if (lower.rfind("hex(", 0) == 0) {
        const size_t close = lower.find("):", 4);
        const std::string typeText = close == std::string::npos ? "" : lower.substr(4, close - 4);
        if (typeText.empty() || typeText.size() > 8 ||
            typeText.find_first_not_of("0123456789abcdef") != std::string::npos) {
            throw ParseError("line " + std::to_string(lineNo) + ": bad value type in \"" + rhs.substr(0, 12) + "\"");
        }
        v.type = static_cast<DWORD>(std::stoul(typeText, nullptr, 16));
        v.data = parseHexBytes(rhs.substr(close + 2), lineNo);
        if (form.ansi && (v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ)) {
            const std::string wide = utf8ToUtf16le(codePageToUtf8(
                form.codePage, std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size())));
            v.data.assign(wide.begin(), wide.end());
        }
        return v;
    }
    throw ParseError("line " + std::to_string(lineNo) + ": unknown value \"" + rhs.substr(0, 40) + "\"");
}

std::vector<Operation> parseRegText(const std::string& rawText, unsigned ansiCodePage) {
    const std::string text = decodeFile(rawText, ansiCodePage);
    DataForm form;
    form.codePage = ansiCodePage;
    std::vector<std::pair<int, std::string>> lines;  // logical lines with their first line number
    {
        int lineNo = 0;
        size_t start = 0;
        bool continuing = false;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            ++lineNo;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (continuing && trim(line).empty()) {
                // The data promised more: the file was cut off (or the value
                // broken apart), and what is there of it is not what it was.
                throw ParseError("line " + std::to_string(lines.back().first) +
                                 ": the value continues past the end of its data (the file is cut off)");
            }
            if (continuing) {
                lines.back().second += trim(line);
            } else {
                lines.emplace_back(lineNo, line);
            }
            // A backslash at the end continues hex data on the next line (a
            // string value ends with its quote, a key with its bracket).
            std::string& current = lines.back().second;
            const std::string t = trim(current);
            continuing = !t.empty() && t.back() == '\\' && t[0] != '[' && t[0] != ';';
            if (continuing) current = t.substr(0, t.size() - 1);
        }
        if (continuing) {
            throw ParseError("line " + std::to_string(lines.back().first) +
                             ": the value continues past the end of its data (the file is cut off)");
        }
    }

    std::vector<Operation> ops;
    bool sawHeader = false;
    bool inKey = false;
    for (const auto& [lineNo, raw] : lines) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == ';') continue;
        if (!sawHeader) {
            if (line != kHeader && line != kAnsiHeader) {
                throw ParseError("line " + std::to_string(lineNo) + ": not a registry file (\"" + kHeader +
                                 "\" expected)");
            }
            form.ansi = line == kAnsiHeader;
            sawHeader = true;
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']') throw ParseError("line " + std::to_string(lineNo) + ": ']' expected");
            KeyHeader h;
            h.path = line.substr(1, line.size() - 2);
            if (!h.path.empty() && h.path[0] == '-') {
                h.remove = true;
                h.path = h.path.substr(1);
            }
            const std::string rootName = h.path.substr(0, h.path.find('\\'));
            if (!parseRootName(rootName)) {
                throw ParseError("line " + std::to_string(lineNo) + ": unknown root key \"" + rootName + "\"");
            }
            inKey = !h.remove;
            ops.emplace_back(std::move(h));
            continue;
        }
        if (line[0] == '"' || line[0] == '@') {
            if (!inKey) {
                // Values under a deleted key have nowhere to go; regedit skips them too.
                if (!ops.empty()) continue;
                throw ParseError("line " + std::to_string(lineNo) + ": value outside a key");
            }
            ops.emplace_back(parseValue(line, lineNo, form));
            continue;
        }
        throw ParseError("line " + std::to_string(lineNo) + ": cannot read \"" + line.substr(0, 40) + "\"");
    }
    if (!sawHeader) throw ParseError("empty file: not a registry file");
    return ops;
}

LONG splitRoot(const std::string& path, HKEY* root, std::string* sub) {
    const size_t slash = path.find('\\');
    *root = parseRootName(path.substr(0, slash));
    *sub = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    return *root ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

LONG applyOperations(const std::vector<Operation>& ops, REGSAM view, std::string* error) {
    OpenKey current;
    std::string currentPath;
    for (const auto& op : ops) {
        if (const auto* h = std::get_if<KeyHeader>(&op)) {
            if (current.key) {
                regCloseKey(current.key);
                current.key = nullptr;
            }
            HKEY root = nullptr;
            std::string sub;
            splitRoot(h->path, &root, &sub);
            currentPath = h->path;
            if (h->remove) {
                const LONG rc = regDeleteTree(root, sub, view);
                if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
                    if (error) *error = "cannot delete " + h->path + " (" + registryErrorText(rc) + ")";
                    return rc;
                }
                continue;
            }
            const LONG rc = regCreateKeyEx(root, sub, KEY_ALL_ACCESS | view, &current.key);
            if (rc != ERROR_SUCCESS) {
                if (error) *error = "cannot create " + h->path + " (" + registryErrorText(rc) + ")";
                return rc;
            }
            continue;
        }
        const auto& v = std::get<ValueLine>(op);
        if (!current.key) continue;
        const LONG rc =
            v.remove ? regDeleteValue(current.key, v.name)
                     : regSetValueEx(current.key, v.name, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
        if (rc != ERROR_SUCCESS && !(v.remove && rc == ERROR_FILE_NOT_FOUND)) {
            if (error)
                *error = "cannot write value \"" + v.name + "\" of " + currentPath + " (" + registryErrorText(rc) + ")";
            return rc;
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace

LONG exportRegText(const std::string& keyPath, REGSAM view, std::string* text) {
    HKEY root = nullptr;
    std::string sub;
    if (splitRoot(keyPath, &root, &sub) != ERROR_SUCCESS) return ERROR_INVALID_PARAMETER;
    // One read transaction: the text is one moment's registry, and the many
    // small reads do not each take and give back the database's lock.
    const bool own = sqlite3_get_autocommit(machineDb()) != 0;
    if (own) execSql("BEGIN");
    LONG rc = ERROR_SUCCESS;
    std::string out = std::string(kHeader) + "\n";
    {
        OpenKey key;
        rc = regOpenKeyEx(root, sub, KEY_READ | view, &key.key);
        if (rc == ERROR_SUCCESS) rc = exportKey(key.key, regViewPath(key.key), out);
    }
    if (own) sqlite3_exec(machineDb(), "COMMIT", nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    out += "\n";
    if (text) *text = std::move(out);
    return ERROR_SUCCESS;
}

std::string exportRegText(const std::string& keyPath, REGSAM view) {
    std::string text;
    return exportRegText(keyPath, view, &text) == ERROR_SUCCESS ? text : std::string();
}

LONG importRegText(const std::string& text, REGSAM view, std::string* error) {
    std::vector<Operation> ops;
    try {
        ops = parseRegText(text, ansiCodePage());
    } catch (const ParseError& e) {
        if (error) *error = e.what();
        return ERROR_INVALID_PARAMETER;
    }
    // All of the file or nothing: a failure half-way leaves the registry as
    // it was (inside a caller's transaction, the caller decides).
    const bool own = sqlite3_get_autocommit(machineDb()) != 0;
    if (!own) return applyOperations(ops, view, error);
    try {
        execSql("BEGIN IMMEDIATE");
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return detail::ERROR_REGISTRY_IO_FAILED;
    }
    const LONG rc = applyOperations(ops, view, error);
    try {
        execSql(rc == ERROR_SUCCESS ? "COMMIT" : "ROLLBACK");
    } catch (const std::exception& e) {
        sqlite3_exec(machineDb(), "ROLLBACK", nullptr, nullptr, nullptr);
        if (error) *error = e.what();
        return detail::ERROR_REGISTRY_IO_FAILED;
    }
    return rc;
}

}  // namespace simwin
