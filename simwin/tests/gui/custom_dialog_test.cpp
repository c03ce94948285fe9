// Custom dialogs under a dialog script: really shown, their controls set and
// their buttons clicked, so that the dialogs' own handlers decide.

#include "simwin/gui_testing.h"
#include "simwin/test_machine.h"
#include "simwin/uijournal.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/valtext.h>

#include <functional>

namespace {

using simwin::testing::clearDialogScript;
using simwin::testing::setDialogScript;

const long ID_STATICTEXT1 = wxNewId();
const long ID_BTN_RETRY = wxNewId();
const long ID_BTN_CONTINUE = wxNewId();
const long ID_BTN_CANCEL = wxNewId();
const long ID_BTN_LATER = wxNewId();

// A question like the run's failure dialog, with a text field and a check
// box whose values the handlers read back.
class RetryDialog : public wxDialog {
public:
    explicit RetryDialog(const wxString& title, bool disableContinue = false)
        : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id") {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(this, wxID_ANY, "Header above the message"), 0, wxALL, 5);
        sizer->Add(new wxStaticText(this, ID_STATICTEXT1, "An error occurred during installation", wxDefaultPosition,
                                    wxDefaultSize, 0, "ID_STATICTEXT1"),
                   0, wxALL, 5);
        name_ =
            new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "ID_TXT_NAME");
        force_ = new wxCheckBox(this, wxID_ANY, "Force", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                "ID_CHK_FORCE");
        sizer->Add(name_, 0, wxEXPAND | wxALL, 5);
        sizer->Add(force_, 0, wxALL, 5);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxButton(this, ID_BTN_RETRY, "&Retry", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "ID_BTN_RETRY"));
        continue_ = new wxButton(this, ID_BTN_CONTINUE, "Continue", wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "ID_BTN_CONTINUE");
        row->Add(continue_);
        row->Add(new wxButton(this, ID_BTN_CANCEL, "Cancel", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "ID_BTN_CANCEL"));
        row->Add(new wxButton(this, ID_BTN_LATER, "Later", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "ID_BTN_LATER"));  // no handler
        sizer->Add(row);
        SetSizerAndFit(sizer);
        if (disableContinue) continue_->Disable();

        for (long id : {ID_BTN_RETRY, ID_BTN_CONTINUE, ID_BTN_CANCEL})
            Bind(wxEVT_BUTTON, &RetryDialog::OnAnswer, this, id);
        force_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
            ++checkEvents;
            checkEventValue = e.GetInt();
        });
    }

    std::function<void()> onRetry;  // runs inside the Retry handler
    wxString nameSeen;
    bool forceSeen = false;
    int handlerCalls = 0;
    int checkEvents = 0;
    int checkEventValue = -1;

private:
    void OnAnswer(wxCommandEvent& event) {
        ++handlerCalls;
        nameSeen = name_->GetValue();
        forceSeen = force_->GetValue();
        if (event.GetId() == ID_BTN_RETRY && onRetry) onRetry();
        EndModal(event.GetId());
    }

    wxTextCtrl* name_;
    wxCheckBox* force_;
    wxButton* continue_;
};

class CustomDialog : public ::testing::Test {
protected:
    simwin::testing::TempMachine machine;
};

struct AnswerCase {
    const char* rule;
    long expected;
    const char* journalAnswer;
};

TEST_F(CustomDialog, AnswerNamesAButtonByLabelOrWindowName) {
    const AnswerCase cases[] = {
        {"Installation Error => Retry", ID_BTN_RETRY, "Retry"},
        {"Installation Error => &retry", ID_BTN_RETRY, "Retry"},
        {"Installation Error => continue", ID_BTN_CONTINUE, "Continue"},
        {"Installation Error => ID_BTN_CANCEL", ID_BTN_CANCEL, "Cancel"},
        {"installation error => id_btn_continue", ID_BTN_CONTINUE, "Continue"},
        // the close box: the toolkit's own handling, no handler of the dialog
        {"Installation Error => close", wxID_CANCEL, "close"},
        {"Installation Error => Abort", wxID_CANCEL, "missing:Abort"},
        // a button nobody handles ends the dialog with its id
        {"Installation Error => Later", ID_BTN_LATER, "Later"},
    };
    size_t journaled = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        setDialogScript(std::string(c.rule) + "\n");
        RetryDialog dialog("Installation Error");
        EXPECT_EQ(dialog.ShowModal(), c.expected);
        const bool clicked = c.expected == ID_BTN_RETRY || c.expected == ID_BTN_CONTINUE || c.expected == ID_BTN_CANCEL;
        EXPECT_EQ(dialog.handlerCalls, clicked ? 1 : 0);

        const auto entries = simwin::readUiJournal();
        ASSERT_EQ(entries.size(), ++journaled);
        const auto& e = entries.back();
        EXPECT_EQ(e.program, "simwin_gui_tests");
        EXPECT_EQ(e.dialogClass, "RetryDialog");
        EXPECT_EQ(e.title, "Installation Error");
        EXPECT_EQ(e.message, "An error occurred during installation");
        EXPECT_EQ(e.controls, "ID_TXT_NAME=\nID_CHK_FORCE=0");
        EXPECT_EQ(e.answer, c.journalAnswer);
    }
}

TEST_F(CustomDialog, DisabledButtonIsNotClickedAndTheDialogIsClosed) {
    setDialogScript("Installation Error => Continue\n");
    RetryDialog dialog("Installation Error", /*disableContinue=*/true);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(dialog.handlerCalls, 0);
    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].answer, "disabled:Continue");
}

TEST_F(CustomDialog, SettingsReachTheControlsBeforeTheClick) {
    setDialogScript(
        "Installation Error => Retry; ID_TXT_NAME=\"Acme; Setup #2\"; ID_CHK_FORCE=1; "
        "ID_NO_SUCH_CONTROL=5; ID_STATICTEXT1=not settable\n");
    RetryDialog dialog("Installation Error");
    EXPECT_EQ(dialog.ShowModal(), ID_BTN_RETRY);
    EXPECT_EQ(dialog.nameSeen, "Acme; Setup #2");
    EXPECT_TRUE(dialog.forceSeen);
    EXPECT_EQ(dialog.checkEvents, 1);
    EXPECT_EQ(dialog.checkEventValue, 1);
    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].controls, "ID_TXT_NAME=Acme; Setup #2\nID_CHK_FORCE=1");
    EXPECT_EQ(entries[0].answer, "Retry");
}

TEST_F(CustomDialog, OnceRulesAnswerInTurnThenTheNextRule) {
    setDialogScript(
        "once Installation Error => Retry\n"
        "once Installation Error => Continue\n"
        "Installation Error => Cancel\n");
    const long expected[] = {ID_BTN_RETRY, ID_BTN_CONTINUE, ID_BTN_CANCEL, ID_BTN_CANCEL};
    for (long id : expected) {
        RetryDialog dialog("Installation Error");
        EXPECT_EQ(dialog.ShowModal(), id);
    }
    EXPECT_EQ(simwin::readUiJournal().size(), 4u);
}

TEST_F(CustomDialog, UnmatchedDialogWithoutAffirmativeButtonEndsWithOk) {
    setDialogScript("Something else => Cancel\n");
    RetryDialog dialog("Installation Error");
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.handlerCalls, 0);
    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].answer, "default");
}

// A dialog with standard OK/Cancel buttons and a validator on its field.
class FormDialog : public wxDialog {
public:
    explicit FormDialog(const wxString& title) : wxDialog(nullptr, wxID_ANY, title) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(this, wxID_ANY, "Product name:"), 0, wxALL, 5);
        sizer->Add(new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                                  wxTextValidator(wxFILTER_NONE, &value), "ID_TXT"),
                   0, wxEXPAND | wxALL, 5);
        sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL, 5);
        SetSizerAndFit(sizer);
    }
    wxString value;
};

TEST_F(CustomDialog, UnmatchedDialogGetsItsAffirmativeButton) {
    setDialogScript("");
    FormDialog dialog("Product");
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].dialogClass, "FormDialog");
    EXPECT_EQ(entries[0].message, "Product name:");
    EXPECT_EQ(entries[0].answer, "default:OK");
}

TEST_F(CustomDialog, StandardButtonsAnswerByTheirLabels) {
    setDialogScript("Product => OK; ID_TXT=Acme\n");
    FormDialog dialog("Product");
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.value, "Acme");  // the dialog's own OK handling moved the data

    setDialogScript("Product => Cancel; ID_TXT=Other\n");
    FormDialog second("Product");
    EXPECT_EQ(second.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(second.value, "");
}

TEST_F(CustomDialog, DefaultButtonIsUsedWhenThereIsNoAffirmativeOne) {
    setDialogScript("");
    RetryDialog dialog("Installation Error");
    wxButton* cont = simwin::testing::findChild<wxButton>(&dialog, "ID_BTN_CONTINUE");
    ASSERT_NE(cont, nullptr);
    cont->SetDefault();
    EXPECT_EQ(dialog.ShowModal(), ID_BTN_CONTINUE);
    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].answer, "default:Continue");
}

// OK refuses until the field is filled, as a dialog that checks its input.
class CheckingDialog : public wxDialog {
public:
    CheckingDialog() : wxDialog(nullptr, wxID_ANY, "Check input") {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        field_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "ID_TXT");
        sizer->Add(field_);
        sizer->Add(new wxButton(this, wxID_OK, "OK"));
        SetSizerAndFit(sizer);
        Bind(
            wxEVT_BUTTON,
            [this](wxCommandEvent&) {
                ++attempts;
                if (!field_->GetValue().empty()) EndModal(wxID_OK);
            },
            wxID_OK);
    }
    int attempts = 0;

private:
    wxTextCtrl* field_;
};

TEST_F(CustomDialog, RefusedAnswerIsFollowedByTheNextMatchingRule) {
    setDialogScript("once Check input => OK\nCheck input => OK; ID_TXT=filled\n");
    CheckingDialog dialog;
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.attempts, 2);
    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].controls, "ID_TXT=");
    EXPECT_EQ(entries[1].controls, "ID_TXT=filled");
}

TEST_F(CustomDialog, DialogThatKeepsRefusingIsAbandonedNotLeftWaiting) {
    setDialogScript("Check input => OK\n");
    CheckingDialog dialog;
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(dialog.attempts, 5);
    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[4].answer, "OK");
    EXPECT_EQ(entries[5].answer, "abandoned");
}

TEST_F(CustomDialog, NestedDialogsAreAnsweredInnermostFirst) {
    setDialogScript(
        "Outer => Retry\n"
        "Inner => Continue; ID_TXT_NAME=inner text\n"
        "Question => No\n");
    RetryDialog outer("Outer");
    long innerResult = 0;
    int boxResult = 0;
    wxString innerName;
    outer.onRetry = [&] {
        RetryDialog inner("Inner");
        innerResult = inner.ShowModal();
        innerName = inner.nameSeen;
        boxResult = wxMessageBox("Go on?", "Question", wxYES_NO);
    };
    EXPECT_EQ(outer.ShowModal(), ID_BTN_RETRY);
    EXPECT_EQ(innerResult, ID_BTN_CONTINUE);
    EXPECT_EQ(innerName, "inner text");
    EXPECT_EQ(boxResult, wxNO);

    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].title, "Outer");
    EXPECT_EQ(entries[0].answer, "Retry");
    EXPECT_EQ(entries[1].title, "Inner");
    EXPECT_EQ(entries[1].answer, "Continue");
    EXPECT_EQ(entries[2].title, "Question");
    EXPECT_EQ(entries[2].answer, "No");
}

TEST_F(CustomDialog, OnlyTheInnermostDialogIsAnsweredEvenWhenItIsNotScripted) {
    // The outer dialog is scripted; its first OK is refused and, from outside
    // its handler, an unscripted dialog opens over it while the script is back.
    setDialogScript("Check input => OK\n");
    CheckingDialog outer;
    const long idGo = wxNewId();
    size_t journalWhileInnerOpen = 0;
    long innerResult = 0;

    struct InnerOpener : wxTimer {
        std::function<void()> open;
        void Notify() override { open(); }
    } opener;
    opener.open = [&] {
        clearDialogScript();  // the inner dialog starts without a script
        wxDialog inner(&outer, wxID_ANY, "Unscripted inner");
        new wxButton(&inner, idGo, "Go");
        inner.Bind(
            wxEVT_BUTTON, [&](wxCommandEvent&) { inner.EndModal(idGo); }, idGo);
        struct Person : wxTimer {
            std::function<void()> act;
            int turns = 0;
            void Notify() override { act(); }
        } person;
        person.act = [&] {
            if (!inner.IsModal()) return;
            if (++person.turns == 1) setDialogScript("Check input => OK; ID_TXT=later\n");
            if (person.turns < 20) return;  // the outer one's answerer had its chances
            person.Stop();
            journalWhileInnerOpen = simwin::readUiJournal().size();
            simwin::testing::clickButton(dynamic_cast<wxButton*>(inner.FindWindow(idGo)));
        };
        person.Start(10);
        innerResult = inner.ShowModal();
    };
    bool innerOpened = false;
    outer.Bind(
        wxEVT_BUTTON,
        [&](wxCommandEvent& e) {
            if (!innerOpened) opener.StartOnce(1);  // the first answer is refused
            innerOpened = true;
            e.Skip();
        },
        wxID_OK);

    EXPECT_EQ(outer.ShowModal(), wxID_OK);
    EXPECT_EQ(innerResult, idGo);
    EXPECT_EQ(journalWhileInnerOpen, 1u);  // nothing touched the outer dialog meanwhile
    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].controls, "ID_TXT=");
    EXPECT_EQ(entries[1].controls, "ID_TXT=later");
}

TEST_F(CustomDialog, DialogAlreadyShownBeforeItsModalLoopIsAnswered) {
    // As a progress window: shown while work runs, then waits for Ok.
    const long ID_BTN_OK = wxNewId();
    wxDialog log(nullptr, wxID_ANY, "QVN execution log", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
                 "id");
    auto* text = new wxTextCtrl(&log, wxID_ANY, "", wxDefaultPosition, wxSize(300, 100), wxTE_MULTILINE | wxTE_READONLY,
                                wxDefaultValidator, "text");
    auto* ok =
        new wxButton(&log, ID_BTN_OK, "Ok", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "ID_BTN_OK");
    ok->Disable();
    bool okClicked = false;
    log.Bind(
        wxEVT_BUTTON,
        [&](wxCommandEvent&) {
            okClicked = true;
            log.EndModal(ID_BTN_OK);
        },
        ID_BTN_OK);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(text, 1, wxEXPAND);
    sizer->Add(ok);
    log.SetSizerAndFit(sizer);

    setDialogScript("QVN execution log => ID_BTN_OK; text=not allowed\n");
    log.Show();
    text->AppendText("Installing Acme\nDone: success\n");
    simwin::testing::pumpEvents(50);
    EXPECT_TRUE(simwin::readUiJournal().empty());  // shown without a modal loop: left alone
    ok->Enable();
    EXPECT_EQ(log.ShowModal(), ID_BTN_OK);
    EXPECT_TRUE(okClicked);

    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 1u);
    // A read-only log keeps its text; the journal carries it, line feeds and all.
    EXPECT_EQ(entries[0].controls, "text=Installing Acme\nDone: success\n");
    EXPECT_EQ(entries[0].message, "");
    EXPECT_EQ(entries[0].answer, "Ok");
}

TEST_F(CustomDialog, NonModalDialogIsNotHooked) {
    setDialogScript("* => Cancel\n");
    auto* dialog = new RetryDialog("Floating");
    dialog->Show();
    simwin::testing::pumpEvents(150);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->handlerCalls, 0);
    EXPECT_TRUE(simwin::readUiJournal().empty());
    dialog->Destroy();
    simwin::testing::pumpEvents(20);
}

TEST_F(CustomDialog, TextEntryDialogTakesTheScriptedText) {
    setDialogScript("Enter name => OK; text=typed value\n");
    wxTextEntryDialog dialog(nullptr, "Name of the product:", "Enter name", "old");
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.GetValue(), "typed value");
    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].dialogClass, "wxTextEntryDialog");
    EXPECT_EQ(entries[0].message, "Name of the product:");
    EXPECT_EQ(entries[0].controls, "text=typed value");
    EXPECT_EQ(entries[0].answer, "OK");
}

// A grid whose cell checks run on the change events.
class GridDialog : public wxDialog {
public:
    GridDialog() : wxDialog(nullptr, wxID_ANY, "Parameters") {
        grid = new wxGrid(this, wxID_ANY);
        grid->CreateGrid(3, 2);
        grid->SetCellValue(0, 1, "old");
        grid->SetReadOnly(2, 0);
        grid->Bind(wxEVT_GRID_CELL_CHANGING, [this](wxGridEvent& e) {
            if (e.GetString() == "bad") e.Veto();
        });
        grid->Bind(wxEVT_GRID_CELL_CHANGED, [this](wxGridEvent& e) {
            changes.push_back(wxString::Format("%d,%d:%s->%s", e.GetRow(), e.GetCol(), e.GetString(),
                                               grid->GetCellValue(e.GetRow(), e.GetCol())));
        });
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(grid, 1, wxEXPAND);
        sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL));
        SetSizerAndFit(sizer);
    }
    wxGrid* grid;
    std::vector<wxString> changes;
};

TEST_F(CustomDialog, GridCellsAreEditedThroughTheChangeEvents) {
    setDialogScript(
        "Parameters => OK; grid(1,0)=hello; grid(0,1)=bad; grid(0,1)=10.0.0.1; "
        "grid(7,0)=outside; grid(2,0)=read-only\n");
    GridDialog dialog;
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.grid->GetCellValue(1, 0), "hello");
    EXPECT_EQ(dialog.grid->GetCellValue(0, 1), "10.0.0.1");
    EXPECT_EQ(dialog.grid->GetCellValue(2, 0), "");
    ASSERT_EQ(dialog.changes.size(), 2u);
    EXPECT_EQ(dialog.changes[0], "1,0:->hello");
    EXPECT_EQ(dialog.changes[1], "0,1:old->10.0.0.1");
    EXPECT_EQ(simwin::readUiJournal().size(), 1u);
}

}  // namespace

namespace {

// Two masked fields, as a password prompt has them.
class MaskedDialog : public wxDialog {
public:
    MaskedDialog() : wxDialog(nullptr, wxID_ANY, "Enter secret") {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        secret_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD,
                                 wxDefaultValidator, "ID_SECRET");
        empty_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD, wxDefaultValidator,
                                "ID_EMPTY");
        sizer->Add(secret_);
        sizer->Add(empty_);
        sizer->Add(new wxButton(this, wxID_OK, "OK"));
        SetSizerAndFit(sizer);
        Bind(
            wxEVT_BUTTON,
            [this](wxCommandEvent&) {
                seen = secret_->GetValue();
                EndModal(wxID_OK);
            },
            wxID_OK);
    }
    wxString seen;

private:
    wxTextCtrl* secret_;
    wxTextCtrl* empty_;
};

}  // namespace

TEST_F(CustomDialog, MaskedFieldsReachTheDialogButNeverTheJournal) {
    setDialogScript("Enter secret => OK; ID_SECRET=Adm1n!pw\n");
    MaskedDialog dialog;
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.seen, "Adm1n!pw");
    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].controls, "ID_SECRET=******\nID_EMPTY=");
    EXPECT_EQ(entries[0].controls.find("Adm1n"), std::string::npos);
}
