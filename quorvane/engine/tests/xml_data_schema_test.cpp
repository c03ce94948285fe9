// Validation of product files against the schema in the program's resources,
// seen through XmlData::AppendFile as the main window and start-up see it.
#include <string>

#include <gtest/gtest.h>

#include "simwin/resources.h"

#include "xml_data.h"
#include "xml_data_test_support.h"

using namespace quorvane;

namespace {

using namespace xml_data_test;

struct SchemaCase {
    const char* name;
    const char* from;  // text of the valid example to replace (empty: unchanged)
    const char* to;
    bool valid;
    const char* until = nullptr;  // when set, the replaced text runs from `from` to the end of `until`
};

// Each case changes the valid example in one place.
const SchemaCase kSchemaCases[] = {
    {"valid_example", "", "", true},
    // Typed contents are matched over the whole text, case-sensitively.
    {"install_upper_case", "<install>true</install>", "<install>True</install>", false},
    {"install_leading_blank", "<install>true</install>", "<install> true</install>", false},
    {"install_trailing_blank", "<install>false</install>", "<install>false </install>", false},
    {"force32bit_yes", "<force32bit>true</force32bit>", "<force32bit>yes</force32bit>", false},
    {"status_capitalised", "<AppName>", "<status>Pending</status><AppName>", false},
    {"status_first_is_valid", "<AppName>", "<status>skip</status><AppName>", true},
    {"skip_duplicate_upper", "skipDuplicate=\"yes\"", "skipDuplicate=\"YES\"", false},
    {"switch_kind_unknown", "type=\"ip_address\"", "type=\"ip\"", false},
    // Occurrences.
    {"app_without_filePath", "<filePath>${media}\\tool.msi</filePath>", "", false},
    {"app_without_install", "<install>false</install>", "", false},
    {"two_installs", "<install>false</install>", "<install>false</install><install>true</install>", false},
    {"applications_empty", "<app skipDuplicate", "</applications>", false, "</app>\n  </applications>"},
    {"one_app_is_enough", "<app>\n      <filePath>", "", true, "</app>\n"},
    {"installer_without_applications", "<applications disableContinue", "", false, "</applications>"},
    {"two_applications", "</applications>",
     "</applications><applications><app><install>true</install>"
     "<filePath>x</filePath></app></applications>",
     false},
    {"variables_without_var", "<var name=\"retries\">2</var>", "", true},
    {"unknown_element_in_app", "<AppVendor>Acme</AppVendor>", "<Vendor>Acme</Vendor>", false},
    // Numbers.
    {"retry_negative", "<retry wait=\"10\">3</retry>", "<retry wait=\"10\">-1</retry>", false},
    {"retry_wait_negative", "<retry wait=\"10\">3</retry>", "<retry wait=\"-5\">3</retry>", false},
    {"retry_zero", "<retry wait=\"10\">3</retry>", "<retry>0</retry>", true},
    {"retry_too_large", "<retry wait=\"10\">3</retry>", "<retry>2147483648</retry>", false},
    // Required attributes.
    {"switch_without_type", "<switch name=\"/q\" type=\"switch\"/>", "<switch name=\"/q\"/>", false},
    {"switch_without_name", "<switch name=\"/q\" type=\"switch\"/>", "<switch type=\"switch\"/>", false},
    {"key_without_regPath", "regPath=\"HKEY_LOCAL_MACHINE\\Software\\Acme\" ", "", false},
    {"condition_without_value", "value=\"pro\"", "", false},
    // Attributes the program keeps in memory only, or reads without validating.
    {"app_with_id", "<app skipDuplicate=\"yes\"", "<app id=\"1\" skipDuplicate=\"yes\"", false},
    {"global_variables", "<variables>", "<variables global=\"true\">", false},
    // Files are validated as written: references cannot stand for typed values.
    {"variable_as_install", "<install>false</install>", "<install>${flag}</install>", false},
    {"variable_as_retry", "<retry wait=\"10\">3</retry>", "<retry wait=\"10\">${retries}</retry>", false},
    {"environment_as_install", "<install>false</install>", "<install>%FLAG%</install>", false},
};

class SchemaTable : public MachineTest, public ::testing::WithParamInterface<SchemaCase> {};

TEST_P(SchemaTable, AppendFileValidatesAsWritten) {
    const SchemaCase& c = GetParam();
    std::string text = ReadFixture("product_valid.xml");
    if (*c.from) {
        const size_t pos = text.find(c.from);
        ASSERT_NE(pos, std::string::npos) << c.from;
        size_t end = pos + std::string(c.from).size();
        if (c.until) {
            const size_t until = text.find(c.until, pos);
            ASSERT_NE(until, std::string::npos) << c.until;
            end = until + std::string(c.until).size();
        }
        text.replace(pos, end - pos, c.to);
    }
    const wxString path = Put(std::string("C:\\products\\") + c.name + ".xml", text);

    XmlData data;
    if (c.valid) {
        EXPECT_TRUE(XmlData::ValidateAgainstSchema(path));
        data.AppendFile(path);
        EXPECT_NE(data.GetRoot(), nullptr);
        return;
    }
    EXPECT_FALSE(XmlData::ValidateAgainstSchema(path));
    try {
        data.AppendFile(path);
        FAIL() << "no error for " << c.name;
    } catch (const wxString& message) {
        EXPECT_EQ(U8(message), "XML document (" + U8(path) + ") is invalid: schema validation failed");
    }
    EXPECT_EQ(data.GetRoot(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, SchemaTable, ::testing::ValuesIn(kSchemaCases),
                         [](const ::testing::TestParamInfo<SchemaCase>& info) { return std::string(info.param.name); });

TEST_F(MachineTest, ChildrenOfInstallerAndAppMayStandInAnyOrder) {
    const wxString path = Put("C:\\p\\order.xml",
                              "<installer><applications><app><install>true</install><status>pending</status>"
                              "<filePath>a.exe</filePath><AppName>A</AppName></app></applications>"
                              "<invokeCommand>q.exe</invokeCommand><workingDir>C:\\</workingDir></installer>");
    EXPECT_TRUE(XmlData::ValidateAgainstSchema(path));
}

struct ParseFailure {
    const char* name;
    const char* file;     // Windows path given to AppendFile
    const char* content;  // written there first unless null
};

const ParseFailure kParseFailures[] = {
    {"missing_file", "C:\\products\\none.xml", nullptr},
    {"not_well_formed", "C:\\products\\broken.xml", "<installer><applications>"},
    {"empty_file", "C:\\products\\empty.xml", ""},
    // The answer-file form is validated as one file name.
    {"answer_file_form", "C:\\products\\product.xml;C:\\products\\product.ans", nullptr},
    {"folder", "C:\\products", nullptr},
};

class ParseFailures : public MachineTest, public ::testing::WithParamInterface<ParseFailure> {};

TEST_P(ParseFailures, NameThePath) {
    const ParseFailure& c = GetParam();
    Put("C:\\products\\product.xml", ReadFixture("product_valid.xml"));
    Put("C:\\products\\product.ans", "media=C:\\x\n");
    if (c.content) {
        Put(c.file, c.content);
    }
    XmlData data;
    try {
        data.AppendFile(W(c.file));
        FAIL() << "no error";
    } catch (const wxString& message) {
        EXPECT_EQ(U8(message), std::string("Failed to parse xml: ") + c.file);
    }
    EXPECT_EQ(data.GetRoot(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseFailures, ::testing::ValuesIn(kParseFailures),
                         [](const ::testing::TestParamInfo<ParseFailure>& info) {
                             return std::string(info.param.name);
                         });

struct ResourceFailure {
    simwin::ResourceStep step;
    const char* message;
};

const ResourceFailure kResourceFailures[] = {
    {simwin::ResourceStep::Find, "Function FindResource() failed to determine the location of a schema"},
    {simwin::ResourceStep::Load, "Function LoadResource() failed to retrieve the schema handle"},
    {simwin::ResourceStep::Size, "Function SizeofResource() failed to retrieve the schema size"},
    {simwin::ResourceStep::Lock, "Function LockResource() failed to retrieve the schema pointer"},
};

class ResourceFailures : public MachineTest, public ::testing::WithParamInterface<ResourceFailure> {};

TEST_P(ResourceFailures, GiveTheirMessage) {
    const wxString path = PutFixture("product_valid.xml");
    simwin::failNextResourceStep(GetParam().step);
    XmlData data;
    try {
        data.AppendFile(path);
        FAIL() << "no error";
    } catch (const wxString& message) {
        EXPECT_EQ(U8(message), GetParam().message);
    }
    EXPECT_EQ(data.GetRoot(), nullptr);
    // The injected failure is used up: the next validation works.
    EXPECT_TRUE(XmlData::ValidateAgainstSchema(path));
}

INSTANTIATE_TEST_SUITE_P(Steps, ResourceFailures, ::testing::ValuesIn(kResourceFailures));

TEST_F(MachineTest, SchemaResourceIsTheProgramsOwn) {
    simwin::HRSRC res = simwin::findResourceEx(256, 2, 1033);
    ASSERT_NE(res, nullptr);
    const std::string schema(static_cast<const char*>(simwin::lockResource(simwin::loadResource(res))),
                             simwin::sizeofResource(res));
    for (const char* type : {"TrueFalse_Type", "Status_Type", "YesNo_Type", "SwitchKind_Type", "RetryType",
                             "Variables_Section", "RegistryKeys_Section", "InstallSwitches_Section",
                             "Conditions_Section", "App_Section", "Applications_Section"}) {
        EXPECT_NE(schema.find(std::string("name=\"") + type + "\""), std::string::npos) << type;
    }
}

// A document that names an outside DTD is parsed without fetching it.
TEST_F(MachineTest, ValidationDoesNotReachTheNetwork) {
    const wxString path = Put("C:\\p\\dtd.xml",
                              "<?xml version=\"1.0\"?>\n"
                              "<!DOCTYPE installer SYSTEM \"http://192.0.2.1/installer.dtd\">\n"
                              "<installer><applications><app><install>true</install>"
                              "<filePath>a.exe</filePath></app></applications></installer>\n");
    EXPECT_TRUE(XmlData::ValidateAgainstSchema(path));
}

}  // namespace
