// OemToCharBuff: OEM 437 bytes as ANSI 1252 characters.
#include "simwin/oem.h"
#include "simwin/text.h"

#include <gtest/gtest.h>

namespace {

TEST(OemToChar, LettersKeepTheirCharacterAndBoxesTheirShape) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain ASCII 123", "plain ASCII 123"},
        // é è ü Ä ñ ß in OEM 437 -> the same letters in 1252
        {"\x82\x8A\x81\x8E\xA4\xE1", "\xE9\xE8\xFC\xC4\xF1\xDF"},
        {"\xB0", "?"},                           // light shade: no such character
        {"\xDA\xC4\xC4\xBF", "+--+"},            // ┌──┐
        {"\xB3 x \xB3", "| x |"},                // │ x │
        {"\xC9\xCD\xBB\xBA\xC8\xBC", "+=+|++"},  // ╔═╗║╚╝
        {"\xC3\xC5\xB4\xC2\xC1", "+++++"},       // ├┼┤┬┴
        {"\xE0\xEC\x9C", "?\?\xA3"},             // α ∞ £
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [oem, ansi] : cases) EXPECT_EQ(simwin::oemToChar(oem), ansi) << oem;
}

}  // namespace
