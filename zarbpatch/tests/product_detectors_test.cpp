// The product detectors on simulated machines: program files with version
// resources, registry values, drives and COM stand-ins.
#include "product_detectors.h"
#include "detection_fixture.h"

#include "simwin/com.h"
#include "simwin/drives.h"
#include "simwin/environment.h"
#include "simwin/file_version.h"
#include "simwin/machine.h"
#include "simwin/process.h"
#include "simwin/registry.h"

#include <gtest/gtest.h>

namespace {

using namespace zarbpatch;

class Detectors : public test_support::DetectionTest {
protected:
    void file(const std::string& path, const std::string& version) {
        ASSERT_EQ(simwin::writeVersionedProgram(path, version), simwin::ERROR_SUCCESS) << path;
    }
    void registryKey(const std::string& path, const std::string& name = "", const std::string& value = "") {
        simwin::HKEY key = nullptr;
        ASSERT_EQ(simwin::regCreateKeyEx(simwin::HKEY_LOCAL_MACHINE, path, simwin::KEY_ALL_ACCESS, &key),
                  simwin::ERROR_SUCCESS);
        if (!value.empty()) simwin::regSetString(key, name, value);
        simwin::regCloseKey(key);
    }
    void version(const std::string& number, const std::string& servicePack) {
        test_support::SetWindowsVersion(number, servicePack);
    }
};

TEST_F(Detectors, SingleFilesGiveTheirVersionOrTheDefault) {
    EXPECT_EQ(GetJScriptVersion(), "0");
    EXPECT_EQ(GetIISVersion(), "0");
    EXPECT_EQ(GetIEVersion(), "");
    file("C:\\Windows\\system32\\JScript.dll", "5.6.0.8820");
    file("C:\\Windows\\system32\\inetsrv\\inetinfo.exe", "5.1.2600.2180");
    file("C:\\Windows\\system32\\shdocvw.dll", "6.0.2900.2180");
    EXPECT_EQ(GetJScriptVersion(), "5.6.0.8820");
    EXPECT_EQ(GetIISVersion(), "5.1.2600.2180");
    EXPECT_EQ(GetIEVersion(), "6.0.2900.2180");
    machine.writeFile("C:\\Windows\\system32\\JScript.dll", "no version in here");
    EXPECT_EQ(GetJScriptVersion(), "") << "a file without a version resource";
    // The folders come from the environment, read at each call.
    simwin::setEnv("windir", "C:\\WINNT");
    EXPECT_EQ(GetIEVersion(), "");
    simwin::unsetEnv("windir");
}

TEST_F(Detectors, PresenceOfFiles) {
    for (auto* has : {&HasMsxml2, &HasMsxml3, &HasMsxml4, &HasMsxml6, &HasJview}) EXPECT_FALSE(has());
    for (const char* name : {"msxml2.dll", "msxml3.dll", "msxml4.dll", "msxml6.dll", "jview.exe"}) {
        machine.writeFile(std::string("C:\\Windows\\system32\\") + name, "MZ");
    }
    for (auto* has : {&HasMsxml2, &HasMsxml3, &HasMsxml4, &HasMsxml6, &HasJview}) EXPECT_TRUE(has());
}

TEST_F(Detectors, DotNetTheLastFrameworkPresentWins) {
    EXPECT_EQ(GetDotNetVersion(), "0");
    file("C:\\Windows\\Microsoft.NET\\Framework\\v1.0.3705\\Mscorlib.dll", "1.0.3705.6018");
    EXPECT_EQ(GetDotNetVersion(), "1.0.3705.6018");
    // Made by the machine's own tool, as a fixture script would.
    ASSERT_EQ(
        simwin::testing::runHost({simwin::testing::binDir() + "/simwin", "mkpe",
                                  "C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\Mscorlib.dll", "2.0.50727.42"}),
        0u);
    file("C:\\Windows\\Microsoft.NET\\Framework\\v1.1.4322\\Mscorlib.dll", "1.1.4322.2032");
    EXPECT_EQ(GetDotNetVersion(), "2.0.50727.42");
}

TEST_F(Detectors, MdacAtItsPlaceElseTheFirstOnDriveC) {
    EXPECT_EQ(GetMDACVersion(), "0");
    file("C:\\Old\\MSADCOR.DLL", "2.53.6200.0");
    file("C:\\Zed\\msadcor.dll", "2.62.7926.0");
    EXPECT_EQ(GetMDACVersion(), "2.53.6200.0");
    file("C:\\Program Files\\Common Files\\System\\msadc\\MSADCOR.DLL", "2.81.1117.0");
    EXPECT_EQ(GetMDACVersion(), "2.81.1117.0");
}

TEST_F(Detectors, OutlookByItsThreeFoldersThenDriveC) {
    EXPECT_EQ(GetOutlookVersion(), "0");
    file("C:\\Mail\\OUTLOOK.EXE", "9.0.0.6627");
    EXPECT_EQ(GetOutlookVersion(), "9.0.0.6627");
    file("C:\\Program Files\\Microsoft Office\\Office11\\OUTLOOK.exe", "11.0.5608.5606");
    file("C:\\Program Files\\Microsoft Office\\Office10\\OUTLOOK.exe", "10.0.2627.1");
    EXPECT_EQ(GetOutlookVersion(), "10.0.2627.1");
}

TEST_F(Detectors, AVersionAtTheUsualPathDecidesWithoutASearch) {
    file("C:\\Elsewhere\\msimn.exe", "6.0.2800.1106");
    EXPECT_TRUE(HasOutlookExpress6()) << "nothing at the usual path: the copy found counts";
    EXPECT_FALSE(HasOutlookExpress55());
    file("C:\\Program Files\\Outlook Express\\msimn.exe", "5.50.4807.1700");
    EXPECT_FALSE(HasOutlookExpress6()) << "the usual file decides alone";
    EXPECT_TRUE(HasOutlookExpress55());

    file("C:\\Program Files\\MSN Messenger\\Msnmsgr.exe", "6.2.0137");
    EXPECT_TRUE(HasMessenger6());
    EXPECT_FALSE(HasMessenger5());
    EXPECT_FALSE(HasWindowsMessenger4());
    file("C:\\Apps\\Messenger\\msmsgs.exe", "4.7.3001");
    EXPECT_TRUE(HasWindowsMessenger4());
}

TEST_F(Detectors, FrontPageExtensionsAtTheirPlaceOrAnywhereOnC) {
    EXPECT_FALSE(HasFp4awel());
    EXPECT_FALSE(HasFp5awel());
    machine.writeFile("C:\\Program Files\\Common Files\\Microsoft Shared\\web server extensions\\50\\bin\\fp5awel.dll",
                      "MZ");
    machine.writeFile("C:\\Inetpub\\bin\\FP4AWEL.DLL", "MZ");
    EXPECT_TRUE(HasFp4awel());
    EXPECT_TRUE(HasFp5awel());
}

TEST_F(Detectors, InternetExplorer6ServicePack1) {
    EXPECT_FALSE(HasIE6SP1());
    file("C:\\Windows\\system32\\iesetup.dll", "6.0.2600.0");
    EXPECT_FALSE(HasIE6SP1());
    file("C:\\Windows\\system32\\iesetup.dll", "6.0.2800.1106");
    EXPECT_TRUE(HasIE6SP1());
    file("C:\\Windows\\system32\\iesetup.dll", "6.0.2800");
    EXPECT_TRUE(HasIE6SP1());
}

TEST_F(Detectors, Flash6OnWindowsXpOnly) {
    const std::string key = "SOFTWARE\\Classes\\CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}\\InprocServer32";
    version("5.1", "Service Pack 2");
    EXPECT_FALSE(HasFlash6()) << "no control registered";
    registryKey(key, "", "C:\\Windows\\system32\\Macromed\\Flash\\Flash.ocx");
    EXPECT_FALSE(HasFlash6()) << "the file it names is missing";
    file("C:\\Windows\\system32\\Macromed\\Flash\\Flash.ocx", "6.0.79.0");
    EXPECT_TRUE(HasFlash6());
    version("5.0", "Service Pack 4");
    EXPECT_FALSE(HasFlash6()) << "Windows 2000";
    version("5.1", "Service Pack 2");
    file("C:\\Windows\\system32\\Macromed\\Flash\\Flash.ocx", "7.0.19.0");
    EXPECT_FALSE(HasFlash6());
}

TEST_F(Detectors, OfficeByItsRegistryKeys) {
    EXPECT_EQ(GetOfficeVersion(), "0");
    registryKey("SOFTWARE\\Microsoft\\Office\\9.0");
    EXPECT_EQ(GetOfficeVersion(), "9");
    registryKey("SOFTWARE\\Microsoft\\Office\\10.0");
    EXPECT_EQ(GetOfficeVersion(), "10");
    registryKey("SOFTWARE\\Microsoft\\Office\\11.0");
    EXPECT_EQ(GetOfficeVersion(), "11");
    // A 32-bit program reads the 32-bit view, where nothing is registered.
    simwin::setProgramIs32Bit(true);
    EXPECT_EQ(GetOfficeVersion(), "0");
    simwin::setProgramIs32Bit(false);
}

TEST_F(Detectors, SymantecOnEveryDriveWithBothFolderNames) {
    ASSERT_EQ(simwin::addDrive('D', simwin::DRIVE_FIXED, std::nullopt), "");
    EXPECT_EQ(SAVVersionDetect(), "0");
    EXPECT_EQ(log(), "") << "no line when nothing is found";
    file("D:\\Program Files\\Symantec AntiVirus\\rtvscan.exe", "10.0.2.2000");
    EXPECT_EQ(SAVVersionDetect(), "10.0.2.2000") << "after C: was tried with both names";
    file("C:\\Program Files\\Symantec AntiVirus\\rtvscan.exe", "10.1.0.394");
    EXPECT_EQ(SAVVersionDetect(), "10.1.0.394");
    file("C:\\Program Files\\SAV\\rtvscan.exe", "9.0.0.338");
    EXPECT_EQ(SAVVersionDetect(), "9.0.0.338") << "\\SAV first";
    EXPECT_EQ(log(),
              "  SAVVersionDetect found: 10.0.2.2000\r\r\n"
              "  SAVVersionDetect found: 10.1.0.394\r\r\n"
              "  SAVVersionDetect found: 9.0.0.338\r\r\n");
}

// ZarbPatch as the 32-bit program it is, on a 64-bit machine, started from a
// program whose environment names the 64-bit folders: the detectors read
// the (x86) folders, where its products' 32-bit files lie, and never the
// older copies in the 64-bit ones.
TEST_F(Detectors, A32BitProgramOn64BitWindowsReadsThe32BitFolders) {
    struct Restore {
        ~Restore() {
            simwin::setProgramIs32Bit(false);
            unsetenv("ProgramFiles");
            unsetenv("CommonProgramFiles");
        }
    } restore;
    simwin::setSetting("is64bit", "1");
    simwin::setProgramIs32Bit(true);
    setenv("ProgramFiles", "C:\\Program Files", 1);
    setenv("CommonProgramFiles", "C:\\Program Files\\Common Files", 1);
    for (const char* folder : {"C:\\Program Files (x86)", "C:\\Program Files"}) {
        const bool x86 = std::string(folder).find("x86") != std::string::npos;
        file(std::string(folder) + "\\Outlook Express\\msimn.exe", x86 ? "6.0.2900.2180" : "5.50.4807.1700");
        file(std::string(folder) + "\\Common Files\\System\\msadc\\MSADCOR.DLL", x86 ? "2.81.1117.0" : "2.53.6200.0");
        file(std::string(folder) + "\\Symantec AntiVirus\\rtvscan.exe", x86 ? "10.1.0.394" : "9.0.0.338");
    }
    EXPECT_TRUE(HasOutlookExpress6());
    EXPECT_FALSE(HasOutlookExpress55());
    EXPECT_EQ(GetMDACVersion(), "2.81.1117.0");
    EXPECT_EQ(SAVVersionDetect(), "10.1.0.394");
}

TEST_F(Detectors, SqlServerByItsRegistryPathAndFile) {
    EXPECT_EQ(SQLVerDetect(), "0") << "no SQLPath: \\Binn of the current drive";
    machine.writeFile("C:\\Binn\\sqlservr.exe", "MZ");
    EXPECT_EQ(SQLVerDetect(), "");
    registryKey("SOFTWARE\\Microsoft\\MSSQLServer\\Setup", "SQLPath", "C:\\Program Files\\Microsoft SQL Server\\MSSQL");
    EXPECT_EQ(SQLVerDetect(), "0");
    file("C:\\Program Files\\Microsoft SQL Server\\MSSQL\\Binn\\sqlservr.exe", "2000.80.760.0");
    EXPECT_EQ(SQLVerDetect(), "2000.80.760.0");
    EXPECT_EQ(log(),
              "  SQLVerDetect: \\Binn\r\r\n  SQLVerDetect: 0\r\r\n"
              "  SQLVerDetect: \\Binn\r\r\n  SQLVerDetect: \r\r\n"
              "  SQLVerDetect: C:\\Program Files\\Microsoft SQL Server\\MSSQL\\Binn\r\r\n  SQLVerDetect: 0\r\r\n"
              "  SQLVerDetect: C:\\Program Files\\Microsoft SQL Server\\MSSQL\\Binn\r\r\n"
              "  SQLVerDetect: 2000.80.760.0\r\r\n");
}

TEST_F(Detectors, SqlServerServicePackByVersionTable) {
    catalog({{"SQL Server 2000 Gold", "10"},
             {"SQL Server 2000 SP1", "11"},
             {"SQL Server 2000 SP2", "12"},
             {"SQL Server 2000 SP3", "13"},
             {"SQL Server 2000 SP4", "14"},
             {"SQL Server 7.0 Gold", "20"},
             {"SQL Server 7.0 SP1", "21"},
             {"SQL Server 7.0 SP2", "22"},
             {"SQL Server 7.0 SP3", "23"},
             {"SQL Server 7.0 SP4", "24"}});
    registryKey("SOFTWARE\\Microsoft\\MSSQLServer\\Setup", "SQLPath", "C:\\MSSQL");
    const std::pair<const char*, int16_t> cases[] = {
        {"2000.80.194.0", 10}, {"2000.80.383.9", 10},  {"2000.80.384.0", 11},  {"2000.80.534.0", 12},
        {"2000.80.760.0", 13}, {"2000.80.2039.0", 14}, {"2000.80.2187.0", 14}, {"7.00.623", 20},
        {"7.00.699", 21},      {"7.00.842", 22},       {"7.00.961", 23},       {"7.00.1063", 24},
        {"7.00.600", 0},        // below every range: no name
        {"2000.80.100.0", 24},  // below SQL Server 2000: the open-ended 7.0 row
    };
    for (const auto& [sqlVersion, id] : cases) {
        file("C:\\MSSQL\\Binn\\sqlservr.exe", sqlVersion);
        EXPECT_EQ(SQLSPDetect(), id) << sqlVersion;
    }
    ASSERT_TRUE(simwin::deleteFile("C:\\MSSQL\\Binn\\sqlservr.exe") == simwin::ERROR_SUCCESS);
    const std::string before = log();
    EXPECT_EQ(SQLSPDetect(), 0);
    EXPECT_EQ(
        log().substr(before.size()),
        "  SQLVerDetect: C:\\MSSQL\\Binn\r\r\n  SQLVerDetect: 0\r\r\n  SQLSPDetect: 0\r\r\n  SQLSPDetect: \r\r\n");
    EXPECT_TRUE(window.boxes.empty()) << "SQL Server's look-up shows no message";
}

TEST_F(Detectors, MdacServicePackNames) {
    catalog({{"MDAC 2.7 SP1", "31"}, {"MDAC 2.8 Gold", "40"}, {"MDAC 2.7 Gold", "30"}, {"MDAC 2.6 SP2 Refresh", "26"}});
    const std::pair<const char*, int16_t> cases[] = {
        {"2.70.7713.0", 31},
        {"2.80.1022.0", 40},
        {"2.71.9030.0", 30},
        {"2.62.7400.0", 26},
    };
    const std::string usual = "C:\\Program Files\\Common Files\\System\\msadc\\MSADCOR.DLL";
    for (const auto& [mdacVersion, id] : cases) {
        file(usual, mdacVersion);
        EXPECT_EQ(GetMDACServicePackID(), id) << mdacVersion;
    }
    EXPECT_EQ(log(),
              "DetectedMDAC: MDAC 2.7 SP1\r\nDetectedMDAC: MDAC 2.8 Gold\r\nDetectedMDAC: MDAC 2.7 Gold\r\n"
              "DetectedMDAC: MDAC 2.6 SP2 Refresh\r\n");
    EXPECT_TRUE(window.boxes.empty());

    file(usual, "2.53.6200.0");
    EXPECT_EQ(GetMDACServicePackID(), 0);
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "lblNoMDACSPID:Object variable or With block variable not set MDAC 2.5 SP3 ");
    EXPECT_EQ(window.boxes[0].title, "ZARBDST");
}

TEST_F(Detectors, MdacServicePackOfTheLastCopyFound) {
    catalog({{"MDAC 2.8 SP1", "41"}, {"MDAC 2.7 SP1", "31"}});
    file("C:\\A\\MSADCOR.DLL", "2.70.7713.0");
    file("C:\\B\\MSADCOR.DLL", "2.81.1117.0");
    EXPECT_EQ(GetMDACVersion(), "2.70.7713.0") << "the version: the first copy";
    EXPECT_EQ(GetMDACServicePackID(), 41) << "the service pack: the last copy";
}

TEST_F(Detectors, Office2000ServicePackByTheFileFound) {
    catalog({{"Office 2000 Gold", "50"},
             {"Office 2000 Service Pack 1", "51"},
             {"Office 2000 Service Pack 2", "52"},
             {"Office 2000 Service Pack 3", "53"},
             {"Office 2000", "59"}});
    EXPECT_EQ(GetOffice2000ServicePackID(), 50) << "none of the six files: Gold";
    const std::string office = "C:\\Program Files\\Microsoft Office\\Office\\";
    const std::string office9 = "C:\\Program Files\\Microsoft Office\\Office9\\";
    struct Case {
        std::string path, version;
        int16_t id;
    };
    const Case cases[] = {
        {office + "Excel.exe", "9.0.0.3821", 51},     {office + "Excel.exe", "9.0.0.2720", 50},
        {office + "Excel.exe", "9.0.0.4402", 52},     {office + "Excel.exe", "9.0.0.6926", 53},
        {office + "Excel.exe", "9.0.0.8924", 59},  // beyond Service Pack 3: the bare name
        {office9 + "Winword.exe", "9.0.0.3822", 52},  {office9 + "FrontPg.exe", "4.0.2.4426", 52},
        {office9 + "FrontPg.exe", "4.0.2.4427", 59},  {office9 + "Outlook.exe", "9.0.0.2711", 50},
        {office9 + "Powerpnt.exe", "9.0.0.6620", 53}, {office9 + "MSAccess.exe", "9.0.0.2719", 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.version);
        simwin::removeFolder("C:\\Program Files\\Microsoft Office\\Office9");
        for (const char* folder : {"Office", "Office9"}) {
            for (const char* f :
                 {"Excel.exe", "Winword.exe", "MSAccess.exe", "FrontPg.exe", "Outlook.exe", "Powerpnt.exe"}) {
                simwin::deleteFile(std::string("C:\\Program Files\\Microsoft Office\\") + folder + "\\" + f);
            }
        }
        file(c.path, c.version);
        EXPECT_EQ(GetOffice2000ServicePackID(), c.id);
    }
    EXPECT_TRUE(window.boxes.empty());
}

TEST_F(Detectors, Office2000ServicePackLogAndMessage) {
    catalog({});
    file("C:\\Program Files\\Microsoft Office\\Office9\\Winword.exe", "9.0.0.3821");
    EXPECT_EQ(GetOffice2000ServicePackID(), 0);
    const std::string folder = "C:\\Program Files\\Microsoft Office\\Office9";
    EXPECT_EQ(log(), "  GetOffice2000ServicePackID: Checking: " + folder + "\\Excel.exe\r\r\n" +
                         "  GetOffice2000ServicePackID: Checking: " + folder + "\\Winword.exe\r\r\n" +
                         "  DetectedOffice2000SP: Office 2000 Service Pack 1 ver: 9.0.0.3821\r\r\n");
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text,
              "lblNoOffice2000SPID:Object variable or With block variable not set Office 2000 Service Pack 1 ");
}

TEST_F(Detectors, OfficeProgramsByTheirAutomationObjects) {
    auto standin = [&](const std::string& progId, const std::string& programVersion) {
        simwin::ComClassRegistration r;
        r.progId = progId;
        r.server = "C:\\Office\\" + progId + ".exe";
        r.properties["Version"] = programVersion;
        ASSERT_EQ(simwin::registerComClass(r, nullptr), 0u);
        machine.writeFile(r.server, "", true);
    };
    EXPECT_FALSE(HasExcel9()) << "not registered";
    standin("Excel.Application", "9.0");
    standin("Word.Application", "11.0");
    standin("FrontPage.Application", "10.0");
    standin("Publisher.Application", "9.0");
    EXPECT_TRUE(HasExcel9());
    EXPECT_FALSE(HasExcel10());
    EXPECT_FALSE(HasWord9());
    EXPECT_FALSE(HasWord10());
    EXPECT_TRUE(HasWord11());
    EXPECT_FALSE(HasFrontPage9());
    EXPECT_TRUE(HasFrontPage10());
    EXPECT_FALSE(HasFrontPage11());
    EXPECT_TRUE(HasPublisher9());
    EXPECT_FALSE(HasPublisher10());
    EXPECT_FALSE(HasPublisher11());
    EXPECT_EQ(simwin::runningAutomationPrograms(), 0) << "every instance ended with Quit";
    simwin::deleteFile("C:\\Office\\Excel.Application.exe");
    EXPECT_FALSE(HasExcel9()) << "the program is gone, its registration left";
}

TEST_F(Detectors, MediaPlayerByItsControls) {
    EXPECT_FALSE(HasMediaPlayer64());
    EXPECT_EQ(GetMediaPlayerVersion(), "");
    simwin::ComClassRegistration player;
    player.progId = "WMPlayer.OCX";
    player.clsid = "{6BF52A52-394A-11D3-B153-00C04F79FAA6}";
    player.server = "C:\\Windows\\system32\\wmp.dll";
    player.properties["versionInfo"] = "9.0.0.3250";
    ASSERT_EQ(simwin::registerComClass(player, nullptr), 0u);
    EXPECT_EQ(GetMediaPlayerVersion(), "") << "wmp.dll is missing";
    machine.writeFile("C:\\Windows\\system32\\wmp.dll", "MZ");
    EXPECT_EQ(GetMediaPlayerVersion(), "9.0.0.3250");
    EXPECT_FALSE(HasMediaPlayer64());
    simwin::ComClassRegistration old;
    old.progId = "MediaPlayer.MediaPlayer.1";
    old.clsid = "{22D6F312-B0F6-11D0-94AB-0080C74C7E95}";
    ASSERT_EQ(simwin::registerComClass(old, nullptr), 0u);
    EXPECT_TRUE(HasMediaPlayer64());
}

}  // namespace
