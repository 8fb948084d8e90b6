// A child process for the runner tests. Its first argument picks what it does; installed
// under the name "adb" it behaves as the adb tool its caller expects (see AdbMode).
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

void Write(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// "\n" in an argument stands for a line break.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void SleepMs(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int RunMode(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string arg = argc > 2 ? argv[2] : "";
    if (mode == "print") {
        Write(1, Unescape(arg));
    } else if (mode == "stderr") {
        Write(2, Unescape(arg));
    } else if (mode == "args") {
        for (int i = 2; i < argc; ++i) Write(1, std::string("[") + argv[i] + "]\n");
    } else if (mode == "cwd") {
        char cwd[4096];
        Write(1, ::getcwd(cwd, sizeof cwd) ? cwd : "?");
    } else if (mode == "sleep") {
        SleepMs(std::atol(arg.c_str()));
    } else if (mode == "print-then-sleep") {
        Write(1, "started\n");
        SleepMs(std::atol(arg.c_str()));
    } else if (mode == "pid-then-sleep") {
        Write(1, "pid " + std::to_string(::getpid()) + "\n");
        SleepMs(std::atol(arg.c_str()));
    } else if (mode == "flood") {
        const std::string block(4096, 'x');
        for (long left = std::atol(arg.c_str()); left > 0; left -= 4096)
            Write(1, block.substr(0, static_cast<std::size_t>(std::min<long>(left, 4096))));
        Write(1, "END");
    } else if (mode == "stream") {
        // Output without end, as a tablet that keeps writing would.
        const std::string block(4096, 'x');
        for (;;) Write(1, block);
    } else if (mode == "grandchild") {
        // Leaves a process behind that keeps our standard output open, like a daemon would.
        char self[] = "/proc/self/exe";
        char sleep_mode[] = "sleep";
        std::string ms = arg;
        char* child_argv[] = {self, sleep_mode, ms.data(), nullptr};
        pid_t pid = 0;
        if (::posix_spawn(&pid, self, nullptr, nullptr, child_argv, environ) != 0) return 3;
        Write(1, "parent done\n");
    } else if (mode == "split-utf8") {
        // "中" is E4 B8 AD; the reader gets the bytes in two separate reads: the second
        // part is written only once the reader has taken the first out of the pipe.
        Write(1, "a\xE4");
        for (int waiting = 1; waiting > 0;) {
            if (::ioctl(1, FIONREAD, &waiting) != 0) break;
            SleepMs(10);
        }
        Write(1, "\xB8\xAD" "b");
    } else if (mode == "exit") {
        return std::atoi(arg.c_str());
    } else if (mode == "host-server") {
        // A stand-in adb server on a free loopback port: prints the port, then answers every
        // request as "host:version" of adb 29 is answered.
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener, 8) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return 3;
        Write(1, std::to_string(ntohs(address.sin_port)) + "\n");
        for (;;) {
            const int peer = ::accept(listener, nullptr, nullptr);
            char request[64];
            if (::read(peer, request, sizeof request) > 0) Write(peer, "OKAY0004001d");
            ::close(peer);
        }
    } else {
        Write(2, "unknown mode\n");
        return 2;
    }
    return 0;
}

// As "adb": records its arguments (each in brackets, one run per line) in $RUNNER_CHILD_RECORD when set, then
// runs the mode given in $RUNNER_CHILD_ADB_<first argument> (with '-' as '_'), else in
// $RUNNER_CHILD_ADB ("print <text>" and so on), or prints nothing.
int AdbMode(int argc, char** argv) {
    if (const char* record = std::getenv("RUNNER_CHILD_RECORD")) {
        std::ofstream out(record, std::ios::app);
        for (int i = 1; i < argc; ++i) out << '[' << argv[i] << ']';
        out << '\n';
    }
    std::string command = argc > 1 ? argv[1] : "";
    std::replace(command.begin(), command.end(), '-', '_');
    const char* behaviour = std::getenv(("RUNNER_CHILD_ADB_" + command).c_str());
    if (!behaviour) behaviour = std::getenv("RUNNER_CHILD_ADB");
    if (!behaviour) return 0;
    const std::string text = behaviour;
    const auto blank = text.find(' ');
    std::string mode = text.substr(0, blank);
    std::string arg = blank == std::string::npos ? "" : text.substr(blank + 1);
    char self[] = "runner_child";
    char* mode_argv[] = {self, mode.data(), arg.data(), nullptr};
    return RunMode(3, mode_argv);
}

}  // namespace

int main(int argc, char** argv) {
    const char* slash = std::strrchr(argv[0], '/');
    const std::string name = slash ? slash + 1 : argv[0];
    return name == "adb" ? AdbMode(argc, argv) : RunMode(argc, argv);
}
