#include "download/DownloadFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>
#include <thread>

#include "download/DownloadTask.h"
#include "platform/Diagnostics.h"
#include "platform/FileIo.h"
#include "platform/HttpStream.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"

namespace download {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSideSuffix = ".df!";
constexpr std::size_t kMaxErrorText = 260;
constexpr std::int64_t kWriteBackBytes = 8 << 20;
constexpr int kStopCheckMs = 50;
// Held bytes that nothing names (no validator) are continued only once the server has sent
// this much of their end again, the same.
constexpr std::int64_t kOverlapBytes = 64 * 1024;

// What names the resource a side file holds the start of: its length and the server's
// validators, kept beside the side file from the first reply on, so a resume can ask for the
// rest of that resource only (If-Range) and tell when the server's answer is of another.
struct Validator {
    std::int64_t total = -1;  // -1: not announced
    std::string etag, last_modified;

    // What If-Range may carry: a strong ETag, else the date; empty: nothing.
    std::string IfRange() const { return !etag.empty() && !etag.starts_with("W/") ? etag : last_modified; }
    bool Names(const platform::HttpReplyHead& head, std::int64_t head_total) const {
        if (total >= 0 && head_total != total) return false;
        if (!etag.empty() && !head.etag.empty() && head.etag != etag) return false;
        return last_modified.empty() || head.last_modified.empty() || head.last_modified == last_modified;
    }
};

std::string ValidatorPath(const std::string& side) { return side + ".v"; }

std::optional<Validator> ReadValidator(const std::string& path) {
    const auto text = platform::ReadWholeFile(path);
    if (!text) return std::nullopt;
    std::string_view rest = *text;
    Validator validator;
    const std::string total(platform::TakeLine(rest));
    char* end = nullptr;
    validator.total = std::strtoll(total.c_str(), &end, 10);
    if (total.empty() || *end != '\0') return std::nullopt;
    validator.etag = std::string(platform::TakeLine(rest));
    validator.last_modified = std::string(platform::TakeLine(rest));
    return validator;
}

bool WriteValidator(const std::string& path, const Validator& validator) {
    // Header values never hold line breaks (they would end the header), so one per line holds.
    return platform::WriteFileAtomically(path, std::to_string(validator.total) + "\n" + validator.etag + "\n" + validator.last_modified + "\n");
}

// Waits `ms` unless a stop comes first; true when stopped.
bool PauseUnlessStopped(int ms, const std::function<bool()>& shouldStop) {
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
    // `validator`: what names the resource the side file's `have` bytes are of; `overlap`: the
    // last of those bytes, asked for again to be compared (empty: the request starts at `have`).
    Attempt(int fd, std::int64_t have, std::string overlap, const Validator& validator, const std::string& validator_path,
            const std::function<bool()>& shouldStop, const std::function<void(int, std::int64_t)>& notify, const DownloadTimings& timings)
        : fd_(fd), have_(have), overlap_(std::move(overlap)), validator_(validator), validatorPath_(validator_path), shouldStop_(shouldStop),
          notify_(notify), timings_(timings) {}

    // Decides from the reply's head whether its body continues the side file.
    bool TakeHead(const platform::HttpReplyHead& head) {
        std::optional<std::int64_t> expected;
        const std::int64_t asked = have_ - static_cast<std::int64_t>(overlap_.size());
        if (head.status == 206 && head.content_range && head.content_range->first == asked &&
            (!head.content_length || *head.content_length == head.content_range->last - head.content_range->first + 1)) {
            expected = head.content_range->total ? *head.content_range->total : head.content_range->last + 1;
            if (*expected > timings_.maxBytes) return TooLarge();
            // The rest of another resource (the file was replaced and the server sent a part
            // anyway): the bytes held are of no use with it.
            if (!validator_.Names(head, *expected)) return Restart();
        } else if (head.status == 200) {
            // The whole resource again: start the side file afresh.
            if (have_ > 0 && !platform::TruncateFile(fd_)) return Fail(true);
            have_ = flushed_ = 0;
            overlap_.clear();
            if (head.content_length) expected = *head.content_length;
            if (expected && *expected > timings_.maxBytes) return TooLarge();
            if (!WriteValidator(validatorPath_, {expected.value_or(-1), head.etag, head.last_modified})) return Fail(true);
        } else if (head.status == 416 && have_ > 0 && head.unsatisfiable_total_known) {
            // Every byte is held, or the side file is longer than the resource now is.
            if (head.unsatisfiable_total != have_ || (validator_.total >= 0 && validator_.total != have_)) return Restart();
            complete_ = true;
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
        if (compared_ < overlap_.size()) {
            // Bytes held again that differ: they are of another resource of the same length.
            const std::size_t count = std::min(size, overlap_.size() - compared_);
            if (std::string_view(data, count) != std::string_view(overlap_).substr(compared_, count)) return Restart();
            compared_ += count;
            data += count;
            size -= count;
            if (size == 0) return true;
        }
        if (expected_ && have_ + static_cast<std::int64_t>(size) > *expected_) return false;  // more than announced
        if (have_ + static_cast<std::int64_t>(size) > timings_.maxBytes) return TooLarge();
        if (!platform::WriteAll(fd_, std::string_view(data, size))) return Fail(true);
        have_ += static_cast<std::int64_t>(size);
        // The disk starts on what came so far, so the final flush has little left to wait for.
        if (have_ - flushed_ >= kWriteBackBytes) {
            platform::StartWriteBack(fd_, static_cast<std::uint64_t>(flushed_), static_cast<std::uint64_t>(have_ - flushed_));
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
        if (!accepted_ || writeFailed_ || compared_ < overlap_.size()) return false;
        if (expected_) return have_ == *expected_;
        return end == platform::HttpStreamEnd::Complete;  // framed by chunks or a clean close
    }

    bool restart() const { return restart_; }
    bool tooLarge() const { return tooLarge_; }
    bool accepted() const { return accepted_; }
    bool brought() const { return brought_; }
    bool writeFailed() const { return writeFailed_; }

private:
    bool Fail(bool write) {
        writeFailed_ = write;
        return false;
    }
    bool Restart() {
        restart_ = true;
        return false;
    }
    bool TooLarge() {
        tooLarge_ = true;
        return false;
    }

    int fd_;
    std::int64_t have_;
    std::string overlap_;
    std::size_t compared_ = 0;
    const Validator& validator_;
    const std::string& validatorPath_;
    std::int64_t flushed_ = have_;
    const std::function<bool()>& shouldStop_;
    const std::function<void(int, std::int64_t)>& notify_;
    const DownloadTimings& timings_;
    std::optional<std::int64_t> expected_;
    std::time_t start_ = 0;
    Clock::time_point lastNotice_{};
    bool accepted_ = false, complete_ = false, brought_ = false, writeFailed_ = false, restart_ = false, tooLarge_ = false;
};

}  // namespace

std::string SideFilePath(const std::string& url, const std::string& path) { return path + "." + UrlTag(url) + kSideSuffix; }

void RemovePartialDownload(const std::string& url, const std::string& path) {
    const std::string side = SideFilePath(url, path);
    std::remove(side.c_str());
    std::remove(ValidatorPath(side).c_str());
}

DownloadOutcome DownloadFile(const std::string& url, const std::string& path, const std::function<bool()>& shouldStop,
                             const std::function<void(int, std::int64_t)>& notify, const DownloadTimings& timings,
                             const char* headers, const platform::HttpStreamTransport& transport) {
    const std::string side = SideFilePath(url, path);
    // Never through a link, and only a regular file of this user: in a download folder others
    // can write, a planted link would make the transfer append to or cut the file it names.
    const platform::UniqueFd fd = platform::OpenOwnRegularFile(side, platform::OwnFileMode::kReadWriteCreate);
    if (!fd.Valid()) {
        platform::OutputDebugString("The side file " + side + " is no file of ours: the download is not written there.\n");
        return DownloadOutcome::WriteFailed;
    }
    // One writer per side file, also across processes.
    if (!platform::TryLockExclusively(fd.Get())) return DownloadOutcome::WriteFailed;

    const std::string validator_path = ValidatorPath(side);
    const auto start_afresh = [&] { return platform::TruncateFile(fd.Get()) && (std::remove(validator_path.c_str()) == 0 || errno == ENOENT); };
    int pauseMs = timings.firstRetryPauseMs;
    int failures = 0;  // attempts in a row that brought nothing
    std::optional<Clock::time_point> firstFailure;
    for (int attempts = 1;; ++attempts) {
        if (shouldStop()) return DownloadOutcome::Incomplete;
        std::int64_t have = platform::FileLength(fd.Get());
        const std::optional<Validator> validator = have > 0 ? ReadValidator(validator_path) : std::nullopt;
        // Bytes that cannot be told to be of this resource are not continued.
        if (have > 0 && !validator) {
            if (!start_afresh()) return DownloadOutcome::WriteFailed;
            have = 0;
        }
        if (have < 0 || !platform::SeekToEnd(fd.Get())) return DownloadOutcome::WriteFailed;
        const Validator named = validator.value_or(Validator{});
        // Only the length names what is held: a file of the same length put in its place would
        // go unnoticed, so the end of what is held is fetched again and compared.
        std::string overlap;
        if (have > 0 && named.IfRange().empty()) {
            overlap.resize(static_cast<std::size_t>(std::min(have, kOverlapBytes)));
            if (platform::ReadAt(fd.Get(), overlap.data(), overlap.size(), static_cast<std::uint64_t>(have) - overlap.size()) !=
                static_cast<std::int64_t>(overlap.size()))
                return DownloadOutcome::WriteFailed;
        }
        Attempt attempt(fd.Get(), have, overlap, named, validator_path, shouldStop, notify, timings);
        platform::HttpStreamRequest request;
        request.url = url;
        request.headers = headers;
        if (have > 0) {
            request.headers += "Range: bytes=" + std::to_string(have - static_cast<std::int64_t>(overlap.size())) + "-\r\n";
            if (const std::string if_range = named.IfRange(); !if_range.empty()) request.headers += "If-Range: " + if_range + "\r\n";
        }
        request.connect_timeout_ms = timings.connectTimeoutMs;
        request.stall_timeout_ms = timings.stallTimeoutMs;
        request.no_cache = true;
        request.on_head = [&](const platform::HttpReplyHead& head) { return attempt.TakeHead(head); };
        request.on_data = [&](const char* data, std::size_t size) { return attempt.TakeData(data, size); };
        request.should_abort = shouldStop;
        auto result = transport(request);
        // One quick second try for a connection that did not come up; a reply that broke off
        // after its head waits like any other failure.
        if (result.end == platform::HttpStreamEnd::Failed && !result.connected && timings.connectRetryPauseMs >= 0 &&
            !PauseUnlessStopped(timings.connectRetryPauseMs, shouldStop))
            result = transport(request);
        if (!result.error.empty()) platform::OutputDebugString(result.error.substr(0, kMaxErrorText) + "\n");
        attempt.Notify(true);
        if (attempt.writeFailed()) {
            platform::OutputDebugString("Write file to disk error.\n");
            return DownloadOutcome::WriteFailed;
        }
        if (attempt.tooLarge()) {
            platform::OutputDebugString("The download is larger than it may be: it is given up.\n");
            start_afresh();
            std::remove(side.c_str());
            return DownloadOutcome::TooLarge;
        }
        if (attempt.Finished(result.end)) {
            if (!platform::SyncFile(fd.Get()) || std::rename(side.c_str(), path.c_str()) != 0) {
                platform::OutputDebugString("Write file to disk error.\n");
                return DownloadOutcome::WriteFailed;
            }
            std::remove(validator_path.c_str());
            return DownloadOutcome::Complete;
        }
        if (attempt.restart()) {
            platform::OutputDebugString("The resource changed since the download began: it starts again.\n");
            if (!start_afresh()) return DownloadOutcome::WriteFailed;
            if (timings.maxAttempts > 0 && attempts >= timings.maxAttempts) return DownloadOutcome::Incomplete;
            continue;
        }
        if (timings.maxAttempts > 0 && attempts >= timings.maxAttempts) return DownloadOutcome::Incomplete;
        if (!firstFailure) firstFailure = Clock::now();
        if (timings.failingBudgetMs > 0 && Clock::now() - *firstFailure >= std::chrono::milliseconds(timings.failingBudgetMs)) {
            platform::OutputDebugString("The download kept failing for too long: it is given up for now.\n");
            return DownloadOutcome::Failed;
        }
        if (attempt.brought()) {
            pauseMs = timings.firstRetryPauseMs;
            failures = 0;
        } else if (timings.maxFailures > 0 && ++failures >= timings.maxFailures) {
            platform::OutputDebugString("The server kept failing: the download is given up for now.\n");
            return DownloadOutcome::Failed;
        }
        if (PauseUnlessStopped(pauseMs, shouldStop)) return DownloadOutcome::Incomplete;
        pauseMs = std::min(pauseMs * 2, timings.longestRetryPauseMs);
    }
}

}  // namespace download
