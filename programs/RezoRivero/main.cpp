#include <QApplication>

#include "notifier/RezoRiveroApp.h"

// No arguments are read.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    return notifier::RunRezoRivero();
}
