#include "common/UpdateStamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include "tests/support/TempFolder.h"

namespace {

using common::DaysSinceStamp;
using common::WriteStamp;

// Each field is stored low byte first, so 2026 (0x07EA) becomes EA 07. The order is year, month,
// weekday, day, hour, minute, second, milliseconds.
std::string Record(std::initializer_list<std::uint16_t> fields) {
    std::string bytes;
    for (const auto field : fields) {
        bytes += static_cast<char>(field & 0xFF);
        bytes += static_cast<char>(field >> 8);
    }
    return bytes;
}

class UpdateStampTest : public ::testing::Test {
protected:
    testsupport::TempFolder folder;
    // Built from folder, which therefore has to be declared first.
    std::string path = folder / "timstamp.tmm";
};

TEST_F(UpdateStampTest, WritesASystemTimeRecordOfLocalTime) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;  // December
    local.tm_mday = 13;
    local.tm_hour = 9;
    local.tm_min = 47;
    local.tm_sec = 30;
    // With -1 the C library decides whether summer time applies. Both mktime and the stamp use
    // local time, so the expected fields hold in any time zone.
    local.tm_isdst = -1;
    const std::time_t moment = std::mktime(&local);
    ASSERT_TRUE(WriteStamp(path, moment));
    EXPECT_EQ(testsupport::ReadFile(path), Record({2026, 12, 0 /* Sunday */, 13, 9, 47, 30, 0}));
}

TEST_F(UpdateStampTest, CountsWholeDaysSinceTheStamp) {
    EXPECT_EQ(DaysSinceStamp(path, std::time(nullptr)), 100);  // no file
    const std::time_t stamped = std::time(nullptr);
    ASSERT_TRUE(WriteStamp(path, stamped));
    // Part days are cut toward zero: 3 days and 23 hours count as 3, and one day and 10 seconds
    // ahead counts as -1, not -2.
    struct Case {
        std::time_t later;
        int days;
    } cases[] = {
        {0, 0},
        {3 * 86400 + 23 * 3600, 3},
        {4 * 86400, 4},
        {-86400 - 10, -1},  // a stamp in the future counts negative
    };
    for (const auto& c : cases) EXPECT_EQ(DaysSinceStamp(path, stamped + c.later), c.days) << c.later;
}

TEST_F(UpdateStampTest, OddRecordsNeverStopTheCheck) {
    const std::time_t now = std::time(nullptr);
    struct Case {
        std::string bytes;
        bool due_as_missing;  // 100 days
    } cases[] = {
        {Record({2026, 13, 0, 1, 0, 0, 0, 0}), true},  // month out of range
        {Record({2026, 2, 0, 32, 0, 0, 0, 0}), true},
        {Record({2026, 2, 0, 1, 24, 0, 0, 0}), true},
        {Record({2026, 2, 0, 1, 0, 60, 0, 0}), true},
        {Record({2026, 2, 0, 1, 0, 0, 60, 0}), true},
    };
    // Each record has just one field past its range, so every check is met on its own.
    for (const auto& c : cases) {
        testsupport::WriteFile(path, c.bytes);
        EXPECT_EQ(DaysSinceStamp(path, now), 100);
    }
    // A year before 1900 (or a short file) counts as time 0: far in the past, so due.
    testsupport::WriteFile(path, Record({1899, 1, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(DaysSinceStamp(path, now), now / 86400);
    testsupport::WriteFile(path, "\x01");
    EXPECT_EQ(DaysSinceStamp(path, now), now / 86400);
}

TEST_F(UpdateStampTest, AnUnwritableStampIsSkipped) {
    // WriteStamp does not create the folder; it returns false.
    EXPECT_FALSE(WriteStamp(folder / "missing/timstamp.tmm", std::time(nullptr)));
}

}  // namespace
