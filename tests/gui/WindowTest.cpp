/*
 * Checks how a gui::Window gets its messages: sent directly, posted, from timers, from a worker
 * thread and from Qt's mouse, wheel and key events. Each message lands in RecordingWindow's list,
 * which the tests compare with what they fed in. Posted messages, timers and sends from another
 * thread need a running event loop, so those tests turn it with ProcessUntil or DoModal before
 * they look; a send on the window's own thread and QCoreApplication::sendEvent are done when they
 * return. Modal loops are checked by the code DoModal returns, also when one runs inside another.
 */
#include "platform/gui/Window.h"

#include <gtest/gtest.h>

#include "tests/support/ProcessEvents.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using testsupport::ProcessUntil;

using gui::LPARAM;
using gui::LRESULT;
using gui::WPARAM;

// Numbers above WM_USER are left to a program's own use, so neither constant can be taken for a
// desktop message that arrives in between.
constexpr std::uint32_t kTestMessage = platform::WM_USER + 1;
constexpr std::uint32_t kEndMessage = platform::WM_USER + 2;

// Equality compares all four fields, so an expected value that ends in true also demands that the
// message ran on the UI thread.
struct Received {
    std::uint32_t message;
    WPARAM wparam;
    LPARAM lparam;
    bool on_ui_thread;
    bool operator==(const Received&) const = default;
};

class RecordingWindow : public gui::Window {
public:
    // The message is written down before it is acted on, so the end message is in the list too.
    // The answer is twice wparam: 21 gives 42 and 5 gives 10, which tells a handled send from one
    // that only returned 0.
    LRESULT WindowProc(std::uint32_t message, WPARAM wparam, LPARAM lparam) override {
        received.push_back({message, wparam, lparam, gui::OnUiThread()});
        if (message == kEndMessage) EndDialog(static_cast<int>(wparam));
        return static_cast<LRESULT>(wparam) * 2;
    }
    // No lock guards the list: the tests read it on the UI thread and rely on WindowProc running
    // there, even for a worker's send.
    std::vector<Received> received;
};

TEST(WindowTest, SendRunsAtOncePostRunsLaterInOrder) {
    RecordingWindow window;
    EXPECT_EQ(gui::SendMessage(&window, kTestMessage, 21, -3), 42);
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_TRUE(gui::PostMessage(&window, kTestMessage, 1, 0));
    EXPECT_TRUE(gui::PostMessage(&window, kTestMessage, 2, 0));
    EXPECT_EQ(window.received.size(), 1u);  // not yet
    // One sent message plus two posted ones make three; the posted ones had to wait for this loop
    // to turn.
    ASSERT_TRUE(ProcessUntil([&] { return window.received.size() == 3; }));
    EXPECT_EQ(window.received[1], (Received{kTestMessage, 1, 0, true}));
    EXPECT_EQ(window.received[2], (Received{kTestMessage, 2, 0, true}));
    EXPECT_EQ(gui::SendMessage(nullptr, kTestMessage, 1, 0), 0);
}

TEST(WindowTest, TimersDeliverTheirIdUntilKilled) {
    RecordingWindow window;
    window.SetTimer(52, 10);
    // Two ticks show that the timer repeats and does not fire just once.
    ASSERT_TRUE(ProcessUntil([&] { return window.received.size() >= 2; }));
    EXPECT_EQ(window.received[0], (Received{platform::WM_TIMER, 52, 0, true}));
    window.KillTimer(52);
    // Counted after the kill. The 100 ms that follow have room for about ten more ticks of a 10 ms
    // timer, so a timer still running would change the count.
    const auto count = window.received.size();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(window.received.size(), count);
}

TEST(WindowTest, AWorkersSendWaitsForTheUiThreadInsideAModalLoop) {
    RecordingWindow window;
    std::atomic<LRESULT> answer{0};
    std::thread worker([&] {
        answer = gui::SendMessage(&window, kTestMessage, 5, 0);
        // Starts only after the first send has returned, so the answer is stored before the loop
        // can end. The 7 travels as wparam into EndDialog and comes back from DoModal.
        gui::SendMessage(&window, kEndMessage, 7, 0);  // ends the modal loop
    });
    // The loop must run before the join: the worker is blocked in its send until this thread
    // handles it, and joining first would leave each waiting for the other.
    const int code = window.DoModal();
    worker.join();
    EXPECT_EQ(code, 7);
    EXPECT_EQ(answer.load(), 10);
    // The desktop's own messages (activation, the pointer) may come between.
    std::erase_if(window.received, [](const Received& r) { return r.message != kTestMessage && r.message != kEndMessage; });
    ASSERT_EQ(window.received.size(), 2u);
    EXPECT_TRUE(window.received[0].on_ui_thread);
}

// A window that ends while windows opened inside its modal loop still run (the main window
// closed during a task's box, from the close question) ends them first and returns: a loop
// exited alone would wait for the ones inside it.
TEST(WindowTest, EndingAWindowEndsTheModalLoopsInsideIt) {
    gui::Window outer, box, question, elsewhere;
    // A code still at -1 afterwards means that DoModal never returned.
    int box_code = -1, question_code = -1;
    // Fires once outer.DoModal below turns the loop, so the box's loop is nested in outer's.
    QTimer::singleShot(0, [&] {
        box_code = box.DoModal();
    });
    QTimer::singleShot(10, [&] {  // inside the box's loop
        // Must be set before question.DoModal, which blocks; it fires inside that third loop and
        // ends it with 1. Then only the box is left inside outer: it gets 2, and outer ends with
        // 3.
        QTimer::singleShot(0, [&] { question.EndDialog(1); });  // the user said yes
        question_code = question.DoModal();
        outer.EndModalLoopsInside(2);
        outer.EndDialog(3);
    });
    // Should the loops fail to end, this closes them after 5 s with codes the checks below reject,
    // so the test fails instead of hanging.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        box.EndDialog(-2);
        outer.EndDialog(-1);
    });
    watchdog.start(5000);
    EXPECT_EQ(outer.DoModal(), 3);
    EXPECT_EQ(question_code, 1);
    EXPECT_EQ(box_code, 2);
    EXPECT_FALSE(box.InModalLoop());
    elsewhere.EndModalLoopsInside(2);  // not in a modal loop: nothing to end
}

TEST(WindowTest, ASendToAWindowThatGoesAwayReturns) {
    auto* window = new RecordingWindow;
    std::atomic<bool> sent{false};
    // Starts at -1 so that the 0 expected below must come from SendMessage; a handled call would
    // have given 10.
    std::atomic<LRESULT> answer{-1};
    std::thread worker([&] {
        answer = gui::SendMessage(window, kTestMessage, 5, 0);
        sent = true;
    });
    // The UI thread deletes the window before it handles the waiting call.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // No events were processed during the sleep, so the worker's call is still waiting when its
    // window goes.
    delete window;
    ASSERT_TRUE(ProcessUntil([&] { return sent.load(); }));
    worker.join();
    EXPECT_EQ(answer.load(), 0);
}

}  // namespace

namespace {

// The desktop's input as Windows messages: a double click replaces the second press, the
// wheel's delta keeps its sign, keys take their virtual codes.
TEST(WindowInputTest, ButtonsWheelAndKeysArriveAsWindowsMessages) {
    RecordingWindow window;
    window.resize(100, 100);
    window.SetDoubleClicks(true);
    // Sends one mouse event at a fixed point. The timestamp is given by hand, so the time between
    // clicks does not depend on how fast the test runs.
    auto send = [&](QEvent::Type type, Qt::MouseButton button, quint64 at) {
        QMouseEvent event(type, QPointF(10, 20), QPointF(10, 20), button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                          Qt::NoModifier);
        event.setTimestamp(at);
        QCoreApplication::sendEvent(&window, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, 1000);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, 1050);
    // The second click comes as a press and a double click with the same time, 1100; together they
    // must give one WM_LBUTTONDBLCLK, so seven events make six messages.
    send(QEvent::MouseButtonPress, Qt::LeftButton, 1100);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton, 1100);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, 1150);
    send(QEvent::MouseButtonPress, Qt::RightButton, 9000);
    send(QEvent::MouseButtonRelease, Qt::RightButton, 9050);
    std::vector<std::uint32_t> messages;
    for (const auto& r : window.received) messages.push_back(r.message);
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{platform::WM_LBUTTONDOWN, platform::WM_LBUTTONUP, platform::WM_LBUTTONDBLCLK,
                                                    platform::WM_LBUTTONUP, platform::WM_RBUTTONDOWN, platform::WM_RBUTTONUP}));
    EXPECT_EQ(window.received[0].lparam, platform::MakeLParam(10, 20));

    // Without double clicks (most windows) the second press stays a press.
    window.SetDoubleClicks(false);
    window.received.clear();
    // Far later than the clicks above, so this press cannot pair with them. The press and double
    // click at 20100 must now leave a single WM_LBUTTONDOWN.
    send(QEvent::MouseButtonPress, Qt::LeftButton, 20000);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, 20050);
    send(QEvent::MouseButtonPress, Qt::LeftButton, 20100);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton, 20100);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, 20150);
    messages.clear();
    for (const auto& r : window.received) messages.push_back(r.message);
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{platform::WM_LBUTTONDOWN, platform::WM_LBUTTONUP, platform::WM_LBUTTONDOWN,
                                                    platform::WM_LBUTTONUP}));

    window.received.clear();
    // 15 is an eighth of the usual 120 notch: small steps must arrive one by one, neither rounded
    // away nor gathered up. As a 16-bit word -15 is 65521, so the sign survives only if the word
    // is read as signed.
    for (const int delta : {15, -15, 120}) {
        QWheelEvent wheel(QPointF(5, 6), QPointF(5, 6), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&window, &wheel);
    }
    ASSERT_EQ(window.received.size(), 3u);
    EXPECT_EQ(platform::WheelDeltaOf(window.received[0].wparam), 15);
    EXPECT_EQ(platform::WheelDeltaOf(window.received[1].wparam), -15);
    EXPECT_EQ(platform::WheelDeltaOf(window.received[2].wparam), 120);

    // Plus and minus carry the keypad modifier because VK_ADD and VK_SUBTRACT are the number pad's
    // keys. A letter's code is its capital, whatever the shift state.
    struct KeyCase {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        WPARAM code;
    } keys[] = {
        {Qt::Key_Up, {}, platform::VK_UP},          {Qt::Key_PageDown, {}, platform::VK_NEXT},
        {Qt::Key_Home, {}, platform::VK_HOME},      {Qt::Key_Space, {}, platform::VK_SPACE},
        {Qt::Key_Plus, Qt::KeypadModifier, platform::VK_ADD}, {Qt::Key_Minus, Qt::KeypadModifier, platform::VK_SUBTRACT},
        {Qt::Key_A, {}, 'A'},
    };
    for (const auto& k : keys) {
        window.received.clear();
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers);
        QCoreApplication::sendEvent(&window, &press);
        // The list is emptied for each key, so this also shows that one press gives exactly one
        // message.
        ASSERT_EQ(window.received.size(), 1u);
        EXPECT_EQ(window.received[0].message, platform::WM_KEYDOWN);
        EXPECT_EQ(window.received[0].wparam, k.code) << k.key;
    }
}

}  // namespace
