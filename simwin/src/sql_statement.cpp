#include "sql_statement.h"

#include <map>
#include <mutex>
#include <utility>

namespace simwin::detail {

namespace {

struct PreparedStatements {
    std::mutex mutex;
    std::map<std::pair<sqlite3*, std::string>, sqlite3_stmt*, std::less<>> kept;
};

// Never destroyed: a program's exit handlers still close the machine after
// static objects may have gone.
PreparedStatements& prepared() {
    static auto* statements = new PreparedStatements;
    return *statements;
}

}  // namespace

sqlite3_stmt* takePreparedStatement(sqlite3* db, const char* sql) {
    PreparedStatements& p = prepared();
    std::lock_guard lock(p.mutex);
    const auto it = p.kept.find(std::make_pair(db, std::string(sql)));
    if (it == p.kept.end()) return nullptr;
    sqlite3_stmt* stmt = it->second;
    p.kept.erase(it);
    return stmt;
}

void keepPreparedStatement(sqlite3* db, const char* sql, sqlite3_stmt* stmt) {
    if (stmt == nullptr) return;
    // Reset: no transaction stays open and no value stays bound.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    PreparedStatements& p = prepared();
    std::lock_guard lock(p.mutex);
    if (!p.kept.emplace(std::make_pair(db, std::string(sql)), stmt).second) {
        sqlite3_finalize(stmt);
    }
}

void forgetPreparedStatements(sqlite3* db) {
    PreparedStatements& p = prepared();
    std::lock_guard lock(p.mutex);
    for (auto it = p.kept.begin(); it != p.kept.end();) {
        if (it->first.first == db) {
            sqlite3_finalize(it->second);
            it = p.kept.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace simwin::detail
