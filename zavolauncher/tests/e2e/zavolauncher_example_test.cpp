// The paste-ready example examples/zavolauncher/run-example, run as a user
// runs it: what it prints is what ZavoLauncher did on its fresh machine.
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZavoLauncherExample, RunsTheBatchFileBesideItWithTheArgumentsAsTyped) {
    std::string out, err;
    const uint32_t code =
        simwin::testing::runHost({simwin::testing::sourceDir() + "/examples/zavolauncher/run-example"},
                                 {"QVN_BIN_DIR=" + simwin::testing::binDir()}, &out, &err);
    EXPECT_EQ(code, 0u) << out << err;
    for (const char* expected : {
             "== \"C:\\Zavo\\zavolauncher.exe\" -l \"two words\" last   (current folder C:\\)\n"
             "  runVoridadAdar.bat runs in C:\\Zavo\n"
             "  its command: runVoridadAdar.bat -l \"two words\" last\n"
             "  its arguments, one a line:\n"
             "    [-l]\n"
             "    [two words]\n"
             "    [last]\n"
             "  exit code: 3010",
             "  C:\\Windows\\System32\\cmd.exe /c runVoridadAdar.bat -l \"two words\" last\n",
             "== The launcher's console windows (simwin console)\n"
             "  hidden  \"C:\\Zavo\\zavolauncher.exe\" -l \"two words\" last\n",
             "  its command: runVoridadAdar.bat plain\n",
         }) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n---\n" << out;
    }
}

}  // namespace
