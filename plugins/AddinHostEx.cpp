// The plug-in manager through which the main program loads its flashing plug-in.

#include <cstdio>
#include <string>

#include "platform/Diagnostics.h"
#include "plugins/PluginList.h"
#include "plugins/PluginManApi.h"

namespace addinhostex {
namespace {

// Created by the first operation, freed (with every module still loaded) when the library is.
plugins::PluginList& Plugins() {
    static plugins::PluginList list;
    return list;
}

std::int32_t LoadPlugin(const PluginDesc* desc) {
    if (!desc || !desc->id || !desc->path) return 0;
    int error = 0;
    if (Plugins().Load(desc->id, desc->path, &error)) return 1;
    char code[32];
    std::snprintf(code, sizeof code, "%d", error);
    platform::OutputDebugString("LoadLibrary: " + std::string(desc->path) + " Failed!\n Error Code = " + code + "\n");
    return 0;
}

// The plug-in's GetInterface receives the caller's own id pointer.
void* GetPluginInterface(const char* id) { return id ? Plugins().Interface(id, id) : nullptr; }

std::int32_t UnloadPlugin(const char* id) { return id && Plugins().Unload(id) ? 1 : 0; }

std::int32_t GetManVersion() { return 1001; }
const char* GetManAuthor() { return plugins::kManagerAuthor; }
const char* GetManDescription() { return "Plugin Manager Unicode Version"; }

}  // namespace
}  // namespace addinhostex

extern "C" __attribute__((visibility("default"))) addinhostex::PluginManApi* GetPluginMan() {
    using namespace addinhostex;
    static PluginManApi table;
    table = {LoadPlugin, GetPluginInterface, GetManVersion, GetManAuthor, GetManAuthor, GetManDescription, UnloadPlugin};
    return &table;
}
