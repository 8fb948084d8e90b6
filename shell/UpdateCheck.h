#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Waitable.h"
#include "platform/WorkerThread.h"

namespace shell {

inline constexpr int kDaysBetweenChecks = 4;
inline constexpr int kAutomaticCheckDelayMs = 500;
inline constexpr int kRefresherStartWaitMs = 500;

// Starts Refresher from the program folder. One still running after the start's wait is
// reaped when it ends, by a thread of this object's: no zombie is left until RiderIruv exits.
class RefresherStarter {
public:
    // Whether a Refresher runs now: by default any process of the user by that name.
    using RunningCheck = std::function<bool()>;
    static bool AnyRefresherRuns();

    explicit RefresherStarter(RunningCheck refresher_runs = AnyRefresherRuns) : refresher_runs_(std::move(refresher_runs)) {}
    ~RefresherStarter();
    void Start(const std::vector<std::string>& arguments);
    bool RefresherRuns() const { return refresher_runs_(); }

private:
    const RunningCheck refresher_runs_;
    std::mutex lock_;
    platform::Event stop_{true};
    std::unique_ptr<platform::WorkerThread> watcher_;  // guarded by lock_
};

// "检查更新": unless Refresher runs, stamps the check and starts Refresher with "/s".
void CheckForUpdateNow(RefresherStarter& starter);

// The check at start-up, on a thread of its own: after a short delay, when the last check is
// 4 or more days old and Refresher does not run, stamps the check and starts Refresher.
// Ending the object stops a check that has not begun and waits for one that has.
class AutomaticUpdateCheck {
public:
    explicit AutomaticUpdateCheck(RefresherStarter& starter);
    ~AutomaticUpdateCheck();

private:
    platform::Event stop_{true};
    std::unique_ptr<platform::WorkerThread> thread_;
};

}  // namespace shell
