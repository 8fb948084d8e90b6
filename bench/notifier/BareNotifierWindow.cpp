// The reference of the notifier's start-up benchmark: a bare Qt Widgets program that shows a
// frameless 422 x 282 window with the notifier's texts in the notifier's fonts (laid out before
// it is shown, drawn when it paints) and, once it is shown, creates the file given.
//   bare_notifier_window <file> <face> <small pixel size> <large pixel size> <title> <large text> <text>... <button text>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <vector>

namespace {

QFont FontOf(const QString& face, int pixels) {
    QFont font;
    font.setFamilies({face, "Microsoft YaHei", "Noto Sans CJK SC", "Noto Sans", "DejaVu Sans"});
    font.setPixelSize(pixels);
    font.setWeight(QFont::Medium);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

class Window : public QWidget {
public:
    Window(QString marker, const QFont& small, const QFont& large, QStringList texts)
        : marker_(std::move(marker)), small_(small), large_(large), texts_(std::move(texts)) {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        setFixedSize(422, 282);
        // Where each text goes, as the notifier measures its own before it shows.
        int top = 40;
        for (int index = 0; index < texts_.size(); ++index) {
            const QFontMetrics metrics(index == 1 ? large_ : small_);
            places_.push_back(QRect(QPoint(150, top), metrics.size(Qt::TextSingleLine, texts_[index])));
            top = places_.back().bottom() + 9;
        }
    }

protected:
    void showEvent(QShowEvent*) override { QFile(marker_).open(QIODevice::WriteOnly); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(243, 243, 243));
        for (int index = 0; index < texts_.size(); ++index) {
            painter.setFont(index == 1 ? large_ : small_);
            painter.drawText(places_[static_cast<std::size_t>(index)], Qt::AlignLeft, texts_[index]);
        }
    }

private:
    QString marker_;
    QFont small_, large_;
    QStringList texts_;
    std::vector<QRect> places_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    QApplication application(argc, argv);
    const QString face = QString::fromUtf8(argv[2]);
    QStringList texts;
    for (int index = 5; index < argc; ++index) texts << QString::fromUtf8(argv[index]);
    Window window(QString::fromLocal8Bit(argv[1]), FontOf(face, std::atoi(argv[3])), FontOf(face, std::atoi(argv[4])), texts);
    window.show();
    return application.exec();
}
