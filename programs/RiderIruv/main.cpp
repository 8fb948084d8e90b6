#include <QApplication>

#include <string>
#include <vector>

#include "common/StringTable.h"
#include "platform/gui/QtTranslations.h"
#include "platform/gui/WebPageHost.h"
#include "programs/RiderIruv/MainWindowPages.h"
#include "shell/VErurizAve.h"
#include "shell/VIzorevUra.h"
#include "store/StoreMessages.h"

int main(int argc, char** argv) {
    gui::PrepareWebPages();
    QApplication application(argc, argv);
    gui::InstallQtTranslations(common::kTextLanguage);
    shell::VIzorevUra app(std::vector<std::string>(argv, argv + argc), [] {
        shell::VErurizAve window({}, MakeRiderIruvPages, store::HandleStoreMessages);
        window.DoModal();
    });
    app.InitInstance();
    return app.ExitInstance();
}
