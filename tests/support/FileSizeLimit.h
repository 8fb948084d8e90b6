#pragma once

#include <sys/resource.h>

#include <csignal>

namespace testsupport {

// A full disk for this process: files cannot grow past `bytes` (writes fail instead of the
// process getting SIGXFSZ) until Lift or the end of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : previous_signal_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { Lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    void Lift() {
        if (lifted_) return;
        lifted_ = true;
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_signal_);
    }

private:
    rlimit old_{};
    void (*previous_signal_)(int);
    bool lifted_ = false;
};

}  // namespace testsupport
