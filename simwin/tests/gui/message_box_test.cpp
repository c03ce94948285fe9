// Message boxes under a dialog script: journaled and answered without
// showing.

#include "simwin/dialog_hook.h"
#include "simwin/gui_testing.h"
#include "simwin/test_machine.h"
#include "simwin/uijournal.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

namespace {

using simwin::testing::setDialogScript;

struct BoxCase {
    const char* name;
    long style;
    const char* script;
    int expected;  // what wxMessageBox returns
    const char* journalAnswer;
    const char* icon;  // the journal's "icon=" entry
};

class ScriptedMessageBox : public ::testing::TestWithParam<BoxCase> {
protected:
    simwin::testing::TempMachine machine;
};

TEST_P(ScriptedMessageBox, IsJournaledAndGetsTheScriptedAnswer) {
    const BoxCase& c = GetParam();
    setDialogScript(c.script);
    const int result =
        wxMessageBox("Remove \"C:\\QVN\\QVN_execution_list.xml\"?\nSecond line", "Quorvane Question", c.style);
    EXPECT_EQ(result, c.expected);

    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].program, "simwin_gui_tests");
    EXPECT_EQ(entries[0].dialogClass, "wxMessageDialog");
    EXPECT_EQ(entries[0].title, "Quorvane Question");
    EXPECT_EQ(entries[0].message, "Remove \"C:\\QVN\\QVN_execution_list.xml\"?\nSecond line");
    EXPECT_EQ(entries[0].controls, std::string("icon=") + c.icon);
    EXPECT_EQ(entries[0].answer, c.journalAnswer);
}

const BoxCase kBoxCases[] = {
    {"YesNoAnsweredNo", wxYES_NO, "Quorvane Question => No\n", wxNO, "No", "question"},
    {"YesNoAnsweredYesAnyCase", wxYES_NO, "quorvane question => yes\n", wxYES, "Yes", "question"},
    {"YesNoDefaultIsYes", wxYES_NO | wxNO_DEFAULT, "Other => No\n", wxYES, "default:Yes", "question"},
    {"OkDefault", wxOK, "", wxOK, "default:OK", "information"},
    {"OkCancelAnsweredCancel", wxOK | wxCANCEL, "Quorvane * => Cancel\n", wxCANCEL, "Cancel", "information"},
    {"YesNoCancelAnsweredCancel", wxYES_NO | wxCANCEL, "* => Cancel\n", wxCANCEL, "Cancel", "question"},
    {"CloseBoxGivesCancel", wxOK, "Quorvane Question => close\n", wxCANCEL, "close", "information"},
    {"MissingButtonClosesTheBox", wxOK, "Quorvane Question => Yes\n", wxCANCEL, "missing:Yes", "information"},
    {"HelpButton", wxOK | wxHELP, "Quorvane Question => &Help\n", wxHELP, "Help", "information"},
    {"FirstMatchingRuleWins", wxYES_NO, "Quorvane* => No\nQuorvane Question => Yes\n", wxNO, "No", "question"},
    {"SettingsOnABoxAreIgnored", wxYES_NO, "Quorvane Question => No; text=x\n", wxNO, "No", "question"},
    // The icon the style names is the one journaled.
    {"ErrorIcon", wxOK | wxICON_ERROR, "", wxOK, "default:OK", "error"},
    {"ExclamationIcon", wxOK | wxICON_EXCLAMATION, "", wxOK, "default:OK", "warning"},
    {"InformationIcon", wxICON_INFORMATION, "", wxOK, "default:OK", "information"},
    {"QuestionIconInAnOkBox", wxOK | wxICON_QUESTION, "", wxOK, "default:OK", "question"},
    {"ErrorIconInAYesNoBox", wxYES_NO | wxICON_ERROR, "", wxYES, "default:Yes", "error"},
    {"NoIcon", wxOK | wxICON_NONE, "", wxOK, "default:OK", "none"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScriptedMessageBox, ::testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptedMessageBoxLabels, AnswerByTheProgramsOwnLabels) {
    simwin::testing::TempMachine machine;
    setDialogScript("Agreement => I Decline\n");
    wxMessageDialog box(nullptr, "Do you accept the agreement?", "Agreement", wxYES_NO);
    box.SetYesNoLabels("I &Accept", "I &Decline");
    EXPECT_EQ(box.ShowModal(), wxID_NO);

    setDialogScript("Agreement => yes\n");  // the button's own name still works
    EXPECT_EQ(box.ShowModal(), wxID_YES);

    setDialogScript("");
    EXPECT_EQ(box.ShowModal(), wxID_YES);

    wxMessageDialog save(nullptr, "Leave?", "Leaving", wxOK | wxCANCEL);
    save.SetOKCancelLabels("Save && E&xit", "Stay_here");
    setDialogScript("Leaving => save & exit\n");
    EXPECT_EQ(save.ShowModal(), wxID_OK);
    setDialogScript("Leaving => stay_here\n");
    EXPECT_EQ(save.ShowModal(), wxID_CANCEL);

    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].answer, "I Decline");
    EXPECT_EQ(entries[1].answer, "I Accept");
    EXPECT_EQ(entries[2].answer, "default:I Accept");
    EXPECT_EQ(entries[3].answer, "Save & Exit");
    EXPECT_EQ(entries[4].answer, "Stay_here");
}

TEST(ScriptedMessageBoxLabels, ExtendedMessageFollowsTheMessage) {
    simwin::testing::TempMachine machine;
    setDialogScript("");
    wxMessageDialog box(nullptr, "Main text", "Details", wxOK);
    box.SetExtendedMessage("More words");
    EXPECT_EQ(box.ShowModal(), wxID_OK);
    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Main text\n\nMore words");
}

TEST(ScriptedMessageBoxLabels, OnceRulesAnswerOneBoxEach) {
    simwin::testing::TempMachine machine;
    setDialogScript("once Ask => No\nonce Ask => Cancel\n");
    EXPECT_EQ(wxMessageBox("q", "Ask", wxYES_NO | wxCANCEL), wxNO);
    EXPECT_EQ(wxMessageBox("q", "Ask", wxYES_NO | wxCANCEL), wxCANCEL);
    EXPECT_EQ(wxMessageBox("q", "Ask", wxYES_NO | wxCANCEL), wxYES);  // rules used up: default
    simwin::reloadDialogScript();                                     // a new run of the script starts afresh
    EXPECT_EQ(wxMessageBox("q", "Ask", wxYES_NO | wxCANCEL), wxNO);
}

TEST(ScriptedMessageBoxLabels, UnreadableScriptAnswersByDefault) {
    simwin::testing::TempMachine machine;
    setenv("SIMWIN_UI_SCRIPT", (machine.root() + "/no-such-script.txt").c_str(), 1);
    simwin::reloadDialogScript();
    EXPECT_TRUE(simwin::dialogScriptActive());
    EXPECT_EQ(wxMessageBox("q", "Ask", wxYES_NO), wxYES);
    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].answer, "default:Yes");
}

}  // namespace
