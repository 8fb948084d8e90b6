/*
 * Opens the main window's endpoint and maps the three requests it accepts to the caller's
 * callbacks, refusing the rest by returning false.
 */
#include "shell/InstanceEndpoint.h"

#include "shell/SingleInstance.h"

namespace shell {

std::unique_ptr<platform::WindowEndpoint> OpenInstanceEndpoint(InstanceCallbacks callbacks) {
    using Kind = platform::EndpointRequestKind;
    return platform::WindowEndpoint::Open(common::kMainWindowClass, [callbacks = std::move(callbacks)](
                                                                const platform::EndpointRequest& request) {
        // A request with an empty callback still counts as handled.
        const auto run = [](const std::function<void()>& callback) {
            if (callback) callback();
            return true;
        };
        if (request.kind == Kind::BringForward) return run(callbacks.bring_forward);
        if (request.kind == Kind::Send && request.message == common::kMsgFirmwarePath) return run(callbacks.firmware_path_handed_over);
        // Kind, message and wparam must all match: WM_COMMAND with wparam 2, or one sent instead
        // of posted, is refused.
        if (request.kind == Kind::Post && request.message == platform::WM_COMMAND && request.wparam == kOkCommand)
            return run(callbacks.close_requested);
        return false;
    });
}

}  // namespace shell
