// Shared pieces of the main-window and parameter-editor tests: a fresh
// machine with the password key, product fixtures loaded as Open loads
// them, the real main window, and a runner that drives modal dialogs with
// real input while their own event loop runs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "simwin/gui_testing.h"
#include "simwin/paths.h"
#include "simwin/test_machine.h"
#include "simwin/uijournal.h"

#include "common_constants.h"
#include "password_cipher.h"
#include "qv_frame.h"
#include "wx_run_dialogs.h"
#include "xml_data.h"
#include "xml_keys.h"

namespace quorvane::window_test {

inline std::string U8(const wxString& text) { return std::string(text.utf8_str()); }

inline std::string ReadFixture(const std::string& name) {
    const std::string path = simwin::testing::sourceDir() + "/quorvane/app/tests/data/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Texts of a list's entries, in list order.
inline std::vector<std::string> Texts(wxListCtrl* list) {
    std::vector<std::string> texts;
    for (long i = 0; i < list->GetItemCount(); ++i) texts.push_back(U8(list->GetItemText(i)));
    return texts;
}

// Status images of a list's entries, in list order.
inline std::vector<int> Images(wxListCtrl* list) {
    std::vector<int> images;
    for (long i = 0; i < list->GetItemCount(); ++i) {
        wxListItem item;
        item.SetId(i);
        item.SetMask(wxLIST_MASK_IMAGE);
        list->GetItem(item);
        images.push_back(item.GetImage());
    }
    return images;
}

// The identifiers the entries carry, in list order.
inline std::vector<std::string> Ids(wxListCtrl* list) {
    std::vector<std::string> ids;
    for (long i = 0; i < list->GetItemCount(); ++i)
        ids.push_back(U8(*reinterpret_cast<wxString*>(list->GetItemData(i))));
    return ids;
}

inline std::vector<long> Selected(wxListCtrl* list) {
    std::vector<long> rows;
    for (long i = 0; i < list->GetItemCount(); ++i)
        if (list->GetItemState(i, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED) rows.push_back(i);
    return rows;
}

// Display text of every application in document order, with its install flag:
// "Alpha Tools=true".
inline std::vector<std::string> DocumentApps(XmlData& model) {
    std::vector<std::string> apps;
    wxXmlNode* applications = nullptr;
    if (!model.FindElement(XmlKeys::XML_APPLICATIONS, applications)) return apps;
    for (wxXmlNode* app = XmlData::FirstChildElement(applications); app; app = XmlData::NextSiblingElement(app)) {
        const wxString id = XmlData::GetAppId(app);
        wxString text;
        try {
            model.GetAppName(id, text);
        } catch (const wxString&) {
            model.GetAppFilePath(id, text);
        }
        apps.push_back(U8(text) + "=" + U8(model.GetElementContent(XmlKeys::XML_INSTALL, app)));
    }
    return apps;
}

// The content of the switch or key of that name of an application.
inline std::string ParameterContent(XmlData& model, const wxString& appId, const wxString& element,
                                    const wxString& name) {
    wxXmlNode* app = nullptr;
    if (!model.FindApp(appId, app)) return "<no application>";
    std::vector<wxXmlNode*> stack{app};
    while (!stack.empty()) {
        wxXmlNode* node = stack.back();
        stack.pop_back();
        if (node->GetType() == wxXML_ELEMENT_NODE && node->GetName() == element &&
            node->GetAttribute(wxS("name")) == name)
            return U8(node->GetNodeContent());
        for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) stack.push_back(child);
    }
    return "<no parameter>";
}

// The message boxes of the UI journal ("title|message|answer"), oldest first.
inline std::vector<std::string> JournalBoxes() {
    std::vector<std::string> boxes;
    for (const simwin::UiEntry& e : simwin::readUiJournal())
        boxes.push_back(e.title + "|" + e.message + "|" + e.answer);
    return boxes;
}

// The modal dialog now in front whose title matches, or null.
inline wxDialog* ModalDialog(const wxString& title) {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog != nullptr && dialog->IsModal() && dialog->IsShown() && dialog->GetTitle() == title) return dialog;
    }
    return nullptr;
}

// Runs steps one after another from a timer, so that they also run inside
// the event loop of a modal dialog. A step returns true when it is done and
// false to be asked again at the next tick (waiting for a state). A step must
// not block: it acts through the input simulator or queued events, whose
// effects (and any dialog they open) happen after it returns. No time ends a
// step that waits: a busy machine only makes its state come later. A step
// still waiting after 400 ticks is named on stderr, and one that never ends
// is the watchdog's.
class StepRunner : public wxTimer {
public:
    using Step = std::function<bool()>;

    void Add(const std::string& name, Step step) { m_steps.push_back({name, std::move(step)}); }
    // A step that waits until cond holds.
    void WaitUntil(const std::string& name, std::function<bool()> cond) { Add(name, std::move(cond)); }
    // A step that lets at least a few ticks pass and then waits until the X
    // server has handled the input and requests made so far, and the events
    // it sent for them have been handled (for input to reach its window).
    void Pause(const std::string& name, int ticks = 4) {
        auto left = std::make_shared<int>(ticks);
        Add(name, [left] {
            if (--*left > 0) return false;
            if (*left == 0) {
                // The answer comes after the events of every earlier
                // request; they are handled before the next tick.
                wxGetMousePosition();
                return false;
            }
            return true;
        });
    }
    // A step that acts once.
    void Do(const std::string& name, std::function<void()> action) {
        Add(name, [action = std::move(action)] {
            action();
            return true;
        });
    }

    void Begin() { Start(25); }
    bool Finished() const { return m_next >= m_steps.size(); }

    void Notify() override {
        if (m_busy || Finished()) return;
        m_busy = true;
        if (m_steps[m_next].step()) {
            ++m_next;
            m_ticks = 0;
        } else if (++m_ticks == kNoteTicks) {
            std::fprintf(stderr, "StepRunner: step \"%s\" still waiting\n", m_steps[m_next].name.c_str());
        }
        if (Finished()) Stop();
        m_busy = false;
    }

private:
    static constexpr int kNoteTicks = 400;
    struct Named {
        std::string name;
        Step step;
    };
    std::vector<Named> m_steps;
    size_t m_next = 0;
    int m_ticks = 0;
    bool m_busy = false;
};

// Real input, without letting events through: the effects follow once the
// caller returns to the event loop.
inline void MoveMouseTo(const wxPoint& screen) {
    wxUIActionSimulator sim;
    sim.MouseMove(screen);
}

inline void ClickAt(const wxPoint& screen) {
    wxUIActionSimulator sim;
    sim.MouseMove(screen);
    sim.MouseClick();
}

inline void DoubleClickAt(const wxPoint& screen) {
    wxUIActionSimulator sim;
    sim.MouseMove(screen);
    sim.MouseDblClick();
}

inline wxPoint Centre(wxWindow* window) {
    const wxRect rect = window->GetScreenRect();
    return wxPoint(rect.GetX() + rect.GetWidth() / 2, rect.GetY() + rect.GetHeight() / 2);
}

// Centre of a list entry on the screen.
inline wxPoint ItemCentre(wxListCtrl* list, long index) {
    wxRect rect;
    list->GetItemRect(index, rect);
    return list->ClientToScreen(wxPoint(rect.GetX() + 20, rect.GetY() + rect.GetHeight() / 2));
}

// Centre of a grid cell on the screen. The cell must be visible: scroll it
// into view (MakeCellVisible) in a step of its own, as a person would scroll
// before clicking.
inline wxPoint CellCentre(wxGrid* grid, int row, int col) {
    const wxRect rect = grid->CellToRect(row, col);
    int x = 0;
    int y = 0;
    grid->CalcScrolledPosition(rect.GetX() + rect.GetWidth() / 2, rect.GetY() + rect.GetHeight() / 2, &x, &y);
    return grid->GetGridWindow()->ClientToScreen(wxPoint(x, y));
}

inline void TypeText(const wxString& text) {
    wxUIActionSimulator sim;
    sim.Text(text.utf8_str());
}

inline void PressKey(int keycode, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator sim;
    sim.Char(keycode, modifiers);
}

// A machine with the password key and the work folder, and the real main
// window, shown.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* previous = std::getenv(PASSWORD_KEY_FILE_VARIABLE)) m_previousKeyFile = previous;
        // A fixed test key: 32 bytes as 64 hexadecimal digits.
        m_machine.writeFile("C:\\keys\\qvn.key", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n");
        setenv(PASSWORD_KEY_FILE_VARIABLE, m_machine.host("C:\\keys\\qvn.key").c_str(), 1);
        ASSERT_TRUE(simwin::createDirectory(U8(WORK_DIR)));
        ASSERT_TRUE(simwin::createDirectory("C:\\products"));
        // As the program does at its start: boxes come through these.
        InstallWxRunDialogs();

        m_frame = new CQVFrame(nullptr, PRODUCT_NAME, wxID_ANY);
        m_frame->SetPosition(wxPoint(20, 20));
        m_frame->Show();
        m_frame->Raise();
        ASSERT_TRUE(simwin::testing::waitFor([&] { return m_frame->IsShownOnScreen(); }));
        simwin::testing::pumpEvents(100);
    }

    void TearDown() override {
        DestroyFrame();
        if (m_previousKeyFile)
            setenv(PASSWORD_KEY_FILE_VARIABLE, m_previousKeyFile->c_str(), 1);
        else
            unsetenv(PASSWORD_KEY_FILE_VARIABLE);
    }

    void DestroyFrame() {
        if (m_frame == nullptr) return;
        wxWindow* frame = m_frame;
        m_frame->Destroy();
        m_frame = nullptr;
        // A frame is deleted when the application next goes idle.
        simwin::testing::waitFor([&] {
            wxTheApp->ProcessIdle();
            return wxTopLevelWindows.Find(frame) == nullptr;
        });
    }

    // Loads a fixture as Open does (schema check, expansion, numbering) and
    // hands it to the window.
    XmlData* Open(const std::string& fixture) {
        const std::string path = "C:\\products\\" + fixture;
        m_machine.writeFile(path, ReadFixture(fixture));
        auto* model = new XmlData;
        try {
            model->AppendFile(wxString::FromUTF8(path));
            model->RemoveDuplicateApps();
        } catch (...) {
            delete model;
            ADD_FAILURE() << "cannot load " << fixture;
            return nullptr;
        }
        m_frame->SetXmlData(model);
        m_frame->UpdateContinueOption();
        return model;
    }

    wxListCtrl* AvailableList() const {
        return wxDynamicCast(m_frame->FindWindow(CQVFrame::ID_AVAILABLE_LIST), wxListCtrl);
    }
    wxListCtrl* InstallList() const {
        return wxDynamicCast(m_frame->FindWindow(CQVFrame::ID_INSTALL_LIST), wxListCtrl);
    }
    wxCheckBox* ContinueCheck() const { return simwin::testing::findChild<wxCheckBox>(m_frame, "check"); }
    wxButton* Button(wxWindowID id) const { return wxDynamicCast(m_frame->FindWindow(id), wxButton); }
    std::string StatusText() const { return U8(m_frame->GetStatusBar()->GetStatusText(0)); }

    // Clicks a button of the window with the real mouse and lets the click through.
    void Click(wxWindowID id) {
        wxButton* button = Button(id);
        ASSERT_NE(button, nullptr);
        simwin::testing::mouseClick(button);
        simwin::testing::pumpEvents(50);
    }

    // Selects exactly the given entries of a list with real clicks (the first
    // plain, the others with Ctrl held).
    void Select(wxListCtrl* list, const std::vector<long>& rows) {
        wxUIActionSimulator sim;
        for (size_t i = 0; i < rows.size(); ++i) {
            sim.MouseMove(ItemCentre(list, rows[i]));
            simwin::testing::pumpEvents(20);
            if (i > 0) sim.KeyDown(WXK_CONTROL);
            sim.MouseClick();
            if (i > 0) sim.KeyUp(WXK_CONTROL);
            simwin::testing::pumpEvents(50);
        }
        ASSERT_TRUE(simwin::testing::waitFor([&] { return Selected(list) == rows; })) << "selection did not take";
    }

    // Runs the steps while the window processes events, until they are done.
    void Run(StepRunner& runner, const std::function<void()>& start) {
        runner.Begin();
        start();
        simwin::testing::waitFor([&] { return runner.Finished(); }, 30000);
        runner.Stop();
        simwin::testing::pumpEvents(50);
    }

    simwin::testing::TempMachine m_machine;
    CQVFrame* m_frame = nullptr;
    std::optional<std::string> m_previousKeyFile;
};

}  // namespace quorvane::window_test
