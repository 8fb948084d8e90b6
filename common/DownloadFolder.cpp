#include "common/DownloadFolder.h"

#include <sys/stat.h>

#include "common/AppValues.h"
#include "common/DirectoryTree.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramPaths.h"

namespace shell {
namespace {

constexpr const char* kSection = "download";
constexpr const char* kKey = "path";

std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

}  // namespace

std::string ReadDownloadFolder() {
    std::string folder = platform::GetPrivateProfileString(kSection, kKey, "", kDownloadFolderChars, App().IniPath);
    struct stat info {};
    if (folder.empty() || ::stat(folder.c_str(), &info) != 0) {
        const auto documents = platform::UserDocumentsDirectory();
        folder = WithSlash(documents && MakeDirectoryTree(*documents) ? *documents : App().DataDir) + "download/apk";
        platform::WritePrivateProfileString(kSection, kKey, folder, App().IniPath);
    }
    folder = WithSlash(folder);
    MakeDirectoryTree(folder);
    return folder;
}

}  // namespace shell
