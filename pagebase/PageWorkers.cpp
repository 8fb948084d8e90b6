#include "pagebase/PageWorkers.h"

#include <QCoreApplication>

#include "common/ProcessHelpers.h"
#include "platform/WorkerStop.h"

namespace pagebase {
namespace {

constexpr int kMessageSliceMs = 10;

}  // namespace

void HandlePendingMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents, kMessageSliceMs); }

void StopPageWorkers(std::initializer_list<std::unique_ptr<platform::WorkerThread>*> workers, const PageStop& how) {
    platform::WorkerStop stop;
    stop.end_children_after_ms = how.end_children_after_ms;
    stop.end_children = [&how] {
        if (how.before_kill) how.before_kill();
        if (how.kill_adb) common::KillAdbProcesses();
    };
    if (how.handle_messages) stop.while_waiting = HandlePendingMessages;
    platform::StopWorkers(workers, stop);
}

}  // namespace pagebase
