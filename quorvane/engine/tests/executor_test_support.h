// Execution lists and stand-in installers for the tests of installation runs.
#pragma once

#include <cstdint>
#include <string>

namespace quorvane::executor_test {

inline const std::string kMedia = "C:\\media";
inline const std::string kInvoke = "C:\\Program Files\\Quorvane\\quorvane.exe";

// An installer (a shell script with its run bit) that ends with the given
// Windows exit code.
inline std::string ExitingInstaller(uint32_t code) {
    return "#!/bin/sh\nexec \"$SIMWIN_BIN\" exit " + std::to_string(code) + "\n";
}

// An installer that fails (1603) on its first `failures` starts, then succeeds.
inline std::string FlakyInstaller(int failures) {
    return "#!/bin/sh\n"
           "n=$(cat \"$0.count\" 2>/dev/null || echo 0)\n"
           "n=$((n+1))\n"
           "echo $n > \"$0.count\"\n"
           "if [ \"$n\" -le " +
           std::to_string(failures) +
           " ]; then exec \"$SIMWIN_BIN\" exit 1603; fi\n"
           "exec \"$SIMWIN_BIN\" exit 0\n";
}

// An execution list as the main window writes it; an empty workingDir or
// invoke leaves that element out.
inline std::string ListXml(const std::string& apps, const std::string& workingDir = kMedia,
                           const std::string& invoke = kInvoke) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<installer>\n";
    if (!invoke.empty()) {
        xml += " <invokeCommand>" + invoke + "</invokeCommand>\n";
    }
    if (!workingDir.empty()) {
        xml += " <workingDir>" + workingDir + "</workingDir>\n";
    }
    xml += " <applications>\n" + apps + " </applications>\n</installer>\n";
    return xml;
}

// One application to install; inner holds its further elements.
inline std::string App(const std::string& filePath, const std::string& inner = "", const std::string& attributes = "") {
    return "  <app" + attributes + ">\n   <install>true</install>\n   <filePath>" + filePath + "</filePath>\n" + inner +
           "  </app>\n";
}

inline std::string ListPath(const std::string& prefix = "") {
    return "C:\\QVN\\" + (prefix.empty() ? std::string() : prefix + "_") + "QVN_execution_list.xml";
}

inline std::string HistoryPath(const std::string& prefix = "") {
    return "C:\\QVN\\" + (prefix.empty() ? std::string() : prefix + "_") + "QVN_execution_history.txt";
}

}  // namespace quorvane::executor_test
