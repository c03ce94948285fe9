// The RTF reader: text and formatting, escapes, skipped parts, and input
// that is broken or hostile.
#include "simwin/rtf_reader.h"

#include "simwin/test_machine.h"
#include "simwin/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using simwin::parseRtf;
using simwin::RtfAlignment;
using simwin::RtfCharFormat;

struct TextCase {
    const char* name;
    std::string rtf;
    std::string text;  // paragraphs joined by '\n'
};

class RtfText : public ::testing::TestWithParam<TextCase> {};

TEST_P(RtfText, ReadsTheText) { EXPECT_EQ(parseRtf(GetParam().rtf).plainText(), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Table, RtfText,
    ::testing::Values(
        TextCase{"plainWords", "{\\rtf1 Hello world}", "Hello world"},
        // the blank after a control word is its delimiter, not text
        TextCase{"delimiter", "{\\rtf1\\ansi\\deff0 Hello}", "Hello"},
        TextCase{"paragraphs", "{\\rtf1 One\\par Two\\par\nThree}", "One\nTwo\nThree"},
        TextCase{"trailingPar", "{\\rtf1 One\\par Two\\par}", "One\nTwo"},
        TextCase{"emptyParagraph", "{\\rtf1 One\\par\\par Two}", "One\n\nTwo"},
        TextCase{"lineEndsInTheFileAreNotText", "{\\rtf1 Hel\r\nlo}", "Hello"},
        TextCase{"escapedBackslashBraces", "{\\rtf1 a\\\\b\\{c\\}}", "a\\b{c}"},
        TextCase{"hexCodePage1252", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80 \\'93q\\'94}",
                 "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        TextCase{"rawHighByte", std::string("{\\rtf1 na\xEFve}"), "na\xC3\xAFve"},
        TextCase{"codePage437", "{\\rtf1\\pc \\'82}", "\xC3\xA9"},
        TextCase{"brokenHexDropped", "{\\rtf1 a\\'zzb}", "azzb"},
        TextCase{"unicodeWithFallback", "{\\rtf1 \\u8364?x}", "\xE2\x82\xACx"},
        TextCase{"unicodeNegative", "{\\rtf1 \\u-3913?}", "\xEF\x82\xB7"},
        TextCase{"unicodeFallbackHex", "{\\rtf1 \\u233\\'e9!}", "\xC3\xA9!"},
        TextCase{"ucZero", "{\\rtf1\\uc0 \\u233 x}", "\xC3\xA9x"},
        TextCase{"ucTwo", "{\\rtf1\\uc2 \\u233 ab c}", "\xC3\xA9 c"},
        TextCase{"ucScopedToGroup", "{\\rtf1 {\\uc2 \\u233 ab}\\u233 ?d}",
                 "\xC3\xA9\xC3\xA9"
                 "d"},
        TextCase{"surrogatePair", "{\\rtf1 \\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80"},
        TextCase{"loneLowSurrogate", "{\\rtf1 \\u-8704?}", "\xEF\xBF\xBD"},
        TextCase{"namedCharacters", "{\\rtf1 a\\tab b\\emdash c\\~d\\bullet\\ldblquote\\rdblquote}",
                 "a\tb\xE2\x80\x94"
                 "c\xC2\xA0"
                 "d\xE2\x80\xA2\xE2\x80\x9C\xE2\x80\x9D"},
        TextCase{"lineBreakInsideParagraph", "{\\rtf1 a\\line b}", "a\nb"},
        TextCase{"backslashNewlineIsPar", "{\\rtf1 a\\\nb}", "a\nb"},
        TextCase{"tablesSkipped",
                 "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
                 "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}Body}",
                 "Body"},
        TextCase{"starDestinationSkipped", "{\\rtf1{\\*\\generator Riched20 10.0;}{\\*\\unknown {x}y}Body}", "Body"},
        TextCase{"pictureSkipped", "{\\rtf1 a{\\pict\\pngblip 89504e47}b}", "ab"},
        TextCase{"binSkipped", std::string("{\\rtf1 a{\\pict\\bin4 }{\\}b}c", 27), "ac"},
        TextCase{"fieldShowsResultOnly", "{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt the site}}.}",
                 "see the site."},
        TextCase{"unknownWordsIgnored", "{\\rtf1\\viewkind4\\sl276\\slmult1\\lang1033 Text\\nosuchword123 more}",
                 "Textmore"},
        TextCase{"hugeParameterClamped", "{\\rtf1\\fs99999999999999999999 big}", "big"},
        TextCase{"unbalancedClosing", "{\\rtf1 a}}}b", "ab"},
        TextCase{"cutOff", "{\\rtf1 {\\b bold {\\i it", "bold it"}, TextCase{"cutOffInEscape", "{\\rtf1 a\\'", "a"},
        TextCase{"cutOffAfterBackslash", "{\\rtf1 a\\", "a"},
        TextCase{"notRtfIsPlainText", "Line one\r\nLine \xE9two", "Line one\nLine \xC3\xA9two"},
        TextCase{"emptyInput", "", ""}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(RtfFormat, GroupsKeepTheirOwnFormatting) {
    const auto doc = parseRtf("{\\rtf1\\fs20 plain {\\b bold {\\i both}} \\ul under\\ulnone  \\b1 b\\b0 n\\plain end}");
    ASSERT_EQ(doc.paragraphs.size(), 1u);
    const auto& runs = doc.paragraphs[0].runs;
    auto fmt = [](bool b, bool i, bool u, int fs) {
        RtfCharFormat f;
        f.bold = b;
        f.italic = i;
        f.underline = u;
        f.fontSizeHalfPoints = fs;
        return f;
    };
    const std::vector<std::pair<std::string, RtfCharFormat>> expected = {
        {"plain ", fmt(false, false, false, 20)}, {"bold ", fmt(true, false, false, 20)},
        {"both", fmt(true, true, false, 20)},     {" ", fmt(false, false, false, 20)},
        {"under", fmt(false, false, true, 20)},   {" ", fmt(false, false, false, 20)},
        {"b", fmt(true, false, false, 20)},       {"n", fmt(false, false, false, 20)},
        {"end", fmt(false, false, false, 24)},
    };
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t k = 0; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k].text, expected[k].first) << k;
        EXPECT_TRUE(runs[k].format == expected[k].second) << k << " " << runs[k].text;
    }
}

TEST(RtfFormat, ParagraphAlignment) {
    const auto doc = parseRtf("{\\rtf1\\pard\\qc Title\\par\\pard Body\\par\\qr Right\\par\\qj Just}");
    ASSERT_EQ(doc.paragraphs.size(), 4u);
    EXPECT_EQ(doc.paragraphs[0].alignment, RtfAlignment::Center);
    EXPECT_EQ(doc.paragraphs[1].alignment, RtfAlignment::Left);
    EXPECT_EQ(doc.paragraphs[2].alignment, RtfAlignment::Right);
    EXPECT_EQ(doc.paragraphs[3].alignment, RtfAlignment::Justify);
}

TEST(RtfHostile, DeepNestingAndLongWordsDoNoHarm) {
    std::string deep = "{\\rtf1 ";
    deep += std::string(200000, '{') + "x" + std::string(200000, '}');
    EXPECT_EQ(parseRtf(deep).plainText(), "x");
    std::string longWord = "{\\rtf1 \\" + std::string(100000, 'a') + "123456789012345678901234567890 y}";
    EXPECT_EQ(parseRtf(longWord).plainText(), "y");
    EXPECT_EQ(parseRtf("{\\rtf1 a{\\pict\\bin99999999 xyz").plainText(), "a") << "binary data past the end";
    EXPECT_EQ(parseRtf("{\\rtf1 \\u-99999999999? \\u99999999999?}").paragraphs.size(), 1u);
}

TEST(RtfAgreement, TheSharedAgreementTextReads) {
    std::string bytes;
    ASSERT_TRUE(
        simwin::readWholeFile(simwin::testing::sourceDir() + "/resources/agreement.rtf", &bytes, nullptr, 1 << 20));
    ASSERT_TRUE(simwin::looksLikeRtf(bytes));
    const auto doc = parseRtf(bytes);
    const std::string text = doc.plainText();
    EXPECT_EQ(text.rfind("END USER LICENSE AGREEMENT", 0), 0u) << text.substr(0, 80);
    EXPECT_EQ(doc.paragraphs.at(0).alignment, RtfAlignment::Center);
    ASSERT_FALSE(doc.paragraphs.at(0).runs.empty());
    EXPECT_TRUE(doc.paragraphs.at(0).runs.at(0).format.bold);
    EXPECT_EQ(text.find('\\'), std::string::npos) << "no control word shows as text";
    EXPECT_EQ(text.find('{'), std::string::npos);
}

}  // namespace

namespace {

// The fallback after \u is counted in characters, and a control word or
// symbol (an escaped byte, a named character, a paragraph mark) is one of
// them; \uc sets the count for the escapes after it.
INSTANTIATE_TEST_SUITE_P(
    UnicodeFallback, RtfText,
    ::testing::Values(TextCase{"fallbackIsANamedCharacter", "{\\rtf1 \\u8226\\bullet x}", "\xE2\x80\xA2x"},
                      TextCase{"fallbacksAreNamedQuotes", "{\\rtf1 \\u8220\\ldblquote Quote\\u8221\\rdblquote}",
                               "\xE2\x80\x9CQuote\xE2\x80\x9D"},
                      TextCase{"fallbackIsAParagraphMark", "{\\rtf1 a\\u8233\\par b}",
                               "a\xE2\x80\xA9"
                               "b"},
                      TextCase{"fallbackIsAControlSymbol", "{\\rtf1 \\u160\\~x}", "\xC2\xA0x"},
                      TextCase{"onlyTheFirstByteIsFallback", "{\\rtf1 \\u233\\'65\\'e9}", "\xC3\xA9\xC3\xA9"},
                      TextCase{"ucTwoByteThenWord", "{\\rtf1\\uc2 \\u8364\\'80\\endash x}", "\xE2\x82\xACx"},
                      TextCase{"ucTwoWordThenByte", "{\\rtf1\\uc2 \\u8364\\endash\\'80x}", "\xE2\x82\xACx"},
                      TextCase{"ucTwoWordThenText", "{\\rtf1\\uc2 \\u8364\\endash ax}", "\xE2\x82\xACx"},
                      TextCase{"ucChangesBetweenEscapes", "{\\rtf1 \\u233\\'e9\\uc2 \\u233\\'65\\'e9\\uc0 \\u233 x}",
                               "\xC3\xA9\xC3\xA9\xC3\xA9x"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

}  // namespace
