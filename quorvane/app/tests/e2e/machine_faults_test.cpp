// Every program on a machine whose disk fails it, end to end: a full disk (a
// small tmpfs filled up), a machine folder made read-only (a read-only bind
// mount) and an immutable database (the file system's immutable flag), each
// made for real, and a damaged database with its change log beside it. Each
// program says which database it cannot use and why, and ends with its code
// for an unusable machine; nothing is lost once the disk is writable again.
// Mounts and the immutable flag need the super-user (as the tests run in
// CI): without them the cases are skipped, saying so.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "product_text.h"
#include "simwin/eventlog.h"
#include "simwin/gui_testing.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"

namespace {

using quorvane::app_test::App;
using quorvane::app_test::Installer;
using quorvane::app_test::Product;
using simwin::testing::binDir;
using simwin::testing::runHost;
using Strings = std::vector<std::string>;

const char* const kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool HostFileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The file system's immutable flag (chattr +i) on a file: not even the
// super-user may write it. False when the file system or the user cannot.
bool SetImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// A machine folder that can be made read-only and writable again: bound
// onto itself, so its mount's read-only flag binds the super-user too.
bool BindOntoItself(const std::string& folder) {
    return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
}
bool SetReadOnly(const std::string& folder, bool on) {
    const unsigned long flags = MS_REMOUNT | MS_BIND | (on ? MS_RDONLY : 0);
    return ::mount(nullptr, folder.c_str(), nullptr, flags, nullptr) == 0;
}

enum class Fault { FullDisk, ReadOnlyFolder, ImmutableDatabase };

const char* Name(Fault fault) {
    switch (fault) {
        case Fault::FullDisk:
            return "full disk";
        case Fault::ReadOnlyFolder:
            return "read-only machine folder";
        case Fault::ImmutableDatabase:
            return "immutable machine database";
    }
    return "";
}

// What the programs give as the reason.
const char* Reason(Fault fault) {
    return fault == Fault::FullDisk ? "database or disk is full" : "the file can be read but not written";
}

// A fresh machine on which one fault can be made and undone: for the full
// disk the machine lives on its own small tmpfs.
class FaultyMachine {
public:
    explicit FaultyMachine(Fault fault) : m_fault(fault) {
        if (fault == Fault::FullDisk) {
            char folder[] = "/tmp/qvn-small-disk-XXXXXX";
            if (::mkdtemp(folder) == nullptr) return;
            m_disk = folder;
            if (::mount("tmpfs", folder, "tmpfs", 0, "size=8m") != 0) {
                m_why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
                return;
            }
            m_mounted = true;
            // TempMachine makes its folder under TMPDIR.
            const char* previous = std::getenv("TMPDIR");
            const std::optional<std::string> kept = previous ? std::optional<std::string>(previous) : std::nullopt;
            ::setenv("TMPDIR", folder, 1);
            m_machine.emplace();
            kept ? ::setenv("TMPDIR", kept->c_str(), 1) : ::unsetenv("TMPDIR");
        } else {
            m_machine.emplace();
        }
        if (fault == Fault::ReadOnlyFolder) {
            if (!BindOntoItself(root())) {
                m_why = std::string("cannot bind the machine folder onto itself: ") + std::strerror(errno);
                return;
            }
            m_bound = true;
        }
        m_ready = true;
    }

    ~FaultyMachine() {
        Undo();
        if (m_bound) ::umount2(root().c_str(), MNT_DETACH);
        m_machine.reset();
        if (m_mounted) ::umount2(m_disk.c_str(), MNT_DETACH);
        if (!m_disk.empty()) ::rmdir(m_disk.c_str());
    }

    // Empty when the fault can be made here; else why not.
    std::string Unavailable() const { return m_ready ? std::string() : m_why; }
    simwin::testing::TempMachine& Machine() { return *m_machine; }
    const std::string& root() const { return m_machine->root(); }
    std::string Database() const { return root() + "/machine.db"; }

    // Makes the fault. On a full disk this process keeps the machine open,
    // as a program running beside would: the database's files are all there,
    // so the programs open it and fail at their first change. Otherwise it
    // lets go first.
    bool Make() {
        if (m_fault == Fault::FullDisk) {
            simwin::machineDb();
        } else {
            simwin::resetMachineCache();
        }
        switch (m_fault) {
            case Fault::FullDisk: {
                std::ofstream filler(m_disk + "/filler", std::ios::binary);
                const std::string block(64 << 10, '\0');
                while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
                }
                return true;
            }
            case Fault::ReadOnlyFolder:
                return SetReadOnly(root(), true);
            case Fault::ImmutableDatabase:
                return SetImmutable(Database(), true);
        }
        return false;
    }

    // The disk writable again.
    void Undo() {
        switch (m_fault) {
            case Fault::FullDisk:
                if (!m_disk.empty()) ::unlink((m_disk + "/filler").c_str());
                break;
            case Fault::ReadOnlyFolder:
                if (m_bound) SetReadOnly(root(), false);
                break;
            case Fault::ImmutableDatabase:
                if (m_machine) SetImmutable(Database(), false);
                break;
        }
        simwin::resetMachineCache();
    }

private:
    Fault m_fault;
    std::string m_disk;
    bool m_mounted = false;
    bool m_bound = false;
    bool m_ready = false;
    std::string m_why = "the fault cannot be made here";
    std::optional<simwin::testing::TempMachine> m_machine;
};

// One program or registry verb, and what it says and ends with on a machine
// it cannot use.
struct ProgramCase {
    const char* what;
    Strings argv;        // after the folder of the built programs
    std::string prefix;  // of its message, before the database's error
    uint32_t code;       // its exit code for an unusable machine
};

std::vector<ProgramCase> Programs(const std::string& regFile) {
    return {
        {"quorvane", {"quorvane", "/q", "/i", "prod.xml"}, "quorvane: ", 0xFFFFFFFFu},
        {"zarbdst", {"zarbdst"}, "zarbdst: ", 255},
        {"zarbpatch", {"zarbpatch"}, "zarbpatch: ", 1},
        {"zavolauncher", {"zavolauncher"}, "zavolauncher: ", 0xFFFFFFFFu},
        {"simwin reg add",
         {"simwin", "reg", "add", "HKLM\\Software\\Faults", "/v", "a", "/d", "b", "/f"},
         "ERROR: ",
         1},
        {"simwin reg delete", {"simwin", "reg", "delete", "HKLM\\Software\\Before", "/f"}, "ERROR: ", 1},
        {"simwin reg import", {"simwin", "reg", "import", regFile}, "ERROR: ", 1},
    };
}

// The product every quorvane case installs, in C:\media (the current folder).
void WriteProduct(simwin::testing::TempMachine& machine) {
    ASSERT_TRUE(simwin::createDirectory("C:\\media"));
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\media"));
    machine.writeFile("C:\\media\\alpha.exe", Installer("alpha", 0), true);
    machine.writeFile("C:\\media\\prod.xml", Product(App("Alpha", "alpha.exe")));
    machine.writeFile("C:\\media\\faults.reg",
                      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Imported]\r\n"
                      "\"a\"=\"b\"\r\n");
}

std::optional<std::string> RegValue(simwin::HKEY root, const std::string& path, const std::string& name) {
    simwin::HKEY key = nullptr;
    if (simwin::regOpenKeyEx(root, path, simwin::KEY_READ | simwin::KEY_WOW64_64KEY, &key) != 0) return std::nullopt;
    std::string value;
    const bool found = simwin::regGetString(key, name, &value) == 0;
    simwin::regCloseKey(key);
    return found ? std::optional<std::string>(value) : std::nullopt;
}

class MachineFaultsTest : public ::testing::Test {
protected:
    void SetUp() override { simwin::testing::setDialogScript(""); }
};

TEST_F(MachineFaultsTest, EveryProgramNamesTheDatabaseAndTheReasonAndEndsWithItsCode) {
    for (const Fault fault : {Fault::FullDisk, Fault::ReadOnlyFolder, Fault::ImmutableDatabase}) {
        SCOPED_TRACE(Name(fault));
        FaultyMachine faulty(fault);
        if (!faulty.Unavailable().empty()) GTEST_SKIP() << Name(fault) << ": " << faulty.Unavailable();
        WriteProduct(faulty.Machine());
        ASSERT_EQ(runHost({binDir() + "/simwin", "reg", "add", "HKLM\\Software\\Before", "/v", "x", "/d", "1", "/f"}),
                  0u);
        const std::string regFile = faulty.Machine().host("C:\\media\\faults.reg");
        ASSERT_TRUE(faulty.Make());

        const std::string expected = "cannot use the machine database " + faulty.Database() + ": " + Reason(fault);
        for (const ProgramCase& program : Programs(regFile)) {
            SCOPED_TRACE(program.what);
            Strings argv = program.argv;
            argv[0] = binDir() + "/" + argv[0];
            std::string out;
            std::string err;
            const uint32_t code = runHost(argv, {}, &out, &err);
            EXPECT_EQ(code, program.code) << err;
            EXPECT_NE(err.find(program.prefix), std::string::npos) << err;
            EXPECT_NE(err.find(expected), std::string::npos) << err;
            EXPECT_EQ(err.find("Unhandled"), std::string::npos) << err;
            EXPECT_EQ(err.find("unknown"), std::string::npos) << err;
        }

        // Writable again, the machine is as it was and takes changes again.
        faulty.Undo();
        EXPECT_EQ(RegValue(simwin::HKEY_LOCAL_MACHINE, "Software\\Before", "x"), "1");
        EXPECT_FALSE(RegValue(simwin::HKEY_LOCAL_MACHINE, "Software\\Faults", "a"));
        std::string err;
        EXPECT_EQ(runHost({binDir() + "/quorvane", "/q", "/i", "prod.xml"}, {}, nullptr, &err), 0u) << err;
        EXPECT_EQ(simwin::readEventLog(std::string("Quorvane")).back().text, "Installation finished.");
    }
}

TEST_F(MachineFaultsTest, TheRegistryVerbsGiveTheReasonWithTheWindowsErrorCode) {
    // A full disk lets the machine be opened: the registry call itself fails.
    FaultyMachine faulty(Fault::FullDisk);
    if (!faulty.Unavailable().empty()) GTEST_SKIP() << faulty.Unavailable();
    WriteProduct(faulty.Machine());
    ASSERT_TRUE(faulty.Make());
    std::string err;
    EXPECT_EQ(runHost({binDir() + "/simwin", "reg", "add", "HKLM\\Software\\Faults", "/v", "a", "/d", "b", "/f"}, {},
                      nullptr, &err),
              1u);
    EXPECT_EQ(err, "ERROR: The registry operation failed (error 1016: cannot use the machine database " +
                       faulty.Database() + ": database or disk is full).\n");
}

// The machine folder and the database's files, which the installer below
// makes immutable: a mount cannot turn read-only while programs have files
// on it open for writing, the immutable flag can, and binds the super-user.
// Not the shared-memory index, which SQLite writes through a mapping (a
// write there would end the program with SIGBUS, as no disk fault does).
const char* const kMachineFiles[] = {"", "/machine.db", "/machine.db-wal"};

TEST_F(MachineFaultsTest, ANewMachineOnAFullDiskIsNotMadeAndLeavesNothingBehind) {
    FaultyMachine faulty(Fault::FullDisk);
    if (!faulty.Unavailable().empty()) GTEST_SKIP() << faulty.Unavailable();
    const std::string fresh = faulty.root() + "/fresh";
    ASSERT_EQ(::mkdir(fresh.c_str(), 0700), 0);
    ASSERT_TRUE(faulty.Make());
    std::string err;
    EXPECT_EQ(runHost({binDir() + "/simwin", "init"}, {"SIMWIN_ROOT=" + fresh}, nullptr, &err), 1u);
    EXPECT_EQ(err, "ERROR: cannot create the machine database " + fresh + "/machine.db: database or disk is full\n");
    std::string listing;
    runHost({"/bin/ls", "-A", fresh}, {}, &listing);
    EXPECT_EQ(listing, "");
}

// An installer that makes the machine folder read-only the first time it
// runs, as a disk gone read-only half-way through a run.
std::string InstallerMakingTheMachineReadOnly(const std::string& mark) {
    std::string files;
    for (const char* file : kMachineFiles) files += " \"$SIMWIN_ROOT" + std::string(file) + "\"";
    return "#!/bin/sh\n"
           "printf 'bravo\\n' >> \"$(dirname \"$0\")/runs.log\"\n"
           "if [ ! -e '" +
           mark + "' ]; then : > '" + mark + "'; chattr +i" + files +
           " || exit 3; fi\n"
           "exec \"$SIMWIN_BIN\" exit 0\n";
}

// An installer that asks for a reboot the first time only.
std::string RebootingInstaller() {
    return "#!/bin/sh\n"
           "printf 'alpha\\n' >> \"$(dirname \"$0\")/runs.log\"\n"
           "if [ -e \"$0.staged\" ]; then exec \"$SIMWIN_BIN\" exit 0; fi\n"
           ": > \"$0.staged\"\n"
           "exec \"$SIMWIN_BIN\" exit 1641\n";
}

TEST_F(MachineFaultsTest, AResumedRunWhoseMachineBecomesReadOnlyKeepsItsWorkAndFinishesLater) {
    simwin::testing::TempMachine machine;
    if (!SetImmutable(machine.root(), true) || !SetImmutable(machine.root(), false) ||
        runHost({"/bin/sh", "-c", "command -v chattr >/dev/null"}) != 0) {
        GTEST_SKIP() << "the immutable flag cannot be set here (chattr, the super-user)";
    }
    const std::string database = machine.root() + "/machine.db";
    ASSERT_TRUE(simwin::createDirectory("C:\\media"));
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\media"));
    char markFolder[] = "/tmp/qvn-mark-XXXXXX";
    ASSERT_NE(::mkdtemp(markFolder), nullptr);
    const std::string mark = std::string(markFolder) + "/made-read-only";
    machine.writeFile("C:\\media\\alpha.exe", RebootingInstaller(), true);
    machine.writeFile("C:\\media\\bravo.exe", InstallerMakingTheMachineReadOnly(mark), true);
    machine.writeFile("C:\\media\\prod.xml", Product(App("Alpha", "alpha.exe") + App("Bravo", "bravo.exe")));
    ASSERT_EQ(runHost({binDir() + "/quorvane", "/q", "/n", "lab1", "/i", "prod.xml"}), 1641u);
    const std::optional<std::string> resume = RegValue(simwin::HKEY_CURRENT_USER, kRunOnce, "!Quorvane");
    ASSERT_TRUE(resume);

    // The logon's resumed run: bravo makes the folder read-only under it.
    simwin::resetMachineCache();
    std::string out;
    std::string err;
    runHost({binDir() + "/simwin", "reboot"}, {}, &out, &err);
    ASSERT_TRUE(HostFileExists(mark)) << out << err;
    EXPECT_NE(err.find("quorvane: cannot use the machine database " + database + ": "), std::string::npos)
        << out << err;
    EXPECT_EQ(err.find("Unhandled"), std::string::npos) << err;

    // Nothing is lost: the list and the resume entry wait for the next logon,
    // which finishes the run once the folder is writable again.
    for (const char* file : kMachineFiles) SetImmutable(machine.root() + file, false);
    simwin::resetMachineCache();
    EXPECT_TRUE(HostFileExists(machine.host("C:\\QVN\\lab1_QVN_execution_list.xml")));
    EXPECT_EQ(RegValue(simwin::HKEY_CURRENT_USER, kRunOnce, "!Quorvane"), resume);
    std::string logon;
    EXPECT_EQ(runHost({binDir() + "/simwin", "reboot"}, {}, &logon), 0u);
    EXPECT_NE(logon.find(*resume + " -> exit code 0"), std::string::npos) << logon;
    EXPECT_EQ(simwin::readEventLog(std::string("Quorvane")).back().text, "Installation finished.");
    EXPECT_FALSE(HostFileExists(machine.host("C:\\QVN\\lab1_QVN_execution_list.xml")));
    EXPECT_FALSE(RegValue(simwin::HKEY_CURRENT_USER, kRunOnce, "!Quorvane"));
    ::unlink(mark.c_str());
    ::rmdir(markFolder);
}

// A damaged database with its change log beside it: every program refuses
// it, and neither file changes by a byte (SQLite would otherwise replay the
// log into the damaged file and delete the log).
TEST_F(MachineFaultsTest, EveryProgramRefusesADamagedDatabaseAndLeavesItAndItsLogAsTheyAre) {
    simwin::testing::TempMachine machine;
    WriteProduct(machine);
    // Changes that stay in the change log (a small log is left for the next
    // program; this process, which would write it back on closing, lets go
    // first), then the database cut to its first page.
    simwin::resetMachineCache();
    for (const char* value : {"x", "y", "z"}) {
        ASSERT_EQ(runHost({binDir() + "/simwin", "reg", "add", "HKLM\\Software\\Before", "/v", value, "/d", "1", "/f"}),
                  0u);
    }
    const std::string db = machine.root() + "/machine.db";
    ASSERT_TRUE(HostFileExists(db + "-wal"));
    ASSERT_EQ(::truncate(db.c_str(), 4096), 0);
    const std::string dbBefore = ReadHostFile(db);
    const std::string walBefore = ReadHostFile(db + "-wal");
    ASSERT_FALSE(walBefore.empty());

    const std::string regFile = machine.host("C:\\media\\faults.reg");
    std::vector<ProgramCase> programs = Programs(regFile);
    programs.push_back({"simwin init", {"simwin", "init"}, "ERROR: ", 1});
    programs.push_back({"simwin reg query", {"simwin", "reg", "query", "HKLM\\Software\\Before"}, "ERROR: ", 1});
    for (const ProgramCase& program : programs) {
        SCOPED_TRACE(program.what);
        Strings argv = program.argv;
        argv[0] = binDir() + "/" + argv[0];
        std::string err;
        EXPECT_EQ(runHost(argv, {}, nullptr, &err), program.code) << err;
        EXPECT_NE(err.find(program.prefix + "cannot use the machine database " + db + ": it is damaged: cut short"),
                  std::string::npos)
            << err;
        EXPECT_TRUE(ReadHostFile(db) == dbBefore) << "the damaged database was written";
        EXPECT_TRUE(ReadHostFile(db + "-wal") == walBefore) << "its change log was changed or removed";
    }
}

}  // namespace
