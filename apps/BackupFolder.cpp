/*
 * Finds or sets the folder for a tablet's backups and remembers it in the ini file. Reading and
 * choosing both end in Keep, which adds the final slash, stores the path and creates the
 * directory. Even a plain read therefore writes to the ini file and the disk.
 */
#include "apps/BackupFolder.h"

#include "common/AppValues.h"
#include "common/DeviceFolderName.h"
#include "common/DirectoryTree.h"
#include "platform/ProfileFile.h"

namespace apps {
namespace {

constexpr const char* kSection = "backup";
constexpr std::size_t kFolderChars = 512;

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Trailing slashes are dropped first, so "/a/b//" gives "b" and not an empty name.
std::string LastName(std::string_view folder) {
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    const auto slash = folder.rfind('/');
    return std::string(slash == std::string_view::npos ? folder : folder.substr(slash + 1));
}

std::string Keep(const std::string& name, std::string folder) {
    folder = WithSlash(std::move(folder));
    platform::WritePrivateProfileString(kSection, name, folder, common::App().IniPath);
    common::MakeDirectoryTree(folder);
    return folder;
}

}  // namespace

std::string ReadBackupFolder(std::string_view device_key) {
    const std::string name = common::DeviceFolderName(device_key);
    std::string folder = platform::GetPrivateProfileString(kSection, name, "", kFolderChars, common::App().IniPath);
    // An empty value means that nothing is remembered yet.
    if (folder.empty()) folder = common::App().DataDir + "backup/" + name;
    return Keep(name, std::move(folder));
}

std::string ChooseBackupFolder(std::string chosen, std::string_view device_key, bool append_device) {
    const std::string name = common::DeviceFolderName(device_key);
    // For a name "T1", "/bk" becomes "/bk/T1", while "/bk/T1/" stays, so choosing the remembered
    // folder again does not nest it.
    if (append_device && LastName(chosen) != name) chosen = WithSlash(std::move(chosen)) + name;
    return Keep(name, std::move(chosen));
}

}  // namespace apps
