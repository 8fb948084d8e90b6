/*
 * Runs RunRefresher under a QApplication, with the program name dropped from the arguments.
 */
#include <QApplication>

#include <string>
#include <vector>

#include "updater/RefresherApp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    return updater::RunRefresher(std::vector<std::string>(argv + 1, argv + argc));
}
