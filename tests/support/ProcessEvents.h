#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

namespace testsupport {

// Lets the UI thread work until the condition holds, at most limit_ms; the condition's last value.
template <typename Condition>
bool ProcessUntil(Condition condition, int limit_ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

}  // namespace testsupport
