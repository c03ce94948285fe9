// OemToCharBuff over the machine's two code pages.
#include "simwin/oem.h"

#include "simwin/text.h"

namespace simwin {
namespace {

// The code point of a short UTF-8 sequence (one character).
char32_t codePointOf(const std::string& utf8) {
    const auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
    if (utf8.size() == 1) return b(0);
    if (utf8.size() == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    if (utf8.size() == 3) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    return 0xFFFD;
}

// The nearest ANSI character of one the ANSI page lacks.
char nearest(char32_t c) {
    switch (c) {
        case 0x2500:  // light horizontal
            return '-';
        case 0x2550:  // double horizontal
            return '=';
        case 0x2502:  // light vertical
        case 0x2551:  // double vertical
            return '|';
        default:
            // Corners, tees and crosses of the box-drawing block.
            return (c >= 0x2500 && c <= 0x257F) ? '+' : '?';
    }
}

}  // namespace

std::string oemToChar(std::string_view oemBytes) {
    std::string out;
    out.reserve(oemBytes.size());
    for (const char byte : oemBytes) {
        if (static_cast<unsigned char>(byte) < 0x80) {
            out += byte;
            continue;
        }
        const std::string character = oemToUtf8(std::string_view(&byte, 1));
        const std::string ansi = utf8ToAnsi(character);
        out += (ansi.size() == 1 && ansi != "?") ? ansi[0] : nearest(codePointOf(character));
    }
    return out;
}

}  // namespace simwin
