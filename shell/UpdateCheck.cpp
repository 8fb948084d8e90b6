#include "shell/UpdateCheck.h"

#include <memory>
#include <string>
#include <vector>

#include "common/AppValues.h"
#include "common/ProcessHelpers.h"
#include "common/UpdateStamp.h"
#include "platform/ChildProcess.h"
#include "platform/WorkerStop.h"

namespace shell {
namespace {

constexpr const char* kRefresher = "Refresher";

}  // namespace

bool RefresherStarter::AnyRefresherRuns() { return common::CountProcessesByName(kRefresher) != 0; }

RefresherStarter::~RefresherStarter() {
    stop_.Set();
    std::lock_guard guard(lock_);
    platform::StopWorkers({&watcher_}, {});
}

void RefresherStarter::Start(const std::vector<std::string>& arguments) {
    std::lock_guard guard(lock_);
    // The last one's watcher gives up: its Refresher, if it still runs, is reaped at a later
    // spawn (this one's, first).
    stop_.Set();
    platform::StopWorkers({&watcher_}, {});
    stop_.Reset();
    platform::SpawnRequest request;
    request.argv = {common::App().ExeDir + kRefresher};
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
    request.working_directory = common::App().ExeDir;
    std::shared_ptr<platform::ChildProcess> child = platform::ChildProcess::Spawn(request);
    if (!child || child->Wait(kRefresherStartWaitMs)) return;
    watcher_ = platform::WorkerThread::Start([this, child] { return platform::WaitForAny({&stop_, child.get()}, platform::kInfinite) == 1 ? 0u : 1u; });
}

void CheckForUpdateNow(RefresherStarter& starter) {
    if (starter.RefresherRuns()) return;
    common::StampUpdateCheck();
    starter.Start({"/s"});
}

AutomaticUpdateCheck::AutomaticUpdateCheck(RefresherStarter& starter) {
    thread_ = platform::WorkerThread::Start([this, &starter] {
        if (platform::WaitFor(stop_, kAutomaticCheckDelayMs)) return 0u;
        if (common::DaysSinceUpdateCheck() < kDaysBetweenChecks || starter.RefresherRuns()) return 0u;
        common::StampUpdateCheck();
        starter.Start({});
        return 0u;
    });
}

AutomaticUpdateCheck::~AutomaticUpdateCheck() {
    stop_.Set();
    platform::StopWorkers({&thread_}, {});
}

}  // namespace shell
