#include <QApplication>

#include <string>
#include <vector>

#include "store/StorePages.h"
#include "shell/VErurizAve.h"
#include "shell/VIzorevUra.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    shell::VIzorevUra app(std::vector<std::string>(argv, argv + argc), [] {
        shell::VErurizAve window({}, store::MakeRiderIruvPages);
        window.DoModal();
    });
    app.InitInstance();
    return app.ExitInstance();
}
