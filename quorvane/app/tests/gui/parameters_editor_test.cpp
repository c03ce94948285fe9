// The parameter editor and the password dialog under Xvfb: the grid as the
// operator sees it, values typed with the real keyboard and checked as they
// are committed, passwords set through the password dialog and stored
// encrypted, and Cancel storing nothing.
#include "window_test_support.h"

#include <wx/display.h>
#include <wx/sstream.h>
#include <wx/textctrl.h>

#include "simwin/eventlog.h"
#include "simwin/window_manager.h"

#include "parameter_checks.h"
#include "parameters_edit_dialog.h"
#include "password_dialog.h"
#include "status_icon.h"

using namespace quorvane;

namespace {

using namespace window_test;
using Strings = std::vector<std::string>;

// Rows of the Oscar Suite application in parameters_product.xml.
enum Row { QUIET, INSTALLDIR, PORT, SERVER, ADMINPWD, EDITION, TOKEN, LEVEL, ROWS };
constexpr int VALUE_ONLY = 2;
constexpr int VALUE = 4;
const wxString OSCAR = wxS("1");
const wxString EDITOR_TITLE = wxS("Settings for Oscar Suite");

std::string DocumentText(XmlData& model) {
    wxStringOutputStream out;
    model.Save(out);
    return U8(out.GetString());
}

bool JournalHas(const std::string& entry) {
    const Strings boxes = JournalBoxes();
    return std::find(boxes.begin(), boxes.end(), entry) != boxes.end();
}

size_t JournalCount(const std::string& entry) {
    const Strings boxes = JournalBoxes();
    return static_cast<size_t>(std::count(boxes.begin(), boxes.end(), entry));
}

class ParametersEditorTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        m_model = Open("parameters_product.xml");
        ASSERT_NE(m_model, nullptr);
        ASSERT_EQ(Texts(InstallList()), (Strings{"Oscar Suite", "C:\\media\\quebec\\quebec.exe", "Papa Plugin"}));
    }

    wxGrid* EditorGrid() const {
        wxDialog* editor = ModalDialog(EDITOR_TITLE);
        return editor ? simwin::testing::findChild<wxGrid>(editor, "grid") : nullptr;
    }
    wxString Cell(int row, int col) const { return EditorGrid()->GetCellValue(row, col); }

    // Steps that select a Value cell with the mouse, type text and, when
    // commit is set, press Enter.
    void ShowCell(StepRunner& runner, int row, int col = VALUE) {
        runner.Do("scroll to cell", [this, row, col] { EditorGrid()->MakeCellVisible(row, col); });
        runner.WaitUntil("cell visible", [this, row, col] { return EditorGrid()->IsVisible(row, col, true); });
    }

    void TypeIntoCell(StepRunner& runner, int row, const wxString& text, bool commit = true) {
        ShowCell(runner, row);
        runner.Do("click cell", [this, row] { ClickAt(CellCentre(EditorGrid(), row, VALUE)); });
        runner.WaitUntil("cell selected", [this, row] {
            return EditorGrid()->GetGridCursorRow() == row && EditorGrid()->GetGridCursorCol() == VALUE;
        });
        runner.Do("type", [text, commit] {
            TypeText(text);
            if (commit) PressKey(WXK_RETURN);
        });
    }

    // Steps that empty a Value cell from the keyboard and press Enter.
    void EraseCell(StepRunner& runner, int row, size_t length) {
        ShowCell(runner, row);
        runner.Do("click cell", [this, row] { ClickAt(CellCentre(EditorGrid(), row, VALUE)); });
        runner.WaitUntil("cell selected", [this, row] { return EditorGrid()->GetGridCursorRow() == row; });
        runner.Do("erase", [length] {
            for (size_t i = 0; i <= length; ++i) PressKey(WXK_BACK);
            PressKey(WXK_RETURN);
        });
    }

    void DoubleClickCell(StepRunner& runner, int row) {
        ShowCell(runner, row);
        // Clicks close in time and place to an earlier double click would make
        // a triple click: let the double-click time pass first.
        runner.Pause("click time", 25);
        runner.Do("double click", [this, row] { DoubleClickAt(CellCentre(EditorGrid(), row, VALUE)); });
    }

    void ClickEditorButton(StepRunner& runner, const wxString& name) {
        runner.Do("click " + U8(name),
                  [name] { ClickAt(Centre(simwin::testing::findWindowByName(ModalDialog(EDITOR_TITLE), name))); });
        runner.WaitUntil("editor closed", [] { return ModalDialog(EDITOR_TITLE) == nullptr; });
    }

    // The editor of the first install-list entry, opened by a real double
    // click; the runner's steps act inside it. Dialogs opened before the
    // script is set show for real.
    void EditOscar(StepRunner& runner) {
        simwin::testing::clearDialogScript();
        Run(runner, [this] { DoubleClickAt(ItemCentre(InstallList(), 0)); });
    }

    void OpenEditorSteps(StepRunner& runner, const std::string& script) {
        runner.WaitUntil("editor shown", [] { return ModalDialog(EDITOR_TITLE) != nullptr; });
        runner.Do("answer nested boxes", [script] { simwin::testing::setDialogScript(script); });
    }

    // The control of the editor that has the keyboard focus (the grid's
    // focus sits on a window inside it), or null.
    static wxWindow* FocusIn(wxWindow* dialog) {
        for (wxWindow* window = wxWindow::FindFocus(); window != nullptr; window = window->GetParent())
            if (window->GetParent() == dialog) return window;
        return nullptr;
    }
    static wxWindow* EditorPart(const wxString& name) {
        wxDialog* editor = ModalDialog(EDITOR_TITLE);
        return editor ? simwin::testing::findWindowByName(editor, name) : nullptr;
    }
    // Steps that wait until the editor's focus is on the named control.
    static void WaitForFocus(StepRunner& runner, const wxString& name) {
        runner.WaitUntil("focus on " + U8(name), [name] {
            wxDialog* editor = ModalDialog(EDITOR_TITLE);
            return editor != nullptr && FocusIn(editor) == EditorPart(name);
        });
    }
    // Steps that wait for the editor and give it the focus, as a window
    // manager does for a new window (bare Xvfb has none).
    static void ActivateEditor(StepRunner& runner) {
        runner.WaitUntil("editor shown", [] { return ModalDialog(EDITOR_TITLE) != nullptr; });
        runner.Do("activate", [] { ModalDialog(EDITOR_TITLE)->Raise(); });
        runner.Pause("activated");
    }
    static void Keys(StepRunner& runner, const std::string& what, std::vector<int> keys, int modifiers = wxMOD_NONE) {
        runner.Do(what, [keys, modifiers] {
            for (int key : keys) PressKey(key, modifiers);
        });
        runner.Pause(what + " arrived");
    }

    XmlData* m_model = nullptr;
};

// The rectangle of a grid cell on the screen (it must be scrolled into view).
wxRect CellOnScreen(wxGrid* grid, int row, int col) {
    const wxRect rect = grid->CellToRect(row, col);
    int x = 0;
    int y = 0;
    grid->CalcScrolledPosition(rect.GetX(), rect.GetY(), &x, &y);
    return wxRect(grid->GetGridWindow()->ClientToScreen(wxPoint(x, y)), rect.GetSize());
}

// The client area of a window on the screen.
wxRect ClientOnScreen(wxWindow* window) {
    return wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
}

TEST_F(ParametersEditorTest, GridShowsOneRowPerParameterWithPasswordsHidden) {
    // A stored switch password and registry password, read back as the editor gets them.
    ParameterRowList stored{
        ParameterRow(),
    };
    stored[0].Add("ADMINPWD=");
    stored[0].Add("");
    stored[0].Add("");
    stored[0].Add("password");
    stored[0].Add("Se cret!");
    m_model->SetAppParameters(OSCAR, &stored);
    ParameterRowList token{ParameterRow()};
    for (const char* cell : {"Token", "", "", "password", "tk-77"}) token[0].Add(cell);
    m_model->SetAppParameters(OSCAR, &token);

    ParameterMapList switches;
    ParameterMapList registryValues;
    m_model->GetAppParameters(OSCAR, &switches, &registryValues);

    ParametersEditDialog editor(m_frame, wxNewId(), EDITOR_TITLE);
    editor.SetValues(switches, registryValues);
    wxGrid* grid = editor.GetGrid();
    EXPECT_EQ(grid->GetName(), wxString("grid"));
    EXPECT_EQ(grid->GetId(), ParametersEditDialog::ID_GRID);
    EXPECT_EQ(editor.GetName(), wxString("id"));
    EXPECT_EQ(editor.GetTitle(), EDITOR_TITLE);
    EXPECT_TRUE(editor.HasFlag(wxRESIZE_BORDER));
    // At least the size it was designed for; more when its rows need it.
    EXPECT_GE(editor.GetClientSize().x, 520);
    EXPECT_GE(editor.GetClientSize().y, 240);
    EXPECT_EQ(U8(simwin::testing::findWindowByName(&editor, "ID_BTN_OK")->GetLabel()), "Ok");
    EXPECT_EQ(U8(simwin::testing::findWindowByName(&editor, "ID_BTN_CANCEL")->GetLabel()), "Cancel");

    ASSERT_EQ(grid->GetNumberCols(), 5);
    Strings labels;
    for (int col = 0; col < 5; ++col) labels.push_back(U8(grid->GetColLabelValue(col)));
    EXPECT_EQ(labels, (Strings{"Name", "Description", "Pass value only", "Type", "Value"}));
    EXPECT_EQ(grid->GetRowLabelSize(), 0);

    ASSERT_EQ(grid->GetNumberRows(), ROWS);
    auto row = [&](int r) {
        Strings cells;
        for (int col = 0; col < 5; ++col) cells.push_back(U8(grid->GetCellValue(r, col)));
        return cells;
    };
    EXPECT_EQ(row(QUIET), (Strings{"/quiet", "No questions", "", "switch", ""}));
    EXPECT_EQ(row(INSTALLDIR), (Strings{"INSTALLDIR=", "Target folder", "1", "string", "C:\\Oscar"}));
    EXPECT_EQ(row(PORT), (Strings{"PORT=", "Listener port", "", "number", ""}));
    EXPECT_EQ(row(SERVER), (Strings{"SERVER=", "Server address", "", "ip_address", ""}));
    // Whatever its length, a password shows as six asterisks.
    EXPECT_EQ(row(ADMINPWD), (Strings{"ADMINPWD=", "Administrator password", "", "password", "******"}));
    EXPECT_EQ(row(EDITION), (Strings{"Edition", "Edition name", "", "string", ""}));
    EXPECT_EQ(row(TOKEN), (Strings{"Token", "Service token", "", "password", "******"}));
    EXPECT_EQ(row(LEVEL), (Strings{"Level", "Log level", "", "REG_SZ", ""}));

    // What can be edited: values and the pass-value-only box of switches that
    // take a value; never a bare switch, a password cell or a registry row's box.
    auto editable = [&](int r) {
        std::string flags;
        for (int col = 0; col < 5; ++col) flags += grid->IsReadOnly(r, col) ? '-' : 'e';
        return flags;
    };
    EXPECT_EQ(editable(QUIET), "-----");
    EXPECT_EQ(editable(INSTALLDIR), "--e-e");
    EXPECT_EQ(editable(PORT), "--e-e");
    EXPECT_EQ(editable(ADMINPWD), "--e--");
    EXPECT_EQ(editable(EDITION), "----e");
    EXPECT_EQ(editable(TOKEN), "-----");
    EXPECT_EQ(editable(LEVEL), "----e");
    EXPECT_TRUE(dynamic_cast<wxGridCellBoolRenderer*>(grid->GetCellRenderer(INSTALLDIR, VALUE_ONLY)));

    // Handed back in grid order, with the real password texts.
    const std::unique_ptr<ParameterRowList> rows = editor.GetValues();
    ASSERT_EQ(rows->size(), static_cast<size_t>(ROWS));
    auto cells = [](const ParameterRow& r) {
        Strings out;
        for (const wxString& c : r) out.push_back(U8(c));
        return out;
    };
    EXPECT_EQ(cells((*rows)[INSTALLDIR]), (Strings{"INSTALLDIR=", "Target folder", "1", "string", "C:\\Oscar"}));
    EXPECT_EQ(cells((*rows)[ADMINPWD]), (Strings{"ADMINPWD=", "Administrator password", "", "password", "Se cret!"}));
    EXPECT_EQ(cells((*rows)[TOKEN]), (Strings{"Token", "Service token", "", "password", "tk-77"}));
    EXPECT_EQ(cells((*rows)[QUIET]), (Strings{"/quiet", "No questions", "", "switch", ""}));
}

TEST_F(ParametersEditorTest, OpensShowingEveryColumnAndRowAndEscapeLeavesIt) {
    const std::string before = DocumentText(*m_model);
    bool inside = false;
    bool lastRowWhole = false;
    std::string sizes;
    StepRunner runner;
    ActivateEditor(runner);
    runner.Pause("drawn", 8);
    runner.Do("look", [&] {
        wxDialog* editor = ModalDialog(EDITOR_TITLE);
        wxGrid* grid = EditorGrid();
        const wxRect client = ClientOnScreen(editor);
        const wxRect gridArea = ClientOnScreen(grid->GetGridWindow());
        // Every column, the Value column (the one typed into) above all, lies
        // within the dialog and the grid's visible area, and so does the last row.
        inside = true;
        for (int col = 0; col < 5; ++col)
            inside = inside && client.Contains(CellOnScreen(grid, 0, col)) &&
                     gridArea.Contains(CellOnScreen(grid, ROWS - 1, col));
        lastRowWhole = grid->IsVisible(ROWS - 1, VALUE, true);
        sizes = "client " + std::to_string(client.width) + "x" + std::to_string(client.height) +
                ", value column right " + std::to_string(CellOnScreen(grid, 0, VALUE).GetRight()) + ", dialog right " +
                std::to_string(client.GetRight());
        simwin::testing::screenshot(simwin::testing::artefactDir() + "/quorvane_parameter_editor.png",
                                    editor->GetScreenRect());
    });
    // The type of every row can be read whole.
    runner.Do("type column", [this] {
        wxGrid* grid = EditorGrid();
        EXPECT_GE(grid->GetColSize(3), grid->GetTextExtent(wxS("ip_address")).x);
        EXPECT_GE(grid->GetColSize(VALUE), grid->GetTextExtent(wxS("255.255.255.255")).x);
    });
    // A value being typed is dropped by the first Escape; the second leaves
    // the editor as Cancel does.
    TypeIntoCell(runner, PORT, "8080", false);
    runner.WaitUntil("editing", [this] { return EditorGrid()->IsCellEditControlEnabled(); });
    Keys(runner, "escape the cell", {WXK_ESCAPE});
    runner.WaitUntil("cell left", [this] {
        return ModalDialog(EDITOR_TITLE) != nullptr && !EditorGrid()->IsCellEditControlEnabled() &&
               Cell(PORT, VALUE).empty();
    });
    Keys(runner, "escape the editor", {WXK_ESCAPE});
    runner.WaitUntil("editor closed", [] { return ModalDialog(EDITOR_TITLE) == nullptr; });
    EditOscar(runner);

    EXPECT_TRUE(inside) << sizes;
    EXPECT_TRUE(lastRowWhole);
    EXPECT_EQ(DocumentText(*m_model), before);
}

TEST_F(ParametersEditorTest, ManyRowsFitTheScreenAndScrollWithAVisibleScrollbar) {
    ParameterMapList switches;
    for (int i = 0; i < 80; ++i)
        switches.push_back({{wxS("name"), wxString::Format(wxS("/OPTION%02d="), i)},
                            {wxS("description"), wxS("One of many options")},
                            {wxS("type"), wxS("string")},
                            {PARAMETER_CONTENT_KEY, wxS("value")}});
    auto* editor = new ParametersEditDialog(m_frame, wxNewId(), wxS("Settings for Many"));
    editor->SetValues(switches, ParameterMapList());
    editor->Show();
    ASSERT_TRUE(simwin::testing::waitFor([&] { return editor->IsShownOnScreen(); }));
    simwin::testing::pumpEvents(200);

    const wxRect screen = wxDisplay(0u).GetClientArea();
    EXPECT_TRUE(screen.Contains(editor->GetScreenRect()))
        << editor->GetScreenRect().width << "x" << editor->GetScreenRect().height;
    // Ok and Cancel stay in the dialog; the grid scrolls what does not fit,
    // with a scrollbar that is there without the pointer over it.
    const wxRect client = ClientOnScreen(editor);
    for (const char* name : {"ID_BTN_OK", "ID_BTN_CANCEL"})
        EXPECT_TRUE(client.Contains(simwin::testing::findWindowByName(editor, name)->GetScreenRect())) << name;
    wxGrid* grid = editor->GetGrid();
    EXPECT_FALSE(grid->IsVisible(79, VALUE, true));
    EXPECT_GE(grid->GetSize().x - grid->GetClientSize().x, 6) << "no vertical scrollbar beside the rows";
    simwin::testing::screenshot(simwin::testing::artefactDir() + "/quorvane_parameter_editor_many_rows.png",
                                editor->GetScreenRect());
    editor->Destroy();
}

TEST_F(ParametersEditorTest, ColumnsShareAWiderDialog) {
    ParameterMapList switches;
    ParameterMapList registryValues;
    m_model->GetAppParameters(OSCAR, &switches, &registryValues);
    auto* editor = new ParametersEditDialog(m_frame, wxNewId(), EDITOR_TITLE);
    editor->SetValues(switches, registryValues);
    editor->Show();
    ASSERT_TRUE(simwin::testing::waitFor([&] { return editor->IsShownOnScreen(); }));
    wxGrid* grid = editor->GetGrid();
    std::vector<int> before;
    for (int col = 0; col < 5; ++col) before.push_back(grid->GetColSize(col));

    editor->SetClientSize(editor->GetClientSize() + wxSize(300, 0));
    auto total = [grid] {
        int sum = 0;
        for (int col = 0; col < 5; ++col) sum += grid->GetColSize(col);
        return sum;
    };
    // The columns fill the grid's width; the free texts take the room.
    EXPECT_TRUE(simwin::testing::waitFor([&] { return total() == grid->GetClientSize().x; }, 2000))
        << total() << " of " << grid->GetClientSize().x;
    EXPECT_GT(grid->GetColSize(VALUE), before[VALUE] + 100);
    EXPECT_GT(grid->GetColSize(1), before[1] + 100);
    EXPECT_EQ(grid->GetColSize(0), before[0]);
    EXPECT_EQ(grid->GetColSize(3), before[3]);
    editor->Destroy();
}

TEST_F(ParametersEditorTest, KeyboardAloneOpensFillsAndStores) {
    StepRunner runner;
    OpenEditorSteps(runner, "Warning => OK\n");
    ActivateEditor(runner);
    // The grid has the focus; the arrows reach the port's value.
    runner.WaitUntil("grid focused", [] {
        wxDialog* editor = ModalDialog(EDITOR_TITLE);
        return editor != nullptr && FocusIn(editor) == simwin::testing::findWindowByName(editor, "grid");
    });
    Keys(runner, "to the value column", {WXK_RIGHT, WXK_RIGHT, WXK_RIGHT, WXK_RIGHT});
    Keys(runner, "to the port", {WXK_DOWN, WXK_DOWN});
    runner.WaitUntil("on the port", [this] {
        return EditorGrid()->GetGridCursorRow() == PORT && EditorGrid()->GetGridCursorCol() == VALUE;
    });
    runner.Do("type", [] { TypeText("8080"); });
    runner.WaitUntil("editing", [this] { return EditorGrid()->IsCellEditControlEnabled(); });
    // Enter in the cell commits the value (the dialog stays).
    Keys(runner, "commit", {WXK_RETURN});
    runner.WaitUntil("committed",
                     [this] { return !EditorGrid()->IsCellEditControlEnabled() && Cell(PORT, VALUE) == "8080"; });
    // Tab leaves the grid for Ok; Shift+Tab from there goes back.
    Keys(runner, "tab", {WXK_TAB});
    WaitForFocus(runner, "ID_BTN_OK");
    Keys(runner, "tab", {WXK_TAB});
    WaitForFocus(runner, "ID_BTN_CANCEL");
    Keys(runner, "back", {WXK_TAB}, wxMOD_SHIFT);
    WaitForFocus(runner, "ID_BTN_OK");
    Keys(runner, "press Ok", {WXK_RETURN});
    runner.WaitUntil("editor closed", [] { return ModalDialog(EDITOR_TITLE) == nullptr; });

    // Opened from the install list with the keyboard too.
    simwin::testing::clearDialogScript();
    Run(runner, [this] {
        m_frame->Raise();
        InstallList()->SetFocus();
        PressKey(WXK_HOME);
        PressKey(WXK_RETURN);
    });
    EXPECT_EQ(ParameterContent(*m_model, OSCAR, "switch", "PORT="), "8080");
}

// The keys that start editing a cell open the password dialog on a
// password's Value cell, as a double click does: Space (left by Escape),
// Enter on the switch password and F2 on the registry one, each typed and
// confirmed from the keyboard, then Ok; the document keeps them. A window
// manager gives each new window the focus and gives it back when one
// closes, as on a desktop.
TEST_F(ParametersEditorTest, PasswordsAreSetFromTheKeyboardAlone) {
    simwin::testing::WindowManager manager;
    ASSERT_TRUE(manager.running()) << manager.error();
    simwin::testing::clearDialogScript();
    StepRunner runner;
    runner.WaitUntil("editor shown", [] { return ModalDialog(EDITOR_TITLE) != nullptr; });
    runner.WaitUntil("grid focused", [] {
        wxDialog* editor = ModalDialog(EDITOR_TITLE);
        return editor != nullptr && FocusIn(editor) == simwin::testing::findWindowByName(editor, "grid");
    });
    Keys(runner, "to the value column", {WXK_RIGHT, WXK_RIGHT, WXK_RIGHT, WXK_RIGHT});
    const auto onRow = [this](int row) {
        return EditorGrid()->GetGridCursorRow() == row && EditorGrid()->GetGridCursorCol() == VALUE;
    };
    // The password dialog shown by the key, its first field with the focus.
    const auto passwordDialogOpened = [&runner](const std::string& key) {
        runner.WaitUntil("password dialog by " + key, [] { return ModalDialog("Enter Password") != nullptr; });
        runner.WaitUntil("first field focused", [] {
            wxDialog* dialog = ModalDialog("Enter Password");
            return dialog != nullptr &&
                   wxWindow::FindFocus() == simwin::testing::findWindowByName(dialog, "ID_TEXTCTRL1");
        });
    };
    const auto typePassword = [&runner](const wxString& password) {
        runner.Do("type", [password] { TypeText(password); });
        Keys(runner, "next field", {WXK_TAB});
        runner.Do("confirm", [password] { TypeText(password); });
        runner.WaitUntil("both typed", [password] {
            wxDialog* dialog = ModalDialog("Enter Password");
            return dialog != nullptr &&
                   simwin::testing::findChild<wxTextCtrl>(dialog, "ID_TEXTCTRL2")->GetValue() == password;
        });
        Keys(runner, "OK by Enter", {WXK_RETURN});
        runner.WaitUntil("password dialog closed", [] { return ModalDialog("Enter Password") == nullptr; });
    };

    Keys(runner, "to the password", {WXK_DOWN, WXK_DOWN, WXK_DOWN, WXK_DOWN});
    runner.WaitUntil("on the password", [onRow] { return onRow(ADMINPWD); });
    Keys(runner, "space", {WXK_SPACE});
    passwordDialogOpened("Space");
    Keys(runner, "leave it", {WXK_ESCAPE});
    runner.WaitUntil("left unchanged",
                     [this] { return ModalDialog("Enter Password") == nullptr && Cell(ADMINPWD, VALUE).empty(); });
    // Back in the editor, on the same cell.
    runner.WaitUntil("grid focused again", [] {
        wxDialog* editor = ModalDialog(EDITOR_TITLE);
        return editor != nullptr && FocusIn(editor) == simwin::testing::findWindowByName(editor, "grid");
    });

    Keys(runner, "enter", {WXK_RETURN});
    passwordDialogOpened("Enter");
    typePassword(wxS("Enter pw 1"));
    runner.WaitUntil("password shown masked",
                     [this, onRow] { return Cell(ADMINPWD, VALUE) == "******" && onRow(ADMINPWD); });

    Keys(runner, "to the token", {WXK_DOWN, WXK_DOWN});
    runner.WaitUntil("on the token", [onRow] { return onRow(TOKEN); });
    Keys(runner, "F2", {WXK_F2});
    passwordDialogOpened("F2");
    typePassword(wxS("F2 tok 2"));
    runner.WaitUntil("token shown masked", [this] { return Cell(TOKEN, VALUE) == "******"; });
    runner.Do("screenshot", [] {
        simwin::testing::screenshot(simwin::testing::artefactDir() + "/quorvane_parameter_editor_keyboard.png",
                                    ModalDialog(EDITOR_TITLE)->GetScreenRect());
    });
    Keys(runner, "to Ok", {WXK_TAB});
    WaitForFocus(runner, "ID_BTN_OK");
    Keys(runner, "press Ok", {WXK_RETURN});
    runner.WaitUntil("editor closed", [] { return ModalDialog(EDITOR_TITLE) == nullptr; });

    Run(runner, [this] {
        m_frame->Raise();
        InstallList()->SetFocus();
        PressKey(WXK_HOME);
        PressKey(WXK_RETURN);
    });
    // Stored encrypted, and read back as typed.
    EXPECT_EQ(ParameterContent(*m_model, OSCAR, "switch", "ADMINPWD="), U8(EncryptPassword(wxS("Enter pw 1"))));
    ParameterMapList switches;
    ParameterMapList registryValues;
    m_model->GetAppParameters(OSCAR, &switches, &registryValues);
    EXPECT_EQ(U8(switches[ADMINPWD][PARAMETER_CONTENT_KEY]), "Enter pw 1");
    EXPECT_EQ(U8(registryValues[TOKEN - EDITION][PARAMETER_CONTENT_KEY]), "F2 tok 2");
}

TEST_F(ParametersEditorTest, ShiftTabFromTheGridReachesCancelAndEnterPressesIt) {
    const std::string before = DocumentText(*m_model);
    StepRunner runner;
    OpenEditorSteps(runner, "Warning => OK\n");
    ActivateEditor(runner);
    TypeIntoCell(runner, PORT, "4242", false);
    runner.WaitUntil("editing", [this] { return EditorGrid()->IsCellEditControlEnabled(); });
    Keys(runner, "back out of the grid", {WXK_TAB}, wxMOD_SHIFT);
    WaitForFocus(runner, "ID_BTN_CANCEL");
    // Leaving the cell committed it; Cancel still stores nothing.
    runner.WaitUntil("committed", [this] { return Cell(PORT, VALUE) == "4242"; });
    Keys(runner, "press Cancel", {WXK_RETURN});
    runner.WaitUntil("editor closed", [] { return ModalDialog(EDITOR_TITLE) == nullptr; });
    EditOscar(runner);
    EXPECT_EQ(DocumentText(*m_model), before);
}

TEST_F(ParametersEditorTest, OkWithoutThePasswordKeyStoresNothingAndStaysOpen) {
    const std::string before = DocumentText(*m_model);
    unsetenv(PASSWORD_KEY_FILE_VARIABLE);
    wxString keyError;
    {
        PasswordKey key;
        ASSERT_FALSE(LoadPasswordKey(key, &keyError));
    }
    const std::string errorBox = U8(PRODUCT_NAME) + " Error|" + U8(keyError) + "|OK";

    StepRunner runner;
    OpenEditorSteps(runner,
                    "Enter Password => OK; ID_TEXTCTRL1=pw; ID_TEXTCTRL2=pw\n"
                    "Warning => OK\n" +
                        U8(PRODUCT_NAME) + " Error => OK\n");
    TypeIntoCell(runner, PORT, "8080");
    runner.WaitUntil("port", [this] { return Cell(PORT, VALUE) == "8080"; });
    DoubleClickCell(runner, ADMINPWD);
    runner.WaitUntil("password set", [this] { return Cell(ADMINPWD, VALUE) == "******"; });
    runner.Do("press Ok", [] { ClickAt(Centre(EditorPart("ID_BTN_OK"))); });
    runner.WaitUntil("key error", [&] { return JournalHas(errorBox); });
    // Still open, with every edit as it was.
    runner.Pause("settled", 10);
    runner.WaitUntil("still open", [this] {
        return ModalDialog(EDITOR_TITLE) != nullptr && Cell(PORT, VALUE) == "8080" && Cell(ADMINPWD, VALUE) == "******";
    });
    runner.Do("document untouched", [&] { EXPECT_EQ(DocumentText(*m_model), before); });
    // An empty password needs no key: emptied, the rows are stored.
    runner.Do("script an empty password",
              [] { simwin::testing::setDialogScript("Enter Password => OK\nWarning => OK\n"); });
    DoubleClickCell(runner, ADMINPWD);
    runner.WaitUntil("password emptied", [this] { return Cell(ADMINPWD, VALUE).empty(); });
    ClickEditorButton(runner, "ID_BTN_OK");
    EditOscar(runner);

    EXPECT_EQ(JournalCount(errorBox), 1u);
    EXPECT_EQ(ParameterContent(*m_model, OSCAR, "switch", "PORT="), "8080");
    EXPECT_EQ(ParameterContent(*m_model, OSCAR, "switch", "ADMINPWD="), "");
    // The key error went to the event log too.
    bool logged = false;
    for (const simwin::EventEntry& event : simwin::readEventLog(U8(PRODUCT_NAME)))
        logged = logged || (event.type == "ERROR" && event.text == U8(keyError));
    EXPECT_TRUE(logged);
}

TEST_F(ParametersEditorTest, InvalidValuesGetTheirWarningAndAreEmptied) {
    const std::string before = DocumentText(*m_model);
    StepRunner runner;
    OpenEditorSteps(runner, "Warning => OK\n");

    TypeIntoCell(runner, PORT, "1e5");
    runner.WaitUntil("number warning", [this] {
        return JournalHas("Warning|Given number is incorrect.|OK") && Cell(PORT, VALUE).empty();
    });
    TypeIntoCell(runner, PORT, "0x1F");
    runner.WaitUntil("hex number kept", [this] { return Cell(PORT, VALUE) == "0x1F"; });

    TypeIntoCell(runner, SERVER, "256.0.2.1");
    runner.WaitUntil("address warning", [this] {
        return JournalHas("Warning|Given IP address is incorrect.|OK") && Cell(SERVER, VALUE).empty();
    });

    EraseCell(runner, INSTALLDIR, 8);
    runner.WaitUntil("blank warning", [this] {
        return JournalHas("Warning|This field cannot be blank.|OK") && Cell(INSTALLDIR, VALUE).empty();
    });

    // A registry value of a type the checks do not know is checked as a string:
    // any text passes, an empty one is refused.
    TypeIntoCell(runner, LEVEL, "verbose");
    runner.WaitUntil("level kept", [this] { return Cell(LEVEL, VALUE) == "verbose"; });
    EraseCell(runner, LEVEL, 7);
    runner.WaitUntil("level blank warning", [this] {
        return JournalCount("Warning|This field cannot be blank.|OK") == 2 && Cell(LEVEL, VALUE).empty();
    });

    ClickEditorButton(runner, "ID_BTN_CANCEL");
    EditOscar(runner);

    EXPECT_EQ(JournalCount("Warning|Given number is incorrect.|OK"), 1u);
    EXPECT_EQ(JournalCount("Warning|Given IP address is incorrect.|OK"), 1u);
    // Cancel: nothing reached the document, and the image still warns.
    EXPECT_EQ(DocumentText(*m_model), before);
    EXPECT_EQ(Images(InstallList())[0], ICON_WARNING);
}

TEST_F(ParametersEditorTest, EditedValuesAndPasswordsAreStoredAndTheImageTurnsReady) {
    EXPECT_EQ(Images(InstallList())[0], ICON_WARNING);
    StepRunner runner;
    OpenEditorSteps(runner,
                    "Enter Password => OK; ID_TEXTCTRL1=Adm1n!pw; ID_TEXTCTRL2=Adm1n!pw\n"
                    "Warning => OK\n");
    TypeIntoCell(runner, PORT, "8080");
    runner.WaitUntil("port", [this] { return Cell(PORT, VALUE) == "8080"; });
    TypeIntoCell(runner, SERVER, "192.0.2.10");
    runner.WaitUntil("server", [this] { return Cell(SERVER, VALUE) == "192.0.2.10"; });
    TypeIntoCell(runner, EDITION, "Enterprise");
    runner.WaitUntil("edition", [this] { return Cell(EDITION, VALUE) == "Enterprise"; });
    TypeIntoCell(runner, LEVEL, "verbose");
    runner.WaitUntil("level", [this] { return Cell(LEVEL, VALUE) == "verbose"; });

    // The pass-value-only box of INSTALLDIR= is unticked from the keyboard.
    ShowCell(runner, INSTALLDIR, VALUE_ONLY);
    runner.Do("select box", [this] { ClickAt(CellCentre(EditorGrid(), INSTALLDIR, VALUE_ONLY)); });
    runner.WaitUntil("box selected", [this] {
        return EditorGrid()->GetGridCursorRow() == INSTALLDIR && EditorGrid()->GetGridCursorCol() == VALUE_ONLY;
    });
    runner.Do("toggle box", [this] {
        if (Cell(INSTALLDIR, VALUE_ONLY) == "1") PressKey(WXK_SPACE);
    });
    runner.WaitUntil("box unticked", [this] {
        if (EditorGrid()->IsCellEditControlEnabled()) EditorGrid()->DisableCellEditControl();
        return Cell(INSTALLDIR, VALUE_ONLY).empty();
    });

    DoubleClickCell(runner, ADMINPWD);
    runner.WaitUntil("password set", [this] { return Cell(ADMINPWD, VALUE) == "******"; });
    DoubleClickCell(runner, TOKEN);
    runner.WaitUntil("token set", [this] { return Cell(TOKEN, VALUE) == "******"; });
    runner.Do("screenshot", [] {
        simwin::testing::screenshot(simwin::testing::artefactDir() + "/quorvane_parameter_editor_edited.png",
                                    ModalDialog(EDITOR_TITLE)->GetScreenRect());
    });
    ClickEditorButton(runner, "ID_BTN_OK");
    EditOscar(runner);

    EXPECT_EQ(JournalCount("Enter Password|New Password:|OK"), 2u);
    EXPECT_EQ(ParameterContent(*m_model, OSCAR, "switch", "PORT="), "8080");
    EXPECT_EQ(ParameterContent(*m_model, OSCAR, "switch", "SERVER="), "192.0.2.10");
    EXPECT_EQ(ParameterContent(*m_model, OSCAR, "key", "Edition"), "Enterprise");
    EXPECT_EQ(ParameterContent(*m_model, OSCAR, "key", "Level"), "verbose");
    EXPECT_EQ(ParameterContent(*m_model, OSCAR, "switch", "INSTALLDIR="), "C:\\Oscar");
    // The switch password is in the document only as cipher text.
    const std::string cipher = ParameterContent(*m_model, OSCAR, "switch", "ADMINPWD=");
    EXPECT_EQ(cipher, U8(EncryptPassword(wxS("Adm1n!pw"))));
    EXPECT_EQ(cipher.size(), 64u);
    EXPECT_EQ(cipher.rfind("0x", 0), 0u);
    // Read back, it is the password again; the registry password was handed
    // back rather than emptied.
    ParameterMapList switches;
    ParameterMapList registryValues;
    m_model->GetAppParameters(OSCAR, &switches, &registryValues);
    EXPECT_EQ(U8(switches[ADMINPWD][PARAMETER_CONTENT_KEY]), "Adm1n!pw");
    EXPECT_EQ(U8(switches[INSTALLDIR][wxS("valueOnly")]), "no");
    EXPECT_EQ(U8(registryValues[TOKEN - EDITION][PARAMETER_CONTENT_KEY]), "Adm1n!pw");

    EXPECT_EQ(Images(InstallList())[0], ICON_READY);
}

TEST_F(ParametersEditorTest, OkCommitsAndChecksAValueStillBeingTyped) {
    StepRunner runner;
    OpenEditorSteps(runner, "Warning => OK\n");
    TypeIntoCell(runner, PORT, "4242", false);
    runner.WaitUntil("editing", [this] { return EditorGrid()->IsCellEditControlEnabled(); });
    TypeIntoCell(runner, SERVER, "10.1.2", false);
    runner.WaitUntil("editing address",
                     [this] { return EditorGrid()->IsCellEditControlEnabled() && Cell(PORT, VALUE) == "4242"; });
    // Ok pressed while the address is still in the cell editor (the key that
    // presses Ok leaves the focus where it is).
    runner.Do("press Ok", [] {
        wxWindow* ok = simwin::testing::findWindowByName(ModalDialog(EDITOR_TITLE), "ID_BTN_OK");
        auto* event = new wxCommandEvent(wxEVT_BUTTON, ok->GetId());
        event->SetEventObject(ok);
        ok->GetEventHandler()->QueueEvent(event);
    });
    runner.WaitUntil("editor closed", [] { return ModalDialog(EDITOR_TITLE) == nullptr; });
    EditOscar(runner);

    EXPECT_TRUE(JournalHas("Warning|Given IP address is incorrect.|OK"));
    EXPECT_EQ(ParameterContent(*m_model, OSCAR, "switch", "PORT="), "4242");
    EXPECT_EQ(ParameterContent(*m_model, OSCAR, "switch", "SERVER="), "");
    EXPECT_EQ(Images(InstallList())[0], ICON_WARNING);
}

TEST_F(ParametersEditorTest, PasswordMismatchWarnsAndTheDialogStaysOpen) {
    PasswordDialog dialog(m_frame, wxNewId());
    auto* first = simwin::testing::findChild<wxTextCtrl>(&dialog, "ID_TEXTCTRL1");
    auto* second = simwin::testing::findChild<wxTextCtrl>(&dialog, "ID_TEXTCTRL2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both entries are masked.
    EXPECT_TRUE(first->HasFlag(wxTE_PASSWORD));
    EXPECT_TRUE(second->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(dialog.GetTitle(), wxString("Enter Password"));
    EXPECT_EQ(dialog.GetName(), wxString("id"));
    EXPECT_FALSE(dialog.HasFlag(wxRESIZE_BORDER));
    EXPECT_EQ(U8(simwin::testing::findWindowByName(&dialog, "ID_STATICTEXT1")->GetLabel()), "New Password:");
    EXPECT_EQ(U8(simwin::testing::findWindowByName(&dialog, "ID_STATICTEXT2")->GetLabel()), "Confirm Password:");

    StepRunner runner;
    runner.WaitUntil("dialog shown", [] { return ModalDialog("Enter Password") != nullptr; });
    runner.Do("answer boxes", [] { simwin::testing::setDialogScript("Warning => OK\n"); });
    runner.Do("first field", [first] { ClickAt(Centre(first)); });
    runner.Pause("first focused");
    runner.Do("type first", [] { TypeText("abc"); });
    runner.WaitUntil("first typed", [first] { return first->GetValue() == "abc"; });
    runner.Do("second field", [second] { ClickAt(Centre(second)); });
    runner.Pause("second focused");
    runner.Do("type second", [] { TypeText("abd"); });
    runner.WaitUntil("second typed", [second] { return second->GetValue() == "abd"; });
    runner.Do("OK", [&dialog] { ClickAt(Centre(simwin::testing::findWindowByName(&dialog, "ID_BTN_OK"))); });
    runner.WaitUntil("warning", [] { return JournalHas("Warning|Passwords don't match|OK"); });
    // Still open, both entries as typed.
    runner.WaitUntil("still open",
                     [&] { return dialog.IsModal() && first->GetValue() == "abc" && second->GetValue() == "abd"; });
    runner.Do("second field again", [second] { ClickAt(Centre(second)); });
    runner.Pause("second focused again");
    runner.Do("fix second", [] {
        PressKey(WXK_END);
        PressKey(WXK_BACK);
        TypeText("c");
    });
    runner.WaitUntil("second fixed", [second] { return second->GetValue() == "abc"; });
    runner.Do("OK again", [&dialog] { ClickAt(Centre(simwin::testing::findWindowByName(&dialog, "ID_BTN_OK"))); });

    simwin::testing::clearDialogScript();
    int result = 0;
    Run(runner, [&] { result = dialog.ShowModal(); });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.GetPassword(), wxString("abc"));
    EXPECT_EQ(JournalCount("Warning|Passwords don't match|OK"), 1u);
}

TEST_F(ParametersEditorTest, PasswordDialogAnswersEnterAndEscapeFromTheKeyboard) {
    simwin::testing::clearDialogScript();
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "Enter" : "Escape");
        PasswordDialog dialog(m_frame, wxNewId());
        auto* first = simwin::testing::findChild<wxTextCtrl>(&dialog, "ID_TEXTCTRL1");
        auto* second = simwin::testing::findChild<wxTextCtrl>(&dialog, "ID_TEXTCTRL2");
        StepRunner runner;
        runner.WaitUntil("shown", [&] { return dialog.IsModal() && dialog.IsShownOnScreen(); });
        // Given the focus as a window manager would; the first field has it.
        runner.Do("activate", [&] { dialog.Raise(); });
        runner.WaitUntil("first field focused", [&] { return wxWindow::FindFocus() == first; });
        if (accept) {
            runner.Do("screenshot", [&] {
                simwin::testing::screenshot(simwin::testing::artefactDir() + "/quorvane_password_dialog.png",
                                            dialog.GetScreenRect());
            });
        }
        runner.Do("type the first", [] { TypeText("Adm1n pw"); });
        runner.WaitUntil("first typed", [&] { return first->GetValue() == "Adm1n pw"; });
        runner.Do("next field", [] { PressKey(WXK_TAB); });
        runner.WaitUntil("second field focused", [&] { return wxWindow::FindFocus() == second; });
        runner.Do("type the second", [] { TypeText("Adm1n pw"); });
        runner.WaitUntil("second typed", [&] { return second->GetValue() == "Adm1n pw"; });
        runner.Do(accept ? "Enter" : "Escape", [accept] { PressKey(accept ? WXK_RETURN : WXK_ESCAPE); });
        runner.WaitUntil("closed by the key", [&] { return !dialog.IsModal(); });
        int result = 0;
        Run(runner, [&] { result = dialog.ShowModal(); });
        EXPECT_EQ(result, accept ? wxID_OK : wxID_CANCEL);
        EXPECT_EQ(U8(dialog.GetPassword()), accept ? "Adm1n pw" : "");
    }
}

struct PasswordCase {
    const char* name;
    std::string script;
    int result;
    const char* password;
    size_t mismatches;
};

class PasswordDialogAnswers : public WindowTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordDialogAnswers, GiveTheirResultAndText) {
    const PasswordCase& c = GetParam();
    simwin::testing::setDialogScript(c.script);
    PasswordDialog dialog(m_frame, wxNewId());
    EXPECT_EQ(dialog.ShowModal(), c.result);
    EXPECT_EQ(U8(dialog.GetPassword()), c.password);
    EXPECT_EQ(JournalCount("Warning|Passwords don't match|OK"), c.mismatches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordDialogAnswers,
    ::testing::Values(
        PasswordCase{"BothEmpty", "Enter Password => OK\n", wxID_OK, "", 0},
        PasswordCase{"Equal", "Enter Password => OK; ID_TEXTCTRL1=x y; ID_TEXTCTRL2=x y\n", wxID_OK, "x y", 0},
        // Letter case and a trailing blank make entries differ.
        PasswordCase{"CaseThenBlankThenCancel",
                     "Warning => OK\n"
                     "once Enter Password => OK; ID_TEXTCTRL1=Secret; ID_TEXTCTRL2=secret\n"
                     "once Enter Password => OK; ID_TEXTCTRL1=Secret; ID_TEXTCTRL2=\"Secret \"\n"
                     "Enter Password => Cancel\n",
                     wxID_CANCEL, "", 2},
        // Matching entries then Cancel: nothing is accepted.
        PasswordCase{"CancelAfterTyping", "Enter Password => Cancel; ID_TEXTCTRL1=abc; ID_TEXTCTRL2=abc\n", wxID_CANCEL,
                     "", 0},
        PasswordCase{"CloseBox", "Enter Password => close; ID_TEXTCTRL1=abc; ID_TEXTCTRL2=abc\n", wxID_CANCEL, "", 0}),
    [](const ::testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.name); });

TEST_F(ParametersEditorTest, EmptyPasswordWarnsAndIsStoredEmpty) {
    StepRunner runner;
    OpenEditorSteps(runner, "Enter Password => OK\nWarning => OK\n");
    DoubleClickCell(runner, ADMINPWD);
    runner.WaitUntil("blank warning", [] { return JournalHas("Warning|This field cannot be blank.|OK"); });
    runner.WaitUntil("password dialog gone", [] { return ModalDialog("Enter Password") == nullptr; });
    ClickEditorButton(runner, "ID_BTN_OK");
    EditOscar(runner);

    // An empty password is stored as the cipher text of an empty text.
    EXPECT_EQ(ParameterContent(*m_model, OSCAR, "switch", "ADMINPWD="), U8(EncryptPassword(wxString())));
    EXPECT_EQ(Images(InstallList())[0], ICON_WARNING);
}

TEST_F(ParametersEditorTest, CancelAndTheCloseBoxStoreNothing) {
    const std::string before = DocumentText(*m_model);
    for (const char* leave : {"cancel", "close"}) {
        StepRunner runner;
        OpenEditorSteps(runner, "Enter Password => OK; ID_TEXTCTRL1=pw; ID_TEXTCTRL2=pw\n");
        TypeIntoCell(runner, PORT, "8080");
        runner.WaitUntil("port", [this] { return Cell(PORT, VALUE) == "8080"; });
        DoubleClickCell(runner, ADMINPWD);
        runner.WaitUntil("password set", [this] { return Cell(ADMINPWD, VALUE) == "******"; });
        if (std::string(leave) == "cancel") {
            ClickEditorButton(runner, "ID_BTN_CANCEL");
        } else {
            runner.Do("close box", [] { ModalDialog(EDITOR_TITLE)->Close(); });
            runner.WaitUntil("editor closed", [] { return ModalDialog(EDITOR_TITLE) == nullptr; });
        }
        EditOscar(runner);
        EXPECT_EQ(DocumentText(*m_model), before) << leave;
        EXPECT_EQ(Images(InstallList())[0], ICON_WARNING) << leave;
    }
}

TEST_F(ParametersEditorTest, TitleNamesTheFileOfAnUnnamedApplication) {
    simwin::testing::setDialogScript("Settings for * => Cancel\n");
    StepRunner runner;
    runner.WaitUntil("answered", [] { return !JournalBoxes().empty(); });
    Run(runner, [this] { DoubleClickAt(ItemCentre(InstallList(), 1)); });
    const std::vector<simwin::UiEntry> journal = simwin::readUiJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].title, "Settings for quebec.exe");
    EXPECT_EQ(journal[0].answer, "Cancel");
}

TEST_F(ParametersEditorTest, ApplicationWithoutParametersOpensNoEditor) {
    // Any dialog would be answered and journaled by the baseline script.
    StepRunner runner;
    runner.WaitUntil("activated", [this] { return !Selected(InstallList()).empty(); });
    Run(runner, [this] { DoubleClickAt(ItemCentre(InstallList(), 2)); });
    simwin::testing::pumpEvents(300);
    EXPECT_EQ(JournalBoxes(), Strings{});
    EXPECT_EQ(Images(InstallList())[2], ICON_READY);
}

}  // namespace
