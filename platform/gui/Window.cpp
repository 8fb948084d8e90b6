/*
 * Gives a QWidget the manner of a Windows window: Qt's mouse, key, wheel, scroll, timer and close
 * events become message numbers with packed arguments for WindowProc. Messages from PostMessage,
 * and those sent from another thread, travel as Qt events to the UI thread and pass
 * RunWhenNotHeld, which queues them while a MessageHold exists; input events, and SendMessage on
 * the UI thread, call WindowProc at once. A sender on another thread sleeps on a SentReply until
 * the handler's result, or the loss of the message, wakes it. DoModal runs a nested event loop
 * that EndDialog ends, and ModalWindows() lists the windows in such loops.
 */
#include "platform/gui/Window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <QMetaObject>
#include <QGuiApplication>
#include <QStyleHints>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/gui/VirtualKeys.h"

namespace gui {

// The answer a thread waits for in SendMessage: given once; 0 when the message is dropped.
class SentReply {
public:
    // The first answer wins. AnswerOnTheWay gives 0 when it is destroyed, also after a handled
    // message, and done_ keeps that 0 from replacing the real result.
    void Give(LRESULT result) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (done_) return;
            done_ = true;
            result_ = result;
        }
        given_.notify_all();
    }
    // Blocks without a time limit; an answer given before the wait began is returned at once,
    // because the predicate is tested first.
    LRESULT Wait() {
        std::unique_lock<std::mutex> hold(lock_);
        given_.wait(hold, [this] { return done_; });
        return result_;
    }

private:
    std::mutex lock_;
    std::condition_variable given_;
    bool done_ = false;
    LRESULT result_ = 0;
};

namespace {

// Held by the message on its way: when the last holder goes unanswered (the window went
// away), the sender goes on with 0.
struct AnswerOnTheWay {
    explicit AnswerOnTheWay(std::shared_ptr<SentReply> to) : reply(std::move(to)) {}
    ~AnswerOnTheWay() { reply->Give(0); }
    std::shared_ptr<SentReply> reply;
};

// A posted message (or one sent from another thread), delivered to WindowProc on the
// window's thread.
class MessageEvent : public QEvent {
public:
    // The type number is registered once, on first use; the static's initialisation is
    // thread-safe, which matters because PostMessage may construct the first event on another
    // thread.
    static QEvent::Type Kind() {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    MessageEvent(std::uint32_t message, WPARAM wparam, LPARAM lparam, std::shared_ptr<AnswerOnTheWay> answer = nullptr)
        : QEvent(Kind()), message_(message), wparam_(wparam), lparam_(lparam), answer_(std::move(answer)) {}
    std::uint32_t message_;
    WPARAM wparam_;
    LPARAM lparam_;
    std::shared_ptr<AnswerOnTheWay> answer_;
};

// What waited through a hold, posted again once it ended.
struct HeldCall {
    // Empties itself when the object dies, so a call that waited for it is dropped instead of run.
    QPointer<QObject> context;
    std::function<void()> call;
};

// Counts the MessageHold objects alive, so holds may nest; messages flow again only when it is
// back at 0.
int hold_depth = 0;  // UI thread only

std::deque<HeldCall>& HeldCalls() {
    static std::deque<HeldCall> calls;
    return calls;
}

class HeldCallEvent : public QEvent {
public:
    static QEvent::Type Kind() {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    explicit HeldCallEvent(HeldCall held) : QEvent(Kind()), held_(std::move(held)) {}
    HeldCall held_;
};

// Receives the calls a finished hold released. It goes through RunWhenNotHeld again because a new
// hold may have begun before the event arrived; the call then waits once more.
class HeldCallRunner : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() != HeldCallEvent::Kind()) return QObject::event(event);
        auto& held = static_cast<HeldCallEvent*>(event)->held_;
        if (held.context) RunWhenNotHeld(held.context, std::move(held.call));
        return true;
    }
};

}  // namespace

MessageHold::MessageHold() {
    AssertUiThread("MessageHold");
    ++hold_depth;
}

MessageHold::~MessageHold() {
    // Only the end of the outermost hold releases anything.
    if (--hold_depth > 0) return;
    static auto* runner = new HeldCallRunner;  // lives as long as the process
    std::deque<HeldCall> calls;
    // The calls are posted, not run here, so the code that held them finishes first. High priority
    // puts them before ordinary posted events still waiting, and among themselves they keep their
    // order.
    calls.swap(HeldCalls());
    for (auto& held : calls) QCoreApplication::postEvent(runner, new HeldCallEvent(std::move(held)), Qt::HighEventPriority);
}

bool MessagesHeld() { return hold_depth > 0; }

// Without a hold the call runs before this returns, so the caller must expect its effects at once.
// A null context drops the call.
void RunWhenNotHeld(QObject* context, std::function<void()> call) {
    AssertUiThread("RunWhenNotHeld");
    if (hold_depth > 0)
        HeldCalls().push_back({context, std::move(call)});
    else if (context)
        call();
}

// False as well while no application object exists, so the assertions below also fail before it is
// created.
bool OnUiThread() { return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread(); }

void AssertUiThread(const char* what) {
    if (!OnUiThread()) qFatal("%s called off the UI thread", what);
}

Window::Window(QWidget* parent) : QWidget(parent) {
    AssertUiThread("Window::Window");
    setMouseTracking(true);  // moves arrive without a pressed button too
}

Window::~Window() {
    if (modal_loop_) modal_loop_->exit(0);
}

// The default handling. Closing a modal window ends its loop with IDCANCEL; any other is only
// hidden, not destroyed, and can be shown again.
LRESULT Window::WindowProc(std::uint32_t message, WPARAM, LPARAM) {
    if (message == platform::WM_CLOSE) {
        if (modal_loop_)
            EndDialog(platform::IDCANCEL);
        else
            hide();
    }
    return 0;
}

void Window::SetTimer(WPARAM id, int interval_ms) {
    AssertUiThread("SetTimer");
    // Setting an id that already runs replaces its timer; otherwise the old Qt timer would go on
    // ticking with no entry to stop it by.
    KillTimer(id);
    timers_[id] = startTimer(interval_ms);
}

void Window::KillTimer(WPARAM id) {
    AssertUiThread("KillTimer");
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    killTimer(it->second);
    timers_.erase(it);
}

void Window::timerEvent(QTimerEvent* event) {
    for (const auto& [id, qt_id] : timers_)
        if (qt_id == event->timerId()) {
            // A tick during a hold is dropped, not queued: the timer repeats, so the next one
            // follows. The return right after the handler matters, since it may call SetTimer or
            // KillTimer and change timers_ under the loop.
            if (!MessagesHeld()) WindowProc(platform::WM_TIMER, id, 0);
            return;
        }
    QWidget::timerEvent(event);
}

bool Window::event(QEvent* event) {
    if (event->type() == MessageEvent::Kind()) {
        const auto* message = static_cast<MessageEvent*>(event);
        // The message is copied because Qt deletes the event after delivery, while the call may
        // wait through a hold. Sharing the answer keeps the sender from getting 0 in that time.
        // RunWhenNotHeld checks the window before calling, so the pointer is valid when the lambda
        // starts.
        RunWhenNotHeld(this, [window = QPointer<Window>(this), message = message->message_, wparam = message->wparam_,
                              lparam = message->lparam_, answer = message->answer_] {
            const LRESULT result = window->WindowProc(message, wparam, lparam);
            if (answer) answer->reply->Give(result);
        });
        return true;
    }
    // Focus changes go straight to WindowProc, even during a hold, and Qt's own handling still
    // follows.
    if (event->type() == QEvent::WindowDeactivate) WindowProc(platform::WM_KILLFOCUS, 0, 0);
    if (event->type() == QEvent::FocusIn) WindowProc(platform::WM_SETFOCUS, 0, 0);
    return QWidget::event(event);
}

void Window::Initialise() {
    AssertUiThread("Initialise");
    if (initialised_) return;
    // Set before the call, so that an Initialise from within OnInitDialog does not start it again.
    initialised_ = true;
    OnInitDialog();
}

namespace {
// The windows whose modal loops run, outermost first.
std::vector<QPointer<Window>>& ModalWindows() {
    static std::vector<QPointer<Window>> windows;
    return windows;
}
}  // namespace

int Window::DoModal() {
    AssertUiThread("DoModal");
    Initialise();
    QEventLoop loop;
    modal_loop_ = &loop;
    ModalWindows().push_back(this);
    QPointer<QWidget> owner(modal_owner_);
    // An owner that was already disabled, perhaps by an outer modal window, must stay so
    // afterwards; only one this call disabled is enabled again.
    const bool owner_was_enabled = owner && owner->isEnabled();
    if (owner) owner->setEnabled(false);
    show();
    // Blocks here while events are still handled, until EndDialog gives the code that becomes the
    // result.
    const int code = loop.exec(QEventLoop::DialogExec);
    modal_loop_ = nullptr;
    std::erase_if(ModalWindows(), [this](const QPointer<Window>& window) { return !window || window == this; });
    hide();
    if (owner && owner_was_enabled) owner->setEnabled(true);
    return code;
}

// Only tells the loop to end: the caller runs on, and DoModal continues once control is back in
// its loop. Does nothing when no loop runs.
void Window::EndDialog(int code) {
    AssertUiThread("EndDialog");
    if (modal_loop_) modal_loop_->exit(code);
}

void Window::EndModalLoopsInside(int code) {
    AssertUiThread("EndModalLoopsInside");
    auto& windows = ModalWindows();
    const auto own = std::find(windows.begin(), windows.end(), this);
    // A window without a running modal loop has nothing inside it to end.
    if (own == windows.end()) return;
    // With loops of A, B and C running, a call on A ends B and C and leaves A's own. EndDialog
    // does not change the list; DoModal removes the entries later, so the iterators stay valid.
    for (auto inside = own + 1; inside != windows.end(); ++inside)
        if (*inside) (*inside)->EndDialog(code);
}

void Window::Invalidate(const RECT* rect) {
    AssertUiThread("Invalidate");
    // Right and bottom are exclusive, so {10, 20, 110, 50} becomes a QRect at 10, 20 of 100 by 30.
    // Painting follows later, from the event loop.
    if (rect)
        update(QRect(rect->left, rect->top, rect->Width(), rect->Height()));
    else
        update();
}

void Window::SetCursorShape(Cursor cursor) {
    switch (cursor) {
        case Cursor::Arrow: setCursor(Qt::ArrowCursor); break;
        case Cursor::Hand: setCursor(Qt::PointingHandCursor); break;
        case Cursor::SizeColumn: setCursor(Qt::SplitHCursor); break;
    }
}

void Window::StartCaptionDrag() {
    // The desktop does the moving; there is no handle before the top-level window has its native
    // one.
    if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
}

void Window::OnPaint(Canvas&) {}

// Only the area that needs it is painted again: a progress bar that moves does not repaint
// the whole window.
void Window::paintEvent(QPaintEvent* event) {
    const QRect area = event->rect();
    // The buffer is in device pixels: an area of 200 by 50 at ratio 2 needs 400 by 100. With the
    // ratio set on it, drawing still counts in logical pixels.
    QImage buffer(area.size() * devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(devicePixelRatio());
    // A new QImage holds undefined pixels; cleared, whatever OnPaint leaves out stays transparent.
    buffer.fill(Qt::transparent);
    {
        // The block ends the canvas's painter before the buffer is drawn to the window.
        Canvas canvas(&buffer);
        // OnPaint keeps using window coordinates: for an area at 30, 40 that point lands on the
        // buffer's 0, 0.
        canvas.Painter().translate(-area.topLeft());
        canvas.SetPaintArea(area);
        OnPaint(canvas);
    }
    QPainter(this).drawImage(area.topLeft(), buffer);
}

namespace {

LPARAM PositionOf(const QPointF& position) {
    const QPoint at = position.toPoint();
    return platform::MakeLParam(at.x(), at.y());
}

WPARAM KeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    return ((buttons & Qt::LeftButton) ? platform::MK_LBUTTON : 0) | ((buttons & Qt::RightButton) ? platform::MK_RBUTTON : 0) |
           ((modifiers & Qt::ShiftModifier) ? platform::MK_SHIFT : 0);
}

WPARAM KeysOf(const QMouseEvent* event) { return KeysOf(event->buttons(), event->modifiers()); }

// The message of a button event: left or right, down, up or double click.
std::uint32_t ButtonMessage(Qt::MouseButton button, QEvent::Type type) {
    const bool left = button == Qt::LeftButton;
    // 0 stands for no message, so DispatchButton passes over the middle and other buttons.
    if (!left && button != Qt::RightButton) return 0;
    switch (type) {
        case QEvent::MouseButtonPress: return left ? platform::WM_LBUTTONDOWN : platform::WM_RBUTTONDOWN;
        case QEvent::MouseButtonRelease: return left ? platform::WM_LBUTTONUP : platform::WM_RBUTTONUP;
        case QEvent::MouseButtonDblClick: return left ? platform::WM_LBUTTONDBLCLK : platform::WM_RBUTTONDBLCLK;
        default: return 0;
    }
}

// Qt's slider actions as scroll bar requests.
std::uint32_t ScrollRequestOf(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: return platform::SB_LINEUP;
        case QAbstractSlider::SliderSingleStepAdd: return platform::SB_LINEDOWN;
        case QAbstractSlider::SliderPageStepSub: return platform::SB_PAGEUP;
        case QAbstractSlider::SliderPageStepAdd: return platform::SB_PAGEDOWN;
        case QAbstractSlider::SliderToMinimum: return platform::SB_TOP;
        case QAbstractSlider::SliderToMaximum: return platform::SB_BOTTOM;
        // Dragging the slider arrives here; SetScrollInfo has already sorted out SliderNoAction.
        default: return platform::SB_THUMBTRACK;
    }
}

}  // namespace

bool ShiftHeld() { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }

void Window::mouseMoveEvent(QMouseEvent* event) { WindowProc(platform::WM_MOUSEMOVE, KeysOf(event), PositionOf(event->position())); }

// The desktop reports a double click as press, release, press, double click, release; a
// window that takes double clicks gets, as on Windows, down, up, double click, up: the second
// press becomes the double click and Qt's own double-click event is then dropped. Any other
// window sees a second down.
void Window::DispatchButton(QMouseEvent* event) {
    QEvent::Type type = event->type();
    if (!double_clicks_) {
        if (type == QEvent::MouseButtonDblClick) return;
    } else if (type == QEvent::MouseButtonPress) {
        const auto* hints = QGuiApplication::styleHints();
        // A press right after a double click starts anew. With an interval of 400 ms, presses at
        // 0, 200 and 400 give down, double click, down: the third is near enough in time, but
        // was_double rules it out.
        const bool second = last_press_.button == event->button() && !last_press_.was_double &&
                            event->timestamp() - last_press_.timestamp < static_cast<quint64>(hints->mouseDoubleClickInterval()) &&
                            (event->position() - last_press_.position).manhattanLength() <= hints->mouseDoubleClickDistance();
        last_press_ = {event->button(), event->timestamp(), event->position(), second};
        if (second) type = QEvent::MouseButtonDblClick;
        double_sent_ = second;
    } else if (type == QEvent::MouseButtonDblClick) {
        // The flag is used up here: if the second press was already sent as a double click, Qt's
        // event is dropped. Otherwise it goes out as the double click, and the next press is kept
        // from being another.
        if (std::exchange(double_sent_, false)) return;
        last_press_.was_double = true;
    }
    if (const auto message = ButtonMessage(event->button(), type)) WindowProc(message, KeysOf(event), PositionOf(event->position()));
}

void Window::mousePressEvent(QMouseEvent* event) { DispatchButton(event); }
void Window::mouseReleaseEvent(QMouseEvent* event) { DispatchButton(event); }
void Window::mouseDoubleClickEvent(QMouseEvent* event) { DispatchButton(event); }

void Window::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // Purely horizontal scrolling has no vertical delta and sends nothing.
    if (delta == 0) return;
    WindowProc(platform::WM_MOUSEWHEEL, platform::MakeWParam(static_cast<int>(KeysOf(event->buttons(), event->modifiers())), delta),
               PositionOf(event->position()));
}

void Window::changeEvent(QEvent* event) {
    // DoModal's disabling and enabling of its owner reaches an owner of this class as WM_ENABLE
    // with 0 and 1.
    if (event->type() == QEvent::EnabledChange) WindowProc(platform::WM_ENABLE, isEnabled() ? 1 : 0, 0);
    QWidget::changeEvent(event);
}

void Window::SetFocus() {
    // A QWidget starts with NoFocus. ClickFocus lets later clicks bring the focus back while Tab
    // passes the window by; a policy already chosen is kept.
    if (focusPolicy() == Qt::NoFocus) setFocusPolicy(Qt::ClickFocus);
    setFocus(Qt::MouseFocusReason);
}

// --- scroll bars ---

void Window::SetScrollInfo(int bar, int maximum, int page, int position) {
    AssertUiThread("SetScrollInfo");
    // Slot 1 is the vertical bar, slot 0 the horizontal one. The reference lets the bar be created
    // in its slot on first use.
    QScrollBar*& scroll_bar = bars_[bar == platform::SB_VERT ? 1 : 0];
    if (!scroll_bar) {
        scroll_bar = new QScrollBar(bar == platform::SB_VERT ? Qt::Vertical : Qt::Horizontal, this);
        const std::uint32_t message = bar == platform::SB_VERT ? platform::WM_VSCROLL : platform::WM_HSCROLL;
        QObject::connect(scroll_bar, &QAbstractSlider::actionTriggered, this, [this, scroll_bar, message](int action) {
            if (action == QAbstractSlider::SliderNoAction) return;
            // Qt reports an action after moving the slider position but before changing the value.
            // From value 10, a page of 5 proposes 15: the window gets 15, and the bar stays at 10
            // unless the handler calls SetScrollPos.
            const int proposed = scroll_bar->sliderPosition();
            scroll_bar->setSliderPosition(scroll_bar->value());  // the window decides the move
            WindowProc(message, platform::MakeWParam(static_cast<int>(ScrollRequestOf(action)), proposed), 0);
        });
    }
    const QSignalBlocker quiet(scroll_bar);
    // The last position still shows a full page: maximum 100 with page 30 gives 0 to 70. The range
    // comes before the value, which Qt clamps to it, so position 90 would become 70.
    scroll_bar->setRange(0, std::max(0, maximum - page));
    scroll_bar->setPageStep(std::max(1, page));
    scroll_bar->setSingleStep(1);
    scroll_bar->setValue(position);
    const bool shown = maximum > page;
    // isVisibleTo also answers rightly while the window itself is not shown yet. Places change
    // only when a bar appears or goes, as that alters the client area.
    if (scroll_bar->isVisibleTo(this) != shown) {
        scroll_bar->setVisible(shown);
        PlaceScrollBars();
    }
}

int Window::GetScrollPos(int bar) const {
    const QScrollBar* scroll_bar = bars_[bar == platform::SB_VERT ? 1 : 0];
    // A bar that was never set up counts as being at 0.
    return scroll_bar ? scroll_bar->value() : 0;
}

void Window::SetScrollPos(int bar, int position) {
    if (QScrollBar* scroll_bar = bars_[bar == platform::SB_VERT ? 1 : 0]) {
        const QSignalBlocker quiet(scroll_bar);
        scroll_bar->setValue(position);
    }
}

bool Window::BarShown(int bar) const {
    const QScrollBar* scroll_bar = bars_[bar == platform::SB_VERT ? 1 : 0];
    return scroll_bar && scroll_bar->isVisibleTo(this);
}

void Window::SetNonClientFrame(int pixels) {
    frame_ = pixels;
    PlaceScrollBars();
}

RECT Window::ClientRect() const {
    // A window of 300 by 200 with a frame of 2 and a vertical bar 14 wide gives {2, 2, 284, 198}.
    // The bar's size hint is used because PlaceScrollBars relies on this result before the bar has
    // its geometry.
    RECT client{frame_, frame_, width() - frame_, height() - frame_};
    if (BarShown(platform::SB_VERT)) client.right -= bars_[1]->sizeHint().width();
    if (BarShown(platform::SB_HORZ)) client.bottom -= bars_[0]->sizeHint().height();
    // In a window smaller than its frame and bars the area shrinks to nothing instead of getting a
    // negative size.
    client.right = std::max(client.left, client.right);
    client.bottom = std::max(client.top, client.bottom);
    return client;
}

void Window::PlaceScrollBars() {
    // The client area already leaves out both bars, so when both are shown they stop short of the
    // corner and do not overlap.
    const RECT client = ClientRect();
    if (BarShown(platform::SB_VERT))
        bars_[1]->setGeometry(client.right, frame_, bars_[1]->sizeHint().width(), client.Height());
    if (BarShown(platform::SB_HORZ))
        bars_[0]->setGeometry(frame_, client.bottom, client.Width(), bars_[0]->sizeHint().height());
}

void Window::resizeEvent(QResizeEvent* event) {
    PlaceScrollBars();
    QWidget::resizeEvent(event);
}

void Window::leaveEvent(QEvent*) { WindowProc(platform::WM_MOUSELEAVE, 0, 0); }

void Window::closeEvent(QCloseEvent* event) {
    // Refused first, so that Qt does not close the window itself: what closing means is left to
    // the WM_CLOSE handler.
    event->ignore();
    WindowProc(platform::WM_CLOSE, 0, 0);
}

void Window::contextMenuEvent(QContextMenuEvent* event) {
    // The position is relative to this window.
    WindowProc(platform::WM_CONTEXTMENU, 0, platform::MakeLParam(event->pos().x(), event->pos().y()));
}

void Window::keyPressEvent(QKeyEvent* event) {
    const WPARAM key = VirtualKeyOf(event);
    // A key taken here never becomes WM_KEYDOWN. The base class is not called in either case, so
    // the event stays accepted and does not go on to the parent widget.
    if (PreTranslateKeyDown(key)) return;
    WindowProc(platform::WM_KEYDOWN, key, 0);
}

LRESULT SendMessage(HWND window, std::uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (!window) return 0;
    // On the UI thread this is a plain call that passes both the queue and any hold; waiting there
    // would block the very thread that has to answer.
    if (OnUiThread()) return window->WindowProc(message, wparam, lparam);
    // The sender sleeps through any hold too, so the UI thread must not be waiting for that thread
    // meanwhile.
    return PostForAnswer(window, message, wparam, lparam).Wait();
}

LRESULT PendingAnswer::Wait() const { return reply_ ? reply_->Wait() : 0; }

PendingAnswer PostForAnswer(HWND window, std::uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (!window) return PendingAnswer(nullptr);
    auto reply = std::make_shared<SentReply>();
    // Only the message owns the AnswerOnTheWay; the caller gets the bare reply. If the window dies
    // first, Qt deletes its pending events and the waiting thread gets 0. Were the caller to share
    // that object, this would not happen and it would wait forever.
    QCoreApplication::postEvent(window, new MessageEvent(message, wparam, lparam, std::make_shared<AnswerOnTheWay>(reply)));
    return PendingAnswer(std::move(reply));
}

bool PostMessage(HWND window, std::uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (!window) return false;
    QCoreApplication::postEvent(window, new MessageEvent(message, wparam, lparam));
    // True means queued, not handled: the message is still lost if the window goes before
    // delivery.
    return true;
}

}  // namespace gui
