#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/LoadableModule.h"

namespace plugins {

// The loaded plug-ins of one manager library, in load order, ids unique (exact comparison).
// Not thread-safe: the host calls one operation at a time.
class PluginList {
public:
    PluginList() = default;
    PluginList(const PluginList&) = delete;
    PluginList& operator=(const PluginList&) = delete;
    // Frees every module in list order; nothing of a plug-in runs.
    ~PluginList();

    // True when a plug-in with that id is loaded, now or before (the path is then ignored).
    // False when its module cannot be loaded; error receives the loader's code.
    bool Load(const std::string& id, const std::string& path, int* error);
    // The plug-in's interface: its module's GetInterface(argument) until that gives one, then
    // the kept pointer. Null for an unknown id or a module without the export.
    void* Interface(const std::string& id, const char* argument);
    // False when no plug-in has that id. An interface handed out before must not be used again.
    bool Unload(const std::string& id);

private:
    struct Record {
        std::string id;
        std::string path;
        platform::ModuleHandle module = nullptr;
        void* iface = nullptr;
    };
    using Records = std::vector<std::unique_ptr<Record>>;
    Records::iterator Find(const std::string& id);

    Records records_;
};

}  // namespace plugins
