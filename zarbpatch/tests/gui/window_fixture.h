// ZarbPatch's main window on the fixture machine, as its load step leaves
// it (the medium is the current folder, the state and labels filled in),
// driven in this process through real events.
#pragma once

#include "fixture_machine.h"
#include "frm_main.h"
#include "progress_track.h"
#include "shared_state.h"

#include "simwin/files.h"
#include "simwin/gui_testing.h"
#include "simwin/paths.h"
#include "simwin/test_machine.h"
#include "simwin/uijournal.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace zarbpatch::test_support {

using ui::frmMain;

inline std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

// Whether the window offers its close command to the window manager (the
// close box and the window menu's Close): the functions of its
// _MOTIF_WM_HINTS on the X server, where wx puts them. Read through the
// X and GDK libraries the toolkit has loaded.
inline bool CloseCommandOffered(wxTopLevelWindow* window) {
    using GetWindow = void* (*)(void*);
    using GetXid = unsigned long (*)(void*);
    using GetDisplay = void* (*)();
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using GetProperty = int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*,
                                int*, unsigned long*, unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    const auto gtkWindow = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    const auto xid = reinterpret_cast<GetXid>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    const auto display = reinterpret_cast<GetDisplay>(dlsym(RTLD_DEFAULT, "gdk_x11_get_default_xdisplay"));
    const auto intern = reinterpret_cast<InternAtom>(dlsym(RTLD_DEFAULT, "XInternAtom"));
    const auto property = reinterpret_cast<GetProperty>(dlsym(RTLD_DEFAULT, "XGetWindowProperty"));
    const auto xfree = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "XFree"));
    if (!gtkWindow || !xid || !display || !intern || !property || !xfree) {
        ADD_FAILURE() << "the X and GDK functions are not loaded";
        return false;
    }
    void* const dpy = display();
    const unsigned long atom = intern(dpy, "_MOTIF_WM_HINTS", 0);
    unsigned long type = 0, count = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    const int rc = property(dpy, xid(gtkWindow(window->GetHandle())), atom, 0, 5, 0, 0 /* AnyPropertyType */, &type,
                            &format, &count, &after, &data);
    if (rc != 0 || !data || format != 32 || count < 2) {
        if (data) xfree(data);
        return true;  // no hints: the window manager offers everything
    }
    const long* hints = reinterpret_cast<const long*>(data);  // 32-bit items arrive as longs
    const long flags = hints[0];
    const long functions = hints[1];
    xfree(data);
    constexpr long kFunctionsGiven = 1, kAll = 1, kClose = 32;
    if (!(flags & kFunctionsGiven)) return true;
    return (functions & kAll) ? !(functions & kClose) : (functions & kClose) != 0;
}

// The colour of one screen pixel of a screenshot, as "srgb(r,g,b)".
inline std::string PixelColour(const std::string& png, int x, int y) {
    std::string out;
    simwin::testing::runTool(
        {"convert", png, "-format", "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:"}, &out);
    return out;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareFixtureMachine(machine);
        ResetSharedState();
        ASSERT_TRUE(simwin::setCurrentDirectory(kMedium));
        ASSERT_EQ(simwin::createFolder("C:\\ZARBDST"), simwin::ERROR_SUCCESS);
        MainState& state = zarbpatch::frmMain();
        state.contentVersion = "2007.03 (Q1)";
        state.hFile = "March 7, 2007";
        state.OS = "Windows XP";
        state.SP = "Service Pack 2";
        window = new frmMain();
        window->lbl_ContentVersion->SetLabelText("2007.03 (Q1)");
        window->lbl_OS->SetLabelText("Windows XP");
        window->lbl_SP->SetLabelText("Service Pack 2");
        window->Show();
        ASSERT_TRUE(simwin::testing::waitFor([&] { return window->IsShownOnScreen(); }));
        simwin::testing::pumpEvents(100);
    }
    void TearDown() override {
        if (window) window->Destroy();
        simwin::testing::pumpEvents(50);
        ResetSharedState();
    }

    // The message boxes shown so far (journal texts, lines broken by LF).
    static std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        for (const simwin::UiEntry& entry : simwin::readUiJournal()) {
            if (entry.dialogClass == "wxMessageDialog") texts.push_back(entry.message);
        }
        return texts;
    }
    std::vector<std::string> PatchList() const {
        std::vector<std::string> names;
        if (!zarbpatch::frmMain().patchList) return names;
        for (const XmlNode patch : *zarbpatch::frmMain().patchList) {
            names.push_back(patch.selectSingleNode("@BulletinName").text());
        }
        return names;
    }

    simwin::testing::TempMachine machine;
    wxWeakRef<frmMain> window;
};

}  // namespace zarbpatch::test_support
