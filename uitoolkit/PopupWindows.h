#pragma once

#include <QRegion>

#include <string>

#include "uitoolkit/DaviraBaseDialog.h"

namespace uitoolkit {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = platform::IDCANCEL;

// Shared look of both pop-up bases: the title on the dark strip.
void DrawPopupTitle(gui::Canvas& canvas, const std::string& title);
// Centres a top-level window on its owner (on the screen without one).
void CentreOnOwner(QWidget* window, QWidget* owner);
// The shape of the message-style pop-ups: a rectangle with rounded corners.
QRegion RoundedRegion(int width, int height, int radius);
inline constexpr int kPopupCornerRadius = 5;
// The frame of the message-style pop-ups: dark border, light body, green button band at the
// bottom, the title bar picture (stretched to the width) with the title.
void DrawMessageFrame(gui::Canvas& canvas, int width, int height, const QImage& title_bar, const std::string& title);
// The title bar picture of the message-style pop-ups, stretched to `width`.
QImage PopupTitleBar(int width);

// A pop-up whose size its subclass computes: dark frame, title bar, close button (command 2),
// dragged by the top 30 pixels.
class CPopupWindow : public CDaviraBaseDialog {
public:
    explicit CPopupWindow(QWidget* owner);
    void SetTitle(std::string title) { title_ = std::move(title); }
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas&) override {}

    QWidget* owner_;
    CDaviraImageItem closeButton;
    CDaviraTextItem messageItem;
    std::string title_;
};

// A pop-up shaped by its background (picture 125 widened to 491 pixels), with a close button
// and the title; dragged by the top 30 pixels.
class CPopupBoxDialog : public CDaviraBaseDialog {
public:
    static constexpr int kWidth = 491;

    explicit CPopupBoxDialog(QWidget* owner);
    void SetTitle(std::string title) { title_ = std::move(title); }
    const std::string& Title() const { return title_; }
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

protected:
    void OnInitDialog() override;
    // The background and the close button, the box's own content, then the title.
    void OnDraw(gui::Canvas& canvas) override;
    virtual void DrawContent(gui::Canvas&) {}

    QWidget* owner_;
    QImage background_;
    CDaviraImageItem closeButton;
    std::string title_;
};

// A short notice on picture 144 over its owner that goes by itself after 3.5 s. It takes no
// input: the mouse and the keys reach the windows below it, so nothing the user does meanwhile
// is lost.
class CToastWnd : public gui::Window {
public:
    static constexpr int kLifetimeMs = 3500;
    static constexpr gui::WPARAM kTimerId = 101;

    CToastWnd(std::string text, QWidget* owner, int lifetime_ms = kLifetimeMs);
    ~CToastWnd() override;
    // Shows a toast that deletes itself when its time is up; returns it (for tests).
    static CToastWnd* Show(std::string text, QWidget* owner, int lifetime_ms = kLifetimeMs);
    // The toast that shows, if any.
    static CToastWnd* Current();
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;
    const std::string& Text() const { return text_; }

protected:
    void OnInitDialog() override;
    void OnPaint(gui::Canvas& canvas) override;

private:
    std::string text_;
    QWidget* owner_;
    int lifetime_ms_;
    QImage picture_;
    bool self_owned_ = false;  // made by Show: deletes itself when its time is up
};

// The suite's message box: a title, a message that sizes the window, OK or OK and Cancel (and
// a third choice for a question that has one). One is open at a time: opening another closes
// it with IDOK.
class CMessageWindow : public CPopupWindow {
public:
    static constexpr int kTextWidth = 280;
    static constexpr int kMinTextHeight = 109;
    static constexpr int kThirdChoice = 3;
    static constexpr int kOptionCommand = 4;

    CMessageWindow(std::string title, QWidget* owner, std::string message, bool two_buttons);
    ~CMessageWindow() override;

    // The open message window, or null.
    static CMessageWindow* Open();
    void SetMessageText(std::string text);
    const std::string& MessageText() const { return messageItem.text; }
    void EnableMessageButtons(bool enabled);
    bool MessageButtonsEnabled() const { return okButton.state != kDisabled; }
    // Before the window opens: the words of OK and Cancel, and a third button left of OK that
    // ends the window with kThirdChoice (none when empty).
    void SetChoices(std::string ok, std::string cancel, std::string third = {});
    // Before the window opens: a box to tick under the message ("the same for the others"),
    // which a click on it or its text turns on and off.
    void SetOption(std::string text) { option_.text = std::move(text); }
    bool OptionTicked() const { return optionTicked_; }
    const RECT& OptionPlace() const { return option_.rect; }
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;

private:
    void LayOutMessage();

    bool one_button_;
    std::string okText_, cancelText_, thirdText_;
    CDaviraImageItem okButton;
    CDaviraImageItem cancelButton;
    CDaviraImageItem thirdButton;
    CDaviraTextItem option_;
    bool optionTicked_ = false;
    QImage checkStrip_;
    QImage titleBar_;
};

}  // namespace uitoolkit
