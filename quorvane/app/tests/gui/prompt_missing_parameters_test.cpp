// The parameter check of an unattended start: which applications get the
// editor, in which order, and what the answer means. The editor is the real
// one, answered through scripted dialogs that type into its grid.
#include "window_test_support.h"

#include "password_cipher.h"
#include "unattended.h"

using namespace quorvane;

namespace {

using namespace window_test;
using Strings = std::vector<std::string>;

// Four applications: 1 and 3 to install with an empty value each, 2 to
// install and complete, 4 not to install and incomplete.
const char* const kProduct = R"(<?xml version="1.0" encoding="UTF-8"?>
<installer>
 <applications>
  <app>
   <AppName>Alpha</AppName>
   <install>true</install>
   <filePath>alpha.exe</filePath>
   <installSwitches>
    <switch name="/S" type="switch"/>
    <switch name="/server" type="ip_address"></switch>
   </installSwitches>
  </app>
  <app>
   <AppName>Bravo</AppName>
   <install>true</install>
   <filePath>bravo.exe</filePath>
   <installSwitches><switch name="/key" type="string">K-1</switch></installSwitches>
  </app>
  <app>
   <AppName>Charlie</AppName>
   <install>true</install>
   <filePath>charlie.exe</filePath>
   <registryKeys>
    <key name="Mode" regPath="HKEY_LOCAL_MACHINE\Software\Charlie" type="string"></key>
   </registryKeys>
  </app>
  <app>
   <AppName>Delta</AppName>
   <install>false</install>
   <filePath>delta.exe</filePath>
   <installSwitches><switch name="/key" type="string"></switch></installSwitches>
  </app>
 </applications>
</installer>
)";

class PromptMissingParametersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(simwin::createDirectory(U8(WORK_DIR))); }

    void Load(const std::string& xml) {
        m_machine.writeFile("C:\\products\\p.xml", xml);
        m_model.AppendFile(wxS("C:\\products\\p.xml"));
    }

    // Titles and answers of the dialogs shown, oldest first.
    static Strings Dialogs() {
        Strings dialogs;
        for (const simwin::UiEntry& entry : simwin::readUiJournal())
            dialogs.push_back(entry.title + "|" + entry.answer);
        return dialogs;
    }

    simwin::testing::TempMachine m_machine;
    XmlData m_model;
};

}  // namespace

TEST_F(PromptMissingParametersTest, NotInteractiveOnlyChecks) {
    Load(kProduct);
    EXPECT_FALSE(PromptMissingParameters(m_model, false));
    EXPECT_EQ(Dialogs(), Strings{});

    // An application not to install may have gaps: it does not count.
    XmlData complete;
    m_machine.writeFile("C:\\products\\c.xml",
                        "<installer><applications>"
                        "<app><install>true</install><filePath>a.exe</filePath>"
                        "<installSwitches><switch name=\"/S\" type=\"switch\"/>"
                        "<switch name=\"/v\" type=\"number\">5</switch></installSwitches></app>"
                        "<app><install>false</install><filePath>b.exe</filePath>"
                        "<installSwitches><switch name=\"/k\" type=\"string\"></switch></installSwitches></app>"
                        "</applications></installer>");
    complete.AppendFile(wxS("C:\\products\\c.xml"));
    EXPECT_TRUE(PromptMissingParameters(complete, false));
    EXPECT_TRUE(PromptMissingParameters(complete, true));
    EXPECT_EQ(Dialogs(), Strings{});
}

TEST_F(PromptMissingParametersTest, NothingToInstallIsNoGo) {
    XmlData empty;
    EXPECT_FALSE(PromptMissingParameters(empty, true));
    Load(
        "<installer><applications><app><install>false</install><filePath>a.exe</filePath></app>"
        "</applications></installer>");
    EXPECT_FALSE(PromptMissingParameters(m_model, true));
    EXPECT_EQ(Dialogs(), Strings{});
}

TEST_F(PromptMissingParametersTest, InteractiveOpensOneEditorPerIncompleteApplicationInOrder) {
    Load(kProduct);
    simwin::testing::setDialogScript(
        "Settings for 1 => Ok; grid(1,4)=192.0.2.7\n"
        "Settings for 3 => Ok; grid(0,4)=fast\n");

    EXPECT_TRUE(PromptMissingParameters(m_model, true));

    EXPECT_EQ(Dialogs(), (Strings{"Settings for 1|Ok", "Settings for 3|Ok"}));
    EXPECT_EQ(ParameterContent(m_model, wxS("1"), wxS("switch"), wxS("/server")), "192.0.2.7");
    EXPECT_EQ(ParameterContent(m_model, wxS("3"), wxS("key"), wxS("Mode")), "fast");
    // The application not to install is left as it was.
    EXPECT_EQ(ParameterContent(m_model, wxS("4"), wxS("switch"), wxS("/key")), "");
}

TEST_F(PromptMissingParametersTest, AGapLeftOpenFailsTheSilentRecheck) {
    struct Case {
        const char* what;
        const char* script;
        Strings dialogs;
    };
    const Case cases[] = {
        {"second cancelled",
         "Settings for 1 => Ok; grid(1,4)=192.0.2.7\nSettings for 3 => Cancel\n",
         {"Settings for 1|Ok", "Settings for 3|Cancel"}},
        {"first closed",
         "Settings for 1 => close\nSettings for 3 => Ok; grid(0,4)=fast\n",
         {"Settings for 1|close", "Settings for 3|Ok"}},
        // A value the editor refuses is emptied again before Ok.
        {"refused value",
         "Settings for 1 => Ok; grid(1,4)=300.1.1.1\nSettings for 3 => Ok; grid(0,4)=fast\n",
         {"Warning|default:OK", "Settings for 1|Ok", "Settings for 3|Ok"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        simwin::testing::TempMachine machine;
        ASSERT_TRUE(simwin::createDirectory(U8(WORK_DIR)));
        machine.writeFile("C:\\products\\p.xml", kProduct);
        XmlData model;
        model.AppendFile(wxS("C:\\products\\p.xml"));
        simwin::testing::setDialogScript(c.script);

        EXPECT_FALSE(PromptMissingParameters(model, true));

        EXPECT_EQ(Dialogs(), c.dialogs);
    }
}

TEST_F(PromptMissingParametersTest, TheEditorOfAnExecuteStartShowsEveryColumnAndEscapeCancelsIt) {
    Load(kProduct);
    simwin::testing::clearDialogScript();
    bool inside = false;
    StepRunner runner;
    runner.WaitUntil("editor shown", [] { return ModalDialog(wxS("Settings for 1")) != nullptr; });
    runner.Do("activate", [] { ModalDialog(wxS("Settings for 1"))->Raise(); });
    runner.Pause("drawn", 8);
    runner.Do("look", [&] {
        wxDialog* editor = ModalDialog(wxS("Settings for 1"));
        auto* grid = simwin::testing::findChild<wxGrid>(editor, "grid");
        const wxRect client(editor->ClientToScreen(wxPoint(0, 0)), editor->GetClientSize());
        const wxRect value = grid->CellToRect(1, 4);
        int x = 0;
        int y = 0;
        grid->CalcScrolledPosition(value.GetX(), value.GetY(), &x, &y);
        inside = client.Contains(wxRect(grid->GetGridWindow()->ClientToScreen(wxPoint(x, y)), value.GetSize()));
        simwin::testing::screenshot(simwin::testing::artefactDir() + "/quorvane_parameter_editor_execute_mode.png",
                                    editor->GetScreenRect());
    });
    // Escape is Cancel; the second editor is cancelled the same way.
    runner.Do("escape", [] { PressKey(WXK_ESCAPE); });
    runner.WaitUntil("second editor", [] { return ModalDialog(wxS("Settings for 3")) != nullptr; });
    runner.Do("activate", [] { ModalDialog(wxS("Settings for 3"))->Raise(); });
    runner.Pause("activated");
    runner.Do("escape", [] { PressKey(WXK_ESCAPE); });
    runner.WaitUntil("closed", [] { return ModalDialog(wxS("Settings for 3")) == nullptr; });

    bool complete = true;
    runner.Begin();
    complete = PromptMissingParameters(m_model, true);
    runner.Stop();
    EXPECT_TRUE(runner.Finished());
    EXPECT_TRUE(inside);
    EXPECT_FALSE(complete);
    EXPECT_EQ(ParameterContent(m_model, wxS("1"), wxS("switch"), wxS("/server")), "");
}

TEST_F(PromptMissingParametersTest, WithoutThePasswordKeyTheKeyErrorIsPassedOn) {
    const char* previous = std::getenv(PASSWORD_KEY_FILE_VARIABLE);
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    unsetenv(PASSWORD_KEY_FILE_VARIABLE);
    wxString keyError;
    {
        PasswordKey key;
        ASSERT_FALSE(LoadPasswordKey(key, &keyError));
    }
    // A stored password cannot be read without the key: that, not a gap,
    // is what stops the start.
    Load(
        "<installer><applications><app><install>true</install><filePath>a.exe</filePath>"
        "<installSwitches><switch name=\"/pw\" type=\"password\">0x6e0x0a0x730x7d0x630x4e0x720xfb"
        "0x310x450x8f0xe10x3e0x4e0xb00x01</switch></installSwitches></app></applications></installer>");
    for (const bool interactive : {false, true}) {
        try {
            PromptMissingParameters(m_model, interactive);
            ADD_FAILURE() << "no error";
        } catch (const wxString& message) {
            EXPECT_EQ(message, keyError);
        }
    }
    EXPECT_EQ(Dialogs(), Strings{});
    if (saved) setenv(PASSWORD_KEY_FILE_VARIABLE, saved->c_str(), 1);
}
