#pragma once

#include <QEventLoop>
#include <QWidget>

#include <cstdint>
#include <map>

#include "platform/WindowMessages.h"
#include "platform/gui/Canvas.h"

namespace gui {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

class Window;
using HWND = Window*;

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
    bool InModalLoop() const { return modal_loop_ != nullptr; }

    // Repaints the rectangle (the whole window when none) at the next paint.
    void Invalidate(const RECT* rect = nullptr);
    enum class Cursor { Arrow, Hand, SizeColumn };
    void SetCursorShape(Cursor cursor);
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
    // The desktop's input arrives as WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP and WM_KEYDOWN.
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A right click (or the menu key) arrives as WM_CONTEXTMENU with the position.
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The pointer leaving arrives as WM_MOUSELEAVE, the window losing activation as
    // WM_KILLFOCUS, the desktop's close as WM_CLOSE (the window decides; Qt closes nothing).
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::map<WPARAM, int> timers_;  // our id -> Qt's id
    QEventLoop* modal_loop_ = nullptr;
    QWidget* modal_owner_ = nullptr;
    bool initialised_ = false;
};

// Runs at once on the UI thread; from another thread it waits until the UI thread (also
// inside a modal loop) has handled it. 0 when the window is gone.
LRESULT SendMessage(HWND window, std::uint32_t message, WPARAM wparam, LPARAM lparam);
// Queues the message for the window's thread and returns at once.
bool PostMessage(HWND window, std::uint32_t message, WPARAM wparam, LPARAM lparam);

bool OnUiThread();
// Windows are touched only on the UI thread; anything else is a bug that must not pass quietly.
void AssertUiThread(const char* what);

}  // namespace gui
