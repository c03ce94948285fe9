// ServiceStatus, ServiceStart and ServiceStop on a simulated machine's
// services, with delays on a fixed clock.
#include "service.h"
#include "recording_window.h"

#include "simwin/environment.h"
#include "simwin/machine.h"
#include "simwin/services.h"
#include "simwin/test_machine.h"
#include "simwin/test_services.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace zarbpatch;

using simwin::testing::addService;
using simwin::testing::TempMachine;

void control(const std::string& name, simwin::DWORD code) {
    simwin::SC_HANDLE manager = nullptr;
    simwin::SC_HANDLE service = nullptr;
    ASSERT_EQ(simwin::openSCManager("", "", simwin::SC_MANAGER_ALL_ACCESS, &manager), 0u);
    ASSERT_EQ(simwin::openService(manager, name, simwin::SERVICE_ALL_ACCESS, &service), 0u);
    simwin::ServiceStatus status;
    ASSERT_EQ(simwin::controlService(service, code, &status), 0u);
    simwin::closeServiceHandle(service);
    simwin::closeServiceHandle(manager);
}

class ServiceRoutines : public ::testing::Test {
protected:
    void SetUp() override { simwin::setSetting("clock", "2007-03-07T10:00:00"); }
    void at(const char* time) { simwin::setSetting("clock", time); }
    TempMachine m_;
};

TEST_F(ServiceRoutines, EveryStateHasItsText) {
    addService("Norton AntiVirus Server", true, 1000);
    EXPECT_EQ(ServiceStatus("Norton AntiVirus Server"), "Running");
    control("Norton AntiVirus Server", simwin::SERVICE_CONTROL_PAUSE);
    EXPECT_EQ(ServiceStatus("Norton AntiVirus Server"), "Pause Pending");
    at("2007-03-07T10:00:01");
    EXPECT_EQ(ServiceStatus("Norton AntiVirus Server"), "Paused");
    control("Norton AntiVirus Server", simwin::SERVICE_CONTROL_CONTINUE);
    EXPECT_EQ(ServiceStatus("Norton AntiVirus Server"), "Coninue Pending") << "the program's own spelling";
    at("2007-03-07T10:00:02");
    ServiceStop("Norton AntiVirus Server");
    EXPECT_EQ(ServiceStatus("Norton AntiVirus Server"), "Stop Pending");
    at("2007-03-07T10:00:03");
    EXPECT_EQ(ServiceStatus("Norton AntiVirus Server"), "Stopped");
    ServiceStart("Norton AntiVirus Server");
    EXPECT_EQ(ServiceStatus("Norton AntiVirus Server"), "Start Pending");
    at("2007-03-07T10:00:04");
    EXPECT_EQ(ServiceStatus("Norton AntiVirus Server"), "Running");
}

TEST_F(ServiceRoutines, AbsentUnreachableOrForbiddenServicesAreEmpty) {
    addService("Symantec AntiVirus", true);
    EXPECT_EQ(ServiceStatus("Norton AntiVirus Server"), "");
    ServiceStop("Norton AntiVirus Server");  // nothing to stop, nothing happens
    std::string remote = "FILESERVER";
    EXPECT_EQ(ServiceStatus("Symantec AntiVirus", remote), "");
    EXPECT_EQ(remote, "FILESERVER");
    simwin::setSetting("elevated", "0");
    EXPECT_EQ(ServiceStatus("Symantec AntiVirus"), "") << "opening for all access needs administrator rights";
    ServiceStop("Symantec AntiVirus");
    simwin::setSetting("elevated", "1");
    EXPECT_EQ(ServiceStatus("Symantec AntiVirus"), "Running");
}

TEST_F(ServiceRoutines, AnEmptyComputerNameIsThisMachineAndIsFilledIn) {
    addService("Symantec AntiVirus", false);
    std::string computer;
    EXPECT_EQ(ServiceStatus("Symantec AntiVirus", computer), "Stopped");
    EXPECT_EQ(computer, "SIMWIN-PC");
    EXPECT_EQ(LocalComputerName(), "SIMWIN-PC");
    simwin::setEnv("COMPUTERNAME", "LAB-07");
    EXPECT_EQ(LocalComputerName(), "LAB-07");
    std::string other;
    EXPECT_EQ(ServiceStatus("Symantec AntiVirus", other), "") << "LAB-07 is not this machine";
    EXPECT_EQ(other, "LAB-07");
    simwin::unsetEnv("COMPUTERNAME");
}

TEST_F(ServiceRoutines, AStuckServiceStaysStopPending) {
    addService("Symantec AntiVirus", true, 0, true);
    ServiceStop("Symantec AntiVirus");
    at("2007-03-07T11:00:00");
    EXPECT_EQ(ServiceStatus("Symantec AntiVirus"), "Stop Pending");
}

// On a fixed clock, which each poll's sleep moves on instead of waiting.
class ServicePolls : public ::testing::Test {
protected:
    void SetUp() override { simwin::setSetting("clock", "2007-03-07T10:00:00"); }
    TempMachine m_;
    zarbpatch::test_support::RecordingWindow window_;
};

TEST_F(ServicePolls, AStopWithADelayIsPolledUntilStopped) {
    addService("Symantec AntiVirus", true, 2000);
    ServiceStop("Symantec AntiVirus");
    EXPECT_TRUE(WaitForServiceState("Symantec AntiVirus", "Stopped"));
    EXPECT_EQ(window_.eventPasses, 20) << "2 s of 100 ms polls, the window's events at each";
    EXPECT_EQ(simwin::getSetting("clock", ""), "2007-03-07T10:00:02");
    ServiceStart("Symantec AntiVirus");
    EXPECT_TRUE(WaitForServiceState("Symantec AntiVirus", "Running"));
    EXPECT_EQ(window_.eventPasses, 40);
}

TEST_F(ServicePolls, AServiceThatNeverStopsIsGivenUpAfterAMinute) {
    addService("Norton AntiVirus Server", true, 0, true);
    ServiceStop("Norton AntiVirus Server");
    EXPECT_FALSE(WaitForServiceState("Norton AntiVirus Server", "Stopped"));
    EXPECT_EQ(window_.eventPasses, kServicePolls);
    // A minute on the machine's clock, and so not on the host's: the fixed
    // clock moves on only through the machine's sleep, which then waits for
    // nothing.
    EXPECT_EQ(simwin::getSetting("clock", ""), "2007-03-07T10:01:00") << "a minute on the machine's clock";
    EXPECT_EQ(ServiceStatus("Norton AntiVirus Server"), "Stop Pending");
}

TEST_F(ServicePolls, AStateAlreadyReachedNeedsNoPoll) {
    addService("Spooler", false);
    EXPECT_TRUE(WaitForServiceState("Spooler", "Stopped"));
    EXPECT_EQ(window_.eventPasses, 0);
    EXPECT_EQ(simwin::getSetting("clock", ""), "2007-03-07T10:00:00");
}

}  // namespace
