/*
 * Keeps one record per plug-in id: Load adds it, Interface fills in its pointer on first demand,
 * and Unload or the destructor gives the module back.
 */
#include "plugins/PluginList.h"

#include <algorithm>

#include "plugins/PluginManApi.h"

namespace plugins {

PluginList::~PluginList() {
    for (const auto& record : records_) platform::FreeModule(record->module);
}

PluginList::Records::iterator PluginList::Find(const std::string& id) {
    return std::find_if(records_.begin(), records_.end(), [&](const auto& record) { return record->id == id; });
}

bool PluginList::Load(const std::string& id, const std::string& path, int* error) {
    // A repeated id leaves error unwritten and loads nothing, so one FreeModule per record
    // balances one LoadModule.
    if (Find(id) != records_.end()) return true;
    platform::ModuleHandle module = platform::LoadModule(path, error);
    if (!module) return false;
    records_.push_back(std::make_unique<Record>(Record{id, path, module, nullptr}));
    return true;
}

void* PluginList::Interface(const std::string& id, const char* argument) {
    const auto found = Find(id);
    if (found == records_.end()) return nullptr;
    Record* record = found->get();
    // A null answer is not kept, so the next call asks the module again; after a non-null one,
    // later arguments have no effect.
    if (!record->iface) {
        const auto get_interface = reinterpret_cast<GetInterfaceFunction>(platform::FindModuleExport(record->module, kGetInterfaceExport));
        if (get_interface) record->iface = get_interface(argument);
    }
    return record->iface;
}

bool PluginList::Unload(const std::string& id) {
    const auto found = Find(id);
    if (found == records_.end()) return false;
    // Copied out first, because erase destroys the record that holds the handle.
    const platform::ModuleHandle module = (*found)->module;
    records_.erase(found);
    platform::FreeModule(module);
    return true;
}

}  // namespace plugins
