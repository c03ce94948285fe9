// COM classes in the registry and the automation stand-ins.
#include "probe_program.h"

#include "simwin/com.h"
#include "simwin/machine.h"
#include "simwin/process.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

namespace {

using namespace simwin;
using simwin::testing::TempMachine;

const char* const kMediaPlayer = "{6BF52A52-394A-11D3-B153-00C04F79FAA6}";

std::string defaultOf(HKEY root, const std::string& path, REGSAM view) {
    HKEY key = nullptr;
    if (regOpenKeyEx(root, path, KEY_READ | view, &key) != ERROR_SUCCESS) return "<no key>";
    std::string value;
    if (regGetString(key, "", &value) != ERROR_SUCCESS) value = "<no value>";
    regCloseKey(key);
    return value;
}

std::string registered(const std::string& progId, const std::string& clsid, const std::string& server = "",
                       std::map<std::string, std::string> properties = {}) {
    ComClassRegistration r;
    r.progId = progId;
    r.clsid = clsid;
    r.server = server;
    r.properties = std::move(properties);
    std::string out;
    EXPECT_EQ(registerComClass(r, &out), 0u) << progId;
    return out;
}

TEST(Com, ClsidTextForms) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"{22D6F312-B0F6-11D0-94AB-0080C74C7E95}", true},  {"{22d6f312-b0f6-11d0-94ab-0080c74c7e95}", true},
        {"22D6F312-B0F6-11D0-94AB-0080C74C7E95", false},   // no braces
        {"{22D6F312-B0F6-11D0-94AB-0080C74C7E9}", false},  // one digit short
        {"{22D6F312-B0F6-11D0-94AB-0080C74C7E95", false},  {"{22D6F312B0F6-11D0-94AB-0080C74C7E95-}", false},
        {"{22D6F312-B0F6-11D0-94AB-0080C74C7EZ5}", false}, {"", false},
    };
    for (const auto& c : cases) {
        Clsid clsid;
        clsid.data1 = 99;
        EXPECT_EQ(clsidFromString(c.text, &clsid), c.ok ? S_OK : CO_E_CLASSSTRING) << c.text;
        if (c.ok) {
            EXPECT_EQ(stringFromClsid(clsid), "{22D6F312-B0F6-11D0-94AB-0080C74C7E95}");
            EXPECT_EQ(clsid.data1, 0x22D6F312u);
            EXPECT_EQ(clsid.data4[7], 0x95u);
        } else {
            EXPECT_TRUE(clsid.isNull()) << c.text << " leaves the identifier all zero";
        }
    }
}

TEST(Com, RegistrationIsWhereWindowsKeepsIt) {
    TempMachine m;
    const std::string clsid = registered("WMPlayer.OCX", "{6bf52a52-394a-11d3-b153-00c04f79faa6}",
                                         "C:\\Windows\\System32\\wmp.dll", {{"versionInfo", "9.0.0.3250"}});
    EXPECT_EQ(clsid, kMediaPlayer) << "kept in the registry form";
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        for (const std::string prefix : {"", "SOFTWARE\\Classes\\"}) {
            const HKEY root = prefix.empty() ? HKEY_CLASSES_ROOT : HKEY_LOCAL_MACHINE;
            SCOPED_TRACE(prefix + (view == KEY_WOW64_32KEY ? " 32" : " 64"));
            EXPECT_EQ(defaultOf(root, prefix + "WMPlayer.OCX\\CLSID", view), kMediaPlayer);
            EXPECT_EQ(defaultOf(root, prefix + "CLSID\\" + clsid + "\\ProgID", view), "WMPlayer.OCX");
            EXPECT_EQ(defaultOf(root, prefix + "CLSID\\" + clsid + "\\InprocServer32", view),
                      "C:\\Windows\\System32\\wmp.dll");
            EXPECT_EQ(defaultOf(root, prefix + "CLSID\\" + clsid + "\\LocalServer32", view), "<no key>");
        }
    }
    registered("Excel.Application", "{00024500-0000-0000-C000-000000000046}",
               "\"C:\\Program Files\\Microsoft Office\\Office\\EXCEL.EXE\" /automation");
    EXPECT_EQ(defaultOf(HKEY_CLASSES_ROOT, "CLSID\\{00024500-0000-0000-C000-000000000046}\\LocalServer32", 0),
              "\"C:\\Program Files\\Microsoft Office\\Office\\EXCEL.EXE\" /automation");
}

TEST(Com, ProgIdsAndClassesBothWaysInEitherView) {
    TempMachine m;
    registered("WMPlayer.OCX", kMediaPlayer);
    for (const bool is32 : {false, true}) {
        setProgramIs32Bit(is32);
        Clsid clsid;
        ASSERT_EQ(clsidFromProgId("wmplayer.ocx", &clsid), S_OK);
        std::string progId;
        EXPECT_EQ(progIdFromClsid(clsid, &progId), S_OK);
        EXPECT_EQ(progId, "WMPlayer.OCX");
    }
    setProgramIs32Bit(false);

    Clsid unknown;
    ASSERT_EQ(clsidFromString("{22D6F312-B0F6-11D0-94AB-0080C74C7E95}", &unknown), S_OK);
    std::string progId = "stale";
    EXPECT_EQ(progIdFromClsid(unknown, &progId), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId, "");
    // A class key without a ProgID.
    HKEY key = nullptr;
    ASSERT_EQ(regCreateKeyEx(HKEY_CLASSES_ROOT, "CLSID\\{22D6F312-B0F6-11D0-94AB-0080C74C7E95}", KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    regCloseKey(key);
    EXPECT_EQ(progIdFromClsid(unknown, &progId), REGDB_E_READREGDB);
    Clsid none;
    EXPECT_EQ(clsidFromProgId("No.Such", &none), CO_E_CLASSSTRING);
}

TEST(Com, CreateObjectAsCreateObjectDoes) {
    TempMachine m;
    std::shared_ptr<AutomationObject> object;
    EXPECT_EQ(createObject("Excel.Application", &object), MK_E_SYNTAX) << "not registered";

    const std::string excel = "C:\\Program Files\\Microsoft Office\\Office\\EXCEL.EXE";
    registered("Excel.Application", "", "\"" + excel + "\" /automation", {{"Version", "9.0"}});
    EXPECT_EQ(createObject("Excel.Application", &object), HRESULT_FILE_NOT_FOUND) << "the program is not there";
    EXPECT_FALSE(object);
    m.writeFile(excel, "#!/bin/sh\n", true);
    ASSERT_EQ(createObject("Excel.Application", &object), S_OK);
    EXPECT_EQ(runningAutomationPrograms(), 1);
    std::string value;
    EXPECT_EQ(object->getProperty("version", &value), S_OK);
    EXPECT_EQ(value, "9.0");
    EXPECT_EQ(object->getProperty("Build", &value), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(object->invoke("Open"), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(object->invoke("Quit"), S_OK);
    EXPECT_EQ(runningAutomationPrograms(), 0);
    EXPECT_EQ(object->getProperty("Version", &value), RPC_E_DISCONNECTED);
    object.reset();

    // A stand-in without a server key has no file to find.
    registered("WMPlayer.OCX", kMediaPlayer, "", {{"versionInfo", "10.0.0.3646"}});
    ASSERT_EQ(createObject("WMPlayer.OCX", &object), S_OK);
    EXPECT_EQ(object->getProperty("VersionInfo", &value), S_OK);
    EXPECT_EQ(value, "10.0.0.3646");
    EXPECT_EQ(runningAutomationPrograms(), 0) << "an in-process object starts no program";

    // Registered in the registry alone, without a stand-in behind it.
    ASSERT_EQ(importRegText("Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_CLASSES_ROOT\\Word.Application\\CLSID]\n"
                            "@=\"{000209FF-0000-0000-C000-000000000046}\"\n\n"
                            "[HKEY_CLASSES_ROOT\\CLSID\\{000209FF-0000-0000-C000-000000000046}\\LocalServer32]\n"
                            "@=\"C:\\\\Windows\\\\System32\\\\cmd.exe\"\n"),
              ERROR_SUCCESS);
    EXPECT_EQ(createObject("Word.Application", &object), CO_E_SERVER_EXEC_FAILURE);
    ASSERT_EQ(importRegText("Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_CLASSES_ROOT\\Bare.Class\\CLSID]\n"
                            "@=\"{00000000-0000-0000-C000-000000000099}\"\n"),
              ERROR_SUCCESS);
    EXPECT_EQ(createObject("Bare.Class", &object), REGDB_E_CLASSNOTREG) << "a ProgID whose class has no key";
}

TEST(Com, ReregisteringReplacesTheProperties) {
    TempMachine m;
    registered("Word.Application", "{000209FF-0000-0000-C000-000000000046}", "", {{"Version", "10.0"}, {"Build", "1"}});
    registered("Word.Application", "{000209FF-0000-0000-C000-000000000046}", "", {{"Version", "11.0"}});
    std::shared_ptr<AutomationObject> object;
    ASSERT_EQ(createObject("Word.Application", &object), S_OK);
    std::string value;
    EXPECT_EQ(object->getProperty("Version", &value), S_OK);
    EXPECT_EQ(value, "11.0");
    EXPECT_EQ(object->getProperty("Build", &value), DISP_E_UNKNOWNNAME);
}

TEST(ComTool, AddPrintsTheClassAndChecksItsArguments) {
    TempMachine m;
    struct Run {
        uint32_t code;
        std::string out, err;
    };
    auto tool = [](std::vector<std::string> args) {
        args.insert(args.begin(), "com");
        Run r;
        r.code = probe::runSimwin(args, &r.out, &r.err);
        return r;
    };
    const auto added = tool({"add", "FrontPage.Application", "--clsid", "{04df1015-7007-11d1-83bc-006097abe675}",
                             "--server", "C:\\Office\\FRONTPG.EXE", "Version=10.0.2627", "Note=a=b"});
    ASSERT_EQ(added.code, 0u) << added.err;
    EXPECT_EQ(added.out, "{04DF1015-7007-11D1-83BC-006097ABE675}\n");
    m.writeFile("C:\\Office\\FRONTPG.EXE", "", true);
    std::shared_ptr<AutomationObject> object;
    ASSERT_EQ(createObject("FrontPage.Application", &object), S_OK);
    std::string value;
    EXPECT_EQ(object->getProperty("note", &value), S_OK);
    EXPECT_EQ(value, "a=b") << "split at the first equals sign";
    object->invoke("Quit");

    const auto fresh = tool({"add", "Publisher.Application"});
    ASSERT_EQ(fresh.code, 0u);
    Clsid clsid;
    EXPECT_EQ(clsidFromString(fresh.out.substr(0, fresh.out.size() - 1), &clsid), S_OK) << "a new CLSID";

    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{"add"}, "ERROR: com add needs a PROGID."},
        {{"list"}, "ERROR: com needs add."},
        {{"add", "X.Y", "--clsid", "22D6F312"}, "ERROR: \"22D6F312\" is not a CLSID"},
        {{"add", "X.Y", "--server"}, "ERROR: --server needs a value."},
        {{"add", "X.Y", "loose"}, "ERROR: unknown argument \"loose\" (properties are NAME=VALUE)."},
        {{"add", "X.Y", "=v"}, "ERROR: unknown argument \"=v\""},
        {{"add", "X\\Y"}, "ERROR: \"X\\Y\" is not a ProgID"},
    };
    for (const auto& [args, message] : bad) {
        const auto r = tool(args);
        EXPECT_EQ(r.code, 1u) << message;
        EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
    }
    setSetting("elevated", "0");
    const auto denied = tool({"add", "X.Y"});
    EXPECT_EQ(denied.code, 1u);
    EXPECT_EQ(denied.err, "ERROR: cannot register \"X.Y\": Access is denied. (5)\n");
}

}  // namespace
