// Services of the simulated machine: definitions in the registry, runtime
// state in machine.db, the service control manager's calls.
#include "simwin/services.h"

#include "simwin/files.h"
#include "simwin/machine.h"
#include "simwin/registry.h"
#include "simwin/text.h"
#include "sql_statement.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <set>

namespace simwin {

struct ServiceHandleObject {
    bool isManager = false;
    std::string name;  // the service's key name as stored
    DWORD access = 0;
};

namespace {

using detail::Statement;

const char* const kServicesKey = "SYSTEM\\CurrentControlSet\\Services";

std::mutex g_handleMutex;
std::set<const ServiceHandleObject*> g_handles;

// Rights a user who is not elevated keeps on the manager and on a service.
constexpr DWORD kStandardRead = 0x20000;  // READ_CONTROL
constexpr DWORD kUserManagerRights = SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | 0x0010 | kStandardRead;
constexpr DWORD kUserServiceRights =
    SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | 0x0008 | SERVICE_INTERROGATE | 0x0100 | kStandardRead;

// The machine's clock in milliseconds: a fixed clock (the `clock` setting,
// which a test moves on instead of waiting) when one is set, else the host's.
// Only differences of these values count.
int64_t nowMs() {
    Statement st(machineDb(),
                 "SELECT CAST(round((julianday(value) - 2440587.5) * 86400000.0) AS INTEGER) FROM settings"
                 " WHERE name = 'clock' AND value <> '' AND julianday(value) IS NOT NULL");
    if (st.step()) return st.columnInt(0);
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool isHandle(const ServiceHandleObject* handle, bool manager) {
    std::lock_guard lock(g_handleMutex);
    return handle && g_handles.count(handle) && handle->isManager == manager;
}

SC_HANDLE newHandle(bool manager, std::string name, DWORD access) {
    auto* handle = new ServiceHandleObject{manager, std::move(name), access};
    std::lock_guard lock(g_handleMutex);
    g_handles.insert(handle);
    return handle;
}

bool validName(const std::string& name) {
    return !name.empty() && name.size() <= 256 && name.find_first_of("\\/") == std::string::npos;
}

// The service's definition from its registry key.
struct Definition {
    std::string name;  // as stored
    std::string displayName;
    DWORD type = 0;
    DWORD startType = SERVICE_DEMAND_START;
};

std::optional<Definition> readDefinition(const std::string& name) {
    if (!validName(name)) return std::nullopt;
    HKEY key = nullptr;
    if (regOpenKeyEx(HKEY_LOCAL_MACHINE, std::string(kServicesKey) + "\\" + name, KEY_READ | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    Definition d;
    uint32_t value = 0;
    const bool isService = regGetDword(key, "Type", &value) == ERROR_SUCCESS && (value & 0x30) != 0;
    d.type = value;
    if (regGetDword(key, "Start", &value) == ERROR_SUCCESS) d.startType = value;
    if (regGetString(key, "DisplayName", &d.displayName) != ERROR_SUCCESS) d.displayName.clear();
    const std::string path = regKeyPath(key);
    d.name = path.substr(path.rfind('\\') + 1);
    regCloseKey(key);
    if (!isService) return std::nullopt;
    return d;
}

// The runtime record of a service; state empty: as its start type gives.
struct Runtime {
    std::optional<DWORD> state;
    DWORD target = 0;  // the state a pending one leads to, 0 when settled
    int64_t sinceMs = 0;
    DWORD delayMs = 0;
    bool stuck = false;
};

Runtime readRuntime(const std::string& name) {
    Statement st(machineDb(), "SELECT state, target, since_ms, delay_ms, stuck FROM services WHERE name = ?");
    st.bind(1, name);
    Runtime r;
    if (!st.step()) return r;
    if (!st.columnIsNull(0)) r.state = static_cast<DWORD>(st.columnInt(0));
    r.target = static_cast<DWORD>(st.columnInt(1));
    r.sinceMs = st.columnInt(2);
    r.delayMs = static_cast<DWORD>(st.columnInt(3));
    r.stuck = st.columnInt(4) != 0;
    return r;
}

void writeState(const std::string& name, DWORD state, DWORD target, int64_t sinceMs) {
    Statement st(machineDb(),
                 "INSERT INTO services(name, state, target, since_ms) VALUES(?, ?, ?, ?) ON CONFLICT(name) DO UPDATE"
                 " SET state = excluded.state, target = excluded.target, since_ms = excluded.since_ms");
    st.bind(1, name).bind(2, state).bind(3, target).bind(4, sinceMs).run();
}

// The state now: a pending state whose delay has run out becomes its target
// (kept, so every process sees the same).
DWORD currentState(const Definition& d, Runtime* runtime) {
    if (!runtime->state) {
        return d.startType <= SERVICE_AUTO_START ? SERVICE_RUNNING : SERVICE_STOPPED;
    }
    if (runtime->target != 0 && !runtime->stuck && nowMs() - runtime->sinceMs >= runtime->delayMs) {
        runtime->state = runtime->target;
        runtime->target = 0;
        writeState(d.name, *runtime->state, 0, runtime->sinceMs);
    }
    return *runtime->state;
}

ServiceStatus statusOf(const Definition& d, DWORD state) {
    ServiceStatus s;
    s.dwServiceType = d.type & 0x3F;
    s.dwCurrentState = state;
    if (state == SERVICE_RUNNING || state == SERVICE_PAUSED) {
        s.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
    }
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
                         state == SERVICE_CONTINUE_PENDING || state == SERVICE_PAUSE_PENDING;
    if (pending) s.dwWaitHint = 3000;
    return s;
}

// Enters pending, or the final state at once when the service has no delay.
DWORD beginTransition(const Definition& d, const Runtime& runtime, DWORD pending, DWORD final) {
    if (runtime.delayMs == 0 && !runtime.stuck) {
        writeState(d.name, final, 0, nowMs());
        return final;
    }
    writeState(d.name, pending, final, nowMs());
    return pending;
}

// Runs fn on the service behind a handle inside one transaction, so two
// processes controlling the same service see each other's changes whole.
template <class Fn>
DWORD withService(SC_HANDLE handle, DWORD right, Fn&& fn) {
    if (!isHandle(handle, false)) return 6;  // ERROR_INVALID_HANDLE
    if ((handle->access & right) != right) return 5;
    DWORD result = 0;
    try {
        inTransaction([&] {
            const auto d = readDefinition(handle->name);
            if (!d) {
                result = ERROR_SERVICE_DOES_NOT_EXIST;
                return;
            }
            Runtime runtime = readRuntime(d->name);
            result = fn(*d, runtime, currentState(*d, &runtime));
        });
    } catch (const std::exception&) {
        return 1053;  // ERROR_SERVICE_REQUEST_TIMEOUT: the machine did not answer
    }
    return result;
}

}  // namespace

DWORD openSCManager(const std::string& machineName, const std::string& databaseName, DWORD access, SC_HANDLE* manager) {
    if (!manager) return 87;
    *manager = nullptr;
    std::string host = machineName;
    if (host.rfind("\\\\", 0) == 0) host = host.substr(2);
    if (!host.empty() && !iequals(host, getSetting("computer_name", "SIMWIN-PC"))) return RPC_S_SERVER_UNAVAILABLE;
    if (!databaseName.empty() && !iequals(databaseName, "ServicesActive")) return ERROR_DATABASE_DOES_NOT_EXIST;
    if (!isElevated() && (access & ~kUserManagerRights) != 0) return 5;
    *manager = newHandle(true, "", access);
    return 0;
}

DWORD openService(SC_HANDLE manager, const std::string& serviceName, DWORD access, SC_HANDLE* service) {
    if (!service) return 87;
    *service = nullptr;
    if (!isHandle(manager, true)) return 6;
    if (!validName(serviceName)) return ERROR_INVALID_NAME;
    std::optional<Definition> d;
    try {
        d = readDefinition(serviceName);
    } catch (const std::exception&) {
        return 1053;
    }
    if (!d) return ERROR_SERVICE_DOES_NOT_EXIST;
    if (!isElevated() && (access & ~kUserServiceRights) != 0) return 5;
    *service = newHandle(false, d->name, access);
    return 0;
}

DWORD queryServiceStatus(SC_HANDLE service, ServiceStatus* status) {
    if (!status) return 87;
    return withService(service, SERVICE_QUERY_STATUS, [&](const Definition& d, Runtime&, DWORD state) {
        *status = statusOf(d, state);
        return DWORD{0};
    });
}

DWORD startService(SC_HANDLE service) {
    return withService(service, SERVICE_START, [&](const Definition& d, Runtime& runtime, DWORD state) {
        if (state != SERVICE_STOPPED) return ERROR_SERVICE_ALREADY_RUNNING;
        if (d.startType == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
        beginTransition(d, runtime, SERVICE_START_PENDING, SERVICE_RUNNING);
        return DWORD{0};
    });
}

DWORD controlService(SC_HANDLE service, DWORD control, ServiceStatus* status) {
    DWORD right = 0;
    switch (control) {
        case SERVICE_CONTROL_STOP:
            right = SERVICE_STOP;
            break;
        case SERVICE_CONTROL_PAUSE:
        case SERVICE_CONTROL_CONTINUE:
            right = SERVICE_PAUSE_CONTINUE;
            break;
        case SERVICE_CONTROL_INTERROGATE:
            right = SERVICE_INTERROGATE;
            break;
        default:
            return ERROR_INVALID_SERVICE_CONTROL;
    }
    return withService(service, right, [&](const Definition& d, Runtime& runtime, DWORD state) {
        const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
                             state == SERVICE_CONTINUE_PENDING || state == SERVICE_PAUSE_PENDING;
        if (state == SERVICE_STOPPED && control != SERVICE_CONTROL_INTERROGATE) return ERROR_SERVICE_NOT_ACTIVE;
        if (pending) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
        DWORD now = state;
        if (control == SERVICE_CONTROL_STOP) {
            now = beginTransition(d, runtime, SERVICE_STOP_PENDING, SERVICE_STOPPED);
        } else if (control == SERVICE_CONTROL_PAUSE && state == SERVICE_RUNNING) {
            now = beginTransition(d, runtime, SERVICE_PAUSE_PENDING, SERVICE_PAUSED);
        } else if (control == SERVICE_CONTROL_CONTINUE && state == SERVICE_PAUSED) {
            now = beginTransition(d, runtime, SERVICE_CONTINUE_PENDING, SERVICE_RUNNING);
        }
        if (status) *status = statusOf(d, now);
        return DWORD{0};
    });
}

DWORD closeServiceHandle(SC_HANDLE handle) {
    std::lock_guard lock(g_handleMutex);
    if (!handle || !g_handles.erase(handle)) return 6;
    delete handle;
    return 0;
}

DWORD installService(const ServiceDefinition& definition) {
    if (!validName(definition.name)) return ERROR_INVALID_NAME;
    HKEY key = nullptr;
    const LONG rc = regCreateKeyEx(HKEY_LOCAL_MACHINE, std::string(kServicesKey) + "\\" + definition.name,
                                   KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key);
    if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    LONG set = regSetDword(key, "Type", SERVICE_WIN32_OWN_PROCESS);
    if (set == ERROR_SUCCESS) {
        set = regSetDword(key, "Start", definition.running ? SERVICE_AUTO_START : SERVICE_DEMAND_START);
    }
    if (set == ERROR_SUCCESS) set = regSetDword(key, "ErrorControl", 1);
    if (set == ERROR_SUCCESS) {
        set =
            regSetString(key, "DisplayName", definition.displayName.empty() ? definition.name : definition.displayName);
    }
    const std::string path = regKeyPath(key);
    regCloseKey(key);
    if (set != ERROR_SUCCESS) return static_cast<DWORD>(set);
    const std::string stored = path.substr(path.rfind('\\') + 1);
    Statement st(machineDb(),
                 "INSERT INTO services(name, state, target, since_ms, delay_ms, stuck) VALUES(?, ?, 0, ?, ?, ?)"
                 " ON CONFLICT(name) DO UPDATE SET state = excluded.state, target = 0, since_ms = excluded.since_ms,"
                 " delay_ms = excluded.delay_ms, stuck = excluded.stuck");
    st.bind(1, stored)
        .bind(2, definition.running ? SERVICE_RUNNING : SERVICE_STOPPED)
        .bind(3, nowMs())
        .bind(4, definition.delayMs)
        .bind(5, definition.stuck ? 1 : 0)
        .run();
    return 0;
}

std::vector<ServiceInfo> listServices() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (regOpenKeyEx(HKEY_LOCAL_MACHINE, kServicesKey, KEY_READ | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
        std::string name;
        for (DWORD i = 0; regEnumKeyEx(key, i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
        regCloseKey(key);
    }
    std::vector<ServiceInfo> services;
    for (const auto& name : names) {
        const auto d = readDefinition(name);
        if (!d) continue;
        Runtime runtime = readRuntime(d->name);
        ServiceInfo info;
        info.name = d->name;
        info.displayName = d->displayName;
        info.startType = d->startType;
        info.state = currentState(*d, &runtime);
        info.delayMs = runtime.delayMs;
        info.stuck = runtime.stuck;
        services.push_back(std::move(info));
    }
    return services;
}

void resetServicesToStartTypes() { Statement(machineDb(), "UPDATE services SET state = NULL, target = 0").run(); }

std::string serviceStateName(DWORD state) {
    static const char* const names[] = {"STOPPED",          "START_PENDING", "STOP_PENDING", "RUNNING",
                                        "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
    if (state >= 1 && state <= 7) return names[state - 1];
    return std::to_string(state);
}

std::string serviceStartTypeName(DWORD startType) {
    static const char* const names[] = {"BOOT_START", "SYSTEM_START", "AUTO_START", "DEMAND_START", "DISABLED"};
    if (startType <= 4) return names[startType];
    return std::to_string(startType);
}

}  // namespace simwin
