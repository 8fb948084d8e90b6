#include "shell/UpdateCheck.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/AppValues.h"
#include "common/ProcessHelpers.h"
#include "common/UpdateStamp.h"
#include "platform/ChildProcess.h"

namespace shell {
namespace {

constexpr const char* kRefresher = "Refresher";

void StartRefresher(std::vector<std::string> arguments) {
    platform::SpawnRequest request;
    request.argv = {common::App().ExeDir + kRefresher};
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
    request.working_directory = common::App().ExeDir;
    auto child = platform::ChildProcess::Spawn(request);
    if (!child || child->Wait(kRefresherStartWaitMs)) return;
    // Still running: it is reaped when it ends, not left a zombie until this program exits.
    std::thread([child = std::move(child)] { child->Wait(platform::kInfinite); }).detach();
}

}  // namespace

void CheckForUpdateNow() {
    if (common::CountProcessesByName(kRefresher) != 0) return;
    common::StampUpdateCheck();
    StartRefresher({"/s"});
}

AutomaticUpdateCheck::AutomaticUpdateCheck() {
    thread_ = platform::WorkerThread::Start([this] {
        if (platform::WaitFor(stop_, kAutomaticCheckDelayMs)) return 0u;
        if (common::DaysSinceUpdateCheck() < kDaysBetweenChecks || common::CountProcessesByName(kRefresher) != 0) return 0u;
        common::StampUpdateCheck();
        StartRefresher({});
        return 0u;
    });
}

AutomaticUpdateCheck::~AutomaticUpdateCheck() {
    stop_.Set();
    if (thread_) thread_->Join();
}

}  // namespace shell
