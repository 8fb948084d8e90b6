#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/TempFolder.h"

namespace testsupport {

// Points $XDG_RUNTIME_DIR at a private folder of the test's own while it lives, so locks
// and endpoints never meet those of the real user or of other tests.
class PrivateRuntime {
public:
    PrivateRuntime() {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) previous_ = old;
        had_previous_ = old != nullptr;
        ::setenv("XDG_RUNTIME_DIR", folder_.Path().c_str(), 1);
    }
    ~PrivateRuntime() {
        if (had_previous_)
            ::setenv("XDG_RUNTIME_DIR", previous_.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    const std::string& Path() const { return folder_.Path(); }

private:
    TempFolder folder_;
    std::string previous_;
    bool had_previous_ = false;
};

}  // namespace testsupport
