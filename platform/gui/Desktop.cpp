/*
 * Wraps Qt's window states, file dialogs and tray icon in plain functions that take and return
 * std::string. The Choose functions and OpenWithDesktop go through Seam(), which checks the thread
 * and picks the current DialogSeam: the built-in DesktopDialogs until SetDialogSeam installs
 * another. DesktopDialogs turns the filters into Qt's form with QtFileFilter and the strings into
 * QString and back. The window functions and TrayIcon call Qt directly, past the seam.
 */
#include "platform/gui/Desktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QUrl>

#include <algorithm>
#include <vector>

#include "platform/gui/Window.h"

namespace gui {

void ShowWindow(QWidget* window, ShowCommand command) {
    AssertUiThread("ShowWindow");
    switch (command) {
        case ShowCommand::Hide: window->hide(); break;
        case ShowCommand::Show: window->show(); break;
        case ShowCommand::Minimise: window->showMinimized(); break;
        case ShowCommand::Maximise: window->showMaximized(); break;
        case ShowCommand::Restore: window->showNormal(); break;
    }
}

bool IsMinimised(const QWidget* window) { return window->isMinimized(); }
bool IsMaximised(const QWidget* window) { return window->isMaximized(); }

void SetTopMost(QWidget* window, bool top_most) {
    AssertUiThread("SetTopMost");
    // Read before the flag changes, because afterwards the window would report itself hidden; a
    // window hidden before stays hidden.
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, top_most);
    if (visible) window->show();  // changing flags hides a shown window
}

// Meant for a window not shown yet: changing the flag hides a shown one, and nothing here shows it
// again.
void SetToolWindow(QWidget* window) {
    AssertUiThread("SetToolWindow");
    window->setWindowFlag(Qt::Tool, true);
}

void BringToFront(QWidget* window) {
    AssertUiThread("BringToFront");
    window->raise();
    window->activateWindow();
}

// Splits at each '|' and joins the pairs again: "Images|*.png;*.jpg||" gives the parts "Images",
// "*.png;*.jpg", "" and "", and so "Images (*.png *.jpg)". A filter without a '|' is a single
// part, so no pair is formed and it is returned unchanged.
std::string QtFileFilter(const std::string& filter) {
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
        const std::size_t bar = filter.find('|', at);
        parts.push_back(filter.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    std::string qt;
    // The bound i + 1 leaves out a last text that has no patterns after it; an empty text ends the
    // list even if more parts follow.
    for (std::size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) {
        std::string patterns = parts[i + 1];
        std::replace(patterns.begin(), patterns.end(), ';', ' ');
        if (!qt.empty()) qt += ";;";
        // Qt takes the patterns from the parentheses of the entry's text.
        qt += parts[i].find('(') == std::string::npos ? parts[i] + " (" + patterns + ")" : parts[i];
    }
    return qt.empty() ? filter : qt;
}

namespace {

// The desktop's own dialogs and programs.
class DesktopDialogs final : public DialogSeam {
public:
    std::string ChooseFile(QWidget* owner, const std::string& title, const std::string& filter) override {
        return QFileDialog::getOpenFileName(owner, QString::fromStdString(title), {}, QString::fromStdString(QtFileFilter(filter))).toStdString();
    }
    std::vector<std::string> ChooseFiles(QWidget* owner, const std::string& title, const std::string& filter) override {
        std::vector<std::string> files;
        for (const QString& file :
             QFileDialog::getOpenFileNames(owner, QString::fromStdString(title), {}, QString::fromStdString(QtFileFilter(filter))))
            files.push_back(file.toStdString());
        return files;
    }
    std::string ChooseFolder(QWidget* owner, const std::string& title, const std::string& start) override {
        return QFileDialog::getExistingDirectory(owner, QString::fromStdString(title), QString::fromStdString(start)).toStdString();
    }
    std::string ChooseSaveFile(QWidget* owner, const std::string& title, const std::string& filter,
                               const std::string& suggested_path) override {
        return QFileDialog::getSaveFileName(owner, QString::fromStdString(title), QString::fromStdString(suggested_path),
                                            QString::fromStdString(QtFileFilter(filter)))
            .toStdString();
    }
    bool OpenWithDesktop(const std::string& url_or_path) override {
        const QString text = QString::fromStdString(url_or_path);
        // The text "://" alone decides: with it the string is parsed as an address, without it
        // "/tmp/a.txt" becomes a file URL, so paths need no scheme from the caller.
        const QUrl url = text.contains("://") ? QUrl(text) : QUrl::fromLocalFile(text);
        return QDesktopServices::openUrl(url);
    }
};

DialogSeam& TheDesktop() {
    static DesktopDialogs desktop;
    return desktop;
}

// Returns a reference to the static pointer itself, so that SetDialogSeam can assign through it.
DialogSeam*& CurrentSeam() {
    static DialogSeam* seam = &TheDesktop();
    return seam;
}

DialogSeam& Seam() {
    AssertUiThread("dialog");
    return *CurrentSeam();
}

}  // namespace

// The seam is not owned: it must live until another one replaces it. Passing the returned pointer
// back in restores the earlier state, which lets replacements nest.
DialogSeam* SetDialogSeam(DialogSeam* seam) {
    DialogSeam* previous = CurrentSeam();
    CurrentSeam() = seam ? seam : &TheDesktop();
    return previous;
}

std::string ChooseFile(QWidget* owner, const std::string& title, const std::string& filter) {
    return Seam().ChooseFile(owner, title, filter);
}

std::vector<std::string> ChooseFiles(QWidget* owner, const std::string& title, const std::string& filter) {
    return Seam().ChooseFiles(owner, title, filter);
}

std::string ChooseFolder(QWidget* owner, const std::string& title, const std::string& start) {
    return Seam().ChooseFolder(owner, title, start);
}

std::string ChooseSaveFile(QWidget* owner, const std::string& title, const std::string& filter, const std::string& suggested_path) {
    return Seam().ChooseSaveFile(owner, title, filter, suggested_path);
}

bool OpenWithDesktop(const std::string& url_or_path) { return Seam().OpenWithDesktop(url_or_path); }

struct TrayIcon::Impl {
    QSystemTrayIcon icon;
};

TrayIcon::TrayIcon(const QImage& icon, const std::string& tip, std::function<void()> on_click) : impl_(std::make_unique<Impl>()) {
    AssertUiThread("TrayIcon");
    impl_->icon.setIcon(QIcon(QPixmap::fromImage(icon)));
    impl_->icon.setToolTip(QString::fromStdString(tip));
    // Every activation reason counts as a click, and an empty on_click is allowed. The connection
    // holds the callback and ends with the icon, so whatever the callback captured must live as
    // long as the TrayIcon.
    QObject::connect(&impl_->icon, &QSystemTrayIcon::activated, [on_click = std::move(on_click)](QSystemTrayIcon::ActivationReason) {
        if (on_click) on_click();
    });
    // Asked once, here: a notification area that appears later does not make the icon show.
    if (QSystemTrayIcon::isSystemTrayAvailable()) impl_->icon.show();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
TrayIcon::~TrayIcon() = default;

bool TrayIcon::Shown() const { return impl_->icon.isVisible(); }

void TrayIcon::SetTip(const std::string& tip) { impl_->icon.setToolTip(QString::fromStdString(tip)); }

}  // namespace gui
