#include "shared_state.h"

#include "simwin/clock.h"
#include "simwin/files.h"
#include "simwin/text.h"
#include "zarbpatch_error.h"

#include <memory>
#include <stdexcept>

namespace zarbpatch {

const char* const kProgramTitle = "ZARBDST";
const char* const kWorkFolder = "C:\\ZARBDST";

namespace {

WindowServices* g_window = nullptr;

struct State {
    MainState main;
    std::unique_ptr<XmlDocument> msSecure;
    std::unique_ptr<XmlDocument> zarbSecure;

    enum class Log { Closed, Open, OpenFailed };
    Log log = Log::Closed;
    std::string logPath;  // as opened
};

State& state() {
    static State s;
    return s;
}

bool forbiddenInName(char c) {
    return static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
}

}  // namespace

void InstallWindowServices(WindowServices* window) { g_window = window; }

WindowServices& Window() {
    if (!g_window) throw std::logic_error("ZarbPatch: no window services installed");
    return *g_window;
}

MessageBoxAnswer ShowMessage(const std::string& text, MessageBoxButtons buttons, const std::string& title) {
    return Window().MessageBox(text, buttons, title);
}

void DoEvents() { Window().DoEvents(); }

MainState& frmMain() { return state().main; }

XmlDocument& msSecureDoc() {
    auto& doc = state().msSecure;
    if (!doc) doc = std::make_unique<XmlDocument>();
    return *doc;
}

XmlDocument& zarbSecureDoc() {
    auto& doc = state().zarbSecure;
    if (!doc) doc = std::make_unique<XmlDocument>();
    return *doc;
}

void ResetSharedState() {
    State& s = state();
    s.main = MainState();
    s.msSecure.reset();
    s.zarbSecure.reset();
    s.log = State::Log::Closed;
    s.logPath.clear();
}

std::string LogFilePath(const std::string& contentVersion) {
    std::string name;
    for (size_t i = 0; i < contentVersion.size(); ++i) {
        if (contentVersion.compare(i, 2, "..") == 0) {
            name += '_';
            ++i;
        } else {
            name += forbiddenInName(contentVersion[i]) ? '_' : contentVersion[i];
        }
    }
    return std::string(kWorkFolder) + "\\" + name + ".txt";
}

int16_t OpenLog() {
    State& s = state();
    if (s.log == State::Log::Open) return s.main.fLog;  // already open under that number: it stays so
    const std::string path = LogFilePath(s.main.contentVersion);
    if (simwin::appendFile(path, "") == simwin::ERROR_SUCCESS) {
        s.log = State::Log::Open;
        s.logPath = path;
    } else {
        s.log = State::Log::OpenFailed;
        s.logPath.clear();
    }
    return s.main.fLog;
}

void CloseLog() {
    State& s = state();
    s.log = State::Log::Closed;
    s.logPath.clear();
}

void WriteLog(const std::string& text) {
    State& s = state();
    switch (s.log) {
        case State::Log::Closed:
            RaiseError(kErrBadFileNumber);
        case State::Log::OpenFailed:
            return;  // nowhere to write: dropped, never into another file
        case State::Log::Open:
            break;
    }
    std::string record = simwin::utf8ToAnsi(text);  // the text is not copied again: it may be long
    record.append("\r\n");
    const simwin::DWORD rc = simwin::appendFile(s.logPath, record);
    if (rc != simwin::ERROR_SUCCESS) RaiseFileError(rc);
}

std::string NowText() { return simwin::formatGeneralDateTime(simwin::getLocalTime()); }

std::string TickText() { return std::to_string(static_cast<int32_t>(simwin::getTickCount())); }

std::string EventLine(const std::string& eventText) { return NowText() + " " + TickText() + eventText; }

}  // namespace zarbpatch
