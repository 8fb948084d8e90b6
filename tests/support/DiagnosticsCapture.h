#pragma once

#include <mutex>
#include <string>

#include "platform/Diagnostics.h"

namespace testsupport {

// Collects the diagnostics sink's text for the lifetime of the object.
class DiagnosticsCapture {
public:
    DiagnosticsCapture() {
        previous_ = platform::SetDiagnosticsReceiver([this](std::string_view text) {
            std::lock_guard guard(lock_);
            text_ += text;
        });
    }
    ~DiagnosticsCapture() { platform::SetDiagnosticsReceiver(std::move(previous_)); }
    std::string Text() const {
        std::lock_guard guard(lock_);
        return text_;
    }

private:
    mutable std::mutex lock_;
    std::string text_;
    platform::DiagnosticsReceiver previous_;
};

}  // namespace testsupport
