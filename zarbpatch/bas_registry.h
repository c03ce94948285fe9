// The registry unit: one value read (QueryValue) and one value written,
// creating the key when it is missing (SetKeyValue). Text crosses into the
// registry in the ANSI code page, as the "A" calls take it.
#pragma once

#include "simwin/registry.h"

#include <cstdint>
#include <string>
#include <variant>

namespace zarbpatch {

// What QueryValue read: a text (REG_SZ; the empty text also when nothing
// could be read) or a 32-bit signed integer (REG_DWORD).
class RegistryValue {
public:
    RegistryValue() = default;
    explicit RegistryValue(std::string text) : value_(std::move(text)) {}
    explicit RegistryValue(int32_t number) : value_(number) {}

    bool IsNumber() const { return std::holds_alternative<int32_t>(value_); }
    int32_t Number() const { return IsNumber() ? std::get<int32_t>(value_) : 0; }
    // The text, or the number in decimal: what a caller that wants text reads.
    std::string Text() const;
    // Nothing was read (or an empty text was).
    bool IsEmpty() const { return !IsNumber() && std::get<std::string>(value_).empty(); }

private:
    std::variant<std::string, int32_t> value_;
};

// Return code of the last registry call QueryValue or SetKeyValue made.
extern int32_t lastRegistryStatus;

// Reads valueName (empty: the key's default value) of root\keyPath in the
// program's own registry view. The empty text for a key or value that is
// missing, a failed read, or a type other than REG_SZ and REG_DWORD; a REG_SZ
// value is cut at its first NUL.
RegistryValue QueryValue(simwin::HKEY root, const std::string& keyPath, const std::string& valueName);

// Writes valueName of root\keyPath, creating missing keys. A number, or a
// text that is one (blanks, an optional sign, decimal digits, blanks), is
// written as REG_DWORD; any other text as REG_SZ without its surrounding
// blanks. A number outside the 32-bit signed range raises the overflow error
// (number 6) to the caller; registry failures show only in
// lastRegistryStatus.
void SetKeyValue(simwin::HKEY root, const std::string& keyPath, const std::string& valueName, const std::string& value);
void SetKeyValue(simwin::HKEY root, const std::string& keyPath, const std::string& valueName, int64_t value);

}  // namespace zarbpatch
