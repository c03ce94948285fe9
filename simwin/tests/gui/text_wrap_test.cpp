// A message box's text broken to fit its width: the rule itself, measured
// by a stand-in that gives every character 10 pixels, and the width the
// boxes use on the screen the test runs on.

#include "simwin/text_wrap.h"

#include <gtest/gtest.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/settings.h>

#include <algorithm>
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

// A message far wider than the screen, broken at the width the boxes use and
// measured with the font they draw it in: every line fits in five eighths of
// the screen, and the lines use that room (a narrower width would break it
// into more lines than the text needs).
TEST(MessageLineWidth, LetsALongMessageFitTheScreen) {
    wxString text;
    for (int i = 0; i < 12; ++i)
        text += wxS("The installer of this application could not be started from its medium. ");
    text += wxS("C:\\media\\vendor\\a folder with a long name\\another folder with a longer name\\setup.exe");
    wxScreenDC screen;
    screen.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const auto width = [&](const wxString& line) { return screen.GetTextExtent(line).x; };
    const int screenWidth = wxDisplay(0u).GetClientArea().GetWidth();
    ASSERT_GT(width(text), screenWidth);

    const wxArrayString lines = wxSplit(simwin::wrapToWidth(text, simwin::messageLineWidth(nullptr), width), '\n');
    ASSERT_GT(lines.size(), 1u);
    int widest = 0;
    for (const wxString& line : lines) {
        EXPECT_LE(width(line), screenWidth * 5 / 8) << line;
        widest = std::max(widest, width(line));
    }
    // The room is used: its words are short, so the widest line comes close.
    EXPECT_GT(widest, screenWidth / 2);
}

}  // namespace
