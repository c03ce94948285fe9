// The run dialogs as real windows under Xvfb, and interactive runs whose
// failure questions are answered through the scripted dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "simwin/gui_testing.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"
#include "simwin/toolkit.h"
#include "simwin/uijournal.h"
#include "simwin/window_manager.h"

#include "execution_failed_dialog.h"
#include "executor.h"
#include "executor_progress_dialog.h"
#include "executor_test_support.h"
#include "wx_run_dialogs.h"
#include "xml_data.h"

using namespace quorvane;

namespace {

using namespace executor_test;
using simwin::testing::findChild;
using simwin::testing::setDialogScript;

std::string Utf8(const wxString& text) { return text.utf8_string(); }

std::vector<simwin::UiEntry> QuestionsAsked() {
    std::vector<simwin::UiEntry> questions;
    for (const auto& entry : simwin::readUiJournal()) {
        if (entry.title.rfind("Installation Error", 0) == 0) {
            questions.push_back(entry);
        }
    }
    return questions;
}

int StartsOf(const std::string& commandLine) {
    const auto journal = simwin::readProcessJournal();
    return static_cast<int>(
        std::count_if(journal.begin(), journal.end(), [&](const auto& e) { return e.commandLine == commandLine; }));
}

class RunDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        simwin::setProgramIs32Bit(true);
        ASSERT_TRUE(simwin::createDirectory("C:\\QVN"));
        previous_ = InstallRunDialogs(nullptr);
        InstallWxRunDialogs();
    }
    void TearDown() override {
        InstallRunDialogs(previous_);
        simwin::setProgramIs32Bit(false);
    }

    // An interactive run with its progress window shown, as the main window
    // does it. Returns the run result; the window's text goes to logText.
    int RunInteractive(const std::string& prefix = "", std::string* logText = nullptr, bool* cancelled = nullptr,
                       std::vector<std::string>* statuses = nullptr) {
        auto* progress = new ExecutorProgressDialog(nullptr, wxString::FromUTF8(prefix), wxNewId());
        progress->EnableOk(false);
        progress->Show();
        Executor executor(RUN_MODE_INTERACTIVE, false, wxString::FromUTF8(prefix), true);
        const int result = executor.Run(progress);
        if (logText != nullptr) {
            *logText = Utf8(progress->GetLogText());
        }
        if (cancelled != nullptr) {
            *cancelled = executor.IsCancelled();
        }
        if (statuses != nullptr && executor.GetExecutionList() != nullptr) {
            XmlData* list = executor.GetExecutionList();
            for (const char* id : {"1", "2"}) {
                wxXmlNode* app = nullptr;
                wxXmlNode* status = nullptr;
                statuses->push_back(list->FindApp(wxString::FromUTF8(id), app) &&
                                            list->FindElement(wxS("status"), status, app)
                                        ? Utf8(status->GetNodeContent())
                                        : std::string("-"));
            }
        }
        progress->Destroy();
        simwin::testing::pumpEvents(20);
        return result;
    }

    simwin::testing::TempMachine machine_;
    RunDialogs* previous_ = nullptr;
};

// ----- the progress window ------------------------------------------------------------

TEST_F(RunDialogsTest, ProgressWindowControls) {
    EXPECT_NE(ExecutorProgressDialog::ID_TEXT, ExecutorProgressDialog::ID_BTN_OK);
    for (wxWindowID standard : {wxID_OK, wxID_CANCEL}) {
        EXPECT_NE(ExecutorProgressDialog::ID_BTN_OK, standard);
    }

    ExecutorProgressDialog plain(nullptr, wxEmptyString, wxNewId());
    EXPECT_EQ(Utf8(plain.GetTitle()), "QVN execution log");
    ExecutorProgressDialog dialog(nullptr, wxS("lab1"), wxNewId());
    EXPECT_EQ(Utf8(dialog.GetTitle()), "QVN execution log - lab1");
    EXPECT_EQ(Utf8(dialog.GetName()), "id");

    auto* text = findChild<wxTextCtrl>(&dialog, wxS("text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetId(), ExecutorProgressDialog::ID_TEXT);
    EXPECT_TRUE(text->IsMultiLine());
    EXPECT_FALSE(text->IsEditable());
    EXPECT_TRUE(text->GetValue().empty());

    auto* ok = findChild<wxButton>(&dialog, wxS("ID_BTN_OK"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetId(), ExecutorProgressDialog::ID_BTN_OK);
    EXPECT_EQ(Utf8(ok->GetLabel()), "Ok");
    dialog.EnableOk(false);
    EXPECT_FALSE(ok->IsEnabled());
    dialog.EnableOk(true);
    EXPECT_TRUE(ok->IsEnabled());

    // Carriage returns and line feeds are line breaks.
    dialog.AppendText(wxS("one\n\n"));
    dialog.AppendText(wxS("two\r\r"));
    dialog.AppendText(wxS("three\r\n"));
    EXPECT_EQ(Utf8(dialog.GetLogText()), "one\n\ntwo\n\nthree\n");
}

TEST_F(RunDialogsTest, OkEndsTheProgressWindowWithItsId) {
    setDialogScript("QVN execution log => Ok\n");
    ExecutorProgressDialog dialog(nullptr, wxEmptyString, wxNewId());
    EXPECT_EQ(dialog.ShowModal(), ExecutorProgressDialog::ID_BTN_OK);

    // While Ok is disabled only the close box ends it.
    ExecutorProgressDialog waiting(nullptr, wxEmptyString, wxNewId());
    waiting.EnableOk(false);
    EXPECT_EQ(waiting.ShowModal(), wxID_CANCEL);
    const auto journal = simwin::readUiJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].answer, "disabled:Ok");
}

// Under a window manager: the log window opens at the toolkit's default size
// and the operator can make it larger by its frame, the log growing with it
// so that a long installer command line needs fewer breaks.
TEST_F(RunDialogsTest, ProgressWindowIsResizedByTheWindowManagerAndItsLogGrows) {
    simwin::testing::WindowManager manager;
    ASSERT_TRUE(manager.running()) << manager.error();
    ASSERT_TRUE(simwin::testing::haveTool("xdotool"));
    wxDialog plain(nullptr, wxID_ANY, wxS("plain"));  // the toolkit's default size

    auto* progress = new ExecutorProgressDialog(nullptr, wxS("resize"), wxNewId());
    progress->AppendText(
        wxS("Starting installation of C:\\media\\vendor\\product family\\setup.exe\r\n"
            "\"C:\\media\\vendor\\product family\\setup.exe\" /quiet /norestart "
            "INSTALLDIR=\"C:\\Program Files\\Vendor Product\" SERVER=192.0.2.10 PORT=8080 "
            "/log \"C:\\QVN\\setup.log\"\r\n"));
    progress->EnableOk(false);
    EXPECT_EQ(progress->GetSize(), plain.GetSize());
    progress->Show();
    ASSERT_TRUE(simwin::testing::waitFor([&] { return progress->IsShownOnScreen(); }));
    simwin::testing::pumpEvents(300);
    auto* log = findChild<wxTextCtrl>(progress, wxS("text"));
    auto* ok = findChild<wxButton>(progress, wxS("ID_BTN_OK"));
    ASSERT_NE(log, nullptr);
    ASSERT_NE(ok, nullptr);
    const wxSize window = progress->GetClientSize();
    const wxSize logBefore = log->GetSize();
    const auto shoot = [&](const char* name) {
        simwin::testing::screenshot(simwin::testing::artefactDir() + "/" + name,
                                    wxRect(progress->ClientToScreen(wxPoint(0, 0)), progress->GetClientSize()));
    };
    shoot("quorvane_progress_window.png");

    // As a person drags the frame: the request goes through the window manager.
    std::string id;
    ASSERT_EQ(
        simwin::testing::runTool({"xdotool", "search", "--onlyvisible", "--name", "QVN execution log - resize"}, &id),
        0);
    id = id.substr(0, id.find('\n'));
    ASSERT_EQ(simwin::testing::runTool(
                  {"xdotool", "windowsize", id, std::to_string(window.x + 400), std::to_string(window.y + 200)}),
              0);
    EXPECT_TRUE(simwin::testing::waitFor([&] { return progress->GetClientSize().x >= window.x + 300; }, 3000))
        << "still " << progress->GetClientSize().x << "x" << progress->GetClientSize().y;
    simwin::testing::pumpEvents(300);
    EXPECT_GE(log->GetSize().x, logBefore.x + 300);
    EXPECT_GE(log->GetSize().y, logBefore.y + 150);
    // Ok stays inside, at the bottom right.
    const wxRect client(wxPoint(0, 0), progress->GetClientSize());
    EXPECT_TRUE(client.Contains(ok->GetRect()));
    EXPECT_GT(ok->GetPosition().y, log->GetRect().GetBottom());
    shoot("quorvane_progress_window_resized.png");
    progress->Destroy();
}

// Made as small as the window manager lets a person make it, the log window
// stays at its least size: a few lines of the log and the whole Ok button,
// and GTK never has to give a control less than it needs (a critical of
// GTK's, as each log line added to a window too small for it gave, fails
// the test).
TEST_F(RunDialogsTest, ProgressWindowShrunkByTheWindowManagerStopsAtItsLeastSize) {
    simwin::testing::WindowManager manager;
    ASSERT_TRUE(manager.running()) << manager.error();
    ASSERT_TRUE(simwin::testing::haveTool("xdotool"));
    auto* progress = new ExecutorProgressDialog(nullptr, wxS("small"), wxNewId());
    progress->AppendText(wxS("Installation started.\r\n"));
    progress->EnableOk(false);
    progress->Show();
    ASSERT_TRUE(simwin::testing::waitFor([&] { return progress->IsShownOnScreen(); }));
    simwin::testing::pumpEvents(300);
    auto* log = findChild<wxTextCtrl>(progress, wxS("text"));
    auto* ok = findChild<wxButton>(progress, wxS("ID_BTN_OK"));
    ASSERT_NE(log, nullptr);
    ASSERT_NE(ok, nullptr);
    const wxSize least = progress->GetMinClientSize();
    const wxSize first = progress->GetClientSize();
    ASSERT_GT(first.x, least.x);
    ASSERT_GT(first.y, least.y);
    // A few lines of the log, and Ok with its text.
    const int logLines = ExecutorProgressDialog::MIN_LOG_LINES * progress->GetCharHeight();
    EXPECT_GE(least.y, logLines + ok->GetBestSize().y);
    EXPECT_GE(least.x, ok->GetBestSize().x);

    std::string id;
    ASSERT_EQ(
        simwin::testing::runTool({"xdotool", "search", "--onlyvisible", "--name", "QVN execution log - small"}, &id),
        0);
    id = id.substr(0, id.find('\n'));
    ASSERT_EQ(simwin::testing::runTool({"xdotool", "windowsize", id, "120", "60"}), 0);
    // The window manager answers with some other size: the least one, or
    // the one asked for when the window has none.
    ASSERT_TRUE(simwin::testing::waitFor([&] { return progress->GetClientSize() != first; }, 3000));
    simwin::testing::pumpEvents(300);
    EXPECT_EQ(progress->GetClientSize(), least);

    // The log goes on growing while the window is this small, with long
    // command lines too.
    for (int app = 1; app <= 10; ++app) {
        progress->AppendText(
            wxString::Format(wxS("\"C:\\media\\vendor\\product family\\app%d.exe\" /quiet /norestart "
                                 "INSTALLDIR=\"C:\\Program Files\\Vendor Product\" /log \"C:\\QVN\\app%d.log\"\r\n"
                                 "Installation of 'C:\\media\\app%d.exe' was successful.\r\n"),
                             app, app, app));
        simwin::testing::pumpEvents(0);
    }
    progress->EnableOk(true);
    simwin::testing::pumpEvents(300);
    const wxRect client(wxPoint(0, 0), progress->GetClientSize());
    EXPECT_TRUE(client.Contains(log->GetRect()));
    EXPECT_TRUE(client.Contains(ok->GetRect()));
    EXPECT_GE(log->GetSize().y, logLines);
    EXPECT_GE(ok->GetSize().x, ok->GetBestSize().x);
    EXPECT_GE(ok->GetSize().y, ok->GetBestSize().y);
    EXPECT_FALSE(log->GetRect().Intersects(ok->GetRect()));
    EXPECT_TRUE(log->IsShownOnScreen());
    EXPECT_TRUE(ok->IsShownOnScreen());
    simwin::testing::screenshot(simwin::testing::artefactDir() + "/quorvane_progress_window_smallest.png",
                                progress->GetScreenRect());
    progress->Destroy();
}

// Ok takes the keyboard when the run is over, and shows that it has it at
// once: Enter and Space press it.
TEST_F(RunDialogsTest, TheControlWithTheFocusShowsItFromTheStart) {
    simwin::testing::WindowManager manager;
    ASSERT_TRUE(manager.running()) << manager.error();
    auto* progress = new ExecutorProgressDialog(nullptr, wxS("focus"), wxNewId());
    progress->EnableOk(false);
    progress->Show();
    progress->FocusLog();
    ASSERT_TRUE(simwin::testing::waitFor([&] { return progress->IsActive(); }));
    EXPECT_TRUE(simwin::showsFocus(*progress));
    progress->EnableOk(true);
    auto* ok = findChild<wxButton>(progress, wxS("ID_BTN_OK"));
    ASSERT_TRUE(simwin::testing::waitFor([&] { return wxWindow::FindFocus() == ok; }));
    EXPECT_TRUE(simwin::showsFocus(*progress));
    simwin::testing::pumpEvents(300);
    simwin::testing::screenshot(simwin::testing::artefactDir() + "/quorvane_progress_window_ok_focused.png",
                                progress->GetScreenRect());
    progress->Destroy();

    ExecutionFailedDialog question(nullptr, wxEmptyString, wxNewId(), wxS("C:\\media\\setup.exe"), false);
    question.Show();
    ASSERT_TRUE(simwin::testing::waitFor([&] { return question.IsActive(); }));
    EXPECT_EQ(wxWindow::FindFocus(), findChild<wxButton>(&question, wxS("ID_BTN_CANCEL")));
    EXPECT_TRUE(simwin::showsFocus(question));
    question.Hide();
}

// ----- the failure question ------------------------------------------------------------

TEST_F(RunDialogsTest, FailureQuestionControls) {
    const std::vector<wxWindowID> ids = {ExecutionFailedDialog::ID_STATICTEXT1, ExecutionFailedDialog::ID_BTN_RETRY,
                                         ExecutionFailedDialog::ID_BTN_CONTINUE, ExecutionFailedDialog::ID_BTN_CANCEL};
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_NE(ids[i], wxID_OK);
        EXPECT_NE(ids[i], wxID_CANCEL);
        for (size_t j = i + 1; j < ids.size(); ++j) {
            EXPECT_NE(ids[i], ids[j]);
        }
    }
    // Drawn in declaration order.
    EXPECT_LT(ExecutionFailedDialog::ID_STATICTEXT1, ExecutionFailedDialog::ID_BTN_RETRY);
    EXPECT_LT(ExecutionFailedDialog::ID_BTN_CONTINUE, ExecutionFailedDialog::ID_BTN_CANCEL);

    ExecutionFailedDialog dialog(nullptr, wxEmptyString, wxNewId(), wxS("C:\\media\\100%\\setup.exe"), false);
    EXPECT_EQ(Utf8(dialog.GetTitle()), "Installation Error");
    EXPECT_EQ(Utf8(dialog.GetName()), "id");
    // 340 by 140, or larger where GTK's controls need more room.
    EXPECT_GE(dialog.GetClientSize().x, 340);
    EXPECT_GE(dialog.GetClientSize().y, 140);
    auto* message = findChild<wxStaticText>(&dialog, wxS("ID_STATICTEXT1"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetId(), ExecutionFailedDialog::ID_STATICTEXT1);
    // The percent sign of the path is shown as it is.
    EXPECT_EQ(Utf8(message->GetLabel()),
              "An error occurred during installation of : \n'C:\\media\\100%\\setup.exe'\nDo you want to continue?");

    const std::pair<const char*, const char*> buttons[] = {
        {"ID_BTN_RETRY", "Retry"}, {"ID_BTN_CONTINUE", "Continue"}, {"ID_BTN_CANCEL", "Cancel"}};
    for (const auto& [name, label] : buttons) {
        auto* button = findChild<wxButton>(&dialog, wxString::FromUTF8(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(Utf8(button->GetLabel()), label);
        EXPECT_TRUE(button->IsEnabled()) << name;
    }

    // The icon: our 32 by 32 picture from the program's resources.
    const wxBitmap icon = ExecutionFailedDialog::LoadDeleteIcon();
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), 32);
    EXPECT_EQ(icon.GetHeight(), 32);
    bool iconShown = false;
    for (wxWindow* child : dialog.GetChildren()) {
        if (auto* picture = dynamic_cast<wxStaticBitmap*>(child)) {
            iconShown = picture->GetBitmap().GetWidth() == 32;
        }
    }
    EXPECT_TRUE(iconShown);

    ExecutionFailedDialog named(nullptr, wxS("lab1"), wxNewId(), wxS("a.exe"), true);
    EXPECT_EQ(Utf8(named.GetTitle()), "Installation Error - lab1");
    EXPECT_FALSE(findChild<wxButton>(&named, wxS("ID_BTN_CONTINUE"))->IsEnabled());
    EXPECT_TRUE(findChild<wxButton>(&named, wxS("ID_BTN_RETRY"))->IsEnabled());
    EXPECT_TRUE(findChild<wxButton>(&named, wxS("ID_BTN_CANCEL"))->IsEnabled());
}

TEST_F(RunDialogsTest, LongTextsAreShortened) {
    ExecutionFailedDialog dialog(nullptr, wxEmptyString, wxNewId(), wxS("x"), false);
    const wxString exactly45(45, 'a');
    EXPECT_EQ(dialog.ShortenForDisplay(exactly45), exactly45);
    const wxString fortySix = wxS("b") + exactly45;
    EXPECT_EQ(Utf8(dialog.ShortenForDisplay(fortySix)), "..." + std::string(45, 'a'));
    EXPECT_EQ(dialog.ShortenForDisplay(fortySix).length(), 48u);
    EXPECT_EQ(dialog.ShortenForDisplay(wxEmptyString), wxEmptyString);
}

TEST_F(RunDialogsTest, EachAnswerOfTheQuestion) {
    struct Case {
        const char* rule;
        wxWindowID result;
        FailureAnswer answer;
        const char* journalAnswer;
    };
    const Case cases[] = {
        {"Retry", ExecutionFailedDialog::ID_BTN_RETRY, FailureAnswer::Retry, "Retry"},
        {"Continue", ExecutionFailedDialog::ID_BTN_CONTINUE, FailureAnswer::Continue, "Continue"},
        {"Cancel", ExecutionFailedDialog::ID_BTN_CANCEL, FailureAnswer::Cancel, "Cancel"},
        {"ID_BTN_RETRY", ExecutionFailedDialog::ID_BTN_RETRY, FailureAnswer::Retry, "Retry"},
        {"close", wxID_CANCEL, FailureAnswer::Closed, "close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        setDialogScript(std::string("Installation Error* => ") + c.rule + "\n");
        ExecutionFailedDialog dialog(nullptr, wxS("lab1"), wxNewId(), wxS("setup.exe"), false);
        const int result = dialog.ShowModal();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(WxRunDialogs::AnswerFromResult(result), c.answer);

        WxRunDialogs dialogs;
        EXPECT_EQ(dialogs.AskAfterFailure(wxS("lab1"), wxS("setup.exe"), false), c.answer);
        const auto journal = simwin::readUiJournal();
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal.back().title, "Installation Error - lab1");
        EXPECT_EQ(journal.back().answer, c.journalAnswer);
        EXPECT_EQ(journal.back().message,
                  "An error occurred during installation of : \n'setup.exe'\nDo you want to continue?");
    }
}

TEST_F(RunDialogsTest, GreyedContinueCannotBeClicked) {
    // A real window and the real mouse: clicking the greyed Continue button
    // leaves the question open; Retry then answers it.
    simwin::testing::clearDialogScript();
    ExecutionFailedDialog dialog(nullptr, wxEmptyString, wxNewId(), wxS("a.exe"), true);
    auto* continueButton = findChild<wxButton>(&dialog, wxS("ID_BTN_CONTINUE"));
    auto* retryButton = findChild<wxButton>(&dialog, wxS("ID_BTN_RETRY"));
    ASSERT_NE(continueButton, nullptr);
    ASSERT_NE(retryButton, nullptr);
    EXPECT_FALSE(simwin::testing::clickButton(continueButton));

    bool stillOpenAfterContinue = false;
    int step = 0;
    wxTimer driver;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!dialog.IsShown()) {
            return;
        }
        ++step;
        if (step == 3) {
            simwin::testing::mouseClick(continueButton);
        } else if (step == 8) {
            stillOpenAfterContinue = dialog.IsModal();
            simwin::testing::mouseClick(retryButton);
        } else if (step > 40 && dialog.IsModal()) {
            dialog.EndModal(wxID_ABORT);  // never leave the test waiting
        }
    });
    driver.Start(50);
    const int result = dialog.ShowModal();
    driver.Stop();
    EXPECT_TRUE(stillOpenAfterContinue);
    EXPECT_EQ(result, ExecutionFailedDialog::ID_BTN_RETRY);
}

TEST_F(RunDialogsTest, EscapeClosesTheQuestion) {
    simwin::testing::clearDialogScript();
    ExecutionFailedDialog dialog(nullptr, wxEmptyString, wxNewId(), wxS("a.exe"), false);
    int ticks = 0;
    wxTimer driver;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!dialog.IsModal()) {
            return;
        }
        ++ticks;
        if (ticks == 3) {
            // The real key, through the X server, once it has raised and
            // focused the question: its answer to this question comes after
            // every earlier request.
            dialog.Raise();
            findChild<wxButton>(&dialog, wxS("ID_BTN_RETRY"))->SetFocus();
            wxGetMousePosition();
            wxUIActionSimulator keyboard;
            keyboard.Char(WXK_ESCAPE);
        }
    });
    driver.Start(50);
    const int result = dialog.ShowModal();
    driver.Stop();
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(WxRunDialogs::AnswerFromResult(result), FailureAnswer::Closed);
}

TEST_F(RunDialogsTest, ScriptedContinueOnAGreyedButtonClosesTheQuestion) {
    setDialogScript("Installation Error* => Continue\n");
    WxRunDialogs dialogs;
    EXPECT_EQ(dialogs.AskAfterFailure(wxEmptyString, wxS("a.exe"), true), FailureAnswer::Closed);
    const auto journal = simwin::readUiJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].answer, "disabled:Continue");
}

TEST_F(RunDialogsTest, ErrorBoxIsCaptionedError) {
    setDialogScript("");
    WxRunDialogs dialogs;
    dialogs.ShowErrorBox(wxS("File : \"x.exe\" not found"));
    const auto journal = simwin::readUiJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].title, "Error");
    EXPECT_EQ(journal[0].message, "File : \"x.exe\" not found");
}

// ----- interactive runs ------------------------------------------------------------------------

TEST_F(RunDialogsTest, RetryThenContinue) {
    machine_.writeFile(kMedia + "\\a.exe", ExitingInstaller(1603), true);
    machine_.writeFile(kMedia + "\\b.exe", ExitingInstaller(0), true);
    machine_.writeFile(ListPath(), ListXml(App("a.exe") + App("b.exe")));
    setDialogScript("once Installation Error => Retry\nInstallation Error => Continue\n");

    std::string log;
    bool cancelled = true;
    std::vector<std::string> statuses;
    EXPECT_EQ(RunInteractive("", &log, &cancelled, &statuses), RUN_RESULT_DONE);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(statuses, (std::vector<std::string>{"failed", "success"}));
    EXPECT_EQ(StartsOf("\"a.exe\""), 2);
    EXPECT_EQ(StartsOf("\"b.exe\""), 1);

    const auto questions = QuestionsAsked();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].answer, "Retry");
    EXPECT_EQ(questions[1].answer, "Continue");
    EXPECT_EQ(questions[0].message, "An error occurred during installation of : \n'a.exe'\nDo you want to continue?");

    EXPECT_EQ(log,
              "Installation started.\n\n"
              "Starting installation of '\"a.exe\"' .\n\n"
              "Installation of 'a.exe' failed with return code: 1603 .\n\n"
              "Starting installation of '\"a.exe\"' .\n\n"
              "Installation of 'a.exe' failed with return code: 1603 .\n\n"
              "Starting installation of '\"b.exe\"' .\n\n"
              "Installation of 'b.exe' was successful.\n\n"
              "Installation finished.\n\n");
    EXPECT_FALSE(simwin::pathExists(ListPath()));
    EXPECT_FALSE(simwin::pathExists(HistoryPath()));
}

TEST_F(RunDialogsTest, CancelAndCloseBoxStopTheRun) {
    for (const char* answer : {"Cancel", "close"}) {
        SCOPED_TRACE(answer);
        simwin::testing::TempMachine fresh;
        ASSERT_TRUE(simwin::createDirectory("C:\\QVN"));
        machine_.writeFile(kMedia + "\\a.exe", ExitingInstaller(1603), true);
        machine_.writeFile(kMedia + "\\b.exe", ExitingInstaller(0), true);
        machine_.writeFile(ListPath("lab1"), ListXml(App("a.exe") + App("b.exe")));
        setDialogScript(std::string("Installation Error - lab1 => ") + answer + "\n");

        std::string log;
        bool cancelled = false;
        std::vector<std::string> statuses;
        EXPECT_EQ(RunInteractive("lab1", &log, &cancelled, &statuses), RUN_RESULT_CANCELLED);
        EXPECT_TRUE(cancelled);
        // Tried again by the next run, never counted as installed.
        EXPECT_EQ(statuses, (std::vector<std::string>{"pending", "pending"}));
        EXPECT_EQ(StartsOf("\"b.exe\""), 0);
        EXPECT_EQ(log.find("Installation finished."), std::string::npos);
        ASSERT_EQ(QuestionsAsked().size(), 1u);
        EXPECT_EQ(QuestionsAsked()[0].answer, answer);
        EXPECT_FALSE(simwin::pathExists(ListPath("lab1")));
    }
}

TEST_F(RunDialogsTest, ForbiddenContinueLeavesRetryOrCancel) {
    machine_.writeFile(kMedia + "\\a.exe", ExitingInstaller(1603), true);
    machine_.writeFile(ListPath(), ListXml(App("a.exe", "", " disableContinue=\"yes\"")));
    setDialogScript("Installation Error => Continue\n");
    bool cancelled = false;
    std::vector<std::string> statuses;
    EXPECT_EQ(RunInteractive("", nullptr, &cancelled, &statuses), RUN_RESULT_CANCELLED);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(statuses[0], "pending");
    ASSERT_EQ(QuestionsAsked().size(), 1u);
    EXPECT_EQ(QuestionsAsked()[0].answer, "disabled:Continue");
}

TEST_F(RunDialogsTest, LongInstallerPathIsShortenedInTheQuestion) {
    const std::string folder = "C:\\media\\vendor\\product family\\release 2024\\disk1";
    const std::string path = folder + "\\setup-full.exe";
    ASSERT_GT(path.size(), 45u);
    machine_.writeFile(path, ExitingInstaller(1603), true);
    machine_.writeFile(ListPath(), ListXml(App(path)));
    setDialogScript("Installation Error => Cancel\n");
    EXPECT_EQ(RunInteractive(), RUN_RESULT_CANCELLED);
    const auto questions = QuestionsAsked();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].message, "An error occurred during installation of : \n'..." +
                                        path.substr(path.size() - 45) + "'\nDo you want to continue?");
}

TEST_F(RunDialogsTest, ErrorOfAnApplicationShowsABoxAndAsks) {
    machine_.writeFile(ListPath(), ListXml(App("missing.exe")));
    setDialogScript("Error => OK\nInstallation Error => Continue\n");
    std::vector<std::string> statuses;
    EXPECT_EQ(RunInteractive("", nullptr, nullptr, &statuses), RUN_RESULT_APP_ERROR);
    EXPECT_EQ(statuses[0], "failed");
    const auto journal = simwin::readUiJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].title, "Error");
    EXPECT_EQ(journal[0].message, "File : missing.exe not found");
    EXPECT_EQ(journal[1].title, "Installation Error");
}

TEST_F(RunDialogsTest, ResumedRunShowsTheEarlierHistory) {
    machine_.writeFile(kMedia + "\\a.exe", ExitingInstaller(1641), true);
    machine_.writeFile(kMedia + "\\b.exe", ExitingInstaller(0), true);
    machine_.writeFile(ListPath(), ListXml(App("a.exe") + App("b.exe")));
    std::string first;
    EXPECT_EQ(RunInteractive("", &first), RUN_RESULT_REBOOT_STARTED);
    EXPECT_EQ(first, "Installation started.\n\nStarting installation of '\"a.exe\"' .\n\n");

    std::string resumed;
    EXPECT_EQ(RunInteractive("", &resumed), RUN_RESULT_DONE);
    EXPECT_EQ(resumed,
              "Installation started.\n\n\n"
              "Starting installation of '\"a.exe\"' .\n\n\n"
              "Installation of a.exe was successful.\n\n"
              "Machine successfully rebooted\n\n"
              "Starting installation of '\"b.exe\"' .\n\n"
              "Installation of 'b.exe' was successful.\n\n"
              "Installation finished.\n\n");
    EXPECT_TRUE(QuestionsAsked().empty());
}

}  // namespace

namespace {

TEST_F(RunDialogsTest, FailureQuestionAnswersEnterWithCancelAndEscapeAsClosed) {
    simwin::testing::clearDialogScript();
    for (const int key : {WXK_RETURN, WXK_ESCAPE}) {
        ExecutionFailedDialog dialog(nullptr, wxEmptyString, wxNewId(), wxS("C:\\media\\setup.exe"), false);
        wxTimer person;
        bool raised = false;
        bool cancelFocused = false;
        person.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!dialog.IsModal() || !dialog.IsShown() || cancelFocused) {
                return;
            }
            if (!raised) {
                dialog.Raise();  // the focus a window manager gives a new window
                raised = true;
                return;
            }
            // Once the focus has come, however late: then the key, after the
            // X server has done everything asked before (its answer to this
            // question comes after that).
            if (wxWindow::FindFocus() != findChild<wxButton>(&dialog, wxS("ID_BTN_CANCEL"))) {
                return;
            }
            cancelFocused = true;
            wxGetMousePosition();
            wxUIActionSimulator().Char(key);
        });
        person.Start(20);
        const int result = dialog.ShowModal();
        person.Stop();
        EXPECT_TRUE(cancelFocused) << key;
        // Enter takes the default button, Cancel; Escape closes the question
        // (which the run takes as Cancel too).
        EXPECT_EQ(result, key == WXK_RETURN ? ExecutionFailedDialog::ID_BTN_CANCEL : wxID_CANCEL) << key;
    }
}

TEST_F(RunDialogsTest, FailureQuestionIsDrawnWithUsableButtons) {
    simwin::testing::clearDialogScript();
    ExecutionFailedDialog dialog(nullptr, wxS("lab1"), wxNewId(),
                                 wxS("C:\\media\\vendor\\product family\\release 2024\\setup.exe"), true);
    std::string shot;
    wxTimer driver;
    int ticks = 0;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!dialog.IsModal() || ++ticks < 4) {
            return;
        }
        shot = simwin::testing::screenshot(simwin::testing::artefactDir() + "/execution_failed_dialog.png",
                                           dialog.GetScreenRect());
        dialog.EndModal(wxID_ABORT);
    });
    driver.Start(100);
    EXPECT_EQ(dialog.ShowModal(), wxID_ABORT);
    driver.Stop();

    const wxRect client(wxPoint(0, 0), dialog.GetClientSize());
    for (const char* name : {"ID_BTN_RETRY", "ID_BTN_CONTINUE", "ID_BTN_CANCEL", "ID_STATICTEXT1"}) {
        wxWindow* control = simwin::testing::findWindowByName(&dialog, wxString::FromUTF8(name));
        ASSERT_NE(control, nullptr) << name;
        const wxRect rect = control->GetRect();
        EXPECT_TRUE(client.Contains(rect)) << name << " at " << rect.x << "," << rect.y << " " << rect.width << "x"
                                           << rect.height << " outside " << client.width << "x" << client.height;
        EXPECT_GE(rect.height, control->GetBestSize().y) << name << " squeezed";
    }
    if (!shot.empty()) {
        EXPECT_GT(simwin::testing::colourCount(shot), 8) << shot;
    }
}

}  // namespace
