/*
 * Loads a plug-in module, gets its function table through the GetInterface export and reads
 * numbered texts from it. Load must succeed first; until then Text gives an empty string.
 */
#include "updater/LanguagePlugin.h"

namespace updater {

LanguagePlugin::~LanguagePlugin() {
    if (module_) platform::FreeModule(module_);
}

bool LanguagePlugin::Load(const std::string& dir) {
    int error = 0;
    module_ = platform::LoadModule(dir + kLanguageModule, &error);
    const auto get_interface = module_ ? reinterpret_cast<void* (*)(const char*)>(platform::FindModuleExport(module_, "GetInterface")) : nullptr;
    // A missing module or export leaves api_ null, which Load reports as false.
    api_ = get_interface ? static_cast<const RivudozeApi*>(get_interface(RIVUDOZE_INTERFACE_ID)) : nullptr;
    if (api_) api_->LoadLanguage((dir + kLanguageFile).c_str());
    return api_ != nullptr;
}

std::string LanguagePlugin::Text(int number) const {
    const char* text = api_ ? api_->GetText(number, 1) : nullptr;
    return text ? text : "";
}

}  // namespace updater
