#pragma once

#include <string>

namespace platform {

// A loaded shared module; each successful load holds one reference, freed by FreeModule.
using ModuleHandle = void*;

// Loads a module by the name the suite gives it: a name with a '/' as it stands; a bare file
// name from the program directory only (never the current directory or the system's places).
// On failure returns null and sets error: ENOENT when no such file was found, else ENOEXEC.
ModuleHandle LoadModule(const std::string& path, int* error);
void* FindModuleExport(ModuleHandle module, const char* name);
void FreeModule(ModuleHandle module);

}  // namespace platform
