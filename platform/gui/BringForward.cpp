/*
 * Turns a bring-forward request from another process into calls on the window, refusing other
 * kinds of request.
 */
#include "platform/gui/BringForward.h"

#include <QPointer>

#include "platform/gui/Desktop.h"
#include "platform/gui/Window.h"

namespace gui {

std::unique_ptr<platform::WindowEndpoint> OpenBringForwardEndpoint(QWidget* window, const std::string& window_class) {
    return platform::WindowEndpoint::Open(window_class, [target = QPointer<QWidget>(window)](const platform::EndpointRequest& request) {
        if (request.kind != platform::EndpointRequestKind::BringForward) return false;
        // The handler runs on the endpoint's thread, so the widget work is posted; true means
        // queued, not yet shown.
        PostCall(target, [](QWidget& shown) {
            ShowWindow(&shown, shown.isMinimized() ? ShowCommand::Restore : ShowCommand::Show);
            BringToFront(&shown);
        });
        return true;
    });
}

}  // namespace gui
