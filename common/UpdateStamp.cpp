#include "common/UpdateStamp.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "common/AppValues.h"
#include "platform/FileIo.h"

namespace common {
namespace {

constexpr std::size_t kFieldCount = 8;
constexpr std::int64_t kSecondsPerDay = 86400;
// The order is the layout of the file: WriteStamp fills its record by position and StoredTime
// reads it by these indexes.
enum Field { kYear, kMonth, kDayOfWeek, kDay, kHour, kMinute, kSecond, kMilliseconds };

using Record = std::array<std::uint16_t, kFieldCount>;

// The stored moment, 0 for a year before 1900, nothing for fields out of range.
std::optional<std::time_t> StoredTime(const Record& r) {
    // Tested before the ranges, so a record of zeros (year 0) gives the epoch and a very large age
    // instead of counting as no stamp.
    if (r[kYear] < 1900) return 0;
    if (r[kMonth] < 1 || r[kMonth] > 12 || r[kDay] < 1 || r[kDay] > 31 || r[kHour] > 23 || r[kMinute] > 59 ||
        r[kSecond] > 59)
        return std::nullopt;
    std::tm broken{};
    broken.tm_year = r[kYear] - 1900;
    broken.tm_mon = r[kMonth] - 1;
    broken.tm_mday = r[kDay];
    broken.tm_hour = r[kHour];
    broken.tm_min = r[kMinute];
    broken.tm_sec = r[kSecond];
    // The record does not say whether daylight saving time applied; -1 lets mktime work it out.
    broken.tm_isdst = -1;
    const std::time_t stored = std::mktime(&broken);
    if (stored == static_cast<std::time_t>(-1)) return std::nullopt;
    return stored;
}

}  // namespace

std::string UpdateStampPath() { return App().DataDir + "timstamp.tmm"; }

int DaysSinceUpdateCheck() { return DaysSinceStamp(UpdateStampPath(), std::time(nullptr)); }

void StampUpdateCheck() { WriteStamp(UpdateStampPath(), std::time(nullptr)); }

int DaysSinceStamp(const std::string& path, std::time_t now) {
    const auto bytes = platform::ReadWholeFile(path);
    if (!bytes) return kDaysWithoutStamp;
    Record record{};
    // Takes only whole pairs, low byte first: E8 07 gives 0x07E8, or 2024. Of 5 bytes two fields
    // are read, and the others stay 0.
    for (std::size_t i = 0; i < kFieldCount && 2 * i + 1 < bytes->size(); ++i)
        record[i] = static_cast<std::uint16_t>(static_cast<unsigned char>((*bytes)[2 * i]) |
                                               (static_cast<unsigned char>((*bytes)[2 * i + 1]) << 8));
    const auto stored = StoredTime(record);
    if (!stored) return kDaysWithoutStamp;
    // Division drops the part day: 47 hours give 1. A stamp lying a day or more in the future
    // gives a negative count.
    const std::int64_t days = (static_cast<std::int64_t>(now) - static_cast<std::int64_t>(*stored)) / kSecondsPerDay;
    return static_cast<int>(static_cast<std::int32_t>(days));
}

bool WriteStamp(const std::string& path, std::time_t moment) {
    std::tm local{};
    if (!localtime_r(&moment, &local)) return false;
    // The tm structure counts years from 1900 and months from 0, while the record holds the real
    // year and months 1 to 12.
    const Record record = {static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint16_t>(local.tm_mon + 1),
                           static_cast<std::uint16_t>(local.tm_wday),        static_cast<std::uint16_t>(local.tm_mday),
                           static_cast<std::uint16_t>(local.tm_hour),        static_cast<std::uint16_t>(local.tm_min),
                           static_cast<std::uint16_t>(local.tm_sec),         0};
    std::string bytes;
    for (const std::uint16_t field : record) {
        bytes += static_cast<char>(field & 0xFF);
        bytes += static_cast<char>(field >> 8);
    }
    return platform::WriteFileAtomically(path, bytes);
}

}  // namespace common
