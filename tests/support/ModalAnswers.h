#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

#include "uitoolkit/PopupWindows.h"

namespace testsupport {

// Runs `answer` on the modal window that `open` finds, once its loop runs (a test cannot
// answer a modal window from inside the call that opens it).
template <typename Window>
void AnswerWhenOpen(std::function<Window*()> open, std::function<void(Window&)> answer) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, open, answer] {
        Window* window = open();
        if (!window || !window->InModalLoop()) return;
        timer->stop();
        timer->deleteLater();
        answer(*window);
    });
    timer->start(10);
}

// The next message window that opens ends with this code.
inline void AnswerNextMessage(int code) {
    AnswerWhenOpen<uitoolkit::CMessageWindow>(uitoolkit::CMessageWindow::Open, [code](uitoolkit::CMessageWindow& window) {
        gui::PostMessage(&window, platform::WM_COMMAND, static_cast<gui::WPARAM>(code), 0);
    });
}

}  // namespace testsupport
