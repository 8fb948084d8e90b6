#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ChildProcess.h"
#include "platform/Waitable.h"
#include "platform/WorkerThread.h"

namespace process {

// Set when the user closes RiderIruv; from then on no runner starts a child. Never cleared.
extern std::atomic<bool> ShuttingDown;

inline constexpr std::string_view kChildEndedMarker = "\r\n<TEST INFO>: Child process ended\r\n";

// Runs one child at a time with its standard input, output and error on pipes, and
// collects the output as text while the child runs (on a reader thread after Start, on the
// caller's thread in RunToEnd), so the child never blocks on a full pipe. The done event is set when the output has ended (the pipe broke,
// or the child ended and nothing more came although a process it started still holds the
// pipe) or the reader was stopped.
//
// One owner thread starts, stops and reads; any other thread may only Cancel.
class CRedirector {
public:
    static constexpr int kReaderWaitMs = 100;
    static constexpr std::size_t kReadChunkBytes = 4095;
    static constexpr int kStopWaitMs = 1000;
    // Child output kept per run; past it the pipe is still drained but the bytes dropped,
    // so a child that writes without end cannot exhaust memory.
    static constexpr std::size_t kMaxKeptOutputBytes = 8u << 20;

    CRedirector();
    virtual ~CRedirector();
    CRedirector(const CRedirector&) = delete;
    CRedirector& operator=(const CRedirector&) = delete;

    // Starts the command line (split into arguments, never given to a shell) in ExeDir.
    // False, with a diagnostic in the output, when it cannot be started; false at once
    // after ShuttingDown.
    bool Start(const std::string& command_line) { return Start(command_line, {}); }
    // The same in another working folder (empty: ExeDir).
    bool Start(const std::string& command_line, const std::string& working_directory);
    // Ends the reader and releases the last child's pipes; the child itself keeps running.
    // Owner thread only.
    virtual void Stop();
    // From any thread: ends the current run (its done event is set, the reader stops at its
    // next chunk) and makes every later Start fail. Only signals; the owner releases.
    void Cancel();
    bool Cancelled() const;

    // A copy of everything collected since the last start.
    std::string OutputText() const;
    // How the last RunToEnd's child ended by itself: its exit code. Nothing when it was killed
    // (time limit, cancel), ended by a signal, or could not be started.
    std::optional<int> LastExitCode() const { return last_exit_code_; }
    platform::Event& DoneEvent() { return done_; }

protected:
    // One chunk of child output; by default decoded as UTF-8 and appended.
    virtual void OnStdOut(std::string_view chunk);
    // A diagnostic of the runner itself; by default treated as output.
    virtual void OnStdErr(std::string_view text);
    void AppendOutput(std::string_view text);

    // Starts the command line and waits for its output to end, at most timeout_ms
    // (platform::kInfinite: no limit); a child still running then, or when the run was
    // cancelled, is killed. The output collected (the end marker included), or nothing when
    // the child could not be started.
    std::optional<std::string> RunToEnd(const std::string& command_line, int timeout_ms,
                                        const std::string& working_directory = {});

    platform::ChildProcess* Child() { return child_.get(); }

private:
    static constexpr int kPumpMore = 1;
    static constexpr int kPumpEnded = 0;
    static constexpr int kPumpError = -1;
    static constexpr int kPumpStopped = 2;
    static constexpr int kPumpTimedOut = 3;

    // Starts the child on its pipes, without a reader.
    bool Launch(const std::string& command_line, const std::string& working_directory);
    void StartFailed(int error);
    // Collects the output until it ends, the run is stopped or timeout_ms (platform::kInfinite:
    // no limit) has passed; how it ended (kPump…).
    int ReadOutput(int timeout_ms);
    int PumpOutput();
    int EndOfOutput();
    void ReleaseChild();

    std::unique_ptr<platform::WorkerThread> reader_;
    // Set by Cancel and by Stop, reset by Start; guarded by cancel_lock_ so that a cancel
    // never falls between a start's check and its reset.
    platform::Event stop_event_{true};
    platform::Event done_{true};
    mutable std::mutex cancel_lock_;
    bool cancelled_ = false;
    std::size_t kept_bytes_ = 0;  // the reading thread only
    mutable std::mutex output_lock_;
    std::string output_;
    platform::UniqueFd stdin_write_;
    platform::UniqueFd stdout_read_;
    std::unique_ptr<platform::ChildProcess> child_;
    std::optional<int> last_exit_code_;  // owner thread only
};

}  // namespace process
