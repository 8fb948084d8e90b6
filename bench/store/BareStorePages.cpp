// The reference of the start-up benchmark: a bare Qt program with two web views that load the
// two addresses given, as RiderIruv's store pages do (hidden, in a shown window).
//   bare_store_pages <game centre address> <app market address>
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication application(argc, argv);
    QWidget window;
    window.resize(1020, 700);
    for (const char* address : {argv[1], argv[2]}) {
        auto* view = new QWebEngineView(&window);
        view->setGeometry(1, 87, 1018, 582);
        view->load(QUrl(QString::fromUtf8(address)));
        view->hide();
    }
    window.show();
    return application.exec();
}
