// Windows services of the simulated machine and the service control
// manager's calls.
//
// A service is a key HKLM\SYSTEM\CurrentControlSet\Services\NAME whose Type
// value names a Windows service (0x10 or 0x20), as Windows keeps it:
// DisplayName, Start (2 automatic, 3 on demand, 4 disabled; 0 and 1 start
// with the system too), ErrorControl. Its runtime state lives in the machine
// database: a service without a recorded state is in the state its start type
// gives it after a boot (running for 0-2, stopped otherwise), and so is every
// service again after `simwin reboot` (resetServicesToStartTypes).
//
// Starting, stopping, pausing and continuing take the service's delay (0 by
// default): for that long it shows the pending state (Start Pending, Stop
// Pending, ...), as seen by every process of the machine, then the new one.
// The delay runs on the machine's clock: a fixed clock (`simwin set clock`)
// has to be moved on, the host clock runs by itself.
// A stuck service enters the pending state and never leaves it. Both are
// properties of the simulation, set with `simwin service add`.
//
// The calls return a Windows error code (0 on success) where Windows returns
// a handle or BOOL and sets the last error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simwin {

using DWORD = uint32_t;

struct ServiceHandleObject;  // opaque
using SC_HANDLE = ServiceHandleObject*;

// Access rights.
constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
constexpr DWORD SERVICE_INTERROGATE = 0x0080;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

// dwCurrentState.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

// Controls.
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;

// Start types.
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;

constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_ACCEPT_STOP = 0x1;
constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 0x2;

// Errors of the service calls.
constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr DWORD ERROR_DATABASE_DOES_NOT_EXIST = 1065;
constexpr DWORD RPC_S_SERVER_UNAVAILABLE = 1722;

// SERVICE_STATUS.
struct ServiceStatus {
    DWORD dwServiceType = 0;
    DWORD dwCurrentState = 0;
    DWORD dwControlsAccepted = 0;
    DWORD dwWin32ExitCode = 0;
    DWORD dwServiceSpecificExitCode = 0;
    DWORD dwCheckPoint = 0;
    DWORD dwWaitHint = 0;
};

// OpenSCManager: machineName empty, the computer name or "\\" + it (any
// case) is this machine, any other gives RPC_S_SERVER_UNAVAILABLE; database
// empty or "ServicesActive". A user who is not elevated may only connect,
// enumerate and read (5 for more).
DWORD openSCManager(const std::string& machineName, const std::string& databaseName, DWORD access, SC_HANDLE* manager);
// OpenService by the service's key name (any case); 1060 when no such
// service, 123 (ERROR_INVALID_NAME) for an empty name or one holding \ or /,
// 5 when a user who is not elevated asks for more than reading the status
// and configuration.
DWORD openService(SC_HANDLE manager, const std::string& serviceName, DWORD access, SC_HANDLE* service);
DWORD queryServiceStatus(SC_HANDLE service, ServiceStatus* status);
// StartService: 1056 unless stopped, 1058 for a disabled one.
DWORD startService(SC_HANDLE service);
// ControlService: stop (1062 when stopped), pause, continue, interrogate; a
// service in a pending state accepts none of them (1061). *status gets the
// state after the control was taken (a pending one while the delay runs).
DWORD controlService(SC_HANDLE service, DWORD control, ServiceStatus* status);
DWORD closeServiceHandle(SC_HANDLE handle);

// --- the machine's set-up (simwin service add|list, reboot) -------------------

struct ServiceDefinition {
    std::string name;
    std::string displayName;  // empty: the name
    bool running = true;      // state now; start type automatic, else on demand
    DWORD delayMs = 0;
    bool stuck = false;
};
// Installs (or redefines) a service: its registry key and its state. Returns
// a Windows error (5 on a machine whose user is not elevated, 123 for a bad
// name).
DWORD installService(const ServiceDefinition& definition);

struct ServiceInfo {
    std::string name;
    std::string displayName;
    DWORD startType = 0;
    DWORD state = 0;
    DWORD delayMs = 0;
    bool stuck = false;
};
// Every service of the machine, in key-name order.
std::vector<ServiceInfo> listServices();

// What a restart does to services: each is again in the state of its start
// type.
void resetServicesToStartTypes();

// sc.exe's names of the states ("RUNNING", "STOP_PENDING", ...) and start
// types ("AUTO_START", ...), for listings; the number itself for another.
std::string serviceStateName(DWORD state);
std::string serviceStartTypeName(DWORD startType);

}  // namespace simwin
