// The content file, the patch script and the catalogs from the fixture
// medium (tests/fixtures/Data), put beside the program on a simulated
// machine, and every query of the program on them.
#include "data_files.h"

#include "shared_state.h"
#include "simwin/files.h"
#include "simwin/paths.h"
#include "simwin/test_machine.h"
#include "zarbpatch_error.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace zarbpatch;
using simwin::testing::TempMachine;
using Texts = std::vector<std::string>;

Texts texts(const XmlNodeList& list, const char* query = nullptr) {
    Texts out;
    for (const XmlNode n : list) out.push_back(query ? n.selectSingleNode(query).text() : n.text());
    return out;
}

std::string fixture(const std::string& name) {
    std::ifstream in(simwin::testing::sourceDir() + "/zarbpatch/tests/fixtures/Data/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The program's folder C:\Media with the fixture data, as the working folder.
class DataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSharedState();
        for (const char* name : {"content.info", "patchScript.xml", "mssecure.xml", "zarbsecure.xml"}) {
            m.writeFile(std::string("C:\\Media\\Data\\") + name, fixture(name));
        }
        ASSERT_TRUE(simwin::setCurrentDirectory("C:\\Media"));
    }
    void TearDown() override { ResetSharedState(); }
    TempMachine m;
};

TEST_F(DataFiles, ContentFileGivesVersionAndApproval) {
    const ContentInfo info = ReadContentFile();
    EXPECT_EQ(info.version, "2007.03 (Q1)");
    EXPECT_EQ(info.approval, "March 7, 2007");

    m.writeFile("C:\\Media\\Data\\content.info", "only one line\r\n");
    try {
        ReadContentFile();
        ADD_FAILURE() << "one line read as two";
    } catch (const ZarbPatchError& e) {
        EXPECT_EQ(e.number(), 62);
        EXPECT_EQ(e.description(), "Input past end of file");
    }
    ASSERT_EQ(simwin::deleteFile("C:\\Media\\Data\\content.info"), simwin::ERROR_SUCCESS);
    try {
        ReadContentFile();
        ADD_FAILURE() << "a missing file read";
    } catch (const ZarbPatchError& e) {
        EXPECT_EQ(e.number(), kErrFileNotFound);
    }
}

TEST_F(DataFiles, ScriptBulletinsAndPatchesForTheSystem) {
    XmlDocument script;
    ASSERT_TRUE(LoadPatchScript(script));
    // Bulletins with an empty or no BulletinID are skipped, with their patches.
    EXPECT_EQ(texts(ScriptBulletins(script), query::kBulletinId), (Texts{"MS04-011", "MS05-001"}));
    // The script's patches for the system, in document order; an sp with a
    // trailing blank never matches, blanks around the machine's text do not count.
    const XmlNodeList patches = ScriptPatchesFor(script, "Windows XP", "  Service Pack 1 ");
    EXPECT_EQ(texts(patches, query::kExe),
              (Texts{"WindowsXP-KB835732-x86-ENU.exe", "o'brien-KB890175.exe", "second-of-MS05-001.exe"}))
        << "texts of the script come without their surrounding white space";
    EXPECT_EQ(ScriptPatchesFor(script, "Windows XP", "Service Pack 2").length(), 0);
    EXPECT_EQ(ScriptPatchesFor(script, "windows xp", "Service Pack 1").length(), 0) << "names compare exactly";

    const XmlNode second = ScriptBulletins(script).item(1);
    EXPECT_EQ(BulletinPatchesFor(second, "Windows XP", "Service Pack 1").length(), 2);
    EXPECT_EQ(BulletinPatchesFor(ScriptBulletins(script).item(0), "Windows 2000", "Service Pack 4").length(), 1);

    // The children of a patch.
    const XmlNode first = patches.item(0);
    EXPECT_EQ(first.selectSingleNode(query::kSwitches).text(), "/quiet /norestart");
    EXPECT_EQ(first.selectSingleNode(query::kRestart).text(), "yes");
    EXPECT_TRUE(first.selectSingleNode(query::kCmdline).isNone());
    const XmlNode obrien = patches.item(1);
    EXPECT_EQ(obrien.selectSingleNode(query::kCmdline).text(), "o'brien-KB890175.exe /q:a /r:n");
    const CustomCall pre = ParseCustomCall(obrien.selectSingleNode(query::kPrerun).text());
    EXPECT_EQ(pre.name, "FixInstallShieldDiskSpace");
    EXPECT_EQ(pre.argument, "C:\\temp, 50");
    EXPECT_EQ(ParseCustomCall(obrien.selectSingleNode(query::kPostrun).text()).name, "RemoveTempFix");
}

TEST_F(DataFiles, ABrokenScriptDoesNotLoad) {
    m.writeFile("C:\\Media\\Data\\patchScript.xml", "<PatchScript><Bulletin BulletinID='x'></PatchScript>");
    XmlDocument script;
    EXPECT_FALSE(LoadPatchScript(script));
    EXPECT_NE(script.parseErrorCode(), 0);
    ASSERT_EQ(simwin::deleteFile("C:\\Media\\Data\\patchScript.xml"), simwin::ERROR_SUCCESS);
    EXPECT_FALSE(LoadPatchScript(script));
}

TEST(CustomCalls, NameAndArgument) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Name(a,b)", "Name", "a,b"},
        {"Name()", "Name", ""},
        {"RemoveTempFix", "RemoveTempFix", ""},
        {"ShellExecute(cmd /c \"x (y)\")", "ShellExecute", "cmd /c \"x (y)\""},
        {"Name(abc", "Name", "ab"},  // the last character goes, whatever it is
        {"", "", ""},
    };
    for (const auto& [text, name, argument] : cases) {
        const CustomCall call = ParseCustomCall(text);
        EXPECT_EQ(call.name, name) << text;
        EXPECT_EQ(call.argument, argument) << text;
    }
    EXPECT_THROW(ParseCustomCall("Name("), ZarbPatchError);
}

TEST_F(DataFiles, CatalogsKeepTheirTextsExactly) {
    LoadCatalogs();
    const XmlDocument& ms = msSecureDoc();
    EXPECT_EQ(ms.selectNodes(query::kLocations).length(), 5);
    EXPECT_EQ(ms.selectSingleNode("//VerifySet/result").text(), "5.1\n") << "white space preserved";
    const XmlNode patch = ms.selectNodes(query::kPatches).item(0);
    EXPECT_EQ(patch.selectSingleNode(query::kPatchName).text(), "WindowsXP-KB835732-x86-ENU.exe");
    EXPECT_EQ(patch.selectNodes(query::kFileChanges).length(), 3);
    EXPECT_EQ(patch.selectNodes(query::kVerifySets).length(), 1) << "both kinds of check are there";
    EXPECT_EQ(patch.selectNodes(query::kCountMissing).length(), 1);
    EXPECT_EQ(ms.selectNodes(query::kPatches).item(1).selectNodes(query::kCountMissing).length(), 0)
        << "\"True\" is not \"true\"";
    const XmlNode product = patch.selectSingleNode(query::kAffectedProducts);
    EXPECT_EQ(product.selectSingleNode(query::kProductId).text(), "183");
    EXPECT_EQ(texts(product.selectNodes(query::kAffectedServicePacks), query::kServicePackId), (Texts{"072", "12"}));

    EXPECT_EQ(zarbSecureDoc().selectNodes(query::kPatches).length(), 1);
}

TEST_F(DataFiles, CatalogQueriesTakeTheirValuesAsVariables) {
    LoadCatalogs();
    const XmlDocument& ms = msSecureDoc();
    // A location number compares as a number: "012" and "12.0" select id 12.
    for (const char* id : {"12", "012", "12.0", " 12"}) {
        EXPECT_EQ(texts(CatalogPatchesAtLocation(ms, id), query::kPatchName), (Texts{"WindowsXP-KB835732-x86-ENU.exe"}))
            << id;
    }
    EXPECT_EQ(CatalogPatchesAtLocation(ms, "x").length(), 0);
    EXPECT_EQ(CatalogPatchesAtLocation(zarbSecureDoc(), "7").length(), 1) << "PatchLocationID 007 is 7";

    // File changes by either attribute, the id as exact text.
    EXPECT_EQ(CatalogFileChange(ms, "100").selectSingleNode(query::kVersion).text(), "5.1.2600.1361");
    EXPECT_EQ(CatalogFileChange(ms, "101").selectSingleNode(query::kVersion).text(), "6.0.2800.1437");
    EXPECT_TRUE(CatalogFileChange(ms, "0100").isNone());
    EXPECT_EQ(CatalogFileChange(ms, "' or '1'='1").selectSingleNode(query::kVersion).text(), "9.9")
        << "the text is a value, never part of the query";
    EXPECT_TRUE(CatalogFileChange(ms, "' or ''='").isNone());

    // The union takes the attribute written first.
    const XmlNode second = ms.selectNodes("//FileChg").item(1);
    EXPECT_EQ(second.selectSingleNode(query::kFileChangeRef).text(), "101");
    EXPECT_TRUE(ms.selectNodes("//FileChg").item(2).selectSingleNode(query::kFileChangeRef).isNone());

    // The holder of a file change: its grandparent.
    const XmlNode holder = CatalogFileChange(ms, "101").parentNode().parentNode();
    EXPECT_EQ(holder.selectSingleNode(query::kLocationId).text(), "?");
    EXPECT_EQ(holder.selectSingleNode(query::kName).text(), "msimn.exe");
    EXPECT_EQ(CatalogLocation(ms, "30").selectSingleNode(query::kPath).text(), "%windir%\\system32");
    EXPECT_TRUE(CatalogLocation(ms, "030").isNone()) << "a folder's location id is text";

    EXPECT_EQ(CatalogServicePackId(ms, "Windows XP Service Pack 2").text(), "72");
    EXPECT_TRUE(CatalogServicePackId(ms, "Windows XP Service Pack 3").isNone());
    EXPECT_TRUE(CatalogServicePackId(ms, "Windows XP Service Pack 2' or '1'='1").isNone());
}

TEST_F(DataFiles, MissingOrBrokenCatalogsAreEmptyAndSaidSo) {
    std::vector<CatalogLoad> loads = LoadCatalogs();
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].file, "mssecure.xml");
    EXPECT_TRUE(loads[0].publicCatalog);
    EXPECT_EQ(loads[0].state, CatalogLoad::Loaded);
    EXPECT_EQ(loads[1].file, "zarbsecure.xml");
    EXPECT_FALSE(loads[1].publicCatalog);
    EXPECT_EQ(loads[1].state, CatalogLoad::Loaded);

    ASSERT_EQ(simwin::deleteFile("C:\\Media\\Data\\mssecure.xml"), simwin::ERROR_SUCCESS);
    m.writeFile("C:\\Media\\Data\\zarbsecure.xml", "<broken>");
    loads = LoadCatalogs();
    EXPECT_EQ(loads[0].state, CatalogLoad::Absent);
    EXPECT_EQ(loads[0].reason, "The system cannot find the file specified.");
    EXPECT_EQ(loads[1].state, CatalogLoad::NotLoaded);
    EXPECT_EQ(loads[1].reason, "Premature end of data in tag broken line 1 (line 1)");
    EXPECT_EQ(msSecureDoc().selectNodes(query::kPatches).length(), 0);
    EXPECT_EQ(zarbSecureDoc().selectNodes(query::kLocations).length(), 0);
    EXPECT_TRUE(CatalogServicePackId(msSecureDoc(), "Windows XP Service Pack 2").isNone());

    // Both absent: each said so, both empty.
    ASSERT_EQ(simwin::deleteFile("C:\\Media\\Data\\zarbsecure.xml"), simwin::ERROR_SUCCESS);
    loads = LoadCatalogs();
    EXPECT_EQ(loads[0].state, CatalogLoad::Absent);
    EXPECT_EQ(loads[1].state, CatalogLoad::Absent);
    EXPECT_EQ(loads[1].reason, "The system cannot find the file specified.");
    EXPECT_EQ(zarbSecureDoc().selectNodes(query::kLocations).length(), 0);
    EXPECT_EQ(msSecureDoc().selectNodes(query::kPatches).length(), 0);
}

TEST_F(DataFiles, InventoryAndPatchListDocuments) {
    XmlDocument inventory;
    NewInventory(inventory);
    EXPECT_EQ(inventory.documentElement().xml(),
              "<INVENTORY><INSTALLED/><NOTAPPLICABLE/><MISSING/><STATUS_UNKNOWN/></INVENTORY>");
    AddInventoryEntry(inventory, InventoryStatus::Missing, "MS04-011", "a.exe");
    AddInventoryEntry(inventory, InventoryStatus::Installed, "MS05-001", "b.exe");
    AddInventoryEntry(inventory, InventoryStatus::Missing, "MS06-001", "");
    EXPECT_EQ(texts(InventoryEntries(inventory, InventoryStatus::Missing)), (Texts{"a.exe", ""}));
    EXPECT_EQ(texts(InventoryEntries(inventory, InventoryStatus::Missing), "@BulletinName"),
              (Texts{"MS04-011", "MS06-001"}));
    EXPECT_EQ(InventoryEntries(inventory, InventoryStatus::StatusUnknown).length(), 0);
    EXPECT_EQ(inventory.selectSingleNode("//INSTALLED").xml(),
              "<INSTALLED><Bulletin BulletinName=\"MS05-001\">b.exe</Bulletin></INSTALLED>");

    XmlDocument script;
    ASSERT_TRUE(LoadPatchScript(script));
    XmlDocument patchList;
    NewPatchList(patchList);
    const XmlNodeList patches = ScriptPatchesFor(script, "Windows XP", "Service Pack 1");
    AddPatchListEntry(patchList, patches.item(1), "MS05-001");
    AddPatchListEntry(patchList, patches.item(0), "MS04-011");
    const XmlNodeList list = PatchListPatches(patchList);
    EXPECT_EQ(texts(list, query::kBulletinName), (Texts{"MS05-001", "MS04-011"}));
    EXPECT_EQ(list.item(0).selectSingleNode("extra").text(), "travels unread");
    EXPECT_TRUE(patches.item(1).selectSingleNode(query::kBulletinName).isNone()) << "the script is unchanged";
}

}  // namespace
