// Services of the simulated machine: definitions in the registry, states
// with delays seen by every process, the control manager's errors, reboot.
#include "probe_program.h"

#include "simwin/files.h"
#include "simwin/logon.h"
#include "simwin/machine.h"
#include "simwin/registry.h"
#include "simwin/services.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace simwin;
using simwin::testing::TempMachine;

struct Tool {
    uint32_t code;
    std::string out;
    std::string err;
};

Tool tool(const std::vector<std::string>& args) {
    Tool t;
    t.code = probe::runSimwin(args, &t.out, &t.err);
    return t;
}

void add(const std::string& name, bool running = true, DWORD delayMs = 0, bool stuck = false) {
    ServiceDefinition d;
    d.name = name;
    d.running = running;
    d.delayMs = delayMs;
    d.stuck = stuck;
    ASSERT_EQ(installService(d), 0u) << name;
}

// Opens, acts, closes, as a caller of the control manager does.
class Scm {
public:
    explicit Scm(const std::string& name, DWORD access = SERVICE_ALL_ACCESS) {
        EXPECT_EQ(openSCManager("", "ServicesActive", SC_MANAGER_ALL_ACCESS, &manager_), 0u);
        openError_ = openService(manager_, name, access, &service_);
    }
    ~Scm() {
        if (service_) closeServiceHandle(service_);
        if (manager_) closeServiceHandle(manager_);
    }
    DWORD openError() const { return openError_; }
    DWORD state() {
        ServiceStatus s;
        return queryServiceStatus(service_, &s) == 0 ? s.dwCurrentState : 0;
    }
    DWORD start() { return startService(service_); }
    DWORD control(DWORD c, DWORD* stateAfter = nullptr) {
        ServiceStatus s;
        const DWORD rc = controlService(service_, c, &s);
        if (stateAfter) *stateAfter = s.dwCurrentState;
        return rc;
    }

private:
    SC_HANDLE manager_ = nullptr;
    SC_HANDLE service_ = nullptr;
    DWORD openError_ = 0;
};

// Polls until the state is reached, however long the host takes.
DWORD waitFor(Scm& scm, DWORD wanted) {
    DWORD state = scm.state();
    while (state != wanted) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state = scm.state();
    }
    return state;
}

// The tests that look at a pending state run on a fixed machine clock: on
// the host's, a busy machine could let the delay pass before the look.
const char* const kFixedClock = "2007-03-07T10:00:00";

TEST(Services, AddedServiceIsAWindowsServiceKey) {
    TempMachine m;
    ServiceDefinition d;
    d.name = "Symantec AntiVirus";
    d.displayName = "Symantec AntiVirus Client";
    ASSERT_EQ(installService(d), 0u);
    HKEY key = nullptr;
    ASSERT_EQ(
        regOpenKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\symantec antivirus", KEY_READ, &key),
        ERROR_SUCCESS);
    uint32_t type = 0, start = 0;
    std::string display;
    EXPECT_EQ(regGetDword(key, "Type", &type), ERROR_SUCCESS);
    EXPECT_EQ(regGetDword(key, "Start", &start), ERROR_SUCCESS);
    EXPECT_EQ(regGetString(key, "DisplayName", &display), ERROR_SUCCESS);
    regCloseKey(key);
    EXPECT_EQ(type, SERVICE_WIN32_OWN_PROCESS);
    EXPECT_EQ(start, SERVICE_AUTO_START);
    EXPECT_EQ(display, "Symantec AntiVirus Client");
    Scm scm("SYMANTEC ANTIVIRUS");  // names compare without case
    EXPECT_EQ(scm.openError(), 0u);
    EXPECT_EQ(scm.state(), SERVICE_RUNNING);
}

TEST(Services, StopTakesTheDelayAndAnotherProcessSeesThePendingState) {
    TempMachine m;
    setSetting("clock", kFixedClock);
    add("Norton AntiVirus Server", true, 600);
    Scm scm("Norton AntiVirus Server");
    DWORD after = 0;
    ASSERT_EQ(scm.control(SERVICE_CONTROL_STOP, &after), 0u);
    EXPECT_EQ(after, SERVICE_STOP_PENDING);
    EXPECT_EQ(scm.state(), SERVICE_STOP_PENDING);
    const auto list = tool({"service", "list"});
    EXPECT_EQ(list.code, 0u) << list.err;
    EXPECT_EQ(list.out, "Norton AntiVirus Server\tSTOP_PENDING\tAUTO_START\t600\t0\tNorton AntiVirus Server\n");
    EXPECT_EQ(scm.control(SERVICE_CONTROL_STOP), ERROR_SERVICE_CANNOT_ACCEPT_CTRL) << "busy while pending";
    setSetting("clock", "2007-03-07T10:00:00.600");
    EXPECT_EQ(scm.state(), SERVICE_STOPPED);

    ASSERT_EQ(scm.start(), 0u);
    EXPECT_EQ(scm.state(), SERVICE_START_PENDING);
    setSetting("clock", "2007-03-07T10:00:01.200");
    EXPECT_EQ(scm.state(), SERVICE_RUNNING);
}

TEST(Services, OnTheHostClockADelayPassesByItself) {
    TempMachine m;
    add("Svc", true, 50);
    Scm scm("Svc");
    DWORD after = 0;
    ASSERT_EQ(scm.control(SERVICE_CONTROL_STOP, &after), 0u);
    EXPECT_EQ(after, SERVICE_STOP_PENDING);
    EXPECT_EQ(waitFor(scm, SERVICE_STOPPED), SERVICE_STOPPED);
    ASSERT_EQ(scm.start(), 0u);
    EXPECT_EQ(waitFor(scm, SERVICE_RUNNING), SERVICE_RUNNING);
}

TEST(Services, DelaysRunOnAFixedClockOnlyWhenItIsMovedOn) {
    TempMachine m;
    setSetting("clock", "2007-03-07T10:00:00");
    add("Svc", true, 5000);
    Scm scm("Svc");
    ASSERT_EQ(scm.control(SERVICE_CONTROL_STOP), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    setSetting("clock", "2007-03-07T10:00:04.999");
    EXPECT_EQ(scm.state(), SERVICE_STOP_PENDING);
    setSetting("clock", "2007-03-07T10:00:05");
    EXPECT_EQ(scm.state(), SERVICE_STOPPED);
}

TEST(Services, WithoutDelayTheNewStateIsThereAtOnce) {
    TempMachine m;
    add("Spooler", false);
    Scm scm("Spooler");
    EXPECT_EQ(scm.state(), SERVICE_STOPPED);
    ASSERT_EQ(scm.start(), 0u);
    EXPECT_EQ(scm.state(), SERVICE_RUNNING);
    DWORD after = 0;
    ASSERT_EQ(scm.control(SERVICE_CONTROL_STOP, &after), 0u);
    EXPECT_EQ(after, SERVICE_STOPPED);
}

TEST(Services, AStuckServiceNeverLeavesItsPendingState) {
    TempMachine m;
    add("Hung", true, 0, true);
    Scm scm("Hung");
    DWORD after = 0;
    ASSERT_EQ(scm.control(SERVICE_CONTROL_STOP, &after), 0u);
    EXPECT_EQ(after, SERVICE_STOP_PENDING);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(scm.state(), SERVICE_STOP_PENDING);
    EXPECT_EQ(scm.control(SERVICE_CONTROL_STOP), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);

    add("Hung", false, 0, true);  // redefined: stopped, still stuck
    ASSERT_EQ(scm.start(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(scm.state(), SERVICE_START_PENDING);
}

TEST(Services, PauseAndContinueShowTheirPendingStates) {
    TempMachine m;
    setSetting("clock", kFixedClock);
    add("Svc", true, 300);
    Scm scm("Svc");
    DWORD after = 0;
    ASSERT_EQ(scm.control(SERVICE_CONTROL_PAUSE, &after), 0u);
    EXPECT_EQ(after, SERVICE_PAUSE_PENDING);
    setSetting("clock", "2007-03-07T10:00:00.300");
    EXPECT_EQ(scm.state(), SERVICE_PAUSED);
    ASSERT_EQ(scm.control(SERVICE_CONTROL_CONTINUE, &after), 0u);
    EXPECT_EQ(after, SERVICE_CONTINUE_PENDING);
    EXPECT_EQ(scm.state(), SERVICE_CONTINUE_PENDING);
    setSetting("clock", "2007-03-07T10:00:00.600");
    EXPECT_EQ(scm.state(), SERVICE_RUNNING);
}

TEST(Services, ControlManagerErrors) {
    TempMachine m;
    add("Running", true);
    add("Stopped", false);
    {
        HKEY key = nullptr;
        ASSERT_EQ(regCreateKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Off", KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        regSetDword(key, "Type", SERVICE_WIN32_OWN_PROCESS);
        regSetDword(key, "Start", SERVICE_DISABLED);
        regCloseKey(key);
        // A key without a service type (a driver's, say) is no service.
        ASSERT_EQ(
            regCreateKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Driver", KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
        regSetDword(key, "Type", 1);
        regCloseKey(key);
    }
    SC_HANDLE manager = nullptr;
    EXPECT_EQ(openSCManager("\\\\elsewhere", "", SC_MANAGER_CONNECT, &manager), RPC_S_SERVER_UNAVAILABLE);
    EXPECT_EQ(manager, nullptr);
    EXPECT_EQ(openSCManager("", "ServicesFailed", SC_MANAGER_CONNECT, &manager), ERROR_DATABASE_DOES_NOT_EXIST);
    ASSERT_EQ(openSCManager("\\\\simwin-pc", "", SC_MANAGER_ALL_ACCESS, &manager), 0u);
    SC_HANDLE s = nullptr;
    EXPECT_EQ(openService(manager, "Missing", SERVICE_ALL_ACCESS, &s), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(openService(manager, "Driver", SERVICE_ALL_ACCESS, &s), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(openService(manager, "a\\b", SERVICE_ALL_ACCESS, &s), ERROR_INVALID_NAME);
    EXPECT_EQ(openService(manager, "", SERVICE_ALL_ACCESS, &s), ERROR_INVALID_NAME);
    EXPECT_EQ(openService(nullptr, "Running", SERVICE_ALL_ACCESS, &s), 6u);

    ASSERT_EQ(openService(manager, "Running", SERVICE_QUERY_STATUS, &s), 0u);
    ServiceStatus status;
    EXPECT_EQ(controlService(s, SERVICE_CONTROL_STOP, &status), 5u) << "opened for the status only";
    SC_HANDLE other = nullptr;
    EXPECT_EQ(openService(s, "Running", SERVICE_ALL_ACCESS, &other), 6u) << "a service handle is no manager";
    EXPECT_EQ(other, nullptr);
    closeServiceHandle(s);
    EXPECT_EQ(closeServiceHandle(s), 6u);
    closeServiceHandle(manager);

    Scm running("Running");
    EXPECT_EQ(running.start(), ERROR_SERVICE_ALREADY_RUNNING);
    EXPECT_EQ(running.control(99), ERROR_INVALID_SERVICE_CONTROL);
    EXPECT_EQ(running.control(SERVICE_CONTROL_CONTINUE), 0u) << "continuing a running service changes nothing";
    EXPECT_EQ(running.state(), SERVICE_RUNNING);
    Scm stopped("Stopped");
    EXPECT_EQ(stopped.control(SERVICE_CONTROL_STOP), ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_EQ(stopped.control(SERVICE_CONTROL_PAUSE), ERROR_SERVICE_NOT_ACTIVE);
    Scm off("Off");
    EXPECT_EQ(off.state(), SERVICE_STOPPED);
    EXPECT_EQ(off.start(), ERROR_SERVICE_DISABLED);
}

TEST(Services, AUserWhoIsNotElevatedMayOnlyLook) {
    TempMachine m;
    add("Svc", true);
    setSetting("elevated", "0");
    SC_HANDLE manager = nullptr;
    EXPECT_EQ(openSCManager("", "", SC_MANAGER_ALL_ACCESS, &manager), 5u);
    ASSERT_EQ(openSCManager("", "", SC_MANAGER_CONNECT, &manager), 0u);
    SC_HANDLE s = nullptr;
    EXPECT_EQ(openService(manager, "Svc", SERVICE_ALL_ACCESS, &s), 5u);
    ASSERT_EQ(openService(manager, "Svc", SERVICE_QUERY_STATUS, &s), 0u);
    ServiceStatus status;
    EXPECT_EQ(queryServiceStatus(s, &status), 0u);
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    closeServiceHandle(s);
    closeServiceHandle(manager);
    ServiceDefinition d;
    d.name = "New";
    EXPECT_EQ(installService(d), 5u);
}

TEST(Services, RebootPutsEveryServiceBackToItsStartType) {
    TempMachine m;
    setSetting("clock", kFixedClock);
    add("Auto", true, 500);
    add("Demand", false);
    {
        Scm a("Auto");
        ASSERT_EQ(a.control(SERVICE_CONTROL_STOP), 0u);  // left stop-pending
        Scm d("Demand");
        ASSERT_EQ(d.start(), 0u);
    }
    rebootMachine();
    Scm a("Auto");
    Scm d("Demand");
    EXPECT_EQ(a.state(), SERVICE_RUNNING);
    EXPECT_EQ(d.state(), SERVICE_STOPPED);
    ASSERT_EQ(a.control(SERVICE_CONTROL_STOP), 0u);
    EXPECT_EQ(a.state(), SERVICE_STOP_PENDING) << "the delay outlives the reboot";
}

TEST(Services, ServicesImportedIntoTheRegistryRunByTheirStartType) {
    TempMachine m;
    ASSERT_EQ(importRegText("Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Imported]\n"
                            "\"Type\"=dword:00000020\n\"Start\"=dword:00000002\n\"DisplayName\"=\"From a file\"\n"),
              ERROR_SUCCESS);
    Scm scm("Imported");
    EXPECT_EQ(scm.state(), SERVICE_RUNNING);
    const auto all = listServices();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].displayName, "From a file");
    EXPECT_EQ(all[0].startType, SERVICE_AUTO_START);
}

TEST(ServiceTool, AddAndListWithTheirErrors) {
    TempMachine m;
    EXPECT_EQ(tool({"service", "add", "A", "--display", "The A", "--state", "stopped", "--delay", "250"}).code, 0u);
    EXPECT_EQ(tool({"service", "add", "B", "--stuck"}).code, 0u);
    const auto list = tool({"service", "list"});
    EXPECT_EQ(list.out, "A\tSTOPPED\tDEMAND_START\t250\t0\tThe A\nB\tRUNNING\tAUTO_START\t0\t1\tB\n");

    struct Bad {
        std::vector<std::string> args;
        const char* message;
    };
    const Bad bad[] = {
        {{"service", "add"}, "ERROR: service add needs a NAME."},
        {{"service", "add", "C", "--state", "paused"}, "ERROR: --state must be running or stopped, not \"paused\"."},
        {{"service", "add", "C", "--delay", "-5"}, "ERROR: --delay must be milliseconds from 0 to 86400000"},
        {{"service", "add", "C", "--delay"}, "ERROR: --delay needs a value."},
        {{"service", "add", "C", "--fast"}, "ERROR: unknown argument \"--fast\"."},
        {{"service", "add", "C/D"}, "ERROR: \"C/D\" is not a service name"},
        {{"service", "start", "A"}, "ERROR: unknown service command \"start\"."},
        {{"service", "list", "x"}, "ERROR: service list takes no arguments."},
    };
    for (const auto& b : bad) {
        const auto r = tool(b.args);
        EXPECT_EQ(r.code, 1u) << b.message;
        EXPECT_EQ(r.err.rfind(b.message, 0), 0u) << r.err;
    }
    EXPECT_EQ(listServices().size(), 2u) << "nothing added by a refused command";

    setSetting("elevated", "0");
    const auto denied = tool({"service", "add", "C"});
    EXPECT_EQ(denied.code, 1u);
    EXPECT_EQ(denied.err, "ERROR: cannot add the service \"C\": Access is denied. (5)\n");
}

}  // namespace
