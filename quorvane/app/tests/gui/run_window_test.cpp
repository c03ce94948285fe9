// Running installations from the main window under Xvfb: the checks before
// a run, the progress window during and after it, the statuses taken back,
// and resuming where a cancelled run stopped. The installers are stand-in
// scripts that record each start.
#include "window_test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "product_text.h"
#include "simwin/registry.h"

#include "executor_progress_dialog.h"
#include "status_icon.h"
#include "wx_run_dialogs.h"

using namespace quorvane;

namespace {

using quorvane::app_test::App;
using quorvane::app_test::Installer;
using quorvane::app_test::Product;

using namespace window_test;
using Strings = std::vector<std::string>;
using Ints = std::vector<int>;

const char* const kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const std::string kInvoke = "C:\\Program Files\\Quorvane\\quorvane.exe";

std::optional<std::string> RunOnceValue() {
    simwin::HKEY key = nullptr;
    if (simwin::regOpenKeyEx(simwin::HKEY_CURRENT_USER, kRunOnce, simwin::KEY_READ | simwin::KEY_WOW64_64KEY, &key) !=
        simwin::ERROR_SUCCESS)
        return std::nullopt;
    std::string value;
    // The resume entry is the deferred "!" value; the plain name is never written.
    bool found = simwin::regGetString(key, "!Quorvane", &value) == simwin::ERROR_SUCCESS;
    std::string plain;
    if (simwin::regGetString(key, "Quorvane", &plain) == simwin::ERROR_SUCCESS) {
        value = "<plain value: " + plain + ">";
        found = true;
    }
    simwin::regCloseKey(key);
    return found ? std::optional<std::string>(value) : std::nullopt;
}

// "Title|answer" of every dialog shown so far, oldest first.
Strings Dialogs() {
    Strings dialogs;
    for (const simwin::UiEntry& entry : simwin::readUiJournal()) dialogs.push_back(entry.title + "|" + entry.answer);
    return dialogs;
}

// The progress window while the run goes on (shown without a modal loop),
// or null.
ExecutorProgressDialog* RunningProgressWindow() {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<ExecutorProgressDialog*>(window);
        if (dialog != nullptr && !dialog->IsModal() && dialog->IsShown()) return dialog;
    }
    return nullptr;
}

// An installer that waits until a file "go" appears beside it, or until
// the test that started it is gone (so that a failing test never leaves it
// waiting), however long that takes.
std::string WaitingInstaller(const std::string& tag) {
    return "#!/bin/sh\n"
           "printf '%s\\n' \"" +
           tag +
           " $*\" >> \"$(dirname \"$0\")/runs.log\"\n"
           "while [ ! -e \"$(dirname \"$0\")/go\" ] && kill -0 $PPID 2>/dev/null; do sleep 0.02; done\n"
           "exec \"$SIMWIN_BIN\" exit 0\n";
}

// The progress window while its modal loop runs, or null.
ExecutorProgressDialog* ModalProgressWindow() {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<ExecutorProgressDialog*>(window);
        if (dialog != nullptr && dialog->IsModal() && dialog->IsShown()) return dialog;
    }
    return nullptr;
}

class RunWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        InstallWxRunDialogs();
        ASSERT_TRUE(simwin::createDirectory("C:\\media"));
        ASSERT_TRUE(simwin::setCurrentDirectory("C:\\media"));
        m_frame->SetAppPath(wxString::FromUTF8(kInvoke));
    }

    void WriteInstaller(const std::string& file, const std::string& script) {
        m_machine.writeFile("C:\\media\\" + file, script, true);
    }

    // Loads a product as Open does and hands it to the window.
    XmlData* Load(const std::string& xml) {
        m_machine.writeFile("C:\\products\\run.xml", xml);
        auto* model = new XmlData;
        try {
            model->AppendFile(wxS("C:\\products\\run.xml"));
        } catch (...) {
            delete model;
            ADD_FAILURE() << "cannot load the product";
            return nullptr;
        }
        m_frame->SetXmlData(model);
        m_frame->UpdateContinueOption();
        return model;
    }

    Strings Runs() const {
        Strings runs;
        std::ifstream in(simwin::toHostPath("C:\\media\\runs.log"));
        for (std::string line; std::getline(in, line);) runs.push_back(line);
        return runs;
    }

    // Chooses a File menu command as the toolkit reports it; returns once
    // the command (and any run with its windows) is over.
    void Choose(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
        pumpEvents();
    }
    void pumpEvents() { simwin::testing::pumpEvents(50); }

    bool ResumeEnabled() const { return m_frame->GetMenuBar()->IsEnabled(CQVFrame::ID_RESUME); }

    std::string Status(const std::string& id) {
        wxXmlNode* app = nullptr;
        wxXmlNode* status = nullptr;
        XmlData* model = m_frame->GetXmlData();
        if (!model->FindApp(wxString::FromUTF8(id), app) || !model->FindElement(XmlKeys::XML_STATUS, status, app))
            return "";
        return U8(status->GetNodeContent());
    }

    Strings WorkFolder() const {
        Strings names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(simwin::toHostPath("C:\\QVN"), error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

TEST_F(RunWindowTest, EmptyInstallListGivesTheSelectionBoxAndRunsNothing) {
    WriteInstaller("alpha.exe", Installer("alpha", 0));
    // Without any model, and with every application left on the available side.
    Choose(CQVFrame::ID_EXECUTE);
    Load(Product("  <app>\n   <install>false</install>\n   <filePath>alpha.exe</filePath>\n  </app>\n"));
    Choose(CQVFrame::ID_EXECUTE);

    const std::string box =
        "Installation error|Installation can't be performed.\n Please select at least one application to "
        "install.|default:OK";
    EXPECT_EQ(JournalBoxes(), (Strings{box, box}));
    EXPECT_EQ(Runs(), Strings{});
    EXPECT_EQ(WorkFolder(), Strings{});
    EXPECT_FALSE(ResumeEnabled());
    EXPECT_TRUE(m_frame->IsShown());
}

TEST_F(RunWindowTest, MissingParameterGivesTheExclamationBoxAndRunsNothing) {
    WriteInstaller("alpha.exe", Installer("alpha", 0));
    WriteInstaller("bravo.exe", Installer("bravo", 0));
    Load(Product(App("Alpha", "alpha.exe") +
                 App("Bravo", "bravo.exe",
                     "   <registryKeys><key name=\"Mode\" regPath=\"HKEY_LOCAL_MACHINE\\Software\\Bravo\" "
                     "type=\"string\"></key></registryKeys>\n")));

    Choose(CQVFrame::ID_EXECUTE);

    EXPECT_EQ(JournalBoxes(), Strings{"Installation error|Installation can't be performed.\n Please update "
                                      "fields marked with an exclamation.|default:OK"});
    EXPECT_EQ(Images(InstallList()), (Ints{ICON_READY, ICON_WARNING}));
    EXPECT_EQ(Runs(), Strings{});
    EXPECT_EQ(WorkFolder(), Strings{});
}

TEST_F(RunWindowTest, GoodListRunsWithTheProgressWindowAndTakesBackTheStatuses) {
    WriteInstaller("alpha.exe", Installer("alpha", 0));
    WriteInstaller("bravo.exe", Installer("bravo", 3010));
    Load(Product(
        App("Alpha", "alpha.exe", "   <installSwitches><switch name=\"/S\" type=\"switch\"/></installSwitches>\n") +
        App("Bravo", "bravo.exe")));
    simwin::testing::clearDialogScript();

    // While the progress window waits, the main window is hidden, the log
    // shows the whole run and Ok can be pressed.
    bool mainHidden = false;
    std::string log;
    bool okEnabled = false;
    StepRunner runner;
    runner.WaitUntil("progress window waits", [] { return ModalProgressWindow() != nullptr; });
    runner.Do("look and press Ok", [&] {
        ExecutorProgressDialog* dialog = ModalProgressWindow();
        mainHidden = !m_frame->IsShown();
        log = U8(dialog->GetLogText());
        auto* ok = simwin::testing::findChild<wxButton>(dialog, "ID_BTN_OK");
        okEnabled = ok != nullptr && ok->IsEnabled();
        if (ok != nullptr) ClickAt(Centre(ok));
    });
    Run(runner, [&] { Choose(CQVFrame::ID_EXECUTE); });

    EXPECT_TRUE(mainHidden);
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(log,
              "Installation started.\n\n"
              "Starting installation of '\"alpha.exe\" /S' .\n\n"
              "Installation of 'alpha.exe' was successful.\n\n"
              "Starting installation of '\"bravo.exe\"' .\n\n"
              "Installation of 'bravo.exe' was successful.\n\n"
              "Installation finished.\n\n");
    EXPECT_EQ(Runs(), (Strings{"alpha /S", "bravo "}));

    // Afterwards: the window again, the statuses of the run, and the model
    // is the execution list with its run context.
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_EQ(Texts(InstallList()), (Strings{"Alpha", "Bravo"}));
    EXPECT_EQ(Images(InstallList()), (Ints{ICON_INSTALLED, ICON_INSTALLED}));
    EXPECT_TRUE(ResumeEnabled());
    EXPECT_EQ(Status("1"), "success");
    EXPECT_EQ(Status("2"), "success");
    XmlData* model = m_frame->GetXmlData();
    EXPECT_EQ(U8(model->GetElementContent(XmlKeys::XML_WORKING_DIR)), "C:\\media");
    EXPECT_EQ(U8(model->GetElementContent(XmlKeys::XML_INVOKE_COMMAND)), kInvoke);
    EXPECT_EQ(WorkFolder(), Strings{});
    EXPECT_FALSE(RunOnceValue());
}

TEST_F(RunWindowTest, ProgressLogCanBeReadAndScrolledWhileAnInstallerRunsAndEnterEndsIt) {
    std::string apps;
    for (const char* name : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"}) {
        WriteInstaller(std::string(name) + ".exe", Installer(name, 0));
        apps += App(name, std::string(name) + ".exe");
    }
    WriteInstaller("slow.exe", WaitingInstaller("slow"));
    Load(Product(apps + App("Slow", "slow.exe")));
    simwin::testing::clearDialogScript();

    ExecutorProgressDialog* running = nullptr;
    wxTextCtrl* log = nullptr;
    bool enabledDuringRun = false;
    bool mainHidden = false;
    bool closeRefused = false;
    int endBefore = 0;
    int startAfterCtrlHome = -1;
    bool okFocused = false;
    StepRunner runner;
    runner.WaitUntil("slow installer running", [&] {
        running = RunningProgressWindow();
        return running != nullptr && running->GetLogText().Contains(wxS("Starting installation of '\"slow.exe\"'"));
    });
    runner.Do("look", [&] {
        log = simwin::testing::findChild<wxTextCtrl>(running, "text");
        enabledDuringRun = running->IsEnabled() && log != nullptr && log->IsEnabled();
        mainHidden = !m_frame->IsShown();
        // The close box waits for the end of the run.
        closeRefused = !running->Close() && running->IsShown();
        running->Raise();
    });
    runner.Pause("activated");
    runner.Do("click into the log", [&] {
        endBefore = log->PositionToCoords(0).y;
        ClickAt(Centre(log));
    });
    runner.WaitUntil("log focused", [&] { return wxWindow::FindFocus() == log; });
    runner.Do("to the top", [] { PressKey(WXK_HOME, wxMOD_CONTROL); });
    runner.WaitUntil("scrolled to the top", [&] {
        startAfterCtrlHome = log->PositionToCoords(0).y;
        return startAfterCtrlHome >= 0;
    });
    runner.Do("screenshot while running", [&] {
        simwin::testing::screenshot(simwin::testing::artefactDir() + "/quorvane_progress_running.png",
                                    running->GetScreenRect());
    });
    runner.Do("let the installer end", [this] { m_machine.writeFile("C:\\media\\go", ""); });
    runner.WaitUntil("run over", [] { return ModalProgressWindow() != nullptr; });
    runner.Do("activate", [] { ModalProgressWindow()->Raise(); });
    runner.WaitUntil("Ok focused", [&] {
        wxWindow* ok = simwin::testing::findWindowByName(ModalProgressWindow(), "ID_BTN_OK");
        okFocused = wxWindow::FindFocus() == ok;
        return okFocused;
    });
    runner.Do("screenshot after the run", [] {
        simwin::testing::screenshot(simwin::testing::artefactDir() + "/quorvane_progress_finished.png",
                                    ModalProgressWindow()->GetScreenRect());
    });
    runner.Do("Enter", [] { PressKey(WXK_RETURN); });
    runner.WaitUntil("progress window gone", [] { return ModalProgressWindow() == nullptr; });
    Run(runner, [&] { Choose(CQVFrame::ID_EXECUTE); });

    EXPECT_TRUE(enabledDuringRun);
    EXPECT_TRUE(mainHidden);
    EXPECT_TRUE(closeRefused);
    // The log was scrolled to its end as the run wrote it, and back to the
    // top by the keyboard while the installer still ran.
    EXPECT_LT(endBefore, 0);
    EXPECT_GE(startAfterCtrlHome, 0);
    EXPECT_TRUE(okFocused);
    EXPECT_EQ(Runs().size(), 9u);
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_EQ(Status("9"), "success");
}

TEST_F(RunWindowTest, ResumedRunContinuesWhereTheCancelledOneStopped) {
    WriteInstaller("alpha.exe", Installer("alpha", 0));
    WriteInstaller("bravo.exe", Installer("bravo", 1603));
    WriteInstaller("charlie.exe", Installer("charlie", 0));
    Load(Product(App("Alpha", "alpha.exe") + App("Bravo", "bravo.exe") + App("Charlie", "charlie.exe")));
    simwin::testing::setDialogScript("Installation Error => Cancel\nQVN execution log => Ok\n");

    Choose(CQVFrame::ID_EXECUTE);

    EXPECT_EQ(Runs(), (Strings{"alpha ", "bravo "}));
    EXPECT_EQ(Dialogs(), (Strings{"Installation Error|Cancel", "QVN execution log|Ok"}));
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_TRUE(ResumeEnabled());
    EXPECT_EQ(Status("1"), "success");
    EXPECT_EQ(Status("2"), "pending");
    EXPECT_EQ(Status("3"), "pending");
    // Bravo is "pending" again, so that the next run starts there, but the
    // list shows that it failed.
    EXPECT_EQ(Images(InstallList()), (Ints{ICON_INSTALLED, ICON_FAIL, ICON_READY}));

    // The resumed run keeps its executor: ticking "Continue installation on
    // error" now does not force it past Bravo.
    ContinueCheck()->SetValue(true);
    Choose(CQVFrame::ID_RESUME);
    EXPECT_EQ(Runs(), (Strings{"alpha ", "bravo ", "bravo "}));
    EXPECT_EQ(Dialogs().size(), 4u);
    EXPECT_EQ(Dialogs()[2], "Installation Error|Cancel");

    // Mended, Bravo installs, and the run goes on from there.
    WriteInstaller("bravo.exe", Installer("bravo", 0));
    Choose(CQVFrame::ID_RESUME);
    EXPECT_EQ(Runs(), (Strings{"alpha ", "bravo ", "bravo ", "bravo ", "charlie "}));
    EXPECT_EQ(Images(InstallList()), (Ints{ICON_INSTALLED, ICON_INSTALLED, ICON_INSTALLED}));
    const simwin::UiEntry last = simwin::readUiJournal().back();
    EXPECT_EQ(last.title, "QVN execution log");
    EXPECT_NE(last.controls.find("Installation of 'charlie.exe' was successful."), std::string::npos) << last.controls;
    EXPECT_EQ(WorkFolder(), Strings{});
}

TEST_F(RunWindowTest, ExecuteStartsAnewWithClearedStatusesAndTheCheckBoxAsForce) {
    WriteInstaller("alpha.exe", Installer("alpha", 0));
    WriteInstaller("bravo.exe", Installer("bravo", 1603));
    Load(Product(App("Alpha", "alpha.exe") + App("Bravo", "bravo.exe")));
    simwin::testing::setDialogScript("Installation Error => Cancel\nQVN execution log => Ok\n");
    Choose(CQVFrame::ID_EXECUTE);
    ASSERT_EQ(Runs(), (Strings{"alpha ", "bravo "}));

    // A new run: Alpha runs again, and the ticked box passes over Bravo
    // without asking.
    ContinueCheck()->SetValue(true);
    Choose(CQVFrame::ID_EXECUTE);

    EXPECT_EQ(Runs(), (Strings{"alpha ", "bravo ", "alpha ", "bravo "}));
    EXPECT_EQ(Dialogs(), (Strings{"Installation Error|Cancel", "QVN execution log|Ok", "QVN execution log|Ok"}));
    EXPECT_EQ(Status("1"), "success");
    EXPECT_EQ(Status("2"), "failed");
    EXPECT_EQ(Images(InstallList()), (Ints{ICON_INSTALLED, ICON_FAIL}));
}

TEST_F(RunWindowTest, NamePrefixNamesTheExecutionListAndTheProgressWindow) {
    // The installer lists the work folder while the run is going on.
    WriteInstaller("alpha.exe",
                   "#!/bin/sh\nls \"$SIMWIN_ROOT/drive_c/QVN\" >> \"$(dirname \"$0\")/runs.log\"\n"
                   "exec \"$SIMWIN_BIN\" exit 0\n");
    Load(Product(App("Alpha", "alpha.exe")));
    m_frame->SetPrefix(wxS("lab1"));

    Choose(CQVFrame::ID_EXECUTE);

    // The installer's start marker may or may not be there yet when it looks.
    Strings runFiles;
    for (const std::string& name : Runs())
        if (name.rfind("lab1_QVN_installer_started.", 0) != 0) runFiles.push_back(name);
    EXPECT_EQ(runFiles, (Strings{"lab1_QVN_execution_history.txt", "lab1_QVN_execution_list.xml"}));
    EXPECT_EQ(Dialogs(), (Strings{"QVN execution log - lab1|default:Ok"}));
}

TEST_F(RunWindowTest, NamePrefixThatLeavesTheWorkFolderIsReportedAndNothingIsWritten) {
    WriteInstaller("alpha.exe", Installer("alpha", 0));
    Load(Product(App("Alpha", "alpha.exe")));
    m_frame->SetPrefix(wxS("..\\outside"));

    Choose(CQVFrame::ID_EXECUTE);

    const Strings boxes = JournalBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(U8(PRODUCT_NAME) + " Error|The name prefix '..\\outside' is not valid", 0), 0u)
        << boxes[0];
    EXPECT_EQ(Runs(), Strings{});
    EXPECT_FALSE(simwin::pathExists("C:\\outside_QVN_execution_list.xml"));
    EXPECT_EQ(WorkFolder(), Strings{});
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_EQ(Texts(InstallList()), Strings{"Alpha"});
}

TEST_F(RunWindowTest, ModelThatNamesItsRunContextKeepsIt) {
    ASSERT_TRUE(simwin::createDirectory("C:\\elsewhere"));
    m_machine.writeFile("C:\\elsewhere\\alpha.exe", Installer("alpha", 0), true);
    Load(Product(App("Alpha", "alpha.exe"),
                 " <workingDir>C:\\elsewhere</workingDir>\n <invokeCommand>C:\\Tools\\q.exe</invokeCommand>\n"));

    Choose(CQVFrame::ID_EXECUTE);

    std::ifstream in(simwin::toHostPath("C:\\elsewhere\\runs.log"));
    std::string line;
    EXPECT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "alpha ");
    XmlData* model = m_frame->GetXmlData();
    EXPECT_EQ(U8(model->GetElementContent(XmlKeys::XML_WORKING_DIR)), "C:\\elsewhere");
    EXPECT_EQ(U8(model->GetElementContent(XmlKeys::XML_INVOKE_COMMAND)), "C:\\Tools\\q.exe");
}

TEST_F(RunWindowTest, RebootKeepsTheProgressWindowWithOkDisabledUntilItIsClosed) {
    WriteInstaller("alpha.exe", Installer("alpha", 1641));
    WriteInstaller("bravo.exe", Installer("bravo", 0));
    Load(Product(App("Alpha", "alpha.exe") + App("Bravo", "bravo.exe")));
    simwin::testing::clearDialogScript();

    bool okEnabled = true;
    StepRunner runner;
    runner.WaitUntil("progress window waits", [] { return ModalProgressWindow() != nullptr; });
    runner.Do("look and close", [&] {
        ExecutorProgressDialog* dialog = ModalProgressWindow();
        auto* ok = simwin::testing::findChild<wxButton>(dialog, "ID_BTN_OK");
        okEnabled = ok == nullptr || ok->IsEnabled();
        // A click on the disabled button does nothing; the close box ends it.
        if (ok != nullptr) ClickAt(Centre(ok));
    });
    runner.Do("close box", [] { ModalProgressWindow()->Close(); });
    Run(runner, [&] { Choose(CQVFrame::ID_EXECUTE); });

    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(Runs(), Strings{"alpha "});
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_TRUE(ResumeEnabled());
    EXPECT_EQ(Status("1"), "active");
    EXPECT_EQ(Status("2"), "pending");
    // The run files, and the start marker of the installer that was started.
    EXPECT_EQ(WorkFolder(),
              (Strings{"QVN_execution_history.txt", "QVN_execution_list.xml", "QVN_installer_started.1"}));
    EXPECT_EQ(RunOnceValue(), "\"" + kInvoke + "\" /e /i \"C:\\QVN\\QVN_execution_list.xml\"");
}

TEST_F(RunWindowTest, RunEndedByAnErrorDropsTheProgressWindowAtOnce) {
    WriteInstaller("alpha.exe", Installer("alpha", 1603));
    Load(Product(App("Alpha", "alpha.exe", "", " disableContinue=\"yes\"")));
    ContinueCheck()->SetValue(true);

    Choose(CQVFrame::ID_EXECUTE);

    // Only the run's own error box; the progress window never waited.
    EXPECT_EQ(JournalBoxes(), Strings{"Error|Continue cannot be enforced. Continue on error has been disabled "
                                      "in product XML.|default:OK"});
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_EQ(WorkFolder(), Strings{});
}

TEST_F(RunWindowTest, ExecutionListThatCannotBeWrittenIsReportedAndTheWindowStays) {
    WriteInstaller("alpha.exe", Installer("alpha", 0));
    Load(Product(App("Alpha", "alpha.exe")));
    // A folder where the execution list belongs.
    ASSERT_TRUE(simwin::createDirectory("C:\\QVN\\QVN_execution_list.xml"));

    Choose(CQVFrame::ID_EXECUTE);

    const Strings boxes = JournalBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(U8(PRODUCT_NAME) + " Error|", 0), 0u) << boxes[0];
    EXPECT_EQ(Runs(), Strings{});
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_FALSE(ResumeEnabled());
    EXPECT_EQ(Texts(InstallList()), Strings{"Alpha"});
}
