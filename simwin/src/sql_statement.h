// A prepared statement of machine.db with bound parameters, finalized on scope
// exit. Internal to simwin.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace simwin::detail {

// Prepared statements are kept between uses, per connection and SQL text:
// a program asks the same few questions of the machine many times, and
// compiling the SQL anew each time was most of the cost of asking. A kept
// statement is handed to one user at a time; a second user of the same text
// meanwhile (a nested query) prepares its own.
sqlite3_stmt* takePreparedStatement(sqlite3* db, const char* sql);
void keepPreparedStatement(sqlite3* db, const char* sql, sqlite3_stmt* stmt);
// Finalizes what is kept for db; called before db is closed.
void forgetPreparedStatements(sqlite3* db);

// Throws the failure of the last call on db: a MachineDatabaseError naming
// the database when the machine itself cannot be used (a full disk, a file
// or folder that cannot be written, a damaged file), else std::runtime_error
// "machine database: ..." with context after the reason. A program that asked
// to end on an unusable machine ends here instead (machine.h).
[[noreturn]] void throwDatabaseError(sqlite3* db, const std::string& context = "");

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db), sql_(sql), stmt_(takePreparedStatement(db, sql)) {
        if (stmt_ == nullptr && sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            throwDatabaseError(db);
        }
    }
    ~Statement() {
        dropCommittedRows();
        keepPreparedStatement(db_, sql_.c_str(), stmt_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view text) {
        check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, int64_t value) {
        check(sqlite3_bind_int64(stmt_, index, value));
        return *this;
    }
    Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
    Statement& bind(int index, uint32_t value) { return bind(index, static_cast<int64_t>(value)); }
    Statement& bindBlob(int index, const void* data, size_t size) {
        // A zero-length blob must still be a blob, not NULL.
        static const char empty = 0;
        check(sqlite3_bind_blob(stmt_, index, size ? data : &empty, static_cast<int>(size), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bindNull(int index) {
        check(sqlite3_bind_null(stmt_, index));
        return *this;
    }

    // True while a row is available.
    //
    // A statement that changes the machine and hands back rows (RETURNING)
    // makes its change at the first step, but outside a transaction it
    // commits only once stepped to its end; stopped before, the commit
    // happens at the reset, where its failure (a full disk) is lost. So such
    // a statement is run to its end here, before its first row is given:
    // a caller sees its rows only once the change is committed, and a
    // failed commit throws instead. Inside a transaction the COMMIT decides.
    bool step() {
        if (committed_) return nextCommittedRow();
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            if (sqlite3_stmt_readonly(stmt_) || !sqlite3_get_autocommit(db_)) return true;
            return runToCommit();
        }
        if (rc == SQLITE_DONE) return false;
        throwDatabaseError(db_);
    }
    void run() {
        while (step()) {
        }
    }
    void reset() {
        dropCommittedRows();
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

    int64_t columnInt(int col) const {
        return committed_ ? sqlite3_value_int64(committedValue(col)) : sqlite3_column_int64(stmt_, col);
    }
    bool columnIsNull(int col) const {
        return (committed_ ? sqlite3_value_type(committedValue(col)) : sqlite3_column_type(stmt_, col)) == SQLITE_NULL;
    }
    std::string columnText(int col) const {
        const auto* p = committed_ ? sqlite3_value_text(committedValue(col)) : sqlite3_column_text(stmt_, col);
        const int n = committed_ ? sqlite3_value_bytes(committedValue(col)) : sqlite3_column_bytes(stmt_, col);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }
    std::vector<uint8_t> columnBlob(int col) const {
        const auto* p = static_cast<const uint8_t*>(committed_ ? sqlite3_value_blob(committedValue(col))
                                                               : sqlite3_column_blob(stmt_, col));
        const int n = committed_ ? sqlite3_value_bytes(committedValue(col)) : sqlite3_column_bytes(stmt_, col);
        return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
    }

    sqlite3_stmt* handle() const { return stmt_; }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) throwDatabaseError(db_);
    }
    // Steps a changing statement, standing on its first row, to its end
    // (and so through its commit), keeping its rows; then gives the first.
    bool runToCommit();
    bool nextCommittedRow();
    void dropCommittedRows();
    sqlite3_value* committedValue(int col) const;

    sqlite3* db_;
    std::string sql_;
    sqlite3_stmt* stmt_ = nullptr;
    // The rows of a changing statement run to its end, row by row, and the
    // one standing (counted from 1); committed_ is false while rows come
    // straight from the statement.
    std::vector<std::vector<sqlite3_value*>> rows_;
    size_t row_ = 0;
    bool committed_ = false;
};

}  // namespace simwin::detail
