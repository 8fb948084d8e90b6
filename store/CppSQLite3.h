#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <variant>

namespace store {

// The wrapper's own failures ("Database not open", "Invalid field name requested", ...).
inline constexpr int CPPSQLITE_ERROR = 1000;

// A database failure: its SQLite result code (or CPPSQLITE_ERROR) and the text
// "<code name>[<code>]: <message>".
class CppSQLite3Exception : public std::runtime_error {
public:
    CppSQLite3Exception(int code, const std::string& message);
    int Code() const { return code_; }
    // "SQLITE_BUSY", "CPPSQLITE_ERROR", ...; "UNKNOWN_ERROR" for codes without a name here.
    static const char* CodeName(int code);

private:
    int code_;
};

// A value bound to a statement's "?": text or integer, never spliced into the SQL.
using SqlValue = std::variant<std::string, std::int64_t>;
using SqlValues = std::initializer_list<SqlValue>;

// The rows of a query, positioned on the first one. Finished when destroyed.
class CppSQLite3Query {
public:
    CppSQLite3Query() = default;
    ~CppSQLite3Query() { Finish(); }
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;

    bool AtEnd() const;
    void Advance();
    void Finish();
    // A column's value by name; NULL gives `null_value`.
    std::string TextField(const std::string& column, const std::string& null_value = "") const;
    std::int64_t IntField(const std::string& column, std::int64_t null_value = 0) const;
    std::int64_t IntFieldAt(int index, std::int64_t null_value = 0) const;
    int ColumnCount() const;

private:
    friend class CppSQLite3DB;
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool at_end) : db_(db), statement_(statement), atEnd_(at_end) {}
    sqlite3_stmt* Statement() const;
    int FieldIndex(const std::string& column) const;
    int CheckedIndex(int index) const;
    void Step();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    bool atEnd_ = true;
};

// One connection. SQLite runs serialized, so the connection may be shared between threads.
// Every step result other than a row or done raises, as does a failed prepare.
class CppSQLite3DB {
public:
    static constexpr int kBusyTimeoutMs = 60000;

    CppSQLite3DB() = default;
    ~CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

    // Opens or creates the file (a new file stores its text as UTF-16).
    void Open(const std::string& path);
    void SetBusyTimeout(int ms);
    bool IsOpen() const { return db_ != nullptr; }
    // Runs a statement to its end; the number of rows it changed.
    int ExecuteUpdate(const std::string& sql, SqlValues values = {});
    CppSQLite3Query ExecuteQuery(const std::string& sql, SqlValues values = {});
    // The first column of the first row as an integer.
    std::int64_t ExecuteScalar(const std::string& sql, SqlValues values = {});
    void Close();

private:
    sqlite3_stmt* Prepare(const std::string& sql, SqlValues values);
    sqlite3* Connection() const;

    sqlite3* db_ = nullptr;
    int busyTimeoutMs_ = kBusyTimeoutMs;
};

}  // namespace store
