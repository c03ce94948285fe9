// The fixture machine of ZarbPatch's window and end-to-end tests: a 32-bit
// Windows XP Service Pack 2 with fixed drives C: and E: and a CD drive D:,
// program files of known versions (hidden copies and copies in $...$
// folders among them), a fixed clock, and the fixture medium
// (tests/fixtures/medium: content file, patch script, both catalogs, the
// check command) in C:\ZarbMedia.
#pragma once

#include "simwin/drives.h"
#include "simwin/file_version.h"
#include "simwin/files.h"
#include "simwin/machine.h"
#include "simwin/test_machine.h"
#include "simwin/test_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zarbpatch::test_support {

constexpr const char* kMedium = "C:\\ZarbMedia";

inline std::string FixturePath(const std::string& name) {
    return simwin::testing::sourceDir() + "/zarbpatch/tests/fixtures/" + name;
}

// The Windows version the machine names.
inline void SetMachineVersion(const std::string& version, const std::string& servicePack) {
    const char* key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    simwin::testing::setMachineString(key, "CurrentVersion", version);
    simwin::testing::setMachineString(key, "CSDVersion", servicePack);
}

inline void PrepareFixtureMachine(const simwin::testing::TempMachine& machine) {
    simwin::setSetting("is64bit", "0");
    simwin::setSetting("clock", "2007-03-07T09:05:01");
    simwin::setSetting("ticks", "4212450");
    SetMachineVersion("5.1", "Service Pack 2");
    ASSERT_EQ(simwin::addDrive('D', simwin::DRIVE_CDROM, std::nullopt), "");
    ASSERT_EQ(simwin::addDrive('E', simwin::DRIVE_FIXED, std::nullopt), "");

    const auto program = [](const std::string& path, const std::string& version) {
        ASSERT_EQ(simwin::writeVersionedProgram(path, version), simwin::ERROR_SUCCESS) << path;
    };
    program("C:\\Windows\\system32\\ntdll.dll", "5.1.2600.2180");   // equal
    program("C:\\Windows\\system32\\mshtml.dll", "6.0.2900.2995");  // newer
    program("C:\\Windows\\system32\\msxml3.dll", "8.70.1104.0");    // older
    // far.dll, a file of no fixed place: found on the fixed drive E:, not
    // on the CD, not in a $...$ folder, not as a hidden file.
    program("E:\\Tools\\Shared\\far.dll", "2.0.0.0");
    program("D:\\far.dll", "1.0.0.0");
    program("E:\\$NtUninstallKB900016$\\far.dll", "1.0.0.0");
    program("C:\\Hidden\\far.dll", "1.0.0.0");
    ASSERT_EQ(simwin::setFileAttributes("C:\\Hidden\\far.dll", simwin::FILE_ATTRIBUTE_HIDDEN), 0u);

    const std::filesystem::path medium = machine.host(kMedium);
    std::filesystem::create_directories(medium);
    std::filesystem::copy(FixturePath("medium"), medium, std::filesystem::copy_options::recursive);
}

}  // namespace zarbpatch::test_support
