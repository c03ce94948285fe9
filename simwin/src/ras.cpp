// The RAS stand-in: phonebook entries and connections in machine.db.
#include "simwin/ras.h"

#include "failure_reason.h"
#include "simwin/machine.h"
#include "simwin/registry.h"
#include "simwin/sleep.h"
#include "simwin/text.h"
#include "sql_statement.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

namespace simwin {
namespace {

using detail::Statement;

// The codes whose text the stand-in knows, in its own words.
struct ErrorText {
    DWORD code;
    const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {6, "The connection handle is not valid."},
    {ERROR_CANNOT_OPEN_PHONEBOOK, "The phonebook could not be opened."},
    {ERROR_CANNOT_FIND_PHONEBOOK_ENTRY, "The phonebook has no entry for this connection."},
    {619, "The port was disconnected."},
    {668, "The connection was dropped."},
    {676, "The line is busy."},
    {678, "The remote computer did not answer."},
    {680, "No dial tone was heard."},
    {691, "The remote computer refused the user name or password."},
    {692, "The modem or other connecting device reported a hardware failure."},
    {718, "The remote computer did not answer in time."},
};

// The calls stand in for functions that return codes and never throw: a
// failure of the machine database is the phonebook that cannot be opened.
template <class Fn>
DWORD guarded(Fn&& fn) {
    // A reason kept from before this call is no reason of its result.
    detail::keepFailureReason("");
    try {
        return fn();
    } catch (const std::exception& e) {
        return rasMachineFailure(e.what());
    }
}

std::optional<RasEntry> findEntry(const std::string& name) {
    Statement st(machineDb(), "SELECT name, result, delay_ms FROM ras_entries WHERE name = ?");
    st.bind(1, name);
    if (!st.step()) return std::nullopt;
    return RasEntry{st.columnText(0), static_cast<DWORD>(st.columnInt(1)), static_cast<DWORD>(st.columnInt(2))};
}

}  // namespace

DWORD rasDialA(const RasDialParamsA& params, HRASCONN* connection) {
    return guarded([&]() -> DWORD {
        if (!connection) return ERROR_INVALID_PARAMETER;
        const auto entry = findEntry(ansiToUtf8(params.entryName));
        if (!entry) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        const std::string dialled = machineTime();
        sleepMilliseconds(entry->delayMs);
        Statement st(machineDb(),
                     "INSERT INTO ras_connections(entry, state, error, dialled, answered) VALUES(?, ?, ?, ?, ?)"
                     " RETURNING handle");
        st.bind(1, entry->name)
            .bind(2, entry->result == 0 ? RASCS_Connected : RASCS_Disconnected)
            .bind(3, entry->result)
            .bind(4, dialled)
            .bind(5, machineTime());
        if (!st.step()) return ERROR_CANNOT_OPEN_PHONEBOOK;
        *connection = static_cast<HRASCONN>(st.columnInt(0));
        return entry->result;
    });
}

DWORD rasHangUpA(HRASCONN connection) {
    return guarded([&]() -> DWORD {
        // One statement: two hang-ups of one handle at once release it once.
        Statement st(machineDb(),
                     "UPDATE ras_connections SET hung_up = ? WHERE handle = ? AND hung_up IS NULL RETURNING handle");
        st.bind(1, machineTime()).bind(2, static_cast<int64_t>(connection));
        return st.step() ? 0 : ERROR_INVALID_HANDLE;
    });
}

DWORD rasGetConnectStatusA(HRASCONN connection, RasConnStatusA* status) {
    return guarded([&]() -> DWORD {
        if (!status) return ERROR_INVALID_PARAMETER;
        Statement st(machineDb(), "SELECT state, error FROM ras_connections WHERE handle = ? AND hung_up IS NULL");
        st.bind(1, static_cast<int64_t>(connection));
        if (!st.step()) return ERROR_INVALID_HANDLE;
        status->state = static_cast<DWORD>(st.columnInt(0));
        status->error = static_cast<DWORD>(st.columnInt(1));
        return 0;
    });
}

DWORD rasMachineFailure(const char* reason) {
    detail::keepFailureReason(reason);
    return ERROR_CANNOT_OPEN_PHONEBOOK;
}

DWORD rasGetErrorStringA(DWORD code, char* buffer, DWORD size) {
    if (!buffer) return ERROR_INVALID_PARAMETER;
    for (const auto& e : kErrorTexts) {
        if (e.code != code) continue;
        const size_t length = std::strlen(e.text);
        if (length >= size) return ERROR_INVALID_PARAMETER;
        std::memcpy(buffer, e.text, length + 1);
        const char* reason = detail::lastFailureReason();
        if (code == ERROR_CANNOT_OPEN_PHONEBOOK && *reason) {
            // "...opened: <why>", as much of the reason as the buffer holds.
            std::snprintf(buffer + length - 1, size - (length - 1), ": %s", reason);
        }
        return 0;
    }
    return ERROR_INVALID_PARAMETER;
}

void rasAddEntry(const std::string& name, DWORD result, DWORD delayMs) {
    Statement st(machineDb(),
                 "INSERT INTO ras_entries(name, result, delay_ms) VALUES(?, ?, ?) ON CONFLICT(name) DO UPDATE"
                 " SET name = excluded.name, result = excluded.result, delay_ms = excluded.delay_ms");
    st.bind(1, name).bind(2, result).bind(3, delayMs).run();
}

std::vector<RasEntry> rasEntries() {
    Statement st(machineDb(), "SELECT name, result, delay_ms FROM ras_entries ORDER BY name");
    std::vector<RasEntry> entries;
    while (st.step()) {
        entries.push_back({st.columnText(0), static_cast<DWORD>(st.columnInt(1)), static_cast<DWORD>(st.columnInt(2))});
    }
    return entries;
}

std::vector<RasConnection> rasConnections() {
    Statement st(machineDb(),
                 "SELECT handle, entry, state, error, dialled, answered, hung_up FROM ras_connections ORDER BY handle");
    std::vector<RasConnection> connections;
    while (st.step()) {
        RasConnection c;
        c.handle = static_cast<HRASCONN>(st.columnInt(0));
        c.entry = st.columnText(1);
        c.state = static_cast<DWORD>(st.columnInt(2));
        c.error = static_cast<DWORD>(st.columnInt(3));
        c.dialled = st.columnText(4);
        c.answered = st.columnText(5);
        c.hungUp = st.columnText(6);
        connections.push_back(std::move(c));
    }
    return connections;
}

}  // namespace simwin
