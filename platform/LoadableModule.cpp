#include "platform/LoadableModule.h"

#include <dlfcn.h>

#include <cerrno>

#include "platform/FileIo.h"
#include "platform/ProgramPaths.h"

namespace platform {
namespace {

// dlopen never looks in the program or current folder for a bare name; a name with a '/' it
// takes as it stands.
std::string PathToOpen(const std::string& path) {
    if (path.find('/') != std::string::npos) return path;
    if (const auto folder = ProgramDirectory(); folder && PathExists(*folder + path)) return *folder + path;
    if (PathExists(path)) return "./" + path;
    return path;
}

}  // namespace

ModuleHandle LoadModule(const std::string& path, int* error) {
    const std::string to_open = PathToOpen(path);
    if (void* module = ::dlopen(to_open.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
    const bool found = to_open.find('/') != std::string::npos && PathExists(to_open);
    if (error) *error = found ? ENOEXEC : ENOENT;
    return nullptr;
}

void* FindModuleExport(ModuleHandle module, const char* name) { return module ? ::dlsym(module, name) : nullptr; }

void FreeModule(ModuleHandle module) {
    if (module) ::dlclose(module);
}

}  // namespace platform
