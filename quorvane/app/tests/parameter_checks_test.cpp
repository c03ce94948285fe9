#include <gtest/gtest.h>

#include <string>

#include <wx/sstream.h>

#include "parameter_checks.h"
#include "xml_data.h"

using namespace quorvane;

namespace {

struct ValueCase {
    const char* type;
    const char* value;
    ValueCheck expected;
};

class CheckParameterValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CheckParameterValueTest, JudgesTheValueByItsType) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(CheckParameterValue(wxString::FromUTF8(c.type), wxString::FromUTF8(c.value)), c.expected)
        << "type '" << c.type << "' value '" << c.value << "'";
}

std::string CaseName(const ::testing::TestParamInfo<ValueCase>& info) {
    std::string name = std::string(info.param.type) + "_" + std::to_string(info.index);
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(IpAddresses, CheckParameterValueTest,
                         ::testing::Values(ValueCase{"ip_address", "192.0.2.1", ValueCheck::Ok},
                                           ValueCase{"ip_address", "%192.0.2.1", ValueCheck::Ok},
                                           ValueCase{"ip_address", "%=192.0.2.255", ValueCheck::Ok},
                                           ValueCase{"ip_address", "%:10.0.0.1", ValueCheck::Ok},
                                           ValueCase{"ip_address", "%@255.255.255.255", ValueCheck::Ok},
                                           ValueCase{"ip_address", "0.0.0.0", ValueCheck::Ok},
                                           ValueCase{"ip_address", "256.0.2.1", ValueCheck::BadIpAddress},
                                           ValueCase{"ip_address", "192.0.2", ValueCheck::BadIpAddress},
                                           ValueCase{"ip_address", "192.0.2.1.5", ValueCheck::BadIpAddress},
                                           ValueCase{"ip_address", "%%192.0.2.1", ValueCheck::BadIpAddress},
                                           ValueCase{"ip_address", "#192.0.2.1", ValueCheck::BadIpAddress},
                                           ValueCase{"ip_address", " 192.0.2.1", ValueCheck::BadIpAddress},
                                           // "$" must not let a trailing line break through.
                                           ValueCase{"ip_address", "192.0.2.1\n", ValueCheck::BadIpAddress},
                                           ValueCase{"ip_address", "", ValueCheck::BadIpAddress}),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(
    Numbers, CheckParameterValueTest,
    ::testing::Values(
        ValueCase{"number", "0", ValueCheck::Ok}, ValueCase{"number", "12", ValueCheck::Ok},
        ValueCase{"number", "-3.5", ValueCheck::Ok}, ValueCase{"number", "+7", ValueCheck::Ok},
        ValueCase{"number", "0.25", ValueCheck::Ok}, ValueCase{"number", "100", ValueCheck::Ok},
        ValueCase{"number", "0x1F", ValueCheck::Ok}, ValueCase{"number", "x1F", ValueCheck::Ok},
        ValueCase{"number", "0xxff", ValueCheck::Ok},  // several x letters pass
        ValueCase{"number", "0o17", ValueCheck::Ok}, ValueCase{"number", "O7", ValueCheck::Ok},
        ValueCase{"number", "%:42", ValueCheck::Ok}, ValueCase{"number", "%=0x10", ValueCheck::Ok},
        ValueCase{"number", "007", ValueCheck::BadNumber},
        ValueCase{"number", "%0", ValueCheck::BadNumber},  // a lone 0 takes no prefix
        ValueCase{"number", "1e5", ValueCheck::BadNumber}, ValueCase{"number", "10.", ValueCheck::BadNumber},
        ValueCase{"number", "0o18", ValueCheck::BadNumber}, ValueCase{"number", "0xG1", ValueCheck::BadNumber},
        ValueCase{"number", "12\n", ValueCheck::BadNumber}, ValueCase{"number", "", ValueCheck::BadNumber}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(TextsAndOtherTypes, CheckParameterValueTest,
                         ::testing::Values(ValueCase{"string", "anything at all", ValueCheck::Ok},
                                           ValueCase{"string", " ", ValueCheck::Ok},
                                           ValueCase{"string", "", ValueCheck::Blank},
                                           ValueCase{"password", "s3cret", ValueCheck::Ok},
                                           ValueCase{"password", "", ValueCheck::Blank},
                                           // Type names are compared exactly.
                                           ValueCase{"String", "text", ValueCheck::UnknownType},
                                           ValueCase{"NUMBER", "12", ValueCheck::UnknownType},
                                           ValueCase{"switch", "", ValueCheck::UnknownType},
                                           ValueCase{"REG_SZ", "text", ValueCheck::UnknownType},
                                           ValueCase{"", "text", ValueCheck::UnknownType}),
                         CaseName);

TEST(ValueCheckMessage, GivesTheWarningTexts) {
    EXPECT_EQ(ValueCheckMessage(ValueCheck::BadIpAddress), wxString("Given IP address is incorrect."));
    EXPECT_EQ(ValueCheckMessage(ValueCheck::BadNumber), wxString("Given number is incorrect."));
    EXPECT_EQ(ValueCheckMessage(ValueCheck::Blank), wxString("This field cannot be blank."));
    EXPECT_TRUE(ValueCheckMessage(ValueCheck::Ok).empty());
    EXPECT_TRUE(ValueCheckMessage(ValueCheck::UnknownType).empty());
}

TEST(RegistryValueCheckType, ChecksUnknownTypesAsStrings) {
    EXPECT_EQ(RegistryValueCheckType("number"), wxString("number"));
    EXPECT_EQ(RegistryValueCheckType("ip_address"), wxString("ip_address"));
    EXPECT_EQ(RegistryValueCheckType("password"), wxString("password"));
    EXPECT_EQ(RegistryValueCheckType("string"), wxString("string"));
    EXPECT_EQ(RegistryValueCheckType("REG_SZ"), wxString("string"));
    EXPECT_EQ(RegistryValueCheckType(""), wxString("string"));
    EXPECT_EQ(RegistryValueCheckType("switch"), wxString("string"));
}

ParameterMap Map(std::initializer_list<std::pair<const char*, const char*>> entries) {
    ParameterMap map;
    for (const auto& [key, value] : entries) map[wxString::FromUTF8(key)] = wxString::FromUTF8(value);
    return map;
}

struct CompleteCase {
    const char* name;
    ParameterMapList switches;
    ParameterMapList registryValues;
    bool expected;
};

class ParametersCompleteTest : public ::testing::TestWithParam<CompleteCase> {};

TEST_P(ParametersCompleteTest, TellsWhetherAValueIsMissing) {
    const CompleteCase& c = GetParam();
    EXPECT_EQ(ParametersComplete(c.switches, c.registryValues), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParametersCompleteTest,
    ::testing::Values(
        CompleteCase{"Nothing", {}, {}, true},
        CompleteCase{"FilledSwitches",
                     {Map({{"name", "/a"}, {"type", "string"}, {"content", "x"}}),
                      Map({{"name", "/b"}, {"type", "number"}, {"content", "1"}})},
                     {},
                     true},
        // A bare switch never needs a value.
        CompleteCase{
            "BareSwitchWithoutContent", {Map({{"name", "/q"}, {"type", "switch"}, {"content", ""}})}, {}, true},
        CompleteCase{"BareSwitchWithoutContentEntry", {Map({{"name", "/q"}, {"type", "switch"}})}, {}, true},
        CompleteCase{"EmptyString", {Map({{"name", "/a"}, {"type", "string"}, {"content", ""}})}, {}, false},
        CompleteCase{"EmptyPassword", {Map({{"name", "/p"}, {"type", "password"}, {"content", ""}})}, {}, false},
        // No type at all is not "switch".
        CompleteCase{"UntypedEmpty", {Map({{"name", "/a"}})}, {}, false},
        CompleteCase{"SwitchCaseMatters", {Map({{"name", "/a"}, {"type", "Switch"}})}, {}, false},
        CompleteCase{"FilledRegistryValue", {}, {Map({{"name", "v"}, {"type", "string"}, {"content", "1"}})}, true},
        // A registry value without text always counts as missing, whatever its type.
        CompleteCase{"EmptyRegistryValue", {}, {Map({{"name", "v"}, {"type", "switch"}, {"content", ""}})}, false},
        CompleteCase{"RegistryValueWithoutContentEntry", {}, {Map({{"name", "v"}})}, false},
        CompleteCase{
            "OneGapAmongMany",
            {Map({{"name", "/q"}, {"type", "switch"}}), Map({{"name", "/a"}, {"type", "string"}, {"content", "x"}})},
            {Map({{"name", "v"}, {"type", "string"}, {"content", "1"}}),
             Map({{"name", "w"}, {"type", "number"}, {"content", ""}})},
            false}),
    [](const ::testing::TestParamInfo<CompleteCase>& info) { return std::string(info.param.name); });

// A model read from text, numbered as loading numbers it.
class StatusIconForAppTest : public ::testing::Test {
protected:
    void Load(const char* xml) {
        wxStringInputStream stream(wxString::FromUTF8(xml));
        ASSERT_TRUE(model.Load(stream));
        model.AssignIds();
    }
    XmlData model;
};

TEST_F(StatusIconForAppTest, FollowsTheStatusThenTheParameters) {
    Load(R"(<?xml version="1.0"?>
<installer><applications>
 <app><install>true</install><filePath>a.exe</filePath>
  <installSwitches><switch name="/q" type="switch"/><switch name="/dir" type="string">C:\x</switch></installSwitches>
 </app>
 <app><install>true</install><filePath>b.exe</filePath>
  <installSwitches><switch name="/dir" type="string"></switch></installSwitches>
 </app>
 <app><status>success</status><install>true</install><filePath>c.exe</filePath>
  <installSwitches><switch name="/dir" type="string"></switch></installSwitches>
 </app>
 <app><status>failed</status><install>true</install><filePath>d.exe</filePath></app>
 <app><status>skipped</status><install>true</install><filePath>e.exe</filePath></app>
 <app><status>pending</status><install>true</install><filePath>f.exe</filePath>
  <registryKeys><key name="v" regPath="HKEY_CURRENT_USER\Software\X" type="string"/></registryKeys>
 </app>
 <app><status>Success</status><install>true</install><filePath>g.exe</filePath></app>
</applications></installer>)");
    EXPECT_EQ(StatusIconForApp(model, "1"), ICON_READY);
    EXPECT_EQ(StatusIconForApp(model, "2"), ICON_WARNING);
    // A final status wins over an empty parameter.
    EXPECT_EQ(StatusIconForApp(model, "3"), ICON_INSTALLED);
    EXPECT_EQ(StatusIconForApp(model, "4"), ICON_FAIL);
    EXPECT_EQ(StatusIconForApp(model, "5"), ICON_SKIPPED);
    EXPECT_EQ(StatusIconForApp(model, "6"), ICON_WARNING);
    // Status texts are compared case-sensitively.
    EXPECT_EQ(StatusIconForApp(model, "7"), ICON_READY);
}

TEST_F(StatusIconForAppTest, UnknownApplicationRaisesTheModelsMessage) {
    Load(
        "<installer><applications><app><install>true</install><filePath>a.exe</filePath></app>"
        "</applications></installer>");
    try {
        StatusIconForApp(model, "9");
        FAIL() << "no error raised";
    } catch (const wxString& message) {
        EXPECT_EQ(message, wxString("Application not found in xml file"));
    }
}

}  // namespace
