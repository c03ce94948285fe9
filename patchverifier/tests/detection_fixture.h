// A fresh machine for the detection tests: the recording window, the work
// folder, an open log, and the public catalog loaded from a text.
#pragma once

#include "recording_window.h"
#include "shared_state.h"

#include <simwin/files.h>
#include <simwin/test_machine.h>

#include <gtest/gtest.h>

namespace zarbpatch::test_support {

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
