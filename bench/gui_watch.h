// What the benchmarks of screens share: how long the window stands frozen while an action runs,
// and the widgets of a page found by their member names.
#pragma once

#include "varnolek/ui/member_tag.h"

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

namespace varnolek::bench {

using Clock = std::chrono::steady_clock;

inline double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Watched {
    double elapsed_ms = 0;      // from the action's start until it returned
    double longest_gap_ms = 0;  // the longest time between two turns of the 5 ms timer
};

// Runs `action` from the event loop while a 5 ms timer ticks, then lets the loop run `settle_ms`
// longer (what follows a result: its layout and paint).
inline Watched watch(const std::function<void()>& action, double settle_ms = 100) {
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    Watched w;
    const auto start = Clock::now();
    auto last = start;
    std::optional<Clock::time_point> acted;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const auto now = Clock::now();
        w.longest_gap_ms = std::max(w.longest_gap_ms, ms_between(last, now));
        last = now;
        if (acted && ms_between(*acted, now) >= settle_ms) loop.quit();
    });
    tick.start();
    QTimer::singleShot(0, &loop, [&] {
        action();
        acted = Clock::now();
        w.elapsed_ms = ms_between(start, *acted);
    });
    loop.exec();
    return w;
}

// The child of `root` tagged with the member name `name`, or nullptr.
template <class T>
T* member(const QObject* root, const QString& name) {
    for (T* child : root->findChildren<T*>())
        if (child->property(ui::MEMBER_PROPERTY).toString() == name) return child;
    return nullptr;
}

}  // namespace varnolek::bench
