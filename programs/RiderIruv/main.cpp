/*
 * Starts the main window program: web pages are prepared before the QApplication exists,
 * translations are installed after it. The window is built inside the callback given to the app
 * object, and the exit code comes from ExitInstance.
 */
#include <QApplication>

#include <string>
#include <vector>

#include "platform/gui/QtTranslations.h"
#include "platform/gui/WebPageHost.h"
#include "store/StoreMessages.h"
#include "programs/RiderIruv/MainWindowPages.h"
#include "shell/VErurizAve.h"
#include "shell/VIzorevUra.h"
#include "uitoolkit/StringTable.h"

int main(int argc, char** argv) {
    gui::PrepareWebPages();
    QApplication application(argc, argv);
    gui::InstallQtTranslations(uitoolkit::kTextLanguage);
    shell::VIzorevUra app(std::vector<std::string>(argv, argv + argc), [] {
        shell::VErurizAve window({}, MakeRiderIruvPages, store::HandleStoreMessages);
        window.DoModal();
    });
    app.InitInstance();
    return app.ExitInstance();
}
