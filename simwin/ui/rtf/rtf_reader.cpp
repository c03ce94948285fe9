// The RTF reader: one pass over the bytes with a stack of group states, no
// recursion, so neither deep nesting nor a cut-off text can hurt it.
#include "simwin/rtf_reader.h"

#include "simwin/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace simwin {
namespace {

// Destinations whose text is not part of the document.
constexpr std::string_view kSkippedDestinations[] = {
    "annotation",
    "atnauthor",
    "atnid",
    "author",
    "bkmkend",
    "bkmkstart",
    "colortbl",
    "colorschememapping",
    "comment",
    "datastore",
    "doccomm",
    "falt",
    "fldinst",
    "filetbl",
    "fonttbl",
    "footer",
    "footerf",
    "footerl",
    "footerr",
    "footnote",
    "generator",
    "header",
    "headerf",
    "headerl",
    "headerr",
    "info",
    "keywords",
    "latentstyles",
    "listoverridetable",
    "listtable",
    "nonshppict",
    "objdata",
    "object",
    "operator",
    "pgdsctbl",
    "pict",
    "private",
    "revtbl",
    "rsidtbl",
    "shp",
    "shpinst",
    "stylesheet",
    "subject",
    "tc",
    "themedata",
    "title",
    "userprops",
    "xe",
    "xmlnstbl",
};

// Underline kinds that switch underlining on (off with parameter 0).
constexpr std::string_view kUnderlineWords[] = {
    "ul",    "uld",      "uldash",    "uldashd",    "uldashdd",  "uldb",       "ulhwave", "ulldash", "ulth",
    "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw",     "ulwave",
};

template <size_t N>
bool oneOf(std::string_view word, const std::string_view (&list)[N]) {
    return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

struct GroupState {
    RtfCharFormat format;
    RtfAlignment alignment = RtfAlignment::Left;
    int unicodeSkip = 1;  // \uc: fallback characters after each \u
    bool skip = false;    // inside a destination that is not shown
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : in_(bytes) { setCodePage(1252); }

    RtfDocument read() {
        states_.push_back(GroupState{});
        size_t i = 0;
        // The outermost brace opens the document's own group.
        while (i < in_.size()) {
            const char c = in_[i];
            if (c == '{') {
                endSkipping();
                states_.push_back(states_.back());
                ++i;
            } else if (c == '}') {
                endSkipping();
                if (states_.size() > 1) states_.pop_back();
                ++i;
            } else if (c == '\\') {
                i = readControl(i + 1);
            } else if (c == '\r' || c == '\n' || c == '\0') {
                ++i;  // line ends in the file are not text
            } else {
                byteCharacter(static_cast<unsigned char>(c));
                ++i;
            }
        }
        // The text after the last \par is the last paragraph; a document
        // that ends with \par has none after it, as the control shows it.
        if (!paragraph_.runs.empty() || document_.paragraphs.empty()) keepParagraph();
        return std::move(document_);
    }

private:
    GroupState& state() { return states_.back(); }

    // --- characters ---------------------------------------------------------

    void setCodePage(unsigned codePage) {
        for (unsigned b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            codePage_[b] = b < 0x80 ? std::string(1, byte) : codePageToUtf8(codePage, std::string_view(&byte, 1));
        }
    }

    // Whether the character is one of the fallback characters after \u.
    bool consumeSkipped() {
        if (pendingSkip_ <= 0) return false;
        --pendingSkip_;
        return true;
    }
    void endSkipping() { pendingSkip_ = 0; }

    void byteCharacter(unsigned char byte) {
        if (consumeSkipped()) return;
        text(codePage_[byte]);
    }

    void unicodeCharacter(int32_t value) {
        // \u takes a signed 16-bit number: -4064 stands for 0xF020.
        const char16_t unit = static_cast<char16_t>(static_cast<uint32_t>(value) & 0xFFFF);
        pendingSkip_ = state().unicodeSkip;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            highSurrogate_ = unit;  // its pair follows
            return;
        }
        std::u16string units;
        if (unit >= 0xDC00 && unit <= 0xDFFF && highSurrogate_) units += *highSurrogate_;
        units += unit;
        highSurrogate_.reset();
        std::string bytes;
        for (const char16_t u : units) {
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
        }
        text(utf16leToUtf8(bytes));
    }

    void text(const std::string& utf8) {
        if (state().skip || utf8.empty()) return;
        if (highSurrogate_) {
            highSurrogate_.reset();  // a lone high surrogate stands for nothing
        }
        paragraph_.alignment = state().alignment;
        auto& runs = paragraph_.runs;
        if (runs.empty() || !(runs.back().format == state().format)) runs.push_back(RtfRun{state().format, {}});
        runs.back().text += utf8;
    }

    // A paragraph takes the alignment in force at its end mark; the last
    // one, which may have none, that of its last text.
    void finishParagraph() {
        paragraph_.alignment = state().alignment;
        keepParagraph();
    }
    void keepParagraph() {
        document_.paragraphs.push_back(std::move(paragraph_));
        paragraph_ = RtfParagraph{};
    }

    // --- control words and symbols -------------------------------------------

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // i: just after the backslash. Returns where reading goes on.
    size_t readControl(size_t i) {
        if (i >= in_.size()) return i;
        const char c = in_[i];
        if (!isLetter(c)) return readSymbol(i);

        const size_t start = i;
        while (i < in_.size() && isLetter(in_[i])) ++i;
        // Words are short; a longer one is no word we know.
        const std::string_view word = in_.substr(start, std::min<size_t>(i - start, 32));
        std::optional<int32_t> parameter;
        bool negative = false;
        if (i < in_.size() && in_[i] == '-' && i + 1 < in_.size() && isDigit(in_[i + 1])) {
            negative = true;
            ++i;
        }
        if (i < in_.size() && isDigit(in_[i])) {
            int64_t value = 0;
            while (i < in_.size() && isDigit(in_[i])) {
                value = std::min<int64_t>(value * 10 + (in_[i] - '0'), 0x7FFFFFFF);
                ++i;
            }
            parameter = static_cast<int32_t>(negative ? -value : value);
        }
        if (i < in_.size() && in_[i] == ' ') ++i;  // the delimiter belongs to the word

        if (word == "bin") {
            // Binary data: its bytes are never text, whatever they hold.
            const size_t length = static_cast<size_t>(std::max<int32_t>(0, parameter.value_or(0)));
            return i + std::min(length, in_.size() - i);
        }
        if (word == "u") {
            if (!state().skip && parameter) {
                unicodeCharacter(*parameter);
            }
            return i;
        }
        if (consumeSkipped()) return i;
        controlWord(word, parameter);
        return i;
    }

    size_t readSymbol(size_t i) {
        const char c = in_[i];
        if (c == '\'') {
            const int high = i + 1 < in_.size() ? hexValue(in_[i + 1]) : -1;
            const int low = i + 2 < in_.size() ? hexValue(in_[i + 2]) : -1;
            if (high < 0 || low < 0) return i + 1;  // a broken escape is dropped
            byteCharacter(static_cast<unsigned char>(high * 16 + low));
            return i + 3;
        }
        if (consumeSkipped()) return i + 1;
        switch (c) {
            case '\\':
            case '{':
            case '}':
                text(std::string(1, c));
                break;
            case '~':
                text("\u00A0");
                break;
            case '_':
                text("\u2011");
                break;
            case '*':
                // An optional destination: none that we know is shown.
                state().skip = true;
                break;
            case '\r':
            case '\n':
                if (!state().skip) finishParagraph();
                break;
            default:
                break;  // \- optional hyphen, \| \: index marks, others
        }
        return i + 1;
    }

    void controlWord(std::string_view word, std::optional<int32_t> parameter) {
        GroupState& s = state();
        const bool on = !parameter || *parameter != 0;
        if (oneOf(word, kSkippedDestinations)) {
            s.skip = true;
        } else if (word == "b") {
            s.format.bold = on;
        } else if (word == "i") {
            s.format.italic = on;
        } else if (word == "ulnone") {
            s.format.underline = false;
        } else if (oneOf(word, kUnderlineWords)) {
            s.format.underline = on;
        } else if (word == "fs") {
            s.format.fontSizeHalfPoints = std::clamp(parameter.value_or(24), 2, 3276);
        } else if (word == "plain") {
            s.format = RtfCharFormat{};
        } else if (word == "pard") {
            s.alignment = RtfAlignment::Left;
        } else if (word == "ql") {
            s.alignment = RtfAlignment::Left;
        } else if (word == "qc") {
            s.alignment = RtfAlignment::Center;
        } else if (word == "qr") {
            s.alignment = RtfAlignment::Right;
        } else if (word == "qj") {
            s.alignment = RtfAlignment::Justify;
        } else if (word == "uc") {
            s.unicodeSkip = std::clamp(parameter.value_or(1), 0, 16);
        } else if (word == "ansicpg") {
            if (parameter && *parameter > 0) setCodePage(static_cast<unsigned>(*parameter));
        } else if (word == "ansi") {
            setCodePage(1252);
        } else if (word == "pc") {
            setCodePage(437);
        } else if (s.skip) {
            // Nothing below shows inside a skipped destination.
        } else if (word == "par" || word == "sect" || word == "page" || word == "row") {
            finishParagraph();
        } else if (word == "line") {
            text("\n");
        } else if (word == "tab" || word == "cell") {
            text("\t");
        } else if (word == "bullet") {
            text("\u2022");
        } else if (word == "emdash") {
            text("\u2014");
        } else if (word == "endash") {
            text("\u2013");
        } else if (word == "lquote") {
            text("\u2018");
        } else if (word == "rquote") {
            text("\u2019");
        } else if (word == "ldblquote") {
            text("\u201C");
        } else if (word == "rdblquote") {
            text("\u201D");
        } else if (word == "emspace" || word == "enspace" || word == "qmspace") {
            text(" ");
        }
    }

    std::string_view in_;
    std::vector<GroupState> states_;
    std::array<std::string, 256> codePage_;
    int pendingSkip_ = 0;
    std::optional<char16_t> highSurrogate_;
    RtfParagraph paragraph_;
    RtfDocument document_;
};

}  // namespace

RtfDocument parsePlainText(std::string_view bytes) {
    RtfDocument document;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        RtfParagraph paragraph;
        if (!line.empty()) paragraph.runs.push_back(RtfRun{RtfCharFormat{}, codePageToUtf8(1252, line)});
        document.paragraphs.push_back(std::move(paragraph));
        start = end + 1;
    }
    return document;
}

std::string RtfParagraph::text() const {
    std::string out;
    for (const auto& run : runs) out += run.text;
    return out;
}

std::string RtfDocument::plainText() const {
    std::string out;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        if (i) out += '\n';
        out += paragraphs[i].text();
    }
    return out;
}

bool looksLikeRtf(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    return bytes.substr(i, 5) == "{\\rtf";
}

RtfDocument parseRtf(std::string_view bytes) {
    if (!looksLikeRtf(bytes)) return parsePlainText(bytes);
    return Reader(bytes).read();
}

}  // namespace simwin
