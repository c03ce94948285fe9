// A fresh machine for the detection tests: the recording window, the work
// folder, an open log, and the public catalog loaded from a text.
#pragma once

#include "recording_window.h"
#include "shared_state.h"

#include "simwin/files.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zarbpatch::test_support {

// The Windows version the machine names (absent: the value removed).
inline void SetWindowsVersion(const std::optional<std::string>& version,
                              const std::optional<std::string>& servicePack) {
    simwin::HKEY key = nullptr;
    ASSERT_EQ(simwin::regCreateKeyEx(simwin::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                     simwin::KEY_ALL_ACCESS | simwin::KEY_WOW64_64KEY, &key),
              simwin::ERROR_SUCCESS);
    for (const auto& [name, value] : {std::pair{"CurrentVersion", version}, std::pair{"CSDVersion", servicePack}}) {
        if (value) {
            simwin::regSetString(key, name, *value);
        } else {
            simwin::regDeleteValue(key, name);
        }
    }
    simwin::regCloseKey(key);
}

class DetectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSharedState();
        ASSERT_EQ(simwin::createFolder(kWorkFolder), simwin::ERROR_SUCCESS);
        frmMain().contentVersion = "detect";
        OpenLog();
    }
    void TearDown() override {
        CloseLog();
        ResetSharedState();
    }
    // Everything the log holds so far.
    std::string log() {
        CloseLog();
        const std::string text = machine.readFile("C:\\ZARBDST\\detect.txt");
        OpenLog();
        return text;
    }
    // The public catalog with these ServicePack elements (name, id).
    void catalog(const std::vector<std::pair<std::string, std::string>>& servicePacks) {
        std::string xml = "<BulletinDatastore><ServicePacks>";
        for (const auto& [name, id] : servicePacks) {
            xml += "<ServicePack Name=\"" + name + "\" ServicePackID=\"" + id + "\"/>";
        }
        ASSERT_TRUE(msSecureDoc().loadXML(xml + "</ServicePacks></BulletinDatastore>"));
    }

    simwin::testing::TempMachine machine;
    RecordingWindow window;
};

}  // namespace zarbpatch::test_support
