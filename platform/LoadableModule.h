#pragma once

#include <string>

namespace platform {

// A loaded shared module; each successful load holds one reference, freed by FreeModule.
using ModuleHandle = void*;

// Loads a module by the name the suite gives it: a name with a '/' as it stands; a bare file
// name from the program directory only (never the current directory or the system's places).
// Only a module that IsTrustedFile trusts (owned by this user or root, neither it nor its
// folder writable by group or others) is loaded. On failure returns null and sets
// error: ENOENT when no such file was found, EPERM for one not trusted, else ENOEXEC.
ModuleHandle LoadModule(const std::string& path, int* error);
void* FindModuleExport(ModuleHandle module, const char* name);
void FreeModule(ModuleHandle module);

}  // namespace platform
