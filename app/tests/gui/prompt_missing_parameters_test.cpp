// The parameter check of an unattended start: which applications get the
// editor, in which order, and what the answer means. The editor is the real
// one, answered through scripted dialogs that type into its grid.
#include "window_test_support.h"

#include "unattended.h"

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

    void Load(const std::string& xml)
    {
        m_machine.writeFile("C:\\products\\p.xml", xml);
        m_model.AppendFile(wxS("C:\\products\\p.xml"));
    }

    // Titles and answers of the dialogs shown, oldest first.
    static Strings Dialogs()
    {
        Strings dialogs;
        for (const simwin::UiEntry& entry : simwin::readUiJournal())
            dialogs.push_back(entry.title + "|" + entry.answer);
        return dialogs;
    }

    simwin::testing::TempMachine m_machine;
    XmlData m_model;
};

}  // namespace

TEST_F(PromptMissingParametersTest, NotInteractiveOnlyChecks)
{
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

TEST_F(PromptMissingParametersTest, NothingToInstallIsNoGo)
{
    XmlData empty;
    EXPECT_FALSE(PromptMissingParameters(empty, true));
    Load("<installer><applications><app><install>false</install><filePath>a.exe</filePath></app>"
         "</applications></installer>");
    EXPECT_FALSE(PromptMissingParameters(m_model, true));
    EXPECT_EQ(Dialogs(), Strings{});
}

TEST_F(PromptMissingParametersTest, InteractiveOpensOneEditorPerIncompleteApplicationInOrder)
{
    Load(kProduct);
    simwin::testing::setDialogScript("Settings for 1 => Ok; grid(1,4)=192.0.2.7\n"
                                     "Settings for 3 => Ok; grid(0,4)=fast\n");

    EXPECT_TRUE(PromptMissingParameters(m_model, true));

    EXPECT_EQ(Dialogs(), (Strings{"Settings for 1|Ok", "Settings for 3|Ok"}));
    EXPECT_EQ(ParameterContent(m_model, wxS("1"), wxS("switch"), wxS("/server")), "192.0.2.7");
    EXPECT_EQ(ParameterContent(m_model, wxS("3"), wxS("key"), wxS("Mode")), "fast");
    // The application not to install is left as it was.
    EXPECT_EQ(ParameterContent(m_model, wxS("4"), wxS("switch"), wxS("/key")), "");
}

TEST_F(PromptMissingParametersTest, AGapLeftOpenFailsTheSilentRecheck)
{
    struct Case {
        const char* what;
        const char* script;
        Strings dialogs;
    };
    const Case cases[] = {
        {"second cancelled", "Settings for 1 => Ok; grid(1,4)=192.0.2.7\nSettings for 3 => Cancel\n",
         {"Settings for 1|Ok", "Settings for 3|Cancel"}},
        {"first closed", "Settings for 1 => close\nSettings for 3 => Ok; grid(0,4)=fast\n",
         {"Settings for 1|close", "Settings for 3|Ok"}},
        // A value the editor refuses is emptied again before Ok.
        {"refused value", "Settings for 1 => Ok; grid(1,4)=300.1.1.1\nSettings for 3 => Ok; grid(0,4)=fast\n",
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
