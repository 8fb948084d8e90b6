#include "common/DownloadFolder.h"

#include "common/AppValues.h"
#include "common/DirectoryTree.h"
#include "platform/FileIo.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramPaths.h"

namespace common {
namespace {

constexpr const char* kSection = "download";
constexpr const char* kKey = "path";

std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

}  // namespace

std::string DownloadFolderSetting(bool* replaced) {
    const std::string stored = platform::GetPrivateProfileString(kSection, kKey, "", kDownloadFolderChars, App().IniPath);
    if (replaced) *replaced = false;
    if (platform::IsDirectory(stored)) return stored;
    const auto documents = platform::UserDocumentsDirectory();
    const std::string folder = WithSlash(documents && MakeDirectoryTree(*documents) ? *documents : App().DataDir) + "download/apk";
    // The default is not created here, so while it is missing each call gets this far; the
    // comparison avoids rewriting an equal value.
    if (folder != stored) {
        platform::WritePrivateProfileString(kSection, kKey, folder, App().IniPath);
        if (replaced) *replaced = true;
    }
    return folder;
}

FolderRefusal StoreDownloadFolder(const std::string& folder) {
    if (folder.find_first_of("\r\n") != std::string::npos) return FolderRefusal::LineBreak;
    // A text of 511 characters passes and one of 512 is refused.
    if (folder.size() >= kDownloadFolderChars) return FolderRefusal::TooLong;
    return platform::WritePrivateProfileString(kSection, kKey, folder, App().IniPath) ? FolderRefusal::None : FolderRefusal::NotWritten;
}

std::string ReadDownloadFolder() {
    const std::string folder = WithSlash(DownloadFolderSetting());
    MakeDirectoryTree(folder);
    return folder;
}

}  // namespace common
