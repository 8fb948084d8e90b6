#include "platform/gui/Window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>

namespace gui {
namespace {

// A posted message, delivered to WindowProc on the window's thread.
class MessageEvent : public QEvent {
public:
    static QEvent::Type Kind() {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    MessageEvent(std::uint32_t message, WPARAM wparam, LPARAM lparam)
        : QEvent(Kind()), message_(message), wparam_(wparam), lparam_(lparam) {}
    std::uint32_t message_;
    WPARAM wparam_;
    LPARAM lparam_;
};

}  // namespace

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
            WindowProc(platform::WM_TIMER, id, 0);
            return;
        }
    QWidget::timerEvent(event);
}

bool Window::event(QEvent* event) {
    if (event->type() == MessageEvent::Kind()) {
        const auto* message = static_cast<MessageEvent*>(event);
        WindowProc(message->message_, message->wparam_, message->lparam_);
        return true;
    }
    if (event->type() == QEvent::WindowDeactivate) WindowProc(platform::WM_KILLFOCUS, 0, 0);
    return QWidget::event(event);
}

void Window::Initialise() {
    AssertUiThread("Initialise");
    if (initialised_) return;
    initialised_ = true;
    OnInitDialog();
}

int Window::DoModal() {
    AssertUiThread("DoModal");
    Initialise();
    QEventLoop loop;
    modal_loop_ = &loop;
    QPointer<QWidget> owner(modal_owner_);
    const bool owner_was_enabled = owner && owner->isEnabled();
    if (owner) owner->setEnabled(false);
    show();
    const int code = loop.exec(QEventLoop::DialogExec);
    modal_loop_ = nullptr;
    hide();
    if (owner && owner_was_enabled) owner->setEnabled(true);
    return code;
}

void Window::EndDialog(int code) {
    AssertUiThread("EndDialog");
    if (modal_loop_) modal_loop_->exit(code);
}

void Window::Invalidate(const RECT* rect) {
    AssertUiThread("Invalidate");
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
    if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
}

void Window::OnPaint(Canvas&) {}

void Window::paintEvent(QPaintEvent*) {
    QImage buffer(size() * devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(devicePixelRatio());
    buffer.fill(Qt::transparent);
    {
        Canvas canvas(&buffer);
        OnPaint(canvas);
    }
    QPainter(this).drawImage(0, 0, buffer);
}

namespace {

LPARAM PositionOf(const QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    return platform::MakeLParam(at.x(), at.y());
}

WPARAM ButtonsOf(const QMouseEvent* event) { return (event->buttons() & Qt::LeftButton) ? platform::MK_LBUTTON : 0; }

}  // namespace

void Window::mouseMoveEvent(QMouseEvent* event) { WindowProc(platform::WM_MOUSEMOVE, ButtonsOf(event), PositionOf(event)); }

void Window::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) WindowProc(platform::WM_LBUTTONDOWN, ButtonsOf(event), PositionOf(event));
}

void Window::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) WindowProc(platform::WM_LBUTTONUP, ButtonsOf(event), PositionOf(event));
}

void Window::leaveEvent(QEvent*) { WindowProc(platform::WM_MOUSELEAVE, 0, 0); }

void Window::closeEvent(QCloseEvent* event) {
    event->ignore();
    WindowProc(platform::WM_CLOSE, 0, 0);
}

void Window::contextMenuEvent(QContextMenuEvent* event) {
    WindowProc(platform::WM_CONTEXTMENU, 0, platform::MakeLParam(event->pos().x(), event->pos().y()));
}

void Window::keyPressEvent(QKeyEvent* event) {
    WPARAM key = static_cast<WPARAM>(event->key());
    if (event->key() == Qt::Key_Escape) key = platform::VK_ESCAPE;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) key = platform::VK_RETURN;
    WindowProc(platform::WM_KEYDOWN, key, 0);
}

LRESULT SendMessage(HWND window, std::uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (!window) return 0;
    if (OnUiThread()) return window->WindowProc(message, wparam, lparam);
    LRESULT result = 0;
    QPointer<Window> target(window);
    // A call queued to a window that goes away is dropped and releases the waiting thread.
    QMetaObject::invokeMethod(
        window,
        [target, message, wparam, lparam, &result] {
            if (target) result = target->WindowProc(message, wparam, lparam);
        },
        Qt::BlockingQueuedConnection);
    return result;
}

bool PostMessage(HWND window, std::uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (!window) return false;
    QCoreApplication::postEvent(window, new MessageEvent(message, wparam, lparam));
    return true;
}

}  // namespace gui
