// Scan media apart from the window: which files count as installers, the
// order of the walk, Windows paths, folders that cannot be read, folder
// links that lead back into the walk, and the document a scan builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/init.h>

#include "simwin/paths.h"
#include "simwin/test_machine.h"

#include "media_scan.h"
#include "qvn_exception.h"
#include "xml_data.h"

using namespace quorvane;

namespace {

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

std::string U8(const wxString& text) { return std::string(text.utf8_str()); }

Strings ToStrings(const wxArrayString& array) {
    Strings out;
    for (const wxString& text : array) out.push_back(U8(text));
    return out;
}

Strings Sorted(Strings values) {
    std::sort(values.begin(), values.end());
    return values;
}

size_t IndexOf(const Strings& values, const std::string& value) {
    return static_cast<size_t>(std::find(values.begin(), values.end(), value) - values.begin());
}

// A toolkit assertion is a failure of the test, not a message on stderr.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE() << "wx assertion at " << U8(file) << ":" << line << " in " << U8(func) << ": " << U8(cond) << " "
                  << U8(msg);
}

class MediaScanTest : public ::testing::Test {
protected:
    void SetUp() override { m_previousHandler = wxSetAssertHandler(FailOnAssert); }
    void TearDown() override { wxSetAssertHandler(m_previousHandler); }

    // Creates empty files (Windows paths on the machine).
    void Touch(const Strings& windowsPaths) {
        for (const std::string& path : windowsPaths) m_machine.writeFile(path, "");
    }

    wxInitializer m_wx;
    simwin::testing::TempMachine m_machine;
    wxAssertHandler_t m_previousHandler = nullptr;
};

// ----- Which names count as installers -------------------------------------------

struct NameCase {
    const char* name;
    bool found;
};

class InstallerNameTest : public MediaScanTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(InstallerNameTest, IsFoundByTheWalkWhenItEndsInAnInstallerExtension) {
    const NameCase& c = GetParam();
    const std::string path = std::string("C:\\media\\") + c.name;
    // Made on the host as named: Windows itself would drop a trailing blank.
    m_machine.writeFile("C:\\media\\readme.first", "");
    std::FILE* file = std::fopen((m_machine.host("C:\\media") + "/" + c.name).c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const Strings found = ToStrings(FindInstallerFiles(wxS("C:\\media")));
    if (c.found)
        EXPECT_EQ(found, Strings{path});
    else
        EXPECT_EQ(found, Strings{});
}

INSTANTIATE_TEST_SUITE_P(Names, InstallerNameTest,
                         ::testing::Values(
                             // Every installer kind, in lower case.
                             NameCase{"setup.exe", true}, NameCase{"tool.pl", true}, NameCase{"config.vbs", true},
                             NameCase{"package.msi", true}, NameCase{"install.bat", true},
                             NameCase{"install.cmd", true}, NameCase{"prepare.ps1", true},
                             // Letter case of the extension does not matter; the name keeps its own.
                             NameCase{"SETUP.EXE", true}, NameCase{"Prepare.Ps1", true}, NameCase{"Run.CMD", true},
                             NameCase{"Package.mSi", true},
                             // The extension must end the name.
                             NameCase{"setup.exe.bak", false}, NameCase{"package.msix", false},
                             NameCase{"prepare.ps", false}, NameCase{"setup.exe ", false},
                             NameCase{"setup.exe~", false}, NameCase{"setupexe", false}, NameCase{"setup_exe", false},
                             NameCase{"readme.txt", false}, NameCase{"notes.pdf", false},
                             // Nothing before the dot: the folder part of the path stands in for it.
                             NameCase{".exe", true},
                             // Hidden (dot) files count like any other.
                             NameCase{".hidden.bat", true}),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name + "_" + std::to_string(info.index);
                         });

TEST_F(MediaScanTest, TraverserKeepsMatchingPathsAsReportedAndAlwaysContinues) {
    wxArrayString files;
    DirTraverser traverser(files);
    EXPECT_EQ(traverser.OnFile(wxS("/media/Disk1/SETUP.EXE")), wxDIR_CONTINUE);
    EXPECT_EQ(traverser.OnFile(wxS("/media/Disk1/readme.txt")), wxDIR_CONTINUE);
    // A folder named like an installer does not make its files installers.
    EXPECT_EQ(traverser.OnFile(wxS("/media/setup.exe/readme.txt")), wxDIR_CONTINUE);
    EXPECT_EQ(traverser.OnFile(wxS("/media/Tools/Check.Vbs")), wxDIR_CONTINUE);
    EXPECT_EQ(traverser.OnDir(wxS("/media/Disk1")), wxDIR_CONTINUE);

    const Strings expected{"/media/Disk1/SETUP.EXE", "/media/Tools/Check.Vbs"};
    EXPECT_EQ(ToStrings(traverser.GetFiles()), expected);
    // The paths go into the caller's array.
    EXPECT_EQ(ToStrings(files), expected);
}

// ----- The walk ---------------------------------------------------------------------

TEST_F(MediaScanTest, SubfoldersComeBeforeTheFolderOwnFilesAtEveryLevel) {
    Touch({"C:\\media\\root.exe", "C:\\media\\readme.txt", "C:\\media\\Disk1\\first.msi",
           "C:\\media\\Disk1\\Deeper\\second.bat", "C:\\media\\Disk1\\Deeper\\notes.txt", "C:\\media\\Disk2\\third.ps1",
           "C:\\media\\Disk2\\fourth.cmd", "C:\\media\\.hidden\\fifth.pl", "C:\\media\\Empty\\nothing.txt"});
    const Strings found = ToStrings(FindInstallerFiles(wxS("C:\\media")));

    EXPECT_EQ(Sorted(found),
              Sorted({"C:\\media\\root.exe", "C:\\media\\Disk1\\first.msi", "C:\\media\\Disk1\\Deeper\\second.bat",
                      "C:\\media\\Disk2\\third.ps1", "C:\\media\\Disk2\\fourth.cmd", "C:\\media\\.hidden\\fifth.pl"}));
    // The chosen folder's own file comes last; inside Disk1 the subfolder's
    // file comes before Disk1's own.
    EXPECT_EQ(found.back(), "C:\\media\\root.exe");
    EXPECT_LT(IndexOf(found, "C:\\media\\Disk1\\Deeper\\second.bat"), IndexOf(found, "C:\\media\\Disk1\\first.msi"));
    // Each folder is walked completely before the next one begins.
    const size_t third = IndexOf(found, "C:\\media\\Disk2\\third.ps1");
    const size_t fourth = IndexOf(found, "C:\\media\\Disk2\\fourth.cmd");
    EXPECT_EQ(std::max(third, fourth) - std::min(third, fourth), 1u);
    const size_t first = IndexOf(found, "C:\\media\\Disk1\\first.msi");
    const size_t second = IndexOf(found, "C:\\media\\Disk1\\Deeper\\second.bat");
    EXPECT_EQ(first - second, 1u);
}

TEST_F(MediaScanTest, PathsComeOutInWindowsFormWhereverTheFolderLies) {
    Touch({"C:\\Media Disk\\Setup Files\\My Setup.EXE"});
    // The folder is named in another letter case, as Windows allows; the
    // paths carry the names as they are on disk.
    EXPECT_EQ(ToStrings(FindInstallerFiles(wxS("c:\\MEDIA DISK"))),
              Strings{"C:\\Media Disk\\Setup Files\\My Setup.EXE"});
    EXPECT_EQ(ToStrings(FindInstallerFiles(wxS("C:\\Media Disk\\"))),
              Strings{"C:\\Media Disk\\Setup Files\\My Setup.EXE"});

    // A folder of the host outside the machine's drives is reached as Z:.
    const fs::path outside = fs::path(m_machine.root()).parent_path() / ("h9-media-" + std::to_string(::getpid()));
    fs::create_directories(outside / "tools");
    {
        std::FILE* f = std::fopen((outside / "tools" / "agent.msi").c_str(), "w");
        std::fclose(f);
    }
    const std::string windowsFolder = simwin::toWindowsPath(outside.string());
    ASSERT_EQ(windowsFolder.rfind("Z:\\", 0), 0u) << windowsFolder;
    EXPECT_EQ(ToStrings(FindInstallerFiles(wxString::FromUTF8(windowsFolder))),
              Strings{windowsFolder + "\\tools\\agent.msi"});
    fs::remove_all(outside);
}

TEST_F(MediaScanTest, NamesOutsideAsciiSurviveTheWalk) {
    const std::string path =
        "C:\\media\\\xC3\x9C"
        "bersetzung\\K\xC3\xB6ln-Setup.exe";
    Touch({path});
    EXPECT_EQ(ToStrings(FindInstallerFiles(wxS("C:\\media"))), Strings{path});
}

TEST_F(MediaScanTest, AFolderThatCannotBeOpenedScansAsEmpty) {
    Touch({"C:\\media\\notes.txt"});
    fs::create_directory_symlink(m_machine.host("C:\\nowhere"), m_machine.host("C:\\dangling"));
    for (const char* folder :
         {"C:\\missing", "C:\\media\\notes.txt", "C:\\dangling", "Q:\\media", "", "\\\\server\\share\\media"})
        EXPECT_EQ(ToStrings(FindInstallerFiles(wxString::FromUTF8(folder))), Strings{}) << "folder '" << folder << "'";
}

TEST_F(MediaScanTest, AFolderWithoutInstallersScansAsEmpty) {
    Touch({"C:\\media\\readme.txt", "C:\\media\\docs\\manual.pdf"});
    EXPECT_EQ(ToStrings(FindInstallerFiles(wxS("C:\\media"))), Strings{});
}

// Removes a tree below an open folder without ever naming a full path, so
// that paths longer than the system allows can go too.
void RemoveAt(int parentFd, const char* name) {
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) {
        ::unlinkat(parentFd, name, 0);
        return;
    }
    if (DIR* dir = ::fdopendir(::dup(fd))) {
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        ::closedir(dir);
        for (const std::string& child : names) RemoveAt(fd, child.c_str());
    }
    ::close(fd);
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

TEST_F(MediaScanTest, ASubfolderThatCannotBeOpenedIsPassedOver) {
    // A folder whose full path is longer than the system accepts cannot be
    // opened, not even by an administrator.
    Touch({"C:\\media\\top.exe", "C:\\media\\deep\\near.bat"});
    const std::string longName(250, 'd');
    int fd = ::open(m_machine.host("C:\\media\\deep").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < 18; ++level) {
        ASSERT_EQ(::mkdirat(fd, longName.c_str(), 0755), 0) << std::strerror(errno);
        const int child = ::openat(fd, longName.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(child, 0);
        fd = child;
    }
    const int file = ::openat(fd, "unreachable.exe", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);

    const Strings found = ToStrings(FindInstallerFiles(wxS("C:\\media")));
    EXPECT_EQ(found, (Strings{"C:\\media\\deep\\near.bat", "C:\\media\\top.exe"}));

    const int deep = ::open(m_machine.host("C:\\media\\deep").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(deep, 0);
    RemoveAt(deep, longName.c_str());
    ::close(deep);
}

// ----- Folder links --------------------------------------------------------------------

TEST_F(MediaScanTest, ALinkBackToAnEnclosingFolderIsNotFollowed) {
    Touch({"C:\\media\\setup.exe", "C:\\media\\Disk1\\agent.msi"});
    fs::create_directory_symlink(m_machine.host("C:\\media"), m_machine.host("C:\\media\\again"));
    fs::create_directory_symlink("..", m_machine.host("C:\\media\\Disk1\\up"));
    fs::create_directory_symlink(".", m_machine.host("C:\\media\\Disk1\\here"));
    // A link to the root of everything encloses the walk as well.
    fs::create_directory_symlink("/", m_machine.host("C:\\media\\Disk1\\root"));

    const Strings found = ToStrings(FindInstallerFiles(wxS("C:\\media")));
    EXPECT_EQ(found, (Strings{"C:\\media\\Disk1\\agent.msi", "C:\\media\\setup.exe"}));
}

TEST_F(MediaScanTest, LinksBetweenSiblingFoldersEndTheWalk) {
    // a leads into b and b back into a: each is entered once through the
    // other, and the walk stops where it would come back.
    Touch({"C:\\media\\a\\alpha.exe", "C:\\media\\b\\bravo.exe"});
    fs::create_directory_symlink("../b", m_machine.host("C:\\media\\a\\to_b"));
    fs::create_directory_symlink("../a", m_machine.host("C:\\media\\b\\to_a"));

    const Strings found = ToStrings(FindInstallerFiles(wxS("C:\\media")));
    EXPECT_EQ(Sorted(found), Sorted({"C:\\media\\a\\alpha.exe", "C:\\media\\a\\to_b\\bravo.exe",
                                     "C:\\media\\b\\bravo.exe", "C:\\media\\b\\to_a\\alpha.exe"}));
}

TEST_F(MediaScanTest, ALinkToAFolderElsewhereIsFollowed) {
    Touch({"C:\\packages\\viewer\\viewer.msi", "C:\\media\\local.bat"});
    fs::create_directory_symlink(m_machine.host("C:\\packages\\viewer"), m_machine.host("C:\\media\\viewer"));
    // A file link is a file like any other.
    fs::create_symlink(m_machine.host("C:\\packages\\viewer\\viewer.msi"), m_machine.host("C:\\media\\copy.msi"));

    const Strings found = ToStrings(FindInstallerFiles(wxS("C:\\media")));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], "C:\\media\\viewer\\viewer.msi");
    EXPECT_EQ(Sorted({found[1], found[2]}), Sorted({"C:\\media\\local.bat", "C:\\media\\copy.msi"}));
}

// ----- The document of a scan ----------------------------------------------------------

// Names of the element children of a node, in order.
Strings ChildNames(const wxXmlNode* node) {
    Strings names;
    for (wxXmlNode* c = XmlData::FirstChildElement(node); c; c = XmlData::NextSiblingElement(c))
        names.push_back(U8(c->GetName()));
    return names;
}

TEST_F(MediaScanTest, ScanBuildsOneNumberedApplicationPerInstaller) {
    Touch({"C:\\media\\Disk1\\agent.msi", "C:\\media\\setup.exe", "C:\\media\\readme.txt"});
    XmlData model;
    ScanMediaFolder(model, wxS("C:\\media"));

    wxXmlNode* root = model.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(U8(root->GetName()), "installer");
    EXPECT_EQ(ChildNames(root), Strings{"applications"});
    wxXmlNode* applications = XmlData::FirstChildElement(root);
    Strings ids;
    Strings paths;
    for (wxXmlNode* app = XmlData::FirstChildElement(applications); app; app = XmlData::NextSiblingElement(app)) {
        EXPECT_EQ(U8(app->GetName()), "app");
        EXPECT_EQ(ChildNames(app), (Strings{"filePath", "install", "installSwitches", "registryKeys"}));
        EXPECT_EQ(U8(model.GetElementContent(wxS("install"), app)), "false");
        ids.push_back(U8(XmlData::GetAppId(app)));
        paths.push_back(U8(model.GetElementContent(wxS("filePath"), app)));
    }
    EXPECT_EQ(ids, (Strings{"1", "2"}));
    EXPECT_EQ(paths, (Strings{"C:\\media\\Disk1\\agent.msi", "C:\\media\\setup.exe"}));
    EXPECT_EQ(model.GetIdCounter(), 2);

    wxArrayString notToInstall;
    model.GetAppIdsNotToInstall(model.GetRoot(), &notToInstall);
    EXPECT_EQ(ToStrings(notToInstall), (Strings{"1", "2"}));
}

TEST_F(MediaScanTest, ScanReplacesTheEarlierDocumentAndNumbersFromOne) {
    Touch({"C:\\first\\one.exe", "C:\\first\\sub\\two.exe", "C:\\second\\three.bat"});
    XmlData model;
    ScanMediaFolder(model, wxS("C:\\first"));
    ScanMediaFolder(model, wxS("C:\\second"));
    wxArrayString ids;
    model.GetAppIdsNotToInstall(model.GetRoot(), &ids);
    ASSERT_EQ(ToStrings(ids), Strings{"1"});
    wxString path;
    model.GetAppFilePath(wxS("1"), path);
    EXPECT_EQ(U8(path), "C:\\second\\three.bat");
}

TEST_F(MediaScanTest, AnEmptyScanGivesADocumentWithoutApplications) {
    XmlData model;
    ScanMediaFolder(model, wxS("C:\\missing"));
    ASSERT_NE(model.GetRoot(), nullptr);
    wxXmlNode* applications = nullptr;
    ASSERT_TRUE(model.FindElement(wxS("applications"), applications));
    EXPECT_EQ(XmlData::FirstChildElement(applications), nullptr);
}

TEST_F(MediaScanTest, AScannedDocumentSavesAsAValidProductFile) {
    Touch({"C:\\media\\setup.exe", "C:\\media\\scripts\\prepare.ps1"});
    ASSERT_TRUE(simwin::createDirectory("C:\\QVN"));
    ASSERT_TRUE(simwin::createDirectory("C:\\lists"));
    XmlData model;
    ScanMediaFolder(model, wxS("C:\\media"));
    model.SaveFile(wxS("C:\\lists\\scanned.xml"), true);
    EXPECT_TRUE(XmlData::ValidateAgainstSchema(wxS("C:\\lists\\scanned.xml")));

    XmlData reopened;
    reopened.AppendFile(wxS("C:\\lists\\scanned.xml"));
    wxArrayString ids;
    reopened.GetAppIdsNotToInstall(reopened.GetRoot(), &ids);
    ASSERT_EQ(ToStrings(ids), (Strings{"1", "2"}));
    wxString first;
    reopened.GetAppFilePath(wxS("1"), first);
    EXPECT_EQ(U8(first), "C:\\media\\scripts\\prepare.ps1");
}

}  // namespace
