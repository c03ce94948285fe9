// Cost of opening a large product: schema validation, loading with variable
// and environment expansion, numbering of the applications.
#include <string>

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <simwin/environment.h>
#include <simwin/paths.h>
#include <simwin/test_machine.h>

#include "common_constants.h"
#include "xml_data.h"

namespace {

constexpr int kApplications = 1000;
const char kProductPath[] = "C:\\products\\large.xml";

std::string LargeProduct(int applications) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<installer>\n  <variables>\n"
        "    <var name=\"media\">%CD%\\media</var>\n    <var name=\"vendor\">Acme &amp; Sons</var>\n"
        "  </variables>\n  <applications>\n";
    for (int i = 0; i < applications; ++i) {
        const std::string n = std::to_string(i);
        text += "    <app skipDuplicate=\"yes\">\n"
                "      <AppName>Application " + n + " of ${vendor}</AppName>\n"
                "      <install>" + std::string(i % 3 == 0 ? "false" : "true") + "</install>\n"
                "      <conditions><condition name=\"os\" value=\"%OS%\">%OS%</condition></conditions>\n"
                "      <installSwitches>\n"
                "        <switch name=\"/q\" type=\"switch\"/>\n"
                "        <switch name=\"/dir\" valuePrefix=\"%=\" type=\"string\">%ProgramFiles%\\app" + n + "</switch>\n"
                "        <switch name=\"/pw\" type=\"password\"></switch>\n"
                "      </installSwitches>\n"
                "      <registryKeys>\n"
                "        <key name=\"Path\" regPath=\"HKEY_LOCAL_MACHINE\\Software\\Acme\\" + n +
                "\" type=\"string\">${media}</key>\n"
                "      </registryKeys>\n"
                "      <filePath>${media}\\setup" + n + ".exe</filePath>\n"
                "      <retry wait=\"5\">1</retry>\n"
                "    </app>\n";
    }
    text += "  </applications>\n</installer>\n";
    return text;
}

// One machine and one product file for every benchmark of the run.
struct Fixture {
    wxInitializer wx;
    simwin::testing::TempMachine machine;
    Fixture() {
        simwin::createDirectory(std::string(WORK_DIR.utf8_str()));
        simwin::setEnv("OS", "Windows_NT");
        machine.writeFile(kProductPath, LargeProduct(kApplications));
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
