// The older plug-in manager, for hosts that hand over fixed-size descriptors.

#include <cstring>
#include <string>

#include "platform/Diagnostics.h"
#include "plugins/PluginList.h"
#include "plugins/PluginManApi.h"

namespace addinkeeper {
namespace {

plugins::PluginList& Plugins() {
    static plugins::PluginList list;
    return list;
}

// A text that fills its array without an ending zero is cut at the array's end.
std::string FixedText(const char* text, std::size_t size) { return std::string(text, ::strnlen(text, size)); }

std::int32_t LoadPlugin(const PluginDesc* desc) {
    if (!desc) return 0;
    const std::string path = FixedText(desc->path, sizeof desc->path);
    if (Plugins().Load(FixedText(desc->id, sizeof desc->id), path, nullptr)) return 1;
    platform::OutputDebugString("Load Module " + path + " faile!\r\n");
    return 0;
}

// This generation of plug-ins is asked for its interface without an argument.
void* GetPluginInterface(const char* id) { return id ? Plugins().Interface(id, nullptr) : nullptr; }

std::int32_t UnloadPlugin(const char* id) { return id && Plugins().Unload(id) ? 1 : 0; }

std::int32_t GetManVersion() { return 100; }
const char* GetManAuthor() { return plugins::kManagerAuthor; }
const char* GetManDescription() { return "Plugin Manager ANSI Version"; }

}  // namespace
}  // namespace addinkeeper

extern "C" __attribute__((visibility("default"))) addinkeeper::PluginManApi* GetPluginMan() {
    using namespace addinkeeper;
    static PluginManApi table;
    table = {LoadPlugin, GetPluginInterface, GetManVersion, GetManAuthor, GetManAuthor, GetManDescription, UnloadPlugin};
    return &table;
}
