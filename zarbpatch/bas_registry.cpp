// QueryValue and SetKeyValue over the simulated machine's registry.
#include "bas_registry.h"

#include "zarbpatch_error.h"

#include "simwin/text.h"

#include <cstring>
#include <limits>
#include <vector>

namespace zarbpatch {

int32_t lastRegistryStatus = 0;

namespace {

using simwin::DWORD;
using simwin::HKEY;

// Each registry call leaves its code where QueryValue and SetKeyValue look.
simwin::LONG note(simwin::LONG rc) {
    lastRegistryStatus = rc;
    return rc;
}

bool isBlank(char c) { return c == ' '; }

std::string trimBlanks(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    return text.substr(begin, end - begin);
}

// Blanks, an optional sign, decimal digits, blanks: the whole text, nothing
// else ("1e3", "&H10" and "12abc" are texts). Its value when it is one
// (saturated beyond 64 bits, which is out of range all the same).
bool strictDecimal(const std::string& text, int64_t* value) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t digits = i;
    uint64_t magnitude = 0;
    bool huge = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) huge = true;
        magnitude = huge ? magnitude : magnitude * 10 + digit;
        ++i;
    }
    if (i == digits) return false;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i != text.size()) return false;
    if (huge || magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        *value = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    } else {
        *value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    }
    return true;
}

void writeDword(HKEY root, const std::string& keyPath, const std::string& valueName, int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        RaiseError(kErrOverflow);
    }
    HKEY key = nullptr;
    note(simwin::regCreateKeyEx(root, keyPath, simwin::KEY_ALL_ACCESS, &key));
    const auto number = static_cast<uint32_t>(static_cast<int32_t>(value));
    uint8_t data[4];
    std::memcpy(data, &number, 4);
    note(simwin::regSetValueExA(key, valueName, simwin::REG_DWORD, data, 4));
    note(simwin::regCloseKey(key));
}

}  // namespace

std::string RegistryValue::Text() const {
    if (IsNumber()) return std::to_string(std::get<int32_t>(value_));
    return std::get<std::string>(value_);
}

RegistryValue QueryValue(HKEY root, const std::string& keyPath, const std::string& valueName) {
    HKEY key = nullptr;
    // What RegOpenKey may open for a reader.
    note(simwin::regOpenKeyEx(root, keyPath, simwin::KEY_READ, &key));
    if (!key) return RegistryValue();

    // The type first; a value that is missing leaves it at 0, which no case
    // below takes.
    DWORD type = simwin::REG_NONE;
    std::vector<uint8_t> data;
    if (note(simwin::regQueryValueExA(key, valueName, &type, &data)) != simwin::ERROR_SUCCESS) type = simwin::REG_NONE;

    RegistryValue result;
    if (type == simwin::REG_SZ) {
        DWORD scratch = 0;
        if (note(simwin::regQueryValueExA(key, valueName, &scratch, &data)) == simwin::ERROR_SUCCESS) {
            std::string text(data.begin(), data.end());
            if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
            result = RegistryValue(simwin::ansiToUtf8(text));
        }
    } else if (type == simwin::REG_DWORD) {
        DWORD scratch = 0;
        if (note(simwin::regQueryValueExA(key, valueName, &scratch, &data)) == simwin::ERROR_SUCCESS &&
            data.size() >= 4) {
            uint32_t number = 0;
            std::memcpy(&number, data.data(), 4);
            result = RegistryValue(static_cast<int32_t>(number));
        }
    }
    note(simwin::regCloseKey(key));
    return result;
}

void SetKeyValue(HKEY root, const std::string& keyPath, const std::string& valueName, const std::string& value) {
    int64_t number = 0;
    if (strictDecimal(value, &number)) {
        writeDword(root, keyPath, valueName, number);
        return;
    }
    HKEY key = nullptr;
    note(simwin::regCreateKeyEx(root, keyPath, simwin::KEY_ALL_ACCESS, &key));
    // The trimmed text and its NUL; the size counts the NUL.
    const std::string ansi = simwin::utf8ToAnsi(trimBlanks(value)) + '\0';
    note(simwin::regSetValueExA(key, valueName, simwin::REG_SZ, reinterpret_cast<const uint8_t*>(ansi.data()),
                                static_cast<DWORD>(ansi.size())));
    note(simwin::regCloseKey(key));
}

void SetKeyValue(HKEY root, const std::string& keyPath, const std::string& valueName, int64_t value) {
    writeDword(root, keyPath, valueName, value);
}

}  // namespace zarbpatch
