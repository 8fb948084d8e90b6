#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <array>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/WindowMessages.h"
#include "platform/gui/Canvas.h"

class QScrollBar;

namespace gui {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

class Window;
using HWND = Window*;

// The head of every WM_NOTIFY record (lparam points to it; controls append their fields).
struct NMHDR {
    HWND hwndFrom = nullptr;
    std::uintptr_t idFrom = 0;
    std::int32_t code = 0;
};

// A window that is driven by numbered messages, as the suite's windows are: every message,
// whether sent, posted, from a timer or translated from the desktop's input, reaches
// WindowProc. Windows live on the UI thread; other threads reach them only through
// SendMessage (which waits for the answer) and PostMessage.
class Window : public QWidget {
public:
    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    // By default WM_CLOSE (the desktop's close: Alt+F4, the taskbar) ends a modal run with
    // IDCANCEL, or hides the window; everything else is ignored.
    virtual LRESULT WindowProc(std::uint32_t message, WPARAM wparam, LPARAM lparam);

    // Timers deliver WM_TIMER with the id in wparam until killed.
    void SetTimer(WPARAM id, int interval_ms);
    void KillTimer(WPARAM id);

    // Runs the window's initialisation once (DoModal does it before showing the window).
    void Initialise();
    // Runs the window modally: shows it and returns the code given to EndDialog. Only the
    // modal owner (when there is one) is disabled meanwhile, as a modal dialog does.
    int DoModal();
    void SetModalOwner(QWidget* owner) { modal_owner_ = owner; }
    void EndDialog(int code);
    // Ends, with `code`, every modal loop that runs inside this window's (the windows opened
    // modally while this one is): a loop returns only after the ones inside it have, so a
    // window that ends while they run needs them gone first.
    void EndModalLoopsInside(int code);
    bool InModalLoop() const { return modal_loop_ != nullptr; }

    // Repaints the rectangle (the whole window when none) at the next paint.
    void Invalidate(const RECT* rect = nullptr);
    enum class Cursor { Arrow, Hand, SizeColumn };
    void SetCursorShape(Cursor cursor);

    // The id a control reports to its parent (WM_NOTIFY's idFrom).
    void SetDlgCtrlID(std::uintptr_t id) { control_id_ = id; }
    std::uintptr_t GetDlgCtrlID() const { return control_id_; }
    // Enables or disables the window (its children follow); it sees WM_ENABLE.
    void EnableWindow(bool enabled) { setEnabled(enabled); }
    // Whether the window gets WM_LBUTTONDBLCLK / WM_RBUTTONDBLCLK (the class style
    // CS_DBLCLKS); without, the second press of a double click is a plain press.
    void SetDoubleClicks(bool on) { double_clicks_ = on; }
    // Keyboard focus to this window.
    void SetFocus();

    // Scroll bars (platform::SB_HORZ, SB_VERT), shown while the range exceeds the page. A
    // request (line, page, top, bottom, thumb) arrives as WM_HSCROLL / WM_VSCROLL; the
    // position moves only when the window sets it.
    void SetScrollInfo(int bar, int maximum, int page, int position);
    int GetScrollPos(int bar) const;
    void SetScrollPos(int bar, int position);
    // A frame of this many pixels on every side that the client area leaves out.
    void SetNonClientFrame(int pixels);
    // The client area: inside the frame, without the shown scroll bars.
    RECT ClientRect() const;
    // Starts moving the window with the mouse, as a drag on a title bar would (virtual: a
    // window may move itself otherwise).
    virtual void StartCaptionDrag();

protected:
    // The window's own set-up: items, sizes, position.
    virtual void OnInitDialog() {}
    // Paints the whole client area into an off-screen buffer that is then shown.
    virtual void OnPaint(Canvas& canvas);

    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The desktop's input arrives as WM_MOUSEMOVE, the button messages (WM_LBUTTONDOWN ...
    // WM_RBUTTONDBLCLK) and WM_KEYDOWN with Windows key codes.
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A key-down seen before it is dispatched as WM_KEYDOWN: true swallows it.
    virtual bool PreTranslateKeyDown(WPARAM key) {
        (void)key;
        return false;
    }
    // The other buttons, double clicks (WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK) and the wheel
    // (WM_MOUSEWHEEL, the delta in wparam's high word, the client position in lparam).
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A right click (or the menu key) arrives as WM_CONTEXTMENU with the position.
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The pointer leaving arrives as WM_MOUSELEAVE, the window losing activation as
    // WM_KILLFOCUS, getting the keyboard focus as WM_SETFOCUS, the desktop's close as WM_CLOSE
    // (the window decides; Qt closes nothing).
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::map<WPARAM, int> timers_;  // our id -> Qt's id
    QEventLoop* modal_loop_ = nullptr;
    QWidget* modal_owner_ = nullptr;
    bool initialised_ = false;
    std::uintptr_t control_id_ = 0;
    int frame_ = 0;
    std::array<QScrollBar*, 2> bars_{};
    void PlaceScrollBars();
    void DispatchButton(QMouseEvent* event);
    struct Press {
        Qt::MouseButton button = Qt::NoButton;
        quint64 timestamp = 0;
        QPointF position;
        bool was_double = false;
    };
    Press last_press_;
    bool double_sent_ = false;
    bool double_clicks_ = false;
    bool BarShown(int bar) const;
};

// While one lives on the UI thread, no handler of ours runs: posted and sent messages, posted
// calls and whatever goes through RunWhenNotHeld wait, and window timers skip their turns. Once
// the last hold ends, what waited runs in its order, ahead of anything that comes later. A wait
// for another process's answer that must keep the event loop running holds, so that no handler
// runs inside the one that waits.
class MessageHold {
public:
    MessageHold();
    ~MessageHold();
    MessageHold(const MessageHold&) = delete;
    MessageHold& operator=(const MessageHold&) = delete;
};
bool MessagesHeld();
// Runs `call` now on the UI thread or, while messages are held, once the hold ends; not at all
// when `context` is gone by then.
void RunWhenNotHeld(QObject* context, std::function<void()> call);

// Runs call(*window) on the UI thread, unless the window is gone by then: how a worker
// reports to one particular window. Any thread may post; the pointer must have been taken
// on the UI thread (while the window surely lived).
template <typename W, typename F>
void PostCall(const QPointer<W>& window, F call) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [window, call = std::move(call)]() mutable {
            if (window) RunWhenNotHeld(window, [window, call = std::move(call)]() mutable { call(*window); });
        },
        Qt::QueuedConnection);
}

// Whether Shift is held now (GetKeyState of VK_SHIFT).
bool ShiftHeld();

// Runs at once on the UI thread; from another thread it waits until the UI thread (also
// inside a modal loop) has handled it. 0 when the window is gone.
LRESULT SendMessage(HWND window, std::uint32_t message, WPARAM wparam, LPARAM lparam);

class SentReply;
// SendMessage from another thread in two steps: posted by PostForAnswer, its answer waited
// for by Wait (0 when the window went away, or its queued messages were removed, before it
// was handled). For a sender that must post under a lock of its own but never wait under it.
class PendingAnswer {
public:
    explicit PendingAnswer(std::shared_ptr<SentReply> reply) : reply_(std::move(reply)) {}
    LRESULT Wait() const;

private:
    std::shared_ptr<SentReply> reply_;
};
PendingAnswer PostForAnswer(HWND window, std::uint32_t message, WPARAM wparam, LPARAM lparam);
// Queues the message for the window's thread and returns at once.
bool PostMessage(HWND window, std::uint32_t message, WPARAM wparam, LPARAM lparam);

bool OnUiThread();
// Windows are touched only on the UI thread; anything else is a bug that must not pass quietly.
void AssertUiThread(const char* what);

}  // namespace gui
