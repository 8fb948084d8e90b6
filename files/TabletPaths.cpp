#include "files/TabletPaths.h"

namespace files {
namespace {

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string JoinedPath(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::string ParentFolder(const std::string& path) {
    const std::string trimmed = WithoutTrailingSlashes(path);
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return WithoutTrailingSlashes(trimmed.substr(0, slash));
}

std::string LastPart(const std::string& path) {
    const std::string trimmed = WithoutTrailingSlashes(path);
    const auto slash = trimmed.rfind('/');
    if (trimmed == "/" || slash == std::string::npos) return trimmed;
    return trimmed.substr(slash + 1);
}

}  // namespace files
