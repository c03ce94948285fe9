// The files the benchmarks of the main road share: an execution list of no-op
// installers and a product of many applications.
#pragma once

#include <string>

#include "simwin/test_machine.h"

namespace bench {

inline std::string InstallerName(int i) { return "app" + std::to_string(i) + ".exe"; }

// C:\QVN\QVN_execution_list.xml with n applications to install, working in
// C:\media; with writeInstallers, each installer there too, a no-op shell
// script.
inline void WriteExecutionList(const simwin::testing::TempMachine& machine, int n, bool writeInstallers) {
    std::string apps;
    for (int i = 0; i < n; ++i) {
        if (writeInstallers) {
            machine.writeFile("C:\\media\\" + InstallerName(i), "#!/bin/sh\nexit 0\n", true);
        }
        apps += "  <app>\n   <install>true</install>\n   <filePath>" + InstallerName(i) +
                "</filePath>\n   <installSwitches><switch name=\"/S\" type=\"switch\"/></installSwitches>\n"
                "  </app>\n";
    }
    machine.writeFile("C:\\QVN\\QVN_execution_list.xml",
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<installer>\n"
                      " <invokeCommand>C:\\Quorvane\\quorvane.exe</invokeCommand>\n"
                      " <workingDir>C:\\media</workingDir>\n <applications>\n" +
                          apps + " </applications>\n</installer>\n");
}

// A product of n applications with variables, environment references,
// conditions, switches (a password among them) and registry values; to be
// installed or not.
inline std::string ProductText(int n, bool install) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<installer>\n  <variables>\n"
        "    <var name=\"media\">%CD%\\media</var>\n    <var name=\"vendor\">Acme &amp; Sons</var>\n"
        "  </variables>\n  <applications>\n";
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        text +=
            "    <app skipDuplicate=\"yes\">\n"
            "      <AppName>Application " +
            k +
            " of ${vendor}</AppName>\n"
            "      <install>" +
            std::string(install ? "true" : "false") +
            "</install>\n"
            "      <conditions><condition name=\"os\" value=\"%OS%\">%OS%</condition></conditions>\n"
            "      <installSwitches>\n"
            "        <switch name=\"/q\" type=\"switch\"/>\n"
            "        <switch name=\"/dir\" valuePrefix=\"%=\" type=\"string\">%ProgramFiles%\\app" +
            k +
            "</switch>\n"
            "        <switch name=\"/pw\" type=\"password\"></switch>\n"
            "      </installSwitches>\n"
            "      <registryKeys>\n"
            "        <key name=\"Path\" regPath=\"HKEY_LOCAL_MACHINE\\Software\\Acme\\" +
            k +
            "\" type=\"string\">${media}</key>\n"
            "      </registryKeys>\n"
            "      <filePath>${media}\\setup" +
            k +
            ".exe</filePath>\n"
            "      <retry wait=\"5\">1</retry>\n"
            "    </app>\n";
    }
    text += "  </applications>\n</installer>\n";
    return text;
}

}  // namespace bench
