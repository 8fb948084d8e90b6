#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apkinspect/BadgingOutput.h"
#include "devicelink/ZipParts.h"
#include "process/Redirector.h"

namespace apkinspect {

// Reads an APK's identity on the PC: package, version, label and icon with `aapt d badging`,
// the icon file itself with `7z e`. Neither tool sees an APK whose manifest or resource table
// declares more than the ceilings of devicelink/ZipParts.h, nor an icon past its own; what the
// tools print is kept up to the same ceiling. One object per user thread, for one or a few calls.
class CDumpApk : public process::CRedirector {
public:
    static constexpr int kInspectTimeoutMs = 5000;
    static constexpr int kBriefTimeoutMs = 1000;

    CDumpApk();
    ~CDumpApk() override;

    // Everything, the icon included (apkPath set by the caller); true with a package name, a
    // label and an icon file.
    bool Inspect();
    // Package, version and label only; true with a package name and a label.
    bool InspectBrief(const std::string& apk_path);
    // The label alone, empty when unknown.
    std::string ReadLabel(const std::string& apk_path);
    // aapt's badging of apkPath (decoded as a whole), or nothing when aapt could not start.
    std::optional<std::string> RunBadging(int timeout_ms);
    // Extracts iconEntry from apkPath into a fresh private folder under TempDir: iconFile is
    // the extracted file, or empty when there is none (an entry that is no plain relative
    // name is never handed to 7z).
    void ExtractIcon();

    int versionCode = 0;
    std::string versionName;
    std::string packageName;
    std::string label;
    std::string iconFile;
    std::uint32_t fileSize = 0;
    std::string apkPath;
    std::string sizeText;
    std::string aaptPath;
    std::string sevenZipPath;
    std::string iconEntry;

protected:
    // Kept as bytes and decoded once the run is over, so no character is split between reads.
    void OnStdOut(std::string_view chunk) override;

private:
    // The APK's zip directory (read once per path), nothing when it is no zip.
    const std::optional<std::vector<devicelink::ZipEntry>>& Directory();
    // The manifest and resource table (where the directory has them) within their ceiling.
    bool PartsWithinCeilings();
    std::optional<std::string> RunTool(const char* tool, const std::string& command_line, int timeout_ms,
                                       const std::string& working_directory);
    bool ReadSize(bool report);
    BadgingIdentity ReadIdentity(const std::string& output);

    std::mutex bytes_lock_;
    std::string bytes_;
    bool bytes_cut_ = false;  // more came than the ceiling
    std::string directoryOf_;
    std::optional<std::vector<devicelink::ZipEntry>> directory_;
};

// An archive entry 7z may be given: a plain relative name (no "..", no leading "/", "-" or "@",
// no wildcards, no control characters).
bool IsPlainArchiveEntry(std::string_view entry);

}  // namespace apkinspect
