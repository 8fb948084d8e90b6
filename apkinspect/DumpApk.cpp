/*
 * Runs aapt and 7z as child processes and fills the public fields with what they tell of an APK.
 * Each run goes through RunTool, which empties a shared buffer, lets OnStdOut collect the child's
 * output there under a lock, and returns it decoded. The zip directory is consulted before either
 * tool starts, so that entries declaring too large a size are refused first. The badging has to be
 * read before the icon is extracted, since it supplies the icon's entry name.
 */
#include "apkinspect/DumpApk.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "apkinspect/BadgingOutput.h"
#include "common/AppValues.h"
#include "common/SizeFormat.h"
#include "platform/CommandLine.h"
#include "platform/Diagnostics.h"
#include "platform/FileIo.h"
#include "platform/TextCodec.h"

namespace apkinspect {
namespace {

constexpr std::size_t kDiagnosticChars = 8178;

// A diagnostic line as the inspector writes it: at most 8178 characters, its trailing white
// space replaced by one CR LF.
void Diagnose(std::string_view text) {
    std::string line(platform::Utf16Prefix(text, kDiagnosticChars - 1));
    const auto last = line.find_last_not_of(" \t\r\n");
    // Text of white space alone is cut to nothing and goes out as a bare CR LF.
    line.resize(last == std::string::npos ? 0 : last + 1);
    platform::OutputDebugString(line + "\r\n");
}

}  // namespace

bool IsPlainArchiveEntry(std::string_view entry) {
    if (entry.empty() || entry.front() == '/' || entry.front() == '-' || entry.front() == '@') return false;
    // The cast keeps the bytes of non-ASCII UTF-8 names from turning negative, where char is
    // signed, and being refused as control characters.
    for (const char c : entry)
        if (static_cast<unsigned char>(c) < 0x20 || c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') return false;
    // The bound includes entry.size() so that a trailing slash yields one more, empty part: "res/"
    // is refused just as "a//b" is. An accepted entry therefore has a real file name after its
    // last slash, which ExtractIcon relies on.
    for (std::size_t start = 0; start <= entry.size();) {
        const auto slash = entry.find('/', start);
        const std::string_view part = entry.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

CDumpApk::CDumpApk() : aaptPath(common::App().ExeDir + "aapt"), sevenZipPath(common::App().ExeDir + "7z") {}

// Stopping here, while the object is whole, matters because OnStdOut uses this class's buffer and
// lock, which are gone by the time the base destructor runs.
CDumpApk::~CDumpApk() { Stop(); }

void CDumpApk::OnStdOut(std::string_view chunk) {
    std::lock_guard guard(bytes_lock_);
    // A chunk that would pass the ceiling is dropped whole. The flag then makes RunTool discard
    // the run, so a text with a gap is never handed on.
    if (bytes_.size() + chunk.size() > devicelink::kMaxApkPartBytes) {
        bytes_cut_ = true;
        return;
    }
    bytes_ += chunk;
}

const std::optional<std::vector<devicelink::ZipEntry>>& CDumpApk::Directory() {
    if (directoryOf_ == apkPath) return directory_;
    // The path is noted before the file is read, so a failed read is remembered as well and not
    // tried again for the same path.
    directoryOf_ = apkPath;
    directory_.reset();
    std::ifstream file(apkPath, std::ios::binary);
    const auto size = platform::RegularFileSize(apkPath);
    if (!file || !size) return directory_;
    const devicelink::RangeReader read = [&file](std::uint64_t offset, std::uint64_t length) -> std::optional<std::string> {
        std::string bytes(length, '\0');
        // An earlier read past the end leaves the stream failed, and seekg would then do nothing;
        // clearing first makes each range independent of the one before.
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        if (!file.read(bytes.data(), static_cast<std::streamsize>(length))) return std::nullopt;
        return bytes;
    };
    directory_ = devicelink::FetchZipDirectory(read, *size);
    return directory_;
}

bool CDumpApk::PartsWithinCeilings() {
    const auto& directory = Directory();
    if (!directory) return true;  // no zip: aapt says so itself
    for (const char* part : {"AndroidManifest.xml", "resources.arsc"}) {
        const devicelink::ZipEntry* entry = devicelink::FindEntry(*directory, part);
        // The declared unpacked size counts, since a small packed entry can unpack to far more. A
        // part that the directory lacks passes.
        if (entry && entry->uncompressed > devicelink::kMaxApkPartBytes) {
            Diagnose(apkPath + ": " + part + " declares more than the suite reads\n");
            return false;
        }
    }
    return true;
}

std::optional<std::string> CDumpApk::RunTool(const char* tool, const std::string& command_line, int timeout_ms,
                                             const std::string& working_directory) {
    {
        // What an earlier run left must go before the child starts, or it would be mixed into this
        // output.
        std::lock_guard guard(bytes_lock_);
        bytes_.clear();
        bytes_cut_ = false;
    }
    // Output past the ceiling counts as a failure even when the tool ended well. The exit code is
    // not looked at here; ExtractIcon checks it for itself.
    if (!RunToEnd(command_line, timeout_ms, working_directory) || bytes_cut_) {
        Diagnose(std::string("Run ") + tool + " : \n");
        Diagnose(command_line);
        Diagnose("\rFailed\n");
        return std::nullopt;
    }
    std::lock_guard guard(bytes_lock_);
    // Only a decoded copy is returned. The raw bytes stay in the buffer until the next run, and
    // ExtractIcon takes them from there.
    return platform::DecodeUtf8Lenient(bytes_);
}

std::optional<std::string> CDumpApk::RunBadging(int timeout_ms) {
    if (!PartsWithinCeilings()) return std::nullopt;
    return RunTool("aapt", platform::QuoteProgram(aaptPath) + " d badging " + platform::QuoteArgument(apkPath), timeout_ms, {});
}

bool CDumpApk::ReadSize(bool report) {
    const auto size = platform::RegularFileSize(apkPath);
    if (!size) {
        if (report) {
            // errno is copied first because building the message may change it.
            const int error = errno;
            Diagnose("CreateFile " + apkPath + " Failed, ErrorCode = " + std::to_string(error) + "\n");
        }
        return false;
    }
    // A file of 5 GiB (5368709120 bytes) is thus held as 1073741824, and sizeText is formatted
    // from that number.
    fileSize = static_cast<std::uint32_t>(*size);  // the low 32 bits, as the size field holds
    sizeText = common::FormatListSize(fileSize);
    return true;
}

// The icon entry is returned rather than stored, as only Inspect goes on to extract the icon.
BadgingIdentity CDumpApk::ReadIdentity(const std::string& output) {
    BadgingIdentity identity = ReadBadgingIdentity(output);
    packageName = identity.packageName;
    if (identity.versionCode) versionCode = *identity.versionCode;
    versionName = identity.versionName;
    label = identity.label;
    return identity;
}

bool CDumpApk::Inspect() {
    versionName.clear();
    packageName.clear();
    label.clear();
    iconFile.clear();
    iconEntry.clear();
    sizeText.clear();
    if (!ReadSize(true)) return false;
    const auto output = RunBadging(kInspectTimeoutMs);
    if (output) {
        iconEntry = ReadIdentity(*output).iconEntry;
    }
    if (!iconEntry.empty()) ExtractIcon();
    // The version is not required: an APK without a version name can still be complete.
    const bool complete = !packageName.empty() && !label.empty() && !iconFile.empty();
    if (!complete) {
        Diagnose(output && !output->empty() ? "dump info: " + *output + "\n" : std::string("RunAaptPipe Failed\n"));
        // Nobody takes the icon of a failed inspection: its private folder goes now.
        if (!iconFile.empty()) {
            // ExtractIcon puts the file directly into its own new folder, so the parent holds
            // nothing else. The error code overload keeps a failed removal from throwing.
            std::error_code error;
            std::filesystem::remove_all(std::filesystem::path(iconFile).parent_path(), error);
            iconFile.clear();
        }
    }
    return complete;
}

bool CDumpApk::InspectBrief(const std::string& apk_path) {
    apkPath = apk_path;
    versionName.clear();
    label.clear();
    sizeText.clear();
    packageName.clear();
    // An unreadable file ends the call before any tool is started, and unlike in Inspect it is not
    // logged.
    if (!ReadSize(false)) return false;
    if (const auto output = RunBadging(kBriefTimeoutMs)) ReadIdentity(*output);
    return !packageName.empty() && !label.empty();
}

// Sets only apkPath and label; the other fields keep what an earlier call put there.
std::string CDumpApk::ReadLabel(const std::string& apk_path) {
    apkPath = apk_path;
    label.clear();  // never the label of the APK read before
    if (const auto output = RunBadging(kBriefTimeoutMs))
        label = FindBadgingValue(*output, "application:", "label=").value_or("");
    return label;
}

void CDumpApk::ExtractIcon() {
    // Never an older APK's icon, never a name 7z would read as an option, a list file or a
    // pattern, and never the program folder: an icon named "res/raw/adb" would replace adb.
    iconFile.clear();
    if (!IsPlainArchiveEntry(iconEntry)) return;
    // Within its ceiling as the directory declares it, and never more than declared: 7z writes
    // it to us, not to a file, and what it writes is counted.
    const auto& directory = Directory();
    // The pointer is used again after the run, so the cached directory must not be refilled in
    // between.
    const devicelink::ZipEntry* entry = directory ? devicelink::FindEntry(*directory, iconEntry) : nullptr;
    if (!entry || entry->uncompressed > devicelink::kMaxApkIconBytes) return;
    // -so sends the unpacked entry to standard output, and the three -bs switches turn off 7z's
    // messages, errors and progress, which could otherwise mix with the icon's bytes.
    if (!RunTool("7z", platform::QuoteProgram(sevenZipPath) + " e -so -bso0 -bse0 -bsp0 " + platform::QuoteArgument(apkPath) + " " +
                           platform::QuoteArgument(iconEntry),
                 kInspectTimeoutMs, {}) ||
        LastExitCode() != 0)
        return;
    std::string icon;
    {
        std::lock_guard guard(bytes_lock_);
        // The icon is binary, so it is taken from the raw buffer; the lenient UTF-8 decoding of
        // RunTool's result could alter it.
        icon = std::move(bytes_);
    }
    // The marker is no part of the icon and would make the size comparison below fail.
    if (icon.ends_with(process::kChildEndedMarker)) icon.resize(icon.size() - process::kChildEndedMarker.size());
    // The length must match exactly, so a short output is refused as well as a long one.
    if (icon.size() != entry->uncompressed) return;
    const std::string folder = platform::CreateUniqueFolder(common::App().TempDir, "icon");
    if (folder.empty()) return;
    // Only the last part of the name is used: "res/drawable/icon.png" becomes "icon.png" in the
    // folder. Without a slash, npos + 1 wraps to 0 and the whole name is taken.
    const std::string extracted = folder + "/" + iconEntry.substr(iconEntry.rfind('/') + 1);
    if (platform::WriteFileAtomically(extracted, icon)) {
        iconFile = extracted;
    } else {
        std::error_code error;
        // A failed write must not leave the new folder behind.
        std::filesystem::remove_all(folder, error);
    }
}

}  // namespace apkinspect
