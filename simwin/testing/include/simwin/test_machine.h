// A fresh simulated machine for one test: a temporary SIMWIN_ROOT, created
// and initialised, removed again at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simwin::testing {

class TempMachine {
public:
    TempMachine();
    ~TempMachine();
    TempMachine(const TempMachine&) = delete;
    TempMachine& operator=(const TempMachine&) = delete;

    const std::string& root() const { return root_; }
    // Host path of a Windows path on this machine.
    std::string host(const std::string& windowsPath) const;
    // Writes a file (creating folders); executable sets the run bit.
    void writeFile(const std::string& windowsPath, const std::string& content, bool executable = false) const;
    std::string readFile(const std::string& windowsPath) const;
    // Rewrites the machine's database as an older simwin left it: this
    // program's connection is closed first, so the next machine call opens
    // the rewritten file. Throws std::runtime_error with SQLite's message.
    void rewriteDatabase(const std::string& sql) const;
    // Leaves the machine with an empty database (its change log gone too),
    // as a full disk or a careless copy may; this program's connection is
    // closed first. What every program then reports is emptyDatabaseError().
    void emptyDatabase() const;
    std::string emptyDatabaseError() const;
    // The size of machine.db in bytes (-1 when it is missing).
    long long databaseSize() const;

private:
    std::string root_;
    std::string previousRoot_;
    bool hadPreviousRoot_ = false;
    std::string previousCwd_;
    std::string previousBin_;
    bool hadPreviousBin_ = false;
};

// A small disk of its own for a machine that a test fills up: an 8 MB
// tmpfs mounted on a temporary folder. Mounting needs the super-user (as the
// tests run in CI); unavailable() then says why it could not be made.
class SmallDisk {
public:
    SmallDisk();
    // Removes the filler, then unmounts the disk and removes its folder: a
    // machine made on it must be gone by then.
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when the disk is there; else why not.
    const std::string& unavailable() const { return why_; }
    // Makes a fresh machine on this disk.
    void makeMachine(std::optional<TempMachine>& machine) const;
    // Writes a filler until no byte is left; empty() removes it again.
    void fill() const;
    void empty() const;

private:
    std::string folder_;
    bool mounted_ = false;
    std::string why_;
};

// Text as it goes into XML text or an attribute value: & < > " ' escaped.
std::string xmlEscaped(const std::string& text);

// Folder of the built programs (QVN_BIN_DIR, set by CTest).
std::string binDir();
// Folder of the source tree (QVN_SOURCE_DIR, set by CTest).
std::string sourceDir();

// Runs a host program with arguments and environment additions; returns the
// full 32-bit exit code (through a SIMWIN_EXIT_CODE_FILE it sets, read as
// createProcess reads it: see simwin/process.h), and fills out/err when given.
// The program gets SIMWIN_FAIL_ON_ASSERT=1 unless the additions name it: a
// toolkit assertion ends a windowed program with an error.
// With usage given, it also tells what the run cost, as the kernel counts it.
struct ChildUsage {
    double wallSeconds = 0;  // shown only: it depends on the machine's load
    double cpuSeconds = 0;   // the program's own processor time, which another program's load leaves alone
    long peakKilobytes = 0;  // the largest resident size of the program or one of its waited-for children
};
uint32_t runHost(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                 std::string* out = nullptr, std::string* err = nullptr, const std::string& input = {},
                 ChildUsage* usage = nullptr);

// A host program started without waiting for it (a windowed program that a
// test drives from outside), with the environment runHost gives; standard
// input is /dev/null, its output is kept in files. The destructor kills a
// program that still runs.
class HostProgram {
public:
    explicit HostProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});
    ~HostProgram();
    HostProgram(const HostProgram&) = delete;
    HostProgram& operator=(const HostProgram&) = delete;

    bool started() const { return pid_ > 0; }
    int pid() const { return pid_; }
    // False once it has ended (it is then collected).
    bool running();
    // Waits for its end: the full 32-bit exit code, as runHost gives it.
    uint32_t wait();
    // SIGKILL when it still runs; then collects it.
    void kill();
    // What it wrote so far.
    std::string standardOutput() const;
    std::string standardError() const;

private:
    void collect(int waitStatus);

    int pid_ = -1;
    std::optional<uint32_t> code_;
    std::string folder_;
    std::string codeFile_;
};

}  // namespace simwin::testing
