// The reference of the notifier's start-up benchmark: a bare Qt Widgets program that shows a
// frameless 422 x 282 window and, once it is shown, creates the file given.
//   bare_notifier_window <file>
#include <QApplication>
#include <QFile>
#include <QWidget>

namespace {

class Window : public QWidget {
public:
    explicit Window(QString marker) : marker_(std::move(marker)) {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        setFixedSize(422, 282);
    }

protected:
    void showEvent(QShowEvent*) override { QFile(marker_).open(QIODevice::WriteOnly); }

private:
    QString marker_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    QApplication application(argc, argv);
    Window window(QString::fromLocal8Bit(argv[1]));
    window.show();
    return application.exec();
}
