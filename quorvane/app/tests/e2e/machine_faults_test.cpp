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

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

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

// A full disk with the machine open in another program (its files all
// there: the first change fails), or with no program holding it: then
// SQLite cannot make its shared-memory index, an I/O error whose host
// reason is the full disk.
enum class Fault { FullDisk, FullDiskWhileClosed, ReadOnlyFolder, ImmutableDatabase };

const char* Name(Fault fault) {
    switch (fault) {
        case Fault::FullDisk:
            return "full disk";
        case Fault::FullDiskWhileClosed:
            return "full disk, the machine closed";
        case Fault::ReadOnlyFolder:
            return "read-only machine folder";
        case Fault::ImmutableDatabase:
            return "immutable machine database";
    }
    return "";
}

// What the programs give as the reason.
const char* Reason(Fault fault) {
    return fault == Fault::FullDisk || fault == Fault::FullDiskWhileClosed ? "database or disk is full"
                                                                           : "the file can be read but not written";
}

// A fresh machine on which one fault can be made and undone: for the full
// disk the machine lives on its own small tmpfs.
class FaultyMachine {
public:
    explicit FaultyMachine(Fault fault) : m_fault(fault) {
        if (OnSmallDisk()) {
            m_disk.emplace();
            if (!m_disk->unavailable().empty()) {
                m_why = m_disk->unavailable();
                return;
            }
            m_disk->makeMachine(m_machine);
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
    }

    // Empty when the fault can be made here; else why not.
    std::string Unavailable() const { return m_ready ? std::string() : m_why; }
    simwin::testing::TempMachine& Machine() { return *m_machine; }
    const std::string& root() const { return m_machine->root(); }
    std::string Database() const { return root() + "/machine.db"; }

    // Makes the fault. On a full disk this process keeps the machine open,
    // as a program running beside would: the database's files are all there,
    // so the programs open it and fail at their first change. Otherwise it
    // lets go first (the last to close, it removes the change log and the
    // shared-memory index).
    bool Make() {
        if (m_fault == Fault::FullDisk) {
            simwin::machineDb();
        } else {
            simwin::resetMachineCache();
        }
        switch (m_fault) {
            case Fault::FullDisk:
            case Fault::FullDiskWhileClosed: {
                if (m_fault == Fault::FullDiskWhileClosed && HostFileExists(Database() + "-shm")) return false;
                m_disk->fill();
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
            case Fault::FullDiskWhileClosed:
                if (m_disk) m_disk->empty();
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
    bool OnSmallDisk() const { return m_fault == Fault::FullDisk || m_fault == Fault::FullDiskWhileClosed; }

    Fault m_fault;
    // Declared before the machine, which must be gone before its disk.
    std::optional<simwin::testing::SmallDisk> m_disk;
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
    for (const Fault fault :
         {Fault::FullDisk, Fault::FullDiskWhileClosed, Fault::ReadOnlyFolder, Fault::ImmutableDatabase}) {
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

// The bytes of a file, or nothing when it is missing.
std::optional<std::string> FileBytes(const std::string& path) {
    if (!HostFileExists(path)) return std::nullopt;
    return ReadHostFile(path);
}

bool WriteHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

void PutBigEndian32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// A machine's database and change log as bytes.
struct MachineFiles {
    std::string database;
    std::optional<std::string> log;
};

// The change log of a machine made and changed in a folder of its own.
std::string AnotherMachinesLog() {
    simwin::testing::TempMachine other;
    simwin::resetMachineCache();
    for (const char* value : {"p", "q"}) {
        runHost({binDir() + "/simwin", "reg", "add", "HKLM\\Software\\Other", "/v", value, "/d", "1", "/f"});
    }
    std::string log = ReadHostFile(other.root() + "/machine.db-wal");
    simwin::resetMachineCache();
    return log;
}

// Events in two commits that make the database grow, written back, the
// database then cut to its size before them, and the last commit of the log
// torn: the header counts pages only the torn commit holds, while the
// commit before it holds the missing page numbers up to its own size.
MachineFiles CutWithATornLastCommit(const std::string& db) {
    sqlite3* c = nullptr;
    const long long before = static_cast<long long>(ReadHostFile(db).size());
    EXPECT_EQ(sqlite3_open(db.c_str(), &c), SQLITE_OK);
    sqlite3_exec(c, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
    for (int commit = 0; commit < 2; ++commit) {
        EXPECT_EQ(sqlite3_exec(c,
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                               " INSERT INTO events(time, log, source, type, event_id, text)"
                               " SELECT '2024-01-01T00:00:00', 'Application', 'Torn', 'INFORMATION', 1,"
                               " printf('%0500d', i) FROM n",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    std::string log = ReadHostFile(db + "-wal");
    EXPECT_EQ(sqlite3_exec(c, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(c);
    std::string database = ReadHostFile(db);
    database.resize(static_cast<size_t>(before));
    log[log.size() - 10] ^= 0x5A;
    return {database, log};
}

// A damaged database with its change log beside it, every kind through
// every program and registry verb: each refuses it with its reason, and
// neither file changes by a byte, nor comes or goes (SQLite would otherwise
// replay the log into the damaged file, or write another machine's log over
// a whole one, and delete the log).
TEST_F(MachineFaultsTest, EveryProgramRefusesADamagedDatabaseAndLeavesItAndItsLogAsTheyAre) {
    simwin::testing::TempMachine machine;
    WriteProduct(machine);
    const std::string db = machine.root() + "/machine.db";
    const std::string regFile = machine.host("C:\\media\\faults.reg");
    // Changes that stay in the change log (a small log is left for the next
    // program; this process, which would write it back on closing, lets go
    // first).
    simwin::resetMachineCache();
    for (const char* value : {"x", "y", "z"}) {
        ASSERT_EQ(runHost({binDir() + "/simwin", "reg", "add", "HKLM\\Software\\Before", "/v", value, "/d", "1", "/f"}),
                  0u);
    }
    const MachineFiles small{ReadHostFile(db), FileBytes(db + "-wal")};
    ASSERT_TRUE(small.log);
    const MachineFiles torn = CutWithATornLastCommit(db);

    // A machine of 1.5 MB: 2,000 imported values, written back (the import
    // leaves a large log, which its program writes back), then a change.
    ASSERT_TRUE(WriteHostFile(db, small.database));
    ASSERT_TRUE(WriteHostFile(db + "-wal", *small.log));
    ::unlink((db + "-shm").c_str());
    std::string many = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Many]\r\n";
    for (int i = 0; i < 2000; ++i) many += "\"value" + std::to_string(i) + "\"=\"" + std::string(300, 'v') + "\"\r\n";
    machine.writeFile("C:\\media\\many.reg", many);
    ASSERT_EQ(runHost({binDir() + "/simwin", "reg", "import", machine.host("C:\\media\\many.reg")}), 0u);
    ASSERT_FALSE(HostFileExists(db + "-wal"));
    ASSERT_EQ(runHost({binDir() + "/simwin", "reg", "add", "HKLM\\Software\\Before", "/v", "w", "/d", "1", "/f"}), 0u);
    const MachineFiles large{ReadHostFile(db), FileBytes(db + "-wal")};
    ASSERT_GE(large.database.size(), 1400000u);
    ASSERT_TRUE(large.log);
    const std::string othersLog = AnotherMachinesLog();

    struct Kind {
        const char* what;
        MachineFiles files;
        std::function<void(MachineFiles&)> damage;
        std::string reason;  // the start of what the programs give after the database's name
    };
    const auto flip = [](size_t at) { return [at](MachineFiles& f) { f.database[at] ^= 0xFF; }; };
    const auto pageCount = [](uint32_t pages) {
        return [pages](MachineFiles& f) { PutBigEndian32(f.database, 28, pages); };
    };
    const Kind kinds[] = {
        {"cut to its first page", small, [](MachineFiles& f) { f.database.resize(4096); }, "it is damaged: cut short"},
        {"header zeroed", small, [](MachineFiles& f) { std::fill_n(f.database.begin(), 100, '\0'); },
         "it is damaged: its header is not a database's"},
        {"cut inside a page", small, [](MachineFiles& f) { f.database.resize(f.database.size() - 100); },
         "it is damaged: cut short inside a page"},
        {"header byte 19 flipped", small, flip(19), "file is not a database"},
        {"header byte 21 flipped", small, flip(21), "file is not a database"},
        {"page count raised to 40", small, pageCount(40), "it is damaged: cut short (its header counts 40 pages"},
        {"page count lowered to 10", small, pageCount(10), "malformed database schema"},
        {"page count lowered to 10, no change log", small,
         [&](MachineFiles& f) {
             f.log.reset();
             pageCount(10)(f);
         },
         "malformed database schema"},
        {"page count of a large machine lowered to 60", large, pageCount(60),
         "it is damaged: the file holds " + std::to_string(large.database.size() / 4096) +
             " pages of 4096 bytes, its header and change log count 60"},
        {"a page of a large machine's values overwritten", large,
         [](MachineFiles& f) { std::fill_n(f.database.begin() + 99 * 4096, 4096, '\x7f'); },
         "it is damaged: Page 100: "},
        {"cut shorter than its header, the last commit of its log torn", torn, [](MachineFiles&) {},
         "it is damaged: cut short"},
        {"another machine's log beside a larger database", large, [&](MachineFiles& f) { f.log = othersLog; },
         "database disk image is malformed"},
    };

    std::vector<ProgramCase> programs = Programs(regFile);
    programs.push_back({"simwin init", {"simwin", "init"}, "ERROR: ", 1});
    programs.push_back({"simwin reg query", {"simwin", "reg", "query", "HKLM\\Software\\Before"}, "ERROR: ", 1});
    simwin::resetMachineCache();
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        MachineFiles damaged = kind.files;
        kind.damage(damaged);
        ASSERT_TRUE(WriteHostFile(db, damaged.database));
        ::unlink((db + "-wal").c_str());
        ::unlink((db + "-shm").c_str());
        if (damaged.log) {
            ASSERT_TRUE(WriteHostFile(db + "-wal", *damaged.log));
        }
        for (const ProgramCase& program : programs) {
            SCOPED_TRACE(program.what);
            Strings argv = program.argv;
            argv[0] = binDir() + "/" + argv[0];
            std::string err;
            EXPECT_EQ(runHost(argv, {}, nullptr, &err), program.code) << err;
            EXPECT_NE(err.find(program.prefix + "cannot use the machine database " + db + ": " + kind.reason),
                      std::string::npos)
                << err;
            EXPECT_TRUE(FileBytes(db) == damaged.database) << "the damaged database was written";
            EXPECT_TRUE(FileBytes(db + "-wal") == damaged.log) << "its change log was changed, made or removed";
        }
    }
}

}  // namespace
