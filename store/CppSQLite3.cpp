/*
 * Wraps SQLite connections and statements so that failures surface as exceptions. The connection
 * prepares a statement, binds its values and either runs it to the end or hands it to a query
 * object, which owns it from then on and finalises it. A query is stepped once before the caller
 * gets it, so AtEnd is meaningful at once; Advance moves on from there.
 */
#include "store/CppSQLite3.h"

#include <iterator>
#include <utility>

#include "platform/TextCodec.h"

namespace store {
namespace {

[[noreturn]] void Raise(int code, const std::string& message) { throw CppSQLite3Exception(code, message); }
// The connection's text describes its latest failure, so call this before using the connection
// again. Without a connection the general text for the code serves.
[[noreturn]] void RaiseFrom(sqlite3* db, int code) { Raise(code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code)); }

}  // namespace

CppSQLite3Exception::CppSQLite3Exception(int code, const std::string& message)
    : std::runtime_error(std::string(CodeName(code)) + "[" + std::to_string(code) + "]: " + message), code_(code) {}

const char* CppSQLite3Exception::CodeName(int code) {
    if (code == CPPSQLITE_ERROR) return "CPPSQLITE_ERROR";
    // The position is the result code: 5 gives "SQLITE_BUSY", 25 "SQLITE_RANGE". Row and done lie
    // far beyond the table and are tested separately.
    static const char* const kNames[] = {
        "SQLITE_OK",       "SQLITE_ERROR",    "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",  "SQLITE_BUSY",
        "SQLITE_LOCKED",   "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT", "SQLITE_IOERR", "SQLITE_CORRUPT",
        "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN", "SQLITE_PROTOCOL", "SQLITE_EMPTY",  "SQLITE_SCHEMA",
        "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT", "SQLITE_MISMATCH", "SQLITE_MISUSE", "SQLITE_NOLFS",  "SQLITE_AUTH",
        "SQLITE_FORMAT",   "SQLITE_RANGE"};
    if (code == SQLITE_ROW) return "SQLITE_ROW";
    if (code == SQLITE_DONE) return "SQLITE_DONE";
    if (code >= 0 && code < static_cast<int>(std::size(kNames))) return kNames[code];
    return "UNKNOWN_ERROR";
}

// --- query ---

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)), atEnd_(other.atEnd_) {}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept {
    if (this != &other) {
        // The statement held so far must be finalised before its pointer is overwritten. Without
        // the self-assignment test this would destroy the very statement being kept.
        Finish();
        db_ = other.db_;
        statement_ = std::exchange(other.statement_, nullptr);
        atEnd_ = other.atEnd_;
    }
    return *this;
}

sqlite3_stmt* CppSQLite3Query::Statement() const {
    // Reached after Finish, after a move from this object, or on a default-constructed query.
    if (!statement_) Raise(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
    return statement_;
}

bool CppSQLite3Query::AtEnd() const {
    Statement();
    return atEnd_;
}

void CppSQLite3Query::Step() {
    const int result = sqlite3_step(Statement());
    if (result == SQLITE_ROW) return;
    atEnd_ = true;
    if (result != SQLITE_DONE) {
        // Copied before finalising, because SQLite may overwrite its message buffer on later
        // calls.
        const std::string message = sqlite3_errmsg(db_);
        Finish();
        Raise(result, message);
    }
}

void CppSQLite3Query::Advance() { Step(); }

void CppSQLite3Query::Finish() {
    if (statement_) sqlite3_finalize(std::exchange(statement_, nullptr));
}

int CppSQLite3Query::ColumnCount() const { return sqlite3_column_count(Statement()); }

int CppSQLite3Query::CheckedIndex(int index) const {
    if (index < 0 || index >= ColumnCount()) Raise(CPPSQLITE_ERROR, "Invalid field index requested");
    return index;
}

int CppSQLite3Query::FieldIndex(const std::string& column) const {
    // The comparison is case-sensitive, and of two columns with the same name the first wins.
    for (int index = 0; index < ColumnCount(); ++index) {
        const char* name = sqlite3_column_name(statement_, index);
        if (name && column == name) return index;
    }
    Raise(CPPSQLITE_ERROR, "Invalid field name requested");
}

std::string CppSQLite3Query::TextField(const std::string& column, const std::string& null_value) const {
    const int index = FieldIndex(column);
    // The name is resolved before this test, so an unknown column raises even when the result has
    // no rows. Past the last row there is no value to read, hence null_value.
    if (atEnd_ || sqlite3_column_type(statement_, index) == SQLITE_NULL) return null_value;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    // Taking the length from SQLite keeps text with embedded zero bytes whole.
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
}

std::int64_t CppSQLite3Query::IntField(const std::string& column, std::int64_t null_value) const {
    return IntFieldAt(FieldIndex(column), null_value);
}

std::int64_t CppSQLite3Query::IntFieldAt(int index, std::int64_t null_value) const {
    CheckedIndex(index);
    if (atEnd_ || sqlite3_column_type(statement_, index) == SQLITE_NULL) return null_value;
    return sqlite3_column_int64(statement_, index);
}

// --- connection ---

CppSQLite3DB::~CppSQLite3DB() {
    // Unlike sqlite3_close, this accepts statements that are still open: the connection then
    // lingers until the last one is finalised.
    if (db_) sqlite3_close_v2(db_);
}

void CppSQLite3DB::Open(const std::string& path) {
    const std::u16string wide = platform::Utf8ToUtf16(path);
    sqlite3* db = nullptr;
    const int result = sqlite3_open16(wide.c_str(), &db);
    if (result != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
        // SQLite usually supplies a handle even when opening fails, and it must be closed. db_ is
        // set on success only.
        sqlite3_close(db);
        Raise(result, message);
    }
    db_ = db;
    SetBusyTimeout(busyTimeoutMs_);
}

void CppSQLite3DB::SetBusyTimeout(int ms) {
    // Remembered without a connection too, so a timeout set before Open takes effect there.
    busyTimeoutMs_ = ms;
    if (db_) sqlite3_busy_timeout(db_, ms);
}

sqlite3* CppSQLite3DB::Connection() const {
    if (!db_) Raise(CPPSQLITE_ERROR, "Database not open");
    return db_;
}

sqlite3_stmt* CppSQLite3DB::Prepare(const std::string& sql, SqlValues values) {
    sqlite3* db = Connection();
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
    if (result != SQLITE_OK) RaiseFrom(db, result);
    // Blank or comment-only SQL compiles without error but yields no statement.
    if (!statement) Raise(CPPSQLITE_ERROR, "Empty statement");
    // SQLite numbers parameters from 1. A value too many fails to bind and raises; a parameter
    // left without a value stays NULL.
    int index = 1;
    for (const SqlValue& value : values) {
        if (const auto* text = std::get_if<std::string>(&value))
            result = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        else
            result = sqlite3_bind_int64(statement, index, std::get<std::int64_t>(value));
        if (result != SQLITE_OK) {
            sqlite3_finalize(statement);
            RaiseFrom(db, result);
        }
        ++index;
    }
    return statement;
}

int CppSQLite3DB::ExecuteUpdate(const std::string& sql, SqlValues values) {
    sqlite3_stmt* statement = Prepare(sql, values);
    int result;
    // Rows the statement returns are discarded; stepping on is what completes it.
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (result != SQLITE_DONE) {
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_finalize(statement);
        Raise(result, message);
    }
    sqlite3_finalize(statement);
    return sqlite3_changes(db_);
}

CppSQLite3Query CppSQLite3DB::ExecuteQuery(const std::string& sql, SqlValues values) {
    // The query starts as not at its end, and the first step corrects that when there are no rows.
    // If the step fails, it finalises the statement before raising.
    CppSQLite3Query query(db_, Prepare(sql, values), false);
    query.Step();
    return query;
}

std::int64_t CppSQLite3DB::ExecuteScalar(const std::string& sql, SqlValues values) {
    CppSQLite3Query query = ExecuteQuery(sql, values);
    // An empty result raises, whereas a NULL in the first column comes back as 0.
    if (query.AtEnd() || query.ColumnCount() < 1) Raise(CPPSQLITE_ERROR, "Invalid scalar query");
    return query.IntFieldAt(0);
}

void CppSQLite3DB::Close() {
    if (!db_) return;
    const int result = sqlite3_close(db_);
    // With a query still open, sqlite3_close reports SQLITE_BUSY. db_ is kept then, so the
    // connection stays usable and Close can be called again once the query is finished.
    if (result != SQLITE_OK) RaiseFrom(db_, result);
    db_ = nullptr;
}

}  // namespace store
