// How Quorvane's main road grows with its work, at three sizes each:
//   - a quiet run of N no-op installers against its floor (the same installer
//     starts and the same eventcreate calls, in the same order, without the
//     run loop);
//   - saving the execution list, appending a history line, finding an
//     installer in a full folder;
//   - opening a product of N applications (validate, load, number);
//   - starting simwin (help, reg query, the eventcreate stand-in) against a
//     bare process start;
//   - `quorvane /q /i` of a product of N applications, none to install, as a
//     whole process: it loads, numbers and lists them, then ends (needs a
//     display: run under xvfb-run).
// scripts/bench-scale runs them and prints the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include "simwin/environment.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"

#include "bench_support.h"
#include "common_constants.h"
#include "event_log.h"
#include "execution_history.h"
#include "executor.h"
#include "executor_support.h"
#include "xml_data.h"

using namespace quorvane;

namespace {

using Clock = std::chrono::steady_clock;

template <class Work>
double SecondsOf(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// "text" (built by appending: GCC 12 warns wrongly about a literal + string).
std::string Quoted(const std::string& text) {
    std::string quoted(1, '"');
    quoted.append(text).append(1, '"');
    return quoted;
}

using bench::InstallerName;

// Starts the installer as the run starts it: not waited for by the start,
// then waited for.
void StartInstaller(int i) {
    simwin::StartInfo info;
    info.commandLine = Quoted(InstallerName(i)).append(" /S");
    info.currentDirectory = "C:\\media";
    info.hideConsole = false;
    info.wait = false;
    const simwin::ProcessResult started = simwin::createProcess(info);
    if (started.started) {
        benchmark::DoNotOptimize(simwin::waitForProcess(started.pid));
    }
}

void Message(const wxString& text) { WriteEventLog(LOG_INFORMATION, LOG_INFORMATION, text); }

// The floor of a run: its installer starts and its messages, in the run's
// order ("Installation started.", per application "Starting installation
// of" / the installer / "... was successful.", "Installation finished."),
// without the run loop: no list, no statuses, no markers.
void RunFloor(int n) {
    Message(wxS("Installation started."));
    for (int i = 0; i < n; ++i) {
        const wxString name = wxString::FromUTF8(InstallerName(i));
        Message(wxS("Starting installation of '") + name + wxS("' ."));
        StartInstaller(i);
        Message(wxS("Installation of '") + name + wxS("' was successful."));
    }
    Message(wxS("Installation finished."));
}

// ----- The quiet run against its floor ----------------------------------------------------------

void BM_QuietRunAgainstFloor(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    wxInitializer wx;
    std::vector<double> ratios;
    std::vector<double> ownPerApp;
    for (auto _ : state) {
        simwin::testing::TempMachine machine;
        simwin::setProgramIs32Bit(true);
        simwin::createDirectory("C:\\QVN");
        bench::WriteExecutionList(machine, n, true);
        int result = -1;
        const double run = SecondsOf([&result] {
            Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
            result = executor.Run(nullptr);
        });
        if (result != RUN_RESULT_DONE) {
            state.SkipWithError("the run did not finish");
            break;
        }
        // Where the run leaves it, and where it writes its messages from.
        simwin::setCurrentDirectory("C:\\media");
        const double floor = SecondsOf([n] { RunFloor(n); });
        state.SetIterationTime(run);
        ratios.push_back(run / floor);
        ownPerApp.push_back((run - floor) * 1000.0 / n);
        simwin::setProgramIs32Bit(false);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(ownPerApp.begin(), ownPerApp.end());
    if (!ratios.empty()) {
        state.counters["run_over_floor"] = ratios[ratios.size() / 2];
        state.counters["own_ms_per_app"] = ownPerApp[ownPerApp.size() / 2];
    }
}
BENCHMARK(BM_QuietRunAgainstFloor)
    ->Arg(50)
    ->Arg(200)
    ->Arg(800)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ----- The run's own steps ------------------------------------------------------------------------

void BM_SaveExecutionList(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    wxInitializer wx;
    simwin::testing::TempMachine machine;
    simwin::createDirectory("C:\\QVN");
    bench::WriteExecutionList(machine, n, false);
    XmlData list;
    list.LoadFile(wxS("C:\\QVN\\QVN_execution_list.xml"));
    list.InitStatuses();
    int i = 0;
    for (auto _ : state) {
        list.SetStatus(wxString::Format(wxS("%d"), 1 + i++ % n), wxS("active"));
        list.SaveFile(wxS("C:\\QVN\\QVN_execution_list.xml"), false);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_SaveExecutionList)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond)->Complexity();

void BM_HistoryLineAfter(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    wxInitializer wx;
    simwin::testing::TempMachine machine;
    simwin::createDirectory("C:\\QVN");
    // The history of a run that has logged that many lines (written as one
    // file: how it came to be does not matter here).
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "Installation of 'app" + std::to_string(i) + ".exe' was successful.\r\n";
    }
    machine.writeFile("C:\\QVN\\QVN_execution_history.txt", text);
    ExecutionHistory history(wxS("C:\\QVN\\QVN_execution_history.txt"));
    history.Open();
    for (auto _ : state) {
        history.AddLineAndWrite(wxS("Installation of 'next.exe' was successful."));
    }
    state.SetComplexityN(lines);
}
BENCHMARK(BM_HistoryLineAfter)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

void BM_FindInstallerAmong(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    wxInitializer wx;
    simwin::testing::TempMachine machine;
    for (int i = 0; i < files; ++i) {
        machine.writeFile("C:\\media\\" + InstallerName(i), "");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindMatchingEntries(wxS("C:\\media"), wxS("app7.exe"), 2));
    }
    state.SetComplexityN(files);
}
BENCHMARK(BM_FindInstallerAmong)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();

// ----- Opening a product ---------------------------------------------------------------------------

void BM_OpenProduct(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    wxInitializer wx;
    simwin::testing::TempMachine machine;
    simwin::createDirectory(std::string(WORK_DIR.utf8_str()));
    simwin::setEnv("OS", "Windows_NT");
    machine.writeFile("C:\\products\\large.xml", bench::ProductText(n, true));
    simwin::setCurrentDirectory("C:\\products");
    for (auto _ : state) {
        auto data = std::make_unique<XmlData>();
        data->AppendFile(wxS("C:\\products\\large.xml"));
        benchmark::DoNotOptimize(data->GetIdCounter());
        // Opening is validating, loading and numbering; throwing the
        // document away afterwards is not part of it.
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_OpenProduct)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// ----- Process starts --------------------------------------------------------------------------------

// Starts the command line and waits for it.
void Start(const std::string& commandLine) {
    simwin::StartInfo info;
    info.commandLine = commandLine;
    info.currentDirectory = "C:\\media";
    info.captureOutput = true;
    benchmark::DoNotOptimize(simwin::createProcess(info));
}

std::string SimwinCommand() { return Quoted(simwin::toWindowsPath(simwin::testing::binDir() + "/simwin").append(".")); }

struct StartCase {
    const char* name;
    void (*start)();
};

const StartCase kStarts[] = {
    {"bare process (/bin/true)", [] { Start("\"Z:\\bin\\true.\""); }},
    {"no-op installer (a shell script)", [] { Start("\"app0.exe\""); }},
    {"simwin help", [] { Start(SimwinCommand() + " help"); }},
    {"simwin reg query", [] { Start(SimwinCommand() + " reg query HKLM\\Software"); }},
    {"eventcreate stand-in", [] { WriteEventLog(LOG_INFORMATION, LOG_INFORMATION, wxS("a message")); }},
};

void BM_Start(benchmark::State& state) {
    const StartCase& start = kStarts[state.range(0)];
    wxInitializer wx;
    simwin::testing::TempMachine machine;
    machine.writeFile("C:\\media\\app0.exe", "#!/bin/sh\nexit 0\n", true);
    simwin::setCurrentDirectory("C:\\media");
    // A machine in use: the event log and the journal hold a run's worth.
    for (int i = 0; i < 200; ++i) {
        WriteEventLog(LOG_INFORMATION, LOG_INFORMATION, wxS("filler"));
    }
    for (auto _ : state) {
        start.start();
    }
    state.SetLabel(start.name);
}
BENCHMARK(BM_Start)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

// A start of `simwin get` on a machine of N imported registry values (of
// 300 characters: some 1.5 MB at 2,000). Each start reads every page of the
// machine once, to find damage before anything is written.
void BM_StartOnAMachineOfValues(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    simwin::testing::TempMachine machine;
    std::string reg = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Many]\r\n";
    for (int i = 0; i < n; ++i) reg += "\"value" + std::to_string(i) + "\"=\"" + std::string(300, 'v') + "\"\r\n";
    machine.writeFile("C:\\many.reg", reg);
    const std::string simwin = simwin::testing::binDir() + "/simwin";
    if (simwin::testing::runHost({simwin, "reg", "import", machine.host("C:\\many.reg")}) != 0) {
        state.SkipWithError("the values were not imported");
        return;
    }
    simwin::resetMachineCache();
    for (auto _ : state) {
        benchmark::DoNotOptimize(simwin::testing::runHost({simwin, "get", "user_name"}));
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_StartOnAMachineOfValues)->Arg(1)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// ----- quorvane /q /i as a whole process ----------------------------------------------------------------

void BM_QuorvaneQuietStart(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    wxInitializer wx;
    simwin::testing::TempMachine machine;
    simwin::setEnv("OS", "Windows_NT");
    machine.writeFile("C:\\products\\large.xml", bench::ProductText(n, false));
    const std::string quorvane = Quoted(simwin::toWindowsPath(simwin::testing::binDir() + "/quorvane").append("."));
    for (auto _ : state) {
        simwin::StartInfo info;
        info.commandLine = std::string(quorvane).append(" /q /i large.xml");
        info.currentDirectory = "C:\\products";
        info.captureOutput = true;
        const simwin::ProcessResult result = simwin::createProcess(info);
        // Nothing to install: the program ends (-1) once the product is
        // loaded, numbered and listed.
        if (!result.started || result.exitCode != 0xFFFFFFFF) {
            state.SkipWithError(
                ("quorvane ended with " + std::to_string(result.exitCode) + ": " + result.standardError).c_str());
            break;
        }
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_QuorvaneQuietStart)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
