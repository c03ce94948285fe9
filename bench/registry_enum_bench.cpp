// Reading every value of a registry key by index, as Keystash (and any
// Windows program) does: the cost per value must not grow with the key.
#include <string>

#include <benchmark/benchmark.h>

#include "simwin/registry.h"
#include "simwin/test_machine.h"

namespace {

void BM_EnumerateAllValuesAnsi(benchmark::State& state) {
    simwin::testing::TempMachine machine;
    const auto count = static_cast<int>(state.range(0));
    simwin::HKEY key = nullptr;
    simwin::regCreateKeyEx(simwin::HKEY_LOCAL_MACHINE, "SOFTWARE\\Big", simwin::KEY_ALL_ACCESS, &key);
    for (int i = 0; i < count; ++i) simwin::regSetString(key, "Value" + std::to_string(i), "Text " + std::to_string(i));
    char name[64];
    uint8_t data[64];
    for (auto _ : state) {
        for (simwin::DWORD index = 0;; ++index) {
            simwin::DWORD nameSize = sizeof name;
            simwin::DWORD dataSize = sizeof data;
            simwin::DWORD type = 0;
            if (simwin::regEnumValueA(key, index, name, &nameSize, &type, data, &dataSize) != simwin::ERROR_SUCCESS)
                break;
        }
    }
    simwin::regCloseKey(key);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_EnumerateAllValuesAnsi)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
