// Files and folders by Windows path: whole files, folders, attributes,
// find-first listings and walks, on a real machine folder.
#include "simwin/files.h"

#include "simwin/drives.h"

#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

namespace {

using namespace simwin;
using simwin::testing::TempMachine;

// What the reads here take at most: more than any file they read.
constexpr size_t kReadLimit = 1024;

std::vector<std::string> names(const std::vector<FindData>& found) {
    std::vector<std::string> out;
    for (const auto& f : found) out.push_back(f.name);
    return out;
}

std::vector<std::string> list(const std::string& pattern, unsigned what) {
    std::vector<FindData> found;
    EXPECT_EQ(findFiles(pattern, what, &found), ERROR_SUCCESS) << pattern;
    return names(found);
}

// Host entries of a folder, to see that nothing was left behind.
std::vector<std::string> hostEntries(const std::string& hostFolder) {
    std::vector<std::string> out;
    if (DIR* d = opendir(hostFolder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") out.push_back(n);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Files, WholeFilesWriteReadAndAppend) {
    TempMachine m;
    ASSERT_EQ(createFolder("C:\\Work"), ERROR_SUCCESS);
    ASSERT_EQ(writeFile("C:\\Work\\a.txt", "first"), ERROR_SUCCESS);
    ASSERT_EQ(writeFile("c:\\WORK\\A.TXT", std::string("second\r\n\0x", 10)), ERROR_SUCCESS);
    std::string bytes;
    ASSERT_EQ(readFile("C:\\work\\a.txt", &bytes, nullptr, kReadLimit), ERROR_SUCCESS);
    EXPECT_EQ(bytes, std::string("second\r\n\0x", 10));
    EXPECT_EQ(hostEntries(m.host("C:\\Work")), std::vector<std::string>{"a.txt"}) << "no temporary file left";

    ASSERT_EQ(appendFile("C:\\Work\\log.txt", "one\r\n"), ERROR_SUCCESS);  // created
    ASSERT_EQ(appendFile("C:\\Work\\LOG.txt", "two\r\n"), ERROR_SUCCESS);
    EXPECT_EQ(m.readFile("C:\\Work\\log.txt"), "one\r\ntwo\r\n");
    uint64_t size = 0;
    ASSERT_EQ(getFileSize("C:\\Work\\log.txt", &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 10u);

    // A relative path resolves against the current folder.
    ASSERT_TRUE(setCurrentDirectory("C:\\Work"));
    ASSERT_EQ(readFile("a.txt", &bytes, nullptr, kReadLimit), ERROR_SUCCESS);
    EXPECT_TRUE(fileExists("log.txt"));
    EXPECT_FALSE(fileExists("C:\\Work")) << "a folder is no file";
}

struct ErrorCase {
    const char* what;
    std::function<DWORD()> call;
    DWORD expected;
};

TEST(Files, ErrorsAreTheWindowsOnes) {
    TempMachine m;
    m.writeFile("C:\\Data\\ro.txt", "kept");
    m.writeFile("C:\\Data\\Full\\x.txt", "x");
    ASSERT_EQ(setFileAttributes("C:\\Data\\ro.txt", FILE_ATTRIBUTE_READONLY), ERROR_SUCCESS);
    std::string bytes = "untouched";
    const ErrorCase cases[] = {
        {"read missing file", [&] { return readFile("C:\\Data\\none.txt", &bytes, nullptr, kReadLimit); },
         ERROR_FILE_NOT_FOUND},
        {"read in missing folder", [&] { return readFile("C:\\NoFolder\\x.txt", &bytes, nullptr, kReadLimit); },
         ERROR_PATH_NOT_FOUND},
        {"read a folder", [&] { return readFile("C:\\Data", &bytes, nullptr, kReadLimit); }, ERROR_ACCESS_DENIED},
        {"read unknown drive", [&] { return readFile("Q:\\x.txt", &bytes, nullptr, kReadLimit); },
         ERROR_PATH_NOT_FOUND},
        {"read more than the limit", [&] { return readFile("C:\\Data\\ro.txt", &bytes, nullptr, 3); },
         ERROR_FILE_TOO_LARGE},
        {"write into missing folder", [&] { return writeFile("C:\\NoFolder\\x.txt", "y"); }, ERROR_PATH_NOT_FOUND},
        {"write over read-only", [&] { return writeFile("C:\\Data\\ro.txt", "y"); }, ERROR_ACCESS_DENIED},
        {"append to read-only", [&] { return appendFile("C:\\Data\\ro.txt", "y"); }, ERROR_ACCESS_DENIED},
        {"write over a folder", [&] { return writeFile("C:\\Data\\Full", "y"); }, ERROR_ACCESS_DENIED},
        {"name with colon", [&] { return writeFile("C:\\Data\\a:b.txt", "y"); }, ERROR_INVALID_NAME},
        {"name with star", [&] { return appendFile("C:\\Data\\a*.txt", "y"); }, ERROR_INVALID_NAME},
        {"name with control char", [&] { return writeFile("C:\\Data\\a\tb", "y"); }, ERROR_INVALID_NAME},
        {"delete read-only", [&] { return deleteFile("C:\\Data\\ro.txt"); }, ERROR_ACCESS_DENIED},
        {"delete a folder", [&] { return deleteFile("C:\\Data\\Full"); }, ERROR_ACCESS_DENIED},
        {"delete missing", [&] { return deleteFile("C:\\Data\\none.txt"); }, ERROR_FILE_NOT_FOUND},
        {"create existing folder", [&] { return createFolder("C:\\Data"); }, ERROR_ALREADY_EXISTS},
        {"create folder without parent", [&] { return createFolder("C:\\A\\B"); }, ERROR_PATH_NOT_FOUND},
        {"remove full folder", [&] { return removeFolder("C:\\Data\\Full"); }, ERROR_DIR_NOT_EMPTY},
        {"remove a file as folder", [&] { return removeFolder("C:\\Data\\ro.txt"); }, ERROR_DIRECTORY},
        {"copy onto existing, fail", [&] { return copyFile("C:\\Data\\Full\\x.txt", "C:\\Data\\ro.txt", true); },
         ERROR_FILE_EXISTS},
        {"copy onto read-only", [&] { return copyFile("C:\\Data\\Full\\x.txt", "C:\\Data\\ro.txt", false); },
         ERROR_ACCESS_DENIED},
        {"move onto existing", [&] { return moveFile("C:\\Data\\Full\\x.txt", "C:\\Data\\ro.txt", false); },
         ERROR_ALREADY_EXISTS},
        {"move missing", [&] { return moveFile("C:\\Data\\none", "C:\\Data\\y", false); }, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(bytes, "untouched") << "a failed read leaves the buffer alone";
    EXPECT_EQ(m.readFile("C:\\Data\\ro.txt"), "kept");
    EXPECT_TRUE(fileExists("C:\\Data\\Full\\x.txt"));
    EXPECT_EQ(fileErrorText(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified.");
    EXPECT_EQ(fileErrorText(ERROR_DIR_NOT_EMPTY), "The directory is not empty.");
}

TEST(Files, MoveCopyAndDelete) {
    TempMachine m;
    m.writeFile("C:\\Src\\a.txt", "A");
    m.writeFile("C:\\Src\\b.txt", "B");
    ASSERT_EQ(createFolder("C:\\Dst"), ERROR_SUCCESS);
    ASSERT_EQ(setFileAttributes("C:\\Src\\a.txt", FILE_ATTRIBUTE_HIDDEN), ERROR_SUCCESS);

    ASSERT_EQ(copyFile("C:\\Src\\a.txt", "C:\\Dst\\a.txt", true), ERROR_SUCCESS);
    DWORD attributes = 0;
    ASSERT_EQ(getFileAttributes("C:\\Dst\\a.txt", &attributes), ERROR_SUCCESS);
    EXPECT_EQ(attributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN) << "a copy keeps hidden";
    EXPECT_EQ(m.readFile("C:\\Dst\\a.txt"), "A");

    ASSERT_EQ(moveFile("C:\\Src\\b.txt", "C:\\Dst\\a.txt", true), ERROR_SUCCESS);  // replaced
    EXPECT_EQ(m.readFile("C:\\Dst\\a.txt"), "B");
    EXPECT_FALSE(fileExists("C:\\Src\\b.txt"));

    // A rename of the case alone.
    ASSERT_EQ(moveFile("C:\\Dst\\a.txt", "C:\\Dst\\A.TXT", false), ERROR_SUCCESS);
    EXPECT_EQ(list("C:\\Dst\\*", FIND_FILES), std::vector<std::string>{"A.TXT"});

    // A folder moves whole.
    ASSERT_EQ(moveFile("C:\\Dst", "C:\\Moved", false), ERROR_SUCCESS);
    EXPECT_TRUE(fileExists("C:\\Moved\\a.txt"));
    ASSERT_EQ(deleteFile("C:\\Moved\\a.txt"), ERROR_SUCCESS);
    ASSERT_EQ(removeFolder("C:\\Moved"), ERROR_SUCCESS);
    EXPECT_FALSE(isDirectory("C:\\Moved"));
}

TEST(Files, ACopiedProgramStillRuns) {
    TempMachine m;
    m.writeFile("C:\\Media\\tool.exe", "#!/bin/sh\nexit 7\n", true);
    m.writeFile("C:\\Media\\readme.txt", "text");
    ASSERT_EQ(createFolder("C:\\Work"), ERROR_SUCCESS);
    ASSERT_EQ(copyFile("C:\\Media\\tool.exe", "C:\\Work\\tool.exe", false), ERROR_SUCCESS);
    ASSERT_EQ(copyFile("C:\\Media\\readme.txt", "C:\\Work\\readme.txt", false), ERROR_SUCCESS);
    StartInfo start;
    start.commandLine = "C:\\Work\\tool.exe";
    const ProcessResult run = createProcess(start);
    ASSERT_TRUE(run.started) << "error " << run.error;
    EXPECT_EQ(run.exitCode, 7u);
    EXPECT_EQ(::access(m.host("C:\\Work\\readme.txt").c_str(), X_OK), -1) << "a text stays a text";
}

TEST(Files, CopiesAndMovesHaveNoSizeLimit) {
    // Larger than what a whole-file read takes: a copy streams the bytes.
    TempMachine m;
    m.writeFile("C:\\Big\\readme.txt", "x");
    const std::string big = m.host("C:\\Big\\image.bin");
    const off_t size = 17 * 1024 * 1024 + 5;
    {
        FILE* f = std::fopen(big.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fseek(f, size - 4, SEEK_SET), 0);
        ASSERT_EQ(std::fwrite("tail", 1, 4, f), 4u);
        std::fclose(f);
    }
    ASSERT_EQ(copyFile("C:\\Big\\image.bin", "C:\\Big\\copy.bin", true), ERROR_SUCCESS);
    struct stat st {};
    ASSERT_EQ(::stat(m.host("C:\\Big\\copy.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
    FILE* f = std::fopen(m.host("C:\\Big\\copy.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char tail[5] = {};
    ASSERT_EQ(std::fseek(f, size - 4, SEEK_SET), 0);
    ASSERT_EQ(std::fread(tail, 1, 4, f), 4u);
    std::fclose(f);
    EXPECT_STREQ(tail, "tail");
    EXPECT_EQ(hostEntries(m.host("C:\\Big")).size(), 3u) << "no temporary left beside the copy";

    // A drive that cannot hold it refuses the copy before writing anything.
    ASSERT_EQ(addDrive('E', DRIVE_FIXED, 1024 * 1024), "");
    ASSERT_EQ(createFolder("E:\\Target"), ERROR_SUCCESS);
    EXPECT_EQ(copyFile("C:\\Big\\image.bin", "E:\\Target\\image.bin", false), ERROR_DISK_FULL);
    EXPECT_TRUE(hostEntries(m.host("E:\\Target")).empty());
}

TEST(Files, CreateFoldersMakesEveryMissingLevel) {
    TempMachine m;
    ASSERT_EQ(createFolders("C:\\One\\Two\\Three\\"), ERROR_SUCCESS);
    EXPECT_TRUE(isDirectory("C:\\One\\Two\\Three"));
    EXPECT_EQ(createFolders("C:\\One\\Two"), ERROR_SUCCESS) << "existing folders are success";
    m.writeFile("C:\\One\\file", "x");
    EXPECT_EQ(createFolders("C:\\One\\file\\Sub"), ERROR_ALREADY_EXISTS) << "a file in the way";
    ASSERT_EQ(createFolder("C:\\Private", true), ERROR_SUCCESS);
    struct stat st {};
    ASSERT_EQ(stat(m.host("C:\\Private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Who owns a folder, links to one included, and closing one to its owner
// alone.
TEST(Files, FolderOwnersAndFoldersClosedToOthers) {
    TempMachine m;
    ASSERT_EQ(createFolder("C:\\Mine"), ERROR_SUCCESS);
    ASSERT_EQ(chmod(m.host("C:\\Mine").c_str(), 0777), 0);
    m.writeFile("C:\\file.txt", "x");
    // A folder another user owns: root makes one; anyone else has /usr/share.
    std::string foreign = "/usr/share";
    if (geteuid() == 0) {
        ASSERT_EQ(createFolder("C:\\Theirs"), ERROR_SUCCESS);
        foreign = m.host("C:\\Theirs");
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(symlink(m.host("C:\\Mine").c_str(), m.host("C:\\ToMine").c_str()), 0);
    ASSERT_EQ(symlink(foreign.c_str(), m.host("C:\\ToTheirs").c_str()), 0);
    ASSERT_EQ(symlink(m.host("C:\\gone").c_str(), m.host("C:\\Dangling").c_str()), 0);
    const std::pair<const char*, FolderOwner> cases[] = {
        {"C:\\Missing", FolderOwner::None},        {"C:\\NoFolder\\Missing", FolderOwner::None},
        {"C:\\mine", FolderOwner::CurrentUser},    {"C:\\ToMine", FolderOwner::CurrentUser},
        {"C:\\ToTheirs", FolderOwner::OtherUser},  {"C:\\file.txt", FolderOwner::NotAFolder},
        {"C:\\Dangling", FolderOwner::NotAFolder},
    };
    for (const auto& [path, owner] : cases) EXPECT_EQ(folderOwner(path), owner) << path;
    if (geteuid() == 0) {
        EXPECT_EQ(folderOwner("C:\\Theirs"), FolderOwner::OtherUser);
        // Whoever owns a link can point it elsewhere: another's link to a
        // folder of ours is not ours.
        ASSERT_EQ(symlink(m.host("C:\\Mine").c_str(), m.host("C:\\TheirLink").c_str()), 0);
        ASSERT_EQ(lchown(m.host("C:\\TheirLink").c_str(), 65534, 65534), 0);
        EXPECT_EQ(folderOwner("C:\\TheirLink"), FolderOwner::OtherUser);
    }

    ASSERT_EQ(restrictFolderToOwner("C:\\MINE"), ERROR_SUCCESS);
    struct stat st {};
    ASSERT_EQ(stat(m.host("C:\\Mine").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(restrictFolderToOwner("C:\\file.txt"), ERROR_DIRECTORY);
    EXPECT_EQ(restrictFolderToOwner("C:\\Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(restrictFolderToOwner("C:\\NoFolder\\Missing"), ERROR_PATH_NOT_FOUND);
}

TEST(Files, AttributesTravelWithTheFileAndVanishWithIt) {
    TempMachine m;
    m.writeFile("C:\\A\\f.txt", "x");
    DWORD a = 0;
    ASSERT_EQ(getFileAttributes("C:\\A\\f.txt", &a), ERROR_SUCCESS);
    EXPECT_EQ(a, FILE_ATTRIBUTE_ARCHIVE);
    ASSERT_EQ(getFileAttributes("C:\\A", &a), ERROR_SUCCESS);
    EXPECT_EQ(a, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(getFileAttributes("C:\\A\\none", &a), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(a, INVALID_FILE_ATTRIBUTES);

    const DWORD all = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    ASSERT_EQ(setFileAttributes("C:\\A\\f.txt", all), ERROR_SUCCESS);
    ASSERT_EQ(getFileAttributes("C:\\A\\f.txt", &a), ERROR_SUCCESS);
    EXPECT_EQ(a, all | FILE_ATTRIBUTE_ARCHIVE);
    struct stat st {};
    ASSERT_EQ(stat(m.host("C:\\A\\f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only is the host file without write permission";

    // Renamed: still hidden and system. Read-only is dropped before a delete.
    ASSERT_EQ(moveFile("C:\\A\\f.txt", "C:\\A\\g.txt", false), ERROR_SUCCESS);
    ASSERT_EQ(getFileAttributes("C:\\A\\g.txt", &a), ERROR_SUCCESS);
    EXPECT_EQ(a, all | FILE_ATTRIBUTE_ARCHIVE);
    ASSERT_EQ(setFileAttributes("C:\\A\\g.txt", FILE_ATTRIBUTE_NORMAL), ERROR_SUCCESS);
    ASSERT_EQ(deleteFile("C:\\A\\g.txt"), ERROR_SUCCESS);
    m.writeFile("C:\\A\\g.txt", "new");
    ASSERT_EQ(getFileAttributes("C:\\A\\g.txt", &a), ERROR_SUCCESS);
    EXPECT_EQ(a, FILE_ATTRIBUTE_ARCHIVE) << "a new file under the old name is not hidden";

    // Folders can be hidden too.
    ASSERT_EQ(setFileAttributes("C:\\A", FILE_ATTRIBUTE_HIDDEN), ERROR_SUCCESS);
    ASSERT_EQ(getFileAttributes("C:\\A", &a), ERROR_SUCCESS);
    EXPECT_EQ(a, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
}

struct WildcardCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(Files, WildcardsFollowTheFileSystemsRules) {
    const WildcardCase cases[] = {
        {"*", "setup.exe", true},
        {"*.*", "README", true},  // every name, also without a dot
        {"*.", "README", true},   // names without a dot only
        {"*.", "setup.exe", false},
        {"*.exe", "SETUP.EXE", true},       // case ignored
        {"setup?.exe", "setup.exe", true},  // '?' may match nothing before a dot
        {"setup?.exe", "setup1.exe", true},
        {"setup?.exe", "setup12.exe", false},
        {"a?", "a", true},  // ... or at the end
        {"a?", "ab", true},
        {"a?", "abc", false},
        {"*.txt", "a.b.txt", true},
        {"*.b", "a.b.txt", false},
        {"a*.dll", "abc.dll", true},
        {"ab*.dll", "abc.dll", true},
        {"*.dll", "abc.dll.bak", false},
        {"x.exe", "X.Exe", true},  // no wildcard: the name itself, any case
        {"x.exe", "xx.exe", false},
        {"caf\xc3\xa9.txt", "CAF\xc3\x89.TXT", true},  // Latin-1 letters fold too
        {"$*$", "$NtUninstallKB1$", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
    }
}

TEST(Files, ListingsComeInNtfsOrderWithHiddenAndSystemLeftOut) {
    TempMachine m;
    for (const char* name : {"b.txt", "_a.txt", "A.dll", "c.TXT", "hidden.txt", "sys.txt", "Zeta"}) {
        m.writeFile(std::string("C:\\L\\") + name, "x");
    }
    ASSERT_EQ(createFolder("C:\\L\\Sub"), ERROR_SUCCESS);
    ASSERT_EQ(createFolder("C:\\L\\HiddenSub"), ERROR_SUCCESS);
    ASSERT_EQ(setFileAttributes("C:\\L\\hidden.txt", FILE_ATTRIBUTE_HIDDEN), ERROR_SUCCESS);
    ASSERT_EQ(setFileAttributes("C:\\L\\sys.txt", FILE_ATTRIBUTE_SYSTEM), ERROR_SUCCESS);
    ASSERT_EQ(setFileAttributes("C:\\L\\HiddenSub", FILE_ATTRIBUTE_HIDDEN), ERROR_SUCCESS);

    // Upper-case collation: '_' (0x5F) sorts after the letters.
    EXPECT_EQ(list("C:\\L\\*", FIND_FILES), (std::vector<std::string>{"A.dll", "b.txt", "c.TXT", "Zeta", "_a.txt"}));
    EXPECT_EQ(list("C:\\L\\*.txt", FIND_FILES), (std::vector<std::string>{"b.txt", "c.TXT", "_a.txt"}));
    EXPECT_EQ(list("C:\\L\\*.*", FIND_FOLDERS), (std::vector<std::string>{"Sub"}));
    EXPECT_EQ(list("C:\\L\\*.*", FIND_FILES | FIND_FOLDERS | FIND_DOT_ENTRIES),
              (std::vector<std::string>{".", "..", "A.dll", "b.txt", "c.TXT", "Sub", "Zeta", "_a.txt"}));
    EXPECT_EQ(list("C:\\L\\*.txt", FIND_FILES | FIND_HIDDEN),
              (std::vector<std::string>{"b.txt", "c.TXT", "hidden.txt", "_a.txt"}));
    EXPECT_EQ(list("C:\\L\\*", FIND_EVERYTHING),
              (std::vector<std::string>{".", "..", "A.dll", "b.txt", "c.TXT", "hidden.txt", "HiddenSub", "Sub",
                                        "sys.txt", "Zeta", "_a.txt"}));

    // The root of a drive has no "." and "..".
    EXPECT_EQ(list("C:\\*", FIND_FOLDERS | FIND_DOT_ENTRIES | FIND_HIDDEN | FIND_SYSTEM).front(), "L");

    // Relative patterns, a missing folder, an empty name pattern.
    ASSERT_TRUE(setCurrentDirectory("C:\\L"));
    EXPECT_EQ(list("a.*", FIND_FILES), std::vector<std::string>{"A.dll"});
    EXPECT_EQ(list("C:a.*", FIND_FILES), std::vector<std::string>{"A.dll"});
    std::vector<FindData> found;
    EXPECT_EQ(findFiles("C:\\Missing\\*", FIND_EVERYTHING, &found), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(findFiles("C:\\L\\", FIND_EVERYTHING, &found), ERROR_SUCCESS);
    EXPECT_TRUE(found.empty());

    // Entries carry their data.
    ASSERT_EQ(findFiles("C:\\L\\b.txt", FIND_FILES, &found), ERROR_SUCCESS);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size, 1u);
    EXPECT_EQ(found[0].attributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_GE(found[0].lastWriteTime.year, 2000);
}

TEST(Files, WalkGoesDepthFirstAndEnds) {
    TempMachine m;
    m.writeFile("C:\\W\\b\\inner.txt", "x");
    m.writeFile("C:\\W\\a.txt", "x");
    m.writeFile("C:\\W\\c\\d\\deep.txt", "x");
    m.writeFile("C:\\W\\h\\secret.txt", "x");
    ASSERT_EQ(setFileAttributes("C:\\W\\h", FILE_ATTRIBUTE_HIDDEN), ERROR_SUCCESS);
    // A link back to the top would make a naive walk endless.
    ASSERT_EQ(symlink(m.host("C:\\W").c_str(), (m.host("C:\\W\\c") + "/loop").c_str()), 0);

    std::vector<std::string> seen;
    walkFolder("C:\\W", FIND_FILES | FIND_FOLDERS, [&](const std::string& path, const FindData&) {
        seen.push_back(path);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"C:\\W\\a.txt", "C:\\W\\b", "C:\\W\\b\\inner.txt", "C:\\W\\c",
                                              "C:\\W\\c\\d", "C:\\W\\c\\d\\deep.txt", "C:\\W\\c\\loop"}));
    seen.clear();
    walkFolder("C:\\W", FIND_FILES | FIND_HIDDEN, [&](const std::string& path, const FindData&) {
        seen.push_back(path);
        return path.find("deep") == std::string::npos;  // stops there
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"C:\\W\\a.txt", "C:\\W\\b\\inner.txt", "C:\\W\\c\\d\\deep.txt"}));
}

TEST(Files, APlainNameIsFoundByItsPathAsAListingFindsIt) {
    TempMachine m;
    m.writeFile("C:\\P\\Setup.EXE", "x");
    m.writeFile("C:\\P\\hidden.exe", "x");
    ASSERT_EQ(setFileAttributes("C:\\P\\hidden.exe", FILE_ATTRIBUTE_HIDDEN), ERROR_SUCCESS);
    ASSERT_EQ(createFolder("C:\\P\\Folder"), ERROR_SUCCESS);
    ASSERT_EQ(mkfifo(m.host("C:\\P\\pipe").c_str(), 0600), 0);
    // No wildcard: the entry of that name, written as it is on disk.
    EXPECT_EQ(list("C:\\P\\setup.exe", FIND_FILES), std::vector<std::string>{"Setup.EXE"});
    EXPECT_EQ(list("C:\\P\\setup.exe", FIND_FOLDERS), std::vector<std::string>{});
    EXPECT_EQ(list("C:\\P\\folder", FIND_FOLDERS), std::vector<std::string>{"Folder"});
    EXPECT_EQ(list("C:\\P\\hidden.exe", FIND_FILES), std::vector<std::string>{});
    EXPECT_EQ(list("C:\\P\\hidden.exe", FIND_FILES | FIND_HIDDEN), std::vector<std::string>{"hidden.exe"});
    EXPECT_EQ(list("C:\\P\\missing.exe", FIND_EVERYTHING), std::vector<std::string>{});
    EXPECT_EQ(list("C:\\P\\pipe", FIND_EVERYTHING), std::vector<std::string>{});
    // The same answers as the listing that reads the folder.
    EXPECT_EQ(list("C:\\P\\setup.ex?", FIND_FILES), std::vector<std::string>{"Setup.EXE"});
    EXPECT_EQ(list("C:\\P\\pip*", FIND_EVERYTHING), std::vector<std::string>{});
}

TEST(Files, AWalkNeverEntersALinkToAFolderThatHoldsIt) {
    TempMachine m;
    m.writeFile("C:\\W\\a\\file.txt", "x");
    // The host's root holds every folder; so does the machine's own.
    ASSERT_EQ(symlink("/", (m.host("C:\\W\\a") + "/root").c_str()), 0);
    ASSERT_EQ(symlink(m.root().c_str(), (m.host("C:\\W") + "/machine").c_str()), 0);
    std::vector<std::string> seen;
    walkFolder("C:\\W", FIND_FILES | FIND_FOLDERS, [&](const std::string& path, const FindData&) {
        seen.push_back(path);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"C:\\W\\a", "C:\\W\\a\\file.txt", "C:\\W\\a\\root", "C:\\W\\machine"}));
}

}  // namespace
