#include "simwin/gui_testing.h"

#include "../window_rules.h"
#include "harness.h"
#include "simwin/dialog_hook.h"

#include <wx/app.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace simwin::testing {

namespace detail {

namespace {
std::string g_harnessDir;
std::string g_baselineScript;
int g_scriptCounter = 0;
}  // namespace

std::string harnessDir() {
    if (g_harnessDir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "simwin-gui-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
        g_harnessDir = tmpl;
    }
    return g_harnessDir;
}

void removeHarnessDir() {
    if (g_harnessDir.empty()) return;
    std::error_code ec;
    fs::remove_all(g_harnessDir, ec);
    g_harnessDir.clear();
}

void captureBaselineDialogScript() {
    const char* given = std::getenv("SIMWIN_UI_SCRIPT");
    if (given && *given) {
        g_baselineScript = given;
        return;
    }
    g_baselineScript = harnessDir() + "/baseline-script.txt";
    std::ofstream(g_baselineScript).flush();
}

void restoreBaselineDialogScript() {
    if (g_baselineScript.empty()) captureBaselineDialogScript();
    setenv("SIMWIN_UI_SCRIPT", g_baselineScript.c_str(), 1);
    reloadDialogScript();
}

}  // namespace detail

namespace {

void letEventsThrough() {
    // onlyIfNeeded: a helper may be called from inside another yield.
    if (wxTheApp) wxTheApp->Yield(true);
}

}  // namespace

bool waitFor(const std::function<bool()>& cond, int ms) {
    const auto noteAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool noted = false;
    while (true) {
        if (cond()) return true;
        // No giving up on a time: a busy machine only makes what is waited
        // for come later. A wait that never ends is the watchdog's.
        if (!noted && std::chrono::steady_clock::now() >= noteAt) {
            std::fprintf(stderr, "waitFor: still waiting after %d ms\n", ms);
            noted = true;
        }
        letEventsThrough();
        wxMilliSleep(5);
    }
}

void pumpEvents(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        letEventsThrough();
        wxMilliSleep(5);
    } while (std::chrono::steady_clock::now() < end);
    // Then until the X server has handled what was asked of it so far, and
    // its answers (a window mapped, moved, given the focus) have been
    // handled: asking where the pointer is waits for the server's reply,
    // which comes after the events of every earlier request. Twice, for
    // what the first answers asked in turn.
    for (int round = 0; round < 2; ++round) {
        wxGetMousePosition();
        letEventsThrough();
    }
}

void setDialogScript(const std::string& text) {
    const std::string path = detail::harnessDir() + "/script-" + std::to_string(++detail::g_scriptCounter) + ".txt";
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write the dialog script " + path);
    setenv("SIMWIN_UI_SCRIPT", path.c_str(), 1);
    reloadDialogScript();
}

void clearDialogScript() {
    unsetenv("SIMWIN_UI_SCRIPT");
    reloadDialogScript();
}

int windowRuleLooks() { return simwin::detail::windowRuleLooks(); }

void lookWithWindowRulesNow() { simwin::detail::lookWithWindowRulesNow(); }

wxWindow* findWindowByName(wxWindow* parent, const wxString& name) {
    if (!parent) return nullptr;
    if (parent->GetName() == name) return parent;
    for (wxWindow* child : parent->GetChildren())
        if (wxWindow* found = findWindowByName(child, name)) return found;
    return nullptr;
}

bool clickButton(wxButton* button) {
    if (!button || !button->IsEnabled() || !button->IsShown()) return false;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->HandleWindowEvent(event);
    return true;
}

void mouseClick(wxWindow* window) {
    wxUIActionSimulator sim;
    const wxRect rect = window->GetScreenRect();
    sim.MouseMove(rect.GetX() + rect.GetWidth() / 2, rect.GetY() + rect.GetHeight() / 2);
    pumpEvents(20);
    sim.MouseClick();
    pumpEvents(50);
}

std::string artefactDir() {
    // Not the current folder: tests move it into their temporary machine.
    const char* bin = std::getenv("QVN_BIN_DIR");
    std::error_code ec;
    const fs::path build = (bin && *bin) ? fs::path(bin).parent_path()
                                         : fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
    const fs::path dir = build / "screenshots";
    fs::create_directories(dir, ec);
    return dir.string();
}

int runTool(const std::vector<std::string>& argv, std::string* out) {
    if (argv.empty()) return -1;
    int pipeFds[2] = {-1, -1};
    if (out && pipe(pipeFds) != 0) return -1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        close(pipeFds[1]);
        if (rc == 0) {
            char buf[4096];
            ssize_t n;
            while ((n = read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
                if (n > 0) out->append(buf, static_cast<size_t>(n));
        }
        close(pipeFds[0]);
    }
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

namespace {

// Puts a finished file in place by renaming a copy made in the target folder,
// so a reader (or a second test binary writing the same artefact) never sees
// half a file.
bool placeFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (to.has_parent_path()) fs::create_directories(to.parent_path(), ec);
    const fs::path temp = to.string() + ".tmp" + std::to_string(getpid());
    if (!fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec)) return false;
    fs::rename(temp, to, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

}  // namespace

std::string screenshot(const std::string& pngPath, const wxRect& crop) {
    std::error_code ec;
    const std::string work = detail::harnessDir() + "/shot-" + std::to_string(++detail::g_scriptCounter);
    const std::string full = work + "-full.png";
    bool captured = false;
    if (haveTool("import")) {
        captured = runTool({"import", "-silent", "-window", "root", full}) == 0;
    } else if (haveTool("xwd") && haveTool("convert")) {
        captured = runTool({"xwd", "-root", "-silent", "-out", work + ".xwd"}) == 0 &&
                   runTool({"convert", "xwd:" + work + ".xwd", full}) == 0;
        fs::remove(work + ".xwd", ec);
    }
    std::string result = full;
    if (captured && !crop.IsEmpty()) {
        const std::string geometry = std::to_string(crop.GetWidth()) + "x" + std::to_string(crop.GetHeight()) + "+" +
                                     std::to_string(crop.GetX()) + "+" + std::to_string(crop.GetY());
        result = work + "-crop.png";
        captured = haveTool("convert") && runTool({"convert", full, "-crop", geometry, "+repage", result}) == 0;
    }
    captured = captured && fs::exists(result, ec) && fs::file_size(result, ec) > 0 && placeFile(result, pngPath);
    fs::remove(full, ec);
    fs::remove(work + "-crop.png", ec);
    return captured ? pngPath : std::string();
}

std::string keepArtefact(const std::string& file, const std::string& name) {
    const std::string target = artefactDir() + "/" + name;
    return placeFile(file, target) ? target : std::string();
}

int colourCount(const std::string& pngPath) {
    if (!haveTool("identify")) return -1;
    std::string out;
    if (runTool({"identify", "-format", "%k", pngPath}, &out) != 0 || out.empty()) return -1;
    try {
        return std::stoi(out);
    } catch (const std::exception&) {
        return -1;
    }
}

long differingPixels(const std::string& firstPng, const std::string& secondPng, const wxRect& within) {
    if (!haveTool("convert")) return -1;
    std::vector<std::string> argv = {"convert", firstPng, secondPng};
    if (!within.IsEmpty()) {
        argv.insert(argv.end(), {"-crop",
                                 std::to_string(within.GetWidth()) + "x" + std::to_string(within.GetHeight()) + "+" +
                                     std::to_string(within.GetX()) + "+" + std::to_string(within.GetY()),
                                 "+repage"});
    }
    argv.insert(argv.end(), {"-metric", "AE", "-compare", "-format", "%[distortion]", "info:"});
    std::string out;
    if (runTool(argv, &out) != 0 || out.empty()) return -1;
    try {
        return std::stol(out);
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace simwin::testing
