#pragma once

#include <memory>
#include <string>

#include "platform/WindowEndpoint.h"
#include "uitoolkit/BandedDialog.h"

namespace notifier {

inline constexpr const char* kNotifierWindowClass = "0DDFE26C-3BD0-4561-ACF0-604CCFC07767";

// The notifier window: a topmost tool window at the bottom right of the work area telling that
// a tablet was connected. Its button ("启动Ruroz助手") ends it with 1, the close button with 2;
// without a press it ends with 2 after `close_after_ms` (a press stops the wait, its release
// starts it anew). A second notifier finds it by its class and brings it forward.
class CRezoRiveroDlg : public uitoolkit::CBandedDialog {
public:
    static constexpr int kWidth = 422, kHeight = 282;
    static constexpr int kCloseAfterMs = 8000;
    static constexpr gui::WPARAM kCloseTimer = 51;
    static constexpr int kTitle = 102;

    explicit CRezoRiveroDlg(int close_after_ms = kCloseAfterMs);
    ~CRezoRiveroDlg() override;
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

    const uitoolkit::CDaviraImageItem& Picture() const { return picture_; }
    const uitoolkit::CDaviraTextItem& Text(int index) const { return texts_[index]; }
    bool WaitRunning() const { return waitRunning_; }

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;
    void DrawBody(gui::Canvas& canvas) override;

private:
    void StartWait();
    void StopWait();

    int closeAfterMs_;
    bool waitRunning_ = false;
    QFont largeFont_;
    uitoolkit::CDaviraImageItem startButton_, picture_;
    uitoolkit::CDaviraTextItem texts_[4];
    std::unique_ptr<platform::WindowEndpoint> endpoint_;
};

}  // namespace notifier
