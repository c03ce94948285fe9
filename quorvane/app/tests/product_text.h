// Product files and stand-in installers, as text, for the tests that run
// Quorvane's installations (in this process and as a program).
#pragma once

#include <cstdint>
#include <string>

namespace quorvane::app_test {

// An installer that appends "<tag> <arguments>" to runs.log beside itself and
// ends with the given Windows exit code.
inline std::string Installer(const std::string& tag, uint32_t code) {
    return "#!/bin/sh\n"
           "printf '%s\\n' \"" +
           tag +
           " $*\" >> \"$(dirname \"$0\")/runs.log\"\n"
           "exec \"$SIMWIN_BIN\" exit " +
           std::to_string(code) + "\n";
}

// One application of a product's list, to be installed.
inline std::string App(const std::string& name, const std::string& file, const std::string& inner = "",
                       const std::string& attributes = "") {
    return "  <app" + attributes + ">\n   <AppName>" + name + "</AppName>\n   <install>true</install>\n" +
           "   <filePath>" + file + "</filePath>\n" + inner + "  </app>\n";
}

// An application's switches: one password, stored encrypted (the text
// "S3CRET" under the tests' key), which nothing can read without the key.
inline std::string EncryptedPasswordSwitch() {
    return "   <installSwitches><switch name=\"/pw\" type=\"password\">"
           "0x6e0x0a0x730x7d0x630x4e0x720xfb0x310x450x8f0xe10x3e0x4e0xb00x01"
           "</switch></installSwitches>\n";
}

// A product of these applications; what stands before the list (variables)
// goes in as it is.
inline std::string Product(const std::string& apps, const std::string& beforeApplications = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<installer>\n" + beforeApplications + " <applications>\n" +
           apps + " </applications>\n</installer>\n";
}

}  // namespace quorvane::app_test
