/*
 * Checks the SQLite wrapper against real database files in temporary folders. The fixture gives
 * each of its tests an open connection and an empty table t, while the last two tests do without
 * it. Expected failures go through Raised, which turns the exception into its text, so code name,
 * number and message are compared as one string.
 */
#include "store/CppSQLite3.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/TempFolder.h"

namespace {

using store::CppSQLite3DB;
using store::CppSQLite3Exception;

class CppSQLite3Test : public ::testing::Test {
protected:
    void SetUp() override {
        db.Open(path);
        db.ExecuteUpdate("create table t(name text, n int)");
    }
    testsupport::TempFolder folder;
    // Members are built in this order and destroyed in reverse: the path needs the folder first,
    // and the connection closes before the folder goes.
    const std::string path = folder / "数据.db";
    CppSQLite3DB db;
};

// The text a failing call raises, or "" when it does not raise.
std::string Raised(const std::function<void()>& call) {
    try {
        call();
    } catch (const CppSQLite3Exception& error) {
        return error.what();
    }
    return "";
}

TEST_F(CppSQLite3Test, ANewFileStoresUtf16AndValuesTravelBound) {
    EXPECT_EQ(sqlite3_threadsafe(), 1);  // serialized: one connection serves every thread
    EXPECT_EQ(db.ExecuteQuery("pragma encoding").TextField("encoding"), "UTF-16le");
    // The quote and the drop would end the statement if the text were pasted into the SQL; bound,
    // it comes back unchanged and t still counts two rows.
    const std::string hostile = "'); drop table t;-- \"quoted\" 中文";
    // 5,000,000,000 does not fit in 32 bits, so a narrowing on the way in or out would show.
    EXPECT_EQ(db.ExecuteUpdate("insert into t values(?, ?)", {hostile, std::int64_t{5'000'000'000}}), 1);
    EXPECT_EQ(db.ExecuteUpdate("insert into t values(null, null)"), 1);
    // In SQL name=? is not true for a NULL name, so the second row needs its own condition; rowid
    // order puts the bound row first.
    auto query = db.ExecuteQuery("select * from t where name=? or name is null order by rowid", {hostile});
    ASSERT_FALSE(query.AtEnd());
    EXPECT_EQ(query.TextField("name"), hostile);
    EXPECT_EQ(query.IntField("n"), 5'000'000'000);
    query.Advance();
    EXPECT_EQ(query.TextField("name", "none"), "none");  // NULL gives the caller's default
    EXPECT_EQ(query.IntField("n", -1), -1);
    query.Advance();
    EXPECT_TRUE(query.AtEnd());
    EXPECT_EQ(db.ExecuteScalar("select count(*) from t"), 2);
}

TEST_F(CppSQLite3Test, EveryFailureRaisesWithItsCodeName) {
    CppSQLite3DB closed;
    auto finished = db.ExecuteQuery("select * from t");
    finished.Finish();
    // The cases lean on state: "scalar" fails because t has no rows, and "finished" because its
    // query was ended above.
    const struct {
        const char* what;
        std::function<void()> call;
        std::string text;
    } cases[] = {
        {"closed", [&] { closed.ExecuteUpdate("select 1"); }, "CPPSQLITE_ERROR[1000]: Database not open"},
        {"closed query", [&] { closed.ExecuteQuery("select 1"); }, "CPPSQLITE_ERROR[1000]: Database not open"},
        {"field name", [&] { db.ExecuteQuery("select 1 as a").TextField("b"); }, "CPPSQLITE_ERROR[1000]: Invalid field name requested"},
        {"field index", [&] { db.ExecuteQuery("select 1").IntFieldAt(1); }, "CPPSQLITE_ERROR[1000]: Invalid field index requested"},
        {"finished", [&] { finished.AtEnd(); }, "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer"},
        {"scalar", [&] { db.ExecuteScalar("select n from t"); }, "CPPSQLITE_ERROR[1000]: Invalid scalar query"},
        {"syntax", [&] { db.ExecuteUpdate("selec 1"); }, "SQLITE_ERROR[1]: near \"selec\": syntax error"},
        {"constraint", [&] { db.ExecuteUpdate("create table u(a int not null)"), db.ExecuteUpdate("insert into u values(null)"); },
         "SQLITE_CONSTRAINT[19]: NOT NULL constraint failed: u.a"},
    };
    for (const auto& test : cases) EXPECT_EQ(Raised(test.call), test.text) << test.what;
}

// Failures that file modes cannot show as root: a full database and another connection's lock.
TEST_F(CppSQLite3Test, FullAndBusyAreFailuresNotSuccess) {
    // Capping the file at its present page count stops it growing, and 8192 characters take 16384
    // bytes in UTF-16, too much for an almost empty file.
    const int pages = static_cast<int>(db.ExecuteScalar("pragma page_count"));
    db.ExecuteQuery("pragma max_page_count=" + std::to_string(pages));
    const std::string row(8192, 'x');
    EXPECT_EQ(Raised([&] { db.ExecuteUpdate("insert into t values(?, 1)", {row}); }), "SQLITE_FULL[13]: database or disk is full");
    EXPECT_EQ(db.ExecuteScalar("select count(*) from t"), 0);

    CppSQLite3DB other;
    other.Open(path);
    // An exclusive lock shuts out readers too in rollback-journal mode, so the select below fails
    // like the insert.
    other.ExecuteUpdate("begin exclusive");
    db.SetBusyTimeout(50);
    EXPECT_EQ(Raised([&] { db.ExecuteUpdate("insert into t values('a', 1)"); }), "SQLITE_BUSY[5]: database is locked");
    EXPECT_EQ(Raised([&] { db.ExecuteQuery("select * from t"); }), "SQLITE_BUSY[5]: database is locked");
    other.ExecuteUpdate("rollback");
    // The page cap still holds here, but so short a row fits in a page t already has.
    EXPECT_EQ(db.ExecuteUpdate("insert into t values('a', 1)"), 1);
}

TEST(CppSQLite3CodeNames, KnownAndUnknown) {
    // 266 is 10 + 256, an extended SQLite code; it is not reduced to its primary code 10.
    const std::pair<int, const char*> cases[] = {{0, "SQLITE_OK"}, {5, "SQLITE_BUSY"}, {13, "SQLITE_FULL"}, {25, "SQLITE_RANGE"},
                                                 {26, "UNKNOWN_ERROR"}, {100, "SQLITE_ROW"}, {101, "SQLITE_DONE"},
                                                 {1000, "CPPSQLITE_ERROR"}, {-1, "UNKNOWN_ERROR"}, {266, "UNKNOWN_ERROR"}};
    for (const auto& [code, name] : cases) EXPECT_STREQ(CppSQLite3Exception::CodeName(code), name) << code;
}

TEST(CppSQLite3Open, AFolderCannotBeOpened) {
    testsupport::TempFolder folder;
    CppSQLite3DB db;
    const std::string text = Raised([&] { db.Open(folder.Path()); });
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and leaves the message free.
    EXPECT_EQ(text.rfind("SQLITE_CANTOPEN[14]: ", 0), 0u) << text;
    EXPECT_FALSE(db.IsOpen());
}

}  // namespace
