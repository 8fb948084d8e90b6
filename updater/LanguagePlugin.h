#pragma once

#include <string>

#include "platform/LoadableModule.h"
#include "updater/RivudozeApi.h"

namespace updater {

inline constexpr const char* kLanguageModule = "Rivudoze.so";
inline constexpr const char* kLanguageFile = "refresher.lan";

// The language plug-in beside Refresher with its texts loaded; freed at the end (its texts
// are used until then).
class LanguagePlugin {
public:
    LanguagePlugin() = default;
    LanguagePlugin(const LanguagePlugin&) = delete;
    LanguagePlugin& operator=(const LanguagePlugin&) = delete;
    ~LanguagePlugin();

    // Loads the module from `dir` and its texts from the language file there.
    bool Load(const std::string& dir);
    // The text of a number; "" for none.
    std::string Text(int number) const;

private:
    platform::ModuleHandle module_ = nullptr;
    const RivudozeApi* api_ = nullptr;
};

}  // namespace updater
