// How ZarbPatch's verification grows with its catalog: a Windows XP
// Service Pack 2 machine with 5,000 program files in 500 folders, and a
// patch script and public catalog of N bulletins (one patch each, with one
// file change each, on those files), verified in this process at 100, 1,000
// and 10,000 bulletins. The time per bulletin should stay about the same.
// Beside it, the catalog index's worst case: 190 paths of 50,000 characters
// before the installers' locations, each holding every three-character
// piece of every installer's name but no name, so that the index's filter
// lets each through for every installer (9.5 MB of them).
//
//   build-release/bin/qvn_bench --benchmark_filter=BM_ZarbPatchVerify
#include <string>

#include <benchmark/benchmark.h>

#include "simwin/files.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/test_machine.h"
#include "simwin/test_registry.h"

#include "large_medium.h"
#include "shared_state.h"
#include "verification.h"

namespace {

using zarbpatch::test_support::LargeMedium;

// The window as a run sees it, doing nothing.
class QuietWindow : public zarbpatch::WindowServices {
public:
    zarbpatch::MessageBoxAnswer MessageBox(const std::string&, zarbpatch::MessageBoxButtons,
                                           const std::string&) override {
        return zarbpatch::MessageBoxAnswer::Ok;
    }
    void DoEvents() override {}
    void SetStatusText(const std::string&) override {}
    void SetProgressText(const std::string&) override {}
    void SetProgressWidth(double) override {}
    void SetPatchButtonVisible(bool) override {}
    void SetCloseButtonVisible(bool) override {}
    void ShowMissingFile(const std::string&) override {}
    void HideMissingFile() override {}
};

// One machine for every size: its files once, the medium for each size.
struct Machine {
    simwin::testing::TempMachine machine;
    QuietWindow window;
    int bulletins = -1;
    int piecePaths = -1;

    Machine() {
        simwin::setSetting("is64bit", "0");
        const char* key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
        simwin::testing::setMachineString(key, "CurrentVersion", "5.1");
        simwin::testing::setMachineString(key, "CSDVersion", "Service Pack 2");
        LargeMedium().WriteProgramFiles();
        simwin::createFolders("C:\\Medium\\Data");
        simwin::createFolders("C:\\Medium\\patches");
        simwin::createFolder(zarbpatch::kWorkFolder);
        simwin::setCurrentDirectory("C:\\Medium");
        zarbpatch::InstallWindowServices(&window);
        zarbpatch::MainState& state = zarbpatch::frmMain();
        state.contentVersion = "bench";
        state.hFile = "March 7, 2007";
        state.OS = "Windows XP";
        state.SP = "Service Pack 2";
    }
    void Medium(const LargeMedium& medium) {
        if (medium.bulletins == bulletins && medium.piecePaths == piecePaths) return;
        machine.writeFile("C:\\Medium\\Data\\patchScript.xml", medium.Script());
        machine.writeFile("C:\\Medium\\Data\\mssecure.xml", medium.Catalog());
        machine.writeFile("C:\\Medium\\Data\\zarbsecure.xml", "<?xml version=\"1.0\"?>\n<BulletinDatastore/>\n");
        bulletins = medium.bulletins;
        piecePaths = medium.piecePaths;
        // One run untimed: the files just written, and the machine's, are
        // read once before the runs that count.
        zarbpatch::OpenLog();
        std::string summary;
        zarbpatch::VerifyPatches(summary);
        zarbpatch::CloseLog();
    }
};

Machine& TheMachine() {
    static Machine machine;
    return machine;
}

// A whole verification run of the medium: script and catalogs loaded,
// every patch looked up and its file checked, log, summary and report
// written.
void Verify(benchmark::State& state, const LargeMedium& medium) {
    Machine& m = TheMachine();
    m.Medium(medium);
    const std::string expected = medium.Counts("\r");
    for (auto _ : state) {
        state.PauseTiming();
        // A log of its own for each run, so that no run appends to a long one.
        simwin::deleteFile("C:\\ZARBDST\\bench.txt");
        zarbpatch::OpenLog();
        state.ResumeTiming();
        std::string summary;
        const auto patchList = zarbpatch::VerifyPatches(summary);
        state.PauseTiming();
        zarbpatch::CloseLog();
        if (!patchList || summary.rfind(expected, 0) != 0) {
            state.SkipWithError(("unexpected summary: " + summary).c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.counters["per_bulletin"] =
        benchmark::Counter(static_cast<double>(medium.bulletins),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ZarbPatchVerify(benchmark::State& state) {
    LargeMedium medium;
    medium.bulletins = static_cast<int>(state.range(0));
    Verify(state, medium);
}
BENCHMARK(BM_ZarbPatchVerify)->Arg(100)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZarbPatchVerify)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZarbPatchVerify)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZarbPatchVerifyWorstCase(benchmark::State& state) {
    LargeMedium medium;
    medium.bulletins = static_cast<int>(state.range(0));
    medium.piecePaths = 190;
    Verify(state, medium);
}
BENCHMARK(BM_ZarbPatchVerifyWorstCase)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZarbPatchVerifyWorstCase)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
