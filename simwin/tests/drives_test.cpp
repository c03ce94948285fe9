// The drive table: types, free space, letters, and machines made before it.
#include "simwin/drives.h"

#include "simwin/files.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

namespace {

using namespace simwin;
using simwin::testing::TempMachine;

TEST(Drives, AFreshMachineHasOnlyAFixedC) {
    TempMachine m;
    const auto drives = listDrives();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_EQ(drives[0].type, DRIVE_FIXED);
    EXPECT_FALSE(drives[0].freeBytes.has_value());
    EXPECT_EQ(getLogicalDrives(), 1u << 2);
}

TEST(Drives, TypesAsGetDriveTypeGivesThem) {
    TempMachine m;
    ASSERT_EQ(addDrive('d', DRIVE_CDROM, std::nullopt), "");
    ASSERT_EQ(addDrive('E', DRIVE_REMOTE, std::nullopt), "");
    ASSERT_EQ(addDrive('A', DRIVE_REMOVABLE, std::nullopt), "");
    ASSERT_EQ(addDrive('R', DRIVE_RAMDISK, std::nullopt), "");
    ASSERT_EQ(addDrive('F', DRIVE_FIXED, std::nullopt), "");
    m.writeFile("\\\\server\\share\\x.txt", "x");
    const std::pair<const char*, UINT> cases[] = {
        {"C:\\", DRIVE_FIXED},
        {"c:\\", DRIVE_FIXED},
        {"D:\\", DRIVE_CDROM},
        {"E:\\", DRIVE_REMOTE},
        {"A:\\", DRIVE_REMOVABLE},
        {"R:\\", DRIVE_RAMDISK},
        {"F:/", DRIVE_FIXED},
        {"G:\\", DRIVE_NO_ROOT_DIR},  // not in the table
        {"Z:\\", DRIVE_NO_ROOT_DIR},  // the host root is no drive
        {"C:", DRIVE_NO_ROOT_DIR},    // the trailing backslash is needed
        {"C:\\Windows\\", DRIVE_NO_ROOT_DIR},
        {"\\\\server\\share\\", DRIVE_REMOTE},
        {"\\\\server\\none\\", DRIVE_NO_ROOT_DIR},
        {"nonsense", DRIVE_NO_ROOT_DIR},
    };
    for (const auto& [root, type] : cases) EXPECT_EQ(getDriveType(root), type) << root;
    ASSERT_TRUE(setCurrentDirectory("D:\\"));
    EXPECT_EQ(getDriveType(""), DRIVE_CDROM) << "empty: the current folder's drive";
    EXPECT_EQ(getLogicalDrives(), (1u << 0) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 17));
    ASSERT_TRUE(setCurrentDirectory("C:\\"));

    const auto drives = listDrives();
    std::string letters;
    for (const auto& d : drives) letters += d.letter;
    EXPECT_EQ(letters, "ACDEFR") << "letter order";
    EXPECT_TRUE(isDirectory("D:\\")) << "the drive's folder is made";
}

TEST(Drives, LettersThatCannotChange) {
    TempMachine m;
    EXPECT_NE(addDrive('Z', DRIVE_FIXED, std::nullopt).find("host's root"), std::string::npos);
    EXPECT_NE(addDrive('C', DRIVE_CDROM, std::nullopt).find("always fixed"), std::string::npos);
    EXPECT_NE(removeDrive('C').find("always"), std::string::npos);
    EXPECT_NE(addDrive('1', DRIVE_FIXED, std::nullopt).find("letter"), std::string::npos);
    EXPECT_NE(removeDrive('D').find("not a drive"), std::string::npos);
    ASSERT_EQ(addDrive('D', DRIVE_FIXED, std::nullopt), "");
    EXPECT_NE(addDrive('d', DRIVE_CDROM, std::nullopt).find("already"), std::string::npos);
    EXPECT_EQ(getDriveType("D:\\"), DRIVE_FIXED) << "a refused change changes nothing";
}

TEST(Drives, RemovedDriveKeepsItsFilesForItsReturn) {
    TempMachine m;
    ASSERT_EQ(addDrive('D', DRIVE_CDROM, std::nullopt), "");
    m.writeFile("D:\\Patches\\a.exe", "x");
    ASSERT_EQ(removeDrive('D'), "");
    EXPECT_FALSE(pathExists("D:\\Patches\\a.exe"));
    EXPECT_EQ(getDriveType("D:\\"), DRIVE_NO_ROOT_DIR);
    ASSERT_EQ(addDrive('D', DRIVE_CDROM, std::nullopt), "");
    EXPECT_TRUE(pathExists("D:\\Patches\\a.exe"));
}

TEST(Drives, FreeSpaceIsTheTablesOrTheHosts) {
    TempMachine m;
    uint64_t avail = 0, total = 0, totalFree = 0;
    ASSERT_TRUE(getDiskFreeSpaceEx("C:\\", &avail, &total, &totalFree));
    EXPECT_GT(total, 0u);
    EXPECT_LE(avail, total);

    const uint64_t eightGigPlus = (8ull << 30) + (20ull << 20);
    ASSERT_EQ(setDriveFreeSpace('C', eightGigPlus), "");
    ASSERT_TRUE(getDiskFreeSpaceEx("C:\\Windows\\System32", &avail, &total, &totalFree));
    EXPECT_EQ(avail, eightGigPlus);
    EXPECT_EQ(totalFree, eightGigPlus);
    EXPECT_GE(total, eightGigPlus);

    ASSERT_EQ(addDrive('D', DRIVE_FIXED, 12345), "");
    ASSERT_TRUE(getDiskFreeSpaceEx("D:\\", &avail, &total, &totalFree));
    EXPECT_EQ(avail, 12345u);
    ASSERT_EQ(setDriveFreeSpace('D', std::nullopt), "");  // back to the host's
    ASSERT_TRUE(getDiskFreeSpaceEx("D:\\", &avail, &total, &totalFree));
    EXPECT_NE(avail, 12345u);

    DWORD error = 0;
    EXPECT_FALSE(getDiskFreeSpaceEx("G:\\", &avail, &total, &totalFree, &error));
    EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(getDiskFreeSpaceEx("Z:\\tmp", &avail, &total, &totalFree, &error)) << "the host is no drive";
    EXPECT_NE(setDriveFreeSpace('G', 1).find("not a drive"), std::string::npos);
}

// The free space the table sets is all a drive takes in one write.
TEST(Drives, AWriteBeyondASetFreeSpaceFindsTheDiskFull) {
    TempMachine m;
    ASSERT_EQ(addDrive('D', DRIVE_FIXED, 100), "");
    m.writeFile("C:\\big.bin", std::string(101, 'x'));
    EXPECT_TRUE(fitsOnDrive("D:\\a.bin", 100));
    EXPECT_FALSE(fitsOnDrive("D:\\a.bin", 101));
    EXPECT_EQ(writeFile("D:\\a.bin", std::string(100, 'x')), ERROR_SUCCESS) << "exactly the free space fits";
    EXPECT_EQ(writeFile("D:\\b.bin", std::string(101, 'x')), ERROR_DISK_FULL);
    EXPECT_FALSE(fileExists("D:\\b.bin")) << "nothing half-written";
    EXPECT_EQ(appendFile("D:\\a.bin", std::string(101, 'y')), ERROR_DISK_FULL);
    EXPECT_EQ(m.readFile("D:\\a.bin"), std::string(100, 'x'));
    EXPECT_EQ(copyFile("C:\\big.bin", "D:\\big.bin", false), ERROR_DISK_FULL);
    EXPECT_FALSE(fileExists("D:\\big.bin"));
    ASSERT_TRUE(setCurrentDirectory("D:\\"));
    EXPECT_EQ(writeFile("rel.bin", std::string(101, 'x')), ERROR_DISK_FULL) << "a relative path on the drive";
    ASSERT_TRUE(setCurrentDirectory("C:\\"));

    EXPECT_TRUE(fitsOnDrive("C:\\any", 1ull << 40)) << "C: has the host's space until the table sets one";
    EXPECT_TRUE(fitsOnDrive("Z:\\tmp\\x", 1ull << 40));
    ASSERT_EQ(setDriveFreeSpace('C', 10), "");
    EXPECT_EQ(writeFile("C:\\c.bin", std::string(11, 'x')), ERROR_DISK_FULL);
    EXPECT_EQ(writeFile("C:\\c.bin", ""), ERROR_SUCCESS) << "an empty write always fits";
}

// A machine made when extra drive letters were a setting keeps them.
TEST(Drives, MachinesWithTheOldDriveSettingKeepTheirDrives) {
    TempMachine m;
    m.rewriteDatabase(
        "BEGIN; DROP TABLE drives;"
        "INSERT INTO settings(name, value) VALUES('drives', 'CdE');"
        "UPDATE settings SET value = '2' WHERE name = 'schema_version'; COMMIT;");
    std::string letters;
    for (const auto& d : listDrives()) {
        letters += d.letter;
        EXPECT_EQ(d.type, DRIVE_FIXED);
    }
    EXPECT_EQ(letters, "CDE");
    EXPECT_FALSE(getSetting("drives").has_value()) << "one place for the fact: the table";
    EXPECT_EQ(toHostPath("E:\\x"), m.root() + "/drive_e/x");
}

}  // namespace
