#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gui {

// Show commands of top-level windows.
enum class ShowCommand { Hide, Show, Minimise, Maximise, Restore };
void ShowWindow(QWidget* window, ShowCommand command);
bool IsMinimised(const QWidget* window);
bool IsMaximised(const QWidget* window);
void SetTopMost(QWidget* window, bool top_most);
// A window that keeps off the task bar, as a tool window does.
void SetToolWindow(QWidget* window);
void BringToFront(QWidget* window);

// Everything the suite asks of the desktop's own dialogs and programs goes through one seam:
// the desktop's by default; tests put in one that answers and records, so no test ever shows
// a real dialog or starts a browser.
class DialogSeam {
public:
    virtual ~DialogSeam() = default;
    // The file dialogs; empty results when the user cancels.
    virtual std::string ChooseFile(QWidget* owner, const std::string& title, const std::string& filter) = 0;
    virtual std::vector<std::string> ChooseFiles(QWidget* owner, const std::string& title, const std::string& filter) = 0;
    virtual std::string ChooseFolder(QWidget* owner, const std::string& title, const std::string& start) = 0;
    virtual std::string ChooseSaveFile(QWidget* owner, const std::string& title, const std::string& filter,
                                       const std::string& suggested_path) = 0;
    // Opens an address with the desktop's browser, or a folder or file with its program.
    virtual bool OpenWithDesktop(const std::string& url_or_path) = 0;
};

// A file filter in the suite's form, "Image Files (*.img)|*.img||" (text, patterns separated
// by ';', pairs ending with an empty text), in Qt's form, "Image Files (*.img)" (entries
// separated by ";;"). A filter without a '|' is taken as Qt's already.
std::string QtFileFilter(const std::string& filter);

// Installs a seam (nothing: the desktop's again); returns the one it replaces.
DialogSeam* SetDialogSeam(DialogSeam* seam);

// The calls every window makes, through the current seam.
std::string ChooseFile(QWidget* owner, const std::string& title, const std::string& filter);
std::vector<std::string> ChooseFiles(QWidget* owner, const std::string& title, const std::string& filter);
std::string ChooseFolder(QWidget* owner, const std::string& title, const std::string& start);
std::string ChooseSaveFile(QWidget* owner, const std::string& title, const std::string& filter, const std::string& suggested_path);
bool OpenWithDesktop(const std::string& url_or_path);

// The notification-area icon. Where the desktop has none, it stays hidden and tells nobody:
// the program works without it.
class TrayIcon {
public:
    TrayIcon(const QImage& icon, const std::string& tip, std::function<void()> on_click);
    ~TrayIcon();
    bool Shown() const;
    void SetTip(const std::string& tip);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace gui
