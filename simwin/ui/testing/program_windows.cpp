// Windows of programs a test started: found through xdotool, closed through
// Xlib, photographed with the harness's screenshot.
#include "simwin/gui_testing.h"

#include <wx/artprov.h>
#include <wx/image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

// Last: Xlib's macros (Status, None, True) would rewrite what follows.
#include <X11/Xlib.h>

namespace simwin::testing {

namespace {

using Clock = std::chrono::steady_clock;

void shortPause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

wxImage loadPng(const std::string& path) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    image.LoadFile(path, wxBITMAP_TYPE_PNG);
    return image;
}

// No wait here gives up on a time: a busy machine only makes a window come
// later. After ms a note goes to the error stream; a wait that never ends is
// ended by the program's end (keepWaiting) or by the test's time-out.
class StillWaitingNote {
public:
    StillWaitingNote(std::string what, int ms)
        : what_(std::move(what)), ms_(ms), noteAt_(Clock::now() + std::chrono::milliseconds(ms)) {}
    void check() {
        if (noted_ || Clock::now() < noteAt_) return;
        std::fprintf(stderr, "%s: still waiting after %d ms\n", what_.c_str(), ms_);
        noted_ = true;
    }

private:
    std::string what_;
    int ms_;
    Clock::time_point noteAt_;
    bool noted_ = false;
};

// The pixels of a PNG file, its size first. The file's own bytes will not
// do: ImageMagick writes the time of the shot into it, so two shots taken in
// different seconds never have the same bytes (on a busy machine, never).
std::string pixelsOf(const std::string& pngPath) {
    const wxImage image = loadPng(pngPath);
    if (!image.IsOk()) return {};
    const size_t size = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3;
    return std::to_string(image.GetWidth()) + "x" + std::to_string(image.GetHeight()) + ":" +
           std::string(reinterpret_cast<const char*>(image.GetData()), size);
}

}  // namespace

std::vector<std::string> visibleWindows(const std::string& title) {
    std::string out;
    // xdotool's --name takes a regular expression: the title is matched
    // whole and as written.
    std::string pattern = "^";
    for (const char c : title) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    pattern += "$";
    runTool({"xdotool", "search", "--onlyvisible", "--name", pattern}, &out);
    return lines(out);
}

std::string waitForWindow(const std::string& title, const std::vector<std::string>& known,
                          const std::function<bool()>& keepWaiting, int ms) {
    StillWaitingNote note("waitForWindow(" + title + ")", ms);
    while (true) {
        for (const std::string& window : visibleWindows(title))
            if (std::find(known.begin(), known.end(), window) == known.end()) return window;
        if (keepWaiting && !keepWaiting()) return {};
        note.check();
        shortPause();
    }
}

bool waitForWindowGone(const std::string& window, int ms) {
    StillWaitingNote note("waitForWindowGone", ms);
    while (true) {
        std::string out;
        runTool({"xdotool", "search", "--onlyvisible", "--name", ".*"}, &out);
        const std::vector<std::string> shown = lines(out);
        if (std::find(shown.begin(), shown.end(), window) == shown.end()) return true;
        note.check();
        shortPause();
    }
}

wxRect windowRect(const std::string& window) {
    std::string out;
    if (runTool({"xdotool", "getwindowgeometry", "--shell", window}, &out) != 0) return {};
    std::map<std::string, int> values;
    for (const std::string& line : lines(out)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        try {
            values[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
        } catch (const std::exception&) {
        }
    }
    return wxRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
}

void typeKeys(const std::string& window, const std::vector<std::string>& keys) {
    runTool({"xdotool", "windowfocus", "--sync", window});
    for (const std::string& key : keys) runTool({"xdotool", "key", "--clearmodifiers", key});
}

void clickAt(const std::string& window, const wxPoint& where) {
    runTool({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(where.x), std::to_string(where.y)});
    runTool({"xdotool", "click", "1"});
}

bool askToClose(const std::string& window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(display);  // flushes
    return sent != 0;
}

// A window is drawn once a picture of it comes back: the same twice in a
// row, or one seen a few shots before (a blinking caret makes a drawn window
// alternate between two pictures, and on a busy machine the shots may fall
// on alternate phases for a long time). A window still being drawn only
// grows towards its last picture and does not go back to an earlier one.
std::string windowScreenshot(const std::string& window, const std::string& pngPath, int ms) {
    StillWaitingNote note("windowScreenshot", ms);
    std::vector<std::string> recent;
    while (true) {
        const wxRect rect = windowRect(window);
        if (rect.IsEmpty() || screenshot(pngPath, rect).empty()) return {};
        std::string current = pixelsOf(pngPath);
        const bool seen = std::find(recent.begin(), recent.end(), current) != recent.end();
        if (!current.empty() && seen && colourCount(pngPath) > 8) return pngPath;
        if (recent.size() == 4) recent.erase(recent.begin());
        recent.push_back(std::move(current));
        note.check();
        shortPause();
    }
}

PixelCensus pixelCensus(const std::string& pngPath, const wxRect& area) {
    const wxImage image = loadPng(pngPath);
    PixelCensus census;
    if (!image.IsOk()) return census;
    wxRect rect = area.IsEmpty() ? wxRect(image.GetSize()) : area;
    rect.Intersect(wxRect(image.GetSize()));
    for (int y = rect.GetTop(); y <= rect.GetBottom(); ++y) {
        for (int x = rect.GetLeft(); x <= rect.GetRight(); ++x) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            ++census.pixels;
            if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++census.coloured;
            if (r > 150 && g < 100 && b < 100) ++census.red;
        }
    }
    return census;
}

wxImage messageBoxIcon(long iconStyle) {
    return wxArtProvider::GetMessageBoxIcon(static_cast<int>(iconStyle)).ConvertToImage();
}

wxPoint findPicture(const std::string& pngPath, const wxImage& picture, int tolerance) {
    const wxImage screen = loadPng(pngPath);
    const wxPoint nowhere(-1, -1);
    if (!screen.IsOk() || !picture.IsOk()) return nowhere;
    const int w = picture.GetWidth(), h = picture.GetHeight();
    if (w > screen.GetWidth() || h > screen.GetHeight()) return nowhere;
    // The picture as it looks over the background.
    const unsigned char back[3] = {screen.GetRed(0, 0), screen.GetGreen(0, 0), screen.GetBlue(0, 0)};
    std::vector<unsigned char> drawn(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double alpha = picture.HasAlpha() ? picture.GetAlpha(x, y) / 255.0 : 1.0;
            const unsigned char own[3] = {picture.GetRed(x, y), picture.GetGreen(x, y), picture.GetBlue(x, y)};
            for (int c = 0; c < 3; ++c)
                drawn[(static_cast<size_t>(y) * w + x) * 3 + c] =
                    static_cast<unsigned char>(alpha * own[c] + (1 - alpha) * back[c] + 0.5);
        }
    }
    const unsigned char* pixels = screen.GetData();
    const int width = screen.GetWidth();
    for (int top = 0; top + h <= screen.GetHeight(); ++top) {
        for (int left = 0; left + w <= width; ++left) {
            bool same = true;
            for (int y = 0; same && y < h; ++y) {
                const unsigned char* row = pixels + (static_cast<size_t>(top + y) * width + left) * 3;
                const unsigned char* want = drawn.data() + static_cast<size_t>(y) * w * 3;
                for (int i = 0; same && i < w * 3; ++i) same = std::abs(row[i] - want[i]) <= tolerance;
            }
            if (same) return wxPoint(left, top);
        }
    }
    return nowhere;
}

}  // namespace simwin::testing
