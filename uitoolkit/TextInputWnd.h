#pragma once

#include <QImage>

#include <functional>
#include <string>

#include "uitoolkit/PopupWindows.h"

class QLineEdit;

namespace uitoolkit {

// Asks for one line of text (a name): a prompt, a text field, OK and Cancel. `check` tells why
// a text cannot be taken (a string number shown under the field; 0: it can), so the window
// stays open until the text is one the caller can use or the user cancels.
class CTextInputWnd : public CPopupWindow {
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 200;

    CTextInputWnd(std::string title, QWidget* owner, std::string prompt, std::string text, std::function<int(const std::string&)> check);
    ~CTextInputWnd() override;

    // The open input window, or null.
    static CTextInputWnd* Open();
    // What the field holds.
    std::string Text() const;
    void SetText(const std::string& text);
    // Why the last OK was not taken, as shown (empty: nothing).
    const std::string& Refusal() const { return refusal_.text; }

    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;

private:
    std::string prompt_, initial_;
    std::function<int(const std::string&)> check_;
    QLineEdit* field_ = nullptr;
    CDaviraImageItem okButton, cancelButton;
    CDaviraTextItem refusal_;
    QImage titleBar_;
};

}  // namespace uitoolkit
