// Sleep: a fixed machine clock moves on, the host clock is waited for.
#include "simwin/sleep.h"

#include "simwin/machine.h"
#include "sql_statement.h"

#include <chrono>
#include <string>
#include <thread>

namespace simwin {

void sleepMilliseconds(uint32_t milliseconds) {
    // One statement, so waits of several threads or processes add up
    // without a lost update. SQLite's date arithmetic counts milliseconds.
    detail::Statement st(machineDb(),
                         "UPDATE settings SET value = CASE"
                         " WHEN substr(strftime('%Y-%m-%dT%H:%M:%f', value, ?1), 20) = '.000'"
                         " THEN strftime('%Y-%m-%dT%H:%M:%S', value, ?1)"
                         " ELSE strftime('%Y-%m-%dT%H:%M:%f', value, ?1) END"
                         " WHERE name = 'clock' AND value <> ''"
                         " AND strftime('%Y-%m-%dT%H:%M:%f', value, ?1) IS NOT NULL RETURNING value");
    const std::string shift = "+" + std::to_string(milliseconds / 1000) + "." +
                              std::to_string(1000 + milliseconds % 1000).substr(1) + " seconds";
    st.bind(1, shift);
    // A row only once the clock's new time is committed.
    if (st.step()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace simwin
