// Reading an application's parameters as maps and storing edited rows back,
// on real product files of a fresh simulated machine.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/xml/xml.h>

#include "parameters.h"
#include "params_test_support.h"
#include "password_cipher.h"
#include "xml_data.h"

using namespace quorvane;

namespace {

using params_test::MachineTest;
using params_test::Utf8;

// "S3cret!" under the key of params_test.key, worked out with the openssl
// command-line tool (AES-256-ECB, one zero-filled block).
const char* const S3CRET_CIPHER = "0x6e0x0a0x730x7d0x630x4e0x720xfb0x310x450x8f0xe10x3e0x4e0xb00x01";

wxString Get(const ParameterMap& map, const wxString& key) {
    const auto it = map.find(key);
    return it == map.end() ? wxString() : it->second;
}

// A row as the parameter editor builds it from a map.
ParameterRow RowOf(const ParameterMap& map) {
    ParameterRow row;
    row.Add(Get(map, "name"));
    row.Add(Get(map, "description"));
    row.Add(Get(map, "valueOnly") == "yes" ? "1" : "");
    row.Add(Get(map, "type"));
    row.Add(Get(map, "content"));
    return row;
}

ParameterRow Row(const wxString& name, const wxString& passValueOnly, const wxString& type, const wxString& value,
                 const wxString& description = wxString()) {
    ParameterRow row;
    row.Add(name);
    row.Add(description);
    row.Add(passValueOnly);
    row.Add(type);
    row.Add(value);
    return row;
}

std::vector<ParameterRow> RowsOf(const ParameterMapList& maps) {
    std::vector<ParameterRow> rows;
    for (const ParameterMap& map : maps) {
        rows.push_back(RowOf(map));
    }
    return rows;
}

// The element of the application's parameters whose name attribute is given
// (the nth of that name).
wxXmlNode* ParameterNode(XmlData& data, const wxString& id, const wxString& name, int nth = 0) {
    wxXmlNode* app = nullptr;
    EXPECT_TRUE(data.FindApp(id, app));
    if (!app) {
        return nullptr;
    }
    for (wxXmlNode* section = app->GetChildren(); section; section = section->GetNext()) {
        for (wxXmlNode* node = section->GetChildren(); node; node = node->GetNext()) {
            if (node->GetType() == wxXML_ELEMENT_NODE && node->GetAttribute("name", "") == name && nth-- == 0) {
                return node;
            }
        }
    }
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

bool IsCipherText(const wxString& text, size_t blocks) {
    static const std::regex form("(0x[0-9a-f]{2})+");
    return text.length() == blocks * 64 && std::regex_match(Utf8(text), form);
}

class ParametersTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadFixture(data_, "params_product.xml"));
    }

    // Parameters of one application read afresh.
    void Read(XmlData& data, const wxString& id, ParameterMapList& switches, ParameterMapList& registryValues) {
        switches.clear();
        registryValues.clear();
        data.GetAppParameters(id, &switches, &registryValues);
    }

    wxString ContentOf(const wxString& id, const wxString& name, int nth = 0) {
        wxXmlNode* node = ParameterNode(data_, id, name, nth);
        return node ? node->GetNodeContent() : wxString();
    }

    std::string Saved(XmlData& data, const char* windowsPath) {
        data.SaveFile(windowsPath, false);
        return FileText(windowsPath);
    }

    XmlData data_;
};

TEST_F(ParametersTest, MapsHoldEveryAttributeAndTheContentWithPasswordsDecrypted) {
    ParameterMapList switches;
    ParameterMapList registryValues;
    data_.GetAppParameters("1", &switches, &registryValues);

    const ParameterMapList expectedSwitches = {
        {{"name", "/INSTALLDIR"},
         {"description", "Target folder"},
         {"valuePrefix", "%="},
         {"type", "string"},
         {"content", "C:\\Program Files\\Db"}},
        {{"name", "/PORT"}, {"description", "Listener port"}, {"type", "number"}, {"content", "1521"}},
        {{"name", "/ADMINPWD"},
         {"description", "Administrator password"},
         {"valuePrefix", "%="},
         {"type", "password"},
         {"content", "S3cret!"}},
        {{"name", "/SERVICEPWD"}, {"description", "Service password"}, {"type", "password"}, {"content", ""}},
        {{"name", "/HOST"},
         {"description", "Host address"},
         {"valueOnly", "yes"},
         {"type", "ip_address"},
         {"content", "10.0.0.5"}},
        {{"name", "/quiet"}, {"description", "No dialogs"}, {"type", "switch"}, {"content", ""}},
    };
    EXPECT_EQ(switches, expectedSwitches);

    // Registry data is handed out as written, a "password" one included.
    const ParameterMapList expectedRegistry = {
        {{"name", "Port"},
         {"regPath", "HKEY_LOCAL_MACHINE\\Software\\Acme\\Db"},
         {"type", "number"},
         {"description", "Port in the registry"},
         {"content", "1521"}},
        {{"name", "Secret"},
         {"regPath", "HKEY_LOCAL_MACHINE\\Software\\Acme\\Db"},
         {"type", "password"},
         {"content", "kept-as-written"}},
    };
    EXPECT_EQ(registryValues, expectedRegistry);
}

TEST_F(ParametersTest, CommentBeforeTheValueAndRepeatedNamesAreReadInDocumentOrder) {
    ParameterMapList switches;
    ParameterMapList registryValues;
    data_.GetAppParameters("2", &switches, &registryValues);
    ASSERT_EQ(switches.size(), 3u);
    EXPECT_EQ(Get(switches[0], "content"), "C:\\logs\\tools.log");
    EXPECT_EQ(Get(switches[1], "valueOnly"), "no");
    EXPECT_EQ(Get(switches[2], "name"), "TARGET");
    EXPECT_TRUE(registryValues.empty());
}

TEST_F(ParametersTest, ListsAreAppendedToAndNeverEmptied) {
    ParameterMapList switches;
    ParameterMapList registryValues;
    data_.GetAppParameters("1", &switches, &registryValues);
    data_.GetAppParameters("1", &switches, &registryValues);
    ASSERT_EQ(switches.size(), 12u);
    ASSERT_EQ(registryValues.size(), 4u);
    EXPECT_EQ(switches[6], switches[0]);
    EXPECT_EQ(registryValues[3], registryValues[1]);
}

TEST_F(ParametersTest, UnknownApplicationIsReportedAndNothingChanges) {
    const std::string before = Saved(data_, "C:\\QVN\\before.xml");
    ParameterMapList switches;
    ParameterMapList registryValues;
    try {
        data_.GetAppParameters("99", &switches, &registryValues);
        FAIL() << "no error for an unknown application";
    } catch (const wxString& message) {
        EXPECT_EQ(message, "Application not found in xml file");
    }
    EXPECT_TRUE(switches.empty());

    ParameterRowList rows = {Row("/PORT", "1", "number", "1")};
    try {
        data_.SetAppParameters("99", &rows);
        FAIL() << "no error for an unknown application";
    } catch (const wxString& message) {
        EXPECT_EQ(message, "Application not found in xml file");
    }
    EXPECT_EQ(Saved(data_, "C:\\QVN\\after.xml"), before);
}

TEST_F(ParametersTest, EmptyPasswordIsReadWithoutTheKey) {
    // Without a key any decryption would throw: an empty password needs none.
    unsetenv(PASSWORD_KEY_FILE_VARIABLE);
    XmlData data;
    Load(data, PutFile("C:\\products\\empty.xml",
                       "<installer><applications><app><install>true</install>\n"
                       "<filePath>C:\\a.exe</filePath><installSwitches>\n"
                       "<switch name=\"/P\" type=\"password\"></switch>\n"
                       "<switch name=\"/Q\" type=\"password\"><!-- none yet --></switch>\n"
                       "</installSwitches></app></applications></installer>\n"));
    ParameterMapList switches;
    ParameterMapList registryValues;
    ASSERT_NO_THROW(data.GetAppParameters("1", &switches, &registryValues));
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(Get(switches[0], "content"), "");
    EXPECT_EQ(Get(switches[1], "content"), "");
}

TEST_F(ParametersTest, MissingKeyIsReportedWhenAPasswordMustBeRead) {
    unsetenv(PASSWORD_KEY_FILE_VARIABLE);
    ParameterMapList switches;
    ParameterMapList registryValues;
    EXPECT_THROW(data_.GetAppParameters("1", &switches, &registryValues), wxString);
}

TEST_F(ParametersTest, ContentHidesAnAttributeOfTheSameNameAndTheLastSectionCounts) {
    XmlData data;
    Load(data,
         PutFile(
             "C:\\products\\odd.xml",
             "<installer><applications><app><install>true</install>\n"
             "<filePath>C:\\a.exe</filePath>\n"
             "<installSwitches><switch name=\"/OLD\" type=\"string\">x</switch></installSwitches>\n"
             "<registryKeys><key name=\"Old\" regPath=\"HKEY_CURRENT_USER\\A\" type=\"string\">o</key></registryKeys>\n"
             "<installSwitches><switch name=\"/NEW\" content=\"attribute\" type=\"string\">element</switch>\n"
             "<other name=\"/NOT_A_SWITCH\" type=\"string\">n</other></installSwitches>\n"
             "<registryKeys><key name=\"New\" regPath=\"HKEY_CURRENT_USER\\B\" type=\"string\">n</key></registryKeys>\n"
             "</app></applications></installer>\n"));
    ParameterMapList switches;
    ParameterMapList registryValues;
    data.GetAppParameters("1", &switches, &registryValues);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(Get(switches[0], "name"), "/NEW");
    EXPECT_EQ(Get(switches[0], "content"), "element");
    ASSERT_EQ(registryValues.size(), 1u);
    EXPECT_EQ(Get(registryValues[0], "name"), "New");

    // No file can repeat an attribute, but a tree edited in memory can: the
    // first one counts.
    ParameterNode(data, "1", "/NEW")->AddAttribute("description", "first");
    ParameterNode(data, "1", "/NEW")->AddAttribute("description", "second");
    switches.clear();
    data.GetAppParameters("1", &switches, &registryValues);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(Get(switches[0], "description"), "first");
}

TEST_F(ParametersTest, StoringSetsValuesAndPassValueOnlyButNeverTheDescription) {
    ParameterRowList rows = {
        Row("/INSTALLDIR", "1", "string", "D:\\Db", "a new description"),
        Row("/PORT", "", "number", "1600"),
        Row("/HOST", "", "ip_address", "10.0.0.6"),
        Row("Port", "1", "number", "1600"),
    };
    data_.SetAppParameters("1", &rows);

    ParameterMapList switches;
    ParameterMapList registryValues;
    Read(data_, "1", switches, registryValues);
    ASSERT_EQ(switches.size(), 6u);
    EXPECT_EQ(Get(switches[0], "valueOnly"), "yes");  // added, ticked
    EXPECT_EQ(Get(switches[0], "content"), "D:\\Db");
    EXPECT_EQ(Get(switches[0], "description"), "Target folder");
    EXPECT_EQ(Get(switches[1], "valueOnly"), "no");  // added, not ticked
    EXPECT_EQ(Get(switches[1], "content"), "1600");
    EXPECT_EQ(Get(switches[4], "valueOnly"), "no");  // was "yes"
    EXPECT_EQ(Get(switches[4], "content"), "10.0.0.6");
    EXPECT_EQ(switches[5].count("valueOnly"), 0u);  // no row, untouched

    // Registry values get their data and nothing else.
    EXPECT_EQ(Get(registryValues[0], "content"), "1600");
    EXPECT_EQ(registryValues[0].count("valueOnly"), 0u);
}

TEST_F(ParametersTest, PasswordsAreStoredAsCipherTextOfTheRightLength) {
    struct Case {
        const char* plain;
        size_t blocks;
    };
    const Case cases[] = {{"n3w-Pa55", 1}, {"", 1}, {"exactly16chars!!", 1}, {"seventeen chars!!", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        ParameterRowList rows = {Row("/ADMINPWD", "", "password", c.plain)};
        data_.SetAppParameters("1", &rows);
        const wxString stored = ContentOf("1", "/ADMINPWD");
        EXPECT_TRUE(IsCipherText(stored, c.blocks)) << Utf8(stored);
        EXPECT_EQ(stored, EncryptPassword(wxString(c.plain)));

        ParameterMapList switches;
        ParameterMapList registryValues;
        Read(data_, "1", switches, registryValues);
        EXPECT_EQ(Get(switches[2], "content"), c.plain);
    }
}

TEST_F(ParametersTest, WithoutAKeyNothingIsStoredAndTheErrorNamesTheKey) {
    const std::string before = Saved(data_, "C:\\QVN\\before.xml");
    unsetenv(PASSWORD_KEY_FILE_VARIABLE);
    wxString keyError;
    {
        PasswordKey key;
        ASSERT_FALSE(LoadPasswordKey(key, &keyError));
    }
    // Rows before and after the password, switches and registry values alike.
    ParameterRowList rows = {
        Row("/INSTALLDIR", "1", "string", "D:\\Db"),
        Row("/PORT", "", "number", "1600"),
        Row("/SERVICEPWD", "", "password", "needs-the-key"),
        Row("/HOST", "", "ip_address", "10.0.0.6"),
        Row("Port", "", "number", "1600"),
    };
    try {
        data_.SetAppParameters("1", &rows);
        ADD_FAILURE() << "stored without a key";
    } catch (const wxString& message) {
        EXPECT_EQ(message, keyError);
        EXPECT_NE(message.Find(wxString::FromAscii(PASSWORD_KEY_FILE_VARIABLE)), wxNOT_FOUND) << Utf8(message);
        EXPECT_TRUE(IsPasswordKeyError(message));
    }
    EXPECT_EQ(Saved(data_, "C:\\QVN\\after.xml"), before);
    EXPECT_FALSE(IsPasswordKeyError(wxS("Application not found in xml file")));
}

TEST_F(ParametersTest, AnEmptyPasswordIsStoredWithoutAKey) {
    // The rows the editor hands back for application 2, whose password switch
    // holds nothing: everything is stored, the empty password stays empty.
    unsetenv(PASSWORD_KEY_FILE_VARIABLE);
    XmlData data;
    Load(data, PutFile("C:\\products\\empty.xml",
                       "<installer><applications><app><install>true</install>\n"
                       "<filePath>C:\\a.exe</filePath><installSwitches>\n"
                       "<switch name=\"/DIR\" type=\"string\">C:\\a</switch>\n"
                       "<switch name=\"/P\" type=\"password\"></switch>\n"
                       "<switch name=\"/Q\" type=\"string\">q</switch>\n"
                       "</installSwitches></app></applications></installer>\n"));
    ParameterRowList rows = {Row("/DIR", "", "string", "D:\\b"), Row("/P", "", "password", ""),
                             Row("/Q", "1", "string", "r")};
    ASSERT_NO_THROW(data.SetAppParameters("1", &rows));
    EXPECT_EQ(ParameterNode(data, "1", "/DIR")->GetNodeContent(), "D:\\b");
    EXPECT_EQ(ParameterNode(data, "1", "/P")->GetNodeContent(), "");
    EXPECT_EQ(ParameterNode(data, "1", "/Q")->GetNodeContent(), "r");
    ParameterMapList switches;
    ParameterMapList registryValues;
    data.GetAppParameters("1", &switches, &registryValues);
    EXPECT_EQ(Get(switches[1], "content"), "");
}

TEST_F(ParametersTest, AStoredPasswordMatchesCipherTextMadeOutsideTheProgram) {
    ParameterRowList rows = {Row("/SERVICEPWD", "", "password", "S3cret!")};
    data_.SetAppParameters("1", &rows);
    EXPECT_EQ(ContentOf("1", "/SERVICEPWD"), S3CRET_CIPHER);
}

TEST_F(ParametersTest, PasswordSwitchIsEncryptedEvenWhenTheRowLacksItsType) {
    ParameterRowList rows = {Row("/ADMINPWD", "", "", "typed-in")};
    data_.SetAppParameters("1", &rows);
    EXPECT_TRUE(IsCipherText(ContentOf("1", "/ADMINPWD"), 1));

    ParameterMapList switches;
    ParameterMapList registryValues;
    Read(data_, "1", switches, registryValues);
    EXPECT_EQ(Get(switches[2], "content"), "typed-in");
}

TEST_F(ParametersTest, RegistryPasswordIsStoredAsTyped) {
    ParameterRowList rows = {Row("Secret", "", "password", "as-typed")};
    data_.SetAppParameters("1", &rows);
    EXPECT_EQ(ContentOf("1", "Secret"), "as-typed");
}

TEST_F(ParametersTest, SwitchesSharingANameAllTakeTheLastMatchingRow) {
    ParameterRowList rows = {
        Row("TARGET", "", "string", "D:\\first"),
        Row("TARGET", "1", "string", "D:\\second"),
    };
    data_.SetAppParameters("2", &rows);
    for (int nth = 0; nth < 2; ++nth) {
        wxXmlNode* node = ParameterNode(data_, "2", "TARGET", nth);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetNodeContent(), "D:\\second");
        EXPECT_EQ(node->GetAttribute("valueOnly", ""), "yes");
    }
}

TEST_F(ParametersTest, ValueReplacesTheTextBehindALeadingComment) {
    ParameterRowList rows = {Row("LOGFILE", "", "string", "D:\\new.log")};
    data_.SetAppParameters("2", &rows);
    wxXmlNode* node = ParameterNode(data_, "2", "LOGFILE");
    ASSERT_NE(node, nullptr);
    std::vector<wxXmlNodeType> kinds;
    for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        kinds.push_back(child->GetType());
    }
    EXPECT_EQ(kinds, (std::vector<wxXmlNodeType>{wxXML_COMMENT_NODE, wxXML_TEXT_NODE}));
    EXPECT_EQ(node->GetChildren()->GetContent(), " where the log goes ");
    EXPECT_EQ(node->GetNodeContent(), "D:\\new.log");

    const std::string saved = Saved(data_, "C:\\QVN\\tools.xml");
    EXPECT_EQ(saved.find("C:\\logs\\tools.log"), std::string::npos);
    XmlData reloaded;
    Load(reloaded, "C:\\QVN\\tools.xml");
    ParameterMapList switches;
    ParameterMapList registryValues;
    Read(reloaded, "2", switches, registryValues);
    EXPECT_EQ(Get(switches[0], "content"), "D:\\new.log");
}

TEST_F(ParametersTest, ElementWithoutTextGetsOneAndCdataBecomesText) {
    XmlData data;
    Load(data, PutFile("C:\\products\\cdata.xml",
                       "<installer><applications><app><install>true</install>\n"
                       "<filePath>C:\\a.exe</filePath><installSwitches>\n"
                       "<switch name=\"/C\" type=\"string\"><![CDATA[old]]></switch>\n"
                       "<switch name=\"/E\" type=\"string\"/>\n"
                       "</installSwitches><registryKeys>\n"
                       "<key name=\"K\" regPath=\"HKEY_CURRENT_USER\\A\" type=\"string\"></key>\n"
                       "</registryKeys></app></applications></installer>\n"));
    // A value that a CDATA section could not hold, and markup characters.
    ParameterRowList rows = {
        Row("/C", "", "string", "a]]>b<c&d"),
        Row("/E", "", "string", "new"),
        Row("K", "", "string", "\"quoted\" & <angled>"),
    };
    data.SetAppParameters("1", &rows);
    data.SaveFile("C:\\QVN\\cdata.xml", false);

    XmlData reloaded;
    Load(reloaded, "C:\\QVN\\cdata.xml");
    ParameterMapList switches;
    ParameterMapList registryValues;
    Read(reloaded, "1", switches, registryValues);
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(Get(switches[0], "content"), "a]]>b<c&d");
    EXPECT_EQ(Get(switches[1], "content"), "new");
    ASSERT_EQ(registryValues.size(), 1u);
    EXPECT_EQ(Get(registryValues[0], "content"), "\"quoted\" & <angled>");
}

TEST_F(ParametersTest, RowsMatchingNothingChangeNothing) {
    const std::string before = Saved(data_, "C:\\QVN\\before.xml");
    ParameterRowList rows = {
        Row("/UNKNOWN", "1", "password", "x"),
        Row("/installdir", "1", "string", "letter case differs"),
        ParameterRow(),
    };
    data_.SetAppParameters("1", &rows);
    EXPECT_EQ(Saved(data_, "C:\\QVN\\after.xml"), before);
}

TEST_F(ParametersTest, EditedParametersSurviveStoreSaveAndLoad) {
    ParameterMapList switches;
    ParameterMapList registryValues;
    Read(data_, "1", switches, registryValues);
    std::vector<ParameterRow> rows = RowsOf(switches);
    for (const ParameterRow& row : RowsOf(registryValues)) {
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 8u);

    // Edit as an operator would in the editor.
    const wxString adminPassword = wxString::FromUTF8("N3w<Pässwörd>€\"'!");
    rows[0][4] = "D:\\Data & More";
    rows[0][2] = "1";
    rows[1][4] = "1600";
    rows[2][4] = adminPassword;
    rows[3][4] = "svc-Pa55w0rd";
    rows[4][2] = "";
    rows[6][4] = "1600";
    ParameterRowList edited(rows.begin(), rows.end());
    data_.SetAppParameters("1", &edited);
    data_.SaveFile("C:\\QVN\\list.xml", false);

    XmlData reloaded;
    Load(reloaded, "C:\\QVN\\list.xml");
    Read(reloaded, "1", switches, registryValues);
    std::vector<ParameterRow> readBack = RowsOf(switches);
    for (const ParameterRow& row : RowsOf(registryValues)) {
        readBack.push_back(row);
    }
    ASSERT_EQ(readBack.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(Utf8(rows[i][0]));
        EXPECT_EQ(std::vector<wxString>(readBack[i].begin(), readBack[i].end()),
                  std::vector<wxString>(rows[i].begin(), rows[i].end()));
    }

    // The file holds the passwords only as cipher text.
    const std::string file = FileText("C:\\QVN\\list.xml");
    EXPECT_EQ(file.find("Pässwörd"), std::string::npos);
    EXPECT_EQ(file.find("svc-Pa55w0rd"), std::string::npos);
    EXPECT_TRUE(IsCipherText(ParameterNode(reloaded, "1", "/ADMINPWD")->GetNodeContent(), 2));
    EXPECT_TRUE(IsCipherText(ParameterNode(reloaded, "1", "/SERVICEPWD")->GetNodeContent(), 1));
    EXPECT_NE(file.find(Utf8(EncryptPassword(adminPassword))), std::string::npos);
}

}  // namespace
