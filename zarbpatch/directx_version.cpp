// DirectXVersion: the DirectX diagnostic tool's report, read once.
#include "file_system.h"
#include "product_detectors.h"
#include "shared_state.h"
#include "shell_exe.h"
#include "zarbpatch_error.h"

#include "simwin/files.h"
#include "simwin/paths.h"

#include <vector>

namespace zarbpatch {
namespace {

// The version read from a report, for the rest of the process.
std::string cachedDirectXVersion;

const char* const kReport = "C:\\ZARBDST\\dxdiag.txt";

// "prefix" + code + ":" + source + ":" + description of a failure.
std::string errorLine(const std::string& prefix, const std::exception& failure) {
    if (const auto* own = dynamic_cast<const ZarbPatchError*>(&failure)) {
        return prefix + std::to_string(own->number()) + ":" + own->source() + ":" + own->description();
    }
    return prefix + "51:" + kProgramSource + ":" + failure.what();
}

void deleteFile(const std::string& path) {
    if (const auto error = simwin::deleteFile(path); error != 0) RaiseFileError(error);
}

std::string trimBlanks(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    return text.substr(b, e - b);
}

// The second ":"-separated piece of the first line holding "DirectX
// Version", without its blanks; empty without such a line.
std::string versionOfReport() {
    for (const auto& line : ReadTextLines(kReport)) {
        if (line.find("DirectX Version") == std::string::npos) continue;
        const size_t first = line.find(':');
        if (first == std::string::npos) return "";
        const size_t second = line.find(':', first + 1);
        return trimBlanks(line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    }
    return "";
}

}  // namespace

std::string DirectXVersion() {
    std::string answer = "0";
    std::string prefix = "DirectXError!";
    try {
        if (!cachedDirectXVersion.empty()) {
            WriteLog("  DirectXVersion: " + cachedDirectXVersion + CR);
            return cachedDirectXVersion;
        }
        const std::string remembered = simwin::getCurrentDirectory();
        try {
            prefix = "DirectXError : ErrDriveChange";
            if (!simwin::setCurrentDirectory("C:")) RaiseError(kErrPathNotFound);
            prefix = "DirectXError : ErrDirChange";
            if (!simwin::setCurrentDirectory(kWorkFolder)) RaiseError(kErrPathNotFound);
            prefix = "DirectXError : ErrExecCmdt";
            ExecCmd("dxdiag /t dxdiag.txt", "");
            if (!FileExists(kReport)) {
                // An older tool writes its report as "t dxdiag.txt": remove
                // it and ask in the plain form.
                if (FileExists("C:\\ZARBDST\\t dxdiag.txt")) {
                    deleteFile("C:\\ZARBDST\\t dxdiag.txt");
                } else if (FileExists("C:\\t dxdiag.txt")) {
                    deleteFile("C:\\t dxdiag.txt");
                }
                ExecCmd("dxdiag dxdiag.txt", "");
            }
            if (FileExists(kReport)) {
                prefix = "DirectXError : FileOpen";
                answer = versionOfReport();
                cachedDirectXVersion = answer;
                WriteLog("  DirectXVersion: " + answer + CR);
                deleteFile(kReport);
            } else {
                WriteLog(std::string("  DirectXError: file not created!") + CR);
            }
        } catch (...) {
            simwin::setCurrentDirectory(remembered.substr(0, 2));
            simwin::setCurrentDirectory(remembered);
            throw;
        }
        simwin::setCurrentDirectory(remembered.substr(0, 2));
        simwin::setCurrentDirectory(remembered);
    } catch (const std::exception& failure) {
        WriteLog(errorLine(prefix, failure) + CR);
    }
    return answer;
}

void ForgetDirectXVersion() { cachedDirectXVersion.clear(); }

}  // namespace zarbpatch
