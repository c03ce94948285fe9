// The File menu's Open, Append, Save as and Scan media under Xvfb: chosen
// through the menu, with the paths handed in by a chooser of the test, on
// real product files and real folder trees; message boxes answered by the
// scripted dialogs.
#include "window_test_support.h"

#include <algorithm>
#include <deque>
#include <filesystem>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>

#include "simwin/eventlog.h"

#include "file_chooser.h"
#include "media_scan.h"
#include "status_icon.h"

using namespace quorvane;

namespace {

using namespace window_test;
using Strings = std::vector<std::string>;
using Ints = std::vector<int>;

// Hands in the paths a test gives it, one per question, and remembers who
// asked what. An unanswered question is a failure and counts as cancelled.
class HandInChooser : public FileChooser {
public:
    struct Question {
        std::string kind;  // "open", "save" or "folder"
        wxWindow* parent;
    };

    void Choose(const std::string& path) { m_answers.push_back(path); }
    void Cancel() { m_answers.push_back(std::nullopt); }

    bool ChooseFile(wxWindow* parent, FileChoice choice, wxString& path) override {
        m_questions.push_back({choice == FileChoice::Open ? "open" : "save", parent});
        return Answer(path);
    }
    bool ChooseFolder(wxWindow* parent, wxString& path) override {
        m_questions.push_back({"folder", parent});
        return Answer(path);
    }

    const std::vector<Question>& Questions() const { return m_questions; }
    bool AllAnswered() const { return m_answers.empty(); }

private:
    bool Answer(wxString& path) {
        if (m_answers.empty()) {
            ADD_FAILURE() << "a chooser was shown that the test did not expect";
            return false;
        }
        const std::optional<std::string> answer = m_answers.front();
        m_answers.pop_front();
        if (!answer) return false;
        path = wxString::FromUTF8(*answer);
        return true;
    }

    std::deque<std::optional<std::string>> m_answers;
    std::vector<Question> m_questions;
};

class FileCommandsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        for (const char* fixture :
             {"files_alpha.xml", "files_delta.xml", "files_foxtrot.xml", "files_invalid.xml", "files_nameless.xml"})
            m_machine.writeFile(std::string("C:\\products\\") + fixture, ReadFixture(fixture));
    }

    void TearDown() override {
        EXPECT_TRUE(m_chooser.AllAnswered()) << "a prepared answer was not asked for";
        WindowTest::TearDown();
    }

    // Chooses a File menu item as a person would: only while it is enabled.
    void Command(long id) {
        wxMenuBar* bar = m_frame->GetMenuBar();
        wxMenu* menu = nullptr;
        ASSERT_NE(bar->FindItem(static_cast<int>(id), &menu), nullptr);
        ASSERT_TRUE(bar->IsEnabled(static_cast<int>(id))) << "the menu item is disabled";
        menu->SendEvent(static_cast<int>(id));
        simwin::testing::pumpEvents(20);
    }

    void OpenFile(const std::string& path) {
        m_chooser.Choose(path);
        Command(CQVFrame::ID_OPEN);
    }
    void AppendFile(const std::string& path) {
        m_chooser.Choose(path);
        Command(CQVFrame::ID_APPEND);
    }
    void SaveAs(const std::string& path) {
        m_chooser.Choose(path);
        Command(CQVFrame::ID_SAVE_AS);
    }
    void Scan(const std::string& folder) {
        m_chooser.Choose(folder);
        Command(CQVFrame::ID_SCAN_MEDIA);
    }

    bool Enabled(long id) const { return m_frame->GetMenuBar()->IsEnabled(static_cast<int>(id)); }
    // What a finished run leaves behind.
    void EnableResume() { m_frame->GetMenuBar()->Enable(static_cast<int>(CQVFrame::ID_RESUME), true); }

    bool Exists(const std::string& windowsPath) const { return simwin::pathExists(windowsPath); }

    // The lists as "available | install" texts, for comparing whole states.
    std::pair<Strings, Strings> ListTexts() const { return {Texts(AvailableList()), Texts(InstallList())}; }

    // Error entries the program wrote to the event log.
    static Strings LoggedErrors() {
        Strings texts;
        for (const simwin::EventEntry& entry : simwin::readEventLog(U8(PRODUCT_NAME)))
            if (entry.type == "ERROR") texts.push_back(entry.text);
        return texts;
    }

    HandInChooser m_chooser;
    ScopedFileChooser m_installed{m_chooser};
};

const std::string kAlpha = "C:\\products\\files_alpha.xml";
const std::string kDelta = "C:\\products\\files_delta.xml";
const std::string kFoxtrot = "C:\\products\\files_foxtrot.xml";
const std::string kInvalid = "C:\\products\\files_invalid.xml";
const std::string kNameless = "C:\\products\\files_nameless.xml";
const std::string kNoListText = "Element <filePath> doesn't exist or doesn't have a valid content";
const std::string kErrorCaption = "Quorvane Error";

// ----- Open -----------------------------------------------------------------------------

TEST_F(FileCommandsTest, OpenListsTheFileAndEndsTheOfferToResume) {
    EnableResume();
    OpenFile(kAlpha);

    ASSERT_EQ(m_chooser.Questions().size(), 1u);
    EXPECT_EQ(m_chooser.Questions()[0].kind, "open");
    EXPECT_EQ(m_chooser.Questions()[0].parent, m_frame);

    EXPECT_EQ(Texts(AvailableList()), Strings{"Bravo Tools"});
    EXPECT_EQ(Texts(InstallList()), (Strings{"Alpha Suite", "Charlie Agent"}));
    EXPECT_EQ(Ids(InstallList()), (Strings{"1", "3"}));
    EXPECT_EQ(Ids(AvailableList()), Strings{"2"});
    EXPECT_EQ(Images(InstallList()), (Ints{ICON_READY, ICON_INSTALLED}));
    // The file's variables were expanded on the way in.
    XmlData* model = m_frame->GetXmlData();
    ASSERT_NE(model, nullptr);
    wxString path;
    model->GetAppFilePath(wxS("1"), path);
    EXPECT_EQ(U8(path), "C:\\media\\alpha\\setup.exe");

    EXPECT_FALSE(Enabled(CQVFrame::ID_RESUME));
    EXPECT_TRUE(Enabled(CQVFrame::ID_APPEND));
    EXPECT_TRUE(ContinueCheck()->IsEnabled());
    EXPECT_EQ(JournalBoxes(), Strings{});
}

TEST_F(FileCommandsTest, OpenOfAProductThatForbidsContinuingDisablesTheCheckBox) {
    ContinueCheck()->SetValue(true);
    OpenFile(kDelta);
    EXPECT_EQ(Texts(InstallList()), Strings{"Delta Player"});
    EXPECT_FALSE(ContinueCheck()->IsEnabled());
    EXPECT_FALSE(ContinueCheck()->GetValue());
}

TEST_F(FileCommandsTest, AnInvalidFileIsReportedAndTheCurrentListsStay) {
    OpenFile(kAlpha);
    XmlData* before = m_frame->GetXmlData();
    const auto lists = ListTexts();
    const Strings apps = DocumentApps(*before);
    EnableResume();

    OpenFile(kInvalid);

    const std::string message = "XML document (" + kInvalid + ") is invalid: schema validation failed";
    EXPECT_EQ(JournalBoxes(), Strings{kErrorCaption + "|" + message + "|default:OK"});
    EXPECT_EQ(LoggedErrors(), Strings{message});
    EXPECT_EQ(m_frame->GetXmlData(), before);
    EXPECT_EQ(ListTexts(), lists);
    EXPECT_EQ(DocumentApps(*before), apps);
    EXPECT_EQ(Ids(InstallList()), (Strings{"1", "3"}));
    // Confirmed Open: the earlier run is not offered again, even so.
    EXPECT_FALSE(Enabled(CQVFrame::ID_RESUME));
    EXPECT_TRUE(Enabled(CQVFrame::ID_APPEND));
}

TEST_F(FileCommandsTest, ATypedNameOfAMissingFileFailsInTheLoader) {
    OpenFile("C:\\products\\missing.xml");
    EXPECT_EQ(JournalBoxes(), Strings{kErrorCaption + "|Failed to parse xml: C:\\products\\missing.xml|default:OK"});
    EXPECT_EQ(m_frame->GetXmlData(), nullptr);
    EXPECT_EQ(InstallList()->GetItemCount(), 0);
    EXPECT_FALSE(Enabled(CQVFrame::ID_APPEND));
}

TEST_F(FileCommandsTest, AFileThatIsNotXmlIsReported) {
    OpenFile(kAlpha);
    const auto lists = ListTexts();
    m_machine.writeFile("C:\\products\\broken.xml", "<installer><applications>");
    OpenFile("C:\\products\\broken.xml");
    const Strings boxes = JournalBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(kErrorCaption + "|", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("broken.xml"), std::string::npos) << boxes[0];
    EXPECT_EQ(ListTexts(), lists);
}

TEST_F(FileCommandsTest, AFailureWhileListingLeavesTheNewDocumentWithTheWindow) {
    OpenFile(kAlpha);
    EnableResume();
    OpenFile(kNameless);

    EXPECT_EQ(JournalBoxes(), Strings{kErrorCaption + "|" + kNoListText + "|default:OK"});
    // The window had already taken the new document: it shows what was
    // listed before the failure and keeps the document (freed once, with
    // the window).
    XmlData* model = m_frame->GetXmlData();
    ASSERT_NE(model, nullptr);
    wxArrayString ids;
    model->GetAppIdsNotToInstall(model->GetRoot(), &ids);
    model->GetAppIdsToInstall(model->GetRoot(), &ids);
    EXPECT_EQ(ids.size(), 3u);
    wxString name;
    model->GetAppName(wxS("3"), name);
    EXPECT_EQ(U8(name), "India Codecs");
    EXPECT_EQ(Texts(AvailableList()), Strings{"Hotel Reader"});
    EXPECT_EQ(InstallList()->GetItemCount(), 0);
    EXPECT_FALSE(Enabled(CQVFrame::ID_RESUME));

    // The window goes on working with it.
    OpenFile(kDelta);
    EXPECT_EQ(Texts(InstallList()), Strings{"Delta Player"});
}

// ----- Append ---------------------------------------------------------------------------

TEST_F(FileCommandsTest, AppendingTwoFilesContinuesTheNumbering) {
    OpenFile(kDelta);
    XmlData* model = m_frame->GetXmlData();
    EXPECT_FALSE(ContinueCheck()->IsEnabled());
    EnableResume();

    AppendFile(kAlpha);
    EXPECT_EQ(m_chooser.Questions().back().kind, "open");
    EXPECT_EQ(m_frame->GetXmlData(), model) << "Append keeps the document";
    EXPECT_EQ(Texts(InstallList()), (Strings{"Delta Player", "Alpha Suite", "Charlie Agent"}));
    EXPECT_EQ(Ids(InstallList()), (Strings{"1", "3", "5"}));
    EXPECT_EQ(Texts(AvailableList()), (Strings{"Echo Driver", "Bravo Tools"}));
    EXPECT_EQ(Ids(AvailableList()), (Strings{"2", "4"}));
    // Alpha's applications may continue after a failure.
    EXPECT_TRUE(ContinueCheck()->IsEnabled());

    // The repeat of Alpha Suite takes number 6 and is dropped; Foxtrot is 7.
    AppendFile(kFoxtrot);
    EXPECT_EQ(Texts(InstallList()), (Strings{"Delta Player", "Alpha Suite", "Charlie Agent", "Foxtrot Fonts"}));
    EXPECT_EQ(Ids(InstallList()), (Strings{"1", "3", "5", "7"}));
    EXPECT_EQ(Ids(AvailableList()), (Strings{"2", "4"}));
    EXPECT_EQ(model->GetIdCounter(), 7);
    EXPECT_EQ(DocumentApps(*model), (Strings{"Delta Player=true", "Alpha Suite=true", "Charlie Agent=true",
                                             "Foxtrot Fonts=true", "Echo Driver=false", "Bravo Tools=false"}));

    EXPECT_TRUE(Enabled(CQVFrame::ID_RESUME)) << "Append leaves Resume alone";
    EXPECT_EQ(JournalBoxes(), Strings{});
}

TEST_F(FileCommandsTest, AppendingAnInvalidFileChangesNothing) {
    OpenFile(kAlpha);
    XmlData* model = m_frame->GetXmlData();
    const auto lists = ListTexts();
    const Strings apps = DocumentApps(*model);

    AppendFile(kInvalid);
    const std::string message = "XML document (" + kInvalid + ") is invalid: schema validation failed";
    EXPECT_EQ(JournalBoxes(), Strings{kErrorCaption + "|" + message + "|default:OK"});
    EXPECT_EQ(m_frame->GetXmlData(), model);
    EXPECT_EQ(ListTexts(), lists);
    EXPECT_EQ(DocumentApps(*model), apps);
    EXPECT_EQ(model->GetIdCounter(), 3);
}

TEST_F(FileCommandsTest, AppendIsOfferedOnlyWithADocumentToAppendTo) {
    EXPECT_FALSE(Enabled(CQVFrame::ID_APPEND));
    OpenFile(kAlpha);
    EXPECT_TRUE(Enabled(CQVFrame::ID_APPEND));
}

// ----- Save as --------------------------------------------------------------------------

TEST_F(FileCommandsTest, SaveAsThenOpenGivesTheSameLists) {
    OpenFile(kAlpha);
    const auto lists = ListTexts();

    // An existing file of the name is replaced without a question.
    const std::string saved = "C:\\products\\saved.xml";
    m_machine.writeFile(saved, "old content");
    SaveAs(saved);
    EXPECT_EQ(m_chooser.Questions().back().kind, "save");
    EXPECT_EQ(m_chooser.Questions().back().parent, m_frame);
    EXPECT_EQ(JournalBoxes(), Strings{});

    // A clean file: no numbers, variables or statuses; the values expanded.
    const std::string text = m_machine.readFile(saved);
    EXPECT_EQ(text.find("old content"), std::string::npos);
    EXPECT_EQ(text.find(" id="), std::string::npos) << text;
    EXPECT_EQ(text.find("<status>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<variables>"), std::string::npos) << text;
    EXPECT_NE(text.find("C:\\media\\alpha\\setup.exe"), std::string::npos) << text;
    // The window's own document keeps its numbers and statuses.
    EXPECT_EQ(Ids(InstallList()), (Strings{"1", "3"}));
    EXPECT_EQ(U8(m_frame->GetXmlData()->GetElementContent(wxS("status"))), "success");

    OpenFile(saved);
    EXPECT_EQ(JournalBoxes(), Strings{});
    EXPECT_EQ(ListTexts(), lists);
    // Without its status the installed application shows as ready again.
    EXPECT_EQ(Images(InstallList()), (Ints{ICON_READY, ICON_READY}));
}

TEST_F(FileCommandsTest, SavedChoicesComeBackInDocumentOrder) {
    OpenFile(kAlpha);
    // Charlie Agent to the available list, and Bravo Tools to install, with
    // the real buttons.
    Select(InstallList(), {1});
    Click(wxID_BACKWARD);
    Select(AvailableList(), {0});
    Click(wxID_FORWARD);
    ASSERT_EQ(Texts(InstallList()), (Strings{"Alpha Suite", "Bravo Tools"}));
    ASSERT_EQ(Texts(AvailableList()), Strings{"Charlie Agent"});

    const std::string saved = "C:\\products\\choices.xml";
    SaveAs(saved);
    OpenFile(saved);
    EXPECT_EQ(JournalBoxes(), Strings{});
    EXPECT_EQ(Texts(InstallList()), (Strings{"Alpha Suite", "Bravo Tools"}));
    EXPECT_EQ(Texts(AvailableList()), Strings{"Charlie Agent"});
    EXPECT_EQ(DocumentApps(*m_frame->GetXmlData()),
              (Strings{"Alpha Suite=true", "Bravo Tools=true", "Charlie Agent=false"}));
}

TEST_F(FileCommandsTest, SaveAsWithoutAnyDocumentAsksToScanOrOpenFirst) {
    ASSERT_EQ(m_frame->GetXmlData(), nullptr);
    SaveAs("C:\\products\\nothing.xml");
    EXPECT_EQ(JournalBoxes(), Strings{"Save Error|File could not be saved. Please scan media or open an existing "
                                      "file first.|default:OK"});
    EXPECT_FALSE(Exists("C:\\products\\nothing.xml"));
    // Only a box: nothing goes to the event log.
    EXPECT_EQ(LoggedErrors(), Strings{});
}

TEST_F(FileCommandsTest, SaveAsOfAnEmptyDocumentWritesNothing) {
    m_frame->SetXmlData(new XmlData);
    SaveAs("C:\\products\\empty.xml");
    const std::string message =
        "Could not save file 'C:\\products\\empty.xml', because list of software hasn't been created.";
    EXPECT_EQ(JournalBoxes(), Strings{kErrorCaption + "|" + message + "|default:OK"});
    EXPECT_EQ(LoggedErrors(), Strings{message});
    EXPECT_FALSE(Exists("C:\\products\\empty.xml"));
}

TEST_F(FileCommandsTest, SaveAsToAPlaceThatCannotBeWrittenIsReported) {
    OpenFile(kAlpha);
    SaveAs("C:\\no such folder\\list.xml");
    EXPECT_EQ(JournalBoxes(),
              Strings{kErrorCaption + "|Could not save file 'C:\\no such folder\\list.xml'|default:OK"});
    EXPECT_EQ(Texts(InstallList()), (Strings{"Alpha Suite", "Charlie Agent"}));
}

// ----- Cancelled choosers ---------------------------------------------------------------

TEST_F(FileCommandsTest, CancellingAnyChooserChangesNothing) {
    OpenFile(kAlpha);
    XmlData* model = m_frame->GetXmlData();
    const auto lists = ListTexts();
    const Strings apps = DocumentApps(*model);
    EnableResume();

    for (long id : {CQVFrame::ID_OPEN, CQVFrame::ID_APPEND, CQVFrame::ID_SAVE_AS, CQVFrame::ID_SCAN_MEDIA}) {
        m_chooser.Cancel();
        Command(id);
        EXPECT_EQ(m_frame->GetXmlData(), model);
        EXPECT_EQ(ListTexts(), lists);
        EXPECT_EQ(DocumentApps(*model), apps);
        EXPECT_TRUE(Enabled(CQVFrame::ID_RESUME));
    }
    EXPECT_EQ(m_chooser.Questions().size(), 5u);
    EXPECT_EQ(m_chooser.Questions().back().kind, "folder");
    EXPECT_EQ(JournalBoxes(), Strings{});
}

TEST_F(FileCommandsTest, ACancelledScanStillBringsTheAppendItemUpToDate) {
    OpenFile(kAlpha);
    m_frame->GetMenuBar()->Enable(static_cast<int>(CQVFrame::ID_APPEND), false);
    m_chooser.Cancel();
    Command(CQVFrame::ID_SCAN_MEDIA);
    EXPECT_TRUE(Enabled(CQVFrame::ID_APPEND));
}

// ----- Scan media -----------------------------------------------------------------------

TEST_F(FileCommandsTest, ScanListsEveryKindOfInstallerForInstallation) {
    const Strings installers{"C:\\media\\Setup.EXE",          "C:\\media\\Disk1\\agent.msi",
                             "C:\\media\\Disk1\\prepare.bat", "C:\\media\\Disk1\\Tools\\check.Ps1",
                             "C:\\media\\Disk2\\run.cmd",     "C:\\media\\Disk2\\report.pl",
                             "C:\\media\\Disk2\\config.vbs",  "C:\\media\\.hidden\\quiet.exe"};
    for (const std::string& path : installers) m_machine.writeFile(path, "");
    for (const char* other :
         {"C:\\media\\readme.txt", "C:\\media\\Disk1\\setup.exe.bak", "C:\\media\\Disk2\\package.msix"})
        m_machine.writeFile(other, "");

    OpenFile(kAlpha);
    EnableResume();
    Scan("C:\\media");

    EXPECT_EQ(m_chooser.Questions().back().kind, "folder");
    EXPECT_EQ(m_chooser.Questions().back().parent, m_frame);
    // Unnamed applications are listed under their installer paths.
    const Strings listed = Texts(InstallList());
    Strings expected = installers;
    std::sort(expected.begin(), expected.end());
    Strings sortedListed = listed;
    std::sort(sortedListed.begin(), sortedListed.end());
    EXPECT_EQ(sortedListed, expected);
    // Files lying in subfolders come before the chosen folder's own.
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.back(), "C:\\media\\Setup.EXE");
    EXPECT_EQ(AvailableList()->GetItemCount(), 0);

    // One application per file, numbered in list order, all to install.
    Strings ids;
    for (size_t i = 1; i <= installers.size(); ++i) ids.push_back(std::to_string(i));
    EXPECT_EQ(Ids(InstallList()), ids);
    Strings apps;
    for (const std::string& text : listed) apps.push_back(text + "=true");
    EXPECT_EQ(DocumentApps(*m_frame->GetXmlData()), apps);
    EXPECT_EQ(Images(InstallList()), Ints(installers.size(), ICON_READY));

    EXPECT_FALSE(Enabled(CQVFrame::ID_RESUME));
    EXPECT_TRUE(Enabled(CQVFrame::ID_APPEND));
    EXPECT_EQ(JournalBoxes(), Strings{});
}

TEST_F(FileCommandsTest, AScannedListSavesAndOpensAgain) {
    m_machine.writeFile("C:\\media\\setup.exe", "");
    m_machine.writeFile("C:\\media\\drivers\\driver.msi", "");
    Scan("C:\\media");
    ASSERT_EQ(Texts(InstallList()), (Strings{"C:\\media\\drivers\\driver.msi", "C:\\media\\setup.exe"}));

    SaveAs("C:\\products\\scanned.xml");
    OpenFile("C:\\products\\scanned.xml");
    EXPECT_EQ(JournalBoxes(), Strings{});
    EXPECT_EQ(Texts(InstallList()), (Strings{"C:\\media\\drivers\\driver.msi", "C:\\media\\setup.exe"}));
    EXPECT_EQ(AvailableList()->GetItemCount(), 0);
}

TEST_F(FileCommandsTest, AFolderThatCannotBeOpenedScansAsEmpty) {
    OpenFile(kAlpha);
    // A missing folder, and a file where a folder was expected. A toolkit
    // assertion would fail the test.
    for (const std::string& folder : {std::string("C:\\missing"), kAlpha}) {
        Scan(folder);
        EXPECT_EQ(InstallList()->GetItemCount(), 0) << folder;
        EXPECT_EQ(AvailableList()->GetItemCount(), 0) << folder;
        XmlData* model = m_frame->GetXmlData();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(DocumentApps(*model), Strings{}) << folder;
        EXPECT_TRUE(Enabled(CQVFrame::ID_APPEND)) << folder;
    }
    EXPECT_EQ(JournalBoxes(), Strings{});
}

TEST_F(FileCommandsTest, ScanDoesNotFollowALinkBackIntoTheMedia) {
    m_machine.writeFile("C:\\media\\setup.exe", "");
    m_machine.writeFile("C:\\media\\Disk1\\agent.msi", "");
    std::filesystem::create_directory_symlink(m_machine.host("C:\\media"), m_machine.host("C:\\media\\Disk1\\loop"));
    Scan("C:\\media");
    EXPECT_EQ(Texts(InstallList()), (Strings{"C:\\media\\Disk1\\agent.msi", "C:\\media\\setup.exe"}));
}

TEST_F(FileCommandsTest, AFailedScanIsShownInTwoBoxes) {
    ShowScanMediaError(wxS("Out of memory error"));
    EXPECT_EQ(JournalBoxes(),
              (Strings{kErrorCaption + "|Out of memory error|default:OK", "Error|Out of memory error|default:OK"}));
    EXPECT_EQ(LoggedErrors(), Strings{"Out of memory error"});
}

// ----- The toolkit's own choosers ---------------------------------------------------------

// Looks at each file or folder dialog as its modal loop begins and cancels
// it from a timer, as a person closing it would.
class CancellingProbe : public wxModalDialogHook, public wxTimer {
public:
    struct Seen {
        std::string kind;
        std::string message;
        std::string wildcard;
        std::string directory;
        std::string filename;
        long style = 0;
        wxWindow* parent = nullptr;
    };

    CancellingProbe() { Register(); }
    ~CancellingProbe() override {
        Stop();
        Unregister();
    }

    const std::vector<Seen>& SeenDialogs() const { return m_seen; }

protected:
    int Enter(wxDialog* dialog) override {
        // GTK's choosers pass through the hook twice on their way in.
        if (dialog == m_dialog) return wxID_NONE;
        Seen seen;
        seen.parent = dialog->GetParent();
        if (auto* file = dynamic_cast<wxFileDialog*>(dialog)) {
            seen.kind = "file";
            seen.message = U8(file->GetMessage());
            seen.wildcard = U8(file->GetWildcard());
            seen.directory = U8(file->GetDirectory());
            seen.filename = U8(file->GetFilename());
            seen.style = file->GetWindowStyle() &
                         (wxFD_OPEN | wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
        } else if (auto* folder = dynamic_cast<wxDirDialog*>(dialog)) {
            seen.kind = "folder";
            seen.message = U8(folder->GetMessage());
            seen.directory = U8(folder->GetPath());
            seen.style = folder->GetWindowStyle() & (wxDD_DIR_MUST_EXIST | wxDD_CHANGE_DIR);
        } else {
            seen.kind = U8(dialog->GetClassInfo()->GetClassName());
        }
        m_seen.push_back(seen);
        m_dialog = dialog;
        Start(50);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        if (dialog != m_dialog) return;
        Stop();
        m_dialog = nullptr;
    }
    void Notify() override {
        if (m_dialog != nullptr && m_dialog->IsModal()) m_dialog->EndModal(wxID_CANCEL);
    }

private:
    wxDialog* m_dialog = nullptr;
    std::vector<Seen> m_seen;
};

TEST_F(FileCommandsTest, TheToolkitChoosersAskAsTheCommandsNeedAndCancelChangesNothing) {
    OpenFile(kAlpha);
    XmlData* model = m_frame->GetXmlData();
    const auto lists = ListTexts();
    EnableResume();

    // The real dialogs, shown for real and closed by the probe.
    simwin::testing::clearDialogScript();
    DialogFileChooser toolkit;
    ScopedFileChooser useToolkit(toolkit);
    CancellingProbe probe;
    for (long id : {CQVFrame::ID_OPEN, CQVFrame::ID_APPEND, CQVFrame::ID_SAVE_AS, CQVFrame::ID_SCAN_MEDIA}) Command(id);

    const std::vector<CancellingProbe::Seen>& seen = probe.SeenDialogs();
    ASSERT_EQ(seen.size(), 4u);
    const long fileStyles[] = {wxFD_OPEN, wxFD_OPEN, wxFD_SAVE};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].kind, "file") << i;
        EXPECT_EQ(seen[i].message, "Choose a file") << i;
        EXPECT_EQ(seen[i].wildcard, "*.xml") << i;
        EXPECT_EQ(seen[i].filename, "") << i;
        // Save as replaces an existing file without asking.
        EXPECT_EQ(seen[i].style, fileStyles[i]) << i;
        EXPECT_EQ(seen[i].parent, m_frame) << i;
    }
    EXPECT_EQ(seen[3].kind, "folder");
    EXPECT_EQ(seen[3].message, "Select a directory");
    EXPECT_EQ(seen[3].parent, m_frame);

    EXPECT_EQ(m_frame->GetXmlData(), model);
    EXPECT_EQ(ListTexts(), lists);
    EXPECT_TRUE(Enabled(CQVFrame::ID_RESUME));
    EXPECT_FALSE(Exists("C:\\products\\saved.xml"));
}

}  // namespace
