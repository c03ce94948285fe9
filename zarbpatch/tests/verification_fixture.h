// A simulated Windows XP Service Pack 2 machine with a medium (C:\Medium
// with Data and patches, the current folder), the log open, and helpers to
// write the patch script and the catalogs, run a verification and read what
// it left: log lines, the report's sections, the patch list.
#pragma once

#include "detection_fixture.h"
#include "recording_window.h"
#include "shared_state.h"
#include "verification.h"

#include "simwin/clock.h"
#include "simwin/file_version.h"
#include "simwin/files.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarbpatch::test_support {

// A patch script: one bulletin per (bulletin name, installer) pair, each
// with one patch for Windows XP Service Pack 2.
inline std::string Script(const std::vector<std::pair<std::string, std::string>>& patches) {
    std::string xml = "<?xml version=\"1.0\"?>\n<PatchScript>\n";
    for (const auto& [bulletin, exe] : patches) {
        xml += "  <Bulletin BulletinID=\"" + bulletin + "\"><OS ver=\"Windows XP\" sp=\"Service Pack 2\"><patch><exe>" +
               exe + "</exe></patch></OS></Bulletin>\n";
    }
    return xml + "</PatchScript>\n";
}

// A catalog of that body; the public one also knows the service packs, as
// the product detection reads them from it (Windows XP Service Pack 2: 72).
inline std::string Catalog(const std::string& body, bool servicePacks = true) {
    std::string xml = "<?xml version=\"1.0\"?>\n<BulletinDatastore>\n" + body;
    if (servicePacks) {
        xml +=
            "<ServicePacks><ServicePack Name=\"Windows XP Service Pack 2\" ServicePackID=\"72\"/>"
            "<ServicePack Name=\"Windows XP Service Pack 1\" ServicePackID=\"12\"/></ServicePacks>\n";
    }
    return xml + "</BulletinDatastore>\n";
}

// The affected product that is this machine: Windows XP with service pack 72.
constexpr const char* kThisSystem =
    "<AffectedProduct ProductID=\"183\"><AffectedServicePack ServicePackID=\"72\"/></AffectedProduct>";

class VerificationTest : public ::testing::Test {
public:  // the case tables prepare the machine through it
    void SetUp() override {
        ResetSharedState();
        SetWindowsVersion("5.1", "Service Pack 2");
        simwin::setSetting("clock", "2007-03-07T09:05:01");
        ASSERT_EQ(simwin::createFolder(kWorkFolder), simwin::ERROR_SUCCESS);
        ASSERT_EQ(simwin::createFolders("C:\\Medium\\Data"), simwin::ERROR_SUCCESS);
        ASSERT_EQ(simwin::createFolders("C:\\Medium\\patches"), simwin::ERROR_SUCCESS);
        ASSERT_TRUE(simwin::setCurrentDirectory("C:\\Medium"));
        MainState& state = frmMain();
        state.contentVersion = "verify";
        state.hFile = "March 7, 2007";
        state.OS = "Windows XP";
        state.SP = "Service Pack 2";
        OpenLog();
    }
    void TearDown() override {
        CloseLog();
        ResetSharedState();
    }

    // Data\patchScript.xml, Data\zarbsecure.xml and Data\mssecure.xml; an
    // absent text leaves the file out.
    void medium(const std::string& script, const std::optional<std::string>& zarbsecure,
                const std::optional<std::string>& mssecure) {
        machine.writeFile("C:\\Medium\\Data\\patchScript.xml", script);
        if (zarbsecure) machine.writeFile("C:\\Medium\\Data\\zarbsecure.xml", *zarbsecure);
        if (mssecure) machine.writeFile("C:\\Medium\\Data\\mssecure.xml", *mssecure);
    }
    void programFile(const std::string& path, const std::string& version) {
        ASSERT_EQ(simwin::writeVersionedProgram(path, version), simwin::ERROR_SUCCESS) << path;
    }
    // A check command in the patches folder that prints the text.
    void checkCommand(const std::string& name, const std::string& output) {
        machine.writeFile("C:\\Medium\\patches\\" + name, "#!/bin/sh\nprintf '%s' '" + output + "'\n", true);
    }

    std::optional<XmlNodeList> run() { return VerifyPatches(summary); }

    std::string logText() {
        CloseLog();
        const std::string text = machine.readFile("C:\\ZARBDST\\verify.txt");
        OpenLog();
        return text;
    }
    // The log's records, each without its CR LF (a text's own CR stays).
    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        const std::string text = logText();
        size_t start = 0;
        for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        EXPECT_EQ(start, text.size()) << "every record ends with CR LF";
        return lines;
    }
    // The records of the last check of a patch: from "  Checking NAME" up
    // to the next patch, bulletin or the summary.
    std::vector<std::string> patchLines(const std::string& installer) {
        std::vector<std::string> block;
        bool inside = false;
        for (const std::string& line : logLines()) {
            if (line == "  Checking " + installer) {
                block.clear();
                inside = true;
            } else if (inside && (line.rfind("  Checking ", 0) == 0 || line.rfind("Verifying ", 0) == 0 ||
                                  line.rfind("Total Patches: ", 0) == 0)) {
                inside = false;
            }
            if (inside) block.push_back(line);
        }
        return block;
    }

    std::string report() { return machine.readFile("C:\\ZARBDST\\patch_inventory_03_07_2007.txt"); }
    // The report section ("Installed", "Non-Applicable", "Missing", "Status
    // Unknown") whose entries hold the line, "" when none does.
    std::string sectionOf(const std::string& entry) {
        const std::string text = report();
        std::string section;
        size_t start = 0;
        for (size_t end = text.find("\r\r\n"); end != std::string::npos; end = text.find("\r\r\n", start)) {
            const std::string line = text.substr(start, end - start);
            start = end + 3;
            for (const char* heading : {"Installed", "Non-Applicable", "Missing", "Status Unknown"}) {
                const std::string prefix =
                    std::string(heading) + (std::string(heading) == "Status Unknown" ? " (" : " Patches (");
                if (line.rfind(prefix, 0) == 0) section = heading;
            }
            if (line == entry) return section;
        }
        return "";
    }
    // "bulletin (installer)" of each patch in a patch list.
    static std::vector<std::string> names(const std::optional<XmlNodeList>& list) {
        std::vector<std::string> out;
        if (!list) return out;
        for (const XmlNode patch : *list) {
            out.push_back(patch.selectSingleNode("@BulletinName").text() + " (" + patch.selectSingleNode("exe").text() +
                          ")");
        }
        return out;
    }

    simwin::testing::TempMachine machine;
    RecordingWindow window;
    std::string summary;
};

}  // namespace zarbpatch::test_support
