// Parsing and matching of dialog scripts, apart from any window.

#include "simwin/dialog_script.h"

#include <gtest/gtest.h>

namespace {

using simwin::ControlSetting;
using simwin::DialogScript;

struct WildcardCase {
    const char* pattern;
    const char* text;
    bool matches;
};

TEST(DialogScriptWildcard, MatchesWholeTitles) {
    const WildcardCase cases[] = {
        {"Installation Error", "Installation Error", true},
        {"installation error", "INSTALLATION ERROR", true},             // any case
        {"Installation Error", "Installation Error - nightly", false},  // whole title only
        {"Installation Error*", "Installation Error - nightly", true},
        {"*", "", true},
        {"?", "", false},
        {"QVN ? log", "QVN x log", true},
        {"QVN ? log", "QVN xy log", false},
        {"*log", "QVN execution log", true},
        {"*lo", "QVN execution log", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXcYYb", false},
        {"*a*a*a*", "banana split", true},
        {"Über?", "Übers", true},
        {"?ber", "Über", true},  // '?' is one character, not one byte
        {"", "", true},
        {"", "x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(simwin::wildcardMatch(c.pattern, c.text), c.matches)
            << "pattern \"" << c.pattern << "\" on \"" << c.text << "\"";
}

TEST(DialogScriptLabels, IgnoreMnemonicsAndCase) {
    EXPECT_TRUE(simwin::sameLabel("&Retry", "retry"));
    EXPECT_TRUE(simwin::sameLabel("&Retry", "&Retry"));
    EXPECT_TRUE(simwin::sameLabel("I &Accept", "i accept"));
    EXPECT_TRUE(simwin::sameLabel("Save && Exit", "save & exit"));
    EXPECT_TRUE(simwin::sameLabel("Save && Exit", "Save && Exit"));
    EXPECT_FALSE(simwin::sameLabel("Retry", "Retry later"));
    EXPECT_FALSE(simwin::sameLabel("Retry", ""));
    EXPECT_EQ(simwin::stripMnemonics("&&&Go"), "&Go");
}

TEST(DialogScriptParse, ReadsRulesWithAnswersAndSettings) {
    const DialogScript script = DialogScript::parse(
        "# answers for the run\n"
        "\n"
        "Installation Error* => Retry\n"
        "once QVN execution log => ID_BTN_OK ; text=done\r\n"
        "Parameters => OK; grid(2, 4) = 10.0.0.1 ; ID_CHK_FORCE=1   # trailing comment\n"
        "Item#2 => close\n"
        "Quoted => OK; ID_TXT=\"a;b #c \"\"q\"\" \"\n"
        "  Once   Again   =>   No  \n");
    EXPECT_TRUE(script.errors().empty()) << script.errors().front();
    const auto& rules = script.rules();
    ASSERT_EQ(rules.size(), 6u);

    EXPECT_EQ(rules[0].line, 3);
    EXPECT_FALSE(rules[0].once);
    EXPECT_EQ(rules[0].titlePattern, "Installation Error*");
    EXPECT_EQ(rules[0].answer, "Retry");
    EXPECT_TRUE(rules[0].settings.empty());

    EXPECT_TRUE(rules[1].once);
    EXPECT_EQ(rules[1].titlePattern, "QVN execution log");
    EXPECT_EQ(rules[1].answer, "ID_BTN_OK");
    ASSERT_EQ(rules[1].settings.size(), 1u);
    EXPECT_EQ(rules[1].settings[0].name, "text");
    EXPECT_EQ(rules[1].settings[0].value, "done");

    ASSERT_EQ(rules[2].settings.size(), 2u);
    EXPECT_EQ(rules[2].settings[0].kind, ControlSetting::Kind::GridCell);
    EXPECT_EQ(rules[2].settings[0].row, 2);
    EXPECT_EQ(rules[2].settings[0].col, 4);
    EXPECT_EQ(rules[2].settings[0].value, "10.0.0.1");
    EXPECT_EQ(rules[2].settings[1].kind, ControlSetting::Kind::Named);
    EXPECT_EQ(rules[2].settings[1].name, "ID_CHK_FORCE");
    EXPECT_EQ(rules[2].settings[1].value, "1");

    EXPECT_EQ(rules[3].titlePattern, "Item#2");  // '#' inside a word is text
    EXPECT_EQ(rules[3].answer, "close");

    ASSERT_EQ(rules[4].settings.size(), 1u);
    EXPECT_EQ(rules[4].settings[0].value, "a;b #c \"q\" ");

    EXPECT_TRUE(rules[5].once);  // the keyword in any case
    EXPECT_EQ(rules[5].titlePattern, "Again");
    EXPECT_EQ(rules[5].answer, "No");
}

TEST(DialogScriptParse, ReportsBadLinesAndKeepsTheRest) {
    struct Case {
        const char* line;
        const char* error;  // part of the message
    };
    const Case cases[] = {
        {"Title without arrow", "no \"=>\""},
        {"=> OK", "empty title pattern"},
        {"Title =>", "empty answer"},
        {"Title => OK; novalue", "has no '='"},
        {"Title => OK; =5", "names no control"},
        {"Title => OK; grid(1)=x", "not a cell"},
        {"Title => OK; grid(a,1)=x", "not a cell"},
        {"Title => OK; grid(-1,1)=x", "not a cell"},
        {"Title => OK; text=\"open", "unbalanced quotes"},
        {"Title => \"OK", "unbalanced quotes"},
    };
    for (const auto& c : cases) {
        const DialogScript script = DialogScript::parse(std::string(c.line) + "\nGood => OK\n");
        ASSERT_EQ(script.errors().size(), 1u) << c.line;
        EXPECT_NE(script.errors()[0].find("line 1: "), std::string::npos) << script.errors()[0];
        EXPECT_NE(script.errors()[0].find(c.error), std::string::npos) << c.line << " -> " << script.errors()[0];
        ASSERT_EQ(script.rules().size(), 1u) << c.line;
        EXPECT_EQ(script.rules()[0].titlePattern, "Good");
    }
}

TEST(DialogScriptParse, OnceAloneIsATitle) {
    const DialogScript script = DialogScript::parse("once => OK\n");
    ASSERT_TRUE(script.errors().empty());
    ASSERT_EQ(script.rules().size(), 1u);
    EXPECT_FALSE(script.rules()[0].once);
    EXPECT_EQ(script.rules()[0].titlePattern, "once");
}

TEST(DialogScriptParse, GridNameIsOnlyACellWithParentheses) {
    const DialogScript script = DialogScript::parse("T => OK; gridName=abc; GRID(0,0)=x\n");
    ASSERT_TRUE(script.errors().empty());
    const auto& settings = script.rules().at(0).settings;
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[0].kind, ControlSetting::Kind::Named);
    EXPECT_EQ(settings[0].name, "gridName");
    EXPECT_EQ(settings[1].kind, ControlSetting::Kind::GridCell);
}

TEST(DialogScriptMatch, FirstRuleWinsAndOnceRulesAreUsedUp) {
    DialogScript script = DialogScript::parse(
        "once Install* => Retry\n"
        "once Install* => Continue\n"
        "Install* => Cancel\n"
        "* => OK\n");
    const simwin::DialogRule* first = script.match("Installation Error");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->answer, "Retry");
    EXPECT_EQ(script.match("Installation Error")->answer, "Continue");
    EXPECT_EQ(script.match("Installation Error")->answer, "Cancel");
    EXPECT_EQ(script.match("Installation Error")->answer, "Cancel");
    EXPECT_EQ(script.match("Other")->answer, "OK");

    DialogScript fresh = DialogScript::parse("once A => OK\n");
    EXPECT_EQ(fresh.match("B"), nullptr);  // no match uses nothing up
    EXPECT_NE(fresh.match("A"), nullptr);
    EXPECT_EQ(fresh.match("A"), nullptr);
}

TEST(DialogScriptMatch, EmptyScriptMatchesNothing) {
    DialogScript script = DialogScript::parse("");
    EXPECT_TRUE(script.rules().empty());
    EXPECT_TRUE(script.errors().empty());
    EXPECT_EQ(script.match("Anything"), nullptr);
}

TEST(DialogScriptWindowRules, ParsedApartFromDialogRules) {
    DialogScript script = DialogScript::parse(
        "once window ZARBDST => Verify\n"
        "ZARBDST => OK\n"
        "ONCE WINDOW ZARBDST => close\n"
        "window Missing* => Abort\n"
        "window => OK\n"         // "window" alone is a title
        "window T => OK; a=1\n"  // a window rule sets no controls
        "windowed => OK\n");
    ASSERT_EQ(script.errors().size(), 1u);
    EXPECT_NE(script.errors()[0].find("line 6: "), std::string::npos) << script.errors()[0];
    EXPECT_NE(script.errors()[0].find("sets no controls"), std::string::npos) << script.errors()[0];
    const auto& rules = script.rules();
    ASSERT_EQ(rules.size(), 6u);
    EXPECT_TRUE(rules[0].once && rules[0].window);
    EXPECT_EQ(rules[0].titlePattern, "ZARBDST");
    EXPECT_EQ(rules[0].answer, "Verify");
    EXPECT_FALSE(rules[1].window);
    EXPECT_TRUE(rules[2].once && rules[2].window);
    EXPECT_TRUE(rules[3].window && !rules[3].once);
    EXPECT_FALSE(rules[4].window);
    EXPECT_EQ(rules[4].titlePattern, "window");
    EXPECT_FALSE(rules[5].window);
    EXPECT_EQ(rules[5].titlePattern, "windowed");
    EXPECT_TRUE(script.hasWindowRules());
    EXPECT_FALSE(DialogScript::parse("ZARBDST => OK\n").hasWindowRules());

    // Dialogs never get window rules, windows never dialog rules; `once`
    // window rules are used in order.
    EXPECT_EQ(script.match("ZARBDST")->answer, "OK");
    EXPECT_EQ(script.matchWindow("ZARBDST")->answer, "Verify");
    EXPECT_EQ(script.matchWindow("ZARBDST")->answer, "close");
    EXPECT_EQ(script.matchWindow("ZARBDST"), nullptr);
    EXPECT_EQ(script.match("ZARBDST")->answer, "OK");
    EXPECT_EQ(script.matchWindow("Missing file")->answer, "Abort");
    EXPECT_EQ(script.matchWindow("Missing file")->answer, "Abort");
}

}  // namespace
