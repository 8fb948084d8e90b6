#pragma once

#include <cstdint>

// What a host sees of a plug-in manager library: one export, GetPluginMan, returning a table
// of seven operations. Two libraries offer it: AddinHostEx and the older AddinKeeper, which
// differ in their descriptor and in what a plug-in's GetInterface receives.

namespace plugins {

template <class Desc>
struct PluginManTable {
    std::int32_t (*LoadPlugin)(const Desc* desc);          // 1 loaded (now or before), 0 not loadable
    void* (*GetPluginInterface)(const char* id);           // null: unknown id or no interface
    std::int32_t (*GetManVersion)();
    const char* (*GetManAuthor)();
    const char* (*GetManAuthor2)();
    const char* (*GetManDescription)();
    std::int32_t (*UnloadPlugin)(const char* id);          // 1 removed, 0 no such plug-in
};

// The export every plug-in module offers: its interface for the given argument.
using GetInterfaceFunction = void* (*)(const char* id);
inline constexpr const char* kGetInterfaceExport = "GetInterface";
inline constexpr const char* kGetPluginManExport = "GetPluginMan";
inline constexpr const char* kManagerAuthor = "The RiderIruv developers";

}  // namespace plugins

namespace addinhostex {

// The caller keeps the descriptor; the manager copies both texts. A plug-in's GetInterface
// receives the very id pointer its host asked with.
struct PluginDesc {
    const char* id;
    const char* path;  // a bare file name or a path, handed to the module loader as it is
};
using PluginManApi = plugins::PluginManTable<PluginDesc>;

}  // namespace addinhostex

namespace addinkeeper {

// Fixed arrays of zero-terminated text; a plug-in's GetInterface receives null.
struct PluginDesc {
    char id[64];
    char path[260];
};
using PluginManApi = plugins::PluginManTable<PluginDesc>;

}  // namespace addinkeeper
