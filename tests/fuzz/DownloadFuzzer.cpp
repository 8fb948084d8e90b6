// The downloader against a server the input plays, through a stand-in transport: an honest
// server that fails in every way the input picks (cut bodies, stalls, refused connections,
// error pages, ranges ignored or honoured, the resource replaced between attempts, noise in
// the head) must never leave a finished file that differs from its resource; a server that
// sends whatever the input holds must never leave anything outside the download's folder.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "download/DownloadFile.h"
#include "platform/FileIo.h"
#include "platform/HttpReplyHead.h"
#include "platform/HttpStream.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using fuzzsupport::Require;
namespace fs = std::filesystem;

constexpr const char* kUrl = "http://127.0.0.1:1/store/app.apk";
// Caps the first resource, its replacements and a lying server's body alike.
constexpr std::size_t kLargestResource = 4096;

// Made once per process and used by every input, so each run must leave it empty for the next.
const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path path = fuzzsupport::ScratchPath("downloads");
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// Takes what follows the name up to the line's end, or to the end of the text when no line break
// comes. The name carries its colon and any fixed start of the value: "Range: bytes=" on "Range:
// bytes=100-" gives "100-". A missing header gives an empty string.
std::string HeaderValue(std::string_view headers, std::string_view name) {
    const auto at = headers.find(name);
    if (at == std::string_view::npos) return {};
    const auto start = at + name.size(), end = headers.find("\r\n", start);
    return std::string(headers.substr(start, end - start));
}

// How the honest server names its versions.
enum class Validators { kStrongTag, kWeakTagAndDate, kDate, kNone };

class Server {
public:
    Server(FuzzedDataProvider& input, bool honest) : input_(input), honest_(honest) {
        resource_ = input_.ConsumeRandomLengthString(kLargestResource);
        validators_ = static_cast<Validators>(input_.ConsumeIntegralInRange(0, 3));
    }

    const std::string& Resource() const { return resource_; }

    platform::HttpStreamResult operator()(const platform::HttpStreamRequest& request) {
        // A lying server draws its head and body straight from the input, and the body is handed
        // over in full.
        if (!honest_) return Play(request, input_.ConsumeRandomLengthString(512), input_.ConsumeRandomLengthString(kLargestResource), true);
        enum Kind { kFull, kRanged, kReplaced, kRefused, kErrorPage, kIgnoresRange, kUnknownTotal, kKinds };
        const int kind = input_.ConsumeIntegralInRange(0, kKinds - 1);
        if (kind == kRefused) return {};
        if (kind == kErrorPage) return Play(request, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n", "oops!", false);
        // Without any validator a replaced resource cannot be told from the old one.
        if (kind == kReplaced && validators_ != Validators::kNone) Replace();
        const std::string range = HeaderValue(request.headers, "Range: bytes="), ifRange = HeaderValue(request.headers, "If-Range: ");
        // A range is honoured only when If-Range is absent or names the current version. After a
        // replacement "v1" no longer matches "v2", so the whole new resource goes out with 200.
        const bool ranged = kind != kFull && kind != kIgnoresRange && !range.empty() && (ifRange.empty() || ifRange == CurrentValidator());
        if (!ranged) return Play(request, "HTTP/1.1 200 OK\r\n" + LengthLine(resource_.size()) + Names(), resource_, false);
        // The number ends at the dash, so "100-" gives 100. An end after the dash is not looked
        // at: the reply runs to the last byte.
        const std::size_t first = std::stoull(range);
        // Also catches an empty resource, for which the size() - 1 below would wrap round.
        if (first >= resource_.size())
            return Play(request, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(resource_.size()) + "\r\n" + Names(), "", false);
        const std::string total = kind == kUnknownTotal ? "*" : std::to_string(resource_.size());
        return Play(request,
                    "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) + "-" + std::to_string(resource_.size() - 1) + "/" +
                        total + "\r\n" + LengthLine(resource_.size() - first) + Names(),
                    resource_.substr(first), false);
    }

private:
    // The input may leave the length out, so the downloader cannot count on being told it.
    std::string LengthLine(std::size_t length) {
        return input_.ConsumeBool() ? "Content-Length: " + std::to_string(length) + "\r\n" : std::string();
    }

    // If-Range needs a strong tag, so a server with a weak one goes by its date.
    std::string CurrentValidator() const {
        return validators_ == Validators::kStrongTag ? Tag() : validators_ == Validators::kNone ? std::string() : Date();
    }
    std::string Tag() const { return "\"v" + std::to_string(version_) + "\""; }
    // Adding 10 keeps the minutes at two digits, from 10 to 59; version 1 gives 04:11:00.
    std::string Date() const { return "Sat, 02 Jan 2027 04:" + std::to_string(10 + version_ % 50) + ":00 GMT"; }

    std::string Names() {
        std::string lines;
        if (validators_ == Validators::kStrongTag) lines += "ETag: " + Tag() + "\r\n";
        if (validators_ == Validators::kWeakTagAndDate) lines += "ETag: W/" + Tag() + "\r\n";
        if (validators_ == Validators::kWeakTagAndDate || validators_ == Validators::kDate) lines += "Last-Modified: " + Date() + "\r\n";
        // Noise no reader may take for one of its headers: one line of its own.
        if (input_.ConsumeBool()) {
            std::string noise = input_.ConsumeRandomLengthString(40);
            std::erase_if(noise, [](char c) { return c == '\r' || c == '\n'; });
            lines += "X-" + noise + "\r\n";
        }
        return lines;
    }

    // The version moves along with the bytes, so the tag and the date change too. Growth is filled
    // with 'r', and what is left of the old bytes stays, so old and new can look much alike.
    void Replace() {
        ++version_;
        const std::size_t length = input_.ConsumeIntegralInRange<std::size_t>(0, kLargestResource);
        resource_.resize(length, 'r');
        // XOR with a value other than zero always changes the byte, so a replacement of the same
        // length still differs from the old resource. An empty one has no byte to change.
        if (!resource_.empty()) resource_[input_.ConsumeIntegralInRange<std::size_t>(0, resource_.size() - 1)] ^= 0x5A;
    }

    // Hands the head and then the body over as the real transport does; an honest reply may
    // break off early (the transport then fails) or be stopped by its taker.
    platform::HttpStreamResult Play(const platform::HttpStreamRequest& request, std::string_view head_text, std::string_view body, bool raw) {
        platform::HttpReplyHead head;
        // Splits at line feeds and leaves a carriage return on the line; a last line without a
        // line feed is still read.
        for (std::string_view rest = head_text; !rest.empty();) {
            const auto end = rest.find('\n');
            platform::ReadReplyHeaderLine(rest.substr(0, end), head);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
        // An honest body of 3000 bytes may stop at 2500, which ends as Failed. An empty body
        // cannot be cut and ends as Complete.
        const std::size_t sent = raw ? body.size() : input_.ConsumeIntegralInRange<std::size_t>(0, body.size());
        const bool cut = sent < body.size();
        platform::HttpStreamResult result;
        result.connected = true;
        // The connection was made but broke before any body byte, so the taker does not even see
        // the head.
        if (cut && sent == 0) return result;
        if (request.on_head && !request.on_head(head)) return {platform::HttpStreamEnd::Stopped, {}, true};
        for (std::size_t at = 0; at < sent;) {
            // At least one byte goes out each time, so the loop ends even when the input has run
            // dry and the provider gives the lowest value.
            const std::size_t piece = std::min<std::size_t>(sent - at, input_.ConsumeIntegralInRange<std::size_t>(1, 1024));
            if (request.on_data && !request.on_data(body.data() + at, piece)) return {platform::HttpStreamEnd::Stopped, {}, true};
            at += piece;
        }
        result.end = cut ? platform::HttpStreamEnd::Failed : platform::HttpStreamEnd::Complete;
        return result;
    }

    // The same provider the fuzz target reads from, so it must outlive the server. Each draw
    // shifts all later ones: adding or reordering draws changes what saved inputs mean.
    FuzzedDataProvider& input_;
    const bool honest_;
    std::string resource_;
    Validators validators_ = Validators::kNone;
    int version_ = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool honest = input.ConsumeBool();
    Server server(input, honest);
    const fs::path target = Folder() / "app.apk";
    // No pauses and few attempts, so that one input takes little time.
    download::DownloadTimings timings;
    timings.connectRetryPauseMs = 0;
    timings.firstRetryPauseMs = timings.longestRetryPauseMs = 0;
    timings.noticeIntervalMs = 0;
    timings.maxAttempts = 6;
    timings.maxFailures = 4;
    // Holds the server by reference. A copy would replace its own resource, and the comparison at
    // the end would then look at an outdated one.
    const auto transport = [&](const platform::HttpStreamRequest& request) { return server(request); };

    // A first run the user stops after some checks, then the resume from what it left.
    int checks = input.ConsumeIntegralInRange(0, 40);
    // With 3 checks the first three answers are false and the fourth, like those after it, is
    // true; with 0 the first answer already stops.
    const auto stopLater = [&] { return checks-- <= 0; };
    const auto notices = [](int, std::int64_t value) { Require(value >= 0, "a notice is never negative"); };
    // Any outcome but Complete leads to the second run, a failure as well as a stop, with the same
    // server and whatever files the first run left.
    download::DownloadOutcome outcome = download::DownloadFile(kUrl, target, stopLater, notices, timings, download::kStoreDownloadHeaders, transport);
    if (outcome != download::DownloadOutcome::Complete)
        outcome = download::DownloadFile(kUrl, target, [] { return false; }, notices, timings, download::kStoreDownloadHeaders, transport);

    const auto finished = platform::ReadWholeFile(target);
    // Holds only because no earlier input left a file at the target; unfinished bytes must be kept
    // under another name.
    Require(finished.has_value() == (outcome == download::DownloadOutcome::Complete), "a file is in place exactly when complete");
    // Compared with the resource as it stands after the last request, so a file joined from two
    // versions fails here.
    if (honest && finished) Require(*finished == server.Resource(), "a finished file is the server's resource, byte for byte");
    for (const auto& entry : fs::directory_iterator(Folder()))
        Require(entry.path().filename().string().starts_with("app.apk"), "nothing but the download and its side files");
    // Clears the side files and the target, or the next input would resume from this one's bytes.
    download::RemovePartialDownload(kUrl, target);
    fs::remove(target);
    return 0;
}
