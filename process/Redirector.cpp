#include "process/Redirector.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "common/AppValues.h"
#include "common/ProcessHelpers.h"
#include "platform/CommandLine.h"
#include "platform/FileIo.h"
#include "platform/TextCodec.h"
#include "platform/WorkerStop.h"

namespace process {

std::atomic<bool> ShuttingDown{false};

CRedirector::CRedirector() = default;

CRedirector::~CRedirector() { CRedirector::Stop(); }

bool CRedirector::Launch(const std::string& command_line, const std::string& working_directory) {
    {
        std::lock_guard guard(output_lock_);
        output_.clear();
    }
    Stop();
    {
        std::lock_guard guard(cancel_lock_);
        if (cancelled_) return false;
        stop_event_.Reset();
        done_.Reset();
    }
    if (ShuttingDown.load()) return false;

    int error = 0;
    auto output = platform::CreatePipe();
    auto input = platform::CreatePipe();
    if (output && input) {
        platform::SpawnRequest request;
        request.argv = platform::SplitCommandLine(command_line);
        request.working_directory = working_directory.empty() ? common::App().ExeDir : working_directory;
        request.stdin_fd = input->read.Get();
        request.stdout_fd = output->write.Get();
        request.stderr_fd = output->write.Get();
        request.own_session = true;
        child_ = platform::ChildProcess::Spawn(request, &error);
    } else {
        error = errno;
    }
    if (child_) {
        // Only the child (and whatever it starts) holds the write end now, so the pipe
        // breaks when they have all ended.
        stdout_read_ = std::move(output->read);
        stdin_write_ = std::move(input->write);
        kept_bytes_ = 0;
        return true;
    }
    StartFailed(error);
    return false;
}

void CRedirector::StartFailed(int error) {
    char line[48];
    std::snprintf(line, sizeof line, "Redirect console error: %x\r\n", static_cast<unsigned>(error));
    OnStdErr(line);
    Stop();
}

bool CRedirector::Start(const std::string& command_line, const std::string& working_directory) {
    if (!Launch(command_line, working_directory)) return false;
    reader_ = platform::WorkerThread::Start([this] { return static_cast<unsigned>(ReadOutput(platform::kInfinite)); });
    if (reader_) return true;
    StartFailed(EAGAIN);
    return false;
}

std::optional<std::string> CRedirector::RunToEnd(const std::string& command_line, int timeout_ms,
                                                const std::string& working_directory) {
    last_exit_code_.reset();
    if (!Launch(command_line, working_directory)) return std::nullopt;
    // Read here: the caller waits anyway, and no reader thread is started and joined.
    const int pumped = ReadOutput(timeout_ms);
    if ((pumped == kPumpTimedOut || Cancelled()) && Child()) {
        common::EnableDebugPrivilege();
        Child()->Terminate();
        // Gone before the caller goes on: a killed child still inside a call could otherwise
        // create or write a file after its caller cleaned up.
        Child()->Wait(kStopWaitMs);
    } else if (Child() && Child()->Wait(kStopWaitMs)) {
        // Its output has ended; its exit follows at once unless a process it started holds the pipe.
        last_exit_code_ = Child()->ExitCode();
    }
    Stop();
    return OutputText();
}

void CRedirector::Stop() {
    if (reader_ && reader_->IsCurrentThread()) return;  // the owner releases it later
    if (reader_) {
        stop_event_.Set();
        done_.Set();
    }
    // Every wait of the reader is bounded; one still reading then has its child ended.
    platform::WorkerStop stop;
    stop.end_children_after_ms = kStopWaitMs;
    stop.end_children = [this] {
        OnStdErr("The redir thread is dead\r\n");
        if (Child()) Child()->Terminate();
    };
    platform::StopWorkers({&reader_}, stop);
    ReleaseChild();
}

void CRedirector::Cancel() {
    std::lock_guard guard(cancel_lock_);
    cancelled_ = true;
    stop_event_.Set();
    done_.Set();
}

bool CRedirector::Cancelled() const {
    std::lock_guard guard(cancel_lock_);
    return cancelled_;
}

void CRedirector::ReleaseChild() {
    child_.reset();
    stdin_write_.Reset();
    stdout_read_.Reset();
}

std::string CRedirector::OutputText() const {
    std::lock_guard guard(output_lock_);
    return output_;
}

void CRedirector::AppendOutput(std::string_view text) {
    std::lock_guard guard(output_lock_);
    output_ += text;
}

void CRedirector::OnStdOut(std::string_view chunk) { AppendOutput(platform::DecodeUtf8Lenient(chunk)); }

void CRedirector::OnStdErr(std::string_view text) { OnStdOut(text); }

int CRedirector::EndOfOutput() {
    OnStdOut(kChildEndedMarker);
    done_.Set();
    return kPumpEnded;
}

int CRedirector::PumpOutput() {
    char buffer[kReadChunkBytes + 1];
    for (;;) {
        // Checked per chunk: a child that never stops writing must not keep the reader.
        if (stop_event_.IsSet()) return kPumpStopped;
        const std::size_t waiting = platform::BytesWaiting(stdout_read_.Get());
        if (waiting == 0) return platform::IsHungUp(stdout_read_.Get()) ? EndOfOutput() : kPumpMore;
        const std::int64_t got = platform::ReadSome(stdout_read_.Get(), buffer, std::min(waiting, kReadChunkBytes));
        if (got == 0) return EndOfOutput();
        if (got < 0) {
            OnStdErr("Read stdout pipe error\r\n");
            return kPumpError;
        }
        if (kept_bytes_ >= kMaxKeptOutputBytes) continue;
        kept_bytes_ += static_cast<std::size_t>(got);
        buffer[got] = '\0';
        OnStdOut(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
}

int CRedirector::ReadOutput(int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms == platform::kInfinite ? 0 : timeout_ms);
    // Waiting on the pipe too collects output as it comes instead of once per period.
    platform::DescriptorWaitable output_ready(stdout_read_.Get());
    int pumped = PumpOutput();
    while (pumped == kPumpMore) {
        int wait_ms = kReaderWaitMs;
        if (timeout_ms != platform::kInfinite) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return kPumpTimedOut;
            wait_ms = static_cast<int>(std::min<std::int64_t>(left, kReaderWaitMs));
        }
        const int woken = platform::WaitForAny({child_.get(), &stop_event_, &output_ready}, wait_ms);
        if (woken == 0) {
            // The child has ended, so all it wrote is in the pipe now. If the pipe is still
            // open, a process it started holds it: the output is over all the same.
            pumped = PumpOutput();
            if (pumped == kPumpMore) pumped = EndOfOutput();
            break;
        }
        if (woken == platform::kWaitFailed) {
            OnStdErr("Read stdout pipe error\r\n");
            return kPumpError;
        }
        pumped = woken == 1 ? kPumpStopped : PumpOutput();
    }
    if (pumped == kPumpStopped) done_.Set();
    return pumped;
}

}  // namespace process
