// The XmlData document model: lookups, numbering, statuses, install flags,
// moves, duplicates, documents built from scanned files, and saving.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvn_exception.h"
#include "xml_data.h"
#include "xml_data_test_support.h"

using namespace quorvane;

namespace {

using namespace xml_data_test;
using Strings = std::vector<std::string>;

class ModelTest : public MachineTest {
protected:
    // Loads a product text the way start-up loads the default install list.
    void LoadText(XmlData& data, const std::string& text, const std::string& name = "product.xml") {
        data.LoadFile(Put("C:\\products\\" + name, text));
    }
    void LoadThreeApps(XmlData& data) { data.LoadFile(PutFixture("model_three_apps.xml")); }

    wxXmlNode* App(const XmlData& data, const char* id) {
        wxXmlNode* app = nullptr;
        EXPECT_TRUE(data.FindApp(W(id), app)) << id;
        return app;
    }

    static std::string Thrown(const std::function<void()>& action) {
        try {
            action();
        } catch (const wxString& message) {
            return U8(message);
        }
        return "(nothing thrown)";
    }
};

// ----- Lookups ------------------------------------------------------------------

TEST_F(ModelTest, FindElementStartsWithTheStartNode) {
    XmlData data;
    wxXmlNode* node = nullptr;
    EXPECT_FALSE(data.FindElement(wxS("installer"), node));  // no root

    LoadThreeApps(data);
    ASSERT_TRUE(data.FindElement(wxS("installer"), node));
    EXPECT_EQ(node, data.GetRoot());

    wxXmlNode* app3 = App(data, "3");
    ASSERT_TRUE(data.FindElement(wxS("filePath"), node, app3));
    EXPECT_EQ(U8(node->GetNodeContent()), "three.bat");
    ASSERT_TRUE(data.FindElement(wxS("filePath"), node));
    EXPECT_EQ(U8(node->GetNodeContent()), "C:\\media\\one.exe");

    wxXmlNode* untouched = app3;
    EXPECT_FALSE(data.FindElement(wxS("FilePath"), untouched));  // names are case-sensitive
    EXPECT_EQ(untouched, app3);
}

TEST_F(ModelTest, ApplicationsAreNumberedInDocumentOrder) {
    XmlData data;
    LoadThreeApps(data);
    EXPECT_EQ(AppIds(data), (Strings{"1", "2", "3"}));
    EXPECT_EQ(data.GetIdCounter(), 3);

    data.StripIds();
    EXPECT_EQ(AppIds(data), (Strings{"", "", ""}));

    data.AssignIds();
    EXPECT_EQ(AppIds(data), (Strings{"1", "2", "3"}));

    // Renumbering continues from the counter.
    data.NumberApps(data.GetRoot(), true);
    EXPECT_EQ(AppIds(data), (Strings{"4", "5", "6"}));
    EXPECT_EQ(data.GetIdCounter(), 6);
}

TEST_F(ModelTest, ElementContentLookups) {
    XmlData data;
    LoadThreeApps(data);
    wxString text;
    data.GetAppName(wxS("1"), text);
    EXPECT_EQ(U8(text), "One");
    data.GetAppName(wxS("2"), text);
    EXPECT_EQ(U8(text), "Two & more");
    data.GetAppFilePath(wxS("3"), text);
    EXPECT_EQ(U8(text), "three.bat");
    // An unknown id searches the whole document.
    data.GetAppName(wxS("42"), text);
    EXPECT_EQ(U8(text), "One");

    EXPECT_EQ(Thrown([&] { data.GetAppName(wxS("3"), text); }),
              "Element <AppName> doesn't exist or doesn't have a valid content");
    EXPECT_EQ(Thrown([&] { data.GetElementContent(wxS("retry")); }),
              "Element <retry> doesn't exist or doesn't have a valid content");

    // An element whose content is empty counts as missing.
    XmlData empty;
    LoadText(empty,
             "<installer><applications><app><install>true</install><AppName></AppName>"
             "<filePath>a.exe</filePath></app></applications></installer>");
    EXPECT_EQ(Thrown([&] { empty.GetAppName(wxS("1"), text); }),
              "Element <AppName> doesn't exist or doesn't have a valid content");
}

TEST_F(ModelTest, IdsToInstallAndNotToInstall) {
    XmlData data;
    LoadText(data,
             "<installer><applications>"
             "<app><install>true</install><filePath>a</filePath></app>"
             "<app><install>false</install><filePath>b</filePath></app>"
             "<app><install>TRUE</install><filePath>c</filePath></app>"
             "<app><install>true</install><filePath>d</filePath></app>"
             "</applications></installer>");
    wxArrayString yes;
    wxArrayString no;
    data.GetAppIdsToInstall(data.GetRoot(), &yes);
    data.GetAppIdsNotToInstall(data.GetRoot(), &no);
    EXPECT_EQ(U8(wxJoin(yes, ',')), "1,4");
    EXPECT_EQ(U8(wxJoin(no, ',')), "2");
    // Appends to what the array holds.
    data.GetAppIdsToInstall(data.GetRoot(), &yes);
    EXPECT_EQ(yes.size(), 4u);
}

// ----- Statuses -------------------------------------------------------------------

TEST_F(ModelTest, InitStatusesGivesPendingOrSkipToApplicationsToInstall) {
    XmlData data;
    LoadThreeApps(data);
    data.InitStatuses();
    EXPECT_EQ(AppChildTexts(data, wxS("status")), (Strings{"pending", "failed", "skip"}));
    // The new status is the first child; the existing one stays where it was.
    EXPECT_EQ(ChildNames(App(data, "1")), (Strings{"status", "AppName", "install", "filePath"}));
    EXPECT_EQ(ChildNames(App(data, "2"))[1], "status");
    EXPECT_EQ(ChildNames(App(data, "3"))[0], "status");
}

TEST_F(ModelTest, InitStatusesKeepsAnyExistingStatusWhateverItsCase) {
    XmlData data;
    LoadThreeApps(data);
    data.SetStatus(wxS("1"), wxS("failed"));
    data.SetStatus(wxS("3"), wxS("Pending"));  // not a status value: kept as it is
    data.InitStatuses();
    EXPECT_EQ(AppChildTexts(data, wxS("status")), (Strings{"failed", "failed", "Pending"}));
    EXPECT_EQ(ChildNames(App(data, "3")), (Strings{"status", "install", "conditions", "filePath"}));
}

struct ConditionCase {
    const char* name;
    const char* conditions;
    const char* status;
};

const ConditionCase kConditionCases[] = {
    {"none", "", "pending"},
    {"holds", "<conditions><condition name='a' value='yes'>yes</condition></conditions>", "pending"},
    {"differs", "<conditions><condition name='a' value='yes'>no</condition></conditions>", "skip"},
    {"differs_in_case", "<conditions><condition name='a' value='yes'>Yes</condition></conditions>", "skip"},
    {"empty_content", "<conditions><condition name='a' value='x'/></conditions>", "skip"},
    {"empty_value_and_content", "<conditions><condition name='a' value=''/></conditions>", "pending"},
    {"without_value_ignored", "<conditions><condition name='a'>no</condition></conditions>", "pending"},
    {"second_fails",
     "<conditions><condition name='a' value='1'>1</condition>"
     "<condition name='b' value='1'>2</condition></conditions>",
     "skip"},
    {"two_sections",
     "<conditions><condition name='a' value='1'>1</condition></conditions>"
     "<conditions><condition name='b' value='1'>0</condition></conditions>",
     "skip"},
};

class Conditions : public ModelTest, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(Conditions, DecideBetweenPendingAndSkip) {
    XmlData data;
    LoadText(data, std::string("<installer><applications><app><install>true</install>") + GetParam().conditions +
                       "<filePath>a.exe</filePath></app></applications></installer>");
    data.InitStatuses();
    EXPECT_EQ(AppChildTexts(data, wxS("status")), Strings{GetParam().status});
}

INSTANTIATE_TEST_SUITE_P(Cases, Conditions, ::testing::ValuesIn(kConditionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, StatusErrorsAndClearing) {
    XmlData empty;
    EXPECT_EQ(Thrown([&] { empty.InitStatuses(); }),
              "Installation can not be performed. No application to install found.");
    empty.ClearStatuses();  // nothing to do, no error

    XmlData data;
    LoadThreeApps(data);
    EXPECT_EQ(Thrown([&] { data.SetStatus(wxS("9"), wxS("success")); }), "Application not found in xml file");
    data.InitStatuses();
    data.SetStatus(wxS("1"), wxS("active"));
    data.SetStatus(wxS("1"), wxS("success"));
    EXPECT_EQ(AppChildTexts(data, wxS("status")), (Strings{"success", "failed", "skip"}));
    EXPECT_EQ(ChildNames(App(data, "1")), (Strings{"status", "AppName", "install", "filePath"}));

    data.ClearStatuses();
    EXPECT_EQ(AppChildTexts(data, wxS("status")), (Strings{"-", "-", "-"}));
}

TEST_F(ModelTest, SetInstallReplacesTheFlag) {
    XmlData data;
    LoadThreeApps(data);
    data.SetInstall(true, wxS("2"));
    EXPECT_EQ(ChildNames(App(data, "2")), (Strings{"install", "AppName", "status", "filePath", "installSwitches"}));
    EXPECT_EQ(AppChildTexts(data, wxS("install")), (Strings{"true", "true", "true"}));
    data.SetInstall(false, wxS("1"));
    EXPECT_EQ(AppChildTexts(data, wxS("install")), (Strings{"false", "true", "true"}));
    EXPECT_EQ(Thrown([&] { data.SetInstall(true, wxS("0")); }), "Application not found in xml file");
}

TEST_F(ModelTest, SetChildElementLeavesDeeperMatchesAlone) {
    XmlData data;
    LoadThreeApps(data);
    wxXmlNode* app2 = App(data, "2");
    // A `switch` exists below installSwitches: without replace nothing changes.
    data.SetChildElement(app2, wxS("switch"), wxS("t"), wxS("x"), false);
    EXPECT_EQ(ChildNames(app2), (Strings{"AppName", "status", "install", "filePath", "installSwitches"}));
    // With replace, only a direct child would be removed: the deep one stays.
    data.SetChildElement(app2, wxS("switch"), wxS("t"), wxS("x"), true);
    EXPECT_EQ(ChildNames(app2), (Strings{"switch", "AppName", "status", "install", "filePath", "installSwitches"}));
    wxXmlNode* deep = nullptr;
    ASSERT_TRUE(data.FindElement(wxS("installSwitches"), deep, app2));
    EXPECT_EQ(ChildNames(deep), Strings{"switch"});
    data.SetChildElement(nullptr, wxS("x"), wxS("x"), wxS("x"), true);  // ignored
}

// ----- disableContinue ---------------------------------------------------------------

struct ContinueCase {
    const char* name;
    const char* apps;
    bool disabledForAll;
};

const ContinueCase kContinueCases[] = {
    {"all_to_install_disabled",
     "<app disableContinue='yes'><install>true</install><filePath>a</filePath></app>"
     "<app><install>false</install><filePath>b</filePath></app>"
     "<app disableContinue='yes'><install>true</install><filePath>c</filePath></app>",
     true},
    {"one_lacks_it",
     "<app disableContinue='yes'><install>true</install><filePath>a</filePath></app>"
     "<app><install>true</install><filePath>b</filePath></app>",
     false},
    {"one_says_no", "<app disableContinue='no'><install>true</install><filePath>a</filePath></app>", false},
    {"value_is_case_sensitive", "<app disableContinue='YES'><install>true</install><filePath>a</filePath></app>",
     false},
    {"none_to_install", "<app><install>false</install><filePath>a</filePath></app>", true},
};

class ContinueDisabled : public ModelTest, public ::testing::WithParamInterface<ContinueCase> {};

TEST_P(ContinueDisabled, ForAll) {
    XmlData data;
    LoadText(data, std::string("<installer><applications>") + GetParam().apps + "</applications></installer>");
    EXPECT_EQ(data.IsContinueDisabledForAll(), GetParam().disabledForAll);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContinueDisabled, ::testing::ValuesIn(kContinueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, ContinueDisabledNeedsApplications) {
    XmlData data;
    EXPECT_EQ(Thrown([&] { data.IsContinueDisabledForAll(); }),
              "Global disableContinue tag cannot be checked. No application tag found.");
}

TEST_F(ModelTest, LoadingPushesDisableContinueOntoTheApplications) {
    XmlData data;
    LoadText(data,
             "<installer><applications disableContinue=\"yes\">"
             "<app><install>true</install><filePath>a</filePath></app>"
             "<!-- a comment gets no attribute -->"
             "<app disableContinue=\"no\"><install>true</install><filePath>b</filePath></app>"
             "</applications></installer>");
    wxXmlNode* applications = Applications(data);
    EXPECT_FALSE(applications->HasAttribute(wxS("disableContinue")));
    EXPECT_EQ(U8(App(data, "1")->GetAttribute(wxS("disableContinue"))), "yes");
    EXPECT_EQ(U8(App(data, "2")->GetAttribute(wxS("disableContinue"))), "no");
    EXPECT_FALSE(data.IsContinueDisabledForAll());

    // "no" on applications is left where it is.
    XmlData other;
    LoadText(other,
             "<installer><applications disableContinue=\"no\">"
             "<app><install>true</install><filePath>a</filePath></app></applications></installer>",
             "other.xml");
    EXPECT_EQ(U8(Applications(other)->GetAttribute(wxS("disableContinue"))), "no");
    EXPECT_FALSE(App(other, "1")->HasAttribute(wxS("disableContinue")));
}

// ----- Moves and removal -----------------------------------------------------------------

struct MoveCase {
    const char* name;
    bool before;
    const char* moved;
    const char* target;
    Strings order;  // AppName of each application afterwards
};

const MoveCase kMoveCases[] = {
    {"last_before_first", true, "3", "1", {"C", "A", "B"}},
    {"first_after_last", false, "1", "3", {"B", "C", "A"}},
    {"first_after_second", false, "1", "2", {"B", "A", "C"}},
    {"last_before_second", true, "3", "2", {"A", "C", "B"}},
    {"second_before_itself", true, "2", "2", {"A", "B", "C"}},
    {"second_after_itself", false, "2", "2", {"A", "B", "C"}},
};

class Moves : public ModelTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(Moves, KeepEveryApplication) {
    XmlData data;
    LoadText(data,
             "<installer><applications>"
             "<app><AppName>A</AppName><install>true</install><filePath>a</filePath></app>"
             "<!-- between A and B -->"
             "<app><AppName>B</AppName><install>true</install><filePath>b</filePath></app>"
             "<app><AppName>C</AppName><install>true</install><filePath>c</filePath></app>"
             "</applications></installer>");
    data.MoveApp(GetParam().before, W(GetParam().moved), W(GetParam().target));
    EXPECT_EQ(AppChildTexts(data, wxS("AppName")), GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(Cases, Moves, ::testing::ValuesIn(kMoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, MovingAnUnknownApplicationChangesNothing) {
    XmlData data;
    LoadThreeApps(data);
    const std::string message = "Can't move node. Application not found in xml file";
    EXPECT_EQ(Thrown([&] { data.MoveApp(true, wxS("4"), wxS("1")); }), message);
    EXPECT_EQ(Thrown([&] { data.MoveApp(false, wxS("1"), wxS("")); }), message);
    EXPECT_EQ(AppIds(data), (Strings{"1", "2", "3"}));
}

TEST_F(ModelTest, RemoveElementsAndNodes) {
    XmlData data;
    LoadThreeApps(data);
    data.RemoveElements(wxS("AppName"), App(data, "2"));
    EXPECT_EQ(AppChildTexts(data, wxS("AppName")), (Strings{"One", "-", "-"}));
    data.RemoveElements(wxS("filePath"));
    EXPECT_EQ(AppChildTexts(data, wxS("filePath")), (Strings{"-", "-", "-"}));
    data.RemoveNode(nullptr);
    data.RemoveNode(App(data, "1"));
    EXPECT_EQ(AppIds(data), (Strings{"2", "3"}));
    data.RemoveElements(wxS("installer"));
    EXPECT_EQ(data.GetRoot(), nullptr);
    data.RemoveElements(wxS("app"));  // no root: nothing happens
}

// ----- Duplicates ---------------------------------------------------------------------------

struct DuplicateCase {
    const char* name;
    const char* apps;
    Strings kept;  // AppName of the applications left
};

const DuplicateCase kDuplicateCases[] = {
    {"switch_values_do_not_count",
     "<app><AppName>A</AppName><filePath>C:\\m\\s.exe</filePath><installSwitches>"
     "<switch name='/dir' type='string'>C:\\one</switch></installSwitches></app>"
     "<app skipDuplicate='yes'><AppName>B</AppName><filePath>C:\\m\\s.exe</filePath><installSwitches>"
     "<switch name='/dir' type='string'>C:\\two</switch></installSwitches></app>",
     {"A"}},
    {"kept_without_skipDuplicate",
     "<app><AppName>A</AppName><filePath>C:\\m\\s.exe</filePath></app>"
     "<app><AppName>B</AppName><filePath>C:\\m\\s.exe</filePath></app>"
     "<app skipDuplicate='no'><AppName>C</AppName><filePath>C:\\m\\s.exe</filePath></app>",
     {"A", "B", "C"}},
    {"first_is_kept_even_if_marked",
     "<app skipDuplicate='yes'><AppName>A</AppName><filePath>C:\\m\\s.exe</filePath></app>"
     "<app skipDuplicate='yes'><AppName>B</AppName><filePath>C:\\m\\s.exe</filePath></app>"
     "<app skipDuplicate='yes'><AppName>C</AppName><filePath>C:\\m\\s.exe</filePath></app>",
     {"A"}},
    {"relative_path_resolved_against_current_folder",
     "<app><AppName>A</AppName><filePath>C:\\m\\s.exe</filePath></app>"
     "<app skipDuplicate='yes'><AppName>B</AppName><filePath>m\\..\\m\\s.exe</filePath></app>",
     {"A"}},
    {"different_paths",
     "<app><AppName>A</AppName><filePath>C:\\m\\s.exe</filePath></app>"
     "<app skipDuplicate='yes'><AppName>B</AppName><filePath>C:\\m\\t.exe</filePath></app>",
     {"A", "B"}},
    {"switch_order_does_not_count",
     "<app><AppName>A</AppName><filePath>s.exe</filePath><installSwitches>"
     "<switch name='/b' type='switch'/><switch name='/a' type='switch'/></installSwitches></app>"
     "<app skipDuplicate='yes'><AppName>B</AppName><filePath>s.exe</filePath><installSwitches>"
     "<switch name='/a' type='switch'/><switch name='/b' type='switch'/></installSwitches></app>",
     {"A"}},
    {"switch_names_are_case_sensitive",
     "<app><AppName>A</AppName><filePath>s.exe</filePath><installSwitches>"
     "<switch name='/Q' type='switch'/></installSwitches></app>"
     "<app skipDuplicate='yes'><AppName>B</AppName><filePath>s.exe</filePath><installSwitches>"
     "<switch name='/q' type='switch'/></installSwitches></app>",
     {"A", "B"}},
    {"value_only_values_count",
     "<app><AppName>A</AppName><filePath>s.exe</filePath><installSwitches>"
     "<switch name='x' valueOnly='yes' valuePrefix='-p' type='string'>1</switch></installSwitches></app>"
     "<app skipDuplicate='yes'><AppName>B</AppName><filePath>s.exe</filePath><installSwitches>"
     "<switch name='x' valueOnly='yes' valuePrefix='-p' type='string'>2</switch></installSwitches></app>"
     "<app skipDuplicate='yes'><AppName>C</AppName><filePath>s.exe</filePath><installSwitches>"
     "<switch name='y' valueOnly='yes' valuePrefix='-p' type='string'>1</switch></installSwitches></app>",
     {"A", "B"}},
    {"no_switches_differs_from_empty_name",
     "<app><AppName>A</AppName><filePath>s.exe</filePath></app>"
     "<app skipDuplicate='yes'><AppName>B</AppName><filePath>s.exe</filePath><installSwitches>"
     "<switch name='' type='switch'/></installSwitches></app>",
     {"A", "B"}},
};

class Duplicates : public ModelTest, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(Duplicates, AreDroppedOnlyWhenMarked) {
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\"));
    XmlData data;
    LoadText(data, std::string("<installer><applications>") + GetParam().apps + "</applications></installer>");
    data.RemoveDuplicateApps();
    EXPECT_EQ(AppChildTexts(data, wxS("AppName")), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, Duplicates, ::testing::ValuesIn(kDuplicateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, DuplicatesWithoutApplicationsOrPath) {
    XmlData empty;
    empty.RemoveDuplicateApps();
    EXPECT_EQ(empty.GetRoot(), nullptr);

    XmlData data;
    LoadText(data,
             "<installer><applications><app><AppName>A</AppName></app>"
             "<app skipDuplicate='yes'><AppName>B</AppName></app></applications></installer>");
    data.RemoveDuplicateApps();
    EXPECT_EQ(AppChildTexts(data, wxS("AppName")), Strings{"A"});
}

// ----- Documents built from files, copies, saving ------------------------------------------

TEST_F(ModelTest, CreateFromFiles) {
    XmlData data;
    LoadThreeApps(data);
    wxArrayString paths;
    paths.Add(wxS("C:\\media\\a.exe"));
    paths.Add(wxS("C:\\media\\b.msi"));
    data.CreateFromFiles(paths);
    EXPECT_EQ(data.GetIdCounter(), 3);  // untouched: the caller numbers
    data.AssignIds();
    EXPECT_EQ(AppIds(data), (Strings{"1", "2"}));
    EXPECT_EQ(ChildNames(App(data, "1")), (Strings{"filePath", "install", "installSwitches", "registryKeys"}));
    EXPECT_EQ(AppChildTexts(data, wxS("filePath")), (Strings{"C:\\media\\a.exe", "C:\\media\\b.msi"}));
    EXPECT_EQ(AppChildTexts(data, wxS("install")), (Strings{"false", "false"}));

    const wxString out = W("C:\\out\\scan.xml");
    simwin::createDirectory("C:\\out");
    data.SaveFile(out, true);
    EXPECT_EQ(Text(out), ReadFixture("model_scan_saved.xml"));
    // What the program writes is valid.
    EXPECT_TRUE(XmlData::ValidateAgainstSchema(out));

    XmlData none;
    none.CreateFromFiles(wxArrayString());
    ASSERT_NE(none.GetRoot(), nullptr);
    EXPECT_EQ(U8(none.GetRoot()->GetName()), "installer");
    EXPECT_EQ(ChildNames(none.GetRoot()), Strings{"applications"});
    EXPECT_EQ(ChildNames(Applications(none)), Strings{});
}

TEST_F(ModelTest, CopiesShareNothing) {
    XmlData original;
    original.ImportGlobals({{wxS("g"), wxS("1")}});
    LoadText(original,
             "<installer><variables global=\"true\"><var name=\"x\">1</var></variables>"
             "<applications><app><install>true</install><filePath>a</filePath></app>"
             "<app><install>true</install><filePath>b</filePath></app></applications></installer>");
    ASSERT_EQ(original.GetGlobalVars().size(), 2u);

    XmlData copy(original);
    EXPECT_EQ(copy.GetIdCounter(), 2);
    EXPECT_TRUE(copy.HasGlobalVariables());
    EXPECT_TRUE(copy.GetGlobalVars().empty());
    EXPECT_EQ(AppIds(copy), (Strings{"1", "2"}));
    copy.SetStatus(wxS("1"), wxS("success"));
    EXPECT_EQ(AppChildTexts(original, wxS("status")), (Strings{"-", "-"}));

    XmlData assigned;
    assigned = copy;
    EXPECT_EQ(AppChildTexts(assigned, wxS("status")), (Strings{"success", "-"}));
    assigned = XmlData();
    EXPECT_EQ(assigned.GetRoot(), nullptr);
    EXPECT_FALSE(assigned.HasGlobalVariables());
}

TEST_F(ModelTest, SavedFilesCarryNoIdsOrVariables) {
    XmlData data;
    LoadThreeApps(data);
    data.InitStatuses();
    simwin::createDirectory("C:\\out");

    const wxString full = W("C:\\out\\list.xml");
    data.SaveFile(full, false);
    EXPECT_EQ(Text(full), ReadFixture("model_saved.xml"));

    const wxString clean = W("C:\\out\\clean.xml");
    data.SaveFile(clean, true);
    EXPECT_EQ(Text(clean), ReadFixture("model_saved_clean.xml"));

    // The model keeps its ids, variables and statuses.
    EXPECT_EQ(AppIds(data), (Strings{"1", "2", "3"}));
    EXPECT_EQ(AppChildTexts(data, wxS("status")), (Strings{"pending", "failed", "skip"}));
    wxXmlNode* node = nullptr;
    EXPECT_TRUE(data.FindElement(wxS("variables"), node));
    EXPECT_TRUE(data.FindElement(wxS("workingDir"), node));

    // Saving over an existing file replaces it whole, leaving nothing beside it.
    data.SaveFile(full, true);
    EXPECT_EQ(Text(full), ReadFixture("model_saved_clean.xml"));
    Strings entries = FolderEntries("C:\\out");
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (Strings{"clean.xml", "list.xml"}));
}

TEST_F(ModelTest, SaveErrors) {
    XmlData empty;
    try {
        empty.SaveFile(wxS("C:\\out\\x.xml"), true);
        FAIL();
    } catch (const qvnXmlIoException& e) {
        EXPECT_EQ(U8(e.GetMessage()),
                  "Could not save file 'C:\\out\\x.xml', because list of software hasn't been created.");
    }
    XmlData data;
    LoadThreeApps(data);
    try {
        data.SaveFile(wxS("C:\\no such folder\\x.xml"), false);
        FAIL();
    } catch (const qvnXmlIoException& e) {
        EXPECT_EQ(U8(e.GetMessage()), "Could not save file 'C:\\no such folder\\x.xml'");
    }
    EXPECT_EQ(AppIds(data), (Strings{"1", "2", "3"}));
}

}  // namespace
