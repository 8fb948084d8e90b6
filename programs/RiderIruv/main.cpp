#include <QApplication>

#include <string>
#include <vector>

#include "shell/VIzorevUra.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    shell::VIzorevUra app(std::vector<std::string>(argv, argv + argc));
    app.InitInstance();
    return app.ExitInstance();
}
