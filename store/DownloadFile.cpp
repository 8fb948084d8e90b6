/*
 * Fetches one address into a side file next to the target and renames it into place once it holds
 * the whole resource. DownloadFile locks the side file and loops: each round makes an Attempt,
 * asks for the bytes still needed, and lets TakeHead judge the reply before TakeData appends to
 * the file. Finished then decides between renaming and another try after a growing pause. The side
 * file's length is the record of progress, so a later call for the same address and path can
 * continue where an earlier one stopped.
 */
#include "store/DownloadFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "platform/Diagnostics.h"
#include "platform/HttpStream.h"
#include "platform/UniqueFd.h"
#include "store/DownloadTask.h"

namespace store {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSideSuffix = ".df!";
constexpr std::size_t kMaxErrorText = 260;
constexpr std::int64_t kWriteBackBytes = 8 << 20;
constexpr int kStopCheckMs = 50;

std::int64_t FileLength(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

// One write may take fewer bytes than asked, so the loop moves on by what was written. A call cut
// short by a signal is repeated; an error or a zero result gives up, with part of the data
// possibly in the file.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Waits `ms` unless a stop comes first; true when stopped.
bool PauseUnlessStopped(int ms, const std::function<bool()>& shouldStop) {
    // The pause is slept in slices of at most 50 ms, so a stop is noticed soon even in a long one;
    // a pause of 0 skips the loop and asks once.
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        if (shouldStop()) return true;
        std::this_thread::sleep_for(std::min(std::chrono::milliseconds(kStopCheckMs),
                                             std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now())));
    }
    return shouldStop();
}

// One request and what it did to the side file.
class Attempt {
public:
    Attempt(int fd, std::int64_t have, const std::function<bool()>& shouldStop,
            const std::function<void(int, std::int64_t)>& notify, const DownloadTimings& timings)
        : fd_(fd), have_(have), shouldStop_(shouldStop), notify_(notify), timings_(timings) {}

    // Decides from the reply's head whether its body continues the side file.
    bool TakeHead(const platform::HttpReplyHead& head) {
        connected_ = true;
        std::optional<std::int64_t> expected;
        // A part must start exactly where the side file ends. With 1000 bytes held, a reply of
        // 1000-4999/5000 fits: a length, if given, must be 4999 - 1000 + 1 = 4000, and expected
        // becomes 5000. Without a total, last + 1 is used.
        if (head.status == 206 && head.content_range && head.content_range->first == have_ &&
            (!head.content_length || *head.content_length == head.content_range->last - head.content_range->first + 1)) {
            expected = head.content_range->total ? *head.content_range->total : head.content_range->last + 1;
        } else if (head.status == 200) {
            // The whole resource again: start the side file afresh.
            if (have_ > 0 && (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)) return Fail(true);
            // Both counters go back together, since the write-back check relies on the distance
            // between them.
            have_ = flushed_ = 0;
            if (head.content_length) expected = *head.content_length;
        } else if (head.status == 416 && have_ > 0 && head.unsatisfiable_total_known && head.unsatisfiable_total == have_) {
            complete_ = true;  // the side file already holds every byte
            return false;
        } else {
            return false;  // an error page or a part from elsewhere: nothing of it is written
        }
        expected_ = expected;
        accepted_ = true;
        start_ = std::time(nullptr);
        if (notify_) {
            notify_(DLN_CONNECTED, 0);
            notify_(DLN_TOTAL_SIZE, expected.value_or(0));
        }
        return true;
    }

    // Each piece the transfer hands over is written at once; the stop check comes before it.
    bool TakeData(const char* data, std::size_t size) {
        if (shouldStop_()) return false;
        if (expected_ && have_ + static_cast<std::int64_t>(size) > *expected_) return false;  // more than announced
        if (!WriteAll(fd_, data, size)) return Fail(true);
        have_ += static_cast<std::int64_t>(size);
        // The disk starts on what came so far, so the final flush has little left to wait for.
        if (have_ - flushed_ >= kWriteBackBytes) {
            ::sync_file_range(fd_, flushed_, have_ - flushed_, SYNC_FILE_RANGE_WRITE);
            flushed_ = have_;
        }
        brought_ = brought_ || size > 0;
        Notify(false);
        return true;
    }

    void Notify(bool final) {
        if (!notify_) return;
        const auto now = Clock::now();
        if (!final && now - lastNotice_ < std::chrono::milliseconds(timings_.noticeIntervalMs)) return;
        lastNotice_ = now;
        notify_(DLN_PROGRESS, have_);
        const auto elapsed = static_cast<std::int64_t>(std::difftime(std::time(nullptr), start_));
        notify_(DLN_SPEED, elapsed > 0 ? have_ / 1024 / elapsed : have_ / 1024);
    }

    // Whether the side file now holds the whole resource.
    bool Finished(platform::HttpStreamEnd end) const {
        if (complete_) return true;
        if (!accepted_ || writeFailed_) return false;
        // A known length settles it by count alone, however the transfer ended; only without one
        // does the transfer's own end decide.
        if (expected_) return have_ == *expected_;
        return end == platform::HttpStreamEnd::Complete;  // framed by chunks or a clean close
    }

    bool connected() const { return connected_; }
    bool accepted() const { return accepted_; }
    bool brought() const { return brought_; }
    bool writeFailed() const { return writeFailed_; }

private:
    bool Fail(bool write) {
        writeFailed_ = write;
        return false;
    }

    int fd_;
    std::int64_t have_;
    std::int64_t flushed_ = have_;
    // These references belong to DownloadFile's caller, so an Attempt must not outlive the call
    // that made it.
    const std::function<bool()>& shouldStop_;
    const std::function<void(int, std::int64_t)>& notify_;
    const DownloadTimings& timings_;
    std::optional<std::int64_t> expected_;
    std::time_t start_ = 0;
    Clock::time_point lastNotice_{};
    bool connected_ = false, accepted_ = false, complete_ = false, brought_ = false, writeFailed_ = false;
};

}  // namespace

// Path a.apk with the tag T gives a.apk.T.df!, in the same folder as the target, which lets the
// final rename replace the target in one step.
std::string SideFilePath(const std::string& url, const std::string& path) { return path + "." + UrlTag(url) + kSideSuffix; }

DownloadOutcome DownloadFile(const std::string& url, const std::string& path, const std::function<bool()>& shouldStop,
                             const std::function<void(int, std::int64_t)>& notify, const DownloadTimings& timings,
                             const char* headers) {
    const std::string side = SideFilePath(url, path);
    // Opened without O_TRUNC, because bytes left by an earlier run are what the next request
    // continues from.
    platform::UniqueFd fd(::open(side.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    // One writer per side file, also across processes.
    if (fd.Get() < 0 || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return DownloadOutcome::WriteFailed;

    int pauseMs = timings.firstRetryPauseMs;
    for (int attempts = 1;; ++attempts) {
        if (shouldStop()) return DownloadOutcome::Incomplete;
        const std::int64_t have = FileLength(fd.Get());
        if (have < 0 || ::lseek(fd.Get(), 0, SEEK_END) < 0) return DownloadOutcome::WriteFailed;
        Attempt attempt(fd.Get(), have, shouldStop, notify, timings);
        platform::HttpStreamRequest request;
        request.url = url;
        request.headers = headers;
        // With 1000 bytes held this asks for bytes=1000-, everything from the 1001st byte on; an
        // empty side file asks for the whole resource.
        if (have > 0) request.headers += "Range: bytes=" + std::to_string(have) + "-\r\n";
        request.connect_timeout_ms = timings.connectTimeoutMs;
        request.stall_timeout_ms = timings.stallTimeoutMs;
        request.no_cache = true;
        request.on_head = [&](const platform::HttpReplyHead& head) { return attempt.TakeHead(head); };
        request.on_data = [&](const char* data, std::size_t size) { return attempt.TakeData(data, size); };
        request.should_abort = shouldStop;
        auto result = platform::HttpStreamGet(request);
        // When no head arrived, one more request is made after a pause without counting as an
        // attempt; a negative pause turns this off. The same Attempt can serve again because
        // nothing was written yet.
        if (result.end == platform::HttpStreamEnd::Failed && !attempt.connected() && timings.connectRetryPauseMs >= 0 &&
            !PauseUnlessStopped(timings.connectRetryPauseMs, shouldStop))
            result = platform::HttpStreamGet(request);
        if (!result.error.empty()) platform::OutputDebugString(result.error.substr(0, kMaxErrorText) + "\n");
        attempt.Notify(true);
        if (attempt.writeFailed()) {
            platform::OutputDebugString("Write file to disk error.\n");
            return DownloadOutcome::WriteFailed;
        }
        if (attempt.Finished(result.end)) {
            // The data must be on disk before the rename, otherwise a crash could leave the final
            // name on an incomplete file.
            if (::fsync(fd.Get()) != 0 || ::rename(side.c_str(), path.c_str()) != 0) {
                platform::OutputDebugString("Write file to disk error.\n");
                return DownloadOutcome::WriteFailed;
            }
            return DownloadOutcome::Complete;
        }
        if (timings.maxAttempts > 0 && attempts >= timings.maxAttempts) return DownloadOutcome::Incomplete;
        // Received bytes put the pause back to its first value. With a first pause of 1000 ms and
        // a longest of 5000, fruitless rounds wait 1000, 2000, 4000 and then 5000 ms.
        if (attempt.brought()) pauseMs = timings.firstRetryPauseMs;
        if (PauseUnlessStopped(pauseMs, shouldStop)) return DownloadOutcome::Incomplete;
        pauseMs = std::min(pauseMs * 2, timings.longestRetryPauseMs);
    }
}

}  // namespace store
