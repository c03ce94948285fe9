// Cost of opening a large product: schema validation, loading with variable
// and environment expansion, numbering of the applications.
#include <string>

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include "simwin/environment.h"
#include "simwin/paths.h"
#include "simwin/test_machine.h"

#include "bench_support.h"
#include "common_constants.h"
#include "xml_data.h"

using namespace quorvane;

namespace {

constexpr int kApplications = 1000;
const char kProductPath[] = "C:\\products\\large.xml";

// One machine and one product file for every benchmark of the run.
struct Fixture {
    wxInitializer wx;
    simwin::testing::TempMachine machine;
    Fixture() {
        simwin::createDirectory(std::string(WORK_DIR.utf8_str()));
        simwin::setEnv("OS", "Windows_NT");
        machine.writeFile(kProductPath, bench::ProductText(kApplications, true));
        simwin::setCurrentDirectory("C:\\products");
    }
};

Fixture& Machine() {
    static Fixture fixture;
    return fixture;
}

void BM_Validate(benchmark::State& state) {
    Machine();
    for (auto _ : state) {
        benchmark::DoNotOptimize(XmlData::ValidateAgainstSchema(wxS("C:\\products\\large.xml")));
    }
}
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    Machine();
    for (auto _ : state) {
        XmlData data;
        data.LoadFile(wxS("C:\\products\\large.xml"));
        benchmark::DoNotOptimize(data.GetRoot());
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_AssignIds(benchmark::State& state) {
    Machine();
    XmlData data;
    data.LoadFile(wxS("C:\\products\\large.xml"));
    for (auto _ : state) {
        data.AssignIds();
        benchmark::DoNotOptimize(data.GetIdCounter());
    }
}
BENCHMARK(BM_AssignIds)->Unit(benchmark::kMicrosecond);

// What the main window's Open does: validate, load, number, drop duplicates.
void BM_Open(benchmark::State& state) {
    Machine();
    for (auto _ : state) {
        XmlData data;
        data.AppendFile(wxS("C:\\products\\large.xml"));
        data.RemoveDuplicateApps();
        benchmark::DoNotOptimize(data.GetIdCounter());
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

}  // namespace
