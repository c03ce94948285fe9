// ServiceStatus, ServiceStart, ServiceStop and LocalComputerName over the
// simulated machine's service control manager.
#include "service.h"

#include "shared_state.h"

#include "simwin/environment.h"
#include "simwin/services.h"
#include "simwin/sleep.h"

namespace zarbpatch {

namespace {

enum class Action { Status, Start, Stop };

// The state texts by dwCurrentState, the program's own spelling kept.
std::string stateText(simwin::DWORD state) {
    switch (state) {
        case simwin::SERVICE_STOPPED:
            return "Stopped";
        case simwin::SERVICE_START_PENDING:
            return "Start Pending";
        case simwin::SERVICE_STOP_PENDING:
            return "Stop Pending";
        case simwin::SERVICE_RUNNING:
            return "Running";
        case simwin::SERVICE_CONTINUE_PENDING:
            return "Coninue Pending";
        case simwin::SERVICE_PAUSE_PENDING:
            return "Pause Pending";
        case simwin::SERVICE_PAUSED:
            return "Paused";
        default:
            return "";
    }
}

// Opens the manager and the service with all access, acts, closes both. A
// start or stop is not checked: callers poll the state.
std::string onService(const std::string& serviceName, std::string& computerName, Action action) {
    if (computerName.empty()) computerName = LocalComputerName();
    simwin::SC_HANDLE manager = nullptr;
    if (simwin::openSCManager(computerName, "ServicesActive", simwin::SC_MANAGER_ALL_ACCESS, &manager) != 0) return "";
    simwin::SC_HANDLE service = nullptr;
    if (simwin::openService(manager, serviceName, simwin::SERVICE_ALL_ACCESS, &service) != 0) {
        simwin::closeServiceHandle(manager);
        return "";
    }
    std::string state;
    if (action == Action::Status) {
        simwin::ServiceStatus status;
        if (simwin::queryServiceStatus(service, &status) == 0) state = stateText(status.dwCurrentState);
    } else if (action == Action::Start) {
        simwin::startService(service);
    } else {
        simwin::ServiceStatus status;
        simwin::controlService(service, simwin::SERVICE_CONTROL_STOP, &status);
    }
    simwin::closeServiceHandle(service);
    simwin::closeServiceHandle(manager);
    return state;
}

}  // namespace

std::string ServiceStatus(const std::string& serviceName) {
    std::string computerName;
    return ServiceStatus(serviceName, computerName);
}

std::string ServiceStatus(const std::string& serviceName, std::string& computerName) {
    return onService(serviceName, computerName, Action::Status);
}

void ServiceStart(const std::string& serviceName) {
    std::string computerName;
    ServiceStart(serviceName, computerName);
}

void ServiceStart(const std::string& serviceName, std::string& computerName) {
    onService(serviceName, computerName, Action::Start);
}

void ServiceStop(const std::string& serviceName) {
    std::string computerName;
    ServiceStop(serviceName, computerName);
}

void ServiceStop(const std::string& serviceName, std::string& computerName) {
    onService(serviceName, computerName, Action::Stop);
}

bool WaitForServiceState(const std::string& serviceName, const std::string& wanted) {
    int polls = 0;
    while (ServiceStatus(serviceName) != wanted) {
        if (polls >= kServicePolls) return false;
        DoEvents();
        simwin::sleepMilliseconds(kServicePollMs);
        ++polls;
    }
    return true;
}

std::string LocalComputerName() { return simwin::getEnv("COMPUTERNAME").value_or(""); }

}  // namespace zarbpatch
