// The event log and the UI journal in the machine database.
#include "simwin/eventlog.h"
#include "simwin/machine.h"
#include "simwin/test_machine.h"
#include "simwin/uijournal.h"

#include <gtest/gtest.h>

namespace {

using simwin::testing::TempMachine;

TEST(EventLog, KeepsEntriesInOrderWithTheMachineClock) {
    TempMachine m;
    simwin::setSetting("clock", "2024-03-05T06:07:08");
    simwin::reportEvent("Application", "Quorvane", "INFORMATION", 3, "Installation started.");
    simwin::reportEvent("System", "Other", "ERROR", 1, "multi\nline\ttext with \\ and \"quotes\"");
    simwin::reportEvent("Application", "quorvane", "WARNING", 2, "");
    const auto all = simwin::readEventLog();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_LT(all[0].record, all[1].record);
    EXPECT_EQ(all[0].time, "2024-03-05T06:07:08");
    EXPECT_EQ(all[0].log, "Application");
    EXPECT_EQ(all[0].source, "Quorvane");
    EXPECT_EQ(all[0].type, "INFORMATION");
    EXPECT_EQ(all[0].eventId, 3);
    EXPECT_EQ(all[1].text, "multi\nline\ttext with \\ and \"quotes\"");
    EXPECT_EQ(all[2].text, "");

    // Sources are names: case does not matter.
    const auto mine = simwin::readEventLog(std::string("QUORVANE"));
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].eventId, 3);
    EXPECT_EQ(mine[1].eventId, 2);
    EXPECT_TRUE(simwin::readEventLog(std::string("Nobody")).empty());

    simwin::clearEventLog();
    EXPECT_TRUE(simwin::readEventLog().empty());
}

TEST(EventLog, HostClockWhenNoClockIsSet) {
    TempMachine m;
    simwin::reportEvent("Application", "S", "ERROR", 1, "x");
    const std::string time = simwin::readEventLog().at(0).time;
    ASSERT_EQ(time.size(), 19u);
    EXPECT_EQ(time[4], '-');
    EXPECT_EQ(time[10], 'T');
    EXPECT_EQ(time[16], ':');
}

TEST(UiJournal, RecordsDialogsWithDefaults) {
    TempMachine m;
    simwin::setSetting("clock", "2024-01-02T03:04:05");
    simwin::UiEntry box;
    box.dialogClass = "wxMessageDialog";
    box.title = "Quorvane Error";
    box.message = "File : C:\\x.exe not found\nsecond line";
    box.answer = "OK";
    simwin::recordUiEvent(box);
    simwin::UiEntry progress;
    progress.program = "quorvane.exe";
    progress.time = "2030-01-01T00:00:00";
    progress.dialogClass = "ExecutorProgressDialog";
    progress.title = "Installation progress";
    progress.controls = "ID_TEXTCTRL_LOG=Installation started.\n\n";
    progress.answer = "close";
    simwin::recordUiEvent(progress);

    const auto journal = simwin::readUiJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].program, "simwin_tests");  // the running program's file name
    EXPECT_EQ(journal[0].time, "2024-01-02T03:04:05");
    EXPECT_EQ(journal[0].dialogClass, "wxMessageDialog");
    EXPECT_EQ(journal[0].title, "Quorvane Error");
    EXPECT_EQ(journal[0].message, "File : C:\\x.exe not found\nsecond line");
    EXPECT_EQ(journal[0].answer, "OK");
    EXPECT_EQ(journal[1].program, "quorvane.exe");
    EXPECT_EQ(journal[1].time, "2030-01-01T00:00:00");
    EXPECT_EQ(journal[1].controls, "ID_TEXTCTRL_LOG=Installation started.\n\n");
    EXPECT_LT(journal[0].id, journal[1].id);
}

}  // namespace
