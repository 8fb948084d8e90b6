#pragma once

#include <string>
#include <string_view>

namespace apps {

// A tablet's backup folder, kept in RiderIruv.ini [backup] under the tablet's folder name
// (`DeviceFolderName` of its key, so no key leads out of the backup folder or breaks the
// file). Both calls end the folder with '/', make it when missing and write it back.

// The remembered folder, else DataDir + "backup/<name>/".
std::string ReadBackupFolder(std::string_view device_key);
// A folder the user chose; for backups the tablet's name is appended unless the chosen
// folder's last name already is it.
std::string ChooseBackupFolder(std::string chosen, std::string_view device_key, bool append_device);

}  // namespace apps
