// The run's own cost per application: a quiet run of 200 no-op installers,
// less what the same machine spends starting those installers and the
// eventcreate calls of the run's messages on their own. What is left is the
// executor's work: statuses written and saved, registry, file search,
// command lines, history.
#include <sys/resource.h>
#include <chrono>
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"

#include "bench_support.h"
#include "event_log.h"
#include "executor.h"
#include "xml_data.h"

using namespace quorvane;

namespace {

constexpr int kApplications = 200;
// "Installation started.", two messages per application, "Installation finished."
constexpr int kMessages = 2 * kApplications + 2;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Processor time of this process alone (user and system), children excluded:
// unlike the wall clock it does not depend on what else the machine does.
double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall and processor seconds of one piece of work.
struct Cost {
    double wall = 0;
    double processor = 0;
};

template <class Work>
Cost Measure(Work work) {
    const auto start = Clock::now();
    const double processorStart = ProcessorSeconds();
    work();
    return {SecondsSince(start), ProcessorSeconds() - processorStart};
}

using bench::InstallerName;

void WriteRun(const simwin::testing::TempMachine& machine) { bench::WriteExecutionList(machine, kApplications, true); }

// Starting the same installers directly, as the run starts them.
Cost InstallerStarts() {
    return Measure([] {
        for (int i = 0; i < kApplications; ++i) {
            simwin::StartInfo info;
            info.commandLine.append(1, '"').append(InstallerName(i)).append("\" /S");
            info.currentDirectory = "C:\\media\\";
            info.captureOutput = true;
            info.hideConsole = true;
            benchmark::DoNotOptimize(simwin::createProcess(info));
        }
    });
}

// The statuses are saved twice per application ("active", then the outcome).
Cost ListSaves() {
    XmlData list;
    list.LoadFile(wxS("C:\\QVN\\QVN_execution_list.xml"));
    list.InitStatuses();
    return Measure([&list] {
        for (int i = 0; i < 2 * kApplications; ++i) {
            list.SetStatus(wxString::Format(wxS("%d"), 1 + i / 2), i % 2 == 0 ? wxS("active") : wxS("success"));
            list.SaveFile(wxS("C:\\QVN\\QVN_saves.xml"), false);
        }
    });
}

Cost EventLogCalls() {
    return Measure([] {
        for (int i = 0; i < kMessages; ++i) {
            WriteEventLog(LOG_INFORMATION, LOG_INFORMATION,
                          wxS("Installation of '") + wxString::FromUTF8(InstallerName(i % kApplications)) +
                              wxS("' was successful."));
        }
    });
}

void BM_ExecutorOwnCostPerApplication(benchmark::State& state) {
    double ownMsPerApp = 0;
    double ownProcessorMsPerApp = 0;
    for (auto _ : state) {
        state.PauseTiming();
        simwin::testing::TempMachine machine;
        simwin::setProgramIs32Bit(true);
        simwin::createDirectory("C:\\QVN");
        WriteRun(machine);
        state.ResumeTiming();

        int result = -1;
        const Cost run = Measure([&result] {
            Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
            result = executor.Run(nullptr);
        });

        state.PauseTiming();
        if (result != RUN_RESULT_DONE) {
            state.SkipWithError("the run did not finish");
            break;
        }
        const Cost starts = InstallerStarts();
        const Cost events = EventLogCalls();
        WriteRun(machine);
        const Cost saves = ListSaves();
        auto perApp = [](double seconds) { return seconds * 1000.0 / kApplications; };
        ownMsPerApp = perApp(run.wall - starts.wall - events.wall);
        ownProcessorMsPerApp = perApp(run.processor - starts.processor - events.processor);
        std::printf(
            "run %.3f s; alone: installer starts %.3f s, eventcreate %.3f s (%d calls), "
            "saving the list %.3f s (%d saves)\n"
            "  own cost per application: %.2f ms wall, %.2f ms processor "
            "(of which saving the list twice: %.2f ms wall, %.2f ms processor)\n",
            run.wall, starts.wall, events.wall, kMessages, saves.wall, 2 * kApplications, ownMsPerApp,
            ownProcessorMsPerApp, perApp(saves.wall), perApp(saves.processor));
        simwin::setProgramIs32Bit(false);
        state.ResumeTiming();
    }
    state.counters["own_ms_per_app"] = ownMsPerApp;
    state.counters["own_cpu_ms_per_app"] = ownProcessorMsPerApp;
}

// The largest part of that cost: the list is saved after every status change,
// twice per application.
void BM_SaveExecutionListOf200(benchmark::State& state) {
    simwin::testing::TempMachine machine;
    simwin::createDirectory("C:\\QVN");
    WriteRun(machine);
    XmlData list;
    list.LoadFile(wxS("C:\\QVN\\QVN_execution_list.xml"));
    list.InitStatuses();
    int i = 0;
    for (auto _ : state) {
        list.SetStatus(wxString::Format(wxS("%d"), 1 + i++ % kApplications), wxS("active"));
        list.SaveFile(wxS("C:\\QVN\\QVN_execution_list.xml"), false);
    }
}

}  // namespace

BENCHMARK(BM_SaveExecutionListOf200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecutorOwnCostPerApplication)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
