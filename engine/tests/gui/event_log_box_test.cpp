// The message boxes of ShowError, ShowWarning and ShowInfo as real dialogs,
// answered through the scripted dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <simwin/eventlog.h>
#include <simwin/gui_testing.h>
#include <simwin/test_machine.h>
#include <simwin/uijournal.h>

#include "event_log.h"

TEST(EventLogBoxTest, EachLevelLogsThenShowsItsBox) {
    simwin::testing::TempMachine machine;
    simwin::testing::setDialogScript("Quorvane * => OK\n");
    struct Case {
        void (*show)(const wxString&, bool);
        const char* caption;
        const char* type;
        int id;
    };
    const Case cases[] = {
        {ShowError, "Quorvane Error", "ERROR", 1},
        {ShowWarning, "Quorvane Warning", "WARNING", 2},
        {ShowInfo, "Quorvane Info", "INFORMATION", 3},
    };
    const std::string message = "Could not open file : \"C:\\a.xml\"\nsecond line";
    for (const Case& c : cases) {
        c.show(wxString::FromUTF8(message), true);
    }
    const std::vector<simwin::UiEntry> boxes = simwin::readUiJournal();
    const std::vector<simwin::EventEntry> log = simwin::readEventLog(std::string("Quorvane"));
    ASSERT_EQ(boxes.size(), std::size(cases));
    ASSERT_EQ(log.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The box keeps the quotes that the event log loses.
        EXPECT_EQ(boxes[i].title, cases[i].caption);
        EXPECT_EQ(boxes[i].message, message);
        EXPECT_EQ(boxes[i].answer, "OK");
        EXPECT_EQ(log[i].type, cases[i].type);
        EXPECT_EQ(log[i].eventId, cases[i].id);
        EXPECT_EQ(log[i].text, "Could not open file : C:\\a.xml\nsecond line");
    }
}

TEST(EventLogBoxTest, WithoutTheFlagNoBoxIsShown) {
    simwin::testing::TempMachine machine;
    simwin::testing::setDialogScript("* => OK\n");
    ShowError(wxS("quiet error"), false);
    ShowWarning(wxS("quiet warning"), false);
    ShowInfo(wxS("quiet information"), false);
    EXPECT_TRUE(simwin::readUiJournal().empty());
    EXPECT_EQ(simwin::readEventLog(std::string("Quorvane")).size(), 3u);
}
