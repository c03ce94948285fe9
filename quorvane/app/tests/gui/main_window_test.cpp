// The main window under Xvfb: its construction, the lists a product fills,
// the status images, the move buttons pressed with the real mouse, and the
// continue-on-error check box.
#include "run_mode.h"
#include "window_test_support.h"

#include <wx/imaglist.h>
#include <wx/panel.h>

#include "parameter_checks.h"
#include "status_icon.h"

#include "simwin/eventlog.h"
#include "simwin/toolkit.h"
#include "simwin/window_manager.h"

using namespace quorvane;

namespace {

using namespace window_test;
using Strings = std::vector<std::string>;
using Ints = std::vector<int>;

class MainWindowTest : public WindowTest {};

TEST_F(MainWindowTest, IsBuiltWithTheNamesTextsAndMenus) {
    EXPECT_EQ(m_frame->GetName(), wxString("id"));
    // The 640 x 480 client area is set before the menu bar and the status bar
    // take their share of it.
    EXPECT_EQ(m_frame->GetClientSize().x, 640);
    EXPECT_EQ(m_frame->GetClientSize().y + m_frame->GetMenuBar()->GetSize().y + m_frame->GetStatusBar()->GetSize().y,
              480);
    EXPECT_EQ(m_frame->GetStatusBar()->GetName(), wxString("status_line"));
    EXPECT_EQ(m_frame->GetStatusBar()->GetFieldsCount(), 1);

    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabel(0), wxString("&File"));
    EXPECT_EQ(bar->GetMenuLabel(1), wxString("&Help"));
    Strings fileItems;
    for (wxMenuItem* item : bar->GetMenu(0)->GetMenuItems()) fileItems.push_back(U8(item->GetItemLabel()));
    EXPECT_EQ(fileItems, (Strings{"Open", "Append", "Scan media", "Execute installation", "Resume installation",
                                  "Save as...", "E&xit\tAlt-X"}));
    EXPECT_EQ(bar->GetMenu(0)->FindItemByPosition(6)->GetId(), wxID_EXIT);
    EXPECT_EQ(U8(bar->GetMenu(1)->FindItemByPosition(0)->GetItemLabel()), "&About...\tF1");
    // Nothing loaded: nothing to append to, nothing to resume.
    EXPECT_FALSE(bar->IsEnabled(CQVFrame::ID_APPEND));
    EXPECT_FALSE(bar->IsEnabled(CQVFrame::ID_RESUME));
    EXPECT_TRUE(bar->IsEnabled(CQVFrame::ID_OPEN));

    EXPECT_NE(simwin::testing::findChild<wxPanel>(m_frame, "panel"), nullptr);
    for (wxListCtrl* list : {AvailableList(), InstallList()}) {
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetName(), wxString("listCtrl"));
        EXPECT_TRUE(list->HasFlag(wxLC_REPORT));
        EXPECT_TRUE(list->HasFlag(wxLC_NO_HEADER));
        EXPECT_FALSE(list->HasFlag(wxLC_SINGLE_SEL));
        EXPECT_EQ(list->GetColumnCount(), 1);
        EXPECT_EQ(list->GetItemCount(), 0);
    }
    // The install list shows the five status images; the available list none.
    wxImageList* images = InstallList()->GetImageList(wxIMAGE_LIST_SMALL);
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->GetImageCount(), 5);
    EXPECT_EQ(images->GetSize(), wxSize(16, 16));
    for (int i = 0; i < images->GetImageCount(); ++i) EXPECT_TRUE(images->GetBitmap(i).IsOk()) << "image " << i;
    EXPECT_EQ(AvailableList()->GetImageList(wxIMAGE_LIST_SMALL), nullptr);

    // Up and Down show the stock labels; Remove goes back, Add forward.
    EXPECT_EQ(wxStripMenuCodes(Button(wxID_UP)->GetLabel()), wxString("Up"));
    EXPECT_EQ(wxStripMenuCodes(Button(wxID_DOWN)->GetLabel()), wxString("Down"));
    EXPECT_EQ(Button(wxID_BACKWARD)->GetLabel(), wxString("&Remove"));
    EXPECT_EQ(Button(wxID_FORWARD)->GetLabel(), wxString("&Add"));
    EXPECT_EQ(Button(CQVFrame::ID_REMOVE_ALL)->GetLabel(), wxString("Remove All"));
    EXPECT_EQ(Button(CQVFrame::ID_ADD_ALL)->GetLabel(), wxString("Add All"));
    for (wxWindowID id : {int(wxID_UP), int(wxID_DOWN), int(wxID_BACKWARD), int(wxID_FORWARD),
                          int(CQVFrame::ID_REMOVE_ALL), int(CQVFrame::ID_ADD_ALL)})
        EXPECT_EQ(Button(id)->GetName(), wxString("button"));

    wxCheckBox* check = ContinueCheck();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->GetLabel(), wxString("Continue installation on error"));
    EXPECT_FALSE(check->GetValue());
    EXPECT_TRUE(check->IsEnabled());

    // Every control gets the room it asks for; the lists share the rest.
    for (wxWindowID id : {int(wxID_UP), int(wxID_DOWN), int(CQVFrame::ID_REMOVE_ALL)})
        EXPECT_EQ(Button(id)->GetSize(), Button(id)->GetBestSize()) << id;
    EXPECT_EQ(check->GetSize(), check->GetBestSize());
    EXPECT_GE(InstallList()->GetSize().x, 150);
    EXPECT_GE(AvailableList()->GetSize().x, 150);

    // The lists sit side by side, the buttons between them.
    const int availableRight = AvailableList()->GetScreenRect().GetRight();
    const int installLeft = InstallList()->GetScreenRect().GetLeft();
    EXPECT_LT(availableRight, Button(wxID_FORWARD)->GetScreenRect().GetLeft());
    EXPECT_LT(Button(wxID_FORWARD)->GetScreenRect().GetRight(), installLeft);
}

// The control of the panel that holds the keyboard focus (a list's focus
// sits on a window inside it), or null.
wxWindow* FocusedControl(wxWindow* panel) {
    for (wxWindow* window = wxWindow::FindFocus(); window != nullptr; window = window->GetParent())
        if (window->GetParent() == panel) return window;
    return nullptr;
}

std::string NameOf(wxWindow* window) {
    if (window == nullptr) return "(none)";
    if (auto* list = dynamic_cast<wxListCtrl*>(window))
        return list->GetId() == CQVFrame::ID_INSTALL_LIST ? "install list" : "available list";
    return U8(wxStripMenuCodes(window->GetLabel()));
}

TEST_F(MainWindowTest, TabGoesThroughTheControlsInScreenOrder) {
    ASSERT_NE(Open("window_product.xml"), nullptr);
    wxWindow* panel = simwin::testing::findWindowByName(m_frame, "panel");
    // Where a person would start: a click into the available list.
    Select(AvailableList(), {0});
    ASSERT_EQ(NameOf(FocusedControl(panel)), "available list");

    const Strings forward{"Add All",       "Add", "Remove", "Remove All",
                          "install list",  "Up",  "Down",   "Continue installation on error",
                          "available list"};
    Strings seen;
    for (size_t i = 0; i < forward.size(); ++i) {
        PressKey(WXK_TAB);
        simwin::testing::waitFor([&] { return NameOf(FocusedControl(panel)) == forward[i]; }, 1000);
        seen.push_back(NameOf(FocusedControl(panel)));
    }
    EXPECT_EQ(seen, forward);

    // Shift+Tab goes back the same way.
    Strings back;
    const Strings backward{"Continue installation on error", "Down", "Up", "install list"};
    for (size_t i = 0; i < backward.size(); ++i) {
        PressKey(WXK_TAB, wxMOD_SHIFT);
        simwin::testing::waitFor([&] { return NameOf(FocusedControl(panel)) == backward[i]; }, 1000);
        back.push_back(NameOf(FocusedControl(panel)));
    }
    EXPECT_EQ(back, backward);
}

// After a start, where a window manager gives the new window the keyboard,
// the keyboard is in the available list, where Enter and Space change
// nothing, and the window shows it there from the start as it does after a
// Tab.
TEST_F(MainWindowTest, AfterAStartTheKeyboardIsInTheAvailableListAndShowsIt) {
    simwin::testing::WindowManager manager;
    ASSERT_TRUE(manager.running()) << manager.error();
    // The window as the program makes it: filled, then shown.
    DestroyFrame();
    m_frame = new CQVFrame(nullptr, PRODUCT_NAME, wxID_ANY);
    ASSERT_NE(Open("window_product.xml"), nullptr);
    m_frame->Show();
    ASSERT_TRUE(simwin::testing::waitFor([&] { return m_frame->IsActive(); }));
    simwin::testing::pumpEvents(100);

    wxWindow* panel = simwin::testing::findWindowByName(m_frame, "panel");
    EXPECT_EQ(NameOf(FocusedControl(panel)), "available list");
    EXPECT_TRUE(simwin::showsFocus(*m_frame));
    simwin::testing::screenshot(simwin::testing::artefactDir() + "/quorvane_main_window_started.png",
                                m_frame->GetScreenRect());

    const Strings available = Texts(AvailableList());
    const Strings install = Texts(InstallList());
    for (int key : {int(WXK_SPACE), int(WXK_RETURN)}) {
        PressKey(key);
        simwin::testing::pumpEvents(100);
    }
    EXPECT_EQ(Texts(AvailableList()), available);
    EXPECT_EQ(Texts(InstallList()), install);
    EXPECT_EQ(StatusText(), "");
}

TEST_F(MainWindowTest, ButtonsBetweenTheListsAreEvenAndApart) {
    const std::vector<long> column{CQVFrame::ID_ADD_ALL, wxID_FORWARD, wxID_BACKWARD, CQVFrame::ID_REMOVE_ALL};
    for (size_t i = 0; i < column.size(); ++i) {
        const wxRect rect = Button(column[i])->GetScreenRect();
        EXPECT_EQ(rect.GetWidth(), Button(CQVFrame::ID_REMOVE_ALL)->GetScreenRect().GetWidth())
            << NameOf(Button(column[i]));
        EXPECT_EQ(rect.GetLeft(), Button(CQVFrame::ID_ADD_ALL)->GetScreenRect().GetLeft());
        if (i > 0) {
            EXPECT_GT(rect.GetTop(), Button(column[i - 1])->GetScreenRect().GetBottom() + 1)
                << NameOf(Button(column[i])) << " touches the button above";
        }
    }
}

TEST_F(MainWindowTest, ShrunkWindowStillShowsEveryControlWhole) {
    ASSERT_NE(Open("window_product.xml"), nullptr);
    m_frame->SetClientSize(wxSize(200, 120));
    simwin::testing::pumpEvents(200);
    const wxSize least = m_frame->GetClientSize();
    EXPECT_GT(least.x, 200);
    EXPECT_GT(least.y, 120);

    wxWindow* panel = simwin::testing::findWindowByName(m_frame, "panel");
    const wxRect inside = panel->GetScreenRect();
    std::vector<wxWindow*> controls{AvailableList(), InstallList(), ContinueCheck()};
    for (wxWindowID id : {int(wxID_UP), int(wxID_DOWN), int(wxID_BACKWARD), int(wxID_FORWARD),
                          int(CQVFrame::ID_REMOVE_ALL), int(CQVFrame::ID_ADD_ALL)})
        controls.push_back(Button(id));
    for (size_t i = 0; i < controls.size(); ++i) {
        const wxRect rect = controls[i]->GetScreenRect();
        EXPECT_TRUE(inside.Contains(rect)) << NameOf(controls[i]) << " leaves the window";
        // Each gets at least what it needs to show its text.
        if (dynamic_cast<wxListCtrl*>(controls[i]) == nullptr) {
            EXPECT_GE(rect.GetWidth(), controls[i]->GetBestSize().x) << NameOf(controls[i]);
        } else {
            EXPECT_GE(rect.GetWidth(), 100);
            EXPECT_GE(rect.GetHeight(), 100);
        }
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(rect.Intersects(controls[j]->GetScreenRect()))
                << NameOf(controls[i]) << " covers " << NameOf(controls[j]);
    }
    simwin::testing::screenshot(simwin::testing::artefactDir() + "/quorvane_main_window_smallest.png",
                                m_frame->GetScreenRect());
}

// Under a window manager, whose frame wx learns only once the window is
// shown, the least size still counts inside the frame: dragged smaller,
// the window stops where every control is whole.
TEST_F(MainWindowTest, ShrunkByTheWindowManagerTheWindowStopsAtItsLeastSize) {
    simwin::testing::WindowManager manager;
    ASSERT_TRUE(manager.running()) << manager.error();
    ASSERT_TRUE(simwin::testing::haveTool("xdotool"));
    DestroyFrame();
    m_frame = new CQVFrame(nullptr, PRODUCT_NAME, wxID_ANY);
    const wxSize least = m_frame->GetMinClientSize();
    ASSERT_NE(Open("window_product.xml"), nullptr);
    m_frame->Show();
    ASSERT_TRUE(simwin::testing::waitFor([&] { return m_frame->IsActive(); }));
    simwin::testing::pumpEvents(300);
    const wxSize first = m_frame->GetClientSize();

    std::string id;
    ASSERT_EQ(simwin::testing::runTool({"xdotool", "getactivewindow"}, &id), 0);
    id = id.substr(0, id.find('\n'));
    ASSERT_EQ(simwin::testing::runTool({"xdotool", "windowsize", id, "150", "100"}), 0);
    ASSERT_TRUE(simwin::testing::waitFor([&] { return m_frame->GetClientSize() != first; }, 3000));
    simwin::testing::pumpEvents(300);
    EXPECT_EQ(m_frame->GetClientSize(), least);
    const wxRect inside = simwin::testing::findWindowByName(m_frame, "panel")->GetScreenRect();
    for (wxWindow* control : std::vector<wxWindow*>{AvailableList(), InstallList(), ContinueCheck(), Button(wxID_DOWN),
                                                    Button(CQVFrame::ID_REMOVE_ALL)})
        EXPECT_TRUE(inside.Contains(control->GetScreenRect())) << NameOf(control) << " leaves the window";
}

TEST_F(MainWindowTest, ALongNameEndsInsideItsList) {
    const std::string longName(120, 'W');
    m_machine.writeFile("C:\\products\\long.xml",
                        "<installer><applications><app><AppName>" + longName +
                            "</AppName><install>true</install><filePath>C:\\a.exe</filePath></app>"
                            "<app><AppName>" +
                            longName +
                            "</AppName><install>false</install>"
                            "<filePath>C:\\b.exe</filePath></app></applications></installer>\n");
    auto* model = new XmlData;
    model->AppendFile(wxS("C:\\products\\long.xml"));
    m_frame->SetXmlData(model);
    // The column is the list's width, not the text's: the text is drawn
    // shortened (with "...") rather than cut at the list's edge.
    for (wxListCtrl* list : {InstallList(), AvailableList()}) {
        EXPECT_TRUE(
            simwin::testing::waitFor([list] { return list->GetColumnWidth(0) == list->GetClientSize().x; }, 2000))
            << list->GetColumnWidth(0) << " in " << list->GetClientSize().x;
        EXPECT_LT(list->GetColumnWidth(0), list->GetTextExtent(wxString::FromUTF8(longName)).x);
    }
    simwin::testing::pumpEvents(100);
    simwin::testing::screenshot(simwin::testing::artefactDir() + "/quorvane_main_window_long_names.png",
                                m_frame->GetScreenRect());
}

TEST_F(MainWindowTest, LoadingFillsBothListsInDocumentOrderWithTheirImages) {
    XmlData* model = Open("window_product.xml");
    ASSERT_NE(model, nullptr);

    // An application without a name is listed under its installer path.
    EXPECT_EQ(Texts(AvailableList()), (Strings{"Bravo Viewer", "C:\\media\\tools\\delta.bat"}));
    EXPECT_EQ(Texts(InstallList()),
              (Strings{"Alpha Tools", "Charlie Agent", "Echo Runtime", "Foxtrot Driver", "Golf Fonts", "Hotel Setup"}));
    // A bare switch needs no value; an empty address does; a final status
    // wins over a missing value.
    EXPECT_EQ(Images(InstallList()),
              (Ints{ICON_READY, ICON_WARNING, ICON_INSTALLED, ICON_FAIL, ICON_SKIPPED, ICON_READY}));
    EXPECT_EQ(Ids(InstallList()), (Strings{"1", "3", "5", "6", "7", "8"}));
    // Each column fills its list, and here that is room for every text
    // (and the image).
    for (wxListCtrl* list : {InstallList(), AvailableList()})
        EXPECT_TRUE(
            simwin::testing::waitFor([list] { return list->GetColumnWidth(0) == list->GetClientSize().x; }, 2000))
            << list->GetColumnWidth(0) << " in " << list->GetClientSize().x;
    EXPECT_GE(InstallList()->GetColumnWidth(0), InstallList()->GetTextExtent("Foxtrot Driver").x + 16);
    EXPECT_GE(AvailableList()->GetColumnWidth(0), AvailableList()->GetTextExtent("C:\\media\\tools\\delta.bat").x);
    EXPECT_EQ(Ids(AvailableList()), (Strings{"2", "4"}));

    // The applications to install now stand together, in list order.
    EXPECT_EQ(DocumentApps(*model), (Strings{"Alpha Tools=true", "Charlie Agent=true", "Echo Runtime=true",
                                             "Foxtrot Driver=true", "Golf Fonts=true", "Hotel Setup=true",
                                             "Bravo Viewer=false", "C:\\media\\tools\\delta.bat=false"}));
    EXPECT_TRUE(m_frame->GetMenuBar()->IsEnabled(CQVFrame::ID_APPEND));
    EXPECT_FALSE(m_frame->GetMenuBar()->IsEnabled(CQVFrame::ID_RESUME));
    EXPECT_EQ(m_frame->GetXmlData(), model);

    // Over the whole list: Charlie's missing address blocks a run; without
    // Charlie nothing does (final statuses never block).
    EXPECT_FALSE(UpdateStatusIcons(InstallList(), model, -1));
    Select(InstallList(), {1});
    Click(wxID_BACKWARD);
    EXPECT_TRUE(UpdateStatusIcons(InstallList(), model, -1));
    EXPECT_EQ(Images(InstallList()), (Ints{ICON_READY, ICON_INSTALLED, ICON_FAIL, ICON_SKIPPED, ICON_READY}));
}

TEST_F(MainWindowTest, AQuietRunFillsNoListButTheDocumentLearnsWhatTheyWouldShow) {
    // A quiet run never shows the window: the lists stay empty, and the
    // document gets the install flags and the order that listing gives.
    m_frame->SetRunMode(RUN_MODE_QUIET);
    XmlData* model = Open("window_product.xml");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(InstallList()->GetItemCount(), 0);
    EXPECT_EQ(AvailableList()->GetItemCount(), 0);
    EXPECT_EQ(DocumentApps(*model), (Strings{"Alpha Tools=true", "Charlie Agent=true", "Echo Runtime=true",
                                             "Foxtrot Driver=true", "Golf Fonts=true", "Hotel Setup=true",
                                             "Bravo Viewer=false", "C:\\media\\tools\\delta.bat=false"}));
}

TEST_F(MainWindowTest, AnotherModelReplacesTheListsAndAModelWithoutRootEmptiesThem) {
    ASSERT_NE(Open("window_product.xml"), nullptr);
    XmlData* second = Open("continue_product.xml");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Texts(InstallList()), (Strings{"Kilo Database", "Lima Service"}));
    EXPECT_EQ(Texts(AvailableList()), (Strings{"Mike Client"}));

    m_frame->SetXmlData(new XmlData);
    EXPECT_EQ(InstallList()->GetItemCount(), 0);
    EXPECT_EQ(AvailableList()->GetItemCount(), 0);
    EXPECT_FALSE(m_frame->GetMenuBar()->IsEnabled(CQVFrame::ID_APPEND));

    // No model at all is refused; the window keeps the one it has.
    XmlData* kept = m_frame->GetXmlData();
    try {
        m_frame->SetXmlData(nullptr);
        ADD_FAILURE() << "no error raised";
    } catch (const wxString& message) {
        EXPECT_EQ(message, wxString("No XML file to scan"));
    }
    EXPECT_EQ(m_frame->GetXmlData(), kept);
}

TEST_F(MainWindowTest, UpAndDownMoveTheSelectedEntriesAndTheDocument) {
    XmlData* model = Open("window_product.xml");
    ASSERT_NE(model, nullptr);
    wxListCtrl* list = InstallList();

    // Charlie and Echo up past Alpha: a block moves as one.
    Select(list, {1, 2});
    Click(wxID_UP);
    EXPECT_EQ(Texts(list),
              (Strings{"Charlie Agent", "Echo Runtime", "Alpha Tools", "Foxtrot Driver", "Golf Fonts", "Hotel Setup"}));
    EXPECT_EQ(Selected(list), (std::vector<long>{0, 1}));
    EXPECT_EQ(StatusText(), "Items moved up");
    // The images travel with their entries.
    EXPECT_EQ(Images(list), (Ints{ICON_WARNING, ICON_INSTALLED, ICON_READY, ICON_FAIL, ICON_SKIPPED, ICON_READY}));
    EXPECT_EQ(DocumentApps(*model)[0], "Charlie Agent=true");
    EXPECT_EQ(DocumentApps(*model)[1], "Echo Runtime=true");
    EXPECT_EQ(DocumentApps(*model)[2], "Alpha Tools=true");

    // Pressed again, the block is at the top: nothing moves.
    Click(wxID_UP);
    EXPECT_EQ(Texts(list)[0], "Charlie Agent");
    EXPECT_EQ(StatusText(), "No item moved");

    // The first and the last entry down: the last one stays.
    Select(list, {0, 5});
    Click(wxID_DOWN);
    EXPECT_EQ(Texts(list),
              (Strings{"Echo Runtime", "Charlie Agent", "Alpha Tools", "Foxtrot Driver", "Golf Fonts", "Hotel Setup"}));
    EXPECT_EQ(StatusText(), "Item moved down");

    Select(list, {3});
    Click(wxID_UP);
    EXPECT_EQ(Texts(list),
              (Strings{"Echo Runtime", "Charlie Agent", "Foxtrot Driver", "Alpha Tools", "Golf Fonts", "Hotel Setup"}));
    EXPECT_EQ(StatusText(), "Item moved up");

    // Every entry selected: nothing moves.
    Select(list, {0, 1, 2, 3, 4, 5});
    Click(wxID_DOWN);
    EXPECT_EQ(StatusText(), "No item moved");

    // The document follows the list in every step.
    Strings expected;
    for (const std::string& text : Texts(list)) expected.push_back(text + "=true");
    expected.push_back("Bravo Viewer=false");
    expected.push_back("C:\\media\\tools\\delta.bat=false");
    EXPECT_EQ(DocumentApps(*model), expected);
}

TEST_F(MainWindowTest, AddRemoveAndAllMoveBetweenTheListsAndTheFlags) {
    XmlData* model = Open("window_product.xml");
    ASSERT_NE(model, nullptr);

    // Add with nothing selected moves nothing and writes no status.
    Click(wxID_FORWARD);
    EXPECT_EQ(AvailableList()->GetItemCount(), 2);
    EXPECT_EQ(StatusText(), "");

    // Two entries removed: they go to the end of the available list.
    Select(InstallList(), {1, 3});
    Click(wxID_BACKWARD);
    EXPECT_EQ(Texts(InstallList()), (Strings{"Alpha Tools", "Echo Runtime", "Golf Fonts", "Hotel Setup"}));
    EXPECT_EQ(Texts(AvailableList()),
              (Strings{"Bravo Viewer", "C:\\media\\tools\\delta.bat", "Charlie Agent", "Foxtrot Driver"}));
    EXPECT_EQ(StatusText(), "Item moved left");
    // An application moved to the available list keeps its place in the document.
    EXPECT_EQ(DocumentApps(*model), (Strings{"Alpha Tools=true", "Charlie Agent=false", "Echo Runtime=true",
                                             "Foxtrot Driver=false", "Golf Fonts=true", "Hotel Setup=true",
                                             "Bravo Viewer=false", "C:\\media\\tools\\delta.bat=false"}));

    // Two added: appended to the install list, and behind its last application
    // in the document.
    Select(AvailableList(), {0, 2});
    Click(wxID_FORWARD);
    EXPECT_EQ(Texts(InstallList()),
              (Strings{"Alpha Tools", "Echo Runtime", "Golf Fonts", "Hotel Setup", "Bravo Viewer", "Charlie Agent"}));
    EXPECT_EQ(Texts(AvailableList()), (Strings{"C:\\media\\tools\\delta.bat", "Foxtrot Driver"}));
    EXPECT_EQ(StatusText(), "Item moved right");
    EXPECT_EQ(Images(InstallList()),
              (Ints{ICON_READY, ICON_INSTALLED, ICON_SKIPPED, ICON_READY, ICON_READY, ICON_WARNING}));
    EXPECT_EQ(DocumentApps(*model), (Strings{"Alpha Tools=true", "Echo Runtime=true", "Foxtrot Driver=false",
                                             "Golf Fonts=true", "Hotel Setup=true", "Bravo Viewer=true",
                                             "Charlie Agent=true", "C:\\media\\tools\\delta.bat=false"}));

    // Remove All: every application leaves, in installation order.
    Click(CQVFrame::ID_REMOVE_ALL);
    EXPECT_EQ(InstallList()->GetItemCount(), 0);
    EXPECT_EQ(Texts(AvailableList()),
              (Strings{"C:\\media\\tools\\delta.bat", "Foxtrot Driver", "Alpha Tools", "Echo Runtime", "Golf Fonts",
                       "Hotel Setup", "Bravo Viewer", "Charlie Agent"}));
    for (const std::string& app : DocumentApps(*model)) EXPECT_EQ(app.substr(app.size() - 6), "=false") << app;
    EXPECT_EQ(StatusText(), "Item moved left");

    // Add All: they come back in the available list's order, as one block.
    Click(CQVFrame::ID_ADD_ALL);
    EXPECT_EQ(AvailableList()->GetItemCount(), 0);
    const Strings order = Texts(InstallList());
    EXPECT_EQ(order, (Strings{"C:\\media\\tools\\delta.bat", "Foxtrot Driver", "Alpha Tools", "Echo Runtime",
                              "Golf Fonts", "Hotel Setup", "Bravo Viewer", "Charlie Agent"}));
    Strings expected;
    for (const std::string& text : order) expected.push_back(text + "=true");
    EXPECT_EQ(DocumentApps(*model), expected);
    EXPECT_EQ(StatusText(), "Item moved right");

    // Add All on an empty available list changes nothing and writes nothing.
    m_frame->SetStatusText(wxEmptyString, 0);
    Click(CQVFrame::ID_ADD_ALL);
    EXPECT_EQ(StatusText(), "");
    EXPECT_EQ(Texts(InstallList()), order);
}

TEST_F(MainWindowTest, ContinueBoxIsClearedWhenNoApplicationToInstallMayContinue) {
    ASSERT_NE(Open("continue_product.xml"), nullptr);
    wxCheckBox* check = ContinueCheck();

    // Kilo and Lima both forbid continuing; Mike, left out, does not.
    EXPECT_FALSE(check->IsEnabled());
    EXPECT_FALSE(check->GetValue());

    Select(AvailableList(), {0});
    Click(wxID_FORWARD);
    EXPECT_TRUE(check->IsEnabled());
    simwin::testing::mouseClick(check);
    ASSERT_TRUE(simwin::testing::waitFor([&] { return check->GetValue(); }));

    // Mike out again: the box is disabled and cleared.
    Select(InstallList(), {2});
    Click(wxID_BACKWARD);
    EXPECT_FALSE(check->IsEnabled());
    EXPECT_FALSE(check->GetValue());

    // Mike in, ticked, then everything out: no application to install at all.
    Select(AvailableList(), {0});
    Click(wxID_FORWARD);
    simwin::testing::mouseClick(check);
    ASSERT_TRUE(simwin::testing::waitFor([&] { return check->GetValue(); }));
    Click(CQVFrame::ID_REMOVE_ALL);
    EXPECT_FALSE(check->IsEnabled());
    EXPECT_FALSE(check->GetValue());
}

TEST_F(MainWindowTest, MoveButtonsOnAnEmptyWindowLeaveItOpen) {
    // No model yet: nothing to install, so nothing may continue.
    for (wxWindowID id : {int(wxID_FORWARD), int(wxID_BACKWARD), int(CQVFrame::ID_ADD_ALL),
                          int(CQVFrame::ID_REMOVE_ALL), int(wxID_UP), int(wxID_DOWN)})
        Click(id);
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_FALSE(ContinueCheck()->IsEnabled());
    EXPECT_FALSE(ContinueCheck()->GetValue());
    EXPECT_EQ(StatusText(), "No item moved");
    EXPECT_EQ(m_frame->GetXmlData(), nullptr);
}

TEST_F(MainWindowTest, AMoveTheDocumentRefusesIsReportedAndChangesNothing) {
    XmlData* model = Open("window_product.xml");
    ASSERT_NE(model, nullptr);
    // Charlie and Bravo vanish from the document behind the lists' back.
    for (const char* id : {"3", "2"}) {
        wxXmlNode* app = nullptr;
        ASSERT_TRUE(model->FindApp(id, app));
        model->RemoveNode(app);
    }

    Select(InstallList(), {1});
    Click(wxID_UP);
    EXPECT_EQ(Texts(InstallList())[1], "Charlie Agent");
    EXPECT_EQ(StatusText(), "No item moved");

    Select(AvailableList(), {0});
    Click(wxID_FORWARD);
    EXPECT_EQ(Texts(AvailableList()), (Strings{"Bravo Viewer", "C:\\media\\tools\\delta.bat"}));
    EXPECT_EQ(InstallList()->GetItemCount(), 6);

    const std::vector<simwin::UiEntry> journal = simwin::readUiJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].title, U8(PRODUCT_NAME) + " Error");
    EXPECT_EQ(journal[0].message, "Can't move node. Application not found in xml file");
    EXPECT_EQ(journal[1].title, U8(PRODUCT_NAME) + " Error");
    EXPECT_EQ(journal[1].message, "Application not found in xml file");
    // Both also went to the event log as errors.
    const std::vector<simwin::EventEntry> events = simwin::readEventLog(U8(PRODUCT_NAME));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, "ERROR");
    EXPECT_EQ(events[0].text, "Can't move node. Application not found in xml file");
    EXPECT_EQ(events[1].text, "Application not found in xml file");
    EXPECT_TRUE(m_frame->IsShown());
}

TEST_F(MainWindowTest, ExitClosesTheWindow) {
    wxWindow* frame = m_frame;
    wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
    m_frame->GetEventHandler()->ProcessEvent(exit);
    m_frame = nullptr;
    EXPECT_TRUE(simwin::testing::waitFor([&] {
        wxTheApp->ProcessIdle();
        return wxTopLevelWindows.Find(frame) == nullptr;
    }));
}

TEST_F(MainWindowTest, AboutShowsProductVersionAndCopyright) {
    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    m_frame->GetEventHandler()->ProcessEvent(about);
    const std::vector<simwin::UiEntry> journal = simwin::readUiJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].title, U8(PRODUCT_NAME));
    EXPECT_EQ(journal[0].message, U8(PRODUCT_NAME + " " + VERSION_TEXT + "\n" + COPYRIGHT_TEXT));
}

TEST_F(MainWindowTest, ScreenshotOfALoadedProduct) {
    ASSERT_NE(Open("window_product.xml"), nullptr);
    Select(InstallList(), {1});
    Click(wxID_UP);
    simwin::testing::pumpEvents(200);
    const std::string shot = simwin::testing::screenshot(simwin::testing::artefactDir() + "/quorvane_main_window.png",
                                                         m_frame->GetScreenRect());
    if (shot.empty()) GTEST_SKIP() << "no screenshot tools";
    // A window drawn for real has many colours.
    EXPECT_GT(simwin::testing::colourCount(shot), 10);
    std::printf("main window screenshot: %s\n", shot.c_str());
}

}  // namespace
