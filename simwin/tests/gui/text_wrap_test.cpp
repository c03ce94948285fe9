// A message box's text broken to fit its width: the rule itself, measured
// by a stand-in that gives every character 10 pixels, and the width the
// boxes use on the screen the test runs on.

#include "simwin/text_wrap.h"

#include <gtest/gtest.h>
#include <wx/display.h>

#include <string>

namespace {

struct WrapCase {
    const char* name;
    const char* text;  // UTF-8
    int characters;    // the widest line, in characters
    const char* expected;
};

const WrapCase kWrapCases[] = {
    {"ShortLineStays", "Could not open file.", 40, "Could not open file."},
    {"LineThatJustFitsStays", "0123456789", 10, "0123456789"},
    {"BreaksAtTheLastBlankThatFits", "alpha beta gamma delta", 11, "alpha beta\ngamma delta"},
    {"OwnLineBreaksStay", "one\ntwo three four\n\nfive", 9, "one\ntwo three\nfour\n\nfive"},
    {"AWordWiderThanALineIsCut", "C:\\media\\vendor\\setup.exe", 10, "C:\\media\\v\nendor\\setu\np.exe"},
    {"ALongWordStartsOnANewLine", "see C:\\media\\vendor\\setup.exe now", 10,
     "see\nC:\\media\\v\nendor\\setu\np.exe now"},
    {"OnlyTheBlankAtTheBreakGoes", "aaaa   bbbb", 6, "aaaa\n  bbbb"},
    {"BlanksThatBeginALineStay", "  aaaa bbbb", 7, "  aaaa\nbbbb"},
    {"CharactersAreNeverCut", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
     4, "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\n\xC3\xB6\xC3\xBC\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    {"OneCharacterALineAtLeast", "abc", 0, "a\nb\nc"},
    {"EmptyText", "", 5, ""},
};

class WrapToWidth : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapToWidth, BreaksLinesThatDoNotFit) {
    const WrapCase& c = GetParam();
    const auto width = [](const wxString& line) { return static_cast<int>(line.length()) * 10; };
    const wxString wrapped = simwin::wrapToWidth(wxString::FromUTF8(c.text), c.characters * 10, width);
    EXPECT_EQ(wrapped.utf8_string(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapToWidth, ::testing::ValuesIn(kWrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MessageLineWidth, IsFiveEighthsOfTheScreen) {
    const wxRect usable = wxDisplay(0u).GetClientArea();
    EXPECT_EQ(simwin::messageLineWidth(nullptr), usable.GetWidth() * 5 / 8);
}

}  // namespace
