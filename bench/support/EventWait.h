#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace benchsupport {

// Handles the window thread's events until the condition holds, sleeping between them (a
// spinning wait would take a core from the work measured); looks again at least every 10 ms.
template <typename Condition>
bool ProcessEventsUntil(Condition condition, int limit_ms) {
    QTimer tick;
    tick.start(10);
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limit_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace benchsupport
