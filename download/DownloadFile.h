#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/HttpStream.h"

namespace download {

// How a transfer waits, with their described values; tests may pass shorter ones.
// A store package is an APK (the zip format keeps it below 4 GiB).
inline constexpr std::int64_t kMaxDownloadBytes = std::int64_t{4} << 30;

struct DownloadTimings {
    // Seconds, not the few hundred milliseconds a loopback needs: a store across a continent,
    // a phone's hotspot or a TLS handshake take that long, and a lost SYN is sent again after
    // one second.
    long connectTimeoutMs = 15000;
    long stallTimeoutMs = 1000;    // no data for this long ends the attempt
    int connectRetryPauseMs = 30;  // one more connect after this pause
    // A failed attempt waits before the next, growing from the first pause to the longest
    // and starting again once an attempt brings bytes.
    int firstRetryPauseMs = 50;
    int longestRetryPauseMs = 30000;
    int noticeIntervalMs = 100;    // progress and speed notices at most this often
    int maxAttempts = 0;           // requests before giving up (Incomplete); 0: no limit
    // Attempts in a row that bring nothing before giving up (Failed): with the growing pauses,
    // about two minutes of a server that keeps failing. 0: no limit.
    int maxFailures = 12;
    // Attempts that keep failing, even each with a few bytes (a server that sends a little,
    // then stalls, again and again), are given up (Failed) once this long has passed since
    // the first of them; only a finished file ends the streak. 0: no limit.
    long failingBudgetMs = 60L * 60 * 1000;
    // The most a download may be: a reply that announces more, or a body that goes past it
    // (chunked or without a length), ends it as TooLarge and what it held goes.
    std::int64_t maxBytes = kMaxDownloadBytes;
};

// The request headers of the store's downloads (two blanks after "User-Agent:", as they always
// had) and of the updater's package download (one).
inline constexpr const char* kStoreDownloadHeaders = "Accept: */*\r\nUser-Agent:  Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";
inline constexpr const char* kUpdateDownloadHeaders = "Accept: */*\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";

enum class DownloadOutcome {
    Incomplete,   // stopped or paused: the side file stays for the resume
    Complete,     // the target file is in place
    WriteFailed,  // the side file could not be opened, locked or written; it stays as it was
    Failed,       // the server kept failing (maxFailures): given up for now, the side file stays
    TooLarge,     // past maxBytes: given up, nothing of it stays
};

// The side file of a transfer: the target path, a tag of the URL (so no other URL ever
// resumes it) and ".df!".
std::string SideFilePath(const std::string& url, const std::string& path);
// Removes what a transfer keeps for its resume: the side file and what names its resource.
void RemovePartialDownload(const std::string& url, const std::string& path);

// Fetches `url` into `path` through its side file, resuming by Range from the side file's
// length (with If-Range, and only while the server's validators and length are those of the
// first reply: a replaced resource starts again from zero; with no validator but the length,
// the last 64 KiB held are fetched again and must be the same), re-requesting until the file
// is complete or `shouldStop` says so (asked before every attempt and read, at least once a
// second). A finished file is renamed onto `path`.
// `notify` (may be empty) gets DLN_CONNECTED, DLN_TOTAL_SIZE, DLN_PROGRESS and DLN_SPEED.
// `headers` go with every request (a Range line is added when resuming); `transport` carries
// them.
DownloadOutcome DownloadFile(const std::string& url, const std::string& path, const std::function<bool()>& shouldStop,
                             const std::function<void(int code, std::int64_t value)>& notify,
                             const DownloadTimings& timings = {}, const char* headers = kStoreDownloadHeaders,
                             const platform::HttpStreamTransport& transport = platform::HttpStreamGet);

}  // namespace download
