#pragma once

#include <QPointer>

#include "platform/gui/Window.h"
#include "store/DownloadTaskMan.h"

namespace store {

// A task manager's notices as WM_DLTASK_NOTIFY to a window: sent ones wait until the window
// has handled them, posted ones are queued; the question is a message window over it. While
// Shutdown waits for a worker, the window's thread keeps handling what workers send.
class CDownloadNoticeWindow : public CDownloadNotifyTarget {
public:
    static constexpr int kDeliverSliceMs = 10;

    explicit CDownloadNoticeWindow(gui::Window* window) : window_(window) {}

    void SendNotice(std::uint16_t id, int code, std::int64_t value) override;
    void PostNotice(std::uint16_t id, int code, std::int64_t value) override;
    bool AskDownloadAgain() override;
    void KeepDelivering() override;

private:
    QPointer<gui::Window> window_;
};

}  // namespace store
