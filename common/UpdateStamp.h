#pragma once

#include <ctime>
#include <string>

namespace common {

// The update-check time stamp: 16 bytes, a Windows SYSTEMTIME of local time (eight
// little-endian 16-bit fields: year, month, day of week, day, hour, minute, second,
// milliseconds = 0), in DataDir + "timstamp.tmm".

inline constexpr int kDaysWithoutStamp = 100;

// Whole days from the stored time to now; 100 when the file cannot be read or holds an
// impossible date.
int DaysSinceUpdateCheck();
// Stores the current local time; skipped when the file cannot be written.
void StampUpdateCheck();

// The same, for a given file and moment.
int DaysSinceStamp(const std::string& path, std::time_t now);
bool WriteStamp(const std::string& path, std::time_t moment);

std::string UpdateStampPath();

}  // namespace common
