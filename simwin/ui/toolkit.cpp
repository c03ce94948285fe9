#include "simwin/toolkit.h"

#include <wx/toplevel.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace simwin {

namespace {

// GTK and GLib are loaded with wxWidgets; their headers are not needed for
// the few calls of their stable C interface made here, looked up in the
// process.
using GtkWindowPtr = void*;
using GBoolean = int;
struct GLogField {
    const char* key;
    const void* value;
    long length;  // -1: a NUL-terminated text
};
using GLogWriterFunc = int (*)(unsigned level, const GLogField* fields, size_t count, void* data);

constexpr unsigned kLevelCritical = 1u << 3;  // G_LOG_LEVEL_CRITICAL
constexpr unsigned kLevelWarning = 1u << 4;   // G_LOG_LEVEL_WARNING
constexpr int kWriterHandled = 1;             // G_LOG_WRITER_HANDLED

template <class Function>
Function lookUp(const char* name) {
    void* found = dlsym(RTLD_DEFAULT, name);
    if (found == nullptr) std::fprintf(stderr, "simwin: the toolkit has no %s\n", name);
    return reinterpret_cast<Function>(found);
}

void setFocusVisible(const wxTopLevelWindow& window) {
    using SetFocusVisible = void (*)(GtkWindowPtr, GBoolean);
    static const auto set = lookUp<SetFocusVisible>("gtk_window_set_focus_visible");
    if (set != nullptr && window.GetHandle() != nullptr) set(window.GetHandle(), 1);
}

std::atomic<ToolkitComplaintHandler> g_complaintHandler{nullptr};

std::string fieldText(const GLogField* fields, size_t count, const char* key) {
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, key) != 0 || fields[i].value == nullptr) continue;
        const auto* text = static_cast<const char*>(fields[i].value);
        return fields[i].length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(fields[i].length));
    }
    return {};
}

int writeToHandler(unsigned level, const GLogField* fields, size_t count, void* data) {
    const ToolkitComplaintHandler handler = g_complaintHandler.load();
    if (handler != nullptr && (level & (kLevelCritical | kLevelWarning)) != 0) {
        const bool critical = (level & kLevelCritical) != 0;
        std::string line = fieldText(fields, count, "GLIB_DOMAIN");
        if (line.empty()) line = "GLib";
        line += critical ? "-CRITICAL: " : "-WARNING: ";
        line += fieldText(fields, count, "MESSAGE");
        handler(critical ? ToolkitComplaint::Critical : ToolkitComplaint::Warning, line);
        return kWriterHandled;
    }
    static const auto glibOwn = lookUp<GLogWriterFunc>("g_log_writer_default");
    return glibOwn != nullptr ? glibOwn(level, fields, count, data) : kWriterHandled;
}

}  // namespace

void showFocusFromTheStart(wxTopLevelWindow& window) {
    // GTK turns the focus off each time it maps the window, before wx
    // reports it shown (at once, or once a window manager has framed it).
    window.Bind(wxEVT_SHOW, [&window](wxShowEvent& event) {
        if (event.IsShown()) setFocusVisible(window);
        event.Skip();
    });
    if (window.IsShown()) setFocusVisible(window);
}

void keepLeastClientSize(wxTopLevelWindow& window, const wxSize& least) {
    window.SetMinClientSize(least);
    window.Bind(wxEVT_SIZE, [&window, least](wxSizeEvent& event) {
        // Less room than that comes only for a moment, while a window
        // manager frames a window that is being shown (wx counts a client
        // area of a few pixels): the controls are laid out once the window
        // has its size, since GTK refuses to fit them into less room than
        // they need.
        const wxSize client = window.GetClientSize();
        if (client.x < least.x || client.y < least.y) return;
        if (window.GetMinClientSize() != least) window.SetMinClientSize(least);
        event.Skip();
    });
}

bool showsFocus(const wxTopLevelWindow& window) {
    using GetFocusVisible = GBoolean (*)(GtkWindowPtr);
    static const auto get = lookUp<GetFocusVisible>("gtk_window_get_focus_visible");
    return get != nullptr && window.GetHandle() != nullptr && get(window.GetHandle()) != 0;
}

void onToolkitComplaints(ToolkitComplaintHandler handler) {
    // Every message ends in GLib's writer: GTK's own, which it logs in
    // GLib's structured form, and those of g_log, whose default handler
    // passes them on. A process has one writer, set once (wxWidgets sets
    // none unless the program asks it to filter GTK's diagnostics, which
    // ours do not): later calls only change the handler.
    using SetWriter = void (*)(GLogWriterFunc, void*, void (*)(void*));
    static const auto setWriter = lookUp<SetWriter>("g_log_set_writer_func");
    static bool installed = false;
    g_complaintHandler = handler;
    if (!installed && setWriter != nullptr) {
        setWriter(writeToHandler, nullptr, nullptr);
        installed = true;
    }
}

}  // namespace simwin
