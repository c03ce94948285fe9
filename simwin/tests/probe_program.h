// A probe program for process tests: a shell script with its run bit that
// records how it was started (folder, raw command line, its own Windows
// path, bitness, arguments) into a report file, then runs a given tail.
#pragma once

#include "simwin/test_machine.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace probe {

struct Run {
    std::string cwd;      // host folder it ran in
    std::string cmdline;  // the raw line its starter handed over (SIMWIN_CMDLINE_FILE)
    std::string module;   // SIMWIN_MODULE_PATH
    std::string bits;     // SIMWIN_PROGRAM_BITS
    std::vector<std::string> args;
};

// Puts an environment variable back as it was when the test ends.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        const char* v = std::getenv(name);
        had_ = v != nullptr;
        if (v) value_ = v;
    }
    ~EnvGuard() {
        if (had_) {
            setenv(name_, value_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string value_;
};

inline std::string simwinBinary() { return simwin::testing::binDir() + "/simwin"; }

// Runs the simwin tool with arguments as a user runs it; out and err (when
// given) hold just this run's output. Returns the full exit code.
inline uint32_t runSimwin(const std::vector<std::string>& args, std::string* out = nullptr,
                          std::string* err = nullptr) {
    if (out) out->clear();
    if (err) err->clear();
    std::vector<std::string> argv = {simwinBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return simwin::testing::runHost(argv, {}, out, err);
}

inline std::string singleQuoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// Host path of the report file of a probe named `name`.
inline std::string reportPath(const simwin::testing::TempMachine& m, const std::string& name) {
    return m.root() + "/report-" + name;
}

// Records are separated by the byte 0x1E so arguments may hold line breaks.
inline void write(const simwin::testing::TempMachine& m, const std::string& windowsPath, const std::string& name,
                  const std::string& tail = "exit 0") {
    const std::string report = singleQuoted(reportPath(m, name));
    std::string script = "#!/bin/sh\n{\n";
    script += "  printf 'BEGIN\\036cwd=%s\\036' \"$(pwd)\"\n";
    script += "  printf 'cmdline=%s\\036' \"$(cat \"$SIMWIN_CMDLINE_FILE\" 2>/dev/null)\"\n";
    script += "  printf 'module=%s\\036' \"$SIMWIN_MODULE_PATH\"\n";
    script += "  printf 'bits=%s\\036' \"${SIMWIN_PROGRAM_BITS-}\"\n";
    script += "  for a in \"$@\"; do printf 'arg=%s\\036' \"$a\"; done\n";
    script += "} >> " + report + "\n";
    script += "SIMWIN=" + singleQuoted(simwinBinary()) + "\n";
    script += tail + "\n";
    m.writeFile(windowsPath, script, true);
}

inline std::vector<Run> read(const simwin::testing::TempMachine& m, const std::string& name) {
    std::ifstream in(reportPath(m, name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Run> runs;
    std::string record;
    while (std::getline(text, record, '\036')) {
        if (record == "BEGIN") {
            runs.emplace_back();
            continue;
        }
        if (runs.empty()) continue;
        Run& r = runs.back();
        const auto eq = record.find('=');
        const std::string key = record.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : record.substr(eq + 1);
        if (key == "cwd") r.cwd = value;
        if (key == "cmdline") r.cmdline = value;
        if (key == "module") r.module = value;
        if (key == "bits") r.bits = value;
        if (key == "arg") r.args.push_back(value);
    }
    return runs;
}

}  // namespace probe
