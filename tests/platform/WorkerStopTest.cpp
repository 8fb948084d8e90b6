#include "platform/WorkerStop.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/Waitable.h"

namespace {

// Workers that end at their stop are joined without their children being ended.
TEST(WorkerStopTest, SignalledWorkersAreJoinedAndReleased) {
    platform::Event stop(true);
    auto first = platform::WorkerThread::Start([&] { return platform::WaitFor(stop, platform::kInfinite) ? 1u : 0u; });
    auto second = platform::WorkerThread::Start([&] { return platform::WaitFor(stop, platform::kInfinite) ? 2u : 0u; });
    std::unique_ptr<platform::WorkerThread> none;
    std::atomic<int> ended_children{0};
    stop.Set();
    platform::StopWorkers({&first, &none, &second}, {60000, [&] { ++ended_children; }, {}});
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(ended_children, 0);
}

// A worker waiting on a child (here: an event only the child ending sets) is freed by ending
// the children, once, while the owner keeps handling its own work between the waits.
TEST(WorkerStopTest, AWorkerInsideAChildWaitIsFreedByEndingTheChildrenOnce) {
    platform::Event child_ended(true);
    auto worker = platform::WorkerThread::Start([&] { return platform::WaitFor(child_ended, platform::kInfinite) ? 0u : 1u; });
    std::atomic<int> ended_children{0}, waits{0};
    platform::StopWorkers({&worker}, {50,
                                      [&] {
                                          ++ended_children;
                                          child_ended.Set();
                                      },
                                      [&] { ++waits; }});
    EXPECT_FALSE(worker);
    EXPECT_EQ(ended_children, 1);
    EXPECT_GT(waits, 0);
}

// A worker that ignores everything ends the program with a report instead of a hang.
TEST(WorkerStopDeathTest, AWorkerThatNeverEndsIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            platform::Event never(true);
            auto worker = platform::WorkerThread::Start([&] { return platform::WaitFor(never, platform::kInfinite) ? 0u : 1u; });
            platform::WorkerStop stop;
            stop.end_children_after_ms = 10;
            stop.give_up_ms = 50;
            platform::StopWorkers({&worker}, stop);
        },
        "did not end 50 ms after its children were ended");
}

}  // namespace
