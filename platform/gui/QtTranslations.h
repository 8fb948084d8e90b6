#pragma once

#include <string>

namespace gui {

// Makes Qt's own texts (file and folder dialogs, standard buttons, edit menus) speak `language`
// ("zh_CN"), from the translations Qt installs beside itself (Debian: qt6-translations-l10n).
// Call once the application object exists; a later call replaces the language. False when there
// are none for it: Qt speaks English.
bool InstallQtTranslations(const std::string& language);

}  // namespace gui
