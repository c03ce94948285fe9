#include "sql_statement.h"

#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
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

bool Statement::runToCommit() {
    committed_ = true;
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) {
        const int columns = sqlite3_column_count(stmt_);
        auto& row = rows_.emplace_back();
        row.reserve(static_cast<size_t>(columns));
        for (int col = 0; col < columns; ++col) {
            row.push_back(sqlite3_value_dup(sqlite3_column_value(stmt_, col)));
            if (row.back() == nullptr) {
                dropCommittedRows();
                throw std::bad_alloc();
            }
        }
        rc = sqlite3_step(stmt_);
    }
    if (rc != SQLITE_DONE) {
        // The change did not count: none of its rows may be seen.
        dropCommittedRows();
        throwDatabaseError(db_);
    }
    return nextCommittedRow();
}

bool Statement::nextCommittedRow() {
    if (row_ >= rows_.size()) return false;
    ++row_;
    return true;
}

void Statement::dropCommittedRows() {
    for (auto& row : rows_) {
        for (sqlite3_value* value : row) sqlite3_value_free(value);
    }
    rows_.clear();
    row_ = 0;
    committed_ = false;
}

sqlite3_value* Statement::committedValue(int col) const {
    if (row_ == 0 || row_ > rows_.size() || col < 0 || static_cast<size_t>(col) >= rows_[row_ - 1].size()) {
        throw std::logic_error("machine database: no column " + std::to_string(col) + " in the row of " + sql_);
    }
    return rows_[row_ - 1][static_cast<size_t>(col)];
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
