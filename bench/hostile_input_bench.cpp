// Work that must grow no faster than the input: a product with a long answer
// file (10,000 to 40,000 lines), and the registry export of a key with
// 2,000 to 8,000 subkeys. Each size is timed; the times should double with
// the size.
#include <string>

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"

#include "common_constants.h"
#include "xml_data.h"

using namespace quorvane;

namespace {

struct Fixture {
    wxInitializer wx;
    simwin::testing::TempMachine machine;
    Fixture() { simwin::createDirectory(std::string(WORK_DIR.utf8_str())); }
};

Fixture& Machine() {
    static Fixture fixture;
    return fixture;
}

void BM_LoadWithLongAnswerFile(benchmark::State& state) {
    Fixture& f = Machine();
    const int lines = static_cast<int>(state.range(0));
    std::string answers;
    for (int i = 0; i < lines; ++i) answers += "name" + std::to_string(i) + " = value " + std::to_string(i) + "\n";
    f.machine.writeFile("C:\\products\\p.ans", answers);
    f.machine.writeFile("C:\\products\\p.xml",
                        "<?xml version=\"1.0\"?>\n<installer><variables><var name=\"name7\">x</var></variables>"
                        "<applications><app><AppName>${name7}</AppName><filePath>a.exe</filePath></app>"
                        "</applications></installer>\n");
    for (auto _ : state) {
        XmlData data;
        data.LoadFile(wxS("C:\\products\\p.xml"));
        benchmark::DoNotOptimize(data.GetRoot());
    }
    state.SetComplexityN(lines);
}
BENCHMARK(BM_LoadWithLongAnswerFile)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ExportManySubkeys(benchmark::State& state) {
    Machine();
    const int keys = static_cast<int>(state.range(0));
    const std::string path = "Software\\Bench" + std::to_string(keys);
    simwin::HKEY root = nullptr;
    simwin::regCreateKeyEx(simwin::HKEY_CURRENT_USER, path, simwin::KEY_ALL_ACCESS, &root);
    simwin::inTransaction([&] {
        for (int i = 0; i < keys; ++i) {
            simwin::HKEY sub = nullptr;
            simwin::regCreateKeyEx(root, "k" + std::to_string(i), simwin::KEY_ALL_ACCESS, &sub);
            simwin::regSetDword(sub, "v", static_cast<uint32_t>(i));
            simwin::regCloseKey(sub);
        }
    });
    simwin::regCloseKey(root);
    for (auto _ : state) {
        benchmark::DoNotOptimize(simwin::exportRegText("HKEY_CURRENT_USER\\" + path));
    }
    state.SetComplexityN(keys);
}
BENCHMARK(BM_ExportManySubkeys)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
