#include "platform/LoadableModule.h"

#include <dlfcn.h>

#include <cerrno>
#include <optional>

#include "platform/FileIo.h"
#include "platform/ProgramPaths.h"

namespace platform {
namespace {

// A bare name means the program folder's module and nothing else: the current folder may be
// a downloaded one, and the system's search may find a module of the same name anywhere.
// A name with a '/' dlopen takes as it stands.
std::optional<std::string> PathToOpen(const std::string& path) {
    if (path.find('/') != std::string::npos) return path;
    const auto folder = ProgramDirectory();
    if (!folder || path.empty()) return std::nullopt;
    return *folder + path;
}

}  // namespace

ModuleHandle LoadModule(const std::string& path, int* error) {
    const auto to_open = PathToOpen(path);
    if (!to_open) {
        if (error) *error = ENOENT;
        return nullptr;
    }
    // Loaded code runs as the user: a module another account could have written or swapped
    // (its file or its folder) is not loaded.
    if (!IsTrustedFile(*to_open)) {
        if (error) *error = PathExists(*to_open) ? EPERM : ENOENT;
        return nullptr;
    }
    if (void* module = ::dlopen(to_open->c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
    const bool found = PathExists(*to_open);
    if (error) *error = found ? ENOEXEC : ENOENT;
    return nullptr;
}

void* FindModuleExport(ModuleHandle module, const char* name) { return module ? ::dlsym(module, name) : nullptr; }

void FreeModule(ModuleHandle module) {
    if (module) ::dlclose(module);
}

}  // namespace platform
