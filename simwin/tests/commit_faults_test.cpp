// A change counts only once committed: the disk fills at the very moment a
// change of the RAS stand-in or of the clock commits, after the change was
// made and its row produced, and the call must fail with the machine's
// reason while the machine keeps nothing of it. The disk is a small tmpfs
// filled for real; mounting it needs the super-user (as the tests run in
// CI), otherwise the cases are skipped, saying so.
#include "simwin/machine.h"
#include "simwin/ras.h"
#include "simwin/sleep.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace {

using namespace simwin;

// A fresh machine on its own small disk, which can be filled up and emptied.
class SmallDiskMachine {
public:
    SmallDiskMachine() {
        if (m_disk.unavailable().empty()) m_disk.makeMachine(m_machine);
    }
    ~SmallDiskMachine() {
        m_disk.empty();
        m_machine.reset();
    }

    // Empty when the disk could be made here; else why not.
    const std::string& Unavailable() const { return m_disk.unavailable(); }
    std::string Database() const { return m_machine->root() + "/machine.db"; }

    void Fill() const { m_disk.fill(); }
    void Empty() const { m_disk.empty(); }

private:
    simwin::testing::SmallDisk m_disk;
    std::optional<simwin::testing::TempMachine> m_machine;
};

// Fills the disk when a change to one table of the machine starts to commit
// (SQLite's own hooks on this program's connection): the change is made,
// then its commit finds no room. Undone at scope exit.
class FillDiskAtCommit {
public:
    FillDiskAtCommit(const SmallDiskMachine& disk, const char* table) : m_disk(disk), m_table(table) {
        // A new change log, grown by every commit: one kept from before would
        // have room inside it for the commit.
        resetMachineCache();
        sqlite3* db = machineDb();
        sqlite3_update_hook(db, &FillDiskAtCommit::changed, this);
        sqlite3_commit_hook(db, &FillDiskAtCommit::committing, this);
        sqlite3_rollback_hook(db, &FillDiskAtCommit::rolledBack, this);
    }
    ~FillDiskAtCommit() {
        sqlite3* db = machineDb();
        sqlite3_update_hook(db, nullptr, nullptr);
        sqlite3_commit_hook(db, nullptr, nullptr);
        sqlite3_rollback_hook(db, nullptr, nullptr);
        m_disk.Empty();
    }
    FillDiskAtCommit(const FillDiskAtCommit&) = delete;
    FillDiskAtCommit& operator=(const FillDiskAtCommit&) = delete;

    // True once the disk was filled at such a commit.
    bool Filled() const { return m_filled; }

private:
    static void changed(void* self, int, const char*, const char* table, sqlite3_int64) {
        auto* me = static_cast<FillDiskAtCommit*>(self);
        if (std::strcmp(table, me->m_table) == 0) me->m_changed = true;
    }
    static int committing(void* self) {
        auto* me = static_cast<FillDiskAtCommit*>(self);
        if (me->m_changed && !me->m_filled) {
            me->m_disk.Fill();
            me->m_filled = true;
        }
        me->m_changed = false;
        return 0;
    }
    static void rolledBack(void* self) { static_cast<FillDiskAtCommit*>(self)->m_changed = false; }

    const SmallDiskMachine& m_disk;
    const char* m_table;
    bool m_changed = false;
    bool m_filled = false;
};

std::string ErrorText(DWORD code) {
    char buffer[256] = "unchanged";
    return rasGetErrorStringA(code, buffer, sizeof buffer) == 0 ? buffer : "<no text>";
}

// What another program sees of the machine afterwards: `simwin ARGS...`.
std::string Tool(std::vector<std::string> args) {
    args.insert(args.begin(), simwin::testing::binDir() + "/simwin");
    std::string out;
    std::string err;
    EXPECT_EQ(simwin::testing::runHost(args, {}, &out, &err), 0u) << err;
    return out;
}

constexpr const char* kStart = "2024-05-01T08:00:00";

TEST(CommitFaults, ADialOrHangUpWhoseCommitFailsIsNeverDone) {
    struct Case {
        const char* what;
        bool dialFirst;                        // a connection made while the disk has room
        std::function<DWORD(HRASCONN*)> call;  // on the full disk
        const char* connectionsAfter;          // `simwin ras connections` once the disk has room again
    };
    const Case cases[] = {
        {"dial", false,
         [](HRASCONN* h) {
             return rasDialA(RasDialParamsA{"Line", "", "", "", "", ""}, h);
         },
         ""},
        {"hang-up", true, [](HRASCONN* h) { return rasHangUpA(*h); },
         "1\tLine\tconnected\t2024-05-01T08:00:00\t2024-05-01T08:00:00\t\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmallDiskMachine disk;
        if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
        setSetting("clock", kStart);
        rasAddEntry("Line", 0, 0);
        HRASCONN h = 0;
        if (c.dialFirst) {
            ASSERT_EQ(rasDialA(RasDialParamsA{"Line", "", "", "", "", ""}, &h), 0u);
        }
        const HRASCONN before = h;
        {
            FillDiskAtCommit fill(disk, "ras_connections");
            EXPECT_EQ(c.call(&h), ERROR_CANNOT_OPEN_PHONEBOOK);
            ASSERT_TRUE(fill.Filled()) << "the change was made and reached its commit";
            EXPECT_EQ(h, before) << "no handle of a connection the machine did not record";
            EXPECT_EQ(ErrorText(ERROR_CANNOT_OPEN_PHONEBOOK),
                      "The phonebook could not be opened: cannot use the machine database " + disk.Database() +
                          ": database or disk is full");
        }
        EXPECT_EQ(Tool({"ras", "connections"}), c.connectionsAfter);
        // With room again, the same call is done and recorded.
        EXPECT_EQ(c.call(&h), 0u);
        EXPECT_EQ(rasConnections().size(), 1u);
        EXPECT_EQ(rasConnections()[0].hungUp.empty(), !c.dialFirst);
    }
}

TEST(CommitFaults, ASleepWhoseClockCannotMoveOnFails) {
    SmallDiskMachine disk;
    if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
    setSetting("clock", kStart);
    {
        FillDiskAtCommit fill(disk, "settings");
        try {
            sleepMilliseconds(3000);
            ADD_FAILURE() << "a wait the clock does not show returned";
        } catch (const MachineDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "cannot use the machine database " + disk.Database() + ": database or disk is full");
        }
        EXPECT_TRUE(fill.Filled());
    }
    EXPECT_EQ(Tool({"get", "clock"}), std::string(kStart) + "\n");
    sleepMilliseconds(3000);
    EXPECT_EQ(Tool({"get", "clock"}), "2024-05-01T08:00:03\n");
}

// The text of a machine failure goes on with its reason as far as the
// caller's buffer holds it; the code's own text must fit whole.
TEST(CommitFaults, TheReasonIsCutToTheBuffer) {
    simwin::testing::TempMachine m;
    EXPECT_EQ(rasMachineFailure("why it failed"), ERROR_CANNOT_OPEN_PHONEBOOK);
    const std::string whole = "The phonebook could not be opened: why it failed";
    struct Case {
        DWORD size;
        const char* text;
    };
    const Case cases[] = {
        {static_cast<DWORD>(whole.size() + 1), "The phonebook could not be opened: why it failed"},
        {static_cast<DWORD>(whole.size()), "The phonebook could not be opened: why it faile"},
        {35, "The phonebook could not be opened:"},
        {34, nullptr},  // the code's own text does not fit
    };
    for (const auto& c : cases) {
        char buffer[128] = "unchanged";
        const DWORD rc = rasGetErrorStringA(ERROR_CANNOT_OPEN_PHONEBOOK, buffer, c.size);
        if (c.text) {
            EXPECT_EQ(rc, 0u) << c.size;
            EXPECT_EQ(std::string(buffer), c.text) << c.size;
        } else {
            EXPECT_EQ(rc, 87u) << c.size;
        }
    }
    // Other codes carry no reason.
    EXPECT_EQ(ErrorText(676), "The line is busy.");
}

}  // namespace
