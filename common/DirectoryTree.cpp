#include "common/DirectoryTree.h"

#include "platform/Diagnostics.h"
#include "platform/FileIo.h"

namespace common {

bool MakeDirectoryTree(const std::string& path) {
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!platform::PathExists(prefix)) platform::MakeDirectory(prefix);
    }
    if (!platform::PathExists(path)) platform::MakeDirectory(path);
    if (platform::IsDirectory(path)) return true;
    platform::OutputDebugString("CreateDirectory " + path + " Error!!!!!!!!!!!!\n");
    return false;
}

}  // namespace common
