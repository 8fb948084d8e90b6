/*
 * Checks waiting on events, worker threads and child processes through one call, WaitForAny, which
 * takes a list of objects and returns the index of a signalled one, or kWaitTimeout. A limit of 0
 * only polls, while the limits of 5000 bound a failing run without slowing a passing one.
 */
#include "platform/Waitable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/WorkerThread.h"

namespace {

using platform::Event;
using platform::WaitForAny;

TEST(EventTest, ManualResetStaysSetForEveryWaiter) {
    Event event(true);
    EXPECT_EQ(WaitForAny({&event}, 0), platform::kWaitTimeout);
    event.Set();
    event.Set();
    EXPECT_EQ(WaitForAny({&event}, 0), 0);
    EXPECT_EQ(WaitForAny({&event}, 0), 0);
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(WaitForAny({&event}, 10), platform::kWaitTimeout);
}

TEST(EventTest, AutoResetLetsOneWaiterThroughPerSet) {
    Event event(false);
    event.Set();
    event.Set();  // setting a set event changes nothing
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            // Each waiter gives up after 300 ms, so the three that find the event reset again end
            // by themselves and the joins below return.
            if (platform::WaitFor(event, 300)) ++woken;
        });
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(woken.load(), 1);
    EXPECT_FALSE(event.IsSet());
}

TEST(WaitForAnyTest, ReportsTheFirstSignalledOfMixedObjects) {
    Event never(true);
    Event later(true);
    auto worker = platform::WorkerThread::Start([&] {
        later.Set();
        return 7u;
    });
    ASSERT_TRUE(worker);
    EXPECT_EQ(WaitForAny({&never, &later}, 5000), 1);
    EXPECT_TRUE(worker->JoinFor(5000));
    EXPECT_EQ(worker->ExitCode(), 7u);
    EXPECT_EQ(WaitForAny({&never, worker.get()}, 0), 1);  // an ended thread stays signalled

    platform::SpawnRequest request;
    request.argv = {RUNNER_CHILD_PATH, "sleep", "50"};
    auto child = platform::ChildProcess::Spawn(request);
    ASSERT_TRUE(child);
    EXPECT_EQ(WaitForAny({&never, child.get()}, 5000), 1);
    EXPECT_TRUE(child->HasEnded());
}

TEST(WorkerThreadTest, JoinForGivesUpOnAThreadThatRunsOn) {
    // Declared before the worker whose thread waits on it, so it is destroyed after the worker.
    Event release(true);
    auto worker = platform::WorkerThread::Start([&] {
        platform::WaitFor(release, platform::kInfinite);
        return 0u;
    });
    ASSERT_TRUE(worker);
    // The event is still unset, so the thread cannot have ended yet. It waits without limit, which
    // is why Set has to come before the second join.
    EXPECT_FALSE(worker->JoinFor(20));
    release.Set();
    EXPECT_TRUE(worker->JoinFor(5000));
}

}  // namespace
