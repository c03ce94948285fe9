// The program on the fixture machine, end to end: ZarbPatch.exe copied
// beside the fixture medium (C:\ZarbMedia), started from C:\ under a
// dialog script, and read back through the UI journal.
#pragma once

#include "fixture_machine.h"

#include "simwin/files.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/test_machine.h"
#include "simwin/uijournal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zarbpatch::test_support {

using Strings = std::vector<std::string>;

inline const char* const kProgram = "C:\\ZarbMedia\\ZarbPatch.exe";
inline const char* const kLog = "C:\\ZARBDST\\2007.03 (Q1).txt";
inline const char* const kReport = "C:\\ZARBDST\\patch_inventory_03_07_2007.txt";

// A fixture file's bytes.
inline std::string Expected(const std::string& name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << name;
    return bytes.str();
}

class ZarbPatchProgram : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareFixtureMachine(machine);
        const std::string program = machine.host(kProgram);
        std::filesystem::copy_file(simwin::testing::binDir() + "/zarbpatch", program);
    }

    // Starts the program from C:\ (not its own folder) under the dialog
    // script and waits for its end; its exit code.
    uint32_t Run(const std::string& script, const std::vector<std::string>& environment = {}) {
        machine.writeFile("C:\\ui.script", script);
        std::vector<std::string> env = {"SIMWIN_UI_SCRIPT=" + machine.host("C:\\ui.script")};
        env.insert(env.end(), environment.begin(), environment.end());
        std::string out, err;
        const uint32_t code = simwin::testing::runHost(
            {simwin::testing::binDir() + "/simwin", "run", "--cwd", "C:\\", "--", std::string("\"") + kProgram + "\""},
            env, &out, &err);
        output = out + err;
        return code;
    }

    // "class|title|answer|message" of each journal entry, from the first
    // one on.
    static Strings Journal(size_t first = 0) {
        Strings entries;
        const std::vector<simwin::UiEntry> all = simwin::readUiJournal();
        for (size_t i = first; i < all.size(); ++i) {
            const simwin::UiEntry& e = all[i];
            entries.push_back(e.dialogClass + "|" + e.title + "|" + e.answer + "|" + e.message);
        }
        return entries;
    }

    simwin::testing::TempMachine machine;
    std::string output;
};

}  // namespace zarbpatch::test_support
